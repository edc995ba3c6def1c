/*
 * Maps each asset slot to its file path and fixed scale, and fills the global handle tables by
 * loading every slot in order. Models come from three ranges: a fixed table for slots 0..28, paths
 * built from GameSettings for the 24 figures at 29..52, and a short late table for 53..55. The
 * path getter and the scale getter test the same three ranges in the same order. Texture and
 * figure paths are assembled in one shared string buffer, so each returned pointer holds only
 * until the next such call. SetModelScales scales the handles that LoadModels stored, so it must
 * run after LoadModels.
 */
#include "common/asset_tables.h"

#include <cstdio>
#include <string>

#include "common/game_settings.h"
#include "kit/image.h"
#include "kit/model.h"
#include "kit/sound.h"

// Handles indexed by slot, each 0 until the matching Load function fills it; UfoSoundTable is
// filled by no function here and is only zeroed by ClearAssetTablesForTesting.
KitHandle ModelTable[ModelSlotCount];
KitHandle BackgroundModelTable[BackgroundModelCount];
KitHandle TextureTable[TextureSlotCount];
KitHandle MusicTable[MusicSlotCount];
KitHandle SoundEffectTable[SoundEffectSlotCount];
KitHandle UfoSoundTable[UfoSoundCount];

namespace {

constexpr float FigureScale = 1.0f / 15;  // 0.06666667 in single precision

// Slots 0..28 and 53..55; the figures are built from their folder.
struct ModelFile {
  const char* path;
  float scale;  // 0: the file's own size
};
// Indexed directly by slot, so the entries must stay in ModelSlot order 0..28; listing the
// Bakuhatu file twice gives slots 19 and 20 separate handles.
const ModelFile kFixedModels[] = {
    {"Data\\Kart\\Kart1.mv1", 0.05f},
    {"Data\\Kart\\Kart2.mv1", 0.05f},
    {"Data\\Kart\\Kart3.mv1", 0.05f},
    {"Data\\Kart\\Kart4.mv1", 0.05f},
    {"Data\\Kart\\Kart5.mv1", 0.05f},
    {"Data\\Kart\\Kart6.mv1", 0.05f},
    {"Data\\Kart\\Kart7.mv1", 0.05f},
    {"Data\\Kart\\Kart8.mv1", 0.05f},
    {"Data\\Kart\\KartCOM.mv1", 0.05f},
    {"Data\\Object\\ItemBox.mv1", 0.03f},
    {"Data\\Object\\GreenComa.mv1", 0.05f},
    {"Data\\Object\\MagnetComa.mv1", 0.05f},
    {"Data\\Object\\Oil.mv1", 0.1f},
    {"Data\\Object\\Bakudan.mv1", 0.05f},
    {"Data\\Object\\Tatumaki.mv1", 0.1f},
    {"Data\\Object\\Barrier.mv1", 0.1666f},
    {"Data\\Object\\TurboBoostEngine.mv1", 0.05f},
    {"Data\\Object\\TurboBoostEngineX.mv1", 0.05f},
    {"Data\\Object\\UFO.mv1", 0.1f},
    {"Data\\Object\\Bakuhatu.mv1", 0.5f},
    {"Data\\Object\\Bakuhatu.mv1", 0.5f},  // a second, independent handle
    {"Data\\Object\\Star.mv1", 0.1f},
    {"Data\\Object\\IceBall.mv1", 0.05f},
    {"Data\\Object\\RoundObject.mv1", 0.0f},
    {"Data\\Object\\StoneObject.mv1", 0.0f},
    {"Data\\Object\\Sorubel.mv1", 2.0f},
    {"Data\\Object\\JumpObject.mv1", 0.05f},
    {"Data\\Object\\IceBlock.mv1", 0.1f},
    {"Data\\Object\\Diamond.mv1", 0.1f},
};
constexpr int kFixedModelCount = sizeof(kFixedModels) / sizeof(kFixedModels[0]);
// Fails the build if an entry is added or dropped, since that would shift every figure slot after
// it.
static_assert(kFixedModelCount == FirstFigureModelSlot);

const ModelFile kLateModels[] = {
    {"Data\\Object\\HaikiSample.mv1", FigureScale},
    {"Data\\Object\\Hatena.mv1", 3.5f},
    {"Data\\Object\\Hahen.mv1", 0.02f},
};
// Equals 53, so late slot s reads kLateModels[s - 53]; for example, slot 55 reads Hahen at index
// 2.
constexpr int kFirstLateSlot = static_cast<int>(ModelSlot::HaikiSample);

const char* const kBackgroundModels[BackgroundModelCount] = {
    "Data\\Course\\Background\\Model01.mv1", "Data\\Course\\Background\\Model02.mv1",
    "Data\\Course\\Background\\Model03.mv1", "Data\\Course\\Background\\Model04.mv1",
    "Data\\Course\\Background\\Model05.mv1",
};

const char* const kTextureFiles[TextureSlotCount] = {
    "TitleScreen_Noon.dds", "TitleScreen_Night.dds", "SpeedMeter.dds", "Rank.dds",
    "Item.dds", "ItemWaku.dds", "Position2D.dds", "CountDown.dds",
    "Figure.dds", "Kart.dds", "GP_Cup.dds", "Pause.dds",
    "HaikiFrame.dds", "FigureFrame.dds", "KartFrame.dds", "CupFrame.dds",
    "KartShopFrame.dds", "FigureShopFrame.dds", "TimeAttackRankingFrame.dds", "FreeDriveFrame.dds",
    "MissionRunLevelSelectFrame.dds", "MissionRunMissionSelectFrame.dds", "StaffCredit.dds",
};

const char* const kMusicFiles[MusicSlotCount] = {
    "Data\\Bgm\\TitleScreen.mp3", "Data\\Bgm\\SelectScreen.mp3", "Data\\Bgm\\CourseBgm.mp3",
    "Data\\Bgm\\Staffcredit.mp3",
};

const char* const kSoundEffectFiles[SoundEffectSlotCount] = {
    "Data\\Sound\\Cursor1.mp3",      "Data\\Sound\\Cursor2.mp3",      "Data\\Sound\\CountDownJB.mp3",
    "Data\\Sound\\CountDown321.wav", "Data\\Sound\\CountDownGO.wav",  "Data\\Sound\\CourseFinish.mp3",
    "Data\\Sound\\EngineSound.wav",  "Data\\Sound\\KartCrash.wav",    "Data\\Sound\\Itembox.mp3",
    "Data\\Sound\\ItemShot.wav",     "Data\\Sound\\ItemDamage.mp3",   "Data\\Sound\\Jump.mp3",
    "Data\\Sound\\UFO.wav",          "Data\\Sound\\Bakuhatu.mp3",
    "Data\\Sound\\ItemShot.wav",  // a second, independent handle
    "Data\\Sound\\IcicleCrack.mp3",  "Data\\Sound\\Diamond.mp3",
};

// Built once per call from the settings; the returned pointer lives until the next call.
std::string gPathBuffer;

}  // namespace

