/*
 * Feeds short JSON texts to Parse and hand-built values to Write, then pins down exact error
 * texts, decoded values and output bytes. ParseError turns a failed read into a string that can be
 * compared, and Same compares two parsed trees node by node. A number carries both its source text
 * and a double: writing goes by the text, while Unsigned is judged by the double. The round-trip
 * tests join both halves, since what Write produces has to parse again and come out unchanged.
 */
#include "modtool/formats/json.h"

#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/command_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace qr::modimport::json {
namespace {

// Numbers are compared by text, like strings, so 1.50e+3 and 1500 would differ although their
// doubles are equal. Members are compared by position, so two objects with the same keys in
// another order are unequal as well.
bool Same(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ValueKind::Null: return true;
    case ValueKind::Bool: return a.boolean == b.boolean;
    case ValueKind::Number:
    case ValueKind::String: return a.text == b.text;
    case ValueKind::Array:
      if (a.items.size() != b.items.size()) return false;
      for (size_t i = 0; i < a.items.size(); ++i)
        if (!Same(a.items[i], b.items[i])) return false;
      return true;
    case ValueKind::Object:
      if (a.members.size() != b.members.size()) return false;
      for (size_t i = 0; i < a.members.size(); ++i)
        if (a.members[i].first != b.members[i].first ||
            !Same(a.members[i].second, b.members[i].second))
          return false;
      return true;
  }
  // Reached when kind holds none of the values handled above; such a pair counts as unequal.
  return false;
}

// Gives the reader's error text, or "parsed" or "value changed", neither of which matches an
// expected error, so a wrong success shows up in the same comparison. The value starts as a marker
// string, so a partial result left behind by a failed read would be noticed.
std::string ParseError(const std::string& text) {
  Value v = Value::Str("untouched");
  std::string error;
  if (Parse(text, &v, &error)) return "parsed";
  // A failed read leaves the caller's value as it was.
  if (v.kind != ValueKind::String || v.text != "untouched") return "value changed";
  return error;
}

// The texts are std::string because some are built at run time, such as the deep nesting ones.
struct ErrorCase {
  std::string text;
  std::string error;
};

