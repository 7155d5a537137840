/*
 * Computes the mod tool's digests. SHA-1 and CRC-32 forward to the shared classes, with small
 * adjustments for empty input, reset and the CRC's complement. Adler-32 is worked out here in a
 * plain loop and, on x86-64, in an SSSE3 form that hands its tail to the plain loop; both give the
 * same value.
 */
#include "modtool/formats/digests.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/app/host/crc32.h"
#include "engine/base/processor_forms.h"

namespace qr::modimport {

void Sha1::Reset() { sha_.Reset(); }

void Sha1::Update(const void* data, size_t length) {
  // An empty update stops here, so a null pointer with length 0 is not passed on.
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
  // The register holds the complement of the finished value. Complementing the input undoes the
  // last step of the previous call, and an input of 0 gives the all-ones start value.
  orvo::app::Crc32 reg(~crc);
  reg.Update(data, length);
  return ~reg.value;
}

namespace {

// Both halves of adler must already be below 65521, as in a finished value; the run length relies
// on it. From 1, the byte 0x61 gives s1 = 98 and s2 = 98, so 0x00620062.
uint32_t PortableAdler(uint32_t adler, const uint8_t* p, size_t length) {
  // 5552 is the longest run after which s2 still fits in 32 bits before the modulo.
  constexpr size_t kRun = 5552;
  constexpr uint32_t kBase = 65521;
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

#if defined(__x86_64__)
// Adler-32 32 bytes a step: byte sums by _mm_sad_epu8, the weighted sums of s2 by
// _mm_maddubs_epi16 against the weights 32..1, and 32 times the running s1 of earlier steps added
// at the end of each run. Runs stay within 5,552 bytes, so the true s2 of a run fits in 32 bits and
// the lanes' wrapping sums give it exactly.
__attribute__((target("ssse3"))) uint32_t Ssse3Adler(uint32_t adler, const uint8_t* p, size_t length) {
  constexpr size_t kRun = 5552; constexpr uint32_t kBase = 65521; constexpr size_t kBlock = 32;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  // The first byte of a 32-byte block enters s2 32 times, once for itself and once for each later
  // byte; the last enters once.
  const __m128i tap1 = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i tap2 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  while (length >= kBlock) {
    // At most 173 blocks, or 5536 bytes, between two modulo steps.
    size_t blocks = std::min(length / kBlock, kRun / kBlock);
    length -= blocks * kBlock;
    // The s1 from before the run is added to s2 at each byte. It is counted once per block here
    // and multiplied by 32 with the rest of prefix.
    __m128i prefix = _mm_set_epi32(0, 0, 0, int(s1 * uint32_t(blocks)));
    __m128i sums2 = _mm_set_epi32(0, 0, 0, int(s2));
    __m128i sums1 = zero;
    for (; blocks > 0; --blocks, p += kBlock) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      // Must precede the update of sums1: prefix takes the sum of earlier blocks, while the
      // weights cover this block's own bytes.
      prefix = _mm_add_epi32(prefix, sums1);
      sums1 = _mm_add_epi32(sums1, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
      // A pair sum is at most 255 * (32 + 31) = 16065, so the 16-bit saturation of maddubs does
      // not occur.
      sums2 = _mm_add_epi32(sums2, _mm_madd_epi16(_mm_maddubs_epi16(a, tap1), ones));
      sums2 = _mm_add_epi32(sums2, _mm_madd_epi16(_mm_maddubs_epi16(b, tap2), ones));
    }
    sums2 = _mm_add_epi32(sums2, _mm_slli_epi32(prefix, 5));
    // Two shuffles and adds fold the four lanes into the lowest one.
    sums1 = _mm_add_epi32(sums1, _mm_shuffle_epi32(sums1, _MM_SHUFFLE(2, 3, 0, 1)));
    sums1 = _mm_add_epi32(sums1, _mm_shuffle_epi32(sums1, _MM_SHUFFLE(1, 0, 3, 2)));
    s1 += uint32_t(_mm_cvtsi128_si32(sums1));
    sums2 = _mm_add_epi32(sums2, _mm_shuffle_epi32(sums2, _MM_SHUFFLE(2, 3, 0, 1)));
    sums2 = _mm_add_epi32(sums2, _mm_shuffle_epi32(sums2, _MM_SHUFFLE(1, 0, 3, 2)));
    // Assigned, not added as for s1, because sums2 was seeded with the old s2.
    s2 = uint32_t(_mm_cvtsi128_si32(sums2));
    s1 %= kBase;
    s2 %= kBase;
  }
  return PortableAdler(s1 | (s2 << 16), p, length);
}
#endif

}  // namespace

uint32_t Adler32Update(uint32_t adler, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  // The processor is asked once; the SSSE3 form must not run where this is false.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (orvo::forms::Wide(ssse3)) return Ssse3Adler(adler, p, length);
#endif
  return PortableAdler(adler, p, length);
}

}  // namespace qr::modimport
