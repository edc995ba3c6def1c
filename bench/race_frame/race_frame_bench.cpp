// Race frames on whatever GL the kit gets (SDL's offscreen driver: Mesa's software renderer on a
// machine without a graphics driver). A Grand Prix on the first course of the first cup with
// twelve karts, out of the sample Data.bin: the countdown on the grid, then scripted driving.
// For each screen size and settings preset it prints the median and 95th-percentile frame
// time, each pass's share of the GPU time (GL_TIME_ELAPSED queries around the steps of the race
// frame, in the main loop's order), the GL calls per frame (counted by swapping libepoxy's
// dispatch pointers, so the kit is measured as it is) and the main thread's CPU time a frame
// (where the software renderer shades vertices and sorts triangles; other load on the machine
// sways it less than the wall time).
//
//   race_frame_bench [--frames N] [--repetitions N] [--only 640|1280] [--preset high|low]
//                    [--data PATH/Data.bin] [--shots FOLDER] [--finish-each-pass]
//
// GL_TIME_ELAPSED on Mesa's software renderer adds up the time its threads spend on each pass,
// so its shares are of thread time. --finish-each-pass waits for each pass to finish and shares
// the frame's wall time instead (the waits slow the frame a little).
// Each measurement runs in a child process of its own, so every one starts from a fresh kit.
#include <SDL.h>
#include <epoxy/gl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "files/registration.h"
#include "game_config.h"
#include "kit/camera.h"
#include "kit/draw2d.h"
#include "kit/input.h"
#include "kit/light.h"
#include "kit/model.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "race/course_loading.h"
#include "race/race_records.h"
#include "race/race_scene.h"
#include "race/race_setup.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- GL call counts

enum CallKind { kDraws, kCopies, kClears, kStates, kUniforms, kUploads, kCallKinds };
long long gCalls[kCallKinds];

template <typename F>
struct CallSignature;
template <typename R, typename... A>
struct CallSignature<R (*)(A...)> {
  template <auto* Slot, CallKind Kind>
  struct Counter {
    static inline R (*real)(A...) = nullptr;
    static R Call(A... a) {
      ++gCalls[Kind];
      return real(a...);
    }
    // The driver's own function: libepoxy's first-call resolver would call back through the
    // swapped pointer.
    static void Install(const char* name) {
      if (*Slot == &Call) return;
      real = reinterpret_cast<R (*)(A...)>(SDL_GL_GetProcAddress(name));
      if (real) *Slot = &Call;
    }
  };
};

template <auto* Slot, CallKind Kind>
void Count(const char* name) {
  CallSignature<std::remove_pointer_t<decltype(Slot)>>::template Counter<Slot, Kind>::Install(name);
}

#define COUNT(function, kind) Count<&epoxy_##function, kind>(#function)

void InstallCallCounters() {
  COUNT(glDrawArrays, kDraws);
  COUNT(glDrawElements, kDraws);
  COUNT(glDrawElementsBaseVertex, kDraws);
  COUNT(glDrawArraysInstanced, kDraws);
  COUNT(glDrawElementsInstanced, kDraws);
  COUNT(glDrawRangeElements, kDraws);
  COUNT(glMultiDrawElementsBaseVertex, kDraws);
  COUNT(glBlitFramebuffer, kCopies);
  COUNT(glClear, kClears);
  COUNT(glUseProgram, kStates);
  COUNT(glBindTexture, kStates);
  COUNT(glBindSampler, kStates);
  COUNT(glActiveTexture, kStates);
  COUNT(glBindFramebuffer, kStates);
  COUNT(glBindVertexArray, kStates);
  COUNT(glBindBuffer, kStates);
  COUNT(glVertexAttribPointer, kStates);
  COUNT(glEnableVertexAttribArray, kStates);
  COUNT(glEnable, kStates);
  COUNT(glDisable, kStates);
  COUNT(glBlendFunc, kStates);
  COUNT(glBlendFuncSeparate, kStates);
  COUNT(glDepthMask, kStates);
  COUNT(glDepthFunc, kStates);
  COUNT(glCullFace, kStates);
  COUNT(glFrontFace, kStates);
  COUNT(glColorMask, kStates);
  COUNT(glPolygonOffset, kStates);
  COUNT(glViewport, kStates);
  COUNT(glScissor, kStates);
  COUNT(glUniform1i, kUniforms);
  COUNT(glUniform1f, kUniforms);
  COUNT(glUniform2f, kUniforms);
  COUNT(glUniform3f, kUniforms);
  COUNT(glUniform4f, kUniforms);
  COUNT(glUniform1fv, kUniforms);
  COUNT(glUniform3fv, kUniforms);
  COUNT(glUniform4fv, kUniforms);
  COUNT(glUniformMatrix3fv, kUniforms);
  COUNT(glUniformMatrix4fv, kUniforms);
  COUNT(glBufferData, kUploads);
  COUNT(glBufferSubData, kUploads);
}