TEST(JsonReader, ReportsTheFirstFaultWithLineAndColumn) {
  // The outermost value is level 1 and 65 levels are allowed. The 66th bracket is therefore
  // refused at column 66. With 65 brackets and a number inside, the number is itself the 66th
  // level, so it is refused at the same column.
  const std::string deep66 = std::string(66, '[') + std::string(66, ']');
  const std::string number_at_65 = std::string(65, '[') + "1" + std::string(65, ']');
  // Columns start at 1 and count bytes: the three-byte mark before [1,] moves the fault from
  // column 4 to 7. A line ends at \n, so \r\n counts once. A repeated key is reported just past
  // its closing quote: in {"a":1,"a":2} the second key ends at column 10, which gives column 11.
  const ErrorCase cases[] = {
      {"", "line 1 col 1: a value was expected"},
      {"   ", "line 1 col 4: a value was expected"},
      {"[1,]", "line 1 col 4: a bad number"},
      {"{\"a\":1,}", "line 1 col 8: a string was expected"},
      {"{1:2}", "line 1 col 2: a string was expected"},
      {"{\"a\":1,\"a\":2}", "line 1 col 11: a key twice in one object"},
      {"{\"a\" 1}", "line 1 col 6: ':' was expected"},
      {"{\"a\"", "line 1 col 5: ':' was expected"},
      {"{\"a\":1 \"b\":2}", "line 1 col 8: ',' or '}' was expected"},
      {"{\"a\":1", "line 1 col 7: ',' or '}' was expected"},
      {"[1 2]", "line 1 col 4: ',' or ']' was expected"},
      {"[1", "line 1 col 3: ',' or ']' was expected"},
      {"[", "line 1 col 2: a value was expected"},
      {"01", "line 1 col 2: text after the value"},
      {"[1]x", "line 1 col 4: text after the value"},
      {"truex", "line 1 col 5: text after the value"},
      {"1 2", "line 1 col 3: text after the value"},
      {"-", "line 1 col 2: a bad number"},
      {"+1", "line 1 col 1: a bad number"},
      {".5", "line 1 col 1: a bad number"},
      {"1.", "line 1 col 3: a bad number"},
      {"1.e5", "line 1 col 3: a bad number"},
      {"1e", "line 1 col 3: a bad number"},
      {"1e+", "line 1 col 4: a bad number"},
      {"-x", "line 1 col 2: a bad number"},
      {"NaN", "line 1 col 1: a bad number"},
      {"Infinity", "line 1 col 1: a bad number"},
      {"]", "line 1 col 1: a bad number"},
      {"tru", "line 1 col 1: an unknown word"},
      {"[fals]", "line 1 col 2: an unknown word"},
      {"nul", "line 1 col 1: an unknown word"},
      {"nulL", "line 1 col 1: an unknown word"},
      {"\"abc", "line 1 col 5: an unfinished string"},
      {"\"a\tb\"", "line 1 col 4: a control character in a string"},
      {"\"a\nb\"", "line 2 col 1: a control character in a string"},
      {"\"\\", "line 1 col 3: an unfinished escape"},
      {"\"\\x\"", "line 1 col 4: an unknown escape"},
      {"\"\\U0041\"", "line 1 col 4: an unknown escape"},
      {"\"\\u12\"", "line 1 col 4: a short \\u escape"},
      {"\"\\u12G4\"", "line 1 col 7: a bad \\u escape"},
      {"\"\\uD83D\"", "line 1 col 8: a lone surrogate"},
      {"\"\\uD83D\\nabcd\"", "line 1 col 8: a lone surrogate"},
      {"\"\\uDE00\"", "line 1 col 8: a lone surrogate"},
      {"\"\\uD83D\\u0041\"", "line 1 col 14: a bad surrogate pair"},
      {"\"\\uD83D\\uZZZZ\"", "line 1 col 11: a bad \\u escape"},
      {"\"\\uD83D\\u00\"", "line 1 col 8: a lone surrogate"},  // under six bytes left
      {deep66, "line 1 col 66: nested too deeply"},
      {number_at_65, "line 1 col 66: nested too deeply"},
      {"{\n  \"a\": tru\n}", "line 2 col 8: an unknown word"},
      {"[\r\n1,\r\n]", "line 3 col 1: a bad number"},
      {"\xEF\xBB\xBF[1,]", "line 1 col 7: a bad number"},
      {"\xEF\xBB", "line 1 col 1: a bad number"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << "text: " << c.text;
}

TEST(JsonReader, FirstFaultWinsAndNoErrorTextIsAllowed) {
  Value v;
  // Neither the value nor the error pointer is required, on failure or on success, so Parse can
  // serve as a bare syntax check.
  EXPECT_FALSE(Parse("[1,", &v, nullptr));
  EXPECT_FALSE(Parse("[1,", nullptr, nullptr));
  EXPECT_TRUE(Parse("[1]", nullptr, nullptr));
  // A fault deep inside is reported, not the unwinding of its containers.
  EXPECT_EQ(ParseError("{\"a\":[{\"b\":tx}]}"), "line 1 col 12: an unknown word");
}

TEST(JsonReader, NestingLimit) {
  Value v;
  const std::string deep65 = std::string(65, '[') + std::string(65, ']');
  ASSERT_TRUE(Parse(deep65, &v));
  int depth = 0;
  // Each step goes into the first item, and the innermost array is empty, so 65 nested arrays take
  // 64 steps.
  for (const Value* p = &v; !p->items.empty(); p = &p->items[0]) ++depth;
  EXPECT_EQ(depth, 64);
  // Objects count the same way.
  std::string objects;
  // Each opener is 5 bytes long, so 65 of them fill columns 1 to 325 and the number lands on
  // column 326, at level 66.
  for (int i = 0; i < 65; ++i) objects += "{\"k\":";
  EXPECT_EQ(ParseError(objects + "1" + std::string(65, '}')), "line 1 col 326: nested too deeply");
  // Dropping the first 5 bytes removes one object. That leaves 64 objects with the number at level
  // 65, the deepest level allowed.
  EXPECT_TRUE(Parse(objects.substr(5) + "1" + std::string(64, '}'), &v));
}

TEST(JsonReader, StringsAndEscapes) {
  Value v;
  // The two halves join into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes
  // four bytes in UTF-8.
  ASSERT_TRUE(Parse("\"\\uD83D\\uDE00\"", &v));
  EXPECT_EQ(v.text, "\xF0\x9F\x98\x80");
  ASSERT_TRUE(Parse("\"\\ud800\\udc00\"", &v));
  EXPECT_EQ(v.text, "\xF0\x90\x80\x80");
  ASSERT_TRUE(Parse("\"\\u0000x\"", &v));
  // The explicit length keeps the leading NUL; built from a plain C string, the expected text
  // would be empty.
  EXPECT_EQ(v.text, std::string("\0x", 2));
  ASSERT_TRUE(Parse("\"\\u00e9\\u20AC\\u007f\"", &v));
  EXPECT_EQ(v.text, "\xC3\xA9\xE2\x82\xAC\x7F");
  ASSERT_TRUE(Parse("\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", &v));
  EXPECT_EQ(v.text, "\"/\\\b\f\n\r\t");
  // Raw bytes 80-FF and 7F pass unchecked, through reading and writing.
  ASSERT_TRUE(Parse("\"\x80\xFF\xC3\x7F\"", &v));
  EXPECT_EQ(v.text, "\x80\xFF\xC3\x7F");
  EXPECT_EQ(Write(v), "\"\x80\xFF\xC3\x7F\"\n");
  // The byte order mark is skipped, and white space may follow it before the value.
  ASSERT_TRUE(Parse("\xEF\xBB\xBF {\"k\": null}", &v));
  EXPECT_EQ(v.kind, ValueKind::Object);
}

TEST(JsonReader, NumbersKeepTheirText) {
  struct NumberCase {
    const char* text;
    double number;
  };
  const NumberCase cases[] = {{"-0", -0.0},    {"0.5", 0.5},     {"1E+2", 100.0},
                              {"10e-3", 0.01}, {"1.50e+3", 1500}, {"-12", -12}};
  for (const NumberCase& c : cases) {
    Value v;
    ASSERT_TRUE(Parse(c.text, &v)) << c.text;
    EXPECT_EQ(v.kind, ValueKind::Number);
    // The text check is what tells -0 from 0, since the double comparison below treats the two
    // zeros as equal.
    EXPECT_EQ(v.text, c.text);
    EXPECT_DOUBLE_EQ(v.number, c.number);
    EXPECT_EQ(Write(v), std::string(c.text) + "\n");
  }
  Value big;
  ASSERT_TRUE(Parse("1e999", &big));
  // The value is beyond the range of a double, yet reading succeeds. Writing uses the kept text,
  // so nothing is lost.
  EXPECT_TRUE(big.number > 1e308);
  EXPECT_EQ(Write(big), "1e999\n");
}

TEST(JsonValue, UnsignedLookup) {
  Value v;
  ASSERT_TRUE(Parse(R"({"half": 1.5, "neg": -1, "over": 9007199254740994, "text": "5",
      "max": 9007199254740992, "rounds": 9007199254740993, "zero": -0, "exp": 1e2,
      "flag": true, "inf": 1e999})",
                    &v));
  // The fallback 7 is the true value of none of the keys, so a 7 means the lookup refused.
  // Fractions, negatives, strings, booleans, infinity and absent keys are refused, as are doubles
  // above 2^53 = 9007199254740992. The text ending in 993 rounds to 2^53 as a double, so it is
  // accepted with that value.
  const struct {
    const char* key;
    uint64_t want;
  } cases[] = {{"half", 7},      {"neg", 7},
               {"over", 7},      {"text", 7},
               {"max", 9007199254740992ull}, {"rounds", 9007199254740992ull},
               {"zero", 0},      {"exp", 100},
               {"flag", 7},      {"inf", 7},
               {"missing", 7}};
  for (const auto& c : cases) EXPECT_EQ(v.Unsigned(c.key, 7), c.want) << c.key;
  EXPECT_EQ(Value::Arr().Unsigned("x", 3), 3u);

  Value top = Value::Obj();
  // Num keeps all 20 digits for writing, but the number lies above 2^53, so Unsigned gives the
  // fallback.
  top.Set("n", Value::Num(UINT64_MAX));
  EXPECT_EQ(top.Unsigned("n", 9), 9u);
  EXPECT_EQ(Write(top), "{\n  \"n\": 18446744073709551615\n}\n");
  EXPECT_EQ(Write(Value::Num(0)), "0\n");
}

