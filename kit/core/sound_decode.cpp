// WAV and MP3 decoding into 16-bit samples. Nothing read from a file is trusted.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "sound_internal.h"

namespace {

// A decoded sound longer than this is refused (a small damaged file must not allocate gigabytes).
constexpr int64_t kMaxSeconds = 30 * 60;
// Sample rates above this are refused by both decoders, which also bounds the frame limit derived
// from kMaxSeconds.
constexpr int kMaxRate = 1000000;

// Little-endian field readers, matching how RIFF stores its numbers; callers check that the bytes
// lie inside the buffer first.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Only the RIFF and WAVE tags are compared; the four size bytes between them are never read.
bool IsWav(const uint8_t* bytes, size_t size) {
  return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

// --- MP3 from memory through mpg123's reader hooks (seekable, so gapless trimming works) ---
struct MemoryStream {
  const uint8_t* bytes;
  size_t size;
  // Read position, kept within 0..size by both hooks.
  size_t at;
};

mpg123_ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
  auto* s = static_cast<MemoryStream*>(handle);
  // Clamps to what remains, so a read at the end copies and returns 0 bytes.
  size_t n = std::min(count, s->size - s->at);
  std::memcpy(buffer, s->bytes + s->at, n);
  s->at += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
  auto* s = static_cast<MemoryStream*>(handle);
  // An unknown whence gives base -1 and a failed seek. SEEK_END with offset -10 on 100 bytes lands
  // at 90.
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->at)
                 : whence == SEEK_END ? static_cast<int64_t>(s->size) : -1;
  if (base < 0) return -1;
  int64_t to = base + static_cast<int64_t>(offset);
  // Targets before the start or past the end fail and leave the position unchanged.
  if (to < 0 || to > static_cast<int64_t>(s->size)) return -1;
  s->at = static_cast<size_t>(to);
  return static_cast<off_t>(to);
}

bool InitMpg123() {
  static std::once_flag once;
  static bool ok = false;
  // mpg123_init runs once per process. A failure is remembered, and every later MP3 decode is
  // refused.
  std::call_once(once, [] { ok = mpg123_init() == MPG123_OK; });
  return ok;
}

struct Mpg123Deleter {
  // Closes the open stream before freeing the handle itself.
  void operator()(mpg123_handle* mh) const {
    mpg123_close(mh);
    mpg123_delete(mh);
  }
};

}  // namespace

bool DecodeWav(const uint8_t* bytes, size_t size, SoundData* out) {
  if (!bytes || !out || !IsWav(bytes, size)) return false;
  bool haveFormat = false, haveData = false;
  uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0;
  size_t dataAt = 0, dataSize = 0;
  // Chunks begin after the 12-byte RIFF/WAVE header.
  size_t at = 12;
  // The walk continues while a full 8-byte chunk header (tag and size) still fits.
  while (size - at >= 8) {
    const uint8_t* chunk = bytes + at;
    uint64_t chunkSize = ReadU32(chunk + 4);
    size_t bodyAt = at + 8;
    // A chunk that claims more than the file holds is cut to what is present.
    size_t available = static_cast<size_t>(std::min<uint64_t>(chunkSize, size - bodyAt));
    // Only the first fmt and the first data chunk count; later duplicates are stepped over like
    // unknown chunks.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (available < 16) return false;
      const uint8_t* f = bytes + bodyAt;
      format = ReadU16(f);
      channels = ReadU16(f + 2);
      rate = ReadU32(f + 4);
      blockAlign = ReadU16(f + 12);
      bits = ReadU16(f + 14);
      if (format == 0xFFFE) {  // extensible: the sub-format's first two bytes name the coding
        if (available < 40) return false;
        format = ReadU16(f + 24);
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      dataAt = bodyAt;
      dataSize = available;  // a stream cut short keeps what is there
      haveData = true;
    }
    // Odd-sized chunks carry one pad byte, so a 5-byte chunk whose body starts at 20 puts the next
    // header at 26. The sum is taken in 64 bits so a huge size cannot wrap.
    uint64_t next = static_cast<uint64_t>(bodyAt) + chunkSize + (chunkSize & 1);
    // A next chunk at or past the end stops the walk, which also keeps at below size for the loop
    // test.
    if (next >= size) break;
    at = static_cast<size_t>(next);
  }
  // Only format 1, integer PCM, is decoded.
  if (!haveFormat || !haveData || format != 1) return false;
  if (channels != 1 && channels != 2) return false;
  if (bits != 8 && bits != 16) return false;
  // blockAlign must be exactly one frame, for example 4 for 16-bit stereo.
  if (blockAlign != channels * (bits / 8)) return false;
  if (rate == 0 || rate > kMaxRate) return false;
  // The division drops a trailing partial frame.
  int64_t frames = static_cast<int64_t>(dataSize / blockAlign);
  // At 44100 Hz the cap is 79,380,000 frames.
  if (frames <= 0 || frames > kMaxSeconds * static_cast<int64_t>(rate)) return false;

  SoundData d;
  d.rate = static_cast<int>(rate);
  d.channels = channels;
  d.frames = frames;
  size_t count = static_cast<size_t>(frames) * channels;
  d.samples.resize(count);
  const uint8_t* p = bytes + dataAt;
  if (bits == 8) {
    // 8-bit WAV is unsigned: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (size_t i = 0; i < count; ++i) d.samples[i] = static_cast<int16_t>((p[i] - 128) * 256);
  } else {
    // 16-bit WAV is signed little-endian; the unsigned read is cast back to int16_t.
    for (size_t i = 0; i < count; ++i) d.samples[i] = static_cast<int16_t>(ReadU16(p + 2 * i));
  }
  *out = std::move(d);
  return true;
}

