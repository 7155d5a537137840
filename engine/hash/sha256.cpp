/*
 * Hashes a byte stream by folding 64-byte blocks into eight state words. The framing object
 * gathers input and pads the end, while the block function passed to it on each call does the
 * arithmetic. That function is either the portable loop or the x86 SHA form; both read and leave
 * the state in plain a to h order, so they can be swapped between calls. A fresh or Reset object
 * takes any number of Update calls and then one Finish.
 */
#include "engine/hash/sha256.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/base/processor_forms.h"
#include "engine/hash/block_framing.h"
#include "engine/platform/host.h"

namespace orvo::hash {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must lie in 1..31, since a shift by 32 is undefined; the callers here pass constants in that
// range.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Folds one block. The 16 message words are widened to 64, where each new word depends on four
// earlier ones: w[16] comes from w[0], w[1], w[9] and w[14]. Sums wrap modulo 2^32, as the hash
// requires.
void PortableBlock(uint32_t state[8], const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h down to a so that each variable takes its neighbour's old value; `t1`
    // and `t2` are taken beforehand because they need the old ones too.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#if defined(__x86_64__)
// The SHA extensions: two rounds per sha256rnds2 over the state held as ABEF and CDGH, the message
// schedule four words at a time with sha256msg1/msg2.
__attribute__((target("sha,sse4.1,ssse3"))) void NiBlocks(uint32_t state[8], const uint8_t* data,
                                                          size_t count) {
  // Reverses the bytes inside each 32-bit lane, turning the big-endian message words into native
  // ones.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // sha256rnds2 wants a, b, e, f in one register and c, d, g, h in the other, so the state is
  // regrouped once here and put back after the last block.
  abcd = _mm_shuffle_epi32(abcd, 0xB1);                // CDAB
  efgh = _mm_shuffle_epi32(efgh, 0x1B);                // HGFE
  __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);       // ABEF
  __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);    // CDGH
  for (; count > 0; --count, data += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    __m128i m[4];
#pragma GCC unroll 16
    // Each pass does four rounds. `m` is a ring holding the latest 16 schedule words: pass g uses
    // words 4g to 4g+3 from m[g % 4], and the oldest group is overwritten by the newest.
    for (int g = 0; g < 16; ++g) {
      if (g < 4)
        m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), swap);
      __m128i& cur = m[g % 4];
      __m128i& prev = m[(g + 3) % 4];
      __m128i& next = m[(g + 1) % 4];
      __m128i k = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // The instruction returns the new ABEF, and the old ABEF serves as the new CDGH. The result
      // therefore lands in `cdgh`, and the second call below swaps the roles back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      // Completes the group for the next pass, from pass 3 (words 16 to 19) to pass 14 (words 60
      // to 63). `next` already went through msg1 two passes earlier; the alignr adds the words
      // seven places back.
      if (g >= 3 && g <= 14) {
        next = _mm_add_epi32(next, _mm_alignr_epi8(cur, prev, 4));
        next = _mm_sha256msg2_epu32(next, cur);
      }
      // sha256rnds2 reads just the low two lanes of `k`, so the upper two round inputs are moved
      // down.
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
      // Must follow the alignr above, which still needs the unmodified `prev`. Pass 12 is the last
      // to start a group, the one used in pass 15.
      if (g >= 1 && g <= 12) prev = _mm_sha256msg1_epu32(prev, cur);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

void Sha256::BlocksPortable(uint32_t state[8], const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) PortableBlock(state, data + kBlockSize * i);
}

Sha256::BlockFunction Sha256::BlocksWithShaInstructions() {
#if defined(__x86_64__)
  // The processor is asked once, on the first call; later calls reuse the answer.
  static const bool has = orvo::host::CpuHasShaExtensions();
  return has ? &NiBlocks : nullptr;
#else
  return nullptr;
#endif
}

Sha256::BlockFunction Sha256::ChosenBlocks() {
  return ChooseBlocks(BlocksWithShaInstructions(), &BlocksPortable);
}

void Sha256::Reset() {
  static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kInit, sizeof state_);
  framing_.Reset();
}

// Goes round the framing: the block is neither buffered nor counted in the length that Finish
// appends.
void Sha256::Block(const uint8_t block[kBlockSize]) { ChosenBlocks()(state_, block, 1); }

void Sha256::Update(const void* data, size_t length) { framing_.Update(ChosenBlocks(), state_, data, length); }

void Sha256::Finish(uint8_t out[kDigestSize]) { framing_.Finish(ChosenBlocks(), state_, out); }

std::string Sha256::Hex(const uint8_t digest[kDigestSize]) { return HexDigits(digest, kDigestSize); }

std::string Sha256::HexOf(const void* data, size_t length) {
  Sha256 sha;
  sha.Update(data, length);
  uint8_t digest[kDigestSize];
  sha.Finish(digest);
  return Hex(digest);
}

}  // namespace orvo::hash
