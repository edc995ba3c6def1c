// The race flow frame by frame: countdown and start boost, clock, meter and engine, cameras,
// the finish, the results keys, the pause and its menu, and the scene's exits.
#include <cmath>

#include "../race/course_fixture.h"
#include "flow_fixture.h"
#include "screens/staff_credits.h"
#include "race/race_setup.h"

namespace {

using flow_test::Playing;
using flow_test::SoundVolume;

// Adds helpers for driving the race from chosen frame values and for settling or leaving a
// finished race.
class RaceFlowTest : public flow_test::RaceFlowFixture {
 protected:
  // The frame value UpdateRace will count next.
  int NextFrame() const { return RaceState.frame + 1; }
  // From a fresh RaceState this takes 300 frames: the countdown and the 60 frames of Go.
  void RunToRacing() {
    while (RaceState.phase != RacePhase::Racing) Frame();
  }
  // A finished race whose results are settled, Grand Prix unless a mode is set.
  void SettleAt(int racePosition) {
    // Places a race at its first Racing frame with the finish set and every post-finish counter
    // cleared; the first of the 90 frames is the finish frame, and the 90th settles the results.
    RaceState.phase = RacePhase::Racing;
    RaceState.frame = 300;
    KartTable.racePosition[0] = racePosition;
    RaceState.finished = 1;
    RaceState.resultSettled = 0;
    RaceState.postFinishFrames = 0;
    RaceState.finishFade = 0;
    Frames(90);
    ASSERT_EQ(RaceState.resultSettled, 1);
  }
  // Drops any fade in progress so the next frame's keys are not blocked by it and no fade-out runs
  // on to a scene switch.
  void ClearFade() {
    SceneControl.fade = FadeState::Idle;
    SceneControl.fadeAlpha = 0;
  }
  // Runs frames until the fade-out ends (the scene switch), 25 frames at most.
  void RunFadeOut() {
    // A fade-out reaches its end in 25 frames, so the bound never cuts one short.
    for (int i = 0; i < 25 && SceneControl.fade == FadeState::FadeOut; ++i) Frame();
  }
};

TEST_F(RaceFlowTest, CountdownPhasesCuesAndTheCourseMusic) {
  SoundsOn();
  const KitHandle music = Music(MusicSlot::CourseBgm);
  Frame();
  // The first frame starts the opening cue and the engine; the beep waits until frame 61.
  EXPECT_TRUE(Playing(Effect(SoundEffectSlot::CountDownJB)));
  EXPECT_TRUE(Playing(Effect(SoundEffectSlot::EngineSound)));
  EXPECT_FALSE(Playing(Effect(SoundEffectSlot::CountDown321)));
  EXPECT_EQ(RaceState.frame, 1);

  int beeps = 0;
  // The beeps come every 60 frames, at 61, 121 and 181; each one is stopped after it is seen, so a
  // later start shows as a new play and not as the same sound still running.
  for (int n = 2; n <= 240; ++n) {
    Frame();
    if (Playing(Effect(SoundEffectSlot::CountDown321))) {
      ++beeps;
      EXPECT_TRUE(n == 61 || n == 121 || n == 181) << "frame call " << n;
      StopSound(Effect(SoundEffectSlot::CountDown321));
    }
    if (n < 240) {
      EXPECT_EQ(RaceState.phase, RacePhase::Countdown);
      EXPECT_FALSE(Playing(music));
    }
  }
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(RaceState.phase, RacePhase::Go);
  EXPECT_TRUE(Playing(music));
  EXPECT_EQ(GetSoundFrequency(music), 44100);
  EXPECT_FALSE(Playing(Effect(SoundEffectSlot::CountDownGO)));  // the first frame of Go plays it
  Frame();
  EXPECT_TRUE(Playing(Effect(SoundEffectSlot::CountDownGO)));

  while (RaceState.frame < 299) Frame();
  EXPECT_EQ(RaceState.phase, RacePhase::Go);
  Frame();
  EXPECT_EQ(RaceState.phase, RacePhase::Racing);
  Frames(10);
  // Once Racing, the frame counter stays at 300 however many frames run.
  EXPECT_EQ(RaceState.frame, 300);
}

TEST_F(RaceFlowTest, TheAttractDemoCountsDownSilently) {
  SoundsOn();
  RaceSetup.demo = 1;
  RunToRacing();
  for (SoundEffectSlot s : {SoundEffectSlot::EngineSound, SoundEffectSlot::CountDownJB,
                            SoundEffectSlot::CountDown321, SoundEffectSlot::CountDownGO})
    EXPECT_FALSE(Playing(Effect(s))) << static_cast<int>(s);
  EXPECT_FALSE(Playing(Music(MusicSlot::CourseBgm)));
  // The course music's frequency is set to 44100 even though the demo never plays it.
  EXPECT_EQ(GetSoundFrequency(Music(MusicSlot::CourseBgm)), 44100);
}

TEST_F(RaceFlowTest, StartBoostWindow) {
  struct Case {
    const char* what;
    int from, to;  // frame values (after the count) during which Z is held
    StartBoost boost;
  };
  // Trace of the outcomes: a first press at 235 through 239 is Good; a first press at 234 or
  // earlier is TooEarly, even when Z is still held inside the window; Z first pressed at 240, in
  // Go, leaves None.
  const Case cases[] = {
      {"held from 200 through 240", 200, 240, StartBoost::TooEarly},
      {"first at 236", 236, 260, StartBoost::Good},
      {"only at 235", 235, 235, StartBoost::Good},
      {"only at 239", 239, 239, StartBoost::Good},
      {"only at 234", 234, 234, StartBoost::TooEarly},
      {"from the first frame", 1, 1, StartBoost::TooEarly},
      {"only from 240", 240, 300, StartBoost::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh race; dashFrames 7 is a marker that only a Good start
    // overwrites, with 0 and StartDash.
    RaceState = RaceStateRecord{};
    KartTable.dashState[0] = DashState::None;
    KartTable.dashFrames[0] = 7;
    // Ends in the frame that counts 240, so the boost is already decided when Go begins, and
    // RunToRacing then checks that it keeps its value.
    while (RaceState.frame < 240) {
      const int f = NextFrame();
      if (f >= c.from && f <= c.to) {
        Frame({KeyCode::Z});
      } else {
        Frame();
      }
    }
    EXPECT_EQ(RaceState.startBoost, c.boost);
    const bool dash = c.boost == StartBoost::Good;
    EXPECT_EQ(KartTable.dashState[0], dash ? DashState::StartDash : DashState::None);
    EXPECT_EQ(KartTable.dashFrames[0], dash ? 0 : 7);
    RunToRacing();
    EXPECT_EQ(RaceState.startBoost, c.boost);
  }
}

TEST_F(RaceFlowTest, RaceClockRunsFromGoUntilTheFinish) {
  RunToRacing();
  EXPECT_EQ(RaceState.raceTime, 60 * RaceTimePerFrame);  // the 60 frames of Go
  RaceState.paused = 1;
  Frames(5);
  EXPECT_EQ(RaceState.raceTime, 60 * RaceTimePerFrame);
  RaceState.paused = 0;
  Frame();
  EXPECT_EQ(RaceState.raceTime, 61 * RaceTimePerFrame);
  RaceState.raceTime = 83450000;  // 1:23.45 at the finish
  RaceState.finished = 1;
  Frames(120);
  EXPECT_EQ(RaceState.raceTime, 83450000);
  RaceState.finished = 0;
  RaceState.raceTime = RaceTimeCap - 1;
  Frame();
  EXPECT_EQ(RaceState.raceTime, RaceTimeCap);
}

TEST_F(RaceFlowTest, SpeedMeterAndEnginePitch) {
  struct Case {
    float moved;
    int digits[3];
    int engine;
    bool shaking;
  };
  // Trace: speedDisplay is the distance moved plus 0.05, and its digits come from speedDisplay
  // times ten, ones first, with only three kept, so 11.55 gives 115 as {5,1,1} and 100.05 gives
  // 1000 as {0,0,0}; the engine pitch is 100 plus 6000 per unit moved, capped at 200000.
  const Case cases[] = {
      {0, {0, 0, 0}, 100, false},
      {3, {0, 3, 0}, 18100, false},
      {11.5f, {5, 1, 1}, 69100, true},
      {40, {0, 0, 4}, 200000, true},       // 240100 Hz asked for, 200000 set
      {100, {0, 0, 0}, 200000, true},      // 1000: only the last three digits
  };
  SoundsOn();
  RaceState.phase = RacePhase::Racing;
  const KitHandle engine = Effect(SoundEffectSlot::EngineSound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    // The karts move along z only, so the distance moved in one frame is exactly c.moved.
    KartTable.previousPosition[0] = {10, 2, 30};
    KartTable.position[0] = {10, 2, 30 + c.moved};
    Frame();
    EXPECT_NEAR(RaceState.speedDisplay, c.moved + 0.05f, 1e-5);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(RaceState.speedDigits[d], c.digits[d]) << "digit " << d;
    EXPECT_EQ(GetSoundFrequency(engine), c.engine);
    if (c.shaking) {
      EXPECT_GE(RaceState.speedNeedle, 0.35);
      EXPECT_LE(RaceState.speedNeedle, 0.45 + 1e-12);
    } else {
      // Without shaking the needle follows the display, so 3.05 gives 0.305 minus 0.7, which is
      // -0.395; at 11.5 and above it shakes between 0.35 and 0.45.
      EXPECT_DOUBLE_EQ(RaceState.speedNeedle, RaceState.speedDisplay / 10.0 - 0.7);
    }
  }
}

TEST_F(RaceFlowTest, CameraFollowsThePlayerOrCirclesKartTwoInTheDemo) {
  RaceState.phase = RacePhase::Racing;
  KartTable.position[0] = {100, 10, 200};
  KartTable.rotation[0].y = 0.5f;
  RaceState.cameraAngles.y = 0.4f;
  const float s = std::sin(0.5f), c = std::cos(0.5f);

  // Trace: the camera sits 40 behind the kart along its yaw and 20 above it, so x is 100 minus 40
  // times sin 0.5 (about 80.82) and z is 200 minus 40 times cos 0.5 (about 164.90); the camera's
  // own yaw is left alone.
  Frame();  // chase camera behind the kart
  EXPECT_NEAR(RaceState.cameraPosition.x, 100 - 40 * s, 1e-4);
  EXPECT_NEAR(RaceState.cameraPosition.y, 30, 1e-4);
  EXPECT_NEAR(RaceState.cameraPosition.z, 200 - 40 * c, 1e-4);
  EXPECT_FLOAT_EQ(RaceState.cameraAngles.y, 0.4f);

  RaceState.rearView = 1;  // in front of it, looking back
  Frame();
  EXPECT_NEAR(RaceState.cameraPosition.x, 100 + 40 * s, 1e-4);
  EXPECT_NEAR(RaceState.cameraPosition.z, 200 + 40 * c, 1e-4);
  EXPECT_FLOAT_EQ(RaceState.cameraAngles.y, 0.4f);

  RaceState.rearView = 0;
  RaceSetup.demo = 1;
  RaceSetup.kartCount = 12;
  KartTable.position[2] = {-50, 5, 70};
  KartTable.rotation[2].y = 1.0f;
  // In the demo the camera circles kart 2, not the player: it sits at angle minus yaw minus a half
  // turn of π/2, 40 away and 20 above (5 gives 25), and its yaw becomes π/2 minus the kart's yaw.
  Frame();
  const double a = -1.0 - M_PI / 2;
  EXPECT_NEAR(RaceState.cameraPosition.x, -50 + 40 * std::sin(a), 1e-4);
  EXPECT_NEAR(RaceState.cameraPosition.y, 25, 1e-4);
  EXPECT_NEAR(RaceState.cameraPosition.z, 70 + 40 * std::cos(a), 1e-4);
  EXPECT_NEAR(RaceState.cameraAngles.y, M_PI / 2 - 1.0, 1e-6);
}

TEST_F(RaceFlowTest, HeadLightsFollowTheKartOnlyAtNightWithShaders) {
  struct Case {
    TimeOfDay time;
    int level;
    int demo;
    bool follow;
  };
  // Head lights follow only at Night or Midnight with shader level 300; level 250, Evening, and
  // the demo all leave them where they were.
  const Case cases[] = {
      {TimeOfDay::Night, 300, 0, true},   {TimeOfDay::Midnight, 300, 0, true},
      {TimeOfDay::Night, 250, 0, false},  {TimeOfDay::Evening, 300, 0, false},
      {TimeOfDay::Night, 300, 1, false},  // the demo's orbit
  };
  RaceState.phase = RacePhase::Racing;
  RaceSetup.kartCount = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.time) * 1000 + c.level + c.demo);
    RaceSetup.timeOfDay = c.time;
    RaceSetup.demo = c.demo;
    ShaderModelLevel = c.level;
    // Both positions are zeroed first, so a follow shows as x 7 and y 10, which is the kart's
    // height plus 2.
    RaceState.headLightPositions[0] = RaceState.headLightPositions[1] = {0, 0, 0};
    KartTable.position[0] = {7, 8, 9};
    Frame();
    for (const Vector3& p : RaceState.headLightPositions) {
      EXPECT_EQ(p.y, c.follow ? 10.0f : 0.0f);
      EXPECT_EQ(p.x, c.follow ? 7.0f : 0.0f);
    }
  }
}

