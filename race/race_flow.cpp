// The race scene's clock and referee: camera and lights, speed meter and engine, countdown and
// start boost, coasting after the finish, results, pause, and the scene's exits.
#include <algorithm>
#include <cmath>

#include "common/asset_tables.h"
#include "common/display.h"
#include "common/game_settings.h"
#include "common/save_data.h"
#include "common/scene_control.h"
#include "kit/camera.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "kit/system.h"
#include "race/course_loading.h"
#include "race/race_flow.h"
#include "race/race_setup.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr float CameraPitch = 0.2f;
// The countdown frame reaches Go at 240 and Racing at 300. A held Z counts as too early up to
// frame 234 and as a good start on frames 235 to 239.
constexpr int32_t GoFrame = 240;
constexpr int32_t RacingFrame = 300;
constexpr int32_t LastTooEarlyFrame = 234;
// The ceiling for the engine sound's playback frequency.
constexpr int32_t MaxEngineFrequency = 200000;
constexpr int32_t CourseMusicFrequency = 44100;

float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

bool MusicOn() { return GameSettings.music == 1; }
bool EffectsOn() { return GameSettings.soundEffects == 1; }

KitHandle CourseMusic() { return MusicHandle(MusicSlot::CourseBgm); }
KitHandle EngineSound() { return SoundEffectHandle(SoundEffectSlot::EngineSound); }

void PlayEffect(SoundEffectSlot slot) {
  if (EffectsOn()) PlaySoundHandle(SoundEffectHandle(slot), PlayType::Background, 1);
}

// A race counts as Grand Prix when none of Time Attack, Free Drive or Mission Run is set.
bool IsGrandPrix() { return RaceSetup.timeAttack == 0 && RaceSetup.freeDrive == 0 && RaceSetup.missionRun == 0; }

void SetLightDirectionFrom(float a) { SetDefaultLightDirection({Sin(a), -0.5f, Cos(a)}); }

// The speed meter's digits and the engine pitch work on trunc(speedDisplay * 10), kept in range.
int32_t SpeedValue(float speedDisplay) {
  const float v = speedDisplay * 10;
  // Negative values and NaN give 0, and huge values stop at two billion. Example: speedDisplay
  // 3.27 gives 32.
  if (!(v >= 0)) return 0;
  if (v >= 2.0e9f) return 2000000000;
  return static_cast<int32_t>(v);
}

// There are three cameras, each 20 units up and 40 units out. The chase camera sits behind the
// player, the demo camera orbits kart 2, and the rear view sits 40 ahead of the kart looking back,
// with its yaw half a turn from the chase camera's.
void PlaceCameraAndLights() {
  const Vector3 kart = KartTable.position[0];
  const float h = KartTable.rotation[0].y;
  const bool rear = RaceState.rearView == 1;
  if (!rear && RaceSetup.demo == 0) {
    // At heading 0 the kart moves along +z, so the camera at z − 40 is behind it.
    RaceState.cameraPosition = {kart.x + -40.0f * Sin(h), kart.y + 20.0f, kart.z + -40.0f * Cos(h)};
    SetCameraPose(RaceState.cameraPosition, CameraPitch, RaceState.cameraAngles.y, 0);
    SetLightDirectionFrom(h);
  } else if (!rear) {
    // The attract demo circles kart 2.
    const Vector3 followed = KartTable.position[2];
    const float yaw = KartTable.rotation[2].y;
    const float a = static_cast<float>(-static_cast<double>(yaw) - Pi / 2);
    RaceState.cameraPosition = {followed.x + 40.0f * Sin(a), followed.y + 20.0f, followed.z + 40.0f * Cos(a)};
    RaceState.cameraAngles.y = static_cast<float>(Pi / 2 - static_cast<double>(yaw));
    SetCameraPose(RaceState.cameraPosition, CameraPitch, RaceState.cameraAngles.y, 0);
    SetLightDirectionFrom(RaceState.cameraAngles.y);
    return;  // no head lights in the orbit
  } else {
    RaceState.cameraPosition = {kart.x + 40.0f * Sin(h), kart.y + 20.0f, kart.z + 40.0f * Cos(h)};
    SetCameraPose(RaceState.cameraPosition, CameraPitch, static_cast<float>(RaceState.cameraAngles.y + Pi), 0);
    SetLightDirectionFrom(static_cast<float>(h + Pi));
  }

  // Headlights are used only at shader level 300 or above in night races. Both lamps sit 2 units
  // above the kart, aimed 0.5 radians either side of the body yaw that DrawKarts uses.
  if (ShaderModelLevel >= 300 && IsNightRace()) {
    const Vector3 lamp = {kart.x, kart.y + 2.0f, kart.z};
    const float base = KartTable.lean[0].y + h + KartTable.spin[0].y;
    const float offsets[2] = {0.5f, -0.5f};
    for (int i = 0; i < 2; ++i) {
      RaceState.headLightPositions[i] = lamp;
      const float b = base + offsets[i];
      SetLightPositionByHandle(RaceState.headLights[i], lamp);
      SetLightDirectionByHandle(RaceState.headLights[i], {Sin(b), 0, Cos(b)});
    }
  }
}

