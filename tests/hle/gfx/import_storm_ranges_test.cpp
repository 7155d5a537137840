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
      {"short: the word modulo the bytes left", kStormWindow + 0x100, {0, 0x10, 0, 0, 0},
       kStormWindow + 0x100, 0x10},
      {"short: an address outside the window is taken into it", 0x02345678, {2, 5, 0, 0, 0},
       kStormWindow + 0x5678, 5},
      {"up to the window's end: past the short bound", kStormWindow + 0x100,
       {8, 0x00, 0x50, 0, 0}, kStormWindow + 0x100, 0x5000},
      {"exactly to the window's end", end - 0x20, {9}, end - 0x20, 0x20},
      {"a few bytes at the address drawn", 0x00200000, {10, 70}, 0x00200000, 6},
      {"the last bytes of guest memory", 0, {12, 3}, uint32_t(memory - 48), 48},
      {"one byte past guest memory", 0, {13, 3}, uint32_t(memory - 48), 49},
      {"a length no range has", kStormWindow, {14, 1, 0, 0, 0}, kStormWindow, 0x02000001},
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
    const Drawn last = DrawRange(kStormWindow, 0, {12, tail});
    EXPECT_NE(GuestRange(last.address, last.length), nullptr);
    EXPECT_EQ(uint64_t(last.address) + last.length, GuestMemorySize());
    const Drawn over = DrawRange(kStormWindow, 0, {13, tail});
    EXPECT_EQ(GuestRange(over.address, over.length), nullptr);
  }
  for (uint32_t word : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const Drawn none = DrawRange(kStormWindow, 0,
                                 {15, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                  uint8_t(word >> 24)});
    EXPECT_EQ(GuestRange(none.address, none.length), nullptr) << word;
  }
  // Inside the window every word gives a range that ends inside it or at its end, a short one
  // at most 4,096 bytes.
  for (uint32_t word : {0u, 0xFFFu, 0x1000u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const std::vector<uint8_t> bytes = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                        uint8_t(word >> 24)};
    for (uint32_t address : {kStormWindow + 0x40, kStormWindow + kStormWindowBytes - 0x30}) {
      for (uint8_t form : {uint8_t(3), uint8_t(8)}) {
        std::vector<uint8_t> drawn = {form};
        drawn.insert(drawn.end(), bytes.begin(), bytes.end());
        const Drawn in = DrawRange(address, 0, drawn);
        EXPECT_LE(uint64_t(in.address) + in.length, uint64_t(kStormWindow) + kStormWindowBytes)
            << word << " form " << int(form);
        if (form == 3) EXPECT_LE(in.length, 4096u) << word;
      }
    }
  }
}

}  // namespace
}  // namespace qr
