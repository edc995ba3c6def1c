// The mixer: a pure function of the voices, so tests and tools pull samples without a device.
#include "sound_internal.h"

namespace {

// Maps 16-bit samples to about -1..1.
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// Step per output frame in 32.32 fixed point: 22050 into 44100 gives 0x80000000, half a source
// frame. A non-positive rate gives 0, and the voice then stands still.
uint64_t StepOf(int frequency, int outRate) {
  if (frequency <= 0 || outRate <= 0) return 0;
  return (static_cast<uint64_t>(frequency) << 32) / static_cast<uint64_t>(outRate);
}

template <int Channels>
void MixOne(SoundVoice& v, float* out, int64_t frames, uint64_t step) {
  const SoundData& d = *v.data;
  const int16_t* s = d.samples.data();
  const uint64_t len = static_cast<uint64_t>(d.frames);
  // One past the last frame, in the same fixed point as pos.
  const uint64_t end = len << 32;
  uint64_t pos = v.position;
  const float gain = v.gain * kSampleScale;
  for (int64_t f = 0; f < frames; ++f) {
    if (pos >= end) {
      if (!v.loop) {
        v.playing = false;
        break;
      }
      // A loop wraps by modulo, which keeps the fractional part.
      pos %= end;
    }
    uint64_t i = pos >> 32;
    // Past the last frame a loop reads its first frame, a one-shot holds its last.
    uint64_t j = i + 1 < len ? i + 1 : (v.loop ? 0 : i);
    // The low 32 bits are the fraction: pos 0x180000000 blends frames 1 and 2 at t = 0.5.
    float t = static_cast<float>(pos & 0xFFFFFFFFu) * kFractionScale;
    if constexpr (Channels == 1) {
      float a = s[i], b = s[j];
      float x = (a + (b - a) * t) * gain;
      // Mono is added equally to left and right.
      out[2 * f] += x;
      out[2 * f + 1] += x;
    } else {
      float al = s[2 * i], bl = s[2 * j], ar = s[2 * i + 1], br = s[2 * j + 1];
      out[2 * f] += (al + (bl - al) * t) * gain;
      out[2 * f + 1] += (ar + (br - ar) * t) * gain;
    }
    pos += step;
  }
  // A step landing on or past the end after the last output frame is settled here, so a playing
  // voice never keeps a position at or past the end.
  if (v.playing && pos >= end) {
    if (v.loop) {
      pos %= end;
    } else {
      v.playing = false;
    }
  }
  v.position = pos;
}

}  // namespace

void MixSoundVoices(std::span<SoundVoice> voices, float* out, int64_t frames, int outRate) {
  for (SoundVoice& v : voices) {
    if (!v.playing) continue;
    if (!v.data || v.data->frames <= 0) {
      v.playing = false;
      continue;
    }
    uint64_t step = StepOf(v.frequency, outRate);
    if (v.data->channels == 2) {
      MixOne<2>(v, out, frames, step);
    } else {
      MixOne<1>(v, out, frames, step);
    }
  }
}

void AdvanceSoundVoices(std::span<SoundVoice> voices, int64_t frames, int outRate) {
  if (frames <= 0) return;
  for (SoundVoice& v : voices) {
    if (!v.playing) continue;
    if (!v.data || v.data->frames <= 0) {
      v.playing = false;
      continue;
    }
    using U128 = unsigned __int128;
    // Uses 128 bits so that frames times step cannot overflow before the wrap or stop is applied,
    // reaching the position mixing would leave.
    U128 end = static_cast<U128>(v.data->frames) << 32;
    U128 pos = static_cast<U128>(v.position) + static_cast<U128>(frames) * StepOf(v.frequency, outRate);
    if (pos >= end) {
      if (v.loop) {
        pos %= end;
      } else {
        v.playing = false;
      }
    }
    v.position = static_cast<uint64_t>(pos);
  }
}
