#pragma once
// Locks shared by the kit and the archive layer.

// A recursive lock: its owner may enter it again; it is free once left as often as entered.
struct KitCriticalSection {
  void* impl = nullptr;
};

int InitializeKitCriticalSection(KitCriticalSection* section);  // 0, -1 when already set up
int DeleteKitCriticalSection(KitCriticalSection* section);      // 0, -1 when not set up
int EnterKitCriticalSection(KitCriticalSection* section);       // 0, -1 when not set up
int LeaveKitCriticalSection(KitCriticalSection* section);       // 0, -1 when not set up
