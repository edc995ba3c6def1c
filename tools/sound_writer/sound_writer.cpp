/*
 * Turns 16-bit samples into complete WAV or MP3 byte streams. The WAV path writes the sample bytes
 * first, then a 44-byte little-endian header sized from them. The MP3 path feeds LAME fixed-size
 * chunks, flushes it, and then copies LAME's info frame over the start of the output.
 */
#include "sound_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>

namespace {

// Little-endian, low byte first; only the low 16 bits of v are kept.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Copies exactly four characters and no terminator.
void PutTag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> WriteWavFile(int channels, int bits, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  data.reserve(samples.size() * static_cast<size_t>(bits / 8));
  for (int16_t s : samples) {
    if (bits == 8) {
      // 8-bit WAV data is unsigned, so the top byte is offset by 128: -32768 becomes 0 and 0
      // becomes 128.
      data.push_back(static_cast<uint8_t>((s >> 8) + 128));
    } else {
      Put16(data, static_cast<uint16_t>(s));
    }
  }
  std::vector<uint8_t> b;
  b.reserve(44 + data.size());
  PutTag(b, "RIFF");
  // Counts everything after this field: "WAVE" (4), the fmt chunk header (8) and body (16), the
  // data chunk header (8), then the samples. With 100 sample bytes this gives 136.
  Put32(b, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  // Byte rate: 44100 Hz stereo 16-bit gives 176400.
  Put32(b, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(b, static_cast<uint32_t>(channels * bits / 8));
  Put16(b, static_cast<uint32_t>(bits));
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::vector<uint8_t> EncodeMp3File(int channels, int rate, const int16_t* left, const int16_t* right,
                                   size_t frames, const Mp3Settings& settings) {
  std::vector<uint8_t> out;
  lame_t lame = lame_init();
  if (!lame) return out;
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, settings.kbps);
  if (settings.quality >= 0) lame_set_quality(lame, settings.quality);
  lame_set_bWriteVbrTag(lame, 1);  // the Info frame carries the encoder delay and padding
  lame_set_write_id3tag_automatic(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return out;
  }
  // With one channel, left is passed for both sides, so right may be null.
  if (channels == 1) right = left;
  const size_t chunk = 8192;
  // Sized by LAME's worst case of 1.25 times the samples plus 7200 bytes per call.
  std::vector<unsigned char> buf(chunk * 5 / 4 + 7200);
  for (size_t pos = 0; pos < frames; pos += chunk) {
    int n = static_cast<int>(std::min(chunk, frames - pos));
    int bytes = lame_encode_buffer(lame, left + pos, right + pos, n, buf.data(), static_cast<int>(buf.size()));
    if (bytes < 0) {
      lame_close(lame);
      return {};
    }
    out.insert(out.end(), buf.begin(), buf.begin() + bytes);
  }
  int bytes = lame_encode_flush(lame, buf.data(), static_cast<int>(buf.size()));
  if (bytes > 0) out.insert(out.end(), buf.begin(), buf.begin() + bytes);
  // The info tag goes into the first frame, which LAME left free for it.
  size_t tagBytes = lame_get_lametag_frame(lame, buf.data(), buf.size());
  // This is skipped if the output is shorter than the tag.
  if (tagBytes > 0 && tagBytes <= out.size()) std::memcpy(out.data(), buf.data(), tagBytes);
  lame_close(lame);
  return out;
}
