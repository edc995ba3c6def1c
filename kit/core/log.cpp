/*
 * Sends all log text through Emit, which holds one mutex while it appends the text to a test
 * capture buffer when capturing, and writes and flushes it to stderr when output is on. The UTF-16
 * entries convert to UTF-8 first; only PrintKitLogUtf16 adds a newline.
 */
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "kit/strings.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit_internal.h"

namespace {
std::mutex gLogMutex;
bool gLogOn = true;
bool gCapture = false;
std::string gCaptured;

void Emit(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gCapture) gCaptured += text;
  if (gLogOn) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}
}  // namespace

int SetLogOutput(int enabled) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLogOn = enabled != 0;
  return 0;
}

void PrintKitLog(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measured on a copy because vsnprintf consumes the list; a zero or negative length leaves text
  // empty, and Emit still runs.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  Emit(text);
}

void PrintKitLogUtf16(const char16_t* text) {
  std::string s = text ? Utf16ToUtf8(text) : std::string();
  s += '\n';
  Emit(s);
}

void WriteKitLogUtf16(const char16_t* text) {
  if (!text) return;
  Emit(Utf16ToUtf8(text));
}

void CaptureKitLogForTesting(bool enabled) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gCapture = enabled;
  // Turning capture on or off discards what was captured so far.
  gCaptured.clear();
}

std::string GetCapturedKitLogForTesting() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gCaptured;
}

void ResetKitLogForTesting() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gLogOn = true;
  gCapture = false;
  gCaptured.clear();
}
