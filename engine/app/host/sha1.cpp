/*
 * Computes SHA-1 digests with one of two block routines: portable C++ or the x86-64 SHA
 * instructions. Update and Finish pass the chosen routine and the five state words to the shared
 * framing object, which calls for whole 64-byte blocks. Both routines take and leave the state in
 * the same plain form, so they must give equal results and can stand in for each other at any
 * block boundary.
 */
#include "engine/app/host/sha1.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/processor_forms.h"
#include "engine/hash/block_framing.h"
#include "engine/platform/host.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo::app {
namespace {

// n must be 1 to 31; 0 would shift by 32, which is undefined for a 32-bit value.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reading by bytes works at any alignment and in either host byte order. The casts come before the
// shifts because a byte of 0x80 or more shifted by 24 would not fit an int.
inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---- Portable: the 80 rounds unrolled over a 16-word rolling schedule ----

// Word i of the schedule, computed in place in the 16-word window for i >= 16.
#define QR_SHA1_W(i) \
  (w[(i) & 15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// `word` must appear exactly once, since QR_SHA1_W stores into the window as it is evaluated. `f`
// uses b, so the sum has to come before b is rotated.
#define QR_SHA1_STEP(a, b, c, d, e, f, k, word) \
  do {                                          \
    e += Rol(a, 5) + (f) + (k) + (word);        \
    b = Rol(b, 30);                             \
  } while (0)
// Picks c where a bit of b is set and d elsewhere, without needing a NOT. The arguments carry no
// parentheses of their own, so pass plain variables.
#define QR_SHA1_F1(b, c, d) (d ^ (b & (c ^ d)))
#define QR_SHA1_F2(b, c, d) (b ^ c ^ d)
// The majority of the three bits.
#define QR_SHA1_F3(b, c, d) ((b & c) | (d & (b | c)))
// Five rounds with the variables rotated, so no moves are needed between rounds.
#define QR_SHA1_FIVE(F, k, i, W)                      \
  QR_SHA1_STEP(a, b, c, d, e, F(b, c, d), k, W(i));     \
  QR_SHA1_STEP(e, a, b, c, d, F(a, b, c), k, W(i + 1)); \
  QR_SHA1_STEP(d, e, a, b, c, F(e, a, b), k, W(i + 2)); \
  QR_SHA1_STEP(c, d, e, a, b, F(d, e, a), k, W(i + 3)); \
  QR_SHA1_STEP(b, c, d, e, a, F(c, d, e), k, W(i + 4))
#define QR_SHA1_W0(i) (w[i])

// After five steps the variables are back in their first roles, so after 80 rounds a to e line up
// with h[0] to h[4] again.
void PortableBlock(uint32_t h[5], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(p + 4 * i);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  constexpr uint32_t k1 = 0x5A827999u, k2 = 0x6ED9EBA1u, k3 = 0x8F1BBCDCu, k4 = 0xCA62C1D6u;
  QR_SHA1_FIVE(QR_SHA1_F1, k1, 0, QR_SHA1_W0);
  QR_SHA1_FIVE(QR_SHA1_F1, k1, 5, QR_SHA1_W0);
  QR_SHA1_FIVE(QR_SHA1_F1, k1, 10, QR_SHA1_W0);
  // Written out singly because the group straddles the schedule: round 15 uses the last loaded
  // word, while round 16 is the first to compute one, from w[13], w[8], w[2] and w[0].
  QR_SHA1_STEP(a, b, c, d, e, QR_SHA1_F1(b, c, d), k1, w[15]);
  QR_SHA1_STEP(e, a, b, c, d, QR_SHA1_F1(a, b, c), k1, QR_SHA1_W(16));
  QR_SHA1_STEP(d, e, a, b, c, QR_SHA1_F1(e, a, b), k1, QR_SHA1_W(17));
  QR_SHA1_STEP(c, d, e, a, b, QR_SHA1_F1(d, e, a), k1, QR_SHA1_W(18));
  QR_SHA1_STEP(b, c, d, e, a, QR_SHA1_F1(c, d, e), k1, QR_SHA1_W(19));
  QR_SHA1_FIVE(QR_SHA1_F2, k2, 20, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k2, 25, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k2, 30, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k2, 35, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F3, k3, 40, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F3, k3, 45, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F3, k3, 50, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F3, k3, 55, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k4, 60, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k4, 65, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k4, 70, QR_SHA1_W);
  QR_SHA1_FIVE(QR_SHA1_F2, k4, 75, QR_SHA1_W);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

#undef QR_SHA1_W
#undef QR_SHA1_W0
#undef QR_SHA1_STEP
#undef QR_SHA1_F1
#undef QR_SHA1_F2
#undef QR_SHA1_F3
#undef QR_SHA1_FIVE

// ---- x86-64 SHA extensions ----
#if defined(__x86_64__)
#define QR_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// A and E sit in the highest lane of their vectors, and so does the earliest word of each message
// vector. e0 and e1 take turns: one feeds the current group while the other keeps the state for
// the next.
struct NiState {
  __m128i abcd, e0, e1, msg[4];
};

// Four rounds (group G of 20): the message words of the group enter E, sha1rnds4 runs the rounds,
// and the schedule for later groups advances with msg1 / xor / msg2 on the four message vectors.
template <int G>
QR_SHA_TARGET inline void NiGroup(NiState& s, const uint8_t* p, __m128i swap) {
  __m128i& m = s.msg[G % 4];
  if constexpr (G < 4) m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * G)), swap);
  __m128i& e = (G % 2 == 0) ? s.e0 : s.e1;
  __m128i& next = (G % 2 == 0) ? s.e1 : s.e0;
  // Group 0 has the true E at hand and only adds the words. Later groups derive E from the A of
  // four rounds before, which sha1nexte rotates by 30 as it adds.
  if constexpr (G == 0) e = _mm_add_epi32(e, m);
  else e = _mm_sha1nexte_epu32(e, m);
  // Must be saved before the rounds below overwrite abcd.
  next = s.abcd;
  // Words 16 to 19 are built in msg[0] by msg1 in group 1, the xor in group 2 and this step in
  // group 3, just in time for group 4. The upper limits 16, 17 and 18 end the same chain at group
  // 19, the last user.
  if constexpr (G >= 3 && G <= 18) s.msg[(G + 1) % 4] = _mm_sha1msg2_epu32(s.msg[(G + 1) % 4], m);
  s.abcd = _mm_sha1rnds4_epu32(s.abcd, e, G / 5);
  if constexpr (G >= 1 && G <= 16) s.msg[(G + 3) % 4] = _mm_sha1msg1_epu32(s.msg[(G + 3) % 4], m);
  if constexpr (G >= 2 && G <= 17) s.msg[(G + 2) % 4] = _mm_xor_si128(s.msg[(G + 2) % 4], m);
}

template <int... G>
QR_SHA_TARGET inline void NiGroups(NiState& s, const uint8_t* p, __m128i swap,
                                   std::integer_sequence<int, G...>) {
  (NiGroup<G>(s, p, swap), ...);
}

// Call only where the processor has these instructions. A count of 0 leaves h unchanged.
QR_SHA_TARGET void NiBlocks(uint32_t h[5], const uint8_t* data, size_t count) {
  // Reverses all 16 bytes, which turns big-endian words into native ones and puts the first word
  // in the highest lane.
  const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  NiState s;
  s.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  // The three low lanes must be zero because group 0 adds message words to all four.
  s.e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
  s.e1 = _mm_setzero_si128();
  for (size_t i = 0; i < count; ++i, data += 64) {
    const __m128i abcd_before = s.abcd, e_before = s.e0;
    NiGroups(s, data, swap, std::make_integer_sequence<int, 20>{});
    // Group 19 left the A of four rounds before in e0, so this both forms the final E and adds the
    // block's starting E.
    s.e0 = _mm_sha1nexte_epu32(s.e0, e_before);
    s.abcd = _mm_add_epi32(s.abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(s.abcd, 0x1B));
  h[4] = uint32_t(_mm_extract_epi32(s.e0, 3));
}

#endif

}  // namespace

void Sha1::BlocksPortable(uint32_t h[5], const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) PortableBlock(h, data + 64 * i);
}