// ---------------------------------------------------------------- the race frame

// The steps of a race frame, as the main loop runs them (RunFrameBeforeFlip, FlipScreen).
enum Pass { kLogic, kSky, kCourse, kKarts, kItems, kSceneCopy, kOverlay, kFlip, kPassCount };
const char* const kPassNames[kPassCount] = {"logic", "sky",     "course",  "karts+figures",
                                             "items", "copy",    "overlay", "flip"};

bool IsLarge() { return GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large); }

void RunPass(Pass pass) {
  switch (pass) {
    case kLogic:
      ClearScreen(nullptr);
      MeasureFrameRate();
      ReadAllKeyStates(KeyState.now);
      SelectDrawTarget(SceneScreen);
      ClearScreen(nullptr);
      SetCameraClipDistances(5.0f, 100000.0f);
      UpdateRaceScene();
      break;
    case kSky: DrawSky(); break;
    case kCourse: DrawCourse(); break;
    case kKarts: DrawKarts(); break;
    case kItems:
      DrawCourseObjects();
      DrawItemsInFlight();
      DrawBarriers();
      DrawIceBlocks();
      break;
    case kSceneCopy:
      SelectDrawTarget(DrawTargetBackBuffer);
      DrawImage(0, 0, SceneScreen, 0);
      break;
    case kOverlay:
      if (IsLarge()) {
        DrawRaceHudLarge();
      } else {
        DrawRaceHudSmall();
      }
      for (int i = 0; i < 256; ++i) KeyState.previous[i] = static_cast<int8_t>(KeyState.now[i]);
      UpdateScreenFade();
      break;
    case kFlip: FlipScreen(); break;
    case kPassCount: break;
  }
}

// Accelerate from late in the countdown (a start boost), then weave left and right.
void DrivingKeys(int64_t call, uint8_t keys[256]) {
  if (call >= 200) keys[static_cast<int>(KeyCode::Z)] = 1;
  if (call >= 300) {
    const int64_t phase = (call - 300) % 120;
    if (phase < 30) keys[static_cast<int>(KeyCode::Left)] = 1;
    if (phase >= 60 && phase < 90) keys[static_cast<int>(KeyCode::Right)] = 1;
  }
}

struct Options {
  int frames = 420;
  int repetitions = 3;
  int onlyWidth = 0;
  int onlyPreset = -1;  // 1 high, 0 low
  std::string data;
  std::string shots;
  bool finishEachPass = false;  // pass shares by wall time, each pass finished before the next
};

struct Config {
  int width, height;
  bool highSpec;
};

// What the settings dialog's preset buttons choose, at the given size; no sound.
void ApplyPreset(const Config& c) {
  GameSettings = GameSettingsRecord{};
  GameSettings.resolution = static_cast<int32_t>(c.width >= 1280 ? ScreenResolution::Large : ScreenResolution::Small);
  GameSettings.lightweightFigureModels = c.highSpec ? 0 : 1;
  GameSettings.antiAliasing = c.highSpec ? 1 : 0;
  GameSettings.highQualityFonts = c.highSpec ? 1 : 0;
  GameSettings.smoothCourseTextures = c.highSpec ? 1 : 0;
  GameSettings.shadows = c.highSpec ? 1 : 0;
}

struct Result {
  double median = 0, p95 = 0, mean = 0;
  double gpuShare[kPassCount] = {};
  double gpuTotal = 0;  // ms per frame, summed over the passes
  double calls[kCallKinds] = {};
  double bakeMs = 0;
  double mainCpuMs = 0;  // median CPU time of the main thread a frame
};

double MainThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - 1);
  return v[i];
}

