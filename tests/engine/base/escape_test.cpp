/*
 * Feeds EscapeControls a table of byte strings and compares the whole output, so both what is
 * escaped and what passes unchanged are pinned.
 */
#include "engine/base/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Valid UTF-8 passes, but a sequence that is malformed or encodes a C1 control is escaped byte by
// byte: the cut-off E2 82 becomes \xe2\x82, while the complete E2 82 AC stays.
TEST(EscapeControls, ControlBytesAreWrittenOutAndTextIsKept) {
  struct Case {
    const char* label;
    std::string in, out;
  };
  const Case cases[] = {
      {"plain ASCII", "ZORBI_VELKORN SLUS_200.00;1", "ZORBI_VELKORN SLUS_200.00;1"},
      {"empty", "", ""},
      {"a terminal escape sequence", "A\x1b]0;owned\x07Z", "A\\x1b]0;owned\\x07Z"},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"UTF-8 letters kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
      {"a C1 control in UTF-8 (CSI)", "x\xc2\x9b" "2J", "x\\xc2\\x9b2J"},
      {"a bare C1 byte", "x\x9b" "2J", "x\\x9b2J"},
      {"a cut-off character", "ab\xe2\x82", "ab\\xe2\\x82"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(orvo::text::EscapeControls(c.in), c.out) << c.label;
}

}  // namespace
