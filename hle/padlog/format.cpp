#include "hle/padlog/format.h"

#include <algorithm>
#include <limits>

#include "engine/base/escape.h"
#include "engine/base/words.h"

namespace qr::padlog {
namespace {

constexpr uint8_t kCentre = 0x80;

constexpr const char* kNames[16] = {"SELECT",   "L3",     "R3",    "START", "UP", "RIGHT",
                                    "DOWN",     "LEFT",   "L2",    "R2",    "L1", "R1",
                                    "TRIANGLE", "CIRCLE", "CROSS", "SQUARE"};

using orvo::words::Blank;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A boundary: "0x" hexadecimal, a leading 0 octal, else decimal, read up to the first character
// that does not fit (no number reads as 0); a value past 2^64-1 stays there.
uint64_t Boundary(std::string_view w) {
  unsigned base = 10;
  size_t i = 0;
  if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (!w.empty() && w[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  for (; i < w.size(); ++i) {
    const int d = HexDigit(w[i]);
    if (d < 0 || unsigned(d) >= base) break;
    if (v > (kForever - unsigned(d)) / base) return kForever;
    v = v * base + unsigned(d);
  }
  return v;
}

// A decimal u64 of a hold line: at least one digit; false past 2^64-1.
bool Decimal(std::string_view w, uint64_t* out) {
  if (w.empty() || w[0] < '0' || w[0] > '9') return false;
  uint64_t v = 0;
  for (const char c : w) {
    if (c < '0' || c > '9') break;
    const unsigned d = unsigned(c - '0');
    if (v > (kForever - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// A stick value: an optional sign and digits (the rest of the word ignored), clamped to 0..255.
bool Stick(std::string_view w, uint8_t* out) {
  size_t i = 0;
  const bool negative = !w.empty() && w[0] == '-';
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) i = 1;
  if (i >= w.size() || w[i] < '0' || w[i] > '9') return false;
  int64_t v = 0;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
    v = std::min<int64_t>(v * 10 + (w[i] - '0'), 1000);
  *out = negative ? 0 : uint8_t(std::min<int64_t>(v, 255));
  return true;
}

// A header line's value: the rest of the line with trailing blanks removed.
std::string Value(std::string_view line, size_t from) {
  std::string_view v = line.substr(from);
  while (!v.empty() && Blank(v.back())) v.remove_suffix(1);
  return std::string(v);
}

// "# language-bank=" outside 0..2^31-1, or not a number, names no bank.
int32_t Bank(const std::string& v) {
  uint64_t n = 0;
  if (!Decimal(v, &n) || n > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
  return int32_t(n);
}

void Header(std::string_view line, Timeline* t) {
  const struct {
    std::string_view prefix;
    int field;
  } kHeaders[] = {{"# language-bank=", 0},
                  {"# language=", 1},
                  {"# text-language=", 2},
                  {"# speech-language=", 3},
                  {"# disc-speed=", 4}};
  for (const auto& h : kHeaders) {
    if (line.substr(0, h.prefix.size()) != h.prefix) continue;
    const std::string v = Value(line, h.prefix.size());
    switch (h.field) {
      case 0:
        t->language_bank = Bank(v);
        break;
      case 1:
        t->language = v;
        break;
      case 2:
        t->text_language = v;
        break;
      case 3:
        t->speech_language = v;
        break;
      default:
        t->device = v == "device";
        break;
    }
  }
}

}  // namespace

bool ParseText(std::string_view text, const std::string& path, bool script, Timeline* t,
               std::string* error) {
  t->entries.clear();
  size_t number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    Header(line, t);
    const std::vector<std::string_view> w = orvo::words::Split(line.substr(0, line.find('#')));
    if (w.empty()) continue;
    Entry e;
    size_t next = 0;
    if (w[0] == "hold") {
      if (!script) {
        *error = where + ": hold lines are for scripts (--pad-script)";
        return false;
      }
      if (w.size() < 4 || !Decimal(w[1], &e.from) || !Decimal(w[2], &e.to)) {
        *error = where + ": hold FROM TO BUTTONS";
        return false;
      }
      next = 3;
    } else {
      if (w.size() < 2) {
        *error = where + ": BOUNDARY BUTTONS [lx ly rx ry]";
        return false;
      }
      e.from = Boundary(w[0]);
      next = 1;
    }
    if (!ParseButtons(w[next], &e.sample.buttons)) {
      *error = where + ": unknown button in '" + orvo::text::EscapeControls(w[next]) + "'";
      return false;
    }
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    if (next + 1 < w.size() && Stick(w[next + 1], &sticks[0])) {
      for (size_t k = 1; k < 4; ++k) {
        if (next + 1 + k >= w.size() || !Stick(w[next + 1 + k], &sticks[k])) {
          *error = where + ": sticks are lx ly rx ry";
          return false;
        }
      }
    }
    e.sample.connected = 1;
    e.sample.lx = sticks[0];
    e.sample.ly = sticks[1];
    e.sample.rx = sticks[2];
    e.sample.ry = sticks[3];
    t->entries.push_back(e);
  }
  std::stable_sort(t->entries.begin(), t->entries.end(),
                   [](const Entry& a, const Entry& b) { return a.from < b.from; });
  return true;
}

// Pad 0 at the current boundary: the last log row begun, with the active holds ORed in.
bool ParseButtons(std::string_view text, uint16_t* mask) {
  if (text == "NONE" || text == "none") {
    *mask = 0;
    return true;
  }
  if (!text.empty() && HexDigit(text[0]) >= 0 &&
      text.find_first_not_of("0123456789abcdefABCDEFx") == std::string_view::npos) {
    size_t i = text.size() >= 2 && text[0] == '0' && text[1] == 'x' ? 2 : 0;
    uint32_t v = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
      v = (v << 4 | unsigned(HexDigit(text[i]))) & 0xFFFF;
    *mask = uint16_t(v);
    return true;
  }
  uint16_t m = 0;
  size_t at = 0;
  while (true) {
    const size_t plus = text.find('+', at);
    const std::string_view name =
        text.substr(at, plus == std::string_view::npos ? text.npos : plus - at);
    const auto* found = std::find(std::begin(kNames), std::end(kNames), name);
    if (name.empty() || found == std::end(kNames)) return false;
    m |= uint16_t(1u << (found - std::begin(kNames)));
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  *mask = m;
  return true;
}

std::string ButtonNames(uint16_t mask) {
  if (mask == 0) return "NONE";
  std::string names;
  for (unsigned bit = 0; bit < 16; ++bit) {
    if ((mask >> bit & 1) == 0) continue;
    if (!names.empty()) names += '+';
    names += kNames[bit];
  }
  return names;
}

}  // namespace qr::padlog