TEST_F(RaceFlowTest, CoastingAfterTheFinishThenTheResults) {
  RaceSetup.kartCount = 3;
  RaceSetup.engineClass = EngineClass::Class200cc;
  RaceState.phase = RacePhase::Racing;
  RaceState.frame = 300;
  KartTable.racePosition[0] = 2;
  for (int i = 0; i < 3; ++i) {
    KartTable.speed[i] = 10;
    KartTable.velocity[i] = {2, 3, 4};
  }
  // Trace for kart 2: speed is multiplied by 0.95 (10 gives 9.5), and velocity x and z by 0.9 (2
  // gives 1.8, 4 gives 3.6), while y stays at 3.
  RaceState.finished = 1;  // the finish frame: set by the kart update before the race flow
  Frame();
  EXPECT_FLOAT_EQ(KartTable.speed[2], 9.5f);
  EXPECT_FLOAT_EQ(KartTable.velocity[2].x, 1.8f);
  EXPECT_FLOAT_EQ(KartTable.velocity[2].y, 3.0f);
  EXPECT_FLOAT_EQ(KartTable.velocity[2].z, 3.6f);
  Frames(28);
  EXPECT_LT(RaceState.finishFade, 1.0f);
  EXPECT_EQ(RaceState.postFinishFrames, 0);
  // finishFade reaches 1 on the 30th frame counted from the finish, and postFinishFrames starts
  // counting in that same frame.
  Frame();  // the 30th
  EXPECT_EQ(RaceState.finishFade, 1.0f);
  EXPECT_EQ(RaceState.postFinishFrames, 1);
  Frames(59);  // the 89th
  EXPECT_EQ(RaceState.resultSettled, 0);
  EXPECT_EQ(RaceResult.prize, 0);

  // Enter before the results counts for nothing.
  KeyState.now[static_cast<int>(KeyCode::Enter)] = 0;
  SceneControl.fade = FadeState::FadeIn;  // a fade running holds the settlement back
  SceneControl.fadeAlpha = 100;
  // The fade step is skipped, so the FadeIn stays in place and is the only thing holding the
  // 90th-frame settlement back.
  Frame({}, false);
  EXPECT_EQ(RaceState.resultSettled, 0);
  ClearFade();
  Frame();  // the 91st
  EXPECT_EQ(RaceState.resultSettled, 1);
  EXPECT_EQ(RaceResult.prize, 15000);
  // The frame held back by the fade still counted: frames 30 through 91 make 62.
  EXPECT_EQ(RaceState.postFinishFrames, 62);
  // Tab after the finish does nothing.
  Press(KeyCode::Tab);
  EXPECT_EQ(RaceState.paused, 0);
}

