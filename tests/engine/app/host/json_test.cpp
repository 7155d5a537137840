/*
 * Holds the JSON reader and writer to exact results, down to the byte offset in an error text.
 * Failing inputs run through Parse from a table that pairs each with its full message, and
 * successful ones are checked through the Value tree and its accessors. ParseWith adds a Rules
 * argument and reports through a Failure struct instead of a string. LineAndColumn and
 * AppendString are called directly, without a parse. No state is shared between the tests.
 */
#include "engine/app/host/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orvo::app::json {
namespace {

using Kind = Value::Kind;

// Nested(2) gives "[[]]". With the closing half present, a depth within the limit is a complete
// document, so Nested can serve both the refused depth of 34 and the accepted depth of 33.
std::string Nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

TEST(JsonTest, EveryReasonWithItsOffset) {
  struct Case {
    // std::string rather than a plain pointer, because one case has a NUL byte inside the text and
    // needs its length of 4 given explicitly.
    std::string text;
    const char* error;
  } cases[] = {
      {"", "a value was expected at byte 0"},
      {"  ", "a value was expected at byte 2"},
      {"[1, ", "a value was expected at byte 4"},
      {"1 2", "text after the value at byte 2"},
      {"[1,]", "a bad number at byte 3"},
      {"{,}", "a string was expected at byte 1"},
      {"{\"a\",1}", "':' was expected at byte 4"},
      {"{\"a\" 1}", "':' was expected at byte 5"},
      {"{\"a\"", "':' was expected at byte 4"},
      {"{\"a\":1,}", "a string was expected at byte 7"},
      {"[1 2]", "',' or ']' was expected at byte 3"},
      {"[1", "',' or ']' was expected at byte 2"},
      {"{\"a\":1 \"b\":2}", "',' or '}' was expected at byte 7"},
      {"{\"a\":1", "',' or '}' was expected at byte 6"},
      {Nested(34), "nested too deeply at byte 33"},
      {"[" + std::string(33, '[') , "nested too deeply at byte 33"},
      {"tru", "an unknown word at byte 0"},
      {"[fals]", "an unknown word at byte 1"},
      {"nul", "an unknown word at byte 0"},
      {"trux", "an unknown word at byte 0"},
      {"truex", "text after the value at byte 4"},
      {"[truex]", "',' or ']' was expected at byte 5"},
      {"-", "a bad number at byte 1"},
      {"1e", "a bad number at byte 2"},
      {"1-2", "a bad number at byte 3"},
      {"--1", "a bad number at byte 3"},
      {"x", "a bad number at byte 0"},
      {"[1, x]", "a bad number at byte 4"},
      {"\"abc", "an unfinished string at byte 4"},
      {"\"ab\\", "an unfinished escape at byte 4"},
      {"\"a\tb\"", "a control character inside a string at byte 3"},
      {std::string("\"a\0\"", 4), "a control character inside a string at byte 3"},
      {"\"\\x\"", "an unknown escape at byte 3"},
      {"\"\\u12\"", "a short \\u escape at byte 3"},
      {"\"\\u12", "a short \\u escape at byte 3"},
      {"\"\\u12G4\"", "a bad \\u escape at byte 6"},
      {"\"\\uD800\"", "a lone surrogate at byte 7"},
      {"\"\\uD800xxxxxx\"", "a lone surrogate at byte 7"},
      {"\"\\uD800\\u0041\"", "a bad surrogate pair at byte 13"},
      {"\"\\uD800\\uZZZZ\"", "a bad \\u escape at byte 10"},
      {"\xEF\xBB\xBF{}", "a bad number at byte 0"},
      {"\f1", "a bad number at byte 0"},
  };
  for (const auto& c : cases) {
    Value v;
    // Bool and "unchanged" are markers set before the call, so a write to the value's kind shows
    // up, as does a failure that forgets to set the message.
    v.kind = Kind::Bool;
    std::string error = "unchanged";
    EXPECT_FALSE(Parse(c.text, &v, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(v.kind, Kind::Bool) << "out is left alone: " << c.text;
    // The error pointer is optional: the same input must fail without a place to put the reason.
    EXPECT_FALSE(Parse(c.text, &v, nullptr));
  }
}

TEST(JsonTest, ReadsValuesAndTree) {
  Value v;
  std::string error = "unchanged";
  // Whitespace around the document is accepted, including the CR, LF and tab after the closing
  // brace. The name "a" appears twice on purpose, which plain Parse allows.
  ASSERT_TRUE(Parse(" {\"a\": [1, -2.5e1, true, false, null, \"s\"], \"b\": {}, \"a\": 7, \"c\": []}\r\n\t",
                    &v, &error));
  EXPECT_EQ(error, "unchanged");
  ASSERT_EQ(v.kind, Kind::Object);
  // Names stay in reading order and a repeated one is kept, so keys has four entries here and
  // Field has to choose between the two named "a".
  ASSERT_EQ(v.keys, (std::vector<std::string>{"a", "b", "a", "c"}));
  const Value* a = v.Field("a");  // the first of two
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->kind, Kind::Array);
  ASSERT_EQ(a->items.size(), 6u);
  EXPECT_EQ(a->items[0].number, 1.0);
  EXPECT_EQ(a->items[1].number, -25.0);
  EXPECT_TRUE(a->items[2].flag);
  EXPECT_EQ(a->items[3].kind, Kind::Bool);
  EXPECT_FALSE(a->items[3].flag);
  EXPECT_EQ(a->items[4].kind, Kind::Null);
  EXPECT_EQ(a->items[5].text, "s");
  EXPECT_EQ(v.Field("b")->kind, Kind::Object);
  // Names are matched with regard to case. A missing name gives a null pointer, and so does asking
  // an array for a field, so callers must test the result before using it.
  EXPECT_EQ(v.Field("A"), nullptr);
  EXPECT_EQ(a->Field("a"), nullptr);  // not an object

  // The deepest nesting that still reads; one more bracket is refused at its own offset, byte 33.
  // The Value still holds the object from above, so this also parses into one that is already
  // filled.
  ASSERT_TRUE(Parse(Nested(33), &v, nullptr));
  // Numbers strtod takes that strict JSON would not: a leading plus, leading zeros, bare stops.
  for (const char* text : {"+1", "007", "1.", ".5", "1E+2"}) EXPECT_TRUE(Parse(text, &v, nullptr)) << text;
  // Too large for a double, yet not an error: strtod returns infinity on overflow, which passes
  // the comparison with 1e308.
  ASSERT_TRUE(Parse("1e999", &v, nullptr));
  EXPECT_TRUE(v.number > 1e308);
}

// Surrogate pairs join into one code point: D800 with DC00 is U+10000, four bytes of UTF-8. A low
// surrogate on its own is accepted and becomes three bytes, unlike a lone high one, which is an
// error. Raw bytes above 0x7F pass through without being checked as UTF-8.
TEST(JsonTest, StringEscapesAndUtf8) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", "\"/\\\b\f\n\r\t"},
      {"\"\\uD800\\uDC00\"", "\xF0\x90\x80\x80"},
      {"\"\\udbff\\udfff\"", "\xF4\x8F\xBF\xBF"},
      {"\"\\uDC00\"", "\xED\xB0\x80"},
      {"\"\\u0000\"", std::string(1, '\0')},
      {"\"\\u00e9\\u20AC\"", "\xC3\xA9\xE2\x82\xAC"},
      {"\"\xFF\x80 raw\"", "\xFF\x80 raw"},
  };
  for (const auto& c : cases) {
    Value v;
    ASSERT_TRUE(Parse(c.text, &v, nullptr)) << c.text;
    EXPECT_EQ(v.kind, Kind::String);
    EXPECT_EQ(v.text, c.bytes) << c.text;
  }
}