const char* GetModelPath(int slot) {
  if (slot >= 0 && slot < kFixedModelCount) return kFixedModels[slot].path;
  if (slot >= FirstFigureModelSlot && slot < FirstFigureModelSlot + FigureCount) {
    // Figures 0..13 are girls numbered 1..14 and figures 14..23 are boys numbered 1..10. For
    // example, slot 45 is figure 16, which is boy 3, giving Data\Figure\HQ\Boy03.mv1; a
    // lightweightFigureModels value of 1 picks LQ instead.
    const int figure = slot - FirstFigureModelSlot;
    const bool girl = figure < 14;
    const int number = girl ? figure + 1 : figure - 13;
    char name[64];
    std::snprintf(name, sizeof(name), "Data\\Figure\\%s\\%s%02d.mv1",
                  GameSettings.lightweightFigureModels == 1 ? "LQ" : "HQ", girl ? "Girl" : "Boy", number);
    // The name is copied into gPathBuffer so the pointer outlives the local array; the next
    // GetModelPath figure call or GetTexturePath call overwrites it.
    gPathBuffer = name;
    return gPathBuffer.c_str();
  }
  if (slot >= kFirstLateSlot && slot < ModelSlotCount) return kLateModels[slot - kFirstLateSlot].path;
  return "";
}