bool DecodeMp3(const uint8_t* bytes, size_t size, SoundData* out) {
  if (!bytes || !out || size == 0 || !InitMpg123()) return false;
  int err = 0;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> mh(mpg123_new(nullptr, &err));
  if (!mh) return false;
  // QUIET keeps mpg123 from printing, and GAPLESS asks it to trim encoder delay and padding.
  mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  // Every rate, mono or stereo, always 16-bit signed.
  mpg123_format_none(mh.get());
  const long* rates = nullptr;
  size_t rateCount = 0;
  // Every rate the library lists is allowed, so only the encoding and the channel count are
  // restricted.
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i)
    mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

  // The stream lives in this frame, and the handle reaches it by pointer while decoding runs.
  MemoryStream stream{bytes, size, 0};
  // The cleanup hook is null, so mpg123 is given nothing of the stream to free.
  if (mpg123_replace_reader_handle(mh.get(), ReadMemory, SeekMemory, nullptr) != MPG123_OK) return false;
  if (mpg123_open_handle(mh.get(), &stream) != MPG123_OK) return false;

  SoundData d;
  std::vector<unsigned char> buffer(16384);
  for (;;) {
    size_t done = 0;
    int rc = mpg123_read(mh.get(), buffer.data(), buffer.size(), &done);
    // The format is checked and recorded here, and any bytes reported in done are still appended
    // below.
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK) return false;
      if (encoding != MPG123_ENC_SIGNED_16 || (channels != 1 && channels != 2)) return false;
      if (rate <= 0 || rate > kMaxRate) return false;
      // A format change part-way through is not something our sounds do: treat it as damage.
      if (d.rate != 0 && (d.rate != rate || d.channels != channels)) return false;
      d.rate = static_cast<int>(rate);
      d.channels = channels;
    } else if (rc != MPG123_OK && rc != MPG123_DONE) {
      return false;
    }
    if (done > 0) {
      // Samples that arrive before any format was announced are refused.
      if (d.channels == 0) return false;
      // done counts bytes, two per 16-bit sample.
      size_t count = done / 2;
      size_t old = d.samples.size();
      // Checked before growing, in frames, against 30 minutes at the stream's rate.
      if ((old + count) / d.channels > static_cast<size_t>(kMaxSeconds * d.rate)) return false;
      d.samples.resize(old + count);
      std::memcpy(d.samples.data() + old, buffer.data(), count * 2);
    }
    if (rc == MPG123_DONE) break;
    // A successful read that yields nothing also ends the loop, so it cannot spin.
    if (rc == MPG123_OK && done == 0) break;  // nothing more comes out
  }
  if (d.channels == 0) return false;
  d.frames = static_cast<int64_t>(d.samples.size() / d.channels);
  if (d.frames <= 0) return false;
  // Drops a dangling half frame: 7 stereo samples become 3 frames and 6 samples.
  d.samples.resize(static_cast<size_t>(d.frames) * d.channels);
  *out = std::move(d);
  return true;
}

bool DecodeSoundFile(const uint8_t* bytes, size_t size, SoundData* out) {
  if (!bytes || !out) return false;
  // Anything without the RIFF/WAVE tags is handed to the MP3 decoder.
  if (IsWav(bytes, size)) return DecodeWav(bytes, size, out);
  return DecodeMp3(bytes, size, out);
}
