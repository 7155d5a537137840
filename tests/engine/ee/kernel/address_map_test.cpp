#include "engine/ee/kernel/address_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace orvo::ee {
namespace {

// A register handler that notes every access and answers reads with its own id.
class Recording : public MmioHandler {
 public:
  explicit Recording(uint64_t id) : id_(id) {}
  uint64_t Read(uint32_t address, uint32_t size) override {
    reads.push_back(address);
    return id_;
  }
  void Write(uint32_t address, uint32_t size, uint64_t value) override {
    writes.push_back({address, value});
  }
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint64_t>> writes;

 private:
  uint64_t id_;
};

class GuestMap : public ::testing::Test {
 protected:
  GuestMap() : map_(ram_, scratchpad_), router_(fallback_), mem_{&ram_, &map_, &router_} {}
  enum Target { kNone, kRam, kScratch, kIo, kBios, kExtraLow, kExtraHigh };
  // Where a translated pointer lands, and at which offset.
  std::pair<Target, uint64_t> Where(const uint8_t* p) {
    auto in = [&](const uint8_t* base, uint64_t size) { return p >= base && p < base + size; };
    if (p == nullptr) return {kNone, 0};
    if (in(ram_.begin(), ram_.size())) return {kRam, uint64_t(p - ram_.begin())};
    if (in(scratchpad_.Pointer(0, 0), Scratchpad::kSize)) return {kScratch, uint64_t(p - scratchpad_.Pointer(0, 0))};
    if (in(map_.hardware_registers(), AddressMap::kIoSize)) return {kIo, uint64_t(p - map_.hardware_registers())};
    if (in(map_.bios(), AddressMap::kBiosSize)) return {kBios, uint64_t(p - map_.bios())};
    if (in(extra_low_, sizeof extra_low_)) return {kExtraLow, uint64_t(p - extra_low_)};
    if (in(extra_high_, sizeof extra_high_)) return {kExtraHigh, uint64_t(p - extra_high_)};
    return {kNone, ~0ull};
  }

