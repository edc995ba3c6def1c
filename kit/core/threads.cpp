/*
 * Backs a critical section with a heap-allocated recursive mutex kept in impl, so one thread may
 * enter again as long as each enter is matched by a leave. Initialising refuses a section that
 * already holds one, and deleting frees it and clears impl so the section can be initialised
 * again. Every call on an unset section returns -1.
 */
#include "kit/threads.h"

#include <mutex>
#include <new>

int InitializeKitCriticalSection(KitCriticalSection* section) {
  if (!section || section->impl) return -1;
  section->impl = new (std::nothrow) std::recursive_mutex;
  return section->impl ? 0 : -1;
}

int DeleteKitCriticalSection(KitCriticalSection* section) {
  if (!section || !section->impl) return -1;
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
  return 0;
}

int EnterKitCriticalSection(KitCriticalSection* section) {
  if (!section || !section->impl) return -1;
  static_cast<std::recursive_mutex*>(section->impl)->lock();
  return 0;
}

int LeaveKitCriticalSection(KitCriticalSection* section) {
  if (!section || !section->impl) return -1;
  static_cast<std::recursive_mutex*>(section->impl)->unlock();
  return 0;
}
