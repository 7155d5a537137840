#include "hle/diag/harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/guest_map.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr::harness {
namespace {

class GameState : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
  }
  void Put32(uint32_t address, uint32_t v) { std::memcpy(memory_->begin() + address, &v, 4); }
  void Put64(uint32_t address, uint64_t v) { std::memcpy(memory_->begin() + address, &v, 8); }
  MainMemory* memory_ = nullptr;
};

TEST_F(GameState, ReadsTheThreeFieldsOfTheStateWord) {
  uint32_t state = 99, previous = 99, next = 99;
  EXPECT_FALSE(ReadGameState(&state, &previous, &next));  // no GameContext yet
  EXPECT_EQ(state, 99u);
  constexpr uint32_t kContext = 0x400000;
  Put32(guest::kGameContext, kContext);
  Put64(kContext + 8, uint64_t(12) << 44 | uint64_t(7) << 38 | uint64_t(15) << 50 | 0xFFFFFFFFFull);
  ASSERT_TRUE(ReadGameState(&state, &previous, &next));
  EXPECT_EQ(state, 12u);
  EXPECT_EQ(previous, 7u);
  EXPECT_EQ(next, 15u);
  EXPECT_TRUE(ReadGameState(nullptr, nullptr, nullptr));
  // A context whose word would end past guest memory.
  Put32(guest::kGameContext, MainMemory::kSize - 15);
  EXPECT_FALSE(ReadGameState(&state, nullptr, nullptr));
  Put32(guest::kGameContext, MainMemory::kSize - 16);
  EXPECT_TRUE(ReadGameState(&state, nullptr, nullptr));
}

TEST(StateNames, EveryNumberHasItsName) {
  struct Case {
    uint32_t state;
    const char* name;
  } cases[] = {{0, "WaitingForLoader"}, {7, "Title"},   {12, "Playing"}, {13, "Watching"},
               {15, "Paused"},          {22, "Restarting"}, {23, "?23"}, {24, "NoState"},
               {25, "?"},               {40, "?"},     {UINT32_MAX, "?"}};
  for (const Case& c : cases) EXPECT_STREQ(StateName(c.state), c.name) << c.state;
}

}  // namespace
}  // namespace qr::harness
