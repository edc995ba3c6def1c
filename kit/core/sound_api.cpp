// Sound handles: play buffers, frequency, volume and position over the mixer.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "handle_table.h"
#include "kit/sound.h"
#include "sound_internal.h"

namespace {

std::mutex gMutex;  // every voice, every source's data, the active list and the clock
std::vector<std::weak_ptr<SoundObject>> gActive;  // sounds that may have a playing voice
// Each voice start takes a larger number, used to pick the newest or oldest voice.
uint64_t gStartCounter = 0;
SoundClock gClock = nullptr;
// The clock time when frame counting began, and the frames already advanced since; SyncClockLocked
// advances voices only by the difference.
int64_t gClockStartMs = 0;
int64_t gClockFrames = 0;

constexpr int kMaxBuffers = 64;

// Keeps each sound between 1 and 64 play buffers.
int ClampBufferCount(int bufferCount) { return std::clamp(bufferCount, 1, kMaxBuffers); }

// 255 gives 1.0 and 0 gives silence.
float GainOf(int volume) { return static_cast<float>(volume) / 255.0f; }

bool AnyPlaying(const SoundObject& s) {
  for (const SoundVoice& v : s.voices)
    if (v.playing) return true;
  return false;
}

// The voice most recently started and still playing, or null.
SoundVoice* NewestPlayingLocked(SoundObject& s) {
  SoundVoice* best = nullptr;
  for (SoundVoice& v : s.voices)
    if (v.playing && (!best || v.startOrder > best->startOrder)) best = &v;
  return best;
}

// Calls fn on every sound in the active list and drops those that stopped or are gone.
template <class Fn>
void ForEachActiveLocked(Fn fn) {
  // Compacts gActive in place, keeping order. A dropped sound's inActiveList is cleared so a later
  // play adds it again.
  size_t kept = 0;
  for (size_t i = 0; i < gActive.size(); ++i) {
    std::shared_ptr<SoundObject> s = gActive[i].lock();
    if (!s) continue;
    fn(*s);
    if (AnyPlaying(*s)) {
      gActive[kept++] = gActive[i];
    } else {
      s->inActiveList = false;
    }
  }
  gActive.resize(kept);
}

// Without a device, voices catch up with the clock before anyone looks at them.
void SyncClockLocked() {
  // Converts milliseconds to output frames: after 500 ms the target is half of kSoundOutputRate.
  // Frames already counted are subtracted, so repeated calls advance voices once per interval.
  if (!gClock) return;
  int64_t elapsed = gClock() - gClockStartMs;
  if (elapsed < 0) {  // the clock went back (a reset test clock): start counting again
    gClockStartMs = gClock();
    gClockFrames = 0;
    return;
  }
  int64_t target = elapsed * kSoundOutputRate / 1000;
  int64_t frames = target - gClockFrames;
  gClockFrames = target;
  if (frames <= 0) return;
  ForEachActiveLocked([&](SoundObject& s) { AdvanceSoundVoices(s.voices, frames, kSoundOutputRate); });
}

std::shared_ptr<SoundObject> FindSound(KitHandle handle) {
  return FindKitObjectAs<SoundObject>(handle, HandleKind::Sound);
}

// Resetting data releases each voice's reference to the samples; the sound leaves gActive at the
// next pass over the list.
void StopVoicesLocked(SoundObject& s) {
  for (SoundVoice& v : s.voices) {
    v.playing = false;
    v.data.reset();
  }
}

}  // namespace

// The object gets its own new source; DuplicateSound replaces it with a shared one.
std::shared_ptr<SoundObject> MakeSoundObject(int bufferCount) {
  auto s = std::make_shared<SoundObject>();
  s->source = std::make_shared<SoundSource>();
  s->voices.resize(static_cast<size_t>(ClampBufferCount(bufferCount)));
  return s;
}

// Sets state 0 with data or -1 without, copies that state to every still-alive duplicate waiting
// on this source, then forgets them.
bool FinishSoundSource(SoundSource& source, std::shared_ptr<const SoundData> data) {
  std::lock_guard<std::mutex> lock(gMutex);
  bool ok = data != nullptr;
  source.data = std::move(data);
  source.state = ok ? 0 : -1;
  for (auto& weak : source.duplicates)
    if (auto d = weak.lock()) d->loadState = source.state;
  source.duplicates.clear();
  return ok;
}

KitHandle LoadSoundFromMemory(const uint8_t* bytes, size_t size, int bufferCount) {
  auto data = std::make_shared<SoundData>();
  if (!DecodeSoundFile(bytes, size, data.get())) return -1;
  auto s = MakeSoundObject(bufferCount);
  FinishSoundSource(*s->source, std::move(data));
  s->loadState = 0;
  return AddKitObject(HandleKind::Sound, s);
}

