#pragma once
// The program's entry: start-up in its fixed order, the loading screen, then the main loop.

// Returns the exit code: 0 after a normal end, -1 after a fatal failure. The arguments are
// not read.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showFlag);

extern const char* const DataFileMissingText;
extern const char* const KitStartFailedText;
