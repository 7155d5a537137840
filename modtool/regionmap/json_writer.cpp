#include "modtool/regionmap/json_writer.h"

#include <cstdio>

#include "engine/app/host/json.h"

namespace orvo::app {

J J::Bool(bool value) {
  J j;
  j.kind = kBool;
  j.boolean = value ? 1 : 0;
  return j;
}

J J::Number(int64_t value) {
  J j;
  j.kind = kNumber;
  j.number = value;
  return j;
}

J J::String(std::string value) {
  J j;
  j.kind = kString;
  j.string = std::move(value);
  return j;
}

J J::Array() {
  J j;
  j.kind = kArray;
  return j;
}

J J::Object() {
  J j;
  j.kind = kObject;
  return j;
}

J& J::Push(J value) {
  items.push_back(std::move(value));
  return *this;
}

J& J::Add(const std::string& key, J value) {
  members.push_back(JMember{key, std::move(value)});
  return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (no overlong form, no
// surrogate, nothing above U+10FFFF), or 0.
size_t Utf8Length(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < n || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return n;
}

// JSON's short escapes of control characters, or null.
const char* NamedEscape(unsigned char b) {
  switch (b) {
    case 0x08: return "\\b";
    case 0x09: return "\\t";
    case 0x0A: return "\\n";
    case 0x0C: return "\\f";
    case 0x0D: return "\\r";
    default: return nullptr;
  }
}

}  // namespace

// Well-formed UTF-8 goes through as it is; what JSON requires, control characters (DEL too) and
// each byte of a malformed sequence are escaped, so the text is always valid JSON.
void DumpString(std::string_view text, std::string* out) {
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t n = b >= 0x80 ? Utf8Length(text.substr(i)) : 0;
    if (n != 0) {
      out->append(text.substr(i, n));
      i += n;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b >= 0x80) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(b));
      const char* named = NamedEscape(b);
      *out += named != nullptr ? named : escape;
    } else if (b == '"' || b == '\\') {
      out->push_back('\\');
      out->push_back(char(b));
    } else {
      out->push_back(char(b));
    }
    ++i;
  }
  out->push_back('"');
}

void Dump(const J& value, int indent, std::string* out) {
  const std::string inner(size_t(indent + 1), ' ');
  switch (value.kind) {
    case J::kNull: *out += "null"; return;
    case J::kBool: *out += value.boolean ? "true" : "false"; return;
    case J::kNumber: *out += std::to_string(value.number); return;
    case J::kString: DumpString(value.string, out); return;
    case J::kArray:
      if (value.items.empty()) {
        *out += "[]";
        return;
      }
      *out += "[\n";
      for (size_t i = 0; i < value.items.size(); ++i) {
        *out += inner;
        Dump(value.items[i], indent + 1, out);
        *out += i + 1 < value.items.size() ? ",\n" : "\n";
      }
      out->append(size_t(indent), ' ');
      *out += "]";
      return;
    case J::kObject:
      if (value.members.empty()) {
        *out += "{}";
        return;
      }
      *out += "{\n";
      for (size_t i = 0; i < value.members.size(); ++i) {
        *out += inner;
        DumpString(value.members[i].first, out);
        *out += ": ";
        Dump(value.members[i].second, indent + 1, out);
        *out += i + 1 < value.members.size() ? ",\n" : "\n";
      }
      out->append(size_t(indent), ' ');
      *out += "}";
      return;
    default:
      return;
  }
}

}  // namespace orvo::app