TEST(JsonValue, GetStringSetPush) {
  // A default Value is null; Set still stores a member in it that Get can find.
  Value v;
  // Repeated keys never come from the reader; built by hand, Get finds the first.
  v.Set("a", Value::Str("x"));
  // Added straight to members because Set would replace the existing "a" instead of adding a
  // second one.
  v.members.emplace_back("a", Value::Str("second"));
  EXPECT_EQ(v.Get("a")->text, "x");
  EXPECT_EQ(v.String("a", "fb"), "x");
  v.Set("n", Value::Num(3));
  EXPECT_EQ(v.String("n", "fb"), "fb");
  EXPECT_EQ(v.String("none", "fb"), "fb");
  // Keys are compared over their full length, so "a" followed by a NUL is a different key from
  // "a".
  EXPECT_EQ(v.Get(std::string("a\0", 2)), nullptr);
  EXPECT_EQ(Value::Str("s").Get("a"), nullptr);

  Value o = Value::Obj();
  o.Set("first", Value::Num(1));
  o.Set("second", Value::Num(2));
  // Setting an existing key replaces its value in place: the size stays 2 and "first" keeps
  // position 0.
  o.Set("first", Value::Str("again"));
  ASSERT_EQ(o.members.size(), 2u);
  EXPECT_EQ(o.members[0].first, "first");
  EXPECT_EQ(o.members[0].second.text, "again");

  Value arr = Value::Arr();
  arr.Push(Value::Num(1));
  // Set on an array turns it into an object, and the item pushed before does not appear in the
  // output. Push on an object, below, does the reverse.
  arr.Set("k", Value::Bool(true));
  EXPECT_EQ(arr.kind, ValueKind::Object);
  EXPECT_EQ(Write(arr), "{\n  \"k\": true\n}\n");

  Value obj = Value::Obj();
  obj.Set("k", Value::Num(1));
  obj.Push(Value());
  EXPECT_EQ(obj.kind, ValueKind::Array);
  EXPECT_EQ(Write(obj), "[\n  null\n]\n");
}

