/*
 * Turns JSON text into a tree of Value nodes by recursive descent, with lookups, number
 * conversions and string quoting beside it. ParseWith sets a Parser on the caller's bytes;
 * Document reads one value and then demands the end of the text. ReadValue picks a reader by the
 * first byte, and the array and object readers call it back one level deeper. The readers share
 * one cursor and one failure record, so a false return has to be passed straight up. The tree
 * grows in a local Value and is handed over only once the text has been accepted.
 */
#include "engine/app/host/json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace orvo::app::json {
namespace {

// Good for one Document call: the cursor and the failure are never reset. The text is viewed, not
// copied, so it has to outlive the parser.
class Parser {
 public:
  Parser(const Rules& rules, std::string_view text)
      : rules_(rules), begin_(text.data()), position_(text.data()), end_(text.data() + text.size()) {}

  bool Document(Value* value) {
    // The length test keeps memcmp inside the text. Offsets still count the three mark bytes,
    // because begin_ stays where it was.
    if (rules_.byte_order_mark && Left() >= 3 && std::memcmp(position_, "\xEF\xBB\xBF", 3) == 0)
      position_ += 3;
    if (!ReadValue(value, 0)) return false;
    SkipSpace();
    if (!AtEnd()) return Fail(Fault::kTextAfter);
    return true;
  }

  Failure failure() const { return failure_; }

 private:
  // Only the first fault counts: later ones on the way out of the recursion are ignored.
  bool Fail(Fault fault) {
    // The offset is wherever the cursor stands at the call, so stepping past a byte before or
    // after judging it changes the reported position. A control character at byte 5 is reported as
    // 6, since ReadString has already moved on.
    if (failure_.fault == Fault::kNone) failure_ = {fault, size_t(position_ - begin_)};
    return false;
  }
  bool AtEnd() const { return position_ >= end_; }
  size_t Left() const { return size_t(end_ - position_); }
  bool At(char ch) const { return !AtEnd() && *position_ == ch; }

  void SkipSpace() {
    while (!AtEnd() && (*position_ == ' ' || *position_ == '\t' || *position_ == '\n' ||
                        *position_ == '\r'))
      ++position_;
  }

  bool ReadValue(Value* value, int depth);
  bool ReadArray(Value* value, int depth);
  bool ReadObject(Value* value, int depth);
  bool ReadWord(Value* value);
  bool ReadTableNumber(Value* value);
  bool ReadJsonNumber(Value* value);
  bool ReadDigits();
  bool ReadString(std::string* out);
  bool ReadEscape(std::string* out);
  bool ReadHex4(uint16_t* unit);

  // A reference: the caller's rules must live as long as the parser. The temporary Rules{} in
  // Parse does, as it lasts until ParseWith returns.
  const Rules& rules_;
  const char* begin_;
  const char* position_;
  const char* end_;
  Failure failure_;
};

// Three-byte example: 0x20AC gives 0xE0|2, 0x80|0x02, 0x80|0x2C, that is E2 82 AC. The largest
// value ReadEscape can build is 0x10FFFF, so four bytes are enough. A lone low surrogate, where
// the rules let it through, takes the three-byte branch: 0xDC00 becomes ED B0 80.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp <= 0xFFFF) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool Parser::ReadValue(Value* value, int depth) {
  // This changes only the offset of a kTooDeep failure: for a value after a comma and a blank it
  // points at the value, otherwise at the blank.
  if (rules_.space_before_depth) SkipSpace();
  // The limit is checked before the value is looked at, so the recursion depth stays bounded.
  if (depth >= rules_.max_depth) return Fail(Fault::kTooDeep);
  SkipSpace();
  if (AtEnd()) return Fail(Fault::kValueExpected);
  const char first = *position_;
  if (first == '"') {
    value->kind = Value::Kind::String;
    return ReadString(&value->text);
  }
  if (first == '[') return ReadArray(value, depth);
  if (first == '{') return ReadObject(value, depth);
  if (first == 't' || first == 'f' || first == 'n') return ReadWord(value);
  // Under the table rules every other byte lands here, so a stray x is reported as kBadNumber and
  // not as kValueExpected.
  if (!rules_.json_numbers) return ReadTableNumber(value);
  if (first == '-' || IsDigit(first)) return ReadJsonNumber(value);
  return Fail(Fault::kValueExpected);
}

