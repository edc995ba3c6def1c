/*
 * Collects every generated picture, sound and model into one map keyed by its game path. Each
 * texture is painted at both sizes, and each loading picture once. When previews is non-null, each
 * picture is also encoded as a PNG under a flat preview name. Later entries with the same key
 * replace earlier ones.
 */
#include "generate.h"

#include "asset_table.h"
#include "image_files.h"
#include "pictures.h"

namespace datagen {

void GeneratePictures(FileSet* files, std::vector<Preview>* previews) {
  for (const TextureFile& t : kTextures) {
    for (int large = 0; large < 2; ++large) {
      Canvas c = PaintTexture(t, large != 0);
      std::string folder = large ? "1280x720" : "640x360";
      (*files)["Data\\Texture\\" + folder + "\\" + t.name] = EncodeDds(c, t.format);
      if (previews) {
        // Drops the last four characters of the name, the extension with its dot, before adding
        // the preview suffix.
        std::string base = t.name.substr(0, t.name.size() - 4);
        previews->push_back({"Texture_" + folder + "_" + base + ".png", EncodePng(c)});
      }
    }
  }
  for (const LoadingPicture& p : kLoadingPictures) {
    Canvas c = PaintLoadingPicture(p);
    (*files)[p.path] = EncodeDds(c, DdsFormat::A8R8G8B8);
    if (previews) {
      std::string base = p.path.substr(p.path.rfind('\\') + 1);
      previews->push_back({"LoadingTexture_" + base.substr(0, base.size() - 4) + ".png", EncodePng(c)});
    }
  }
}

FileSet GenerateAll(std::vector<Preview>* previews) {
  FileSet files;
  GeneratePictures(&files, previews);
  GenerateSounds(&files);
  GenerateModels(&files, previews);
  return files;
}

}  // namespace datagen
