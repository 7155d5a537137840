#pragma once
// The mod tool's JSON: one value type, the strict reader of the shared core (engine/app/host/json.h)
// naming the first fault in the mod tool's words with its line and column, and a writer with one
// fixed layout. Objects keep their members in insertion order, so a
// written file lists its keys in the order the program set them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qr::modimport::json {

enum class ValueKind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// A plain value: copies are deep, nothing is shared. Strings and keys are byte strings kept exactly
// as read or given (no UTF-8 check, NUL allowed). A number keeps its text beside its double, and the
// writer writes the text, so numbers round-trip as spelled and 64-bit integers keep every digit.
struct Value {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  // Defined where Value is complete, so the member vector of pairs never sees an incomplete type.
  Value();
  ~Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;

  static Value Str(std::string_view bytes);
  static Value Num(uint64_t n);
  static Value Bool(bool b);
  static Value Arr();
  static Value Obj();

  // The first member of exactly this key; null when this is no object or has no such member.
  const Value* Get(std::string_view key) const;
  Value* Get(std::string_view key);
  // The member's bytes when it exists and is a string, else the fallback.
  std::string String(std::string_view key, std::string_view fallback) const;
  // The member's number when it is a whole number from 0 to 2^53 inclusive, else the fallback.
  uint64_t Unsigned(std::string_view key, uint64_t fallback) const;

  // Makes this an object if it is not one (members emptied), then replaces the member of this key in
  // place or appends it. The pointer stays valid until the members next change.
  Value* Set(std::string_view key, Value value);
  // Makes this an array if it is not one (items emptied), then appends.
  Value* Push(Value value);
};

// Reads exactly one JSON value (an optional UTF-8 byte-order mark first). On failure `out` is left
// untouched and `error`, when given, reads "line L col C: <reason>" for the first fault.
bool Parse(std::string_view text, Value* out, std::string* error = nullptr);

// The value in the fixed layout: one member or element per line, two spaces per level, "[]" and "{}"
// for empty containers, a line feed at the end.
std::string Write(const Value& value);

}  // namespace qr::modimport::json
