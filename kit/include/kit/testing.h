#pragma once
// Seams for tests only; the shipped game never calls these.
#include <cstddef>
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

// Drawing without a window or GL context, chosen before InitializeKit (false: the GL path).
// Every drawing call checks its handles and arguments as the GL path does and draws nothing;
// text and picture draws are recorded per frame. Images and models still load on the CPU, so
// their sizes are known; text widths and the camera's conversions are the GL path's; there is
// no keyboard (only scripted keys) and no audio device. No pixels exist: ReadBackBufferForTesting
// and SaveBackBufferPngForTesting fail.
void UseHeadlessDrawingForTesting(bool enabled);

struct DrawnText {
  std::string text;  // formatted texts after formatting
  KitHandle font = -1;
  int x = 0, y = 0;
  PackedColor color = 0, edgeColor = 0;
  KitHandle target = -1;  // DrawTargetBackBuffer or the off-screen image drawn into
};
struct DrawnPicture {
  KitHandle image = -1;
  int srcX = 0, srcY = 0, width = 0, height = 0;  // the region of the picture drawn
  float x = 0, y = 0;  // top-left corner; the centre of a rotated draw
  bool rotated = false;
  double scale = 1, angle = 0;
  int transparency = 0, mirror = 0;
  KitHandle target = -1;
};
struct DrawnFrame {
  int64_t flip = 0;  // the FlipScreen that presented it (1, 2, ...)
  std::vector<DrawnText> texts;
  std::vector<DrawnPicture> pictures;
};
// Under headless drawing: what the frame presented by the last FlipScreen drew, in order.
const DrawnFrame& GetLastDrawnFrameForTesting();

// How many meshes the 3D renderer has sent to GL so far, in shadow passes too; a mesh left out
// as wholly outside the view is not counted.
int64_t GetSentMeshCountForTesting();

// The pixels of the back buffer after the last flip, RGBA top to bottom.
bool ReadBackBufferForTesting(int* width, int* height, std::vector<uint8_t>* rgba);
// Writes the back buffer to a PNG file.
bool SaveBackBufferPngForTesting(const char* path);
// Writes RGBA pixels, top to bottom, to a PNG file.
bool SavePngForTesting(const char* path, int width, int height, const std::vector<uint8_t>& rgba);

// The kit log is also recorded (whatever SetLogOutput says) while capturing is on.
void CaptureKitLogForTesting(bool enabled);
std::string GetCapturedKitLogForTesting();

// The working directory the kit's plain files use: realDirectory (empty: the process's own),
// shown through QueryCurrentDirectory as presented (empty: the pseudo-drive form of it).
void SetWorkingDirectoryForTesting(const std::string& realDirectory, const std::u16string& presented);

// The most bytes the picture decoder held at once during the last DecodeImage of a PNG, JPEG,
// BMP or TGA on this thread.
size_t GetPictureDecodePeakForTesting();

// Returns the kit's static state to what a fresh process has.
void ResetKitForTesting();
