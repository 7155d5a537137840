#include "engine/app/host/crc32.h"

#include <cstring>

#include "engine/base/processor_forms.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo::app {
namespace {

struct Tables {
  // t[0] is the classic byte table; t[k] gives the effect of a byte followed by k zero bytes.
  uint32_t t[8][256];
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
};

const Tables& CrcTables() {
  static const Tables tables;  // built once, thread-safe initialisation
  return tables;
}

}  // namespace

uint32_t Crc32::UpdateBytewise(uint32_t reg, const void* data, size_t length) {
  const auto& t = CrcTables().t;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ t[0][(reg ^ p[i]) & 0xFFu];
  return reg;
}

namespace {

uint32_t SlicedUpdate(uint32_t reg, const uint8_t* p, size_t length) {
  const auto& t = CrcTables().t;
  while (length >= 8) {
    const uint32_t lo = reg ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    reg = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  return Crc32::UpdateBytewise(reg, p, length);
}

#if defined(__x86_64__)
// Carry-less multiplication folding (the method of Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ"), for the reflected polynomial: four 128-bit lanes are folded 64
// bytes a step, then into one lane, then reduced to 32 bits by Barrett's method. The constants
// are x^(k) mod P for the fold distances, P itself and floor(x^64 / P), bit-reflected. `length`
// is at least 64 and a multiple of 16.
#define QR_CRC_FOLDING __attribute__((target("pclmul,sse4.1")))

QR_CRC_FOLDING inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane folded across a distance (the constants in `k`) onto `next`.
QR_CRC_FOLDING inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

QR_CRC_FOLDING uint32_t FoldedUpdate(uint32_t reg, const uint8_t* p, size_t length) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(reg)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  length -= 64;
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k, Load(p));
    x2 = Fold(x2, k, Load(p + 16));
    x3 = Fold(x3, k, Load(p + 32));
    x4 = Fold(x4, k, Load(p + 48));
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k, Load(p));
  // 128 bits to 64, then the Barrett reduction to 32.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10), mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return uint32_t(_mm_extract_epi32(x1, 1));
}
#undef QR_CRC_FOLDING
#endif

}  // namespace

void Crc32::Update(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t reg = value;
#if defined(__x86_64__)
  static const bool folding =
      __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("sse4.1") != 0;
  if (length >= 64 && orvo::forms::Wide(folding)) {
    const size_t folded = length & ~size_t{15};
    reg = FoldedUpdate(reg, p, folded);
    p += folded;
    length -= folded;
  }
#endif
  value = SlicedUpdate(reg, p, length);
}

uint32_t Crc32::Of(const void* data, size_t length) {
  Crc32 crc(0xFFFFFFFFu);
  crc.Update(data, length);
  return ~crc.value;
}

namespace {

// The product of the 32 x 32 matrix over GF(2) `matrix` (one column a word) and the vector `v`.
uint32_t Times(const uint32_t* matrix, uint32_t v) {
  uint32_t sum = 0;
  for (int i = 0; v != 0; v >>= 1, ++i)
    if (v & 1) sum ^= matrix[i];
  return sum;
}

void Square(uint32_t* square, const uint32_t* matrix) {
  for (int i = 0; i < 32; ++i) square[i] = Times(matrix, matrix[i]);
}

}  // namespace

uint32_t Crc32::Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  if (length_b == 0) return crc_a;
  // The operator of one zero bit, squared into those of 2, 4, 8 ... zero bytes as the length's
  // bits are taken: A's CRC is moved past B's length of zeros, then B's CRC is added.
  uint32_t even[32], odd[32];
  odd[0] = 0xEDB88320u;
  for (int i = 1; i < 32; ++i) odd[i] = 1u << (i - 1);
  Square(even, odd);  // two zero bits
  Square(odd, even);  // four
  do {
    Square(even, odd);
    if (length_b & 1) crc_a = Times(even, crc_a);
    length_b >>= 1;
    if (length_b == 0) break;
    Square(odd, even);
    if (length_b & 1) crc_a = Times(odd, crc_a);
    length_b >>= 1;
  } while (length_b != 0);
  return crc_a ^ crc_b;
}

std::string Crc32::Hex(uint32_t crc) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i) {
    out[size_t(i)] = kDigits[crc & 0xFu];
    crc >>= 4;
  }
  return out;
}

}  // namespace orvo::app