void MeasureKartSpeed() {
  const Vector3 p = KartTable.position[0], q = KartTable.previousPosition[0];
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  const float squared = dx * dx + dy * dy + dz * dz;
  // Speed is the distance moved since the saved previous position, plus 0.05. A kart standing
  // still shows 0.05, which SpeedValue turns into 0.
  RaceState.speedDisplay = static_cast<float>(std::sqrt(static_cast<double>(squared))) + 0.05f;
}

void UpdateSpeedMeterAndEngine() {
  if (RaceState.speedDisplay > 11) {
    // Above 11 the needle jitters randomly between 0.35 and just under 0.45. Otherwise it is
    // linear: speed 5 gives −0.2 and speed 11 gives 0.4.
    RaceState.speedNeedle = 0.35 + GetRandomInt(10000) * 0.00001;  // shaking at the end of the scale
  } else {
    RaceState.speedNeedle = RaceState.speedDisplay / 10.0 - 0.7;
  }
  const int32_t v = SpeedValue(RaceState.speedDisplay);
  // The three digits are units, tens and hundreds. Example: 327 gives 7, 2, 3. Any thousands digit
  // is dropped.
  RaceState.speedDigits[0] = v % 10;
  RaceState.speedDigits[1] = (v / 10) % 10;
  RaceState.speedDigits[2] = (v / 100) % 10;

  if (EffectsOn()) {
    // The frequency is computed in 64 bits. Example: v 32 gives 19300. v 400 gives 240100, which
    // the second call replaces with the 200000 cap.
    const int64_t frequency = static_cast<int64_t>(v) * 600 + 100;
    SetSoundFrequency(static_cast<int>(std::min<int64_t>(frequency, INT32_MAX)), EngineSound());
    if (frequency > MaxEngineFrequency) SetSoundFrequency(MaxEngineFrequency, EngineSound());
  }
}

void RunRaceClock() {
  if (RaceState.phase != RacePhase::Go && RaceState.phase != RacePhase::Racing) return;
  if (RaceState.finished != 0 || RaceState.paused != 0) return;
  // The clock runs only in Go and Racing, before the finish and while not paused, and never passes
  // RaceTimeCap.
  RaceState.raceTime = std::min(RaceState.raceTime + RaceTimePerFrame, RaceTimeCap);
}

