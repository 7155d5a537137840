#include "hle/app/diag_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qr::diag {
namespace {

TEST(MemHash, SpecFields) {
  struct Case {
    const char* text;
    uint64_t from, to, kib, start, length;
  };
  const Case cases[] = {
      {"10-20@4:1000+200", 10, 20, 4, 0x1000, 0x200},
      {"5", 5, 0, 1024, 0, 0},
      {"1-2@0", 1, 2, 1, 0, 0},
      {"1-2:ff", 1, 2, 1024, 0xff, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const MemHashSpec s = ParseMemHash(c.text);
    EXPECT_EQ(s.from, c.from);
    EXPECT_EQ(s.to, c.to);
    EXPECT_EQ(s.kib, c.kib);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.length, c.length);
  }
}

TEST(MemHash, ChunksOfWholeWords) {
  std::vector<uint8_t> memory(4096, 0);
  const uint32_t word = 0x01020304;
  std::memcpy(&memory[1024], &word, 4);
  // Two chunks of 1 KiB from 0x400: the first holds the word, the second only zeros; the span's
  // length 0x801 leaves a last byte that is no whole word.
  const MemHashSpec spec = ParseMemHash("3-4@1:400+801");
  uint32_t first = 0x811C9DC5u;
  first = (first ^ word) * 16777619u;
  for (int i = 1; i < 256; ++i) first = (first ^ 0) * 16777619u;
  uint32_t zeros = 0x811C9DC5u;
  for (int i = 0; i < 256; ++i) zeros = (zeros ^ 0) * 16777619u;
  char want[96];
  std::snprintf(want, sizeof want, "[qr.memhash] b 3: %08x %08x %08x\n", first, zeros, 0x811C9DC5u);
  EXPECT_EQ(MemHashLine(spec, 3, memory.data(), memory.size()), want);
  EXPECT_EQ(MemHashLine(spec, 5, memory.data(), memory.size()), "");
  EXPECT_EQ(MemHashLine(spec, 3, nullptr, 0), "");
  // A span past the memory is clipped to its end.
  EXPECT_EQ(MemHashLine(ParseMemHash("0-0@4:c00+100000"), 0, memory.data(), memory.size()).size(),
            std::string("[qr.memhash] b 0: 00000000\n").size());
}

TEST(MemDump, LinesOfSixteenWordsInsideMemory) {
  std::vector<uint8_t> memory(256, 0);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i);
  const std::string text = MemDumpLines(ParseMemDump("7:48+20"), 7, memory.data(), memory.size());
  EXPECT_EQ(text.rfind("[qr.memdump] b 7 0x00000040: 43424140 47464544", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_EQ(MemDumpLines(ParseMemDump("7:c0+1000"), 7, memory.data(), memory.size()).size(),
            text.size());  // the last whole line only
  EXPECT_EQ(MemDumpLines(ParseMemDump("7:48+20"), 8, memory.data(), memory.size()), "");
}

}  // namespace
}  // namespace qr::diag
