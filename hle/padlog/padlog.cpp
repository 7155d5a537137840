#include "hle/padlog/padlog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/base/escape.h"
#include "engine/base/whole_file.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/language/table.h"
#include "hle/pads/pads.h"

namespace qr::padlog {
namespace {

constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();  // a log row's end
constexpr uint64_t kMaxFile = uint64_t{256} << 20;                   // a pad log read whole
constexpr uint64_t kFlushEvery = 50;                                 // boundaries
constexpr uint8_t kCentre = 0x80;

constexpr const char* kNames[16] = {"SELECT",   "L3",     "R3",    "START", "UP", "RIGHT",
                                    "DOWN",     "LEFT",   "L2",    "R2",    "L1", "R1",
                                    "TRIANGLE", "CIRCLE", "CROSS", "SQUARE"};

struct Entry {
  uint64_t from = 0;
  uint64_t to = kForever;
  Pads::Sample sample;
};

struct Timeline {
  int32_t language_bank = -1;
  std::string language, text_language, speech_language;
  bool device = false;
  std::vector<Entry> entries;
};

struct Recorder {
  std::FILE* file = nullptr;
  bool wrote = false;
  Pads::Sample last;
  bool unflushed = false;
  uint64_t last_flush = 0;
  uint64_t seen = 0;
};

Timeline& Playing() {
  static Timeline timeline;
  return timeline;
}

Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

uint64_t Now() { return Services::Get().clock().boundary_count(); }

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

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

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool Parse(const std::string& path, bool script, Timeline* t, std::string* error) {
  std::string text;
  if (!orvo::file::ReadWhole(path, kMaxFile, &text)) {
    *error = "cannot open " + path;
    return false;
  }
  t->entries.clear();
  size_t number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    Header(line, t);
    const std::vector<std::string_view> w = Words(line.substr(0, line.find('#')));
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
Pads::Sample PlaySample(unsigned port, unsigned slot) {
  Pads::Sample neutral;
  if (port != 0 || slot != 0) return neutral;
  neutral.connected = 1;
  const Timeline& t = Playing();
  const uint64_t b = Now();
  Pads::Sample base = neutral;
  bool held = false;
  uint16_t hold_buttons = 0;
  Pads::Sample hold_sticks = neutral;
  for (const Entry& e : t.entries) {
    if (e.from > b) break;
    if (e.to == kForever) {
      base = e.sample;
    } else if (e.to >= b) {
      held = true;
      hold_buttons |= e.sample.buttons;
      hold_sticks = e.sample;
    }
  }
  if (!held) return base;
  Pads::Sample out = base;
  out.connected = 1;
  out.buttons = base.buttons | hold_buttons;
  const bool centred = hold_sticks.lx == kCentre && hold_sticks.ly == kCentre &&
                       hold_sticks.rx == kCentre && hold_sticks.ry == kCentre;
  if (!centred) {
    out.lx = hold_sticks.lx;
    out.ly = hold_sticks.ly;
    out.rx = hold_sticks.rx;
    out.ry = hold_sticks.ry;
  }
  return out;
}

void ApplyLanguages(const Timeline& t) {
  if (t.language_bank < 0 && t.language.empty() && t.text_language.empty() &&
      t.speech_language.empty()) {
    return;
  }
  using orvo::text::EscapeControls;
  std::string what;
  if (t.language_bank >= 0) {
    what = "raw bank " + std::to_string(t.language_bank);
  } else if (!t.language.empty()) {
    what = "language '" + EscapeControls(t.language) + "'";
  } else {
    what = "text '" + EscapeControls(t.text_language) + "' speech '" +
           EscapeControls(t.speech_language) + "'";
  }
  Settings s = GetSettings();
  if (s.language_bank >= 0 || s.console_language >= 0 || !s.language.empty() ||
      !s.text_language.empty() || !s.speech_language.empty()) {
    std::fprintf(stderr,
                 "[quillrun] padlog: recorded against %s, the run named its own language (the "
                 "recording's boundaries may not hold)\n",
                 what.c_str());
    return;
  }
  if (t.language_bank >= 0) {
    s.language_bank = t.language_bank;
  } else {
    s.language = t.language;
    s.text_language = t.text_language;
    s.speech_language = t.speech_language;
  }
  SetSettings(s);
  language::Reset();
  std::fprintf(stderr, "[quillrun] padlog: recorded against %s -- %s\n", what.c_str(),
               language::Describe().c_str());
}

void ApplyDiscSpeed(const Timeline& t) {
  const char* name = t.device ? "device" : "console";
  Settings s = GetSettings();
  if (s.disc_speed_chosen) {
    if (s.disc_speed_device != t.device) {
      std::fprintf(stderr,
                   "[quillrun] padlog: recorded at the %s's disc speed, the run named another (the "
                   "recording's boundaries after a load may not hold)\n",
                   name);
    }
    return;
  }
  if (s.disc_speed_device != t.device) {
    s.disc_speed_device = t.device;
    SetSettings(s);
  }
  std::fprintf(stderr,
               "[quillrun] padlog: recorded at the %s's disc speed -- the loads replayed so\n",
               name);
}

void Install(Timeline t) {
  Playing() = std::move(t);
  ApplyLanguages(Playing());
  ApplyDiscSpeed(Playing());
  Services::Get().pads().SetOverrideSampler(&PlaySample);
}

bool Load(const std::string& path, bool script, std::string* error) {
  Timeline t;
  if (!Parse(path, script, &t, error)) return false;
  const size_t entries = t.entries.size();
  Install(std::move(t));
  std::fprintf(stderr, "[quillrun] padlog: %s %s (%zu entries)\n", script ? "script" : "playing",
               orvo::text::EscapeControls(path).c_str(), entries);
  return true;
}

void Observe(unsigned port, unsigned slot, Pads::Sample sample) {
  Recorder& r = Rec();
  if (port != 0 || slot != 0 || !r.file) return;
  const uint64_t c = Now();
  if (r.wrote && sample == r.last) {
    r.seen = c;
    if (!r.unflushed) return;
  } else {
    std::fprintf(r.file, "%" PRIu64 " %04x %u %u %u %u  # %s\n", c, unsigned(sample.buttons),
                 unsigned(sample.lx), unsigned(sample.ly), unsigned(sample.rx), unsigned(sample.ry),
                 ButtonNames(sample.buttons).c_str());
    r.last = sample;
    r.wrote = true;
    r.unflushed = true;
    r.seen = c;
  }
  if (c - r.last_flush >= kFlushEvery) {
    std::fflush(r.file);
    r.unflushed = false;
    r.last_flush = c;
  }
}

// The run's languages as the table resolved them: a raw bank, else the chosen rows' labels.
void WriteLanguages(std::FILE* f) {
  const language::Table& t = language::Resolve();
  if (t.forced_slot >= 0 && t.slot_how.rfind("raw slot ", 0) == 0) {
    std::fprintf(f, "# language-bank=%d\n", t.forced_slot);
    return;
  }
  using orvo::text::EscapeControls;
  if (t.text_selected >= 0)
    std::fprintf(f, "# text-language=%s\n", EscapeControls(t.text[t.text_selected].label).c_str());
  if (t.speech_selected >= 0) {
    std::fprintf(f, "# speech-language=%s\n",
                 EscapeControls(t.speech[t.speech_selected].label).c_str());
  }
}

}  // namespace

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

bool Play(const std::string& path, std::string* error) { return Load(path, false, error); }

bool Script(const std::string& path, std::string* error) { return Load(path, true, error); }

bool Record(const std::string& path, std::string* error) {
  Finish();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  std::fputs(
      "# quillrun padlog v1 -- pad 0 per frame boundary: BOUNDARY BUTTONS(wire order, hex) LX LY "
      "RX RY  # names\n",
      f);
  WriteLanguages(f);
  std::fprintf(f, "# disc-speed=%s\n", GetSettings().disc_speed_device ? "device" : "console");
  std::fflush(f);
  Recorder& r = Rec();
  r = Recorder();
  r.file = f;
  r.last_flush = Now();
  Services::Get().pads().SetSampleObserver(&Observe);
  std::fprintf(stderr, "[quillrun] padlog: recording to %s\n",
               orvo::text::EscapeControls(path).c_str());
  return true;
}

void Finish() {
  Recorder& r = Rec();
  if (!r.file) return;
  std::fprintf(r.file, "# end at boundary %" PRIu64 "\n", r.seen);
  std::fclose(r.file);
  r.file = nullptr;
}

void Note(const std::string& text) {
  Recorder& r = Rec();
  if (!r.file) return;
  std::fprintf(r.file, "# %s\n", orvo::text::EscapeControls(text).c_str());
  std::fflush(r.file);
  r.unflushed = false;
  r.last_flush = r.seen;
}

bool Recording() { return Rec().file != nullptr; }

void ResetForTest() {
  Recorder& r = Rec();
  if (r.file) std::fclose(r.file);
  r = Recorder();
  Playing() = Timeline();
}

}  // namespace qr::padlog
