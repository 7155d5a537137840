#include "modtool/regionmap/data_tokens.h"

#include <gtest/gtest.h>

#include <cstring>

#include "modtool/regionmap/code_map.h"
#include "tests/modtool/regionmap/mips_words.h"

namespace orvo::app {
namespace {

constexpr uint32_t kData = 0x00200000;

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); }

// .text 0x00100000 (8 words), .data 0x00200000 (0x400 bytes of words and texts), and a load of
// 0x100 bytes without file bytes at 0x00300000: load_end is 0x00300100.
struct DataImage {
  std::vector<uint8_t> bytes;
  Elf elf;
};

// `words` go to 0x00200200 on.
void MakeImage(DataImage* image, const std::vector<uint32_t>& words = {}) {
  std::vector<uint8_t> d(0x400, 0);
  for (size_t i = 0; i < words.size(); ++i) Put32(d, 0x200 + 4 * i, words[i]);
  PutText(d, 0x100, "abcd");
  PutText(d, 0x110, "\t\r\n\t");
  PutText(d, 0x120, std::string(63, 'x'));
  PutText(d, 0x160, std::string(64, 'y'));
  PutText(d, 0x1A0, "ab\x7F");
  PutText(d, 0x1B0, "ab\x80");
  PutText(d, 0x1C0, "abc");
  Put32(d, 0x1E0, kData + 0x2041);  // a record that begins with a pointer: "A  " and a zero
  PutText(d, 0x3FD, "abc");  // the last three bytes
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(32, 0)}, {".data", 1, 3, kData, d}};
  layout.loads = {{1, 0, 0x00300000, 0, 0x100}};
  image->bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  ASSERT_TRUE(image->elf.Parse(image->bytes, nullptr));
  ASSERT_EQ(image->elf.load_end, 0x00300100u);
}

TEST(DataTokens, WordsAndTails) {
  EXPECT_TRUE(Words({}).empty());
  EXPECT_EQ(Words({1, 2, 3, 4, 5, 6}), (std::vector<uint64_t>{0x04030201, kTailToken + 0x0605}));
  EXPECT_EQ(Words({0x61, 0x62, 0x63}), (std::vector<uint64_t>{0x10000636261ull}));
  DataImage image;
  ASSERT_NO_FATAL_FAILURE(MakeImage(&image));
  EXPECT_TRUE(DataTokens(image.elf, kData, 0, IdentityTranslation{}).empty());
  EXPECT_EQ(DataTokens(image.elf, kData + 0x3FC, 4, IdentityTranslation{}), (std::vector<uint64_t>{0x63626100}));
  EXPECT_EQ(DataTokens(image.elf, kData + 0x3FD, 3, IdentityTranslation{}), (std::vector<uint64_t>{0x10000636261ull}));
  // Past the file bytes the range reads as zeros.
  EXPECT_EQ(DataTokens(image.elf, kData + 0x3FC, 8, IdentityTranslation{}), (std::vector<uint64_t>{0x63626100, 0}));
}

TEST(DataTokens, ClassifiesWords) {
  struct Case {
    const char* what;
    uint32_t word;
    uint64_t token;  // 0: a string token
  };
  const Case cases[] = {
      {"a pointer to \"abcd\"", kData + 0x100, 0x1083EE0724DDull},
      {"a pointer to tab, CR, LF, tab", kData + 0x110, 0},
      {"three characters are not a text", kData + 0x1C0, kDataPointerToken},
      {"a record that begins with a pointer", kData + 0x1E0, kDataPointerToken},
      {"a 63-character text", kData + 0x120, 0},
      {"a pointer to a zero byte", kData + 0x103, kDataPointerToken},
      {"64 printable bytes without a zero", kData + 0x160, kDataPointerToken},
      {"a text holding 0x7F", kData + 0x1A0, kDataPointerToken},
      {"a text holding 0x80", kData + 0x1B0, kDataPointerToken},
      {"memory without file bytes", 0x00300010, kDataPointerToken},
      {"load_end", 0x00300100, kDataPointerToken},
      {"past load_end", 0x00300101, 0x00300101},
      {"below load_start", 0x000FFFFC, 0x000FFFFC},
      {"a plain word", 0x12345678, 0x12345678},
      {"a code address (identity)", 0x00100008, kCodePointerToken + 0x00100008},
  };
  std::vector<uint32_t> words;
  for (const Case& c : cases) words.push_back(c.word);
  DataImage image;
  ASSERT_NO_FATAL_FAILURE(MakeImage(&image, words));
  const std::vector<uint64_t> tokens = DataTokens(image.elf, kData + 0x200, uint32_t(4 * words.size()), IdentityTranslation{});
  ASSERT_EQ(tokens.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    if (cases[i].token == 0) {
      EXPECT_EQ(tokens[i] & ~0xFFFFFFFFFFull, kStringToken) << cases[i].what;
    } else {
      EXPECT_EQ(tokens[i], cases[i].token) << cases[i].what;
    }
  }
  EXPECT_NE(tokens[1], tokens[2]);
}

TEST(DataTokens, TranslatesCodePointers) {
  DataImage pal_image;
  ASSERT_NO_FATAL_FAILURE(MakeImage(&pal_image));
  // The other release: its text at 0x00100100, words 0-7 of .data pointing into it.
  std::vector<uint8_t> d(0x40, 0);
  for (uint32_t i = 0; i < 8; ++i) Put32(d, 4 * i, 0x00100100 + 4 * i);
  Put32(d, 0x20, 0x00100102);  // inside a word
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100100, std::vector<uint8_t>(32, 0)}, {".data", 1, 3, kData, d}};
  const std::vector<uint8_t> other_bytes = qr::fixtures::WriteMipsElf(layout).bytes;
  Elf other;
  ASSERT_TRUE(other.Parse(other_bytes, nullptr));

  CodeMap map;
  map.pal = &pal_image.elf;
  map.other = &other;
  map.pal_functions = {0x00100000, 0x00100010};
  map.pal_function_set = {0x00100000, 0x00100010};
  map.pal_to_other = {0, 1, 2, 3, 5, -1, -1, -1};  // F = 0x00100010 (word 4) has other word 5
  map.other_to_pal = {0, 1, 2, 3, 6, 4, -1, 7};

  const OtherTranslation translate{&map};
  EXPECT_EQ(translate(0x00100100), 0x00100000u);  // a PAL function start
  EXPECT_EQ(translate(0x00100110), 0x00100010u);  // word 4 maps to F + 8; F's counterpart 4 bytes on: snapped
  EXPECT_EQ(translate(0x00100118), kNoAddress);   // no PAL word
  EXPECT_EQ(translate(0x00100102), 0x00100002u);  // the offset inside the word is kept
  EXPECT_EQ(translate(0x00100120), kNoAddress);   // outside the other text
  map.pal_to_other[4] = 3;                        // F's counterpart now 4 bytes before the pointer
  EXPECT_EQ(translate(0x00100110), 0x00100018u);
  map.pal_to_other[4] = 5;

  const std::vector<uint64_t> tokens = DataTokens(other, kData, 0x24, translate);
  ASSERT_EQ(tokens.size(), 9u);
  EXPECT_EQ(tokens[0], kCodePointerToken + 0x00100000);
  EXPECT_EQ(tokens[4], kCodePointerToken + 0x00100010);
  EXPECT_EQ(tokens[6], kUnplacedCodeToken + 0x00100118);
  EXPECT_EQ(tokens[8], kCodePointerToken + 0x00100002);
}

}  // namespace
}  // namespace orvo::app