void RunCountdown() {
  // The countdown step also runs through the Go phase. The frame counter keeps advancing until it
  // reaches 300 and Racing begins.
  if (RaceState.phase != RacePhase::Countdown && RaceState.phase != RacePhase::Go) return;
  const bool demo = RaceSetup.demo == 1;
  if (EffectsOn()) {
    // The engine loop starts at frequency 1000 if it is not already playing. In the demo it stays
    // silent.
    if (RaceState.phase == RacePhase::Countdown && CheckSoundPlaying(EngineSound()) != 1) {
      SetSoundFrequency(1000, EngineSound());
      if (!demo) PlaySoundHandle(EngineSound(), PlayType::Loop, 1);
    }
    if (!demo) {
      // The sound checks read the frame before the increment. GO is therefore heard on the first
      // call already in the Go phase, when frame is 240.
      const int32_t f = RaceState.frame;
      if (f == 0) PlayEffect(SoundEffectSlot::CountDownJB);
      if (f == 60 || f == 120 || f == 180) PlayEffect(SoundEffectSlot::CountDown321);
      if (f == GoFrame) PlayEffect(SoundEffectSlot::CountDownGO);
    }
  }

  RaceState.frame += 1;
  if (RaceState.frame == GoFrame) {
    RaceState.phase = RacePhase::Go;
    // A good start gives the player a start dash beginning at dash frame 0 at the moment Go
    // begins.
    if (RaceState.startBoost == StartBoost::Good) {
      KartTable.dashState[0] = DashState::StartDash;
      KartTable.dashFrames[0] = 0;
    }
    if (MusicOn() && CheckSoundPlaying(CourseMusic()) != 1) {
      SetSoundFrequency(CourseMusicFrequency, CourseMusic());
      if (!demo) PlaySoundHandle(CourseMusic(), PlayType::Loop, 1);
    }
  } else if (RaceState.frame == RacingFrame) {
    RaceState.phase = RacePhase::Racing;
  } else if (RaceState.startBoost == StartBoost::None && IsKeyHeld(KeyCode::Z)) {
    // Z held (not a fresh press): the first result stands.
    if (RaceState.frame <= LastTooEarlyFrame) {
      RaceState.startBoost = StartBoost::TooEarly;
    } else if (RaceState.frame < GoFrame) {
      RaceState.startBoost = StartBoost::Good;
    }
  }
}

void CoastAfterFinish() {
  if (RaceState.finished != 1) return;
  // The finish fade fills in 30 frames, and only then do post-finish frames start counting. Every
  // kart loses 5% of its speed and 10% of its x and z velocity per frame.
  RaceState.finishFade += 1.0f / 30;
  if (RaceState.finishFade >= 1) {
    RaceState.postFinishFrames += 1;
    RaceState.finishFade = 1;
  }
  const int karts = std::clamp(RaceSetup.kartCount, 0, MaxKarts);
  for (int i = 0; i < karts; ++i) {
    KartTable.speed[i] *= 0.95f;
    KartTable.velocity[i].x *= 0.9f;
    KartTable.velocity[i].z *= 0.9f;
  }
}

void SettleResults() {
  // Results are settled once, after more than 60 post-finish frames and only when no fade is
  // running.
  if (RaceState.postFinishFrames <= 60 || SceneControl.fade != FadeState::Idle || RaceState.resultSettled != 0)
    return;
  if (RaceSetup.missionRun == 1) {
    RateMissionRun();
  } else if (RaceSetup.timeAttack == 1) {
    RecordTimeAttackTime();
  } else if (RaceSetup.freeDrive == 1) {
    // Free Drive keeps no record.
  } else {
    // The prize uses the player's race position, where 0 is first.
    RaceResult.prize = GetGrandPrixPrize(RaceSetup.engineClass, KartTable.racePosition[0]);
  }
  RaceState.resultSettled = 1;
}

void LeaveRace(SceneId next) {
  SceneControl.next = next;
  SceneControl.fade = FadeState::FadeOut;
  // The fade restarts from alpha 0. FinishSceneChange switches scenes once alpha reaches
  // SceneSwitchAlpha.
  SceneControl.fadeAlpha = 0;
  if (next == SceneId::Title) TitleMenuShown = 0;
}

void TakeResultKeys() {
  // Result keys are taken only after settlement, outside pause, and with no fade running.
  if (RaceState.resultSettled != 1 || RaceState.paused != 0 || SceneControl.fade != FadeState::Idle) return;
  const auto confirm = [] {
    if (EffectsOn()) {
      PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::Cursor2), PlayType::Background, 1);
      StopSound(EngineSound());
    }
  };
  if (TakeKeyPress(KeyCode::Enter)) {
    confirm();
    if (IsGrandPrix()) {
      RaceResult.cupPrize += RaceResult.prize;
      RaceSetup.course += 1;
      SceneId next = SceneId::Race;
      // Courses run 0 to 3, so the increment reaching 4 ends the cup. The Coast cup goes on to the
      // staff credits and other cups return to the title. Either way the cup prize is added to
      // money and the save is written.
      if (RaceSetup.course == 4) {
        next = RaceSetup.cup == Cup::Coast ? SceneId::StaffCredits : SceneId::Title;
        SaveData.money += RaceResult.cupPrize;
        AccessSaveData(SaveDataAccess::Write);
      }
      LeaveRace(next);
    } else {
      LeaveRace(SceneId::Title);
    }
  }
  // Tested after Enter: pressed together, the retry stands.
  if (RaceSetup.missionRun == 1 && TakeKeyPress(KeyCode::R)) {
    confirm();
    LeaveRace(SceneId::Race);
  }
}

