/*
 * Checks the pool that keeps retired textures for reuse, and the function that halves an image.
 * Retire hands a texture to the pool together with a fence, and Acquire gives back one of exactly
 * the asked size, preferring one whose fence has signalled. ControlledSync numbers the fences from
 * 1 in order of creation, so a test can signal a chosen one. A texture returned by Acquire belongs
 * to the caller, so the tests delete it themselves.
 */
#include "engine/gl/gl_texture_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/gl/gl_api.h"
#include "tests/fixtures/gl/controlled_sync.h"
#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::render::GlTexturePool;

TEST(GlTexturePoolBoxHalve, SmallImages) {
  struct Case {
    const char* label;
    int32_t width, height;
    std::vector<uint8_t> source;
    int32_t want_width, want_height;
    // Means round half up: 10 and 11 give 11, 255 and 0 give 128. A side of length 1 stays 1, and
    // an odd last column is dropped.
    std::vector<uint8_t> want;
  } cases[] = {
      {"3x1: mean of the first two, the third unread", 3, 1,
       {10, 20, 30, 255, 11, 21, 30, 0, 200, 200, 200, 200}, 1, 1, {11, 21, 30, 128}},
      {"1x4: vertical pairs", 1, 4,
       {0, 0, 0, 0, 1, 1, 1, 1, 100, 50, 3, 255, 101, 50, 4, 254}, 1, 2,
       {1, 1, 1, 1, 101, 50, 4, 255}},
      {"1x1 stays", 1, 1, {9, 8, 7, 6}, 1, 1, {9, 8, 7, 6}},
      {"2x2: rounded mean of four", 2, 2, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0}, 1, 1,
       {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    int32_t w = 0, h = 0;
    GlTexturePool::BoxHalve(c.source.data(), c.width, c.height, &out, &w, &h);
    EXPECT_EQ(w, c.want_width) << c.label;
    EXPECT_EQ(h, c.want_height) << c.label;
    EXPECT_EQ(out, c.want) << c.label;
  }
}

class GlTexturePoolTest : public qr::fixtures::GlTest {
 protected:
  void TearDown() override {
    pool_.DropAll(cache_);
    GlTest::TearDown();
  }
  uint32_t NewTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
  }

  // The pool holds the address of sync_, so sync_ is declared first and outlives it.
  qr::fixtures::ControlledSync sync_;
  orvo::render::GlStateCache cache_;
  GlTexturePool pool_{&sync_};
};

TEST_F(GlTexturePoolTest, PrefersAReadyTextureOfTheSize) {
  const uint32_t busy = NewTexture(), ready = NewTexture(), other = NewTexture();
  pool_.Retire(busy, 64, 32, cache_);   // fence 1, never signalled
  pool_.Retire(other, 32, 64, cache_);  // fence 2
  pool_.Retire(ready, 64, 32, cache_);  // fence 3
  sync_.Signal(3);
  bool is_ready = false;
  // The busy texture is older and has the same size, but the signalled one wins.
  EXPECT_EQ(pool_.Acquire(64, 32, &is_ready), ready);
  EXPECT_TRUE(is_ready);
  EXPECT_EQ(pool_.Acquire(64, 32, &is_ready), busy) << "a busy one is handed out at once";
  EXPECT_FALSE(is_ready);
  EXPECT_EQ(pool_.Acquire(64, 32, &is_ready), 0u);
  EXPECT_EQ(pool_.Acquire(0, 32, &is_ready), 0u);
  EXPECT_EQ(pool_.size(), 1u);
  // Only the 32x64 texture is left, 8192 bytes at four bytes a pixel. It was never a candidate,
  // since width and height are not interchangeable.
  EXPECT_EQ(pool_.bytes(), 32u * 64 * 4);
  EXPECT_EQ(sync_.live.size(), 1u) << "taken entries' fences are deleted";
  cache_.DeleteTextures(1, &busy);
  cache_.DeleteTextures(1, &ready);
}

TEST_F(GlTexturePoolTest, EvictsTheOldestPastItsLimits) {
  const uint32_t first = NewTexture(), second = NewTexture();
  // 4096 x 4096 x 4 bytes is 64 MiB, so the second texture brings the pool to 128 MiB and pushes
  // out the first.
  pool_.Retire(first, 4096, 4096, cache_);
  pool_.Retire(second, 4096, 4096, cache_);
  EXPECT_EQ(pool_.size(), 1u) << "two 64 MiB textures pass 96 MiB";
  bool ready = false;
  sync_.signal_all = true;
  EXPECT_EQ(pool_.Acquire(4096, 4096, &ready), second);
  cache_.DeleteTextures(1, &second);

  // These take 516 bytes together, so here the limit is the count of 128. The first texture goes
  // only at the last Retire, after every name was generated, so its freed name cannot turn up
  // again among the others.
  std::vector<uint32_t> ones(129);
  for (uint32_t& t : ones) {
    t = NewTexture();
    pool_.Retire(t, 1, 1, cache_);
  }
  EXPECT_EQ(pool_.size(), 128u);
  std::vector<uint32_t> back;
  for (uint32_t t; (t = pool_.Acquire(1, 1, &ready)) != 0;) back.push_back(t);
  EXPECT_EQ(back.size(), 128u);
  EXPECT_EQ(std::count(back.begin(), back.end(), ones[0]), 0);
  cache_.DeleteTextures(int32_t(back.size()), back.data());

  // A width of 70000 exceeds 65535, the largest 16-bit value, so the texture is deleted at once.
  pool_.Retire(NewTexture(), 70000, 1, cache_);
  EXPECT_EQ(pool_.size(), 0u) << "sizes past 16 bits are deleted, not pooled";
}

}  // namespace