// The copy shares the decoded source but has its own voices, volume and frequency. Fails for an
// unknown handle or a source that failed to load.
KitHandle DuplicateSound(KitHandle source, int bufferCount) {
  auto from = FindSound(source);
  if (!from) return -1;
  auto s = MakeSoundObject(bufferCount);
  s->source = from->source;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (from->source->state < 0) return -1;
    s->loadState = from->source->state;
    // A copy of a sound still loading becomes usable together with it.
    if (from->source->state == 1) from->source->duplicates.push_back(s);
  }
  return AddKitObject(HandleKind::Sound, s);
}

// Only Background and Loop are played; the clock is synced first so voice choice sees which voices
// have finished.
int PlaySoundHandle(KitHandle sound, PlayType type, int fromStart) {
  if (type != PlayType::Background && type != PlayType::Loop) return -1;
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  std::shared_ptr<const SoundData> data = s->source->data;
  if (!data) return -1;
  // With fromStart zero, a sound already playing is left alone. Otherwise play resumes at the
  // position saved by StopSound or SetSoundPosition, or at 0 if that is out of range.
  if (!fromStart && AnyPlaying(*s)) return 0;  // already going: it simply goes on
  // A free play buffer, else the one started longest ago.
  SoundVoice* voice = nullptr;
  for (SoundVoice& v : s->voices) {
    if (!v.playing) {
      voice = &v;
      break;
    }
    if (!voice || v.startOrder < voice->startOrder) voice = &v;
  }
  int64_t start = fromStart ? 0 : s->resumePosition;
  if (start < 0 || start >= data->frames) start = 0;
  s->resumePosition = 0;
  voice->data = std::move(data);
  // The frame index is kept in the upper 32 bits of position.
  voice->position = static_cast<uint64_t>(start) << 32;
  // A frequency of 0 means the data's own rate.
  voice->frequency = s->frequency > 0 ? s->frequency : voice->data->rate;
  voice->gain = GainOf(s->volume);
  voice->loop = type == PlayType::Loop;
  voice->playing = true;
  voice->startOrder = ++gStartCounter;
  if (!s->inActiveList) {
    s->inActiveList = true;
    gActive.push_back(s);
  }
  return 0;
}

// Saves where the newest voice had got to, so a later play without fromStart resumes there, then
// stops every voice.
int StopSound(KitHandle sound) {
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  if (SoundVoice* v = NewestPlayingLocked(*s)) s->resumePosition = static_cast<int64_t>(v->position >> 32);
  StopVoicesLocked(*s);
  return 0;
}

int CheckSoundPlaying(KitHandle sound) {
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  return AnyPlaying(*s) ? 1 : 0;
}

int SetSoundVolume(int volume, KitHandle sound) {
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  s->volume = std::clamp(volume, 0, 255);
  for (SoundVoice& v : s->voices) v.gain = GainOf(s->volume);
  return 0;
}

int SetSoundFrequency(int frequency, KitHandle sound) {
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  // The setting is kept on the sound and also applied to every voice, playing or not.
  s->frequency = std::clamp(frequency, kMinSoundFrequency, kMaxSoundFrequency);
  for (SoundVoice& v : s->voices) v.frequency = s->frequency;
  return 0;
}

int GetSoundFrequency(KitHandle sound) {
  auto s = FindSound(sound);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  // Reads settings only, so no clock sync is done; gives -1 when no frequency is set and no data
  // is loaded.
  if (s->frequency > 0) return s->frequency;
  return s->source->data ? s->source->data->rate : -1;
}

// Moves the newest playing voice; if none is playing, the position is saved for the next resuming
// play. Positions past the data's end are refused.
int SetSoundPosition(int position, KitHandle sound) {
  auto s = FindSound(sound);
  if (!s || position < 0) return -1;
  std::lock_guard<std::mutex> lock(gMutex);
  SyncClockLocked();
  const SoundData* data = s->source->data.get();
  if (!data || position >= data->frames) return -1;
  if (SoundVoice* v = NewestPlayingLocked(*s)) {
    v->position = static_cast<uint64_t>(position) << 32;
  } else {
    s->resumePosition = position;
  }
  return 0;
}

// out must hold frames * 2 floats; it is zeroed, then every active sound is mixed into it.
void RenderSoundOutput(float* out, int64_t frames) {
  if (!out || frames <= 0) return;
  std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
  std::lock_guard<std::mutex> lock(gMutex);
  ForEachActiveLocked([&](SoundObject& s) { MixSoundVoices(s.voices, out, frames, kSoundOutputRate); });
}

// Restarts frame counting from the clock's current time; a null clock turns catch-up off.
void SetSoundClock(SoundClock clock) {
  std::lock_guard<std::mutex> lock(gMutex);
  gClock = clock;
  gClockStartMs = clock ? clock() : 0;
  gClockFrames = 0;
}

// Unlike StopSound, this saves no resume positions.
void StopAllSoundVoices() {
  std::lock_guard<std::mutex> lock(gMutex);
  for (auto& weak : gActive) {
    if (auto s = weak.lock()) {
      StopVoicesLocked(*s);
      s->inActiveList = false;
    }
  }
  gActive.clear();
}
