#pragma once
// A strict JSON reader for the disc tables and region maps: one value per text, nothing after it,
// at most 33 nested containers, exact escapes. The first problem is reported as one line with
// the byte offset where reading stopped. Reader only.

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::app::json {

struct Value {
  enum class Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

  Kind kind = Kind::Null;
  bool flag = false;               // a Bool's value
  double number = 0.0;             // a Number's value
  std::string text;                // a String's decoded bytes (may hold NUL bytes)
  std::vector<Value> items;        // Array elements, or Object member values, in document order
  std::vector<std::string> keys;   // Object member names, parallel to items (duplicates kept)

  // The first member of that exact name (byte for byte), or null when this is not an Object or
  // has no such member.
  const Value* Field(const char* name) const;
  // The member's text when it is a String, else "".
  std::string Text(const char* name) const;
  // The member's flag when it is a Bool, else the fallback.
  bool Flag(const char* name, bool fallback) const;
  // The member's number when it is a Number, else the fallback.
  double Num(const char* name, double fallback) const;
  // The member read by ToU64, else the fallback.
  uint64_t U64(const char* name, uint64_t fallback) const;
};

// Reads the whole text as one value. On success moves it into `out` and leaves `error` alone; on
// failure leaves `out` alone and writes "<reason> at byte <offset>" (or "text after the value at
// byte <offset>") into `error` when given.
bool Parse(const std::string& text, Value* out, std::string* error);

// The unsigned number a value stands for: a Number of zero or more, truncated (2^64 or more gives
// 2^64 - 1); or a non-empty String that strtoull (base 0: 0x hex, leading 0 octal) consumes
// whole, values beyond the range giving 2^64 - 1. Anything else does not read (false, `out`
// untouched).
bool ToU64(const Value& value, uint64_t* out);

}  // namespace orvo::app::json
