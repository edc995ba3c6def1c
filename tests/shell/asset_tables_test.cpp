// The asset tables' paths and scales.
#include <gtest/gtest.h>

#include <string>

#include "common/asset_tables.h"
#include "common/game_settings.h"

namespace {

// Each row checks the path and the scale a slot maps to; at the numbered ranges it takes the first
// and the last slot, so both ends of each range are covered.
TEST(AssetTablesTest, ModelPathsAndScales) {
  // GetModelPath reads the global settings (see the lightweight switch below), so the test starts
  // from default settings whatever an earlier test left.
  GameSettings = GameSettingsRecord{};
  struct Row {
    ModelSlot slot;
    const char* path;
    float scale;
  };
  const Row rows[] = {
      {ModelSlot::Kart1, "Data\\Kart\\Kart1.mv1", 0.05f},
      {ModelSlot::Kart8, "Data\\Kart\\Kart8.mv1", 0.05f},
      {ModelSlot::KartCOM, "Data\\Kart\\KartCOM.mv1", 0.05f},
      {ModelSlot::ItemBox, "Data\\Object\\ItemBox.mv1", 0.03f},
      {ModelSlot::Barrier, "Data\\Object\\Barrier.mv1", 0.1666f},
      {ModelSlot::Bakuhatu2, "Data\\Object\\Bakuhatu.mv1", 0.5f},
      {ModelSlot::RoundObject, "Data\\Object\\RoundObject.mv1", 0.0f},
      {ModelSlot::StoneObject, "Data\\Object\\StoneObject.mv1", 0.0f},
      {ModelSlot::Mascot, "Data\\Object\\Sorubel.mv1", 2.0f},
      {ModelSlot::Diamond, "Data\\Object\\Diamond.mv1", 0.1f},
      {ModelSlot::Girl01, "Data\\Figure\\HQ\\Girl01.mv1", 0.06666667f},
      {ModelSlot::Girl14, "Data\\Figure\\HQ\\Girl14.mv1", 0.06666667f},
      {ModelSlot::Boy01, "Data\\Figure\\HQ\\Boy01.mv1", 0.06666667f},
      {ModelSlot::Boy10, "Data\\Figure\\HQ\\Boy10.mv1", 0.06666667f},
      {ModelSlot::HaikiSample, "Data\\Object\\HaikiSample.mv1", 0.06666667f},
      {ModelSlot::Hatena, "Data\\Object\\Hatena.mv1", 3.5f},
      {ModelSlot::Hahen, "Data\\Object\\Hahen.mv1", 0.02f},
  };
  for (const Row& row : rows) {
    const int slot = static_cast<int>(row.slot);
    SCOPED_TRACE(slot);
    EXPECT_EQ(std::string(GetModelPath(slot)), row.path);
    // Scales are compared exactly, not within a tolerance, so the table must hold the very same
    // float values, zero included.
    EXPECT_EQ(GetModelScale(slot), row.scale);
  }
  // ModelSlotCount is one past the last slot. Asking for it must return an empty string, not a
  // null pointer, because the result is turned into a std::string.
  EXPECT_EQ(std::string(GetModelPath(ModelSlotCount)), "");
  // With lightweight figure models on, figure paths move from the HQ folder to LQ. Kart paths are
  // unchanged, as the next check shows.
  GameSettings.lightweightFigureModels = 1;
  EXPECT_EQ(std::string(GetModelPath(static_cast<int>(ModelSlot::Boy03))), "Data\\Figure\\LQ\\Boy03.mv1");
  EXPECT_EQ(std::string(GetModelPath(static_cast<int>(ModelSlot::Kart3))), "Data\\Kart\\Kart3.mv1");
  // Put the global settings back, so later tests don't see the lightweight flag.
  GameSettings = GameSettingsRecord{};
}

TEST(AssetTablesTest, OtherTablesPaths) {
  GameSettings = GameSettingsRecord{};
  EXPECT_EQ(std::string(GetTexturePath(0)), "Data\\Texture\\640x360\\TitleScreen_Noon.dds");
  EXPECT_EQ(std::string(GetTexturePath(10)), "Data\\Texture\\640x360\\GP_Cup.dds");
  // Resolution 0 selects the 640x360 texture folder and resolution 1 selects 1280x720; the file
  // name stays the same.
  GameSettings.resolution = 1;
  EXPECT_EQ(std::string(GetTexturePath(22)), "Data\\Texture\\1280x720\\StaffCredit.dds");
  GameSettings = GameSettingsRecord{};
  // Index 4 gives Model05: file numbers start at 1 while table indexes start at 0.
  EXPECT_EQ(std::string(GetBackgroundModelPath(4)), "Data\\Course\\Background\\Model05.mv1");
  EXPECT_EQ(std::string(GetMusicPath(3)), "Data\\Bgm\\Staffcredit.mp3");
  EXPECT_EQ(std::string(GetSoundEffectPath(3)), "Data\\Sound\\CountDown321.wav");
  EXPECT_EQ(std::string(GetSoundEffectPath(14)), "Data\\Sound\\ItemShot.wav");
  // The sound effect table holds whole file names, so one entry can be an .mp3 among the .wav
  // files.
  EXPECT_EQ(std::string(GetSoundEffectPath(16)), "Data\\Sound\\Diamond.mp3");
}

}  // namespace
