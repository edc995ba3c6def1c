// LoadSound: read through the kit's file access, decoded on a loader thread when loading runs
// in the background. Kept apart from the other sound calls so they link without the file layer.
#include <string>

#include "kit/sound.h"
#include "kit_internal.h"
#include "sound_internal.h"

KitHandle LoadSound(const char* path, int bufferCount, int /*unused*/) {
  if (!path || !*path) return -1;
  auto s = MakeSoundObject(bufferCount);
  s->countsAsGameLoad = true;
  s->loadState = 1;
  KitHandle handle = AddKitObject(HandleKind::Sound, s);
  if (handle == -1) return -1;
  bool background = IsAsyncLoadingOn();
  std::shared_ptr<SoundSource> source = s->source;
  std::string name(path);
  StartKitLoad(
      s,
      [source, name]() {
        std::vector<uint8_t> bytes;
        std::shared_ptr<SoundData> data;
        if (ReadKitFileWhole(name.c_str(), &bytes)) {
          data = std::make_shared<SoundData>();
          if (!DecodeSoundFile(bytes.data(), bytes.size(), data.get())) data.reset();
        }
        return FinishSoundSource(*source, std::move(data));
      },
      {});
  if (!background && s->loadState.load() == -1) {
    RemoveKitObject(handle);
    return -1;
  }
  return handle;
}
