#include "engine/app/host/json.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvo::app::json {
namespace {

constexpr int kMaxDepth = 33;

struct Cursor {
  const char* begin;
  const char* position;
  const char* end;
  std::string error;  // the first reason; later ones never replace it

  bool Fail(const char* reason) {
    if (error.empty()) error = reason;
    return false;
  }
  size_t Offset() const { return size_t(position - begin); }
  bool AtEnd() const { return position >= end; }
  size_t Left() const { return size_t(end - position); }
};

void SkipSpace(Cursor* c) {
  while (!c->AtEnd() && (*c->position == ' ' || *c->position == '\t' || *c->position == '\n' ||
                         *c->position == '\r'))
    ++c->position;
}

bool IsNumberByte(char ch) {
  return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E';
}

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

// Four hexadecimal digits after "\u"; the cursor stands just after the u.
bool ParseHex4(Cursor* c, uint16_t* result) {
  if (c->Left() < 4) return c->Fail("a short \\u escape");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const char ch = *c->position++;
    uint32_t digit;
    if (ch >= '0' && ch <= '9') digit = uint32_t(ch - '0');
    else if (ch >= 'a' && ch <= 'f') digit = uint32_t(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') digit = uint32_t(ch - 'A' + 10);
    else return c->Fail("a bad \\u escape");
    v = v << 4 | digit;
  }
  *result = uint16_t(v);
  return true;
}

bool ParseString(Cursor* c, std::string* out) {
  if (c->AtEnd() || *c->position != '"') return c->Fail("a string was expected");
  ++c->position;
  out->clear();
  for (;;) {
    if (c->AtEnd()) return c->Fail("an unfinished string");
    const unsigned char ch = static_cast<unsigned char>(*c->position++);
    if (ch == '"') return true;
    if (ch < 0x20) return c->Fail("a control character inside a string");
    if (ch != '\\') {
      out->push_back(char(ch));
      continue;
    }
    if (c->AtEnd()) return c->Fail("an unfinished escape");
    const char esc = *c->position++;
    switch (esc) {
      case '"': out->push_back('"'); break;
      case '/': out->push_back('/'); break;
      case '\\': out->push_back('\\'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        uint16_t unit;
        if (!ParseHex4(c, &unit)) return false;
        uint32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (c->Left() < 6 || c->position[0] != '\\' || c->position[1] != 'u')
            return c->Fail("a lone surrogate");
          c->position += 2;
          uint16_t low;
          if (!ParseHex4(c, &low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return c->Fail("a bad surrogate pair");
          cp = 0x10000u + ((uint32_t(unit) - 0xD800u) << 10) + (uint32_t(low) - 0xDC00u);
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        return c->Fail("an unknown escape");
    }
  }
}

bool ParseValue(Cursor* c, Value* value, int depth) {
  if (depth >= kMaxDepth) return c->Fail("nested too deeply");
  SkipSpace(c);
  if (c->AtEnd()) return c->Fail("a value was expected");
  const char first = *c->position;
  if (first == '"') {
    value->kind = Value::Kind::String;
    return ParseString(c, &value->text);
  }
  if (first == '[') {
    value->kind = Value::Kind::Array;
    ++c->position;
    SkipSpace(c);
    if (!c->AtEnd() && *c->position == ']') {
      ++c->position;
      return true;
    }
    for (;;) {
      value->items.emplace_back();
      if (!ParseValue(c, &value->items.back(), depth + 1)) return false;
      SkipSpace(c);
      if (!c->AtEnd() && *c->position == ',') {
        ++c->position;
        continue;
      }
      if (!c->AtEnd() && *c->position == ']') {
        ++c->position;
        return true;
      }
      return c->Fail("',' or ']' was expected");
    }
  }
  if (first == '{') {
    value->kind = Value::Kind::Object;
    ++c->position;
    SkipSpace(c);
    if (!c->AtEnd() && *c->position == '}') {
      ++c->position;
      return true;
    }
    for (;;) {
      SkipSpace(c);
      std::string name;
      if (!ParseString(c, &name)) return false;
      SkipSpace(c);
      if (c->AtEnd() || *c->position != ':') return c->Fail("':' was expected");
      ++c->position;
      Value member;
      if (!ParseValue(c, &member, depth + 1)) return false;
      value->keys.push_back(std::move(name));
      value->items.push_back(std::move(member));
      SkipSpace(c);
      if (!c->AtEnd() && *c->position == ',') {
        ++c->position;
        continue;
      }
      if (!c->AtEnd() && *c->position == '}') {
        ++c->position;
        return true;
      }
      return c->Fail("',' or '}' was expected");
    }
  }
  if (first == 't' || first == 'f' || first == 'n') {
    const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
    const size_t length = std::strlen(word);
    if (c->Left() < length || std::memcmp(c->position, word, length) != 0)
      return c->Fail("an unknown word");
    c->position += length;
    if (first == 'n') {
      value->kind = Value::Kind::Null;
    } else {
      value->kind = Value::Kind::Bool;
      value->flag = first == 't';
    }
    return true;
  }
  // A number: the longest run of digits, signs, full stops and exponent letters, which strtod
  // must consume whole.
  const char* start = c->position;
  while (!c->AtEnd() && IsNumberByte(*c->position)) ++c->position;
  const std::string token(start, c->position);
  if (token.empty()) return c->Fail("a bad number");
  char* used = nullptr;
  const double number = std::strtod(token.c_str(), &used);
  if (used != token.c_str() + token.size()) return c->Fail("a bad number");
  value->kind = Value::Kind::Number;
  value->number = number;
  return true;
}

}  // namespace

const Value* Value::Field(const char* name) const {
  if (kind != Kind::Object || !name) return nullptr;
  const size_t length = std::strlen(name);
  for (size_t i = 0; i < keys.size() && i < items.size(); ++i)
    if (keys[i].size() == length && std::memcmp(keys[i].data(), name, length) == 0) return &items[i];
  return nullptr;
}

std::string Value::Text(const char* name) const {
  const Value* v = Field(name);
  return v && v->kind == Kind::String ? v->text : std::string();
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

bool ToU64(const Value& value, uint64_t* out) {
  if (value.kind == Value::Kind::Number) {
    if (!(value.number >= 0.0)) return false;  // negative (or not a number)
    *out = value.number >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(value.number);
    return true;
  }
  if (value.kind == Value::Kind::String) {
    if (value.text.empty()) return false;
    char* used = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(value.text.c_str(), &used, 0);
    if (used != value.text.c_str() + value.text.size()) return false;
    *out = errno == ERANGE ? UINT64_MAX : uint64_t(v);
    return true;
  }
  return false;
}

bool Parse(const std::string& text, Value* out, std::string* error) {
  Cursor c{text.data(), text.data(), text.data() + text.size(), {}};
  Value value;
  if (!ParseValue(&c, &value, 0)) {
    if (error) *error = c.error + " at byte " + std::to_string(c.Offset());
    return false;
  }
  SkipSpace(&c);
  if (!c.AtEnd()) {
    if (error) *error = "text after the value at byte " + std::to_string(c.Offset());
    return false;
  }
  if (out) *out = std::move(value);
  return true;
}

}  // namespace orvo::app::json
