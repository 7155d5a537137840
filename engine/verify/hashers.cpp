/*
 * Hashes pictures, audio and memory so that runs can be compared by number. AudioHasher carries
 * state from Push to Push and hands each finished chunk to its sink through Emit; the other two
 * keep no state.
 */
#include "engine/verify/hashers.h"

#include <algorithm>

#include "engine/hash/fnv1a.h"

namespace orvo::verify {

using hash::Fnv1a64;
using hash::kFnv1a64Basis;

namespace {

// Splitting by shifts makes the result independent of the host's byte order.
uint64_t Le32Hash(uint32_t v, uint64_t h) {
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Fnv1a64(bytes, 4, h);
}

}  // namespace

uint64_t FrameHasher::HashNativeScale(const uint8_t* pixels, int32_t width, int32_t height,
                                      int32_t scale) {
  const int32_t s = scale < 2 ? 1 : scale;
  // The test against s also ensures at least one sampled column and row.
  if (pixels == nullptr || width <= 0 || height <= 0 || width < s || height < s) return 0;
  const int32_t cw = width / s, ch = height / s;
  uint64_t h = Le32Hash(uint32_t(cw), kFnv1a64Basis);
  h = Le32Hash(uint32_t(ch), h);
  const size_t row_bytes = size_t(width) * 4;
  for (int32_t i = 0; i < ch; ++i) {
    // At height 5 and scale 2 this reads rows 4 and 2, from the top down. Three of the four bytes
    // are hashed, so alpha has no effect.
    const uint8_t* row = pixels + size_t(height - 1 - i * s) * row_bytes;
    for (int32_t j = 0; j < cw; ++j) h = Fnv1a64(row + size_t(j) * s * 4, 3, h);
  }
  return h;
}

void AudioHasher::Push(const float* frames, int32_t count) {
  if (frames == nullptr || count < 1) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frames);
  int32_t left = count;
  while (left > 0) {
    // 10000 frames into an empty chunk are taken as 4800, 4800 and 400; how the caller splits its
    // pushes does not change the hashes.
    const int32_t take = std::min(left, kChunkFrames - fill_);
    hash_ = Fnv1a64(bytes, size_t(take) * 8, hash_);
    bytes += size_t(take) * 8;
    left -= take;
    fill_ += take;
    if (fill_ == kChunkFrames) Emit();
  }
}

void AudioHasher::Finish() {
  if (fill_ == 0) return;
  hash_ = Le32Hash(uint32_t(fill_), hash_);
  Emit();
}

void AudioHasher::Emit() {
  // The sink runs before the reset; without one, chunks are still counted.
  if (sink_) sink_(count_, hash_);
  ++count_;
  hash_ = kFnv1a64Basis;
  fill_ = 0;
}

uint64_t MemoryCheckpointer::Hash(const std::vector<MemorySpan>& spans) {
  uint64_t h = kFnv1a64Basis;
  // Span lengths are not hashed, so the same bytes divided differently give the same result.
  for (const MemorySpan& span : spans)
    if (span.data != nullptr && span.length != 0) h = Fnv1a64(span.data, span.length, h);
  return h;
}

bool MemoryCheckpointer::MaybeHash(uint32_t boundary, const std::vector<MemorySpan>& spans,
                                   uint64_t* out) {
  // Boundary 0 qualifies too; on false, `out` is left untouched.
  if (boundary % kEvery != 0) return false;
  const uint64_t h = Hash(spans);
  if (out != nullptr) *out = h;
  return true;
}

}  // namespace orvo::verify
