// Window, frames, keys and message boxes.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <thread>

#include "gl_fixture.h"
#include "cpu_window.h"
#include "dialog_model.h"
#include "dialog_runner.h"
#include "gl_state.h"
#include "kit/input.h"
#include "kit/win32.h"
#include "x_geometry.h"

namespace {

TEST(KeyMap, SdlScancodesGiveTheGamesScanCodes) {
  struct Case { int sdl, code; } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_V, 47},
      {SDL_SCANCODE_UP, 200}, {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_UNKNOWN, 0}, {-1, 0}, {100000, 0},
  };
  for (auto& c : cases) EXPECT_EQ(MapSdlScancodeToKitKey(c.sdl), c.code) << c.sdl;
}

class Window : public GlTest {};

TEST_F(Window, ScriptedKeysAndFrameSeams) {
  SetScriptedKeysForTesting([](int64_t call, uint8_t keys[256]) {
    if (call == 1) keys[int(KeyCode::Enter)] = 1;
  });
  uint8_t keys[256];
  ReadAllKeyStates(keys);
  EXPECT_EQ(keys[28], 0);
  ReadAllKeyStates(keys);
  EXPECT_EQ(keys[28], 1);
  SetScriptedKeysForTesting(nullptr);

  int64_t start = GetFlipCountForTesting();
  SetWindowCloseFrameForTesting(start + 2);
  EXPECT_EQ(ProcessWindowMessages(), 0);
  FlipScreen();
  EXPECT_EQ(ProcessWindowMessages(), 0);
  FlipScreen();
  EXPECT_NE(ProcessWindowMessages(), 0);
  SetWindowCloseFrameForTesting(-1);
  EXPECT_EQ(GetFlipCountForTesting(), start + 2);
  SetFrameLimitForTesting(start + 3);
  FlipScreen();
  EXPECT_NE(ProcessWindowMessages(), 0);
  SetFrameLimitForTesting(-1);
  EXPECT_EQ(ProcessWindowMessages(), 0);

  std::vector<int64_t> seen;
  SetFlipObserverForTesting([&](int64_t flips) {
    seen.push_back(flips);
    EXPECT_TRUE(SaveBackBufferPngForTesting("frame.png"));
  });
  FlipScreen();
  SetFlipObserverForTesting(nullptr);
  EXPECT_EQ(seen, (std::vector<int64_t>{start + 4}));
  EXPECT_TRUE(std::filesystem::exists("frame.png"));
}

TEST_F(Window, BasicQueriesAndPng) {
  EXPECT_GE(QueryShaderModel(), 300);
  int w = 0, h = 0;
  EXPECT_EQ(QueryMaxTextureSize(&w, &h), 0);
  EXPECT_GE(w, 2048);
  EXPECT_NE(GetMainWindow(), nullptr);
  FillRectangle(0, 0, 8, 8, MakeColor(255, 255, 255));
  FlipScreen();
  EXPECT_TRUE(SaveBackBufferPngForTesting("shot.png"));
  EXPECT_GT(std::filesystem::file_size("shot.png"), 50u);
}

// Only a lock another copy holds is a second copy; a lock file that cannot be opened or made says
// which and why. A folder in the lock file's place stands for a lock file the game cannot open,
// a link into a missing folder for one it cannot make: root writes anywhere.
TEST_F(Window, StartRefusedOverTheLockSaysWhy) {
  const std::string folder = std::filesystem::current_path().string();
  enum class Place { HeldByAnotherCopy, Folder, LinkIntoAMissingFolder };
  struct Case {
    const char* name;
    Place place;
    std::string line;
  } cases[] = {
      {"lock held by another copy", Place::HeldByAnotherCopy, "kit: another copy is running in this folder\n"},
      {"lock file cannot be opened", Place::Folder,
       "kit: cannot open the lock file .kururina2.lock in " + folder + ": " + std::strerror(EISDIR) + "\n"},
      {"lock file cannot be created", Place::LinkIntoAMissingFolder,
       "kit: cannot create the lock file .kururina2.lock in " + folder + ": " + std::strerror(ENOENT) + "\n"},
  };
  ShutDownKit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(".kururina2.lock");  // left by the last start
    int fd = -1;
    switch (c.place) {
      case Place::HeldByAnotherCopy:
        fd = open(".kururina2.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        break;
      case Place::Folder:
        ASSERT_TRUE(std::filesystem::create_directory(".kururina2.lock"));
        break;
      case Place::LinkIntoAMissingFolder:
        std::filesystem::create_symlink("missing/lock", ".kururina2.lock");
        break;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitializeKit(), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.line);
    EXPECT_EQ(GetMainWindow(), nullptr);
    // A box still works after a failed start.
    CaptureMessageBoxesForTesting(false);
    EXPECT_EQ(MessageBoxW(GetMainWindow(), "二重起動", "クルリナ2 ver.1.16", MB_ICONERROR), IDOK);
    if (fd >= 0) close(fd);
    else std::filesystem::remove(".kururina2.lock");
    EXPECT_EQ(InitializeKit(), 0);
    ShutDownKit();
  }
}