TEST_F(RaceFlowTest, GrandPrixCupSumsThePrizesAndSavesOnceAtTheEnd) {
  SoundsOn();
  RaceSetup.engineClass = EngineClass::Class200cc;
  RaceSetup.cup = Cup::Mountain;
  SaveData.money = 1000;
  // Places are zero-based: first, third and twelfth, with the 200cc prizes adding to 45500 over
  // the cup.
  const int places[3] = {0, 2, 11};
  for (int race = 1; race <= 3; ++race) {
    SCOPED_TRACE(race);
    ASSERT_EQ(RaceSetup.course, race);
    SettleAt(places[race - 1]);
    // The engine is restarted before each Enter so the test can see that leaving the results stops
    // it.
    PlaySoundHandle(Effect(SoundEffectSlot::EngineSound), PlayType::Loop, 1);
    Press(KeyCode::Enter);
    EXPECT_EQ(SceneControl.fade, FadeState::FadeOut);
    EXPECT_TRUE(Playing(Effect(SoundEffectSlot::Cursor2)));
    EXPECT_FALSE(Playing(Effect(SoundEffectSlot::EngineSound)));
    StopSound(Effect(SoundEffectSlot::Cursor2));
    if (race < 3) {
      EXPECT_EQ(SceneControl.next, SceneId::Race);
      // Nothing is saved between races; money is added and save.dat written only when the third
      // race leaves the results.
      EXPECT_FALSE(SaveFileExists());
      ClearFade();  // the next race's load is another test's business
    }
  }
  EXPECT_EQ(RaceResult.cupPrize, 45500);
  EXPECT_EQ(RaceSetup.course, 4);
  EXPECT_EQ(SceneControl.next, SceneId::Title);
  EXPECT_EQ(TitleMenuShown, 0);
  EXPECT_EQ(SaveData.money, 46500);
  ASSERT_TRUE(SaveFileExists());
  EXPECT_EQ(ReadSaveFile().money, 46500);

  RunFadeOut();
  EXPECT_EQ(SceneControl.current, SceneId::Title);
  EXPECT_EQ(HideFrameRate, 0);
}

