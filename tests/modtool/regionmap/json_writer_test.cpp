#include "modtool/regionmap/json_writer.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(Text(J::Number(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(Text(J::Array()), "[]");
  EXPECT_EQ(Text(J::Object()), "{}");
  J odd;
  odd.kind = 9;
  EXPECT_EQ(Text(odd), "");
  J list = J::Object();
  list.Add("pointers", J::Array());
  EXPECT_EQ(Text(list), "{\n \"pointers\": []\n}");
}

TEST(RegionMapJson, EscapesStrings) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\tc\"d", "\"a\\nb\\tc\\\"d\""},
      {"\b\f\r\\/", "\"\\b\\f\\r\\\\/\""},
      {std::string("\x1F\x01", 2), "\"\\u001f\\u0001\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"\x7F", "\"\x7F\""},
      {"\xE9", "\"\\u00e9\""},
      {"\xC3\xA9", "\"\\u00c3\\u00a9\""},  // one escape per byte
  };
  for (const auto& [in, expected] : cases) {
    std::string out = "x";
    DumpString(in, &out);
    EXPECT_EQ(out, "x" + expected);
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
  std::string indented;
  Dump(J::Array().Push(J::Number(1)), 2, &indented);
  EXPECT_EQ(indented, "[\n   1\n  ]");
}

}  // namespace
}  // namespace orvo::app