bool Parser::ReadArray(Value* value, int depth) {
  value->kind = Value::Kind::Array;
  ++position_;
  SkipSpace();
  // An empty array never calls ReadValue, so it may sit at the last permitted depth. With
  // max_depth 33, 33 nested brackets pass when the innermost pair is empty, while an element
  // inside it would have depth 33 and fail.
  if (At(']')) {
    ++position_;
    return true;
  }
  for (;;) {
    // The element is read in place. The reference stays valid because this vector grows again only
    // after ReadValue has returned. After a comma the loop insists on another value, so [1,] fails
    // at the closing bracket.
    value->items.emplace_back();
    if (!ReadValue(&value->items.back(), depth + 1)) return false;
    SkipSpace();
    if (At(',')) {
      ++position_;
      continue;
    }
    if (At(']')) {
      ++position_;
      return true;
    }
    return Fail(Fault::kCommaOrBracket);
  }
}

// Objects of more members than this look their names up in a hash set, built once they outgrow
// a scan, so a large object stays linear.
constexpr size_t kScannedNames = 32;

// Must be called before the name is added to keys, or each name would find itself. Up to 32 stored
// keys are scanned; at the 34th member, with 33 stored, the set is filled from keys. From then on
// the insert both answers the question and keeps the set in step.
bool NamedBefore(const std::vector<std::string>& keys, std::unordered_set<std::string>* names,
                 const std::string& name) {
  if (keys.size() <= kScannedNames) {
    for (const std::string& key : keys)
      if (key == name) return true;
    return false;
  }
  if (names->empty()) names->insert(keys.begin(), keys.end());
  return !names->insert(name).second;
}

bool Parser::ReadObject(Value* value, int depth) {
  // Local to one object, since nested objects may reuse the names of the outer one.
  std::unordered_set<std::string> names;  // filled once the object outgrows a scan
  value->kind = Value::Kind::Object;
  ++position_;
  SkipSpace();
  if (At('}')) {
    ++position_;
    return true;
  }
  for (;;) {
    SkipSpace();
    // Also reached after a comma, so a trailing comma as in {"a":1,} ends here with kNameExpected.
    if (!At('"')) return Fail(Fault::kNameExpected);
    std::string name;
    if (!ReadString(&name)) return false;
    if (rules_.unique_names && NamedBefore(value->keys, &names, name))
      return Fail(Fault::kNamedTwice);
    SkipSpace();
    if (!At(':')) return Fail(Fault::kColonExpected);
    ++position_;
    // Name and value slot are added together, which keeps keys and items parallel for Get.
    value->keys.push_back(std::move(name));
    value->items.emplace_back();
    if (!ReadValue(&value->items.back(), depth + 1)) return false;
    SkipSpace();
    if (At(',')) {
      ++position_;
      continue;
    }
    if (At('}')) {
      ++position_;
      return true;
    }
    return Fail(Fault::kCommaOrBrace);
  }
}

// The byte after the word is not looked at: whoever reads next reports a run-on letter.
bool Parser::ReadWord(Value* value) {
  const char first = *position_;
  const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
  const size_t length = std::strlen(word);
  // The length is compared first so that memcmp cannot run beyond the end of a cut-off word.
  if (Left() < length || std::memcmp(position_, word, length) != 0) return Fail(Fault::kUnknownWord);
  position_ += length;
  if (first == 'n') {
    value->kind = Value::Kind::Null;
  } else {
    value->kind = Value::Kind::Bool;
    value->flag = first == 't';
  }
  return true;
}

// The longest run of digits, signs, full stops and exponent letters, which strtod must consume
// whole.
bool Parser::ReadTableNumber(Value* value) {
  const char* start = position_;
  while (!AtEnd() && (IsDigit(*position_) || *position_ == '+' || *position_ == '-' ||
                      *position_ == '.' || *position_ == 'e' || *position_ == 'E'))
    ++position_;
  // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
  const std::string token(start, position_);
  if (token.empty()) return Fail(Fault::kBadNumber);
  char* used = nullptr;
  const double number = std::strtod(token.c_str(), &used);
  // In 1-2 the run takes three bytes but strtod stops after the first, so the token is refused.
  // 1e999 is read whole and passes as infinity: finite_numbers is consulted only in
  // ReadJsonNumber.
  if (used != token.c_str() + token.size()) return Fail(Fault::kBadNumber);
  value->kind = Value::Kind::Number;
  value->number = number;
  value->text = token;
  return true;
}

// Takes one digit or more and notes no fault itself, so that each caller can name its own.
bool Parser::ReadDigits() {
  if (AtEnd() || !IsDigit(*position_)) return false;
  while (!AtEnd() && IsDigit(*position_)) ++position_;
  return true;
}