TEST_F(RaceFlowTest, TheCoastCupEndsInTheStaffCredits) {
  SoundsOn();
  ScreenSize.height = 720;
  RaceSetup.cup = Cup::Coast;
  RaceSetup.course = 3;
  StaffCreditsScroll = {5, 6, 7};
  SettleAt(0);
  Press(KeyCode::Enter);
  EXPECT_EQ(SceneControl.next, SceneId::StaffCredits);
  EXPECT_TRUE(SaveFileExists());
  RunFadeOut();
  EXPECT_EQ(SceneControl.current, SceneId::StaffCredits);
  EXPECT_EQ(HideFrameRate, 1);
  EXPECT_EQ(StaffCreditsScroll.line, 0);
  EXPECT_EQ(StaffCreditsScroll.y, 720);
  EXPECT_EQ(StaffCreditsScroll.hold, 0);
  EXPECT_TRUE(Playing(Music(MusicSlot::Staffcredit)));
  // Restores the height the other tests run with.
  ScreenSize.height = 360;
}

TEST_F(RaceFlowTest, ResultKeysByMode) {
  struct Case {
    const char* what;
    int timeAttack, freeDrive, missionRun;
    std::initializer_list<KeyCode> keys;
    bool leaves;
    SceneId next;
  };
  // For Mission Run, R wins over Enter when both are pressed; in Time Attack and Grand Prix, R on
  // the results does nothing, and the course number never moves outside a Grand Prix.
  const Case cases[] = {
      {"Time Attack, Enter", 1, 0, 0, {KeyCode::Enter}, true, SceneId::Title},
      {"Free Drive, Enter", 0, 1, 0, {KeyCode::Enter}, true, SceneId::Title},
      {"Mission Run, Enter", 0, 0, 1, {KeyCode::Enter}, true, SceneId::Title},
      {"Mission Run, R", 0, 0, 1, {KeyCode::R}, true, SceneId::Race},
      {"Mission Run, Enter and R together", 0, 0, 1, {KeyCode::Enter, KeyCode::R}, true, SceneId::Race},
      {"Time Attack, R", 1, 0, 0, {KeyCode::R}, false, SceneId::Race},
      {"Grand Prix, R", 0, 0, 0, {KeyCode::R}, false, SceneId::Race},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.missionRun = c.missionRun;
    RaceSetup.course = 1;
    // next is reset for each case so a Title left over from an earlier case cannot make a staying
    // case look like it is leaving.
    SceneControl.next = SceneId::Race;
    ClearFade();
    SettleAt(0);
    // One frame with no keys, so the keys of the next frame count as new presses.
    Frame();
    Frame(c.keys);
    EXPECT_EQ(SceneControl.fade, c.leaves ? FadeState::FadeOut : FadeState::Idle);
    EXPECT_EQ(SceneControl.next, c.next);
    EXPECT_EQ(RaceSetup.course, 1);
  }
}

