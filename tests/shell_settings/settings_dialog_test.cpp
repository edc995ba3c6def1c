// The settings dialog's procedure over the kit's dialog model, without a display.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialog_model.h"
#include "kit/testing.h"
#include "resources/resources.h"
#include "shell/settings_dialog.h"

namespace {

using Field = int32_t GameSettingsRecord::*;

// Defaults() holds the settings that pressing start with untouched controls writes. Resolution 1
// is the second list entry, and music, sound effects, fonts and shadows are on. Every other field
// keeps what the record's own construction gives it, which the checks below expect to match an
// unchecked box.
GameSettingsRecord Defaults() {
  GameSettingsRecord s;
  s.resolution = 1;
  s.music = 1;
  s.soundEffects = 1;
  s.highQualityFonts = 1;
  s.shadows = 1;
  return s;
}

// Compares the ten fields one by one rather than whole records, so a failure names the field that
// went wrong in the global GameSettings.
void ExpectSettings(const GameSettingsRecord& want) {
  EXPECT_EQ(GameSettings.resolution, want.resolution);
  EXPECT_EQ(GameSettings.fullScreen, want.fullScreen);
  EXPECT_EQ(GameSettings.lightweightFigureModels, want.lightweightFigureModels);
  EXPECT_EQ(GameSettings.antiAliasing, want.antiAliasing);
  EXPECT_EQ(GameSettings.showFrameRate, want.showFrameRate);
  EXPECT_EQ(GameSettings.highQualityFonts, want.highQualityFonts);
  EXPECT_EQ(GameSettings.music, want.music);
  EXPECT_EQ(GameSettings.soundEffects, want.soundEffects);
  EXPECT_EQ(GameSettings.shadows, want.shadows);
  EXPECT_EQ(GameSettings.smoothCourseTextures, want.smoothCourseTextures);
}

// Each case runs on a fresh model dialog. SetUp clears the model, registers the resources, zeroes
// GameSettings, builds the dialog and sends WM_INITDIALOG, which fills the list and sets the
// checks. The loops below call SetUp again so that no toggle carries over between cases.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDialogModelForTesting();
    RegisterGameResources();
    // Zeroed first so that any value seen after Start came from the dialog's controls. The cancel
    // test relies on this to show that nothing was written.
    GameSettings = GameSettingsRecord{};
    ASSERT_TRUE(CreateDialogModel(SettingsDialogResource, SettingsDialogProc, &dialog_));
    EXPECT_FALSE(HandleSettingsDialogMessage(&dialog_, WM_INITDIALOG, 0));
  }
  void TearDown() override { ResetDialogModelForTesting(); }

  // The id travels in the wparam. The handler returns false for start, the presets and unknown
  // ids, and true for cancel.
  bool Command(int id) { return HandleSettingsDialogMessage(&dialog_, WM_COMMAND, static_cast<uintptr_t>(id)); }
  // ToggleDialogCheck refuses anything that is not a check box, such as the list, so a wrong id
  // fails here.
  void Toggle(int id) { ASSERT_TRUE(ToggleDialogCheck(GetDlgItem(&dialog_, id))) << id; }
  // Start is the only step that writes GameSettings. The handler still returns false for it, but
  // it ends the dialog with result 1.
  void Start() {
    EXPECT_FALSE(Command(IDOK));
    EXPECT_TRUE(dialog_.ended);
    EXPECT_EQ(dialog_.result, 1);
  }

  DialogWindow dialog_;
};

}  // namespace

TEST_F(SettingsDialogTest, OpensWithTheListAndTheDefaultChecks) {
  DialogItem* list = GetDlgItem(&dialog_, SettingsResolutionList);
  ASSERT_NE(list, nullptr);
  // Entry 0 is 640x360 and entry 1 is 1280x720. Selection 1 at open is where Defaults' resolution
  // 1 comes from.
  EXPECT_EQ(list->entries, (std::vector<std::string>{"640x360ドット (小さめ)", "1280x720ドット (大きめ)"}));
  EXPECT_EQ(list->selection, 1);
  for (int id : {1002, 1005, 1006, 1008, 1013}) EXPECT_EQ(GetDlgItem(&dialog_, id)->checkState, BST_UNCHECKED) << id;
  for (int id : {1003, 1004, 1007, 1009}) EXPECT_EQ(GetDlgItem(&dialog_, id)->checkState, BST_CHECKED) << id;
  Start();
  ExpectSettings(Defaults());
}

