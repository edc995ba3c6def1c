// The drawn settings dialog driven by keys: the kit's runner window on the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "dialog_model.h"
#include "dialog_runner.h"
#include "resources/resources.h"
#include "shell/settings_dialog.h"

namespace {

void PushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class SettingsDialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ResetDialogModelForTesting();
    RegisterGameResources();
    SetDialogRunner(RunDialogInteractively);
    GameSettings = GameSettingsRecord{};
  }
  void TearDown() override {
    ResetDialogModelForTesting();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
};

}  // namespace

TEST_F(SettingsDialogWindowTest, TabSpaceAndEnterFillTheSettings) {
  // Focus starts on the start button; the tab order is the layout's order.
  PushKey(SDLK_TAB);    // the list
  PushKey(SDLK_UP);     // 640x360
  PushKey(SDLK_TAB);    // full screen
  PushKey(SDLK_SPACE);
  PushKey(SDLK_TAB);    // music
  PushKey(SDLK_SPACE);
  for (int i = 0; i < 4; ++i) PushKey(SDLK_TAB);  // effects, lightweight, anti-aliasing, fonts
  PushKey(SDLK_SPACE);
  PushKey(SDLK_TAB);    // texture smoothing
  PushKey(SDLK_TAB, KMOD_LSHIFT);  // back to the fonts
  PushKey(SDLK_RETURN);  // on a check box: the default button
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), 1);
  EXPECT_EQ(GameSettings.resolution, 0);
  EXPECT_EQ(GameSettings.fullScreen, 1);
  EXPECT_EQ(GameSettings.music, 0);
  EXPECT_EQ(GameSettings.soundEffects, 1);
  EXPECT_EQ(GameSettings.highQualityFonts, 0);
  EXPECT_EQ(GameSettings.shadows, 1);
  EXPECT_EQ(GameSettings.lightweightFigureModels, 0);
  EXPECT_EQ(GameSettings.smoothCourseTextures, 0);
}

TEST_F(SettingsDialogWindowTest, LowSpecButtonThenStart) {
  // Shift-Tab from the start button wraps to the low-spec button.
  PushKey(SDLK_TAB, KMOD_LSHIFT);
  PushKey(SDLK_SPACE);
  PushKey(SDLK_TAB);  // wraps to the start button
  PushKey(SDLK_RETURN);
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), 1);
  EXPECT_EQ(GameSettings.resolution, 0);
  EXPECT_EQ(GameSettings.lightweightFigureModels, 1);
  EXPECT_EQ(GameSettings.shadows, 0);
  EXPECT_EQ(GameSettings.music, 1);
}

TEST_F(SettingsDialogWindowTest, EscEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PushKey(SDLK_ESCAPE);
        DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0);
      },
      ::testing::ExitedWithCode(0), "");
}