// The settings dialog's window leaves SDL's video up for the game window: an X server that loses
// its last client in between resets, and the game window's connection can land in the reset. The
// hold ends once the game window is up, or stays for the failure box when the start fails.
TEST_F(Window, DisplayStaysUpFromTheDialogToTheGameWindow) {
  static const DialogControl controls[] = {{DialogControlKind::DefaultPushButton, 1, "開始", 6, 6, 60, 14}};
  static const DialogTemplate layout = {"設定", 80, 30, "MS UI Gothic", 9, controls, 1};
  ShutDownKit();
  ResetDialogModelForTesting();
  RegisterDialogResource(900, &layout);
  SetDialogRunner(&RunDialogInteractively);
  for (const bool startFails : {false, true}) {
    SCOPED_TRACE(startFails ? "the start fails" : "the game window opens");
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();  // to queue the dialog's key
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&enter), 1) << SDL_GetError();
    EXPECT_EQ(DialogBoxParamW(900, nullptr, [](DialogWindow* d, unsigned message, uintptr_t wParam, intptr_t) -> intptr_t {
      if (message == WM_COMMAND && (wParam & 0xFFFF) == 1) EndDialog(d, 1);
      return 0;
    }, 0), 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    int lock = -1;
    if (startFails) {
      lock = open(".kururina2.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
      testing::internal::CaptureStderr();
      EXPECT_EQ(InitializeKit(), -1);
      testing::internal::GetCapturedStderr();
      EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
      close(lock);
      ReleaseDisplayHold();
    } else {
      ASSERT_EQ(InitializeKit(), 0);
      ShutDownKit();
    }
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  }
  ResetDialogModelForTesting();
}

TEST_F(Window, ResetReturnsToAFreshProcess) {
  SetFrameLimitForTesting(0);
  FlipScreen();
  CaptureMessageBoxesForTesting(true);
  ResetKitForTesting();
  EXPECT_EQ(GetMainWindow(), nullptr);
  EXPECT_EQ(GetFlipCountForTesting(), 0);
  testing::internal::CaptureStderr();
  MessageBoxW(nullptr, "after reset", "c", 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(GetCapturedMessageBoxesForTesting().empty());
  SetScreenMode(kW, kH, 32, 60);
  ASSERT_EQ(InitializeKit(), 0);
  EXPECT_EQ(ProcessWindowMessages(), 0);
}

// What was queued while a box was up reaches the game after it: a quit request (Ctrl-C, SIGTERM)
// or the game window's close box ends the game as it would have without the box.
TEST_F(Window, RequestsQueuedDuringABoxReachTheGameAfterIt) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> queued;
    bool gameEnds;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_Event closeGame{};
  closeGame.type = SDL_WINDOWEVENT;
  closeGame.window.event = SDL_WINDOWEVENT_CLOSE;
  closeGame.window.windowID = SDL_GetWindowID(GetKitSdlWindow());
  const Case cases[] = {
      {"nothing", {}, false},
      {"quit request", {quit}, true},
      {"the game window's close box", {closeGame}, true},
  };
  CaptureMessageBoxesForTesting(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    for (SDL_Event e : c.queued) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(GetMainWindow(), "セーブデータの書き込みに失敗しました。", "クルリナ2 ver.1.16", MB_ICONERROR), IDOK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ProcessWindowMessages() != 0, c.gameEnds);
    if (c.gameEnds) {  // a fresh window for the next case
      ShutDownKit();
      ASSERT_EQ(InitializeKit(), 0);
    }
  }
}

