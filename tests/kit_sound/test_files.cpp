#include "test_files.h"

#include <lame/lame.h>

#include <cmath>
#include <cstring>

namespace {
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}
}  // namespace

std::vector<uint8_t> MakeWav(int channels, int bits, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) {
    if (bits == 8) {
      data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      Put16(data, static_cast<uint16_t>(s));
    }
  }
  std::vector<uint8_t> b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(b, static_cast<uint32_t>(channels * bits / 8));
  Put16(b, static_cast<uint32_t>(bits));
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::vector<uint8_t> MakeConstantWav(int rate, int frames, int16_t value) {
  return MakeWav(1, 16, rate, std::vector<int16_t>(static_cast<size_t>(frames), value));
}

std::vector<uint8_t> MakeMp3(int channels, int rate, int frames) {
  lame_global_flags* lame = lame_init();
  lame_set_num_channels(lame, channels);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, 96);
  lame_set_quality(lame, 7);
  lame_set_bWriteVbrTag(lame, 1);
  std::vector<uint8_t> out;
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return out;
  }
  std::vector<short> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    right[i] = static_cast<short>(8000 * std::sin(2 * M_PI * 660.0 * i / rate));
  }
  std::vector<unsigned char> buf(static_cast<size_t>(1.25 * frames + 7200));
  int n = lame_encode_buffer(lame, left.data(), channels == 2 ? right.data() : left.data(), frames,
                             buf.data(), static_cast<int>(buf.size()));
  if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  n = lame_encode_flush(lame, buf.data(), static_cast<int>(buf.size()));
  if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  // The info tag goes into the first frame, which LAME left free for it.
  size_t tagSize = lame_get_lametag_frame(lame, buf.data(), buf.size());
  if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), buf.data(), tagSize);
  lame_close(lame);
  return out;
}
