/*
 * Rebuilds by hand the byte sequences that the three hashers should feed to FNV-1a and compares
 * the results. A frame hash covers the size and then the colour bytes, an audio hash covers blocks
 * of 4800 stereo frames passed to a callback, and a memory hash covers a list of spans on each
 * sixtieth boundary. FNV-1a can be resumed from an earlier result, which the audio tail check uses
 * to append bytes.
 */
#include "engine/verify/hashers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/hash/fnv1a.h"

namespace orvo::verify {
namespace {

using hash::Fnv1a64;
using hash::kFnv1a64Basis;

uint64_t Fnv(const std::vector<uint8_t>& bytes, uint64_t h = kFnv1a64Basis) {
  return Fnv1a64(bytes.data(), bytes.size(), h);
}

// A w x h RGBA picture whose pixel (x, stored row y) is (x, y, x + y, 0xEE).
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stored bottom first, so the largest y is the top of the picture.
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x + y), px[3] = 0xEE;
    }
  return p;
}

TEST(FrameHash, SizeThenRedGreenBlueFromTheTopRow) {
  const uint8_t one[4] = {0x10, 0x20, 0x30, 0x40};
  // Width and height come first, each as four bytes with the lowest first. The 0x40 in the fourth
  // byte of the pixel is left out.
  EXPECT_EQ(FrameHasher::HashNativeScale(one, 1, 1, 1),
            Fnv({1, 0, 0, 0, 1, 0, 0, 0, 0x10, 0x20, 0x30}));
  // Scale 2 on 3 x 3: one cell, the stored row 2 (the top), column 0.
  const std::vector<uint8_t> p = Picture(3, 3);
  // 3 / 2 rounds down to a 1 x 1 picture, and pixel (0, 2) holds 0, 2, 2.
  EXPECT_EQ(FrameHasher::HashNativeScale(p.data(), 3, 3, 2), Fnv({1, 0, 0, 0, 1, 0, 0, 0, 0, 2, 2}));
  // Scale 1 on 2 x 2: the top row first, each left to right; the fourth byte never counts.
  const std::vector<uint8_t> q = Picture(2, 2);
  EXPECT_EQ(FrameHasher::HashNativeScale(q.data(), 2, 2, 1),
            Fnv({2, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 1, 0, 1}));
  // A scale of 0 acts as 1.
  EXPECT_EQ(FrameHasher::HashNativeScale(q.data(), 2, 2, 0), FrameHasher::HashNativeScale(q.data(), 2, 2, 1));
  // Input without a single cell to hash gives 0 rather than a hash of the size alone.
  struct Case {
    const char* label;
    const uint8_t* pixels;
    int w, h, scale;
  } zero[] = {{"scale above the size", p.data(), 3, 3, 4},
              {"no pixels", nullptr, 3, 3, 1},
              {"no width", p.data(), 0, 3, 1},
              {"negative height", p.data(), 3, -1, 1}};
  for (const Case& c : zero) EXPECT_EQ(FrameHasher::HashNativeScale(c.pixels, c.w, c.h, c.scale), 0u) << c.label;
}

struct Chunks {
  std::vector<std::pair<uint64_t, uint64_t>> lines;
  // The callback captures this, so a Chunks must stay where it was built. lines is declared first,
  // so it exists before the hasher and outlives it.
  AudioHasher hasher{[this](uint64_t chunk, uint64_t h) { lines.emplace_back(chunk, h); }};
};

std::vector<float> Frames(int count) {
  std::vector<float> f(size_t(count) * 2);
  // The pattern repeats every 977 values, which does not divide the 9600 values of a chunk, so the
  // two full chunks differ.
  for (size_t i = 0; i < f.size(); ++i) f[i] = float(i % 977) / 977.0f - 0.5f;
  return f;
}

TEST(AudioHash, ChunksOfFortyEightHundredFramesAndAFilledTail) {
  const std::vector<float> f = Frames(9601);
  Chunks one;
  one.hasher.Push(f.data(), 4800);
  // A full chunk is reported at once, without waiting for Finish.
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.lines[0].first, 0u);
  EXPECT_EQ(one.lines[0].second, Fnv1a64(f.data(), 4800 * 8, kFnv1a64Basis));

  // The same frames in uneven pieces give the same chunks as in one push.
  Chunks whole, pieces;
  whole.hasher.Push(f.data(), 9601);
  // The pieces grow as 1, 4, 13, 40 and so on. The one from frame 1636 to 4916 crosses the chunk
  // limit at 4800, and the last crosses 9600.
  for (int at = 0, step = 1; at < 9601; at += step, step = step * 3 + 1)
    pieces.hasher.Push(f.data() + size_t(at) * 2, std::min(step, 9601 - at));
  whole.hasher.Finish();
  pieces.hasher.Finish();
  ASSERT_EQ(whole.lines.size(), 3u);
  EXPECT_EQ(pieces.lines, whole.lines);
  const uint8_t fill[4] = {1, 0, 0, 0};
  // Frame 9600 is left over after two full chunks. Its 8 sample bytes are hashed first, and the
  // four fill bytes then continue from that result.
  const uint64_t tail = Fnv1a64(f.data() + 9600 * 2, 8, kFnv1a64Basis);
  EXPECT_EQ(whole.lines[2], std::make_pair(uint64_t(2), Fnv1a64(fill, 4, tail)));
  EXPECT_EQ(whole.lines[1].second, Fnv1a64(f.data() + 4800 * 2, 4800 * 8, kFnv1a64Basis));

  Chunks none;
  none.hasher.Push(f.data(), 0);
  // A null pointer is ignored even with a frame count above zero, so Finish has no tail to report.
  none.hasher.Push(nullptr, 5);
  none.hasher.Finish();
  EXPECT_TRUE(none.lines.empty());
}

TEST(MemoryHash, EverySixtiethBoundaryOverTheSpansInOrder) {
  const uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
  // The null span adds nothing despite its size of 9, and neither does the empty one.
  const std::vector<MemorySpan> spans = {{a, 3}, {nullptr, 9}, {b, 0}, {b, 2}};
  EXPECT_EQ(MemoryCheckpointer::Hash(spans), Fnv({1, 2, 3, 4, 5}));
  EXPECT_EQ(MemoryCheckpointer::Hash({}), kFnv1a64Basis);
  for (uint32_t boundary : {0u, 60u, 120u}) {
    uint64_t h = 0;
    EXPECT_TRUE(MemoryCheckpointer::MaybeHash(boundary, spans, &h)) << boundary;
    EXPECT_EQ(h, Fnv({1, 2, 3, 4, 5}));
  }
  for (uint32_t boundary : {1u, 59u, 61u}) {
    // A marker value, to show that a refused boundary leaves the output untouched.
    uint64_t h = 7;
    EXPECT_FALSE(MemoryCheckpointer::MaybeHash(boundary, spans, &h)) << boundary;
    EXPECT_EQ(h, 7u);
  }
}

}  // namespace
}  // namespace orvo::verify
