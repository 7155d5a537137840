// The run verifier's hashes, all FNV-1a 64: a presented picture (FrameHasher), the mixed audio in
// chunks of a tenth of a second at 48 kHz (AudioHasher) and chosen memory every 60th boundary
// (MemoryCheckpointer). They allocate nothing and keep no copies of what they are fed.
// An AudioHasher belongs to one thread (the game thread in the program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvo::verify {

// Host bytes to hash; a span with a null pointer or length 0 is skipped.
struct MemorySpan {
  const void* data = nullptr;
  size_t length = 0;
};

struct FrameHasher {
  // Pixels are width x height RGBA8, rows stored bottom first (as an OpenGL read-back gives them).
  // The hash starts over the picture's size at the scale (cw = width / s, ch = height / s as two
  // little-endian u32) and then takes the red, green and blue bytes of every s-th pixel of every
  // s-th row, from the top row down, left to right (s = scale, 1 below 2). 0 for null pixels, a
  // size that is not positive or one smaller than s.
  static uint64_t HashNativeScale(const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t scale);
};

class AudioHasher {
 public:
  static constexpr int32_t kChunkFrames = 4800;
  // Called with the chunk number from 0 and its hash.
  using Sink = std::function<void(uint64_t chunk, uint64_t hash)>;

  explicit AudioHasher(Sink sink) : sink_(std::move(sink)) {}

  // `count` stereo frames of two floats each (8 bytes a frame); nothing when count < 1. A call may
  // complete several chunks and end inside one.
  void Push(const float* frames, int32_t count);
  // A partial chunk is completed over its frames and then its fill count (a little-endian i32).
  void Finish();

  uint64_t count() const { return count_; }
  int32_t fill() const { return fill_; }

 private:
  void Emit();

  Sink sink_;
  uint64_t hash_ = 0xcbf29ce484222325ull;
  int32_t fill_ = 0;   // stereo frames in the current chunk, 0..4799
  uint64_t count_ = 0;  // chunks emitted
};

struct MemoryCheckpointer {
  static constexpr uint32_t kEvery = 60;
  // The hash of the spans' bytes in list order.
  static uint64_t Hash(const std::vector<MemorySpan>& spans);
  // At boundary counts that are multiples of 60: true with the hash in `out`; false otherwise.
  static bool MaybeHash(uint32_t boundary, const std::vector<MemorySpan>& spans, uint64_t* out);
};

}  // namespace orvo::verify
