// The import storm's guest ranges (the texture, model and skin loads' address and length): a
// length drawn like any other word would be about a MiB, so the storm draws ranges of its own,
// and these must still reach the loads' boundaries: a range that ends at the guest memory's end
// is taken, one byte more is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hle/module/guest_memory.h"
#include "tests/fixtures/graphics_import_storm.h"

namespace qr {
namespace {

using fixtures::kStormWindow;
using fixtures::kStormWindowBytes;

class ImportStormRanges : public testing::Test {
 protected:
  void SetUp() override {
    Env() = GameModuleEnv{};
    mem_ = std::make_unique<MainMemory>();
    BindMainMemory(Env(), *mem_);
  }
  void TearDown() override { Env() = GameModuleEnv{}; }

  std::unique_ptr<MainMemory> mem_;
};

struct Drawn {
  uint32_t address, length;
};

Drawn DrawRange(uint32_t address, uint32_t length, std::vector<uint8_t> bytes) {
  fixtures::StormArgs args(bytes.data(), bytes.size());
  args.Range(address, length);
  return {address, length};
}

TEST_F(ImportStormRanges, EachFormGivesTheRangeItNames) {
  const uint32_t end = kStormWindow + kStormWindowBytes;
  const uint64_t memory = GuestMemorySize();
  struct Case {
    const char* label;
    uint32_t address;
    std::vector<uint8_t> bytes;
    uint32_t want_address, want_length;
  };
  const Case cases[] = {
      {"inside the window: the word modulo the bytes left", kStormWindow + 0x100,
       {0, 0x10, 0, 0, 0}, kStormWindow + 0x100, 0x10},
      {"inside the window: a length that ends at the window's end", end - 0x20,
       {1, 0x20, 0, 0, 0}, end - 0x20, 0x20},
      {"inside the window: an address outside it is taken into it", 0x02345678,
       {2, 5, 0, 0, 0}, kStormWindow + 0x5678, 5},
      {"a few bytes at the address drawn", 0x00200000, {4, 70}, 0x00200000, 6},
      {"the last bytes of guest memory", 0, {5, 3}, uint32_t(memory - 48), 48},
      {"one byte past guest memory", 0, {6, 3}, uint32_t(memory - 48), 49},
      {"a length no range has", kStormWindow, {7, 1, 0, 0, 0}, kStormWindow, 0x02000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Drawn d = DrawRange(c.address, 0, c.bytes);
    EXPECT_EQ(d.address, c.want_address);
    EXPECT_EQ(d.length, c.want_length);
  }
}

TEST_F(ImportStormRanges, TheMemorysEndIsTakenAndOneByteMoreIsRefused) {
  for (uint8_t tail = 1; tail < 64; tail += 9) {
    SCOPED_TRACE(int(tail));
    const Drawn last = DrawRange(kStormWindow, 0, {5, tail});
    EXPECT_NE(GuestRange(last.address, last.length), nullptr);
    EXPECT_EQ(uint64_t(last.address) + last.length, GuestMemorySize());
    const Drawn over = DrawRange(kStormWindow, 0, {6, tail});
    EXPECT_EQ(GuestRange(over.address, over.length), nullptr);
  }
  for (uint32_t word : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const Drawn none = DrawRange(kStormWindow, 0,
                                 {7, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                  uint8_t(word >> 24)});
    EXPECT_EQ(GuestRange(none.address, none.length), nullptr) << word;
  }
  // Inside the window every word gives a range that ends inside it or at its end.
  for (uint32_t word : {0u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const Drawn in = DrawRange(kStormWindow + 0x40, 0,
                               {3, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                uint8_t(word >> 24)});
    EXPECT_LE(uint64_t(in.address) + in.length, uint64_t(kStormWindow) + kStormWindowBytes)
        << word;
  }
}

}  // namespace
}  // namespace qr
