/*
 * Checks that uniform values are sent only when they change, and that a change also goes to the
 * mirrored location in the fast program. Each test sets values and counts the sends with Sent,
 * which starts a new count every time. SetMirror replaces the whole list of location pairs, and
 * Clear drops the held values so that the next set of each goes out again.
 */
#include "engine/gl/gl_uniform_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gl/gl_api.h"
#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::render::GlUniformCache;

// Sends reach GL; the cases count them. With no program bound GL ignores the values.
class GlUniformCacheTest : public qr::fixtures::GlTest {
 protected:
  uint64_t Sent() {
    const uint64_t n = cache_.sends() - last_;
    last_ = cache_.sends();
    return n;
  }
  GlUniformCache cache_;
  uint64_t last_ = 0;
};

TEST_F(GlUniformCacheTest, SendsOnlyChanges) {
  cache_.Set1i(3, 7);
  cache_.Set1i(3, 7);
  EXPECT_EQ(Sent(), 1u);
  // The first set is sent even though it is 0: an unknown value never counts as equal.
  cache_.Set1i(4, 0);
  cache_.Set1i(4, 1);
  cache_.Set1i(4, 0);
  EXPECT_EQ(Sent(), 3u);
  cache_.Set2f(5, 1.0f, 2.0f);
  cache_.Set2f(5, 1.0f, 2.0f);
  cache_.Set2f(5, 1.0f, 2.5f);
  cache_.Set4f(6, 0, 0, 0, -0.0f);
  cache_.Set4f(6, 0, 0, 0, 0.0f);
  // Two sends for location 5 and one for location 6, where -0.0 and 0.0 compare equal.
  EXPECT_EQ(Sent(), 3u) << "floats compare as floats";
  cache_.Set1f(3, 7.0f);
  EXPECT_EQ(Sent(), 1u) << "a kind change is a change";
  cache_.Set1i(-1, 5);
  EXPECT_EQ(Sent(), 0u);

  const std::vector<float> m(8, 1.0f);
  cache_.Set4fv(9, 2, m.data());
  cache_.Set4fv(9, 2, m.data());
  EXPECT_EQ(Sent(), 1u);
  // One hit each for the repeated Set1i, Set2f, Set4f and Set4fv. Location -1 is neither a send
  // nor a hit.
  EXPECT_EQ(cache_.hits(), 4u);
}

TEST_F(GlUniformCacheTest, HoldsAndClear) {
  cache_.Set1i(3, 1);
  cache_.Set1f(4, 1.0f);
  EXPECT_TRUE(cache_.Holds1i(3, 1));
  EXPECT_FALSE(cache_.Holds1i(3, 0));
  EXPECT_FALSE(cache_.Holds1i(4, 1)) << "set as a float";
  // Location -1 holds nothing, not even 0.
  EXPECT_FALSE(cache_.Holds1i(-1, 0));
  const uint32_t generation = cache_.clear_generation();
  cache_.Clear();
  EXPECT_EQ(cache_.clear_generation(), generation + 1);
  EXPECT_FALSE(cache_.Holds1i(3, 1));
  Sent();
  cache_.Set1i(3, 1);
  EXPECT_EQ(Sent(), 1u) << "cleared values are sent again";
}

TEST_F(GlUniformCacheTest, MirrorsChangesToTheFastProgram) {
  // A pair needs both locations to be mirrored: 4 has no partner, and -1 is never set.
  cache_.SetMirror({{3, 13}, {4, -1}, {-1, 5}});
  EXPECT_TRUE(cache_.mirroring());
  EXPECT_EQ(cache_.MirrorOf(3), 13);
  EXPECT_EQ(cache_.MirrorOf(4), -1);
  Sent();
  cache_.Set1i(3, 2);
  EXPECT_EQ(Sent(), 2u) << "once per program";
  cache_.Set1i(4, 2);
  EXPECT_EQ(Sent(), 1u) << "no fast location";
  cache_.Set1i(3, 2);
  EXPECT_EQ(Sent(), 0u);

  std::vector<std::pair<int32_t, int32_t>> many;
  for (int32_t i = 0; i < 200; ++i) many.push_back({i, 1000 + i});
  cache_.SetMirror(many);
  // Pairs past the limit are dropped, so locations 0 to 95 are mirrored and 96 is not.
  EXPECT_EQ(cache_.MirrorOf(95), 1095);
  EXPECT_EQ(cache_.MirrorOf(96), -1) << "at most 96 pairs";
  cache_.SetMirror({});
  EXPECT_FALSE(cache_.mirroring());
  EXPECT_EQ(cache_.MirrorOf(3), -1);
}

TEST_F(GlUniformCacheTest, AFullTableSendsUncached) {
  // Fills the table with locations 0 to 383. A location that finds no room is still sent
  // correctly, just never remembered, and it pushes out none of the others.
  for (int32_t loc = 0; loc < GlUniformCache::kMaxLocations; ++loc) cache_.Set1i(loc, 1);
  Sent();
  const uint64_t hits = cache_.hits();
  cache_.Set1i(384, 1);
  cache_.Set1i(384, 1);
  EXPECT_EQ(Sent(), 2u) << "the 385th location never hits";
  EXPECT_EQ(cache_.hits(), hits);
  EXPECT_FALSE(cache_.Holds1i(384, 1));
  cache_.Set1i(0, 1);
  EXPECT_EQ(Sent(), 0u) << "cached locations still hit";
}

}  // namespace