TEST(JsonWriter, ExactLayout) {
  Value v = Value::Obj();
  // Set returns a pointer to the stored value. Both pushes through it come before the next Set,
  // which adds a member and could move the stored ones.
  Value* a = v.Set("a", Value::Arr());
  a->Push(Value::Num(1));
  a->Push(Value::Num(2));
  v.Set("b", Value::Obj());
  EXPECT_EQ(Write(v), "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}\n");

  EXPECT_EQ(Write(Value::Arr()), "[]\n");
  EXPECT_EQ(Write(Value()), "null\n");
  Value n;
  n.kind = ValueKind::Number;  // a number with no text
  EXPECT_EQ(Write(n), "0\n");

  const std::string raw = std::string("\"\\\b\t\n\f\r\x01\x1f/\x7f\x80", 12) + std::string(1, '\0');
  EXPECT_EQ(Write(Value::Str(raw)),
            "\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\x80\\u0000\"\n");
  Value keyed = Value::Obj();
  keyed.Set("a\"b\x1b", Value::Bool(false));
  EXPECT_EQ(Write(keyed), "{\n  \"a\\\"b\\u001b\": false\n}\n");
}

TEST(JsonWriter, RoundTrips) {
  const std::string text = R"({"schema": 1, "name": "Caf\u00e9 \"mod\"", "list": [[], {}, [true, false,
    null, -0, 1.50e+3], {"z": 1, "a": {"deep": ["\ud83d\ude00", "tab\there"]}}], "": ""})";
  Value first;
  ASSERT_TRUE(Parse(text, &first));
  const std::string written = Write(first);
  Value second;
  std::string error;
  ASSERT_TRUE(Parse(written, &second, &error)) << error;
  EXPECT_TRUE(Same(first, second));
  EXPECT_EQ(Write(second), written);
  ASSERT_EQ(second.members.size(), 4u);
  // Index 3 is the object with "z" before "a"; members keep the order they were read in and are
  // not sorted.
  EXPECT_EQ(second.members[2].second.items[3].members[0].first, "z");
}

// python3's json module writes this same layout with indent=2; a text it writes must read and write
// back byte for byte.
TEST(JsonWriter, MatchesAnIndependentWriter) {
  QR_REQUIRE_TOOLS("python3");
  const char* script =
      "python3 -c 'import json,sys; sys.stdout.write(json.dumps({\"id\": \"m\", \"n\": [1, 2.5, "
      "-3, {}, []], \"s\": \"a\\u0001\\tb\\\"/\", \"nested\": {\"t\": True, \"f\": False, "
      "\"z\": None, \"u\": \"\\u00e9\"}}, indent=2, ensure_ascii=False))'";
  std::string text;
  ASSERT_TRUE(testing::CommandOutput(script, &text));
  // json.dumps ends without a newline, whereas Write ends its output with one.
  text += "\n";
  Value v;
  std::string error;
  ASSERT_TRUE(Parse(text, &v, &error)) << error;
  EXPECT_EQ(Write(v), text);
}

TEST(JsonReader, ManyMembersStillRefuseRepeatedKeys) {
  std::string text = "{";
  // The text stays open after a trailing comma, so each check below completes it with its own last
  // member.
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  Value v;
  ASSERT_TRUE(Parse(text + "\"last\": 0}", &v));
  EXPECT_EQ(v.members.size(), 101u);
  EXPECT_EQ(v.Unsigned("k99", 0), 99u);
  std::string error;
  // Repeats an early key, and further down one from the middle, with 100 members already read. The
  // search ignores the line and column in front of the message.
  EXPECT_FALSE(Parse(text + "\"k7\": 0}", &v, &error));
  EXPECT_NE(error.find("a key twice in one object"), std::string::npos) << error;
  EXPECT_FALSE(Parse(text + "\"k40\": 0}", &v, &error));
  EXPECT_NE(error.find("a key twice in one object"), std::string::npos) << error;
}

}  // namespace
}  // namespace qr::modimport::json