// JSON's grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?. A leading 0 ends the
// integer part at once, so in 012 the 1 is left to the caller.
bool Parser::ReadJsonNumber(Value* value) {
  const char* start = position_;
  if (At('-')) ++position_;
  if (AtEnd() || !IsDigit(*position_)) return Fail(Fault::kDigitExpected);
  // The check above guarantees a digit, so the result of ReadDigits needs no test here.
  if (*position_ == '0') ++position_;
  else ReadDigits();
  if (At('.')) {
    ++position_;
    if (!ReadDigits()) return Fail(Fault::kDigitAfterPoint);
  }
  if (At('e') || At('E')) {
    ++position_;
    if (At('+') || At('-')) ++position_;
    if (!ReadDigits()) return Fail(Fault::kDigitInExponent);
  }
  value->kind = Value::Kind::Number;
  value->text.assign(start, position_);
  // The grammar admits only texts strtod reads whole; the program runs in the "C" locale.
  value->number = std::strtod(value->text.c_str(), nullptr);
  // Concerns overflow only: 1e400 is refused here, while a number too small for a double is
  // accepted with whatever strtod gives.
  if (rules_.finite_numbers && std::isinf(value->number)) return Fail(Fault::kOutOfRange);
  return true;
}

// Serves member names and values alike. The caller has already seen the opening mark, which is why
// it is skipped untested.
bool Parser::ReadString(std::string* out) {
  ++position_;  // the opening quotation mark
  out->clear();
  for (;;) {
    if (AtEnd()) return Fail(Fault::kUnfinishedString);
    // The cast matters where char is signed: a byte of 0x80 or above would be negative and fail
    // the test for control characters.
    const unsigned char ch = static_cast<unsigned char>(*position_++);
    if (ch == '"') return true;
    if (ch < 0x20) return Fail(Fault::kControlCharacter);
    if (ch != '\\') {
      out->push_back(char(ch));  // bytes of 0x80 and above as they are, unchecked
      continue;
    }
    if (!ReadEscape(out)) return false;
  }
}

// After a backslash.
bool Parser::ReadEscape(std::string* out) {
  if (AtEnd()) return Fail(Fault::kUnfinishedEscape);
  const char escape = *position_++;
  switch (escape) {
    case '"': out->push_back('"'); return true;
    case '/': out->push_back('/'); return true;
    case '\\': out->push_back('\\'); return true;
    case 'b': out->push_back('\b'); return true;
    case 'f': out->push_back('\f'); return true;
    case 'n': out->push_back('\n'); return true;
    case 'r': out->push_back('\r'); return true;
    case 't': out->push_back('\t'); return true;
    case 'u': break;
    default: return Fail(Fault::kUnknownEscape);
  }
  uint16_t unit;
  if (!ReadHex4(&unit)) return false;
  uint32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // Six bytes are the backslash, the u and four digits, so the second ReadHex4 cannot run short,
    // though it may still meet a bad digit.
    if (Left() < 6 || position_[0] != '\\' || position_[1] != 'u') return Fail(Fault::kLoneSurrogate);
    position_ += 2;
    uint16_t low;
    if (!ReadHex4(&low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return Fail(Fault::kBadSurrogatePair);
    // Each half carries ten bits. For D83D DE00: 0x3D << 10 is 0xF400, plus 0x200 is 0xF600, plus
    // 0x10000 is 0x1F600.
    cp = 0x10000u + ((uint32_t(unit) - 0xD800u) << 10) + (uint32_t(low) - 0xDC00u);
  } else if (unit >= 0xDC00 && unit <= 0xDFFF && rules_.lone_low_refused) {
    return Fail(Fault::kLoneSurrogate);
  }
  AppendUtf8(out, cp);
  return true;
}

// Four hexadecimal digits after "\u"; each byte is stepped past before it is judged.
bool Parser::ReadHex4(uint16_t* unit) {
  // Counts the bytes left in the whole text, not in the string: a closing quotation mark too early
  // gives kBadHex if enough text follows.
  if (Left() < 4) return Fail(Fault::kShortHex);
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const char ch = *position_++;
    uint32_t digit;
    if (ch >= '0' && ch <= '9') digit = uint32_t(ch - '0');
    else if (ch >= 'a' && ch <= 'f') digit = uint32_t(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') digit = uint32_t(ch - 'A' + 10);
    else return Fail(Fault::kBadHex);
    v = v << 4 | digit;
  }
  *unit = uint16_t(v);
  return true;
}

}  // namespace

// A linear scan, so repeated names yield the earliest one. The pointer leads into items and is
// good only while that vector is unchanged.
const Value* Value::Get(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (size_t i = 0; i < keys.size() && i < items.size(); ++i)
    if (keys[i] == name) return &items[i];
  return nullptr;
}

std::string Value::String(std::string_view name, std::string_view fallback) const {
  const Value* v = Get(name);
  return v && v->kind == Kind::String ? v->text : std::string(fallback);
}

bool Value::Flag(const char* name, bool fallback) const {
  const Value* v = Field(name);
  return v && v->kind == Kind::Bool ? v->flag : fallback;
}

