// Models as MV1 files, and the contact sheet of every model seen from the front.
#include <cmath>

#include "asset_table.h"
#include "generate.h"
#include "image_files.h"
#include "model_textures.h"
#include "models.h"
#include "render.h"
#include "text.h"
#include "tools/mv1_writer/mv1_writer.h"

namespace datagen {
namespace {

// Copies the geometry into the writer's model one to one. Texture i here is the index a material's
// diffuseTexture names, and a negative value means the material has no texture. Each texture is
// named after its file without the extension.
mv1w::Model ToMv1(const ModelGeometry& g, const std::vector<std::string>& textureFiles) {
  mv1w::Model m;
  for (const std::string& file : textureFiles) {
    mv1w::Texture t;
    t.name = file.substr(0, file.rfind('.'));
    t.colorFile = file;  // an alpha picture, if any, is found beside it by its "_a" name
    m.textures.push_back(t);
  }
  for (const ModelMaterial& src : g.materials) {
    mv1w::Material mat;
    mat.name = src.name;
    mat.diffuse = src.diffuse;
    mat.ambient = src.ambient;
    mat.specular = src.specular;
    mat.emissive = src.emissive;
    mat.power = src.power;
    if (src.diffuseTexture >= 0) mat.textures.push_back(src.diffuseTexture);
    m.materials.push_back(mat);
  }
  for (const ModelFrame& src : g.frames) {
    mv1w::Frame f;
    f.name = src.name;
    f.parent = src.parent;
    for (const ModelMesh& sm : src.meshes) {
      mv1w::Mesh mesh;
      mesh.material = sm.material;
      for (const ModelVertex& v : sm.vertices) {
        mv1w::Vertex out;
        out.position = v.position;
        out.normal = v.normal;
        out.u = v.u;
        out.v = v.v;
        mesh.vertices.push_back(out);
      }
      mesh.indices = sm.indices;
      f.meshes.push_back(std::move(mesh));
    }
    m.frames.push_back(std::move(f));
  }
  return m;
}

// Builds the sheet label: the file name without folder or its last four characters. Figures get HQ
// or LQ, and skies get a time-of-day word picked by variant, which must be 0..4 to index kTimes.
std::string ShortName(const ModelFile& f) {
  std::string name = f.path.substr(f.path.rfind('\\') + 1);
  name = name.substr(0, name.size() - 4);
  if (f.kind == ModelKind::Figure) name += f.lowQuality ? " LQ" : " HQ";
  if (f.kind == ModelKind::Sky) {
    static const char* kTimes[5] = {"朝", "昼", "夕方", "夜", "深夜"};
    name += std::string(" ") + kTimes[f.variant];
  }
  return name;
}

}  // namespace

// Writes each model with its textures beside it and, only when previews is non-null, collects
// sheet cells. Three kart-and-driver pairs are then added, and everything is rendered into one
// grid PNG.
void GenerateModels(FileSet* files, std::vector<Preview>* previews) {
  struct SheetCell {
    std::string label;
    ModelGeometry geometry;
    int frame;
    bool plusZ;
  };
  std::vector<SheetCell> cells;
  for (const ModelFile& f : ModelFiles()) {
    std::vector<std::string> textures;
    // BuildModel fills textures with file names relative to the model's folder, and each is stored
    // under that folder.
    ModelGeometry g = BuildModel(f, &textures);
    (*files)[f.path] = mv1w::WriteMv1(ToMv1(g, textures));
    // The pictures beside the model, with their "_a" alpha pictures where there are any.
    const std::string folder = f.path.substr(0, f.path.rfind('\\') + 1);
    for (const std::string& t : textures) {
      // The alpha name goes before the extension: a texture x.bmp looks for x_a.bmp.
      // PaintModelTexture returns empty bytes for files it has no picture for, and those are not
      // stored.
      const std::string alpha = t.substr(0, t.rfind('.')) + "_a" + t.substr(t.rfind('.'));
      for (const std::string& file : {t, alpha}) {
        std::vector<uint8_t> bytes = PaintModelTexture(file);
        if (!bytes.empty()) (*files)[folder + file] = std::move(bytes);
      }
    }
    if (!previews) continue;
    // Karts and turbo engines are handed to RenderModel with plusZ set.
    bool plusZ = f.kind == ModelKind::Kart || f.kind == ModelKind::KartCom || f.kind == ModelKind::TurboEngine ||
                 f.kind == ModelKind::TurboEngineX;
    // These kinds get one cell per frame, each with its own copy of the geometry. All other kinds
    // get one cell with frame -1, and the geometry is moved since it is not used again.
    if (f.kind == ModelKind::IceBlock || f.kind == ModelKind::Hahen) {
      for (size_t i = 0; i < g.frames.size(); ++i)
        cells.push_back({ShortName(f) + " #" + std::to_string(i), g, int(i), plusZ});
    } else {
      cells.push_back({ShortName(f), std::move(g), -1, plusZ});
    }
  }
  if (!previews) return;
  // Karts with their drivers as the race puts them together: kart at 0.05, the driver at 1/15,
  // 4 units up and turned by pi against the kart.
  for (int pair = 0; pair < 3; ++pair) {
    static const int kFigures[3] = {0, 14, 7};
    // Built in memory only: the empty path and missing texture list keep them out of the file set.
    ModelGeometry kart = BuildModel({"", ModelKind::Kart, pair, false, 0.05f});
    ModelGeometry figure = BuildModel({"", ModelKind::Figure, kFigures[pair], false, 1.0f / 15});
    ModelGeometry both;
    both.materials = kart.materials;
    // Frames are taken by value, so the kart geometry itself is left unscaled.
    for (ModelFrame fr : kart.frames) {
      for (ModelMesh& mesh : fr.meshes)
        for (ModelVertex& v : mesh.vertices) v.position = {v.position.x * 0.05f, v.position.y * 0.05f, v.position.z * 0.05f};
      both.frames.push_back(fr);
    }
    // The figure's meshes are shifted by the kart's material count so they point at the figure
    // materials appended after the kart's.
    const int base = int(both.materials.size());
    both.materials.insert(both.materials.end(), figure.materials.begin(), figure.materials.end());
    for (ModelFrame fr : figure.frames) {
      for (ModelMesh& mesh : fr.meshes) {
        mesh.material += base;
        for (ModelVertex& v : mesh.vertices) {
          // Negating x and z is a half turn about the vertical axis. Normals turn the same way but
          // are not divided, since uniform scaling keeps their direction.
          v.position = {-v.position.x / 15, v.position.y / 15 + 4, -v.position.z / 15};
          v.normal = {-v.normal.x, v.normal.y, -v.normal.z};
        }
      }
      both.frames.push_back(fr);
    }
    cells.push_back({"Kart" + std::to_string(pair + 1) + " + driver", std::move(both), -1, true});
  }
  const int cell = 150, label = 20, cols = 10;
  // Rows round up: 63 cells fill 7 rows of 10.
  const int rows = int((cells.size() + cols - 1) / cols);
  Canvas sheet(cols * cell, rows * (cell + label), RGB(40, 44, 56));
  for (size_t i = 0; i < cells.size(); ++i) {
    int x = int(i % cols) * cell, y = int(i / cols) * (cell + label);
    sheet.VerticalGradient(float(x + 2), float(y + 2), float(cell - 4), float(cell - 4), RGB(150, 170, 200), RGB(90, 100, 120));
    // The model is drawn 4 pixels inside its cell, and the label goes in the 20-pixel strip below.
    RenderModel(sheet, cells[i].geometry, cells[i].frame, cells[i].plusZ, x + 4, y + 4, cell - 8, cell - 8);
    TextStyle s;
    s.size = 12;
    s.fill = RGB(255, 255, 255);
    DrawTextInBox(sheet, float(x), float(y + cell), float(cell), float(label), cells[i].label, s);
  }
  previews->push_back({"Models_front.png", EncodePng(sheet)});
}

}  // namespace datagen