TEST_F(RaceFlowTest, PauseTogglesOnlyWhileRacing) {
  SoundsOn();
  const KitHandle music = Music(MusicSlot::CourseBgm), engine = Effect(SoundEffectSlot::EngineSound);
  Press(KeyCode::Tab);  // during the countdown: nothing
  EXPECT_EQ(RaceState.paused, 0);
  RunToRacing();
  Press(KeyCode::Tab);
  EXPECT_EQ(RaceState.paused, 1);
  // Pausing halves music and engine volume, from 255 to 127, and plays Cursor2; unpausing restores
  // 255.
  EXPECT_EQ(SoundVolume(music), 127);
  EXPECT_EQ(SoundVolume(engine), 127);
  EXPECT_TRUE(Playing(Effect(SoundEffectSlot::Cursor2)));
  const RaceTime stopped = RaceState.raceTime;
  Frames(30);
  EXPECT_EQ(RaceState.raceTime, stopped);
  Press(KeyCode::Tab);
  EXPECT_EQ(RaceState.paused, 0);
  EXPECT_EQ(SoundVolume(music), 255);
  EXPECT_EQ(SoundVolume(engine), 255);

  // Not while a fade runs, and never in the attract demo.
  SceneControl.fade = FadeState::FadeInEnd;
  // Both frames skip the fade step, so the fade is still FadeInEnd on the frame Tab is pressed.
  Frame({}, false);
  Frame({KeyCode::Tab}, false);
  EXPECT_EQ(RaceState.paused, 0);
  ClearFade();
  RaceSetup.demo = 1;
  Press(KeyCode::Tab);
  EXPECT_EQ(RaceState.paused, 0);
}