// The picture on the window's own surface, fitted to the size that surface really has. Under the
// offscreen driver a surface keeps the size it was made with, while SDL takes the display's size
// (1024 x 768) the moment full screen is asked for: the case of a window manager that refuses or
// delays full screen.
class FullScreenFit : public KitFolderTest<64, 36> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(EnterOwnFolder()); }
};

TEST_F(FullScreenFit, PictureIsWholeAndLetterboxedOnTheSurfaceDrawnTo) {
  struct Rect { int x, y, w, h; };
  struct Case {
    const char* name;
    bool createdFullScreen;
    int surfaceW, surfaceH;
    Rect picture;  // where the 64 x 36 picture must land, rows from the top
  } cases[] = {
      {"made in a window, full screen asked for", false, 64, 36, {0, 0, 64, 36}},
      {"made full screen, window asked for", true, 1024, 768, {0, 96, 1024, 576}},
  };
  const uint32_t quadrant[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};  // TL, TR, BL, BR
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreenMode(kW, kH, 32, 60);
    ChangeWindowMode(c.createdFullScreen ? 0 : 1);
    ASSERT_EQ(InitializeKit(), 0);
    ChangeWindowMode(c.createdFullScreen ? 1 : 0);
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * kW / 2, y = (q / 2) * kH / 2;
      FillRectangle(x, y, x + kW / 2, y + kH / 2, MakeColor(quadrant[q] >> 16, (quadrant[q] >> 8) & 255, quadrant[q] & 255));
    }
    ASSERT_EQ(FlipScreen(), 0);
    std::vector<uint8_t> shown(size_t(c.surfaceW) * c.surfaceH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, c.surfaceW, c.surfaceH, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    auto at = [&](int x, int y) {  // y from the top
      const uint8_t* p = &shown[(size_t(c.surfaceH - 1 - y) * c.surfaceW + x) * 4];
      return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    const Rect& r = c.picture;
    for (int q = 0; q < 4; ++q)
      EXPECT_EQ(at(r.x + r.w / 4 + (q % 2) * r.w / 2, r.y + r.h / 4 + (q / 2) * r.h / 2), quadrant[q]) << q;
    if (r.y > 0) {  // black bars above and below
      EXPECT_EQ(at(c.surfaceW / 2, r.y / 2), 0u);
      EXPECT_EQ(at(c.surfaceW / 2, c.surfaceH - 1 - r.y / 2), 0u);
    }
    ShutDownKit();
  }
}

// Made full screen over the whole display, the window still goes back to the game's size, in the
// middle, when a window is asked for.
TEST_F(FullScreenFit, WindowAskedForAfterFullScreenHasTheGamesSizeInTheMiddle) {
  SetScreenMode(kW, kH, 32, 60);
  ChangeWindowMode(0);
  ASSERT_EQ(InitializeKit(), 0);
  ChangeWindowMode(1);
  SDL_Window* window = GetKitSdlWindow();
  SDL_Rect display, shown;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
  SDL_GetWindowPosition(window, &shown.x, &shown.y);
  SDL_GetWindowSize(window, &shown.w, &shown.h);
  EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(shown.w, kW);
  EXPECT_EQ(shown.h, kH);
  EXPECT_EQ(shown.x, display.x + (display.w - kW) / 2);
  EXPECT_EQ(shown.y, display.y + (display.h - kH) / 2);
}

