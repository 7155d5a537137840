#include "engine/orve/interp_tables.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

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

}  // namespace
}  // namespace orvo::orve
