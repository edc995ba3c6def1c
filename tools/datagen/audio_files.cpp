/*
 * Turns float sample buffers into 16-bit WAV or MP3 bytes at kSampleRate. Both encoders go through
 * ToPcm, which clamps to -1..1 and then scales, so 0.5 becomes 16384 and 2.0 becomes 32767.
 */
#include "audio_files.h"

#include <algorithm>
#include <cmath>

#include "sound_writer.h"

namespace datagen {
namespace {

int16_t ToPcm(float v) {
  v = std::clamp(v, -1.0f, 1.0f);
  return int16_t(std::lround(v * 32767.0f));
}

}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels) {
  std::vector<int16_t> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) pcm[i] = ToPcm(samples[i]);
  return WriteWavFile(channels, 16, kSampleRate, pcm);
}

std::vector<uint8_t> EncodeMp3(const std::vector<float>& samples, int channels, int kbps) {
  const size_t frames = samples.size() / size_t(channels);
  std::vector<int16_t> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = ToPcm(samples[i * channels]);
    // For mono, channels - 1 is 0, so right repeats left. A trailing sample that does not fill a
    // whole frame is dropped by the division.
    right[i] = ToPcm(samples[i * channels + (channels - 1)]);
  }
  return EncodeMp3File(channels, kSampleRate, left.data(), right.data(), frames, Mp3Settings{kbps, 7});
}

}  // namespace datagen