// Pausing plays the music and engine at 127 and resuming restores 255, each only if that sound
// group is enabled.
void SetPauseVolume(int volume) {
  if (MusicOn()) SetSoundVolume(volume, CourseMusic());
  if (EffectsOn()) SetSoundVolume(volume, EngineSound());
}

void TogglePause() {
  // Pause toggles only during Go or Racing, before the finish, outside the demo and with no fade
  // running. The Tab press is consumed only when these checks pass.
  if (SceneControl.fade != FadeState::Idle || RaceState.finished != 0 || RaceSetup.demo != 0) return;
  if (RaceState.phase != RacePhase::Go && RaceState.phase != RacePhase::Racing) return;
  if (!TakeKeyPress(KeyCode::Tab)) return;
  RaceState.paused = RaceState.paused == 0 ? 1 : 0;
  SetPauseVolume(RaceState.paused == 1 ? 127 : 255);
  PlayEffect(SoundEffectSlot::Cursor2);
}

void TakePauseMenuKeys() {
  if (RaceState.paused != 1 || SceneControl.fade != FadeState::Idle) return;
  const auto stopRace = [] {
    if (MusicOn()) StopSound(CourseMusic());
    if (EffectsOn()) StopSound(EngineSound());
    SetPauseVolume(255);
    PlayEffect(SoundEffectSlot::Cursor2);
  };
  // X quits to the title. R restarts the same race only outside Grand Prix, and it is tested only
  // when X was not pressed.
  if (TakeKeyPress(KeyCode::X)) {
    stopRace();
    LeaveRace(SceneId::Title);
  } else if (!IsGrandPrix() && TakeKeyPress(KeyCode::R)) {
    stopRace();
    LeaveRace(SceneId::Race);  // the same race again
  }
}

void FinishSceneChange() {
  // This runs once, on the first frame the fade-out alpha reaches the switch level.
  if (SceneControl.fade != FadeState::FadeOut || SceneControl.fadeAlpha < SceneSwitchAlpha) return;
  RaceState.paused = 0;
  if (EffectsOn()) {
    for (KitHandle ufo : UfoSoundTable) StopSound(ufo);
  }
  const int timeOfDay = static_cast<int>(RaceSetup.timeOfDay);
  // With shadows on and a time of day from 0 to 2, the course's shadow map is deleted and its
  // handle set to 0.
  if (GameSettings.shadows == 1 && timeOfDay >= 0 && timeOfDay <= 2) {
    DeleteHandle(CourseGraphics.shadowMap);
    CourseGraphics.shadowMap = 0;
  }
  // Leaving the demo clears the demo flag and resets the title's idle counter.
  if (RaceSetup.demo == 1) {
    RaceSetup.demo = 0;
    TitleIdleFrames = 0;
  }
  // The staff credits set themselves up as they become current.
  EnterScene(SceneControl.next);
  // If the next scene is the race again, the course is reloaded and the race set up afresh.
  if (SceneControl.current == SceneId::Race) {
    LoadCourse();
    SetUpRace();
  }
}

}  // namespace

void UpdateRace() {
  // The speed is measured first, because the meter, engine pitch and camera all use this frame's
  // values.
  MeasureKartSpeed();
  PlaceCameraAndLights();
  UpdateSpeedMeterAndEngine();
  RunRaceClock();
  RunCountdown();
  CoastAfterFinish();
  SettleResults();
  TakeResultKeys();
  TogglePause();
  TakePauseMenuKeys();
  FinishSceneChange();
}