TEST_F(SettingsDialogTest, EachControlReachesItsOwnField) {
  // The ids do not follow the field order: 1013, 1007, 1009 and 1008 are the ones to watch.
  struct Case {
    int id;
    Field field;
  };
  const Case cases[] = {
      {1002, &GameSettingsRecord::fullScreen},       {1005, &GameSettingsRecord::lightweightFigureModels},
      {1006, &GameSettingsRecord::antiAliasing},     {1013, &GameSettingsRecord::showFrameRate},
      {1007, &GameSettingsRecord::highQualityFonts}, {1003, &GameSettingsRecord::music},
      {1004, &GameSettingsRecord::soundEffects},     {1009, &GameSettingsRecord::shadows},
      {1008, &GameSettingsRecord::smoothCourseTextures},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetUp();
    Toggle(c.id);
    Start();
    GameSettingsRecord want = Defaults();
    // Flipping the default gives the expected value. For example, 1003 turns music from 1 to 0,
    // while 1002 turns full screen from 0 to 1.
    want.*c.field ^= 1;
    ExpectSettings(want);
  }
  SetUp();
  // Resolution has no check box, so it is covered by selecting list entry 0 instead.
  ASSERT_TRUE(SetDialogComboSelection(GetDlgItem(&dialog_, SettingsResolutionList), 0));
  Start();
  GameSettingsRecord want = Defaults();
  want.resolution = 0;
  ExpectSettings(want);
}

// Preset 1015 (low) and preset 1014 (high) rewrite only their own group of controls and leave the
// dialog open. Later hand toggles still apply on top of them.
TEST_F(SettingsDialogTest, PresetsSetTheirControlsAndLeaveTheRest) {
  struct Case {
    const char* name;
    std::vector<int> before;  // toggled before the preset
    int preset;
    std::vector<int> after;   // toggled after it
    GameSettingsRecord want;
  };
  // Low picks 640x360 and lightweight models, and turns anti-aliasing, fonts, texture smoothing
  // and shadows off.
  GameSettingsRecord low = Defaults();
  low.resolution = 0;
  low.lightweightFigureModels = 1;
  low.antiAliasing = low.highQualityFonts = low.smoothCourseTextures = low.shadows = 0;
  // High turns those four on and keeps resolution 1. As the "high over a lightweight choice" case
  // shows, it also clears lightweight models.
  GameSettingsRecord high = Defaults();
  high.antiAliasing = high.highQualityFonts = high.smoothCourseTextures = high.shadows = 1;
  // Full screen, music, sound and frame rate were toggled before low, and low leaves them as they
  // were.
  GameSettingsRecord lowKept = low;
  lowKept.fullScreen = 1;
  lowKept.music = 0;
  lowKept.soundEffects = 0;
  lowKept.showFrameRate = 1;
  GameSettingsRecord highOverLow = high;
  GameSettingsRecord lowThenShadows = low;
  lowThenShadows.shadows = 1;
  lowThenShadows.lightweightFigureModels = 0;
  GameSettingsRecord highThenAa = high;
  highThenAa.antiAliasing = 0;

  const Case cases[] = {
      {"low", {}, 1015, {}, low},
      {"high", {}, 1014, {}, high},
      {"low keeps full screen, sound and frame rate", {1002, 1003, 1004, 1013}, 1015, {}, lowKept},
      {"high over a lightweight choice", {1005, 1006}, 1014, {}, highOverLow},
      {"low, then shadows and HQ models by hand", {}, 1015, {1009, 1005}, lowThenShadows},
      {"high, then no anti-aliasing by hand", {}, 1014, {1006}, highThenAa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (int id : c.before) Toggle(id);
    // A preset returns false and must not end the dialog, or the toggles in the after list would
    // be lost.
    EXPECT_FALSE(Command(c.preset));
    EXPECT_FALSE(dialog_.ended);
    for (int id : c.after) Toggle(id);
    Start();
    ExpectSettings(c.want);
  }
}

TEST_F(SettingsDialogTest, EscAndCloseEndTheProgramWithoutTakingSettings) {
  Toggle(1002);
  // Through HandleSettingsDialogMessage, cancel and close report true but neither ends the dialog
  // nor writes any setting.
  EXPECT_TRUE(Command(IDCANCEL));
  EXPECT_TRUE(HandleSettingsDialogMessage(&dialog_, WM_CLOSE, 0));
  EXPECT_FALSE(dialog_.ended);
  ExpectSettings(GameSettingsRecord{});

  // The threadsafe style re-runs the test binary for each death test, so the SDL and model state
  // of this process does not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Through SettingsDialogProc, a close ends the whole process with code 0.
  EXPECT_EXIT(SettingsDialogProc(&dialog_, WM_CLOSE, 0, 0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        SetScriptedDialogCommandsForTesting(SettingsDialogResource, {1015, IDCANCEL});
        DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsDialogTest, UnknownCommandsAndMessagesDoNothing) {
  // 1001 is the list, and 1010 and 1016 sit beside the handled ids. None of these is a command.
  for (int id : {0, 3, 1001, 1010, 1016, 0xFFFF}) EXPECT_FALSE(Command(id)) << id;
  // 0x0200 is an unhandled message, so both entry points report it as not handled.
  EXPECT_FALSE(HandleSettingsDialogMessage(&dialog_, 0x0200, 0));
  EXPECT_EQ(SettingsDialogProc(&dialog_, 0x0200, 0, 0), 0);
  EXPECT_FALSE(dialog_.ended);
  EXPECT_EQ(GetDlgItem(&dialog_, SettingsResolutionList)->selection, 1);
  Start();
  ExpectSettings(Defaults());
}

TEST_F(SettingsDialogTest, DialogBoxRunsScriptedCommandsOrTheRunner) {
  // Low, then full screen, then start give result 1. The final 1014 comes after the end and is
  // ignored, so shadows stays off from low.
  SetScriptedDialogCommandsForTesting(SettingsDialogResource, {1015, 1002, IDOK, 1014});
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), 1);
  EXPECT_EQ(GameSettings.resolution, 0);
  EXPECT_EQ(GameSettings.shadows, 0);  // the high preset came after the dialog had ended

  // Commands that never press start: no settings.
  SetScriptedDialogCommandsForTesting(SettingsDialogResource, {1014});
  // A script that never reaches IDOK leaves the dialog unended, and DialogBoxParamW gives -1.
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), -1);

  // No script and no runner, or an unknown resource: -1.
  ResetDialogModelForTesting();
  RegisterGameResources();
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), -1);
  EXPECT_EQ(DialogBoxParamW(102, nullptr, SettingsDialogProc, 0), -1);

  // An interactive runner works through the model calls.
  SetDialogRunner([](DialogWindow* dialog) -> intptr_t {
    ToggleDialogCheck(GetDlgItem(dialog, SettingsMusicCheck));
    SendDialogCommand(dialog, IDOK);
    return -1;
  });
  // Cleared because the first script already wrote the low settings.
  GameSettings = GameSettingsRecord{};
  EXPECT_EQ(DialogBoxParamW(SettingsDialogResource, nullptr, SettingsDialogProc, 0), 1);
  GameSettingsRecord want = Defaults();
  want.music = 0;
  ExpectSettings(want);
}

