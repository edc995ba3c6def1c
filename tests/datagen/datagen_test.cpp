// The generated sample data: every path of the asset tables is there and loads with the kit's
// own readers, pictures have the cells the screens draw from, and a second run gives the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "asset_table.h"
#include "files/archive/archive.h"
#include "files/archive/archive_streams.h"
#include "files/mv1/mv1.h"
#include "files/registration.h"
#include "game_config.h"
#include "generate.h"
#include "kit/async.h"
#include "kit/image.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/testing.h"
#include "kit_internal.h"
#include "models.h"
#include "kit/math.h"
#include "pack.h"
#include "pictures.h"
#include "sound_internal.h"

namespace {

namespace fs = std::filesystem;
using datagen::FileSet;

// Each test process generates only the part it looks at (every test is its own process).
const FileSet& Pictures() {
  static const FileSet files = [] {
    FileSet f;
    datagen::GeneratePictures(&f, nullptr);
    return f;
  }();
  return files;
}
const FileSet& Sounds() {
  static const FileSet files = [] {
    FileSet f;
    datagen::GenerateSounds(&f);
    return f;
  }();
  return files;
}
const FileSet& Models() {
  static const FileSet files = [] {
    FileSet f;
    datagen::GenerateModels(&f, nullptr);
    return f;
  }();
  return files;
}
const FileSet& Generated() {
  static const FileSet files = datagen::GenerateAll(nullptr);
  return files;
}

const std::vector<uint8_t>* FindIn(const FileSet& set, const std::string& path) {
  auto it = set.find(path);
  return it == set.end() ? nullptr : &it->second;
}


std::vector<std::string> EveryTablePath() {
  std::vector<std::string> paths;
  for (const auto& e : datagen::kModelSlots) {
    paths.push_back(e.path);
    std::string p = e.path;
    if (auto at = p.find("\\HQ\\"); at != std::string::npos) paths.push_back(p.replace(at, 4, "\\LQ\\"));
  }
  for (const auto& e : datagen::kSkySlots) paths.push_back(e.path);
  for (const auto& t : datagen::kTextures) {
    paths.push_back("Data\\Texture\\640x360\\" + t.name);
    paths.push_back("Data\\Texture\\1280x720\\" + t.name);
  }
  for (const auto& p : datagen::kLoadingPictures) paths.push_back(p.path);
  for (const auto& p : datagen::kSoundEffectSlotPaths) paths.push_back(p);
  for (const auto& p : datagen::kMusicSlotPaths) paths.push_back(p);
  return paths;
}

TEST(DatagenTables, HoldEveryAssetOfTheGame) {
  EXPECT_EQ(datagen::kModelSlots.size(), 56u);
  EXPECT_EQ(datagen::kSkySlots.size(), 5u);
  EXPECT_EQ(datagen::kTextures.size(), 23u);
  EXPECT_EQ(datagen::kSoundEffectSlotPaths.size(), 17u);
  EXPECT_EQ(datagen::kMusicSlotPaths.size(), 4u);
  for (size_t i = 0; i < datagen::kModelSlots.size(); ++i) EXPECT_EQ(datagen::kModelSlots[i].slot, int(i));
  // 16 distinct effect files, 4 music files: the second ItemShot slot shares its file.
  EXPECT_EQ(std::set<std::string>(datagen::kSoundEffectSlotPaths.begin(), datagen::kSoundEffectSlotPaths.end()).size(),
            16u);
  EXPECT_EQ(datagen::kSoundFiles.size(), 20u);
}

struct PictureCase {
  std::string path;
  int w, h;
  std::vector<datagen::Cell> cells;
};

std::vector<PictureCase> EveryPicture() {
  std::vector<PictureCase> out;
  for (const auto& t : datagen::kTextures) {
    out.push_back({"Data\\Texture\\640x360\\" + t.name, t.smallW, t.smallH, datagen::TextureCells(t.name, false)});
    out.push_back({"Data\\Texture\\1280x720\\" + t.name, t.largeW, t.largeH, datagen::TextureCells(t.name, true)});
  }
  for (const auto& p : datagen::kLoadingPictures) out.push_back({p.path, p.w, p.h, datagen::LoadingCells(p.path)});
  return out;
}

// Alpha covered by a cell: a cell drawn with transparency must not be empty.
int OpaquePixels(const CpuImage& img, const datagen::Cell& c) {
  int n = 0;
  for (int y = c.y; y < c.y + c.h; ++y)
    for (int x = c.x; x < c.x + c.w; ++x) n += img.rgba[(size_t(y) * img.width + x) * 4 + 3] > 16;
  return n;
}

TEST(DatagenPictures, DecodeAtTheirSizeWithEveryCellInsideAndDrawn) {
  std::set<uint32_t> fourCCs;
  for (const PictureCase& pc : EveryPicture()) {
    SCOPED_TRACE(pc.path);
    const auto* bytes = FindIn(Pictures(), pc.path);
    ASSERT_NE(bytes, nullptr);
    ASSERT_GE(bytes->size(), 128u);
    fourCCs.insert(uint32_t((*bytes)[84]) | uint32_t((*bytes)[85]) << 8 | uint32_t((*bytes)[86]) << 16 |
                   uint32_t((*bytes)[87]) << 24);
    CpuImage img;
    ASSERT_EQ(DecodeImage(bytes->data(), bytes->size(), &img), 0);
    EXPECT_EQ(img.width, pc.w);
    EXPECT_EQ(img.height, pc.h);
    for (const datagen::Cell& c : pc.cells) {
      SCOPED_TRACE(c.label);
      ASSERT_GE(c.x, 0);
      ASSERT_GE(c.y, 0);
      ASSERT_LE(c.x + c.w, img.width);
      ASSERT_LE(c.y + c.h, img.height);
      EXPECT_GT(OpaquePixels(img, c), c.w * c.h / 50) << "empty cell";
    }
  }
  // Both decoder paths run on real data: uncompressed (no FourCC), DXT1 and DXT5.
  EXPECT_TRUE(fourCCs.count(0));
  EXPECT_TRUE(fourCCs.count(0x31545844));  // "DXT1"
  EXPECT_TRUE(fourCCs.count(0x35545844));  // "DXT5"
}

TEST(DatagenPictures, LargeLayoutDoublesSmallExceptWhereTheScreensSayOtherwise) {
  for (const auto& t : datagen::kTextures) {
    SCOPED_TRACE(t.name);
    auto small = datagen::TextureCells(t.name, false);
    auto large = datagen::TextureCells(t.name, true);
    ASSERT_EQ(small.size(), large.size());
    for (size_t i = 0; i < small.size(); ++i) {
      if (t.name == "Position2D.dds") continue;  // kart markers 15 wide, not 14
      EXPECT_EQ(large[i].x, small[i].x * 2);
      EXPECT_EQ(large[i].y, small[i].y * 2);
      EXPECT_EQ(large[i].w, t.name == "Rank.dds" ? 320 : small[i].w * 2);  // rank cells keep 320
      EXPECT_EQ(large[i].h, small[i].h * 2);
    }
  }
  // A few coordinates the screens use, checked against the table itself.
  auto cell = [](const std::string& tex, bool large, const std::string& label) {
    for (const auto& c : datagen::TextureCells(tex, large))
      if (c.label == label) return c;
    return datagen::Cell{"missing", -1, -1, 0, 0};
  };
  EXPECT_EQ(cell("Figure.dds", true, "soldout").x, 576);
  EXPECT_EQ(cell("Figure.dds", true, "soldout").y, 288);
  EXPECT_EQ(cell("Kart.dds", false, "soldout").x, 400);
  EXPECT_EQ(cell("GP_Cup.dds", false, "cursor").y, 256);
  EXPECT_EQ(cell("SpeedMeter.dds", true, "dial").x, 320);
  EXPECT_EQ(cell("Rank.dds", false, "position 12").y, 1100);
  EXPECT_EQ(cell("Item.dds", false, "item 10 uses 2").x, 480);
  EXPECT_EQ(cell("Position2D.dds", true, "computer").x, 15);
  EXPECT_EQ(cell("Position2D.dds", false, "item").x, 15);
}

TEST(DatagenModels, ReadWithTheMv1ReaderAndHaveWhatTheRaceDraws) {
  for (const datagen::ModelFile& f : datagen::ModelFiles()) {
    SCOPED_TRACE(f.path);
    const auto* bytes = FindIn(Models(), f.path);
    ASSERT_NE(bytes, nullptr);
    ModelGeometry g;
    ASSERT_EQ(ReadMv1ModelFile(bytes->data(), bytes->size(), u"model.mv1", &g), 0);
    ASSERT_FALSE(g.frames.empty());
    size_t triangles = 0;
    for (const ModelFrame& fr : g.frames) {
      EXPECT_TRUE(fr.visible);
      size_t inFrame = 0;
      for (const ModelMesh& m : fr.meshes) {
        EXPECT_TRUE(m.visible);
        ASSERT_LT(size_t(m.material), g.materials.size());
        inFrame += m.indices.size() / 3;
      }
      EXPECT_GT(inFrame, 0u) << "empty frame " << fr.name;  // every frame shows something
      triangles += inFrame;
    }
    EXPECT_GT(triangles, 3u);
    switch (f.kind) {
      case datagen::ModelKind::Kart:
      case datagen::ModelKind::KartCom:
        EXPECT_GE(g.materials.size(), 3u);  // 1 brake light, 2 glow colour
        EXPECT_EQ(g.materials[1].name, "BrakeLight");
        EXPECT_EQ(g.materials[2].name, "Glow");
        break;
      case datagen::ModelKind::IceBlock:
        EXPECT_EQ(g.frames.size(), 4u);
        break;
      case datagen::ModelKind::Hahen:
        EXPECT_EQ(g.frames.size(), 5u);
        break;
      case datagen::ModelKind::Bakudan:
        EXPECT_EQ(g.materials[0].name, "Body");  // the flashing material
        break;
      default:
        break;
    }
  }
}

// A screen picture's panels keep clear of each other and of the band's edges, and its drawings
// clear of the band's edges. (The turning karts' panels may rest on the checkered strip.)
TEST(DatagenPictures, ScreenPanelsAndDrawingsKeepClearOfEachOther) {
  constexpr float kRoom = 2;
  const float reach = datagen::kPanelBorder / 2;
  for (const datagen::TextureFile& texture : datagen::kTextures) {
    SCOPED_TRACE(texture.name);
    const datagen::ScreenLayout layout = datagen::GetScreenLayout(texture.name);
    for (size_t i = 0; i < layout.panels.size(); ++i) {
      datagen::ScreenLayout others = layout;
      others.panels.erase(others.panels.begin() + long(i));
      others.marks.clear();
      const datagen::Panel& p = layout.panels[i];
      const datagen::Box box{p.x - reach, p.y - reach, p.x + p.w + reach, p.y + p.h + reach};
      EXPECT_EQ(datagen::FindCrowding(others, 1, box, kRoom), "") << "panel " << i;
    }
    for (size_t i = 0; i < layout.marks.size(); ++i) {
      datagen::ScreenLayout others = layout;
      others.panels.clear();
      others.marks.clear();
      const datagen::Panel& m = layout.marks[i];
      EXPECT_EQ(datagen::FindCrowding(others, 1, {m.x, m.y, m.x + m.w, m.y + m.h}, kRoom), "") << "drawing " << i;
    }
  }
}

// The selection screens turn a model before a camera of theirs, the same at both resolutions
// (the Large layout doubles the Small one): turned all the way round, each model stays inside
// the panel painted for it.
TEST(DatagenPictures, TurningPreviewsStayInsideTheirPanels) {
  struct Preview {
    const char* frame;
    Vector3 camera, position;
    std::vector<datagen::ModelFile> models;
  };
  // Kart select shows the placeholder for a locked kart or figure; the kart shop every kart.
  std::vector<datagen::ModelFile> karts, kartsOrLocked, figures;
  for (const datagen::ModelFile& f : datagen::ModelFiles()) {
    if (f.kind == datagen::ModelKind::Kart) karts.push_back(f), kartsOrLocked.push_back(f);
    if (f.kind == datagen::ModelKind::Figure && !f.lowQuality) figures.push_back(f);
    if (f.kind == datagen::ModelKind::Hatena) figures.push_back(f), kartsOrLocked.push_back(f);
  }
  const Preview previews[] = {
      {"KartFrame.dds", {0, 12.5f, -30}, {18, 0, 0}, kartsOrLocked},
      {"KartShopFrame.dds", {0, 12.5f, -30}, {18, 0, 0}, karts},
      {"FigureFrame.dds", {0, 10, -20}, {10, 0, 0}, figures},
  };
  // 640x360 with a vertical field of view of 60 degrees, the camera looking along +z.
  const float focal = 180.0f / std::tan(3.14159265f / 6);
  for (const Preview& pv : previews) {
    SCOPED_TRACE(pv.frame);
    const std::vector<datagen::Panel> panels = datagen::GetScreenLayout(pv.frame).panels;
    for (const datagen::ModelFile& f : pv.models) {
      SCOPED_TRACE(f.path);
      const ModelGeometry g = datagen::BuildModel(f);
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (int step = 0; step < 96; ++step) {
        const float yaw = step * 3.14159265f / 48, c = std::cos(yaw), s = std::sin(yaw);
        for (const ModelFrame& fr : g.frames)
          for (const ModelMesh& m : fr.meshes)
            for (const ModelVertex& v : m.vertices) {
              Vector3 p = TransformPoint(v.position, fr.worldMatrix);
              p = {p.x * f.gameScale, p.y * f.gameScale, p.z * f.gameScale};
              // Turned about y (+x toward -z for a positive angle) and moved into place.
              const Vector3 w{p.x * c + p.z * s + pv.position.x, p.y + pv.position.y,
                              -p.x * s + p.z * c + pv.position.z};
              const float depth = w.z - pv.camera.z;
              const float sx = 320 + (w.x - pv.camera.x) / depth * focal;
              const float sy = 180 - (w.y - pv.camera.y) / depth * focal;
              x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
            }
      }
      // The panel that holds the model's middle must hold all of it.
      const datagen::Panel* holder = nullptr;
      for (const datagen::Panel& p : panels)
        if ((x0 + x1) / 2 > p.x && (x0 + x1) / 2 < p.x + p.w && (y0 + y1) / 2 > p.y && (y0 + y1) / 2 < p.y + p.h)
          holder = &p;
      ASSERT_NE(holder, nullptr) << "the model stands in no panel";
      EXPECT_GE(x0, holder->x) << "spills left";
      EXPECT_LE(x1, holder->x + holder->w) << "spills right";
      EXPECT_GE(y0, holder->y) << "spills over the top";
      EXPECT_LE(y1, holder->y + holder->h) << "spills past the bottom";
    }
  }
}

TEST(DatagenModels, LightFiguresHaveFewerTrianglesThanTheFullOnes) {
  auto count = [](const std::string& path) {
    ModelGeometry g;
    const auto* bytes = FindIn(Models(), path);
    if (!bytes || ReadMv1ModelFile(bytes->data(), bytes->size(), u"m.mv1", &g) != 0) return size_t(0);
    size_t n = 0;
    for (const auto& f : g.frames)
      for (const auto& m : f.meshes) n += m.indices.size() / 3;
    return n;
  };
  for (int i = 29; i <= 52; ++i) {
    std::string hq = datagen::kModelSlots[size_t(i)].path;
    std::string lq = hq;
    lq.replace(lq.find("\\HQ\\"), 4, "\\LQ\\");
    EXPECT_LT(count(lq), count(hq)) << hq;
    EXPECT_GT(count(lq), 0u) << lq;
  }
}

// Sizes in world units at the game's scale, against the distances the race uses.
TEST(DatagenModels, FitTheRadiiTheRaceUses) {
  auto extent = [](const std::string& path, float* radiusXZ, float* height) {
    ModelGeometry g;
    const auto* bytes = FindIn(Models(), path);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(ReadMv1ModelFile(bytes->data(), bytes->size(), u"m.mv1", &g), 0);
    float r = 0, y0 = 1e9f, y1 = -1e9f;
    for (const auto& f : g.frames)
      for (const auto& m : f.meshes)
        for (const auto& v : m.vertices) {
          r = std::max(r, std::sqrt(v.position.x * v.position.x + v.position.z * v.position.z));
          y0 = std::min(y0, v.position.y);
          y1 = std::max(y1, v.position.y);
        }
    *radiusXZ = r;
    *height = y1 - y0;
  };
  float r, h;
  extent("Data\\Object\\RoundObject.mv1", &r, &h);  // no scale: push radius 105
  EXPECT_GT(r, 90);
  EXPECT_LT(r, 120);
  extent("Data\\Object\\StoneObject.mv1", &r, &h);  // no scale: radius 25
  EXPECT_GT(h, 40);
  EXPECT_LT(h, 60);
  extent("Data\\Kart\\Kart1.mv1", &r, &h);  // scale 0.05 against the kart radius 5
  EXPECT_GT(r * 0.05f, 4);
  EXPECT_LT(r * 0.05f, 8);
  extent("Data\\Object\\GreenComa.mv1", &r, &h);  // scale 0.05, touch radius 13.3
  EXPECT_LT(r * 0.05f, 13.3f);
  EXPECT_GT(r * 0.05f, 2);
  // The whole ice block (0.1) and the shield (0.1666) enclose a kart (0.05) and its driver (1/15).
  float kartR, kartH, figR, figH, iceR, iceH, shieldR, shieldH;
  extent("Data\\Kart\\Kart1.mv1", &kartR, &kartH);
  extent("Data\\Figure\\HQ\\Girl01.mv1", &figR, &figH);
  extent("Data\\Object\\IceBlock.mv1", &iceR, &iceH);
  extent("Data\\Object\\Barrier.mv1", &shieldR, &shieldH);
  EXPECT_GT(iceR * 0.1f, kartR * 0.05f * 0.8f);
  EXPECT_LT(iceR * 0.1f, kartR * 0.05f * 1.6f);
  EXPECT_GT(iceH * 0.1f, 4 + figH / 15);  // the driver stands 4 above the kart's ground point
  EXPECT_GT(shieldR * 0.1666f, kartR * 0.05f * 0.8f);
}

// No sound carries a DC offset (a looping one would hold the whole mix off zero) or comes near
// full scale on its own: the race mixes several at once.
TEST(DatagenSounds, DecodeAt44100HzWithoutOffsetOrClippingAndLoopingOnesJoinCleanly) {
  for (const datagen::SoundFile& f : datagen::kSoundFiles) {
    SCOPED_TRACE(f.path);
    const auto* bytes = FindIn(Sounds(), f.path);
    ASSERT_NE(bytes, nullptr);
    SoundData d;
    ASSERT_TRUE(DecodeSoundFile(bytes->data(), bytes->size(), &d));
    EXPECT_EQ(d.rate, 44100);
    EXPECT_GT(d.frames, 1000);
    for (int c = 0; c < d.channels; ++c) {
      double sum = 0;
      for (size_t i = size_t(c); i < d.samples.size(); i += size_t(d.channels)) sum += d.samples[i];
      EXPECT_LT(std::fabs(sum / double(d.frames)) / 32768, 0.002) << "channel " << c;
    }
    int peak = 0;
    for (int16_t v : d.samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32768 / 2);
    if (f.loops) {
      // The last sample runs into the first with no bigger step than any two neighbours inside.
      // (MP3s decode without the encoder's delay and padding, so they loop on the same sample.)
      const size_t ch = size_t(d.channels);
      int largest = 0;
      for (size_t i = ch; i < d.samples.size(); ++i)
        largest = std::max(largest, std::abs(d.samples[i] - d.samples[i - ch]));
      int join = std::abs(d.samples[0] - d.samples[size_t(d.frames - 1) * ch]);
      EXPECT_LE(join, largest);
    }
  }
}

TEST(DatagenOutput, IsTheSameOnEveryRun) {
  FileSet again;
  datagen::GeneratePictures(&again, nullptr);
  datagen::GenerateSounds(&again);
  datagen::GenerateModels(&again, nullptr);
  ASSERT_EQ(again.size(), Generated().size());
  for (const auto& [path, bytes] : Generated()) EXPECT_TRUE(again[path] == bytes) << path;
}

// Loads every asset the way the game does: by its "Data\..." path through the kit's file
// access, served out of the packed "Data.bin" (no loose files beside it).
class DatagenKitLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKitForTesting();
    dir_ = fs::temp_directory_path() / ("datagen_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(datagen::PackArchive(Generated(), (dir_ / "Data.bin").string(), &error)) << error;
    SetWorkingDirectoryForTesting(dir_.string(), u"C:\\GAME");
    RegisterGameFileReaders();
    SetArchiveFileExtension(u"bin");
    SetArchiveKey(GAME_ARCHIVE_KEY_UTF16);
  }
  void TearDown() override {
    ResetKitForTesting();
    SetWorkingDirectoryForTesting("", u"");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(DatagenKitLoading, EveryTablePathIsGeneratedAndLoadsWithTheKitsLoaders) {
  std::set<std::string> expected;
  for (const std::string& p : EveryTablePath()) {
    expected.insert(p);
    EXPECT_TRUE(Generated().count(p)) << "missing " << p;
  }
  // Beside the models: the pictures they name, and "_a" alpha pictures of those.
  for (const datagen::ModelFile& f : datagen::ModelFiles()) {
    std::vector<std::string> pictures;
    datagen::BuildModel(f, &pictures);
    const std::string folder = f.path.substr(0, f.path.rfind('\\') + 1);
    for (const std::string& p : pictures) {
      expected.insert(folder + p);
      expected.insert(folder + p.substr(0, p.rfind('.')) + "_a" + p.substr(p.rfind('.')));
    }
  }
  for (const auto& [path, bytes] : Generated()) EXPECT_TRUE(expected.count(path)) << "unexpected " << path;

  int textured = 0, withAlpha = 0;
  for (const auto& e : datagen::kModelSlots) {
    KitHandle m = LoadModel(e.path);
    EXPECT_GT(m, 0) << e.path;
    EXPECT_EQ(GetHandleLoadState(m), 0) << e.path;
    const ModelGeometry* g = GetModelGeometry(m);
    ASSERT_NE(g, nullptr) << e.path;
    for (const ModelTexture& t : g->textures) {
      EXPECT_FALSE(t.usedFallback) << e.path;  // every named picture is there
      ++textured;
      bool clear = false;
      for (size_t i = 3; t.image && i < t.image->rgba.size(); i += 4) clear = clear || t.image->rgba[i] == 0;
      withAlpha += clear ? 1 : 0;
    }
  }
  // The karts and the figures wear pictures; the figures' faces take their alpha from "_a".
  EXPECT_GE(textured, 9 + 24);
  EXPECT_GE(withAlpha, 24);
  for (const auto& e : datagen::kSkySlots) EXPECT_GT(LoadModel(e.path), 0) << e.path;
  for (const std::string& p : EveryTablePath()) {
    if (p.find("\\Texture\\") == std::string::npos && p.find("LoadingTexture") == std::string::npos) continue;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadKitFileWhole(p.c_str(), &bytes)) << p;
    CpuImage img;
    EXPECT_EQ(DecodeImage(bytes.data(), bytes.size(), &img), 0) << p;
  }
  for (const std::string& p : datagen::kSoundEffectSlotPaths) EXPECT_GT(LoadSound(p.c_str(), 3, -1), 0) << p;
  for (const std::string& p : datagen::kMusicSlotPaths) EXPECT_GT(LoadSound(p.c_str(), 3, -1), 0) << p;
}

}  // namespace