// The child: starts the kit and the race as the game does, then measures.
int MeasureInChild(const Config& c, const Options& o, int outFd) {
  SetLogOutput(0);
  RegisterGameFileReaders();
  ApplyPreset(c);
  ScreenSize = {c.width, c.height};
  SetScreenMode(c.width, c.height, 32, 60);
  SetWaitForVSync(0);
  SetPerPixelLighting(1);
  if (InitializeKit() != 0) return 2;
  ShaderModelLevel = QueryShaderModel();
  SetArchiveFileExtension(u"bin");
  SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  SetMultisampleMode(GameSettings.antiAliasing == 1 ? 4 : 0, GameSettings.antiAliasing == 1 ? 4 : 0);
  SceneScreen = CreateOffscreenImage(c.width, c.height, 0);
  SetMultisampleMode(0, 0);
  SelectDrawTarget(DrawTargetBackBuffer);
  SetDrawFilterMode(1);
  const bool large = IsLarge();
  const int type = GameSettings.highQualityFonts == 1 ? 35 : 1;
  FontSet.large = CreateFontToHandle("メイリオ", large ? 48 : 24, 9, type, -1, large ? 3 : 2, 0, -1);
  FontSet.medium = CreateFontToHandle("メイリオ", large ? 40 : 20, 9, type, -1, large ? 3 : 2, 0, -1);
  FontSet.small = CreateFontToHandle("メイリオ", large ? 24 : 12, 9, type, -1, large ? 3 : 2, 0, -1);
  LoadModels();
  LoadTextures();
  SetModelScales();
  MiniMapScreen = CreateOffscreenImage(large ? 256 : 128, large ? 256 : 128, 0);

  FillDefaultSaveData(&SaveData);
  ResetRaceSetup();
  RaceSetup.cup = Cup::Mountain;
  RaceSetup.course = 1;
  RaceSetup.kartCount = 12;
  RaceSetup.engineClass = EngineClass::Class150cc;
  RaceSetup.playerKart = 0;
  RaceSetup.playerFigure = 0;
  if (LoadCoursePackage() != CourseLoadFailure::None) return 3;
  SetUpRace();
  SceneControl = SceneControlRecord{};
  SceneControl.current = SceneId::Race;
  SetScriptedKeysForTesting(&DrivingKeys);

  GLuint queries[kPassCount];
  glGenQueries(kPassCount, queries);
  std::vector<double> frameMs, mainCpuMs;
  double gpuNs[kPassCount] = {};
  long long calls[kCallKinds] = {};
  const int warmUp = 2;  // buffers, textures and glyphs made at first use
  for (int f = 0; f < warmUp + o.frames; ++f) {
    InstallCallCounters();
    std::fill(gCalls, gCalls + kCallKinds, 0);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = MainThreadCpuMs();
    double passNs[kPassCount] = {};
    for (int p = 0; p < kPassCount; ++p) {
      const auto passStart = std::chrono::steady_clock::now();
      if (!o.finishEachPass) glBeginQuery(GL_TIME_ELAPSED, queries[p]);
      RunPass(static_cast<Pass>(p));
      if (!o.finishEachPass) glEndQuery(GL_TIME_ELAPSED);
      if (o.finishEachPass) {
        glFinish();
        passNs[p] = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - passStart).count();
      }
    }
    glFinish();
    const auto end = std::chrono::steady_clock::now();
    if (f < warmUp) continue;
    frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    mainCpuMs.push_back(MainThreadCpuMs() - cpuStart);
    for (int p = 0; p < kPassCount; ++p) {
      if (!o.finishEachPass) {
        GLuint64 ns = 0;
        glGetQueryObjectui64v(queries[p], GL_QUERY_RESULT, &ns);
        passNs[p] = double(ns);
      }
      gpuNs[p] += passNs[p];
    }
    for (int k = 0; k < kCallKinds; ++k) calls[k] += gCalls[k];
    if (!o.shots.empty() && (f == warmUp || f == warmUp + o.frames - 1)) {
      char name[64];
      std::snprintf(name, sizeof name, "race_%dx%d_%s_%s.png", c.width, c.height, c.highSpec ? "high" : "low",
                    f == warmUp ? "grid" : "driving");
      SaveBackBufferPngForTesting((fs::path(o.shots) / name).c_str());
    }
  }

  Result r;
  r.median = Percentile(frameMs, 0.5);
  r.p95 = Percentile(frameMs, 0.95);
  r.mainCpuMs = Percentile(mainCpuMs, 0.5);
  for (double v : frameMs) r.mean += v / double(frameMs.size());
  double total = 0;
  for (double v : gpuNs) total += v;
  for (int p = 0; p < kPassCount; ++p) r.gpuShare[p] = total > 0 ? gpuNs[p] / total : 0;
  r.gpuTotal = total / 1e6 / double(o.frames);
  for (int k = 0; k < kCallKinds; ++k) r.calls[k] = double(calls[k]) / double(o.frames);

  // The shadow map is drawn once per course, at load: timed on its own.
  if (CourseGraphics.shadowMap > 0) {
    const int bakes = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < bakes; ++i) {
      BeginShadowMapDrawing(CourseGraphics.shadowMap);
      DrawModel(CourseGraphics.courseModel);
      EndShadowMapDrawing();
      glFinish();
    }
    r.bakeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / bakes;
  }
  ShutDownKit();
  return write(outFd, &r, sizeof r) == ssize_t(sizeof r) ? 0 : 4;
}

