#pragma once
// Every file the game loads outside the course packages, with picture sizes and cell layouts.
#include <string>
#include <vector>

#include "image_files.h"

namespace datagen {

enum class ModelKind {
  Kart, KartCom, ItemBox, GreenComa, MagnetComa, Oil, Bakudan, Tatumaki, Barrier, TurboEngine,
  TurboEngineX, Ufo, Bakuhatu, Star, IceBall, RoundObject, StoneObject, Mascot, JumpObject,
  IceBlock, Diamond, Figure, HaikiSample, Hatena, Hahen, Sky
};

// One slot of the game's model table (56) or sky table (5), as the game loads it.
struct ModelSlotEntry {
  int slot;
  const char* path;  // figures: the HQ path; LQ is the same name under Figure\LQ
  float scale;       // 0 = the file's own size
};
extern const std::vector<ModelSlotEntry> kModelSlots;
extern const std::vector<ModelSlotEntry> kSkySlots;

struct ModelFile {
  std::string path;  // "Data\..."
  ModelKind kind;
  int variant;       // kart type, figure number, sky time of day
  bool lowQuality;
  float gameScale;   // the scale the game gives it (for previews and size checks)
};
std::vector<ModelFile> ModelFiles();

// One cell of a picture, in pixels of the file.
struct Cell {
  std::string label;
  int x, y, w, h;
};

struct TextureFile {
  std::string name;  // file name inside Texture\640x360 and Texture\1280x720
  DdsFormat format;
  int smallW, smallH, largeW, largeH;
};
extern const std::vector<TextureFile> kTextures;  // the game's 23 slots in order
std::vector<Cell> TextureCells(const std::string& name, bool large);

// Loading-screen pictures, one file each for both resolutions.
struct LoadingPicture {
  std::string path;
  int w, h;
};
extern const std::vector<LoadingPicture> kLoadingPictures;
std::vector<Cell> LoadingCells(const std::string& path);

enum class SoundKind {
  Cursor1, Cursor2, CountDownJB, CountDown321, CountDownGO, CourseFinish, Engine, KartCrash,
  Itembox, ItemShot, ItemDamage, Jump, Ufo, Bakuhatu, IcicleCrack, Diamond,
  MusicTitle, MusicSelect, MusicCourse, MusicCredits
};
struct SoundFile {
  std::string path;
  SoundKind kind;
  bool loops;
};
// 16 effect files and 4 music files (the table's ItemShot slot twice is one file).
extern const std::vector<SoundFile> kSoundFiles;
// The 17 effect slots and 4 music slots as the game loads them.
extern const std::vector<std::string> kSoundEffectSlotPaths;
extern const std::vector<std::string> kMusicSlotPaths;

}  // namespace datagen
