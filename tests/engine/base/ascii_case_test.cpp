#include "engine/base/ascii_case.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace orvo::ascii {
namespace {

// Only A-Z and a-z change: UTF-8, Latin-1 bytes and punctuation are kept whatever the locale says.
TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  struct Case {
    std::string text, lower, upper;
  };
  const Case cases[] = {
      {"SLUS_200.00;1", "slus_200.00;1", "SLUS_200.00;1"},
      {"cdrom0:\\Zorbi", "cdrom0:\\zorbi", "CDROM0:\\ZORBI"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},  // UTF-8 "Été"
      {"\xC9\xE9@[`{", "\xC9\xE9@[`{", "\xC9\xE9@[`{"},                 // Latin-1 and the neighbours of A-Z, a-z
      {std::string("a\0B", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  std::setlocale(LC_ALL, "C.UTF-8");
  for (const Case& c : cases) {
    EXPECT_EQ(Lower(c.text), c.lower) << c.text;
    EXPECT_EQ(Upper(c.text), c.upper) << c.text;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(AsciiCase, EqualNoCase) {
  EXPECT_TRUE(EqualNoCase("ZORBI.BH", "zorbi.bh"));
  EXPECT_TRUE(EqualNoCase("", ""));
  EXPECT_FALSE(EqualNoCase("zorbi.bh", "zorbi.b"));
  EXPECT_FALSE(EqualNoCase("\xC9", "\xE9"));  // Latin-1 capital and small E acute: not ASCII letters
  EXPECT_FALSE(EqualNoCase("@", "`"));        // 0x40 and 0x60 differ by the case bit only
}

}  // namespace
}  // namespace orvo::ascii
