#include "engine/orve/interp_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {
namespace {

// Keys of every shape: 0, small neighbours, ones that differ only in the high bits (same home
// slot under a small table) and large hashes; refilled after clearing, across growth.
TEST(InterpTables, IndexAgreesWithAMapThroughGrowthAndClearing) {
  KeyIndex index;
  std::unordered_map<uint64_t, uint32_t> model;
  uint64_t state = 88172645463325252ull;
  for (int picture = 0; picture < 30; ++picture) {
    index.Clear();
    model.clear();
    const int keys = picture % 3 == 0 ? 2000 : 40;
    for (int i = 0; i < keys; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      const uint64_t choices[] = {0, static_cast<uint64_t>(i % 50),
                                  static_cast<uint64_t>(i % 50) << 58, state};
      const uint64_t key = choices[state % 4];
      bool added = false;
      const uint32_t value = index.Insert(key, static_cast<uint32_t>(i), &added);
      const bool model_added = model.emplace(key, static_cast<uint32_t>(i)).second;
      ASSERT_EQ(added, model_added) << "picture " << picture << " key " << key;
      ASSERT_EQ(value, model[key]);
    }
    ASSERT_EQ(index.size(), model.size());
    for (const auto& [key, value] : model) {
      const uint32_t* found = index.Find(key);
      ASSERT_NE(found, nullptr) << "picture " << picture << " key " << key;
      EXPECT_EQ(*found, value);
    }
    if (model.count(0x123456789ull) == 0) {
      EXPECT_EQ(index.Find(0x123456789ull), nullptr);
    }
  }
  index.Clear();
  EXPECT_EQ(index.Find(0), nullptr);
  EXPECT_EQ(index.size(), 0u);
}

TEST(InterpTables, ListsKeepTheOrderValuesWereAdded) {
  KeyLists lists;
  for (int picture = 0; picture < 3; ++picture) {
    lists.Clear();
    EXPECT_TRUE(lists.empty());
    const uint64_t keys[] = {7, 0, 7, 1ull << 60, 0, 7};
    for (uint32_t i = 0; i < 6; ++i) lists.Append(keys[i], i + 10 * picture);
    auto values = [&](uint64_t key) {
      std::vector<uint32_t> v;
      for (uint32_t n = lists.First(key); n != KeyLists::kEnd; n = lists.Next(n)) {
        v.push_back(lists.Value(n));
      }
      return v;
    };
    const uint32_t base = 10 * picture;
    EXPECT_EQ(values(7), (std::vector<uint32_t>{base, base + 2, base + 5}));
    EXPECT_EQ(values(0), (std::vector<uint32_t>{base + 1, base + 4}));
    EXPECT_EQ(values(1ull << 60), (std::vector<uint32_t>{base + 3}));
    EXPECT_EQ(lists.First(8), KeyLists::kEnd);
  }
}

// Both pictures' keys share one table, the older picture's first: a vertex run takes the record of
// the older draw at its place, or else looks its key up. Either way each run meets its own older
// run and its own centroid of the last image, so the older picture's order changes nothing. Run 9
// is only in the older picture, run 8 only in the newer one (its record is not an older one).
TEST(InterpTables, RunsMatchAlikeByPositionOrThroughTheTable) {
  struct Run {
    uint64_t id;
    uint32_t part;
  };
  const Run runs[] = {{1, 0}, {8, 0}, {2, 0}, {3, 1}, {3, 2}, {4, 0}, {9, 0}};
  std::vector<orve_draw_vertex> vertices[2];
  for (int p = 0; p < 2; ++p) {
    for (size_t r = 0; r < std::size(runs); ++r) {
      for (int v = 0; v < 4; ++v) {
        const float x = 20.0f * static_cast<float>(r) + static_cast<float>(v % 2) + 3.0f * p;
        vertices[p].push_back({x, static_cast<float>(v / 2), 100.0f, 0, 0, 0x80808080u, 1.0f});
      }
    }
  }
  auto picture = [&](int p, bool reversed, std::vector<InterpItem>* items) {
    items->clear();
    for (size_t r = 0; r < std::size(runs); ++r) {
      if ((p == 1 && runs[r].id == 9) || (p == 0 && runs[r].id == 8)) continue;
      InterpItem item;
      item.vertices = vertices[p].data() + 4 * r;
      item.count = 4;
      item.tag = {runs[r].id, runs[r].part, 2, 0};
      items->push_back(item);
      items->push_back({});  // an untagged draw between them
      items->back().vertices = item.vertices;
      items->back().count = 4;
    }
    if (reversed) std::reverse(items->begin(), items->end());
    InterpScene scene;
    scene.items = items->data();
    scene.count = items->size();
    scene.camera.valid = true;
    for (int e = 0; e < 16; ++e) scene.camera.view[e] = scene.camera.projection[e] = e % 5 == 0;
    scene.scale = 1.0f;
    scene.serial = static_cast<uint64_t>(p) + 1;
    return scene;
  };
  for (bool checks : {false, true}) {
    std::vector<float> xs[2];
    SceneInterpolator::Counters counters[2];
    for (int reversed = 0; reversed < 2; ++reversed) {
      std::vector<InterpItem> older, newer;
      const InterpScene a = picture(0, reversed != 0, &older);
      const InterpScene b = picture(1, false, &newer);
      SceneInterpolator si;
      si.options().displacement_checks = checks;
      si.options().displacement_tolerance = -1.0;  // every check is a violation
      std::vector<InterpOutput> out;
      for (double t : {0.25, 0.5}) {
        si.Interpolate(a, b, t, out);
        for (const InterpOutput& o : out) {
          for (uint32_t v = 0; v < o.count; ++v) xs[reversed].push_back(o.vertices[v].x);
        }
      }
      counters[reversed] = si.counters();
    }
    EXPECT_EQ(xs[0], xs[1]) << "checks " << checks;
    EXPECT_EQ(counters[0].runs, 10u) << "checks " << checks;
    EXPECT_EQ(counters[1].runs, 10u) << "checks " << checks;
    EXPECT_EQ(counters[0].unmatched, 2u) << "checks " << checks;  // run 8, twice
    EXPECT_EQ(counters[1].unmatched, 2u) << "checks " << checks;
    EXPECT_EQ(counters[0].checks, checks ? 5u : 0u);
    EXPECT_EQ(counters[1].checks, counters[0].checks);
    EXPECT_EQ(counters[1].violations, counters[0].violations);
  }
}

// Room made for a block of keys at once, then the block inserted without a test of the room left:
// blocks of every size up to past the table's growth steps, 0 included, between plain inserts and
// across clearing, agree with a map (a block that outgrew its room would write past the entries
// or fill the slots, and the keys after it would be lost).
TEST(InterpTables, ReservedBlocksOfInsertsAgreeWithAMap) {
  const size_t blocks[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 64, 100, 1000, 3};
  KeyIndex index;
  std::unordered_map<uint64_t, uint32_t> model;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int picture = 0; picture < 4; ++picture) {
    index.Clear();
    model.clear();
    uint32_t value = 0;
    for (size_t block : blocks) {
      index.Reserve(block);
      for (size_t i = 0; i < block; ++i, ++value) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const uint64_t key = state % 3 == 0 ? value % 40 : state;  // some keys again
        bool added = false;
        const uint32_t got = index.InsertReserved(key, value, &added);
        const bool model_added = model.emplace(key, value).second;
        ASSERT_EQ(added, model_added) << "picture " << picture << " block " << block;
        ASSERT_EQ(got, model[key]) << "picture " << picture << " block " << block;
      }
      bool added = false;
      index.Insert(~uint64_t{value}, value, &added);
      model.emplace(~uint64_t{value}, value);
      ++value;
    }
    ASSERT_EQ(index.size(), model.size()) << "picture " << picture;
    for (const auto& [key, v] : model) {
      const uint32_t* found = index.Find(key);
      ASSERT_NE(found, nullptr) << "picture " << picture << " key " << key;
      EXPECT_EQ(*found, v);
    }
  }
}

}  // namespace
}  // namespace orvo::orve
