#pragma once
// The region map's JSON writer: a write-only value tree kept in insertion order and its text, one
// member or element a line, each level one blank deeper, pure ASCII (every control byte but DEL and
// every byte above 0x7F escaped as \u00XX). It is not the mod tool's JSON (modtool/formats/json.h):
// that one reads and writes mod files in its own fixed layout, this one writes the map's layout.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::app {

struct JMember;

struct J {
  enum Kind : uint32_t { kNull = 0, kBool = 1, kNumber = 2, kString = 3, kArray = 4, kObject = 5 };

  uint32_t kind = kNull;
  uint8_t boolean = 0;
  int64_t number = 0;
  std::string string;
  std::vector<J> items;
  std::vector<JMember> members;  // in the order added; keys may repeat

  static J Bool(bool value);
  static J Number(int64_t value);
  static J String(std::string value);
  static J Array();
  static J Object();

  // Appends to `items` (the caller made this an array) and answers this value.
  J& Push(J value);
  // Appends the member, even when the key is there already, and answers this value.
  J& Add(const std::string& key, J value);
};

// An object's member: a named struct rather than std::pair, so that J is complete where the vector
// of members is instantiated (every compiler accepts the recursive type so).
struct JMember {
  std::string first;  // the key
  J second;           // the value
};

// Appends the value's text, its nested lines indented from `indent` blanks.
void Dump(const J& value, int indent, std::string* out);
// Appends the JSON string of the bytes.
void DumpString(std::string_view text, std::string* out);

}  // namespace orvo::app