// Strings are read with the base taken from their prefix, so "0x10" is 16 and "010" is 8. Leading
// space is skipped but anything left over after the digits rejects the value. A number loses its
// fraction, and one too large gives UINT64_MAX. The string "-1" also gives UINT64_MAX, while the
// number -1 is refused.
TEST(JsonTest, TypedAccessorsAndU64) {
  Value v;
  ASSERT_TRUE(Parse(R"({"hex": "0x10", "oct": "010", "dec": "42", "junk": "12ab", "empty": "",
                       "neg": -1, "frac": 2.9, "big": 1e30, "minus": "-1", "huge": "99999999999999999999999",
                       "spaced": " 5", "trail": "5 ", "t": true, "n": null, "s": "text", "num": 3})",
                    &v, nullptr));
  struct Case {
    const char* key;
    uint64_t want;
  } cases[] = {
      {"hex", 16}, {"oct", 8}, {"dec", 42}, {"junk", 77}, {"empty", 77}, {"neg", 77},
      {"frac", 2}, {"big", UINT64_MAX}, {"minus", UINT64_MAX}, {"huge", UINT64_MAX},
      {"spaced", 5}, {"trail", 77}, {"t", 77}, {"n", 77}, {"missing", 77},
  };
  // 77 is the fallback and no case could produce it by reading, so seeing it means the field was
  // missing or did not convert.
  for (const auto& c : cases) EXPECT_EQ(v.U64(c.key, 77), c.want) << c.key;
  uint64_t out = 5;
  // On failure ToU64 leaves the output as it was, which lets a caller preload a default.
  EXPECT_FALSE(ToU64(*v.Field("neg"), &out));
  EXPECT_EQ(out, 5u);

  EXPECT_EQ(v.Text("s"), "text");
  EXPECT_EQ(v.Text("num"), "");
  EXPECT_EQ(v.Text("missing"), "");
  EXPECT_TRUE(v.Flag("t", false));
  EXPECT_TRUE(v.Flag("n", true));     // null gives the fallback
  EXPECT_FALSE(v.Flag("num", false)); // so does a number
  EXPECT_EQ(v.Num("num", 0), 3.0);
  EXPECT_EQ(v.Num("s", -1), -1.0);
}

