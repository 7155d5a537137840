#include "engine/app/host/sha1.h"

#include <algorithm>
#include <cstring>

namespace orvo::app {
namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Sha1::Reset() {
  h_[0] = 0x67452301u;
  h_[1] = 0xEFCDAB89u;
  h_[2] = 0x98BADCFEu;
  h_[3] = 0x10325476u;
  h_[4] = 0xC3D2E1F0u;
  std::memset(buffer_, 0, sizeof buffer_);
  buffered_ = 0;
  total_ = 0;
}

void Sha1::Block(const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void Sha1::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  total_ += length;
  if (buffered_ > 0) {
    const size_t take = std::min<size_t>(length, size_t(64 - buffered_));
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    length -= take;
    if (buffered_ < 64) return;
    Block(buffer_);
    buffered_ = 0;
  }
  while (length >= 64) {
    Block(p);
    p += 64;
    length -= 64;
  }
  if (length > 0) {
    std::memcpy(buffer_, p, length);
    buffered_ = length;
  }
}

void Sha1::Finish(uint8_t digest[20]) {
  const uint64_t bits = total_ * 8u;
  buffer_[buffered_++] = 0x80;
  if (buffered_ > 56) {
    std::memset(buffer_ + buffered_, 0, size_t(64 - buffered_));
    Block(buffer_);
    buffered_ = 0;
  }
  std::memset(buffer_ + buffered_, 0, size_t(56 - buffered_));
  for (int i = 0; i < 8; ++i) buffer_[56 + i] = uint8_t(bits >> (56 - 8 * i));
  Block(buffer_);
  buffered_ = 0;
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = uint8_t(h_[i] >> 24);
    digest[4 * i + 1] = uint8_t(h_[i] >> 16);
    digest[4 * i + 2] = uint8_t(h_[i] >> 8);
    digest[4 * i + 3] = uint8_t(h_[i]);
  }
}

std::string Sha1::Hex(const uint8_t digest[20]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(40, '0');
  for (int i = 0; i < 20; ++i) {
    out[size_t(2 * i)] = kDigits[digest[i] >> 4];
    out[size_t(2 * i + 1)] = kDigits[digest[i] & 0xF];
  }
  return out;
}

std::string Sha1::HexOf(const void* data, size_t length) {
  Sha1 sha;
  sha.Update(data, length);
  uint8_t digest[20];
  sha.Finish(digest);
  return Hex(digest);
}

}  // namespace orvo::app