TEST_F(RaceFlowTest, PauseMenuLeavesOrRestarts) {
  struct Case {
    const char* what;
    int timeAttack, freeDrive, missionRun;
    KeyCode key;
    bool leaves;
    SceneId next;
  };
  // In a Grand Prix, R does nothing in the pause menu, while the other modes restart with it; X
  // leaves for the title in every mode shown.
  const Case cases[] = {
      {"Grand Prix, X", 0, 0, 0, KeyCode::X, true, SceneId::Title},
      {"Grand Prix, R", 0, 0, 0, KeyCode::R, false, SceneId::Race},
      {"Time Attack, R", 1, 0, 0, KeyCode::R, true, SceneId::Race},
      {"Free Drive, R", 0, 1, 0, KeyCode::R, true, SceneId::Race},
      {"Mission Run, R", 0, 0, 1, KeyCode::R, true, SceneId::Race},
      {"Mission Run, X", 0, 0, 1, KeyCode::X, true, SceneId::Title},
  };
  SoundsOn();
  const KitHandle music = Music(MusicSlot::CourseBgm), engine = Effect(SoundEffectSlot::EngineSound);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceSetup.timeAttack = c.timeAttack;
    RaceSetup.freeDrive = c.freeDrive;
    RaceSetup.missionRun = c.missionRun;
    SceneControl.next = SceneId::Race;
    TitleMenuShown = 1;
    ClearFade();
    // A fresh RaceState makes RunToRacing replay the whole countdown for each case.
    RaceState = RaceStateRecord{};
    RunToRacing();
    Press(KeyCode::Tab);
    ASSERT_EQ(RaceState.paused, 1);
    ASSERT_TRUE(Playing(music));
    Press(c.key);
    EXPECT_EQ(SceneControl.fade, c.leaves ? FadeState::FadeOut : FadeState::Idle);
    EXPECT_EQ(SceneControl.next, c.next);
    EXPECT_EQ(Playing(music), !c.leaves);
    EXPECT_EQ(Playing(engine), !c.leaves);
    EXPECT_EQ(SoundVolume(music), c.leaves ? 255 : 127);
    EXPECT_EQ(SoundVolume(engine), c.leaves ? 255 : 127);
    // TitleMenuShown is cleared only when the exit heads for the title.
    EXPECT_EQ(TitleMenuShown, c.next == SceneId::Title && c.leaves ? 0 : 1);
    EXPECT_EQ(RaceState.paused, 1);  // until the fade's end
    // Each case's sounds are stopped and reset to full volume, so the next case starts from the
    // same point.
    StopSound(music);
    StopSound(engine);
    SetSoundVolume(255, music);
    SetSoundVolume(255, engine);
  }
}