// The processor is asked once and the answer kept; null means that only the portable routine can
// run.
Sha1::BlockFunction Sha1::BlocksWithShaInstructions() {
#if defined(__x86_64__)
  static const bool has = orvo::host::CpuHasShaExtensions();
  return has ? &NiBlocks : nullptr;
#else
  return nullptr;
#endif
}

Sha1::BlockFunction Sha1::ChosenBlocks() {
  return hash::ChooseBlocks(BlocksWithShaInstructions(), &BlocksPortable);
}

void Sha1::Reset() {
  h_[0] = 0x67452301u;
  h_[1] = 0xEFCDAB89u;
  h_[2] = 0x98BADCFEu;
  h_[3] = 0x10325476u;
  h_[4] = 0xC3D2E1F0u;
  framing_.Reset();
}

// Works on the state words alone and bypasses the framing, which does not learn of this block.
void Sha1::Block(const uint8_t block[64]) { ChosenBlocks()(h_, block, 1); }

void Sha1::Update(const void* data, size_t length) { framing_.Update(ChosenBlocks(), h_, data, length); }

void Sha1::Finish(uint8_t digest[20]) { framing_.Finish(ChosenBlocks(), h_, digest); }

std::string Sha1::Hex(const uint8_t digest[20]) { return hash::HexDigits(digest, 20); }

// No Reset is called, so a newly built Sha1 must already hold the starting state.
std::string Sha1::HexOf(const void* data, size_t length) {
  Sha1 sha;
  sha.Update(data, length);
  uint8_t digest[20];
  sha.Finish(digest);
  return Hex(digest);
}

}  // namespace orvo::app