  MainMemory ram_;
  Scratchpad scratchpad_;
  AddressMap map_;
  Recording fallback_{0xFA11};
  MmioRouter router_;
  FastMem mem_;
  uint8_t extra_low_[0x1000] = {};
  uint8_t extra_high_[0x1000] = {};
};

TEST_F(GuestMap, TranslateReachesEachMemoryThroughItsWindowsAndMirrors) {
  map_.RegisterExtraRegion(0x1E000000, 0x1000, extra_high_, "high");
  map_.RegisterExtraRegion(0x02000000, 0x1000, extra_low_, "low");
  struct Case {
    uint32_t address;
    uint64_t count;
    Target target;
    uint64_t offset;
  };
  const Case cases[] = {
      {0x70003FFC, 4, kScratch, 0x3FFC},  // the scratchpad's last word
      {0x70003FFE, 4, kNone, 0},
      {0xF0000010, 4, kScratch, 0x10},
      {0x1000F200, 4, kIo, 0xF200},
      {0x1000FFFE, 4, kNone, 0},
      {0x10010000, 4, kNone, 0},  // past the "io" window, no other window there
      {0x80100000, 4, kRam, 0x100000},
      {0x00100000, 4, kRam, 0x100000},
      {0x20100000, 4, kRam, 0x100000},
      {0xA0100000, 4, kRam, 0x100000},
      {0x01FFFFFC, 4, kRam, 0x1FFFFFC},
      {0x01FFFFFE, 4, kNone, 0},
      {0x00000000, 0x2000000, kRam, 0},
      {0x00000001, 0x2000000, kNone, 0},
      {0x00000000, 0xFFFFFFFFFFFFFFFFull, kNone, 0},  // counts that would wrap the sum
      {0x00000001, 0xFFFFFFFFFFFFFFFFull, kNone, 0},
      {0x70000001, 0xFFFFFFFFFFFFFFFFull, kNone, 0},
      {0x1000F200, 0xFFFFFFFFFFFFFFFFull, kNone, 0},
      {0xBFC00010, 0xFFFFFFFFFFFFFFFFull, kNone, 0},
      {0xBFC00010, 4, kBios, 0x10},
      {0x9FC00010, 4, kBios, 0x10},
      {0x1FC00010, 4, kBios, 0x10},   // through the "bios" window
      {0xBFFFFFFC, 4, kBios, 0x3FFFFC},
      {0xBFFFFFFE, 4, kNone, 0},
      {0x9E000800, 4, kExtraHigh, 0x800},
      {0xBE000800, 4, kExtraHigh, 0x800},
      {0x1E000800, 4, kNone, 0},  // the hardware windows decide, and none holds it
      {0x9E000FFE, 4, kNone, 0},  // the region holds the address but not the count
      {0x02000000, 4, kExtraLow, 0},
      {0x82000000, 4, kExtraLow, 0},
      {0xA2000000, 4, kExtraLow, 0},
      {0x03000000, 4, kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.address << " count " << c.count);
    const auto [target, offset] = Where(map_.Translate(c.address, c.count));
    EXPECT_EQ(target, c.target);
    if (c.target != kNone) {
      EXPECT_EQ(offset, c.offset);
    }
  }
}

TEST_F(GuestMap, InRegionNeedsTheWholeRange) {
  const AddressMap::Region region{0x1000, 0x100, extra_low_, "r"};
  EXPECT_EQ(AddressMap::InRegion(region, 0x1000, 0x100), extra_low_);
  EXPECT_EQ(AddressMap::InRegion(region, 0x10FC, 4), extra_low_ + 0xFC);
  EXPECT_EQ(AddressMap::InRegion(region, 0x10FD, 4), nullptr);
  EXPECT_EQ(AddressMap::InRegion(region, 0x0FFF, 1), nullptr);
  EXPECT_EQ(AddressMap::InRegion(region, 0x1100, 0), nullptr);
  const AddressMap::Region top{0xFFFFFF00, 0x100, extra_low_, "top"};
  EXPECT_EQ(AddressMap::InRegion(top, 0xFFFFFFFC, 4), extra_low_ + 0xFC);
  EXPECT_EQ(AddressMap::InRegion(top, 0xFFFFFFFC, 5), nullptr);
  EXPECT_EQ(AddressMap::InRegion(top, 0xFFFFFFFC, ~0ull), nullptr);
}

TEST_F(GuestMap, TheLaterOfTwoRangesOverOneAddressHandlesIt) {
  Recording first(1), second(2);
  router_.Register(0x10003000, 0x100, first, "first");
  router_.Register(0x10003000, 0x100, second, "second");
  EXPECT_EQ(router_.Read(0x10003010, 4), 2u);
  router_.Write(0x100030FC, 4, 0x55);
  EXPECT_TRUE(first.writes.empty());
  ASSERT_EQ(second.writes.size(), 1u);
  EXPECT_EQ(second.writes[0].second, 0x55u);
  EXPECT_FALSE(router_.first_miss().recorded);
  // A range at the top of the address space: its end is computed without wrapping.
  Recording top(3);
  router_.Register(0xFFFFFF00, 0x100, top, "top");
  EXPECT_EQ(router_.Read(0xFFFFFFFC, 4), 3u);
}

TEST_F(GuestMap, UnhandledAccessesRecordOnePagePerPageAndTheFirstMiss) {
  EXPECT_EQ(router_.Read(0x10003004, 4), 0xFA11u);
  EXPECT_EQ(router_.Read(0x100030F0, 4), 0xFA11u);
  router_.Write(0x10004000, 4, 0x77);
  EXPECT_EQ(router_.unhandled_pages(), (std::set<uint32_t>{0x10003000, 0x10004000}));
  const MmioRouter::Miss& miss = router_.first_miss();
  EXPECT_TRUE(miss.recorded);
  EXPECT_FALSE(miss.was_write);
  EXPECT_EQ(miss.address, 0x10003004u);
  EXPECT_EQ(miss.size, 4u);
  EXPECT_EQ(miss.value, 0u);
  EXPECT_EQ(fallback_.reads, (std::vector<uint32_t>{0x10003004, 0x100030F0}));
  EXPECT_EQ(fallback_.writes.size(), 1u);
}

TEST_F(GuestMap, GuestWordAndByteAccess) {
  Recording gs(0x1234);
  router_.Register(0x12000000, 0x2000, gs, "gs");
  uint8_t* ram = ram_.begin();
  const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
  std::memcpy(ram + 0x1FFFFFC, word, 4);
  // RAM words and their mirrors, little-endian.
  EXPECT_EQ(mem_.Read32(0x01FFFFFC), 0x12345678u);
  EXPECT_EQ(mem_.Read32(0x81FFFFFC), 0x12345678u);
  // Three bytes in RAM and one beyond: not a RAM access; nothing translates it.
  EXPECT_EQ(mem_.Read32(0x01FFFFFD), 0u);
  mem_.Write32(0x01FFFFFD, 0xFFFFFFFF);
  EXPECT_EQ(ram[0x1FFFFFD], 0x56);
  // A byte access reaches the last byte of RAM.
  EXPECT_EQ(mem_.Read8(0x01FFFFFF), 0x12);
  mem_.Write8(0xA1FFFFFF, 0x99);
  EXPECT_EQ(ram[0x1FFFFFF], 0x99);
  // Hardware registers go to the router; the GS window too.
  EXPECT_EQ(mem_.Read32(0x1000F230), 0xFA11u);
  mem_.Write32(0x12001FFC, 0xABCD);
  ASSERT_EQ(gs.writes.size(), 1u);
  EXPECT_EQ(gs.writes[0], (std::pair<uint32_t, uint64_t>{0x12001FFC, 0xABCD}));
  EXPECT_EQ(mem_.Read8(0x12000001), 0x34u);  // the handler's value, cut to a byte
  // The rest through the map: the scratchpad and the BIOS.
  mem_.Write32(0x70000010, 0xCAFEF00D);
  EXPECT_EQ(mem_.Read32(0x70000010), 0xCAFEF00Du);
  EXPECT_EQ(mem_.Read8(0x70000013), 0xCA);
  mem_.Write8(0xBFC00000, 7);
  EXPECT_EQ(map_.bios()[0], 7);
  // No memory behind an address: reads 0, writes dropped.
  mem_.Write32(0x03000000, 1);
  EXPECT_EQ(mem_.Read32(0x03000000), 0u);
  EXPECT_EQ(mem_.Read8(0x03000000), 0u);
}

TEST(GuestMapUnbound, AFastMemWithoutMemoriesReadsZero) {
  FastMem none;
  none.Write32(0x100, 5);
  none.Write8(0x10000000, 5);
  EXPECT_EQ(none.Read32(0x100), 0u);
  EXPECT_EQ(none.Read32(0x10000000), 0u);
  EXPECT_EQ(none.Read8(0x70000000), 0u);
}

}  // namespace
}  // namespace orvo::ee