TEST(JsonTest, LargeArrayReadsInOnePass) {
  std::string text = "[";
  // The decimal digits are placed after "0x", so they are read as hex: the last element is
  // "0x119999", which is 0x119999 and not 119999.
  for (int i = 0; i < 20000; ++i) text += (i ? ",\"0x" : "\"0x") + std::to_string(100000 + i) + "\"";
  text += "]";
  Value v;
  ASSERT_TRUE(Parse(text, &v, nullptr));
  ASSERT_EQ(v.items.size(), 20000u);
  uint64_t last = 0;
  ASSERT_TRUE(ToU64(v.items.back(), &last));
  EXPECT_EQ(last, 0x119999u);
}

// Unique names are checked against every earlier name, however many: past the scanned few the
// check goes through an index, which must still see the names read before it was built.
TEST(JsonTest, UniqueNamesInALargeObject) {
  Rules unique;
  unique.unique_names = true;
  // Builds k0 up to k(members-1), each followed by a comma, then the chosen last name. object(40,
  // "k39") therefore repeats the name directly before it, and "k40" is the first unused one.
  auto object = [](int members, const std::string& last) {
    std::string text = "{";
    for (int i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + "\"" + last + "\":0}";
  };
  struct Case {
    int members;
    std::string last;
    bool reads;
  } const cases[] = {
      {40, "k3", false},   // named before the index was built
      {40, "k39", false},  // named after it
      {40, "k40", true},
      {5000, "k4999", false},
      {5000, "fresh", true},
  };
  for (const Case& c : cases) {
    const std::string text = object(c.members, c.last);
    Value v;
    Failure failure;
    EXPECT_EQ(ParseWith(unique, text, &v, &failure), c.reads) << c.members << " " << c.last;
    if (c.reads) {
      EXPECT_EQ(v.keys.size(), size_t(c.members) + 1);
    } else {
      EXPECT_EQ(failure.fault, Fault::kNamedTwice);
      // The text ends in :0} and so size minus 3 is the colon that follows the closing quote.
      EXPECT_EQ(failure.offset, text.size() - 3);  // just after the repeated name
    }
  }
}

TEST(JsonTest, LineAndColumnAndStringForms) {
  EXPECT_EQ(LineAndColumn("ab\ncd", 4), "line 2 col 2");
  EXPECT_EQ(LineAndColumn("", 0), "line 1 col 1");
  std::string out;
  // The length of 8 is counted by hand and must change with the literal. Byte 0x01 is escaped,
  // while 0x7F and the UTF-8 bytes are written as they are.
  AppendString(std::string("a\"\\\n\x01\x7F\xC3\xA9", 8), &out);
  EXPECT_EQ(out, "\"a\\\"\\\\\\n\\u0001\x7F\xC3\xA9\"");
  out.clear();
  // With the third argument true, bytes above 0x7F are escaped one at a time, not per character,
  // so the two bytes of one letter become two escapes.
  AppendString("\xC3\xA9", &out, true);
  EXPECT_EQ(out, "\"\\u00c3\\u00a9\"");
}

}  // namespace
}  // namespace orvo::app::json
