// Decodes arbitrary bytes as an LZ stream (bounded) and checks the result against the plain
// decoder of the tests, then round-trips the bytes through the encoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/lz/lz.h"
#include "tests/support/lz_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t decoded = QueryLzDecodedSize(data, size);
  if (decoded >= 0 && decoded <= (1 << 22)) {
    std::vector<uint8_t> out(static_cast<size_t>(decoded));
    int64_t r = DecompressLzBounded(data, size, out.data(), out.size());
    std::vector<uint8_t> expected;
    bool ok = lz_reference::Decode(data, size, out.size(), &expected);
    if ((r >= 0) != ok) abort();
    if (ok && (static_cast<size_t>(r) != expected.size() || out != expected)) abort();
  }
  std::vector<uint8_t> enc;
  if (!CompressLz(data, size, &enc)) abort();
  std::vector<uint8_t> back(size);
  if (DecompressLzBounded(enc.data(), enc.size(), back.data(), back.size()) != static_cast<int64_t>(size)) abort();
  if (size > 0 && std::memcmp(back.data(), data, size) != 0) abort();
  return 0;
}