TEST_F(RaceFlowTest, FadeEndReleasesTheRaceAndLeavesTheDemo) {
  SoundsOn();
  GameSettings.shadows = 1;
  struct Case {
    TimeOfDay time;
    bool released;
  };
  // The fade's end releases the shadow map only when it is not Night; at Night the handle stays
  // live.
  for (const Case c : {Case{TimeOfDay::Evening, true}, Case{TimeOfDay::Night, false}}) {
    SCOPED_TRACE(static_cast<int>(c.time));
    RaceSetup.timeOfDay = c.time;
    RaceSetup.demo = 1;
    RaceSetup.kartCount = 12;
    TitleIdleFrames = 900;
    RaceState.paused = 1;
    SceneControl.current = SceneId::Race;
    for (int i : {0, 17, 255}) PlaySoundHandle(UfoSoundTable[i], PlayType::Loop, 1);
    const KitHandle map = flow_test::MakeTestSound();  // any live handle stands for the shadow map
    CourseGraphics.shadowMap = map;
    // The main loop's Enter in the demo started the fade-out to the title, and its fade step
    // raised the veil once in that frame.
    SceneControl.next = SceneId::Title;
    SceneControl.fade = FadeState::FadeOut;
    // Trace: alpha starts at 10 and rises by 10 each frame, reaching 250 on the 25th frame, the
    // one that switches to the title.
    SceneControl.fadeAlpha = 10;
    for (int i = 0; i < 24; ++i) Frame();
    EXPECT_EQ(SceneControl.current, SceneId::Race);
    Frame();  // the 25th: 250
    EXPECT_EQ(SceneControl.current, SceneId::Title);
    EXPECT_EQ(RaceState.paused, 0);
    EXPECT_EQ(RaceSetup.demo, 0);
    EXPECT_EQ(TitleIdleFrames, 0);
    for (int i : {0, 17, 255}) EXPECT_FALSE(Playing(UfoSoundTable[i]));
    // CheckSoundPlaying gives -1 once the handle is released.
    EXPECT_EQ(CheckSoundPlaying(map) == -1, c.released);
    EXPECT_EQ(HideFrameRate, 0);
    ClearFade();
  }
}

TEST_F(RaceFlowTest, RestartLoadsAndSetsUpTheSameRaceAgain) {
  // A course package on disk, so the restart's load can read its files.
  course_fixture::WritePackage("Data/Course/Course01");
  RaceSetup.timeAttack = 1;
  RaceSetup.cup = Cup::Mountain;
  RaceSetup.course = 1;
  RaceSetup.kartCount = 1;
  RunToRacing();
  Frames(100);
  ASSERT_GT(RaceState.raceTime, 0);
  Press(KeyCode::Tab);
  Press(KeyCode::R);
  ASSERT_EQ(SceneControl.fade, FadeState::FadeOut);
  RunFadeOut();
  EXPECT_EQ(SceneControl.current, SceneId::Race);
  EXPECT_EQ(RaceState.phase, RacePhase::Countdown);
  EXPECT_EQ(RaceState.frame, 0);
  EXPECT_EQ(RaceState.raceTime, 0);
  EXPECT_EQ(RaceState.paused, 0);
  EXPECT_EQ(RaceSetup.laps, 3);  // from the package's Info.txt
  // The fixture starts with no checkpoints, so a count of 1 shows that the restart loaded the
  // package again.
  EXPECT_EQ(CheckpointTable.count, 1);
  EXPECT_EQ(KartTable.progress[0], -1);
}

}  // namespace
