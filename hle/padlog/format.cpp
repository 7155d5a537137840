#include "hle/padlog/format.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <set>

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

// One row or hold line's words into `e`; false with the line's fault (after "<where>: ").
bool ReadEntry(const std::vector<std::string_view>& w, bool script, Entry* e, bool* hold,
               std::string* fault) {
  size_t next = 0;
  *hold = w[0] == "hold";
  if (*hold) {
    if (!script) {
      *fault = "hold lines are for scripts (--pad-script)";
      return false;
    }
    if (w.size() < 4 || !Decimal(w[1], &e->from) || !Decimal(w[2], &e->to)) {
      *fault = "hold FROM TO BUTTONS";
      return false;
    }
    next = 3;
  } else {
    if (w.size() < 2) {
      *fault = "BOUNDARY BUTTONS [lx ly rx ry]";
      return false;
    }
    e->from = Boundary(w[0]);
    next = 1;
  }
  if (!ParseButtons(w[next], &e->sample.buttons)) {
    *fault = "unknown button in '" + orvo::text::EscapeControls(w[next]) + "'";
    return false;
  }
  uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
  if (next + 1 < w.size() && Stick(w[next + 1], &sticks[0])) {
    for (size_t k = 1; k < 4; ++k) {
      if (next + 1 + k >= w.size() || !Stick(w[next + 1 + k], &sticks[k])) {
        *fault = "sticks are lx ly rx ry";
        return false;
      }
    }
  }
  e->sample.connected = 1;
  e->sample.lx = sticks[0];
  e->sample.ly = sticks[1];
  e->sample.rx = sticks[2];
  e->sample.ry = sticks[3];
  return true;
}

// Adds a row unless it repeats the last one (which changes nothing when the rows are in order).
void AddRow(std::vector<Row>* rows, const Row& row) {
  if (!rows->empty() && rows->back().from <= row.from && rows->back().sample == row.sample) return;
  rows->push_back(row);
}

// Rows in boundary order (file order kept for equal ones), repeats dropped.
void SortRows(std::vector<Row>* rows) {
  const auto earlier = [](const Row& a, const Row& b) { return a.from < b.from; };
  if (std::is_sorted(rows->begin(), rows->end(), earlier)) return;
  std::stable_sort(rows->begin(), rows->end(), earlier);
  std::vector<Row> kept;
  kept.reserve(rows->size());
  for (const Row& row : *rows) AddRow(&kept, row);
  rows->swap(kept);
}

// The sorted holds swept into disjoint spans: at each start or end the active set changes.
std::vector<HoldSpan> Spans(const std::vector<Entry>& holds) {
  std::vector<std::pair<uint64_t, size_t>> starts, ends;  // (boundary, hold)
  for (size_t i = 0; i < holds.size(); ++i) {
    if (holds[i].to < holds[i].from) continue;  // never active
    starts.emplace_back(holds[i].from, i);
    if (holds[i].to != kForever) ends.emplace_back(holds[i].to + 1, i);
  }
  std::sort(ends.begin(), ends.end());  // starts are in order already
  std::vector<HoldSpan> spans;
  std::set<size_t> active;
  uint32_t bit_counts[16] = {};
  size_t s = 0, e = 0;
  while (s < starts.size() || e < ends.size()) {
    const uint64_t at = e < ends.size() && (s == starts.size() || ends[e].first <= starts[s].first)
                            ? ends[e].first : starts[s].first;
    for (; e < ends.size() && ends[e].first == at; ++e) {
      active.erase(ends[e].second);
      const uint16_t buttons = holds[ends[e].second].sample.buttons;
      for (unsigned bit = 0; bit < 16; ++bit) bit_counts[bit] -= buttons >> bit & 1;
    }
    for (; s < starts.size() && starts[s].first == at; ++s) {
      active.insert(starts[s].second);
      const uint16_t buttons = holds[starts[s].second].sample.buttons;
      for (unsigned bit = 0; bit < 16; ++bit) bit_counts[bit] += buttons >> bit & 1;
    }
    if (!spans.empty() && spans.back().to == kForever) spans.back().to = at - 1;
    if (active.empty()) continue;
    HoldSpan span;
    span.from = at;
    span.to = kForever;  // closed at the next change
    for (unsigned bit = 0; bit < 16; ++bit) span.buttons |= uint16_t((bit_counts[bit] != 0) << bit);
    span.sticks = holds[*active.rbegin()].sample;
    spans.push_back(span);
  }
  return spans;
}

}  // namespace

namespace {

// The lines into `t`. With `drop_repeats`, a row that repeats the one before is dropped as it is
// read while the rows come in order (a recorded log's are); a row out of order after a drop ends
// the reading with `again` set, for a reading that keeps every row until they are sorted.
bool ReadLines(std::string_view text, const std::string& path, bool script, bool drop_repeats,
               Timeline* t, std::string* error, bool* again) {
  size_t number = 0;
  size_t at = 0;
  bool dropped = false;   // a repeat was dropped
  bool in_order = true;   // the rows so far are in boundary order
  uint64_t last_from = 0;  // the boundary of the row read last
  std::string fault;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    Header(line, t);
    const std::vector<std::string_view> w = orvo::words::Split(line.substr(0, line.find('#')));
    if (w.empty()) continue;
    Entry e;
    bool hold = false;
    if (!ReadEntry(w, script, &e, &hold, &fault)) {
      *error = path + ":" + std::to_string(number) + ": " + fault;
      return false;
    }
    ++t->lines;
    if (hold) {
      t->holds.push_back(e);
      continue;
    }
    if (e.from < last_from) {
      if (dropped) {
        *again = true;
        return false;
      }
      in_order = false;
    }
    const size_t before = t->rows.size();
    if (drop_repeats && in_order) AddRow(&t->rows, Row{e.from, e.sample});
    else t->rows.push_back(Row{e.from, e.sample});
    dropped = dropped || t->rows.size() == before;
    last_from = e.from;
  }
  return true;
}

}  // namespace

bool ParseText(std::string_view text, const std::string& path, bool script, Timeline* t,
               std::string* error) {
  for (const bool drop_repeats : {true, false}) {
    *t = Timeline();
    bool again = false;
    if (ReadLines(text, path, script, drop_repeats, t, error, &again)) break;
    if (!again) return false;
  }
  SortRows(&t->rows);
  std::stable_sort(t->holds.begin(), t->holds.end(),
                   [](const Entry& a, const Entry& b) { return a.from < b.from; });
  t->spans = Spans(t->holds);
  return true;
}

Pads::Sample SampleAt(const Timeline& t, uint64_t b) {
  Pads::Sample base;
  base.connected = 1;
  const auto row = std::upper_bound(t.rows.begin(), t.rows.end(), b,
                                    [](uint64_t at, const Row& r) { return at < r.from; });
  if (row != t.rows.begin()) base = std::prev(row)->sample;
  const auto span = std::upper_bound(t.spans.begin(), t.spans.end(), b,
                                     [](uint64_t at, const HoldSpan& h) { return at < h.from; });
  if (span == t.spans.begin() || std::prev(span)->to < b) return base;
  const HoldSpan& h = *std::prev(span);
  Pads::Sample out = base;
  out.connected = 1;
  out.buttons = base.buttons | h.buttons;
  const bool centred = h.sticks.lx == kCentre && h.sticks.ly == kCentre &&
                       h.sticks.rx == kCentre && h.sticks.ry == kCentre;
  if (!centred) {
    out.lx = h.sticks.lx;
    out.ly = h.sticks.ly;
    out.rx = h.sticks.rx;
    out.ry = h.sticks.ry;
  }
  return out;
}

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
