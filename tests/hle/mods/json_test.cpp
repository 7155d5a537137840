/*
 * Feeds literal texts to json::Parse and checks what comes back: the error message with its
 * position for refused texts, and the kind, number, text and members of the Value for accepted
 * ones. Parse returns whether it succeeded and fills two output pointers, the value and the error,
 * and either may be left out. The last test reads members through the Unsigned and String getters,
 * which return a fallback instead of failing.
 */
#include "hle/mods/json.h"

#include <gtest/gtest.h>

#include <string>

namespace qr {
namespace {

using json::Value;

// Nested(2, "1") gives "[[1]]". The depth must not be negative, because the cast to size_t would
// turn it into a huge length.
std::string Nested(int depth, const std::string& inside = "") {
  return std::string(size_t(depth), '[') + inside + std::string(size_t(depth), ']');
}

// Columns count bytes from 1, so a three-byte mark and two spaces put the missing value at column
// 6. Some errors point just past what they refuse: the repeated name ends at column 10 and is
// reported at 11. A CR LF pair ends one line, not two.
TEST(ModJson, EveryMessageWithItsLineAndColumn) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 1 col 1: a value expected"},
      {"\xEF\xBB\xBF  ", "line 1 col 6: a value expected"},
      {"[1,]", "line 1 col 4: a value expected"},
      {"{\"a\":1,}", "line 1 col 8: a member name (a string) expected"},
      {"{,}", "line 1 col 2: a member name (a string) expected"},
      {"{\"a\":1,\"a\":2}", "line 1 col 11: a member named twice"},
      {"{\"a\" 1}", "line 1 col 6: ':' expected"},
      {"{\"a\":1 2}", "line 1 col 8: ',' or '}' expected"},
      {"[1 2]", "line 1 col 4: ',' or ']' expected"},
      {"[truex]", "line 1 col 6: ',' or ']' expected"},
      {"012", "line 1 col 2: text after the value"},
      {"truex", "line 1 col 5: text after the value"},
      {"nul", "line 1 col 1: unknown literal"},
      {"-", "line 1 col 2: a digit expected"},
      {"-x", "line 1 col 2: a digit expected"},
      {"1.", "line 1 col 3: a digit expected after '.'"},
      {"1e+", "line 1 col 4: a digit expected in the exponent"},
      {"1e999", "line 1 col 6: a number out of range"},
      {"+1", "line 1 col 1: a value expected"},
      {"x", "line 1 col 1: a value expected"},
      {"\"\\uDE00\"", "line 1 col 8: a lone surrogate"},
      {"\"\\uD83D \"", "line 1 col 8: a lone surrogate"},
      {"\"\\uD83D\\u0041\"", "line 1 col 14: a lone surrogate"},
      {"\"\\u12\"", "line 1 col 4: \\u needs four hex digits"},
      {"\"\\u12G4\"", "line 1 col 7: \\u needs four hex digits"},
      {"\"\\x\"", "line 1 col 4: an unknown escape"},
      {"\"a\tb\"", "line 1 col 4: a control character inside a string"},
      {"\"abc", "line 1 col 5: an unterminated string"},
      {"\"ab\\", "line 1 col 5: an unterminated string"},
      {Nested(65, "1"), "line 1 col 66: nested too deeply"},
      {"{\n \"a\": [\n    x]}", "line 3 col 5: a value expected"},
      {"[1,\r\n 2,\r\n ]", "line 3 col 2: a value expected"},
  };
  for (const Case& c : cases) {
    Value out;
    out.kind = Value::Kind::Bool;
    std::string error;
    EXPECT_FALSE(json::Parse(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_FALSE(json::Parse(c.text, nullptr, nullptr)) << c.text;
  }
}

// The innermost of 65 arrays must be empty here: a value inside it would be the 66th level, which
// the table above expects to be refused.
TEST(ModJson, ReadsStrictDocuments) {
  Value v;
  std::string error;
  ASSERT_TRUE(json::Parse(Nested(65), &v, &error)) << error;  // 65 containers, the innermost empty
  ASSERT_TRUE(json::Parse("\xEF\xBB\xBF {\"n\": 1E2, \"f\": 1.50e3, \"z\": -0, \"tiny\": 1e-400}", &v, &error))
      << error;
  EXPECT_EQ(v.Get("n")->number, 100.0);
  // A number keeps its spelling next to its value, so 1E2 reads as 100.0 and still gives back
  // "1E2".
  EXPECT_EQ(v.Get("n")->text, "1E2");
  EXPECT_EQ(v.Get("f")->text, "1.50e3");
  EXPECT_EQ(v.Get("tiny")->number, 0.0);  // an underflow is accepted

  struct Text {
    const char* json;
    // A std::string and not a char pointer, since one case holds a zero byte and needs its length
    // of 3 given explicitly.
    std::string bytes;
  } strings[] = {
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"\"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\"", "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"},  // raw UTF-8 as is
      {"\"a\\u0000b\"", std::string("a\0b", 3)},
      {"\"\\/\\\\\\\"\\n\"", "/\\\"\n"},
  };
  // The first case joins two surrogate escapes into one code point, U+1F600, which takes four
  // bytes in UTF-8.
  for (const Text& s : strings) {
    ASSERT_TRUE(json::Parse(s.json, &v, &error)) << s.json << ": " << error;
    EXPECT_EQ(v.text, s.bytes) << s.json;
  }
}

TEST(ModJson, TheOutputIsResetBeforeReading) {
  Value v;
  ASSERT_TRUE(json::Parse("{\"a\": 1}", &v));
  ASSERT_FALSE(json::Parse("[", &v));
  EXPECT_EQ(v.Get("a"), nullptr);
  ASSERT_TRUE(json::Parse("null", &v));
  EXPECT_EQ(v.kind, Value::Kind::Null);
  EXPECT_TRUE(v.keys.empty() && v.items.empty());
}

// Every whole number up to 2^53 = 9007199254740992 fits a double exactly. The "over" case is 2
// above it, because 1 above would round back to the limit when read as a double.
TEST(ModJson, UnsignedTakesWholeNumbersUpToTwoToThe53) {
  Value v;
  ASSERT_TRUE(json::Parse(R"({"frac": 1.5, "neg": -1, "over": 9007199254740994, "top": 9007199254740992,
                       "zero": -0, "text": "5", "five": 5, "exp": 2e3})",
                    &v));
  struct Case {
    const char* key;
    uint64_t want;
  } cases[] = {
      {"frac", 77}, {"neg", 77},  {"over", 77}, {"top", 9007199254740992ull},
      {"zero", 0},  {"text", 77}, {"five", 5},  {"exp", 2000},
      {"absent", 77},
  };
  // No member holds 77, so a result of 77 can only be the fallback.
  for (const Case& c : cases) EXPECT_EQ(v.Unsigned(c.key, 77), c.want) << c.key;
  EXPECT_EQ(v.String("text", "x"), "5");
  // The number 5 keeps its text "5", yet String takes only string members and returns the
  // fallback.
  EXPECT_EQ(v.String("five", "x"), "x");
  Value array;
  ASSERT_TRUE(json::Parse("[5]", &array));
  EXPECT_EQ(array.Unsigned("0", 7), 7u);  // not an object
}

}  // namespace
}  // namespace qr
