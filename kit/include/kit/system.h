#pragma once
// Window, device set-up, frame, time, log, process exit, and the hooks the game's file formats
// library plugs in.
#include <cstdint>
#include "kit/types.h"

// --- Set-up, before InitializeKit ---
int SetLogOutput(int enabled);
int SetScreenMode(int width, int height, int colorBits, int refreshRate);
int ChangeWindowMode(int windowed);  // 1 windowed, 0 full screen
int SetWindowCaption(const char* caption);
int SetWindowIcon(int resourceId);
int SetSoundOutputMode(int mode);
int SelectGraphicsApi(int api);
int SetWaitForVSync(int enabled);
int SetPerPixelLighting(int enabled);
int SetWindowResizeFlags(int resizable, int fitPicture);

// Starts the kit (window, device, sound, loader threads, archive layer).
// Refuses a second running copy in the same working directory: -1.
int InitializeKit();
// Releases everything, joins the loader threads and ends the archive layer.
int ShutDownKit();
int QueryShaderModel();  // 300 or more: spot lights are available
int QueryMaxTextureSize(int* width, int* height);
KitWindow* GetMainWindow();  // null before the kit starts
// 0 while the window is open; non-zero once it was closed (and from then on).
// Also finishes work queued for the main thread by background loads.
int ProcessWindowMessages();

// --- Frame ---
struct KitRect {
  int x1, y1, x2, y2;
};
int ClearScreen(const KitRect* area);  // null: the whole current target, colour and depth
int FlipScreen();                      // presents the back buffer, fitted into the window

// --- Time ---
int64_t GetMilliseconds();  // monotonic, from kit start
int WaitMilliseconds(int64_t ms);
struct KitDateTime {
  int year, month, day, hour, minute, second;
};
int GetLocalDateTime(KitDateTime* out);
int SleepThread(int ms);  // 0 yields

// --- Generic handle release (data files, shadow maps, images, fonts) ---
int DeleteHandle(KitHandle handle);

// --- Log ---
void PrintKitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintKitLogUtf16(const char16_t* text);
void WriteKitLogUtf16(const char16_t* text);

// Stops the kit's threads, then ends the process with the code.
[[noreturn]] void ExitProgram(int code);

// --- Hooks the game's file formats library registers, so the kit never includes it ---
using ArchiveLayerHook = int (*)();
void RegisterArchiveLayerHooks(ArchiveLayerHook start, ArchiveLayerHook end);
