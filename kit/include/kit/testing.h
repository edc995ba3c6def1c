#pragma once
// Seams for tests only; the shipped game never calls these.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "kit/types.h"

void SetRandomSeedForTesting(uint64_t seed);

// Virtual clock: GetMilliseconds returns it, waits advance it, nothing sleeps.
void UseVirtualClockForTesting(bool enabled);
void AdvanceVirtualClockForTesting(int64_t ms);

// The local hour GetLocalDateTime reports (-1: the real clock).
void SetLocalHourForTesting(int hour);

// Key states per frame: called by ReadAllKeyStates with the number of the call (0, 1, ...).
using ScriptedKeys = std::function<void(int64_t call, uint8_t keys[256])>;
void SetScriptedKeysForTesting(ScriptedKeys script);

// The settings dialog: instead of showing it, the engine runs the procedure with
// WM_INITDIALOG, then sends these WM_COMMAND ids in turn.
void SetScriptedDialogCommandsForTesting(int resourceId, std::vector<int> commands);

// Message boxes are recorded instead of shown (still written to standard error).
struct CapturedMessageBox {
  std::string text, caption;
  unsigned type;
};
void CaptureMessageBoxesForTesting(bool enabled);
const std::vector<CapturedMessageBox>& GetCapturedMessageBoxesForTesting();

// ProcessWindowMessages reports the window closed from this frame on (-1: never).
void SetWindowCloseFrameForTesting(int64_t frame);
// ProcessWindowMessages reports closed after this many frames in all (-1: no limit).
void SetFrameLimitForTesting(int64_t frames);
int64_t GetFlipCountForTesting();
// Called after every FlipScreen with the flip count so far (1, 2, ...); the back buffer can be
// read or saved from it (screenshots of a given frame).
void SetFlipObserverForTesting(std::function<void(int64_t flips)> observer);

// The pixels of the back buffer after the last flip, RGBA top to bottom.
bool ReadBackBufferForTesting(int* width, int* height, std::vector<uint8_t>* rgba);
// Writes the back buffer to a PNG file.
bool SaveBackBufferPngForTesting(const char* path);

// The kit log is also recorded (whatever SetLogOutput says) while capturing is on.
void CaptureKitLogForTesting(bool enabled);
std::string GetCapturedKitLogForTesting();

// The working directory the kit's plain files use: realDirectory (empty: the process's own),
// shown through QueryCurrentDirectory as presented (empty: the pseudo-drive form of it).
void SetWorkingDirectoryForTesting(const std::string& realDirectory, const std::u16string& presented);

// Returns the kit's static state to what a fresh process has.
void ResetKitForTesting();