bool Measure(const Config& c, const Options& o, Result* out) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(pipeFds[0]);
    char dir[] = "/tmp/race_frame_bench_XXXXXX";  // the kit's instance lock and the archive
    if (!mkdtemp(dir)) _exit(5);
    std::error_code ec;
    fs::create_symlink(fs::absolute(o.data), fs::path(dir) / "Data.bin", ec);
    fs::current_path(dir, ec);
    const int code = ec ? 6 : MeasureInChild(c, o, pipeFds[1]);
    fs::remove_all(dir, ec);
    _exit(code);
  }
  close(pipeFds[1]);
  const bool got = read(pipeFds[0], out, sizeof *out) == ssize_t(sizeof *out);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got) std::fprintf(stderr, "race_frame_bench: the %dx%d run failed (status %d)\n", c.width, c.height, status);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--frames" && more) {
      o->frames = std::atoi(argv[++i]);
    } else if (a == "--repetitions" && more) {
      o->repetitions = std::atoi(argv[++i]);
    } else if (a == "--only" && more) {
      o->onlyWidth = std::atoi(argv[++i]);
    } else if (a == "--preset" && more) {
      const std::string p = argv[++i];
      if (p != "high" && p != "low") return false;
      o->onlyPreset = p == "high" ? 1 : 0;
    } else if (a == "--data" && more) {
      o->data = argv[++i];
    } else if (a == "--finish-each-pass") {
      o->finishEachPass = true;
    } else if (a == "--shots" && more) {
      o->shots = fs::absolute(argv[++i]).string();
    } else {
      return false;
    }
  }
  return o->frames >= 1 && o->frames <= 100000 && o->repetitions >= 1 && o->repetitions <= 100;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Options o;
  o.data = RACE_FRAME_DATA_BIN;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: race_frame_bench [--frames N] [--repetitions N] [--only 640|1280] [--preset high|low] "
                 "[--data Data.bin] [--shots FOLDER] [--finish-each-pass]\n");
    return 2;
  }
  if (!fs::exists(o.data)) {
    std::fprintf(stderr, "race_frame_bench: no %s\n", o.data.c_str());
    return 1;
  }
  if (!o.shots.empty()) fs::create_directories(o.shots);
  const Config configs[] = {{640, 360, true}, {640, 360, false}, {1280, 720, true}, {1280, 720, false}};
  std::printf("race frames: Grand Prix, first course, 12 karts, %d frames (countdown, then driving), %d runs each\n",
              o.frames, o.repetitions);
  std::printf("%-13s %8s %8s %8s | %s:", "size preset", "median", "p95", "mean",
              o.finishEachPass ? "ms a frame and shares by wall time" : "GL ms a frame and shares by timer query");
  for (const char* name : kPassNames) std::printf(" %s", name);
  std::printf(" | per frame: draws copies clears states uniforms uploads | shadow bake ms | main thread CPU ms\n");
  bool ok = true;
  for (const Config& c : configs) {
    if (o.onlyWidth != 0 && o.onlyWidth != c.width) continue;
    if (o.onlyPreset >= 0 && o.onlyPreset != (c.highSpec ? 1 : 0)) continue;
    for (int rep = 0; rep < o.repetitions; ++rep) {
      Result r;
      if (!Measure(c, o, &r)) {
        ok = false;
        continue;
      }
      std::printf("%4dx%-4d %-4s %8.2f %8.2f %8.2f | %6.2f:", c.width, c.height, c.highSpec ? "high" : "low",
                  r.median, r.p95, r.mean, r.gpuTotal);
      for (double s : r.gpuShare) std::printf(" %4.1f%%", 100 * s);
      std::printf(" | %5.0f %3.0f %3.0f %5.0f %5.0f %4.0f | %6.1f | %6.2f\n", r.calls[kDraws], r.calls[kCopies],
                  r.calls[kClears], r.calls[kStates], r.calls[kUniforms], r.calls[kUploads], r.bakeMs,
                  r.mainCpuMs);
      std::fflush(stdout);
    }
  }
  return ok ? 0 : 1;
}
