#include "audio_files.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datagen {
namespace {

int16_t ToPcm(float v) {
  v = std::clamp(v, -1.0f, 1.0f);
  return int16_t(std::lround(v * 32767.0f));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, uint32_t(channels));
  Put32(out, kSampleRate);
  Put32(out, uint32_t(kSampleRate * channels * 2));
  Put16(out, uint32_t(channels * 2));
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (float s : samples) Put16(out, uint16_t(ToPcm(s)));
  return out;
}

std::vector<uint8_t> EncodeMp3(const std::vector<float>& samples, int channels, int kbps) {
  std::vector<uint8_t> out;
  lame_t lame = lame_init();
  if (!lame) return out;
  lame_set_in_samplerate(lame, kSampleRate);
  lame_set_out_samplerate(lame, kSampleRate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, kbps);
  lame_set_quality(lame, 7);
  lame_set_bWriteVbrTag(lame, 1);  // the Info frame carries the encoder delay and padding
  lame_set_write_id3tag_automatic(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return out;
  }
  const size_t frames = samples.size() / size_t(channels);
  std::vector<short> left(frames), right(frames);
  for (size_t i = 0; i < frames; ++i) {
    left[i] = ToPcm(samples[i * channels]);
    right[i] = ToPcm(samples[i * channels + (channels - 1)]);
  }
  const size_t chunk = 8192;
  std::vector<unsigned char> buf(chunk * 5 / 4 + 7200);
  for (size_t pos = 0; pos < frames; pos += chunk) {
    int n = int(std::min(chunk, frames - pos));
    int bytes = lame_encode_buffer(lame, &left[pos], &right[pos], n, buf.data(), int(buf.size()));
    if (bytes < 0) {
      lame_close(lame);
      return {};
    }
    out.insert(out.end(), buf.begin(), buf.begin() + bytes);
  }
  int bytes = lame_encode_flush(lame, buf.data(), int(buf.size()));
  if (bytes > 0) out.insert(out.end(), buf.begin(), buf.begin() + bytes);
  // Fill in the Info frame written as a placeholder at the start.
  size_t tagBytes = lame_get_lametag_frame(lame, buf.data(), buf.size());
  if (tagBytes > 0 && tagBytes <= out.size()) std::memcpy(out.data(), buf.data(), tagBytes);
  lame_close(lame);
  return out;
}

}  // namespace datagen