double Value::Num(const char* name, double fallback) const {
  const Value* v = Field(name);
  return v && v->kind == Kind::Number ? v->number : fallback;
}

uint64_t Value::U64(const char* name, uint64_t fallback) const {
  const Value* v = Field(name);
  uint64_t out = fallback;
  if (v && ToU64(*v, &out)) return out;
  return fallback;
}

uint64_t Value::Unsigned(std::string_view name, uint64_t fallback) const {
  constexpr double kTwoTo53 = 9007199254740992.0;
  const Value* v = Get(name);
  if (!v || v->kind != Kind::Number) return fallback;
  const double n = v->number;
  // Written as a negation so that NaN falls back too. 3.5 falls back because its floor is 3. Up to
  // 2^53 a double holds every whole number exactly.
  if (!(n >= 0.0 && n <= kTwoTo53) || std::floor(n) != n) return fallback;
  return uint64_t(n);
}

// 3.9 gives 3, the string "0x10" gives 16 and "010" gives 8. A double of 2^64 or more is replaced
// before the cast, which would be undefined for it.
bool ToU64(const Value& value, uint64_t* out) {
  if (value.kind == Value::Kind::Number) {
    if (!(value.number >= 0.0)) return false;  // negative (or not a number)
    *out = value.number >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(value.number);
    return true;
  }
  if (value.kind == Value::Kind::String) {
    if (value.text.empty()) return false;
    char* used = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for this call's.
    errno = 0;
    const unsigned long long v = std::strtoull(value.text.c_str(), &used, 0);
    // Comparing with the stored size also refuses a string with an embedded NUL, where strtoull
    // stops early.
    if (used != value.text.c_str() + value.text.size()) return false;
    *out = errno == ERANGE ? UINT64_MAX : uint64_t(v);
    return true;
  }
  return false;
}

// kTextAfter and kNamedTwice have no case and would come out as "a bad number", so a caller that
// can meet them words them first, as Parse does for kTextAfter.
const char* TableReason(Fault fault) {
  switch (fault) {
    case Fault::kTooDeep: return "nested too deeply";
    case Fault::kValueExpected: return "a value was expected";
    case Fault::kNameExpected: return "a string was expected";
    case Fault::kColonExpected: return "':' was expected";
    case Fault::kCommaOrBrace: return "',' or '}' was expected";
    case Fault::kCommaOrBracket: return "',' or ']' was expected";
    case Fault::kControlCharacter: return "a control character inside a string";
    case Fault::kLoneSurrogate: return "a lone surrogate";
    case Fault::kBadSurrogatePair: return "a bad surrogate pair";
    case Fault::kUnknownEscape: return "an unknown escape";
    case Fault::kUnfinishedString: return "an unfinished string";
    case Fault::kUnfinishedEscape: return "an unfinished escape";
    case Fault::kShortHex: return "a short \\u escape";
    case Fault::kBadHex: return "a bad \\u escape";
    case Fault::kUnknownWord: return "an unknown word";
    default: return "a bad number";
  }
}

std::string LineAndColumn(std::string_view text, size_t offset) {
  uint64_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + " col " + std::to_string(offset - line_start + 1);
}

void AppendString(std::string_view text, std::string* out, bool ascii_only) {
  out->push_back('"');
  for (const char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case 0x08: *out += "\\b"; break;
      case 0x09: *out += "\\t"; break;
      case 0x0A: *out += "\\n"; break;
      case 0x0C: *out += "\\f"; break;
      case 0x0D: *out += "\\r"; break;
      default:
        if (b < 0x20 || (ascii_only && b >= 0x80)) {
          // The escape takes six characters and a NUL, since a byte never needs more than the four
          // padded digits.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(b));
          *out += escape;
        } else {
          out->push_back(ch);
        }
    }
  }
  out->push_back('"');
}

// With a null `out` this only checks the text.
bool ParseWith(const Rules& rules, std::string_view text, Value* out, Failure* failure) {
  Parser parser(rules, text);
  Value value;
  if (!parser.Document(&value)) {
    if (failure) *failure = parser.failure();
    return false;
  }
  if (out) *out = std::move(value);
  return true;
}

// Example: "[1 2]" gives "',' or ']' was expected at byte 3", the cursor having skipped the blank
// before the fault was noted.
bool Parse(const std::string& text, Value* out, std::string* error) {
  Failure failure;
  if (ParseWith(Rules{}, text, out, &failure)) return true;
  if (error) {
    const char* reason = failure.fault == Fault::kTextAfter ? "text after the value" : TableReason(failure.fault);
    *error = std::string(reason) + " at byte " + std::to_string(failure.offset);
  }
  return false;
}

}  // namespace orvo::app::json
