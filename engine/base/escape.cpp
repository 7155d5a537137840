/*
 * Copies printable ASCII and well-formed UTF-8 and spells other bytes out as backslash escapes.
 * Both public escapers run Escaped and differ only in whether line feeds and tabs are kept.
 * NeedsTerminalEscape applies the tests of the keeping mode without building a string, so the two
 * must go on accepting the same bytes.
 */
#include "engine/base/escape.h"

#include <cstdint>

namespace orvo::text {
namespace {

void Hex(unsigned char c, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kDigits[c >> 4];
  *out += kDigits[c & 15];
}

// The length of the well-formed UTF-8 character at `at` (2 to 4 bytes), or 0.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  uint32_t code;
  // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
  // 0xF5 upward would pass U+10FFFF, so none of them may lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 AF decodes to 0x2F, below the 0x800 a three-byte form must reach, and is refused.
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls
  return length;
}

std::string Escaped(std::string_view text, bool keep_lines) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c >= 0x20 && c < 0x7F) || (keep_lines && (c == '\n' || c == '\t'))) {
      out += char(c);
      ++at;
      continue;
    }
    if (c >= 0x80) {
      const size_t length = Utf8Length(text, at);
      if (length > 0) {
        out.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else Hex(c, &out);
    // One byte is consumed even when a longer sequence failed, so the next is judged afresh: C3 41
    // becomes "\xc3A".
    ++at;
  }
  return out;
}

}  // namespace

std::string EscapeControls(std::string_view text) { return Escaped(text, false); }

std::string EscapeForTerminal(std::string_view text) { return Escaped(text, true); }

bool NeedsTerminalEscape(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t') {
      ++at;
    } else if (c >= 0x80 && Utf8Length(text, at) > 0) {
      at += Utf8Length(text, at);
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace orvo::text
