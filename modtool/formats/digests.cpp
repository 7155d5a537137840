#include "modtool/formats/digests.h"

#include "engine/app/host/crc32.h"

namespace qr::modimport {

void Sha1::Reset() { sha_.Reset(); }

void Sha1::Update(const void* data, size_t length) {
  if (length > 0) sha_.Update(data, length);
}

void Sha1::Block(const uint8_t block[64]) { sha_.Block(block); }

void Sha1::Finish(uint8_t digest[20]) {
  sha_.Finish(digest);
  sha_.Reset();
}

std::string Sha1::HexDigest() {
  uint8_t digest[20];
  Finish(digest);
  return HexBytes(digest, sizeof digest);
}

std::string HexBytes(const void* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out(2 * length, '0');
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  return out;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
  if (length == 0) return crc;
  orvo::app::Crc32 reg(~crc);
  reg.Update(data, length);
  return ~reg.value;
}

uint32_t Adler32Update(uint32_t adler, const void* data, size_t length) {
  // 5552 is the longest run after which s2 still fits in 32 bits before the modulo.
  constexpr size_t kRun = 5552;
  constexpr uint32_t kBase = 65521;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  while (length > 0) {
    const size_t run = length < kRun ? length : kRun;
    for (size_t i = 0; i < run; ++i) {
      s1 += p[i];
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
    p += run;
    length -= run;
  }
  return s1 | (s2 << 16);
}

}  // namespace qr::modimport