TEST(SettingsDialogLayout, ResourceHoldsEveryControlOfTheDialog) {
  const DialogTemplate& t = GetSettingsDialogTemplate();
  EXPECT_STREQ(t.title, "クルリナ2 設定");
  EXPECT_EQ(t.width, 215);
  EXPECT_EQ(t.height, 134);
  EXPECT_EQ(t.fontSize, 9);
  // The 17 controls are 9 checks, 3 group boxes, 3 buttons (start and the two presets), 1 list and
  // 1 static label.
  ASSERT_EQ(t.controlCount, 17);
  int checks = 0, groups = 0, buttons = 0, lists = 0, statics = 0;
  for (int i = 0; i < t.controlCount; ++i) {
    switch (t.controls[i].kind) {
      case DialogControlKind::CheckBox: ++checks; break;
      case DialogControlKind::GroupBox: ++groups; break;
      case DialogControlKind::PushButton:
      case DialogControlKind::DefaultPushButton: ++buttons; break;
      case DialogControlKind::ComboBox: ++lists; break;
      case DialogControlKind::Static: ++statics; break;
    }
  }
  EXPECT_EQ(checks, 9);  // with the list, the ten choices
  EXPECT_EQ(groups, 3);
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(statics, 1);
  // The start button comes first in the template as the default button. The window test relies on
  // focus starting there.
  EXPECT_EQ(t.controls[0].kind, DialogControlKind::DefaultPushButton);
  EXPECT_EQ(t.controls[0].id, IDOK);
  EXPECT_EQ(t.controls[0].y, 113);
  ResetDialogModelForTesting();
}

TEST(DialogModel, MessagesOnControls) {
  ResetDialogModelForTesting();
  RegisterGameResources();
  DialogWindow dialog;
  // Built without WM_INITDIALOG, so the list starts empty and every check starts unset.
  ASSERT_TRUE(CreateDialogModel(101, SettingsDialogProc, &dialog));
  DialogItem* list = GetDlgItem(&dialog, 1001);
  DialogItem* check = GetDlgItem(&dialog, 1002);
  EXPECT_EQ(GetDlgItem(&dialog, 4242), nullptr);
  // Controls without an id, such as labels, cannot be looked up.
  EXPECT_EQ(GetDlgItem(&dialog, -1), nullptr);  // unaddressed controls
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("a")), 0);
  // With one entry, index 3 is out of range and yields -1, the same as an empty list's current
  // selection.
  EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 3, 0), -1);
  EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(check, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("x")), -1);
  EXPECT_EQ(SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0), 0);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  // A null item answers 0 instead of failing.
  EXPECT_EQ(SendMessageW(nullptr, BM_GETCHECK, 0, 0), 0);
  // Only entry 0 exists, so selecting 1 fails.
  EXPECT_FALSE(SetDialogComboSelection(list, 1));
  EXPECT_FALSE(ToggleDialogCheck(list));
  // The items keep the template order: index 0 is start, 1 a group box, 2 the list.
  EXPECT_FALSE(IsDialogTabStop(dialog.items[1]));  // group box
  EXPECT_TRUE(IsDialogTabStop(dialog.items[2]));   // the list
  ResetDialogModelForTesting();
}
