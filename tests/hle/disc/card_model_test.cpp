/*
 * Checks the simulated slow card: a setting of the form "A,B" is parsed into A ms for every 128 KB
 * plus B ms before a read, then turned into a delay in microseconds and a log text. Negative,
 * non-numeric and non-finite settings give no delay.
 */
#include <gtest/gtest.h>

#include "hle/disc/card_model.h"

namespace qr {
namespace {

TEST(CardModel, SlowCardDelays) {
  struct Case {
    const char* value;
    uint64_t count;
    uint64_t us;
  };
  const Case cases[] = {
      {"2", 256 * 1024, 4000},  // 2 ms for every 128 KB
      {"2", 1024, 15},          // 0.015625 ms, truncated to whole microseconds
      {"0,3", 1, 3000},         // 3 ms before every read
      {"0,3", 1 << 20, 3000},
      {"1.5,0.5", 128 * 1024, 2000},
      {"0", 1 << 20, 0},
      {"-4,-1", 1 << 20, 0},
      {"abc", 1 << 20, 0},
      {"nan,inf", 1 << 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(io::CardDelayUs(io::ParseSlowCard(c.value), c.count), c.us);
  }
  EXPECT_FALSE(io::ParseSlowCard(nullptr).slowed);
  EXPECT_FALSE(io::ParseSlowCard("0,0").slowed);
}

// One decimal is printed, so 0.25 lies halfway and appears as 0.2.
TEST(CardModel, StartLineText) {
  EXPECT_EQ(io::CardText(io::ParseSlowCard("0")), "");
  EXPECT_EQ(io::CardText(io::ParseSlowCard("2,0.25")),
            "; the card slowed (QR_DISC_SLOW_MS): 2.0 ms for every 128 KB + 0.2 ms a read");
}

}  // namespace
}  // namespace qr
