#pragma once
// The one JSON core of both programs: a strict reader and the writers' string form. One value per
// text, nothing after it, a depth limit, exact escapes; the first problem is reported once, as a
// fault and the byte offset where it was found. Three sets of rules read with it: the disc tables
// and region maps (Parse below: at most 33 nested containers, numbers as strtod reads them,
// repeated member names kept, the fault written with its byte offset), the game program's mod
// descriptions (qr::json, hle/mods/json.h: strict JSON numbers, unique member names, a byte-order
// mark skipped, 65 levels, the fault written with its line and column) and the mod tool's files
// (modtool/formats/json.h, with its own words for the faults). Texts are outside input and only
// bounded by their callers' limits on the text's size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::app::json {

struct Value {
  enum class Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

  Kind kind = Kind::Null;
  bool flag = false;               // a Bool's value
  double number = 0.0;             // a Number's value
  std::string text;                // a String's decoded bytes (may hold NUL bytes), or a Number's
                                   // source text exactly as written (1.50e3 keeps its six bytes)
  std::vector<Value> items;        // Array elements, or Object member values, in document order
  std::vector<std::string> keys;   // Object member names, parallel to items

  // The first member of that exact name (byte for byte), or null when this is not an Object or
  // has no such member.
  const Value* Get(std::string_view name) const;
  const Value* Field(const char* name) const { return name ? Get(name) : nullptr; }
  // The member's text when it is a String, else the fallback.
  std::string String(std::string_view name, std::string_view fallback) const;
  std::string Text(const char* name) const { return name ? String(name, "") : std::string(); }
  // The member's flag when it is a Bool, else the fallback.
  bool Flag(const char* name, bool fallback) const;
  // The member's number when it is a Number, else the fallback.
  double Num(const char* name, double fallback) const;
  // The member read by ToU64, else the fallback.
  uint64_t U64(const char* name, uint64_t fallback) const;
  // The member's number when it is a whole number from 0 to 2^53 inclusive (-0 gives 0), else
  // the fallback (a String member too).
  uint64_t Unsigned(std::string_view name, uint64_t fallback) const;
};

// What stopped a read. Each set of rules words these itself.
enum class Fault : uint8_t {
  kNone,
  kTextAfter,          // anything but white space after the value
  kTooDeep,            // a value at the depth limit or deeper
  kValueExpected,      // the end of the text where a value must begin (any byte: strict rules)
  kNameExpected,       // an object member that does not begin with a quotation mark
  kNamedTwice,         // a repeated member name (unique_names only)
  kColonExpected,
  kCommaOrBrace,
  kCommaOrBracket,
  kControlCharacter,   // a byte below 0x20 inside a string
  kLoneSurrogate,      // a high surrogate without a follower (or a lone low one, strict rules)
  kBadSurrogatePair,   // a high surrogate followed by a unit that is not a low one
  kUnknownEscape,
  kUnfinishedString,
  kUnfinishedEscape,   // a backslash as the text's last byte
  kShortHex,           // fewer than four bytes after \u
  kBadHex,             // a byte after \u that is no hexadecimal digit
  kUnknownWord,        // t, f or n not spelling true, false or null
  kBadNumber,          // a token strtod does not read whole (table rules)
  kDigitExpected,      // strict numbers: no digit after the sign
  kDigitAfterPoint,    // strict numbers: no digit after '.'
  kDigitInExponent,    // strict numbers: no digit in the exponent
  kOutOfRange,         // strict numbers: infinite as a double
};

struct Rules {
  int max_depth = 33;               // the top value has depth 0; a value at max_depth is refused
  bool byte_order_mark = false;     // a leading EF BB BF is stepped over
  bool json_numbers = false;        // JSON's number grammar; false: the longest run of number
                                    // bytes that strtod reads whole (a leading plus, 007, 1.)
  bool unique_names = false;        // a repeated member name fails (else every member is kept)
  bool lone_low_refused = false;    // a lone low surrogate fails (else it is its own code point)
  bool space_before_depth = false;  // the depth limit is checked after the value's white space
  bool finite_numbers = true;       // strict numbers: one too large for a double fails
};

// The first fault and the byte offset where it was noted.
struct Failure {
  Fault fault = Fault::kNone;
  size_t offset = 0;
};

// Reads the whole text as one value under `rules`. On success moves the value into `out` (when
// given); on failure leaves `out` alone and fills `failure` (when given).
bool ParseWith(const Rules& rules, std::string_view text, Value* out, Failure* failure);

// The disc tables' and region maps' reading. On failure leaves `out` alone and writes "<reason> at
// byte <offset>" (or "text after the value at byte <offset>") into `error` when given.
bool Parse(const std::string& text, Value* out, std::string* error);

// The unsigned number a value stands for: a Number of zero or more, truncated (2^64 or more gives
// 2^64 - 1); or a non-empty String that strtoull (base 0: 0x hex, leading 0 octal) consumes
// whole, values beyond the range giving 2^64 - 1. Anything else does not read (false, `out`
// untouched).
bool ToU64(const Value& value, uint64_t* out);

// The disc tables' words for a fault ("a value was expected", "',' or ']' was expected", ...;
// "a bad number" for the number faults), which the mod tool's reading shares.
const char* TableReason(Fault fault);

// "line L col C" of the byte at `offset` (both counted from 1; a line ends at a line feed), as
// the readers that name a fault by its line word it.
std::string LineAndColumn(std::string_view text, size_t offset);

// Appends `text` as a JSON string: quoted, with '"' and '\\' escaped, \b \t \n \f \r for
// those bytes and \u00XX for the other bytes below 0x20. Other bytes are kept as they are, or,
// with `ascii_only`, bytes of 0x80 and above are written as \u00XX too (each byte its own escape).
void AppendString(std::string_view text, std::string* out, bool ascii_only = false);

}  // namespace orvo::app::json