const char* GetBackgroundModelPath(int timeOfDay) {
  return timeOfDay >= 0 && timeOfDay < BackgroundModelCount ? kBackgroundModels[timeOfDay] : "";
}

const char* GetTexturePath(int slot) {
  if (slot < 0 || slot >= TextureSlotCount) return "";
  // Every resolution other than Large uses the 640x360 folder; for example, slot 2 at Small gives
  // Data\Texture\640x360\SpeedMeter.dds.
  gPathBuffer = GameSettings.resolution == static_cast<int32_t>(ScreenResolution::Large)
                    ? "Data\\Texture\\1280x720\\"
                    : "Data\\Texture\\640x360\\";
  gPathBuffer += kTextureFiles[slot];
  return gPathBuffer.c_str();
}

const char* GetMusicPath(int slot) { return slot >= 0 && slot < MusicSlotCount ? kMusicFiles[slot] : ""; }

const char* GetSoundEffectPath(int slot) {
  return slot >= 0 && slot < SoundEffectSlotCount ? kSoundEffectFiles[slot] : "";
}

float GetModelScale(int slot) {
  if (slot >= 0 && slot < kFixedModelCount) return kFixedModels[slot].scale;
  if (slot >= FirstFigureModelSlot && slot < FirstFigureModelSlot + FigureCount) return FigureScale;
  if (slot >= kFirstLateSlot && slot < ModelSlotCount) return kLateModels[slot - kFirstLateSlot].scale;
  return 0.0f;
}

void LoadMusic() {
  for (int i = 0; i < MusicSlotCount; ++i) MusicTable[i] = LoadSound(kMusicFiles[i], 3, -1);
}

void LoadSoundEffects() {
  for (int i = 0; i < SoundEffectSlotCount; ++i) SoundEffectTable[i] = LoadSound(kSoundEffectFiles[i], 3, -1);
}

void LoadModels() {
  // Each path goes straight to LoadModel before the next iteration can overwrite the shared
  // buffer.
  for (int i = 0; i < ModelSlotCount; ++i) ModelTable[i] = LoadModel(GetModelPath(i));
  for (int i = 0; i < BackgroundModelCount; ++i) BackgroundModelTable[i] = LoadModel(kBackgroundModels[i]);
}

void LoadTextures() {
  for (int i = 0; i < TextureSlotCount; ++i) TextureTable[i] = LoadImageFile(GetTexturePath(i), 0);
}

void SetModelScales() {
  auto scale = [](KitHandle model, float s) { SetModelScale(model, Vector3{s, s, s}); };
  // Slots 23 and 24 have scale 0 and are skipped. The loops cover 0..22 and 25..28, then 54 and
  // 55, then the backgrounds at BackgroundModelScale, and last 29..53, where every figure and
  // HaikiSample get FigureScale.
  for (int i = 0; i <= static_cast<int>(ModelSlot::IceBall); ++i) scale(ModelTable[i], GetModelScale(i));
  for (int i = static_cast<int>(ModelSlot::Mascot); i <= static_cast<int>(ModelSlot::Diamond); ++i)
    scale(ModelTable[i], GetModelScale(i));
  scale(ModelTable[static_cast<int>(ModelSlot::Hatena)], GetModelScale(static_cast<int>(ModelSlot::Hatena)));
  scale(ModelTable[static_cast<int>(ModelSlot::Hahen)], GetModelScale(static_cast<int>(ModelSlot::Hahen)));
  for (int i = 0; i < BackgroundModelCount; ++i) scale(BackgroundModelTable[i], BackgroundModelScale);
  for (int i = FirstFigureModelSlot; i <= static_cast<int>(ModelSlot::HaikiSample); ++i)
    scale(ModelTable[i], GetModelScale(i));
}

// Resets every handle to 0, the value a table keeps when music or sound effects are switched off.
void ClearAssetTablesForTesting() {
  for (KitHandle& h : ModelTable) h = 0;
  for (KitHandle& h : BackgroundModelTable) h = 0;
  for (KitHandle& h : TextureTable) h = 0;
  for (KitHandle& h : MusicTable) h = 0;
  for (KitHandle& h : SoundEffectTable) h = 0;
  for (KitHandle& h : UfoSoundTable) h = 0;
}
