#pragma once
// The models, pictures, music and sound effects loaded once at start-up and kept until exit.
#include <cstdint>
#include "kit/types.h"

enum class ModelSlot : int32_t {
  Kart1 = 0, Kart2, Kart3, Kart4, Kart5, Kart6, Kart7, Kart8,
  KartCOM = 8,
  ItemBox = 9,
  GreenComa = 10,
  MagnetComa = 11,
  Oil = 12,
  Bakudan = 13,
  Tatumaki = 14,
  Barrier = 15,
  TurboBoostEngine = 16,
  TurboBoostEngineX = 17,
  UFO = 18,
  Bakuhatu = 19,
  Bakuhatu2 = 20,
  Star = 21,
  IceBall = 22,
  RoundObject = 23,
  StoneObject = 24,
  Mascot = 25,
  JumpObject = 26,
  IceBlock = 27,
  Diamond = 28,
  Girl01 = 29, Girl02, Girl03, Girl04, Girl05, Girl06, Girl07, Girl08, Girl09, Girl10, Girl11,
  Girl12, Girl13, Girl14,
  Boy01 = 43, Boy02, Boy03, Boy04, Boy05, Boy06, Boy07, Boy08, Boy09, Boy10,
  HaikiSample = 53,
  Hatena = 54,
  Hahen = 55,
};
constexpr int ModelSlotCount = 56;
constexpr int BackgroundModelCount = 5;  // by TimeOfDay
constexpr int FigureCount = 24;
// Figure n is drawn with this slot + n; kart type t with slot t.
constexpr int FirstFigureModelSlot = static_cast<int>(ModelSlot::Girl01);

enum class TextureSlot : int32_t {
  TitleScreenNoon = 0,
  TitleScreenNight = 1,
  SpeedMeter = 2,
  Rank = 3,
  Item = 4,
  ItemWaku = 5,
  Position2D = 6,
  CountDown = 7,
  Figure = 8,
  Kart = 9,
  GPCup = 10,
  Pause = 11,
  HaikiFrame = 12,
  FigureFrame = 13,
  KartFrame = 14,
  CupFrame = 15,
  KartShopFrame = 16,
  FigureShopFrame = 17,
  TimeAttackRankingFrame = 18,
  FreeDriveFrame = 19,
  MissionRunLevelSelectFrame = 20,
  MissionRunMissionSelectFrame = 21,
  StaffCredit = 22,
};
constexpr int TextureSlotCount = 23;

enum class MusicSlot : int32_t { TitleScreen = 0, SelectScreen = 1, CourseBgm = 2, Staffcredit = 3 };
constexpr int MusicSlotCount = 4;

enum class SoundEffectSlot : int32_t {
  Cursor1 = 0,
  Cursor2 = 1,
  CountDownJB = 2,
  CountDown321 = 3,
  CountDownGO = 4,
  CourseFinish = 5,
  EngineSound = 6,
  KartCrash = 7,
  Itembox = 8,
  ItemShot = 9,
  ItemDamage = 10,
  Jump = 11,
  UFO = 12,
  Bakuhatu = 13,
  ItemShot2 = 14,
  IcicleCrack = 15,
  Diamond = 16,
};
constexpr int SoundEffectSlotCount = 17;
constexpr int UfoSoundCount = 256;  // one per UFO item slot

// Handles by slot. With music or sound effects off their table stays all 0.
extern KitHandle ModelTable[ModelSlotCount];
extern KitHandle BackgroundModelTable[BackgroundModelCount];
extern KitHandle TextureTable[TextureSlotCount];
extern KitHandle MusicTable[MusicSlotCount];
extern KitHandle SoundEffectTable[SoundEffectSlotCount];
extern KitHandle UfoSoundTable[UfoSoundCount];

inline KitHandle ModelHandle(ModelSlot slot) { return ModelTable[static_cast<int>(slot)]; }
inline KitHandle TextureHandle(TextureSlot slot) { return TextureTable[static_cast<int>(slot)]; }
inline KitHandle MusicHandle(MusicSlot slot) { return MusicTable[static_cast<int>(slot)]; }
inline KitHandle SoundEffectHandle(SoundEffectSlot slot) { return SoundEffectTable[static_cast<int>(slot)]; }

// Request the loads of each table in slot order and store the handles (at once while
// background loading is on). LoadModels also loads the five background models, last.
void LoadMusic();
void LoadSoundEffects();
void LoadModels();
void LoadTextures();

// The fixed uniform scale of every scaled model; slots 23 and 24 keep the file's size.
void SetModelScales();

// The paths the load operations use (figures and textures depend on GameSettings).
const char* GetModelPath(int slot);  // "" outside 0..55
const char* GetBackgroundModelPath(int timeOfDay);
const char* GetTexturePath(int slot);
const char* GetMusicPath(int slot);
const char* GetSoundEffectPath(int slot);
// The scale SetModelScales gives a slot; 0 for none.
float GetModelScale(int slot);
constexpr float BackgroundModelScale = 100.0f;

// Every table back to 0.
void ClearAssetTablesForTesting();