// Environment variables a fixture changes, put back as they were.
class SavedVariables {
 public:
  void Save(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void Restore() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    saved_.clear();
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Full screen on an X server with no window manager, as Xvfb in CI or a bare startx session: the
// window the server itself reports must cover the display, as nobody acts on SDL's full-screen
// request. SDL's own size query reports the display's size even where the X window kept the
// game's, so the geometry is asked of the server. Runs on an Xvfb of its own; skipped where none
// can be started.
class FullScreenOnX : public KitFolderTest<640, 360> {
 protected:
  static constexpr int kDisplayW = 1600, kDisplayH = 900;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      const std::string fd = std::to_string(ready[1]);
      fcntl(ready[1], F_SETFD, 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string screen = std::to_string(kDisplayW) + "x" + std::to_string(kDisplayH) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;  // Xvfb writes its display number once it takes connections
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) GTEST_SKIP() << "no Xvfb to start (the xvfb package)";
    saved_.Save({"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    KitFolderTest::TearDown();
    saved_.Restore();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  // The server applies the requests in its own time: waits up to a few seconds for `wanted`.
  static ShownOnServer GeometryOnceSettled(const ShownOnServer& wanted) {
    ShownOnServer shown = AskServerWhereItIs(GetKitSdlWindow());
    for (int i = 0; i < 100 && !(shown == wanted); ++i) {
      ProcessWindowMessages();
      SDL_Delay(30);
      shown = AskServerWhereItIs(GetKitSdlWindow());
    }
    return shown;
  }
  pid_t server_ = -1;
  SavedVariables saved_;
};

TEST_F(FullScreenOnX, TheWindowTheServerShowsCoversTheDisplay) {
  const ShownOnServer display{0, 0, kDisplayW, kDisplayH};
  const ShownOnServer window{(kDisplayW - kW) / 2, (kDisplayH - kH) / 2, kW, kH};
  struct Case {
    const char* name;
    bool createdFullScreen;
    std::vector<int> switches;  // ChangeWindowMode's arguments in turn after the start
    ShownOnServer wanted;
  } cases[] = {
      {"made full screen", true, {}, display},
      {"made in a window, full screen asked for", false, {0}, display},
      {"full screen, then a window again", false, {0, 1}, window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreenMode(kW, kH, 32, 60);
    ChangeWindowMode(c.createdFullScreen ? 0 : 1);
    ASSERT_EQ(InitializeKit(), 0) << SDL_GetError();
    for (int windowed : c.switches) {
      if (windowed == 1) GeometryOnceSettled(display);  // full screen first took effect
      ChangeWindowMode(windowed);
    }
    const ShownOnServer shown = GeometryOnceSettled(c.wanted);
    EXPECT_EQ(shown.x, c.wanted.x);
    EXPECT_EQ(shown.y, c.wanted.y);
    EXPECT_EQ(shown.w, c.wanted.w);
    EXPECT_EQ(shown.h, c.wanted.h);
    ShutDownKit();
  }
}

// With no display to reach, the kit's window and its boxes fail at once and say why on stderr.
class NoDisplay : public KitFolderTest<64, 48> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
    const auto names = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
    saved_.Save(names);
    for (const char* name : names) unsetenv(name);
  }
  void TearDown() override {
    saved_.Restore();
    KitFolderTest::TearDown();
  }
  SavedVariables saved_;
};

TEST_F(NoDisplay, WindowAndBoxFailAtOnceAndSayWhy) {
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, nullptr: unset
    const char* cause;
  } cases[] = {
      {"x11", "x11 not available"},
      // SDL falls back to its offscreen driver, whose windows nobody would see or answer.
      {nullptr, "no display could be opened (DISPLAY is not set, WAYLAND_DISPLAY is not set)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "(unset)");
    if (!c.driver && std::filesystem::exists("/dev/dri")) continue;  // SDL may use this machine's screen
    if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    CaptureMessageBoxesForTesting(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitializeKit(), -1);
    EXPECT_EQ(GetMainWindow(), nullptr);
    EXPECT_EQ(MessageBoxW(nullptr, "初期化に失敗しました。", "クルリナ2 ver.1.16", MB_ICONERROR), IDOK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("kit: SDL video: ") + c.cause), std::string::npos) << err;
    EXPECT_NE(err.find("[クルリナ2 ver.1.16] 初期化に失敗しました。"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("kit: cannot show the message box: ") + c.cause), std::string::npos) << err;
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  }
}

// An X server that has just lost its last client resets and drops the connections made meanwhile.
// This one drops every connection, at once (the client's first write meets a closed socket, which
// must not end the process by SIGPIPE) or only after a while: the kit tries again for about two
// seconds, not a count of tries, then names the display as before, and the box after it does the
// same.
TEST_F(NoDisplay, DisplayThatDropsEveryConnectionIsTriedAgainThenNamed) {
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "SDL may use this machine's screen";
  struct Case {
    const char* name;
    int holdMs;          // how long a connection stays open before it is dropped
    int mostTries;       // what two seconds of tries allow
    const char* driver;  // SDL_VIDEODRIVER, nullptr: unset (SDL falls back to its offscreen driver)
  } cases[] = {
      {"dropped at once", 0, 20, nullptr},
      // Twenty tries would take eight seconds.
      {"dropped after 300 ms", 300, 6, nullptr},
      // The cause is the failing call's own, not what a later call set.
      {"dropped at once, X named", 0, 20, "x11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1);
    else unsetenv("SDL_VIDEODRIVER");
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    int number = 0;
    for (int n = 500; n < 600 && number == 0; ++n) {  // X's abstract socket name, as the client looks first
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      if (bind(server, reinterpret_cast<sockaddr*>(&address),
               socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
        number = n;
    }
    ASSERT_NE(number, 0);
    ASSERT_EQ(listen(server, 16), 0);
    std::atomic<int> connections{0};
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
      while (!stop) {
        pollfd p{server, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int client = accept(server, nullptr, nullptr);
        if (client < 0) continue;
        ++connections;
        if (c.holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
        close(client);
      }
    });
    const std::string display = ":" + std::to_string(number);
    setenv("DISPLAY", display.c_str(), 1);
    CaptureMessageBoxesForTesting(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitializeKit(), -1);
    const int triesOfTheKit = connections;
    EXPECT_EQ(MessageBoxW(nullptr, "初期化に失敗しました。", "クルリナ2 ver.1.16", MB_ICONERROR), IDOK);
    const std::string err = testing::internal::GetCapturedStderr();
    stop = true;
    dropper.join();
    close(server);
    EXPECT_GT(triesOfTheKit, 1);
    EXPECT_LE(triesOfTheKit, c.mostTries);
    EXPECT_GT(connections, triesOfTheKit + 1);
    const std::string cause = c.driver ? std::string(c.driver) + " not available"
                                       : "no display could be opened (DISPLAY is " + display + ", WAYLAND_DISPLAY is not set)";
    EXPECT_NE(err.find("kit: SDL video: " + cause + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("kit: cannot show the message box: " + cause + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("kit: the display opened"), std::string::npos) << err;
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  }
}

TEST(MessageBox, DrawnWithTheJapaneseFont) {
  // Real glyphs, not empty boxes: each line of text puts dark ink across its width.
  CpuImage shown;
  PaintMessageBox("モデルの読み込みに失敗しました。", MB_ICONERROR, &shown);
  ASSERT_GT(shown.width, 200);
  int darkColumns = 0;
  for (int x = 68; x < shown.width - 20; ++x) {
    for (int y = 20; y < 44; ++y) {
      if (shown.rgba[(size_t(y) * shown.width + x) * 4] < 100) {
        ++darkColumns;
        break;
      }
    }
  }
  EXPECT_GT(darkColumns, 120);
  auto font = GetUiFont(15);
  ASSERT_TRUE(font);
  const char* text = "モデルの読み込みに失敗しました。★☆【】％ｘ";
  for (size_t pos = 0; pos < std::strlen(text);) {
    char32_t cp = DecodeUtf8(text, &pos);
    EXPECT_TRUE(FontHasGlyph(*font, cp)) << std::hex << uint32_t(cp);
  }
  EXPECT_FALSE(FontHasGlyph(*font, 0x10FFFD));
}

TEST(MessageBox, CapturedAndPrintedBeforeTheKitStarts) {
  CaptureMessageBoxesForTesting(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, "Data.bin ファイルが見つかりませんでした。\nゲーム", "クルリナ2 ver.1.16", 0x10), IDOK);
  std::string err = testing::internal::GetCapturedStderr();
  const auto& boxes = GetCapturedMessageBoxesForTesting();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Data.bin ファイルが見つかりませんでした。\nゲーム");
  EXPECT_EQ(boxes[0].caption, "クルリナ2 ver.1.16");
  EXPECT_EQ(boxes[0].type, 0x10u);
  EXPECT_NE(err.find("Data.bin ファイルが見つかりませんでした。"), std::string::npos);
  EXPECT_NE(err.find("クルリナ2 ver.1.16"), std::string::npos);
  CaptureMessageBoxesForTesting(false);
  // Not captured: under the offscreen driver nobody can answer, so it returns at once.
  EXPECT_EQ(MessageBoxW(nullptr, "x", "y", 0x10), IDOK);
}

}  // namespace
