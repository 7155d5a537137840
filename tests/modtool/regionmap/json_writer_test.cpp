/*
 * Checks the exact text that Dump and DumpString append for J values, since the layout itself is
 * part of what is tested. Scalars, empty containers and escapes are compared with literals, while
 * UTF-8 names also go through json::Parse to show that writer and reader agree. The nesting test
 * fixes member order, indentation and the independence of a copied value.
 */
#include "modtool/regionmap/json_writer.h"

#include <gtest/gtest.h>

#include "engine/app/host/json.h"

namespace orvo::app {
namespace {

std::string Text(const J& value) {
  std::string out;
  Dump(value, 0, &out);
  return out;
}

TEST(RegionMapJson, WritesScalarsAndEmptyContainers) {
  EXPECT_EQ(Text(J()), "null");
  EXPECT_EQ(Text(J::Bool(true)), "true");
  EXPECT_EQ(Text(J::Bool(false)), "false");
  EXPECT_EQ(Text(J::Number(-1)), "-1");
  EXPECT_EQ(Text(J::Number(0)), "0");
  // The lowest int64_t has no positive counterpart, so a writer that printed a minus sign and then
  // the negated value would overflow here.
  EXPECT_EQ(Text(J::Number(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Text(J::Array()), "[]");
  EXPECT_EQ(Text(J::Object()), "{}");
  // A kind outside the known ones writes nothing, not even null.
  J odd;
  odd.kind = 9;
  EXPECT_EQ(Text(odd), "");
  J list = J::Object();
  list.Add("pointers", J::Array());
  EXPECT_EQ(Text(list), "{\n \"pointers\": []\n}");
}

TEST(RegionMapJson, EscapesStrings) {
  const struct {
    const char* label;
    std::string in, expected;
  } cases[] = {
      {"short escapes", "a\nb\tc\"d", "\"a\\nb\\tc\\\"d\""},
      {"more short escapes", "\b\f\r\\/", "\"\\b\\f\\r\\\\/\""},
      {"controls", std::string("\x1F\x01", 2), "\"\\u001f\\u0001\""},
      {"NUL", std::string(1, '\0'), "\"\\u0000\""},
      {"DEL", "\x7F", "\"\\u007f\""},
      {"two bytes", "Caf\xC3\xA9", "\"Caf\xC3\xA9\""},
      {"three bytes", "\xE9\x83\xA8\xE5\xB1\x8B", "\"\xE9\x83\xA8\xE5\xB1\x8B\""},
      {"four bytes", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"a lone Latin-1 byte", "\xE9", "\"\\u00e9\""},
      {"a lone continuation", "a\x80" "b", "\"a\\u0080b\""},
      {"cut at the end", "\xE6\x97", "\"\\u00e6\\u0097\""},
      {"cut by ASCII", "\xE6\x97z", "\"\\u00e6\\u0097z\""},
      {"overlong", "\xC0\xAF", "\"\\u00c0\\u00af\""},
      {"overlong of three", "\xE0\x80\xAF", "\"\\u00e0\\u0080\\u00af\""},
      {"a surrogate", "\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"a bad byte before a good sequence", "\xFF\xC3\xA9", "\"\\u00ff\xC3\xA9\""},
  };
  for (const auto& c : cases) {
    // Text already in the buffer must survive, because DumpString appends.
    std::string out = "x";
    DumpString(c.in, &out);
    EXPECT_EQ(out, "x" + c.expected) << c.label;
  }
}

// Names in UTF-8 come back from the map's reader byte for byte.
TEST(RegionMapJson, Utf8NamesRoundTrip) {
  const std::string names[] = {"Caf\xC3\xA9", "\xE9\x83\xA8\xE5\xB1\x8B_east", "\xF0\x9F\x98\x80"};
  for (const std::string& name : names) {
    J root = J::Object();
    root.Add(name, J::String(name));
    std::string text;
    Dump(root, 0, &text);
    json::Value value;
    std::string error;
    ASSERT_TRUE(json::Parse(text, &value, &error)) << error;
    ASSERT_EQ(value.keys.size(), 1u);
    EXPECT_EQ(value.keys[0], name);
    EXPECT_EQ(value.Text(name.c_str()), name);
  }
}

TEST(RegionMapJson, NestsByOneBlankAndKeepsOrder) {
  J inner = J::Object();
  inner.Add("b", J::Number(2)).Add("b", J::Number(3));  // a repeated key is written twice
  J list = J::Array();
  list.Push(std::move(inner)).Push(J::String("s"));
  J root = J::Object();
  root.Add("schema", J::Number(2)).Add("kind", J::String("region-map")).Add("list", std::move(list));
  J copy = root;  // deep
  // Changes the original after the copy, so the 2 expected below would read 5 if the two shared
  // their members.
  root.members[0].second.number = 5;
  EXPECT_EQ(Text(copy),
            "{\n"
            " \"schema\": 2,\n"
            " \"kind\": \"region-map\",\n"
            " \"list\": [\n"
            "  {\n"
            "   \"b\": 2,\n"
            "   \"b\": 3\n"
            "  },\n"
            "  \"s\"\n"
            " ]\n"
            "}");
  // The depth applies to the lines after the first: at depth 2 the item gets three blanks and the
  // closing bracket two, but the opening bracket none, which suits a value written after its key.
  std::string indented;
  Dump(J::Array().Push(J::Number(1)), 2, &indented);
  EXPECT_EQ(indented, "[\n   1\n  ]");
}

}  // namespace
}  // namespace orvo::app