namespace {

TEST(DatagenArchive, PacksEveryFileAndTheCheckCatchesAChangedByte) {
  FileSet files;
  files["Data\\Kart\\Kart1.mv1"] = std::vector<uint8_t>(5000, 7);
  std::vector<uint8_t> varied(3000);
  for (size_t i = 0; i < varied.size(); ++i) varied[i] = uint8_t(i * 37 + i / 11);
  files["Data\\Texture\\640x360\\Rank.dds"] = varied;
  files["Data\\Sound\\Jump.mp3"] = {1, 2, 3};
  fs::path dir = fs::temp_directory_path() / ("datagen_pack_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "Data.bin").string();
  std::string error;
  ASSERT_TRUE(datagen::PackArchive(files, path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(dir);
  EXPECT_TRUE(datagen::VerifyArchive(files, archive, &error)) << error;
  FileSet changed = files;
  changed["Data\\Sound\\Jump.mp3"][1] = 9;
  EXPECT_FALSE(datagen::VerifyArchive(changed, archive, &error));
  FileSet more = files;
  more["Data\\Sound\\Missing.wav"] = {0};
  EXPECT_FALSE(datagen::VerifyArchive(more, archive, &error));
  // Every byte of the stored data matters: a flipped byte near the end is found.
  std::vector<uint8_t> damaged = archive;
  damaged[damaged.size() / 2] ^= 0x40;
  EXPECT_FALSE(datagen::VerifyArchive(files, damaged, &error));
}

}  // namespace
