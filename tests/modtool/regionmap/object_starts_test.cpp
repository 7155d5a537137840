#include "modtool/regionmap/object_starts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/elf_writer.h"

namespace orvo::app {
namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ObjectStarts, GathersStartsInTheWindow) {
  // .text 0x00100000-0x00100040, .data 0x00200000 (0x100), .rodata 0x00200100 (0x23: a tail),
  // .sdata 0x00200200 (0x10), .sbss 0x00200210, .bss 0x00200300.
  std::vector<uint8_t> data(0x100, 0), rodata(0x23, 0), sdata(0x10, 0);
  std::memcpy(&data[0x81], "abcd", 4);   // after a zero byte
  std::memcpy(&data[0x90], "xabcd", 5);  // 0x91: a letter before
  std::memcpy(&data[0xA1], "ab\x80", 3);  // 0xA1: a byte above 0x7F
  std::memset(&data[0xB0], 'q', 0x50);   // 0xB1: no zero within 64 bytes
  Put32(data, 0x00, 0x00200081);  // a text start: kept
  Put32(data, 0x04, 0x00200091);  // not kept
  Put32(data, 0x08, 0x002000A1);  // not kept
  Put32(data, 0x0C, 0x00200085);  // an empty text: not kept
  Put32(data, 0x10, 0x00200040);  // an aligned pointer: kept
  Put32(data, 0x14, 0x00100010);  // into the text: never
  Put32(data, 0x18, 0x00200400);  // outside the window
  Put32(data, 0x1C, 0x002000B1);  // no zero within 64 bytes: not kept
  Put32(rodata, 0x00, 0x00200044);
  rodata[0x20] = 0x48, rodata[0x21] = 0x00, rodata[0x22] = 0x20;  // a tail that would read 0x00200048
  Put32(sdata, 0x00, 0x00200033);  // odd, but a symbol: kept without the text test
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(0x40, 0)},
                   {".data", 1, 3, 0x00200000, data},
                   {".rodata", 1, 2, 0x00200100, rodata},
                   {".sdata", 1, 3, 0x00200200, sdata},
                   {".sbss", 8, 3, 0x00200210, {}, 0x10},
                   {".bss", 8, 3, 0x00200300, {}, 0x100}};
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, nullptr));
  const std::vector<uint32_t> refs = {0x00200020, 0x00200020, 0x001FFFFC, 0x00200400};
  const std::vector<uint32_t> symbols = {0x00200033, 0x00200050, 0x00100000, 0x00200400};
  EXPECT_EQ(ObjectStarts(elf, refs, symbols, 0x00200000, 0x00200400),
            (std::vector<uint32_t>{0x00200000, 0x00200020, 0x00200033, 0x00200040, 0x00200044, 0x00200050,
                                   0x00200081, 0x00200100, 0x00200200, 0x00200210, 0x00200300}));
  EXPECT_EQ(ObjectStarts(elf, refs, symbols, 0x00200400, 0x00200400), std::vector<uint32_t>{});
}

TEST(ObjectStarts, WithoutInitialisedData) {
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(0x40, 0)},
                   {".vutext", 1, 6, 0x00200000, std::vector<uint8_t>(0x10, 0x20)},
                   {".bss", 8, 3, 0x00200100, {}, 0x100}};
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf elf;
  ASSERT_TRUE(elf.Parse(bytes, nullptr));
  EXPECT_EQ(ObjectStarts(elf, {0x00200008}, {0x00200004}, 0x00200000, 0x00200200),
            (std::vector<uint32_t>{0x00200000, 0x00200004, 0x00200008, 0x00200100}));
}

TEST(ObjectStarts, PairWritesTwoAddressTexts) {
  const J pair = Pair(0x100000, 0xFF);
  ASSERT_EQ(pair.kind, uint32_t(J::kArray));
  ASSERT_EQ(pair.items.size(), 2u);
  EXPECT_EQ(pair.items[0].string, "0x00100000");
  EXPECT_EQ(pair.items[1].string, "0x000000FF");
  std::string text;
  Dump(Pair(0xDEADBEEF, 0), 0, &text);
  EXPECT_EQ(text, "[\n \"0xDEADBEEF\",\n \"0x00000000\"\n]");
}

}  // namespace
}  // namespace orvo::app
