/*
 * Holds the fixed tables that name every model, sky, texture, loading picture and sound file, plus
 * the functions that turn them into per-file records. ModelFiles walks kModelSlots by slot number,
 * maps ranges of slots to a ModelKind, and expands each figure into a high- and a low-quality
 * entry; sky models are appended last. TextureCells and LoadingCells return labelled rectangles
 * inside a picture, the texture ones scaled for a base or double-size copy. The two slot path
 * lists are positional: an entry's index is its slot, so they keep repeats rather than being
 * deduplicated.
 */
#include "asset_table.h"

#include <cstdio>

namespace datagen {

// Each entry is slot number, path and scale; slots run 0 to 55 in order, but ModelFiles branches
// on the slot value, not the vector position. Slots 19 and 20 share one file, and 1.0f / 15 is
// about 0.0667.
const std::vector<ModelSlotEntry> kModelSlots = {
    {0, "Data\\Kart\\Kart1.mv1", 0.05f},
    {1, "Data\\Kart\\Kart2.mv1", 0.05f},
    {2, "Data\\Kart\\Kart3.mv1", 0.05f},
    {3, "Data\\Kart\\Kart4.mv1", 0.05f},
    {4, "Data\\Kart\\Kart5.mv1", 0.05f},
    {5, "Data\\Kart\\Kart6.mv1", 0.05f},
    {6, "Data\\Kart\\Kart7.mv1", 0.05f},
    {7, "Data\\Kart\\Kart8.mv1", 0.05f},
    {8, "Data\\Kart\\KartCOM.mv1", 0.05f},
    {9, "Data\\Object\\ItemBox.mv1", 0.03f},
    {10, "Data\\Object\\GreenComa.mv1", 0.05f},
    {11, "Data\\Object\\MagnetComa.mv1", 0.05f},
    {12, "Data\\Object\\Oil.mv1", 0.1f},
    {13, "Data\\Object\\Bakudan.mv1", 0.05f},
    {14, "Data\\Object\\Tatumaki.mv1", 0.1f},
    {15, "Data\\Object\\Barrier.mv1", 0.1666f},
    {16, "Data\\Object\\TurboBoostEngine.mv1", 0.05f},
    {17, "Data\\Object\\TurboBoostEngineX.mv1", 0.05f},
    {18, "Data\\Object\\UFO.mv1", 0.1f},
    {19, "Data\\Object\\Bakuhatu.mv1", 0.5f},
    {20, "Data\\Object\\Bakuhatu.mv1", 0.5f},
    {21, "Data\\Object\\Star.mv1", 0.1f},
    {22, "Data\\Object\\IceBall.mv1", 0.05f},
    {23, "Data\\Object\\RoundObject.mv1", 0},
    {24, "Data\\Object\\StoneObject.mv1", 0},
    {25, "Data\\Object\\Sorubel.mv1", 2.0f},
    {26, "Data\\Object\\JumpObject.mv1", 0.05f},
    {27, "Data\\Object\\IceBlock.mv1", 0.1f},
    {28, "Data\\Object\\Diamond.mv1", 0.1f},
    {29, "Data\\Figure\\HQ\\Girl01.mv1", 1.0f / 15},
    {30, "Data\\Figure\\HQ\\Girl02.mv1", 1.0f / 15},
    {31, "Data\\Figure\\HQ\\Girl03.mv1", 1.0f / 15},
    {32, "Data\\Figure\\HQ\\Girl04.mv1", 1.0f / 15},
    {33, "Data\\Figure\\HQ\\Girl05.mv1", 1.0f / 15},
    {34, "Data\\Figure\\HQ\\Girl06.mv1", 1.0f / 15},
    {35, "Data\\Figure\\HQ\\Girl07.mv1", 1.0f / 15},
    {36, "Data\\Figure\\HQ\\Girl08.mv1", 1.0f / 15},
    {37, "Data\\Figure\\HQ\\Girl09.mv1", 1.0f / 15},
    {38, "Data\\Figure\\HQ\\Girl10.mv1", 1.0f / 15},
    {39, "Data\\Figure\\HQ\\Girl11.mv1", 1.0f / 15},
    {40, "Data\\Figure\\HQ\\Girl12.mv1", 1.0f / 15},
    {41, "Data\\Figure\\HQ\\Girl13.mv1", 1.0f / 15},
    {42, "Data\\Figure\\HQ\\Girl14.mv1", 1.0f / 15},
    {43, "Data\\Figure\\HQ\\Boy01.mv1", 1.0f / 15},
    {44, "Data\\Figure\\HQ\\Boy02.mv1", 1.0f / 15},
    {45, "Data\\Figure\\HQ\\Boy03.mv1", 1.0f / 15},
    {46, "Data\\Figure\\HQ\\Boy04.mv1", 1.0f / 15},
    {47, "Data\\Figure\\HQ\\Boy05.mv1", 1.0f / 15},
    {48, "Data\\Figure\\HQ\\Boy06.mv1", 1.0f / 15},
    {49, "Data\\Figure\\HQ\\Boy07.mv1", 1.0f / 15},
    {50, "Data\\Figure\\HQ\\Boy08.mv1", 1.0f / 15},
    {51, "Data\\Figure\\HQ\\Boy09.mv1", 1.0f / 15},
    {52, "Data\\Figure\\HQ\\Boy10.mv1", 1.0f / 15},
    {53, "Data\\Object\\HaikiSample.mv1", 1.0f / 15},
    {54, "Data\\Object\\Hatena.mv1", 3.5f},
    {55, "Data\\Object\\Hahen.mv1", 0.02f},
};

// Sky slots 0 to 4 all use scale 100; ModelFiles keeps the slot as the record's index.
const std::vector<ModelSlotEntry> kSkySlots = {
    {0, "Data\\Course\\Background\\Model01.mv1", 100},
    {1, "Data\\Course\\Background\\Model02.mv1", 100},
    {2, "Data\\Course\\Background\\Model03.mv1", 100},
    {3, "Data\\Course\\Background\\Model04.mv1", 100},
    {4, "Data\\Course\\Background\\Model05.mv1", 100},
};

// Yields 84 records: 9 karts, 19 objects (slot 20 skipped), 48 figures (two per slot 29 to 52), 3
// single objects and 5 skies. The fourth field is true only for the low-quality figure copy.
std::vector<ModelFile> ModelFiles() {
  std::vector<ModelFile> out;
  // Indexed by slot minus 9, so its 20 entries cover slots 9 to 28; Bakuhatu is listed twice to
  // keep slots 19 and 20 aligned. Example: slot 12 gives index 3, Oil; slot 25 gives Mascot.
  static const ModelKind kObjectKinds[] = {
      ModelKind::ItemBox,  ModelKind::GreenComa,   ModelKind::MagnetComa,  ModelKind::Oil,
      ModelKind::Bakudan,  ModelKind::Tatumaki,    ModelKind::Barrier,     ModelKind::TurboEngine,
      ModelKind::TurboEngineX, ModelKind::Ufo,     ModelKind::Bakuhatu,    ModelKind::Bakuhatu,
      ModelKind::Star,     ModelKind::IceBall,     ModelKind::RoundObject, ModelKind::StoneObject,
      ModelKind::Mascot,   ModelKind::JumpObject,  ModelKind::IceBlock,    ModelKind::Diamond};
  for (const ModelSlotEntry& e : kModelSlots) {
    // Slots 0 to 7 are the player karts, and the slot itself becomes the index.
    if (e.slot <= 7) {
      out.push_back({e.path, ModelKind::Kart, e.slot, false, e.scale});
    } else if (e.slot == 8) {
      out.push_back({e.path, ModelKind::KartCom, 0, false, e.scale});
    } else if (e.slot <= 28) {
      // Because of this skip, the second Bakuhatu entry in kObjectKinds is never read.
      if (e.slot == 20) continue;  // second handle of the explosion file
      out.push_back({e.path, kObjectKinds[e.slot - 9], 0, false, e.scale});
    } else if (e.slot <= 52) {
      // Slot 29 gives figure 0 and slot 52 gives 23; with 14 girls first, Boy01 is figure 14.
      int figure = e.slot - 29;
      out.push_back({e.path, ModelKind::Figure, figure, false, e.scale});
      std::string lq = e.path;
      // Each figure path in the table contains the HQ folder; 4 is the length of that segment with
      // its backslashes, so Data\Figure\HQ\Girl01.mv1 becomes Data\Figure\LQ\Girl01.mv1.
      lq.replace(lq.find("\\HQ\\"), 4, "\\LQ\\");
      out.push_back({lq, ModelKind::Figure, figure, true, e.scale});
    } else if (e.slot == 53) {
      out.push_back({e.path, ModelKind::HaikiSample, 0, false, e.scale});
    } else if (e.slot == 54) {
      out.push_back({e.path, ModelKind::Hatena, 0, false, e.scale});
    } else {
      // Only slot 55 reaches here, since the table ends there.
      out.push_back({e.path, ModelKind::Hahen, 0, false, e.scale});
    }
  }
  for (const ModelSlotEntry& e : kSkySlots) out.push_back({e.path, ModelKind::Sky, e.slot, false, e.scale});
  return out;
}

// Fields are name, format, base width and height, then large width and height; most large sizes
// are exactly double, but Rank.dds keeps width 320.
const std::vector<TextureFile> kTextures = {
    {"TitleScreen_Noon.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"TitleScreen_Night.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"SpeedMeter.dds", DdsFormat::A8R8G8B8, 360, 240, 720, 480},
    {"Rank.dds", DdsFormat::A8R8G8B8, 320, 1200, 320, 2400},
    {"Item.dds", DdsFormat::A8R8G8B8, 528, 144, 1056, 288},
    {"ItemWaku.dds", DdsFormat::A8R8G8B8, 64, 64, 128, 128},
    {"Position2D.dds", DdsFormat::A8R8G8B8, 32, 16, 64, 32},
    {"CountDown.dds", DdsFormat::A8R8G8B8, 400, 500, 800, 1000},
    {"Figure.dds", DdsFormat::A8R8G8B8, 336, 192, 672, 384},
    {"Kart.dds", DdsFormat::A8R8G8B8, 480, 120, 960, 240},
    {"GP_Cup.dds", DdsFormat::A8R8G8B8, 512, 384, 1024, 768},
    {"Pause.dds", DdsFormat::DXT5, 640, 360, 1280, 720},
    {"HaikiFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"FigureFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"KartFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"CupFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"KartShopFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"FigureShopFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"TimeAttackRankingFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"FreeDriveFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"MissionRunLevelSelectFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"MissionRunMissionSelectFrame.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
    {"StaffCredit.dds", DdsFormat::DXT1, 640, 360, 1280, 720},
};

// k doubles every coordinate for the large copy. Names are matched exactly, and any name not
// listed below falls through to one whole-screen cell.
std::vector<Cell> TextureCells(const std::string& name, bool large) {
  const int k = large ? 2 : 1;
  std::vector<Cell> cells;
  char label[64];
  if (name == "SpeedMeter.dds") {
    for (int d = 0; d < 10; ++d) {
      std::snprintf(label, sizeof label, "digit %d", d);
      // Digit d starts at x = 24d, so digit 9 ends at 240 where the unit begins; the unit ends at
      // 320 and the dial ends at 360 by 240, the base texture size.
      cells.push_back({label, 24 * d * k, 0, 24 * k, 40 * k});
    }
    cells.push_back({"unit", 240 * k, 0, 80 * k, 40 * k});
    cells.push_back({"needle", 0, 40 * k, 160 * k, 160 * k});
    cells.push_back({"dial", 160 * k, 40 * k, 200 * k, 200 * k});
  } else if (name == "Rank.dds") {
    for (int p = 0; p < 12; ++p) {
      std::snprintf(label, sizeof label, "position %d", p + 1);
      // Twelve 100-pixel rows fill the 1200 base height, and 2400 when large.
      cells.push_back({label, 0, 100 * p * k, 320, 100 * k});  // 320 wide at both resolutions
    }
  } else if (name == "Item.dds") {
    // Eleven columns by three rows of 48 pixels give 528 by 144; the row u is the uses count in
    // the label.
    for (int u = 0; u < 3; ++u)
      for (int i = 0; i < 11; ++i) {
        std::snprintf(label, sizeof label, "item %d uses %d", i, u);
        cells.push_back({label, 48 * i * k, 48 * u * k, 48 * k, 48 * k});
      }
  } else if (name == "ItemWaku.dds") {
    cells.push_back({"frame", 0, 0, 64 * k, 64 * k});
  } else if (name == "Position2D.dds") {
    // This texture is not scaled by k; each size has its own layout. In the small one the item
    // cell starts at 15, a pixel after the computer cell ends.
    if (large) {
      cells = {{"player", 0, 0, 15, 20}, {"computer", 15, 0, 15, 20}, {"item", 30, 0, 20, 20}};
    } else {
      cells = {{"player", 0, 0, 7, 10}, {"computer", 7, 0, 7, 10}, {"item", 15, 0, 10, 10}};
    }
  } else if (name == "CountDown.dds") {
    static const char* kRows[] = {"3", "2", "1", "GO", "FINISH"};
    // Five 100-pixel rows, each 400 wide, match the 400 by 500 base.
    for (int r = 0; r < 5; ++r) cells.push_back({kRows[r], 0, 100 * r * k, 400 * k, 100 * k});
  } else if (name == "Figure.dds") {
    for (int n = 0; n < 24; ++n) {
      std::snprintf(label, sizeof label, "figure %d", n);
      // Six columns by four rows of 48 pixels: n = 7 lands at column 1, row 1, so (48, 48). The
      // extra cells sit in column x = 288.
      cells.push_back({label, 48 * (n % 6) * k, 48 * (n / 6) * k, 48 * k, 48 * k});
    }
    cells.push_back({"lock", 288 * k, 0, 48 * k, 48 * k});
    cells.push_back({"cursor", 288 * k, 48 * k, 48 * k, 48 * k});
    // Row 3 of the extra column, y = 144, the last row of the 192-high texture.
    cells.push_back({"soldout", 288 * k, 144 * k, 48 * k, 48 * k});
  } else if (name == "Kart.dds") {
    for (int t = 0; t < 8; ++t) {
      std::snprintf(label, sizeof label, "kart %d", t);
      // Four columns by two rows of 80 by 60: t = 5 lands at (80, 60). Cursor, lock and soldout
      // use the columns at 320 and 400, filling the 480 width.
      cells.push_back({label, 80 * (t % 4) * k, 60 * (t / 4) * k, 80 * k, 60 * k});
    }
    cells.push_back({"cursor", 320 * k, 0, 80 * k, 60 * k});
    cells.push_back({"lock", 320 * k, 60 * k, 80 * k, 60 * k});
    cells.push_back({"soldout", 400 * k, 0, 80 * k, 60 * k});
  } else if (name == "GP_Cup.dds") {
    for (int i = 0; i < 4; ++i) {
      std::snprintf(label, sizeof label, "cup %d", i);
      // Cups run across the top row, 4 times 128 = 512 wide; the cursor at y = 256 ends at the 384
      // height.
      cells.push_back({label, 128 * i * k, 0, 128 * k, 128 * k});
    }
    cells.push_back({"cursor", 0, 256 * k, 128 * k, 128 * k});
  } else {
    // Whole-screen pictures.
    cells.push_back({"whole", 0, 0, 640 * k, 360 * k});
  }
  return cells;
}

// Path, width and height; these pictures have one size only.
const std::vector<LoadingPicture> kLoadingPictures = {
    {"Data\\LoadingTexture\\Sorubel.dds", 120, 120},
    {"Data\\LoadingTexture\\Wait.dds", 200, 120},
};

// Any path containing Sorubel gets three 40-pixel frames that fill its 120 width; every other path
// gets one 200 by 120 cell, the Wait size.
std::vector<Cell> LoadingCells(const std::string& path) {
  if (path.find("Sorubel") != std::string::npos)
    return {{"run 0", 0, 0, 40, 120}, {"run 1", 40, 0, 40, 120}, {"run 2", 80, 0, 40, 120}};
  return {{"wait", 0, 0, 200, 120}};
}

// Path, kind and a flag; the flag is true for the engine, UFO and the first three music tracks.
const std::vector<SoundFile> kSoundFiles = {
    {"Data\\Sound\\Cursor1.mp3", SoundKind::Cursor1, false},
    {"Data\\Sound\\Cursor2.mp3", SoundKind::Cursor2, false},
    {"Data\\Sound\\CountDownJB.mp3", SoundKind::CountDownJB, false},
    {"Data\\Sound\\CountDown321.wav", SoundKind::CountDown321, false},
    {"Data\\Sound\\CountDownGO.wav", SoundKind::CountDownGO, false},
    {"Data\\Sound\\CourseFinish.mp3", SoundKind::CourseFinish, false},
    {"Data\\Sound\\EngineSound.wav", SoundKind::Engine, true},
    {"Data\\Sound\\KartCrash.wav", SoundKind::KartCrash, false},
    {"Data\\Sound\\Itembox.mp3", SoundKind::Itembox, false},
    {"Data\\Sound\\ItemShot.wav", SoundKind::ItemShot, false},
    {"Data\\Sound\\ItemDamage.mp3", SoundKind::ItemDamage, false},
    {"Data\\Sound\\Jump.mp3", SoundKind::Jump, false},
    {"Data\\Sound\\UFO.wav", SoundKind::Ufo, true},
    {"Data\\Sound\\Bakuhatu.mp3", SoundKind::Bakuhatu, false},
    {"Data\\Sound\\IcicleCrack.mp3", SoundKind::IcicleCrack, false},
    {"Data\\Sound\\Diamond.mp3", SoundKind::Diamond, false},
    {"Data\\Bgm\\TitleScreen.mp3", SoundKind::MusicTitle, true},
    {"Data\\Bgm\\SelectScreen.mp3", SoundKind::MusicSelect, true},
    {"Data\\Bgm\\CourseBgm.mp3", SoundKind::MusicCourse, true},
    {"Data\\Bgm\\Staffcredit.mp3", SoundKind::MusicCredits, false},
};

// Seventeen entries where a slot's number is its position; ItemShot.wav fills slots 9 and 14, so
// from slot 14 on the order differs from kSoundFiles.
const std::vector<std::string> kSoundEffectSlotPaths = {
    "Data\\Sound\\Cursor1.mp3",      "Data\\Sound\\Cursor2.mp3",     "Data\\Sound\\CountDownJB.mp3",
    "Data\\Sound\\CountDown321.wav", "Data\\Sound\\CountDownGO.wav", "Data\\Sound\\CourseFinish.mp3",
    "Data\\Sound\\EngineSound.wav",  "Data\\Sound\\KartCrash.wav",   "Data\\Sound\\Itembox.mp3",
    "Data\\Sound\\ItemShot.wav",     "Data\\Sound\\ItemDamage.mp3",  "Data\\Sound\\Jump.mp3",
    "Data\\Sound\\UFO.wav",          "Data\\Sound\\Bakuhatu.mp3",    "Data\\Sound\\ItemShot.wav",
    "Data\\Sound\\IcicleCrack.mp3",  "Data\\Sound\\Diamond.mp3",
};

// The four music paths, in the same order as the music entries of kSoundFiles.
const std::vector<std::string> kMusicSlotPaths = {
    "Data\\Bgm\\TitleScreen.mp3", "Data\\Bgm\\SelectScreen.mp3", "Data\\Bgm\\CourseBgm.mp3",
    "Data\\Bgm\\Staffcredit.mp3"};

}  // namespace datagen
