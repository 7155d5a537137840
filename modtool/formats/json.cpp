#include "modtool/formats/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace qr::modimport::json {
namespace {

// Values nested deeper than this below the top value are refused.
constexpr int kMaxDepth = 64;
// Objects with more members than this check for repeated keys through a hash set.
constexpr size_t kLinearKeyCheck = 32;

struct Cursor {
  const char* pos;
  const char* end;
  const char* start;  // line and column count from here (the byte-order mark included)
  std::string error;  // the first fault, positioned; empty until then
};

bool Fail(Cursor& c, const char* message) {
  if (!c.error.empty()) return false;
  uint64_t line = 1;
  const char* line_start = c.start;
  for (const char* p = c.start; p < c.pos; ++p) {
    if (*p == '\n') {
      ++line;
      line_start = p + 1;
    }
  }
  const uint64_t col = uint64_t(c.pos - line_start) + 1;
  c.error = "line " + std::to_string(line) + " col " + std::to_string(col) + ": " + message;
  return false;
}

void SkipSpace(Cursor& c) {
  while (c.pos < c.end && (*c.pos == ' ' || *c.pos == '\t' || *c.pos == '\n' || *c.pos == '\r'))
    ++c.pos;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Four hex digits just after a "\u"; each byte is stepped past before it is judged.
bool Hex4(Cursor& c, uint32_t* code) {
  if (c.end - c.pos < 4) return Fail(c, "a short \\u escape");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int d = HexValue(*c.pos++);
    if (d < 0) return Fail(c, "a bad \\u escape");
    v = (v << 4) | uint32_t(d);
  }
  *code = v;
  return true;
}

void Utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool ParseString(Cursor& c, std::string* out) {
  if (c.pos == c.end || *c.pos != '"') return Fail(c, "a string was expected");
  ++c.pos;
  out->clear();
  for (;;) {
    if (c.pos == c.end) return Fail(c, "an unfinished string");
    const unsigned char b = static_cast<unsigned char>(*c.pos++);
    if (b == '"') return true;
    if (b < 0x20) return Fail(c, "a control character in a string");
    if (b != '\\') {
      *out += char(b);
      continue;
    }
    if (c.pos == c.end) return Fail(c, "an unfinished escape");
    const char e = *c.pos++;
    switch (e) {
      case '"': *out += '"'; break;
      case '/': *out += '/'; break;
      case '\\': *out += '\\'; break;
      case 'b': *out += '\b'; break;
      case 'f': *out += '\f'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'u': {
        uint32_t code = 0;
        if (!Hex4(c, &code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (c.end - c.pos < 6 || c.pos[0] != '\\' || c.pos[1] != 'u')
            return Fail(c, "a lone surrogate");
          c.pos += 2;
          uint32_t low = 0;
          if (!Hex4(c, &low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return Fail(c, "a bad surrogate pair");
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          return Fail(c, "a lone surrogate");
        }
        Utf8(*out, code);
        break;
      }
      default:
        return Fail(c, "an unknown escape");
    }
  }
}

bool ParseNumber(Cursor& c, Value* v) {
  const char* first = c.pos;
  if (c.pos < c.end && *c.pos == '-') ++c.pos;
  if (c.pos == c.end || !IsDigit(*c.pos)) return Fail(c, "a bad number");
  if (*c.pos == '0') {
    ++c.pos;  // a leading zero stands alone
  } else {
    while (c.pos < c.end && IsDigit(*c.pos)) ++c.pos;
  }
  if (c.pos < c.end && *c.pos == '.') {
    ++c.pos;
    if (c.pos == c.end || !IsDigit(*c.pos)) return Fail(c, "a bad number");
    while (c.pos < c.end && IsDigit(*c.pos)) ++c.pos;
  }
  if (c.pos < c.end && (*c.pos == 'e' || *c.pos == 'E')) {
    ++c.pos;
    if (c.pos < c.end && (*c.pos == '+' || *c.pos == '-')) ++c.pos;
    if (c.pos == c.end || !IsDigit(*c.pos)) return Fail(c, "a bad number");
    while (c.pos < c.end && IsDigit(*c.pos)) ++c.pos;
  }
  v->kind = ValueKind::Number;
  v->text.assign(first, size_t(c.pos - first));
  // The grammar above admits only texts that strtod reads whole; the program runs in the "C" locale.
  v->number = std::strtod(v->text.c_str(), nullptr);
  return true;
}

bool HasKey(const Value& obj, const std::unordered_set<std::string>& index, const std::string& key) {
  if (obj.members.size() <= kLinearKeyCheck) {
    for (const auto& m : obj.members)
      if (m.first == key) return true;
    return false;
  }
  return index.count(key) != 0;
}

bool ParseValue(Cursor& c, Value* v, int depth) {
  if (depth > kMaxDepth) return Fail(c, "nested too deeply");
  SkipSpace(c);
  if (c.pos == c.end) return Fail(c, "a value was expected");
  switch (*c.pos) {
    case '[': {
      ++c.pos;
      v->kind = ValueKind::Array;
      SkipSpace(c);
      if (c.pos < c.end && *c.pos == ']') {
        ++c.pos;
        return true;
      }
      for (;;) {
        Value item;
        if (!ParseValue(c, &item, depth + 1)) return false;
        v->items.push_back(std::move(item));
        SkipSpace(c);
        if (c.pos < c.end && *c.pos == ',') {
          ++c.pos;
          continue;
        }
        if (c.pos < c.end && *c.pos == ']') {
          ++c.pos;
          return true;
        }
        return Fail(c, "',' or ']' was expected");
      }
    }
    case '{': {
      ++c.pos;
      v->kind = ValueKind::Object;
      SkipSpace(c);
      if (c.pos < c.end && *c.pos == '}') {
        ++c.pos;
        return true;
      }
      std::unordered_set<std::string> index;  // filled only once the object outgrows a linear scan
      for (;;) {
        SkipSpace(c);
        std::string key;
        if (!ParseString(c, &key)) return false;
        if (HasKey(*v, index, key)) return Fail(c, "a key twice in one object");
        SkipSpace(c);
        if (c.pos == c.end || *c.pos != ':') return Fail(c, "':' was expected");
        ++c.pos;
        Value member;
        if (!ParseValue(c, &member, depth + 1)) return false;
        if (v->members.size() == kLinearKeyCheck) {
          for (const auto& m : v->members) index.insert(m.first);
        }
        if (v->members.size() >= kLinearKeyCheck) index.insert(key);
        v->members.emplace_back(std::move(key), std::move(member));
        SkipSpace(c);
        if (c.pos < c.end && *c.pos == ',') {
          ++c.pos;
          continue;
        }
        if (c.pos < c.end && *c.pos == '}') {
          ++c.pos;
          return true;
        }
        return Fail(c, "',' or '}' was expected");
      }
    }
    case '"':
      v->kind = ValueKind::String;
      return ParseString(c, &v->text);
    case 't':
    case 'f':
    case 'n': {
      const std::string_view word = *c.pos == 't' ? "true" : *c.pos == 'f' ? "false" : "null";
      if (size_t(c.end - c.pos) < word.size() || std::string_view(c.pos, word.size()) != word)
        return Fail(c, "an unknown word");
      c.pos += word.size();
      if (word == "null") {
        v->kind = ValueKind::Null;
      } else {
        v->kind = ValueKind::Bool;
        v->boolean = word == "true";
      }
      return true;
    }
    default:
      return ParseNumber(c, v);
  }
}

void Escape(std::string& out, const std::string& s) {
  out += '"';
  for (const char ch : s) {
    const unsigned char b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (b < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(b));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void WriteValue(std::string& out, const Value& v, size_t level) {
  switch (v.kind) {
    case ValueKind::Null: out += "null"; return;
    case ValueKind::Bool: out += v.boolean ? "true" : "false"; return;
    case ValueKind::Number: out += v.text.empty() ? std::string("0") : v.text; return;
    case ValueKind::String: Escape(out, v.text); return;
    case ValueKind::Array:
      if (v.items.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < v.items.size(); ++i) {
        out.append(2 * (level + 1), ' ');
        WriteValue(out, v.items[i], level + 1);
        out += i + 1 < v.items.size() ? ",\n" : "\n";
      }
      out.append(2 * level, ' ');
      out += ']';
      return;
    case ValueKind::Object:
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < v.members.size(); ++i) {
        out.append(2 * (level + 1), ' ');
        Escape(out, v.members[i].first);
        out += ": ";
        WriteValue(out, v.members[i].second, level + 1);
        out += i + 1 < v.members.size() ? ",\n" : "\n";
      }
      out.append(2 * level, ' ');
      out += '}';
      return;
  }
}

}  // namespace

Value::Value() = default;
Value::~Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

Value Value::Str(std::string_view bytes) {
  Value v;
  v.kind = ValueKind::String;
  v.text.assign(bytes.data(), bytes.size());
  return v;
}

Value Value::Num(uint64_t n) {
  Value v;
  v.kind = ValueKind::Number;
  v.number = double(n);
  v.text = std::to_string(n);
  return v;
}

Value Value::Bool(bool b) {
  Value v;
  v.kind = ValueKind::Bool;
  v.boolean = b;
  return v;
}

Value Value::Arr() {
  Value v;
  v.kind = ValueKind::Array;
  return v;
}

Value Value::Obj() {
  Value v;
  v.kind = ValueKind::Object;
  return v;
}

const Value* Value::Get(std::string_view key) const {
  if (kind != ValueKind::Object) return nullptr;
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

Value* Value::Get(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->Get(key));
}

std::string Value::String(std::string_view key, std::string_view fallback) const {
  const Value* m = Get(key);
  if (m && m->kind == ValueKind::String) return m->text;
  return std::string(fallback);
}

uint64_t Value::Unsigned(std::string_view key, uint64_t fallback) const {
  const Value* m = Get(key);
  if (!m || m->kind != ValueKind::Number) return fallback;
  const double n = m->number;
  if (!(n >= 0.0) || n > 9007199254740992.0 || std::floor(n) != n) return fallback;
  return uint64_t(n);
}

Value* Value::Set(std::string_view key, Value value) {
  if (kind != ValueKind::Object) {
    kind = ValueKind::Object;
    members.clear();
  }
  for (auto& m : members) {
    if (m.first == key) {
      m.second = std::move(value);
      return &m.second;
    }
  }
  members.emplace_back(std::string(key), std::move(value));
  return &members.back().second;
}

Value* Value::Push(Value value) {
  if (kind != ValueKind::Array) {
    kind = ValueKind::Array;
    items.clear();
  }
  items.push_back(std::move(value));
  return &items.back();
}

bool Parse(std::string_view text, Value* out, std::string* error) {
  Cursor c{text.data(), text.data() + text.size(), text.data(), {}};
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    c.pos += 3;
  Value v;
  bool ok = ParseValue(c, &v, 0);
  if (ok) {
    SkipSpace(c);
    if (c.pos != c.end) ok = Fail(c, "text after the value");
  }
  if (!ok) {
    if (error) *error = c.error;
    return false;
  }
  if (out) *out = std::move(v);
  return true;
}

std::string Write(const Value& value) {
  std::string out;
  WriteValue(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace qr::modimport::json
