// The autopilot's plan file: one step per line, "#" starts a comment, arguments are words.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/words.h"
#include "hle/diag/autopilot.h"
#include "hle/padlog/padlog.h"

namespace qr::autopilot {
namespace {

using orvo::words::Float;
using orvo::words::Signed;
using orvo::words::Unsigned;

// The arguments of a line in order: optional ones stop at the first missing or unreadable word,
// and everything after it keeps its default. A word left unread (one that does not read as its
// argument, or one past the last) makes the line bad: a typo is never a plan.
class Args {
 public:
  explicit Args(const std::vector<std::string_view>& words) : words_(words) {}
  bool F32(float* out) {
    return Take([&](std::string_view w) { return Float(w, out); });
  }
  bool U32(uint32_t* out) {
    uint64_t v = 0;
    if (!Take([&](std::string_view w) { return Unsigned(w, UINT32_MAX, &v); })) return false;
    *out = uint32_t(v);
    return true;
  }
  bool U64(uint64_t* out) {
    return Take([&](std::string_view w) { return Unsigned(w, UINT64_MAX, out); });
  }
  bool I32(int32_t* out) {
    int64_t v = 0;
    if (!Take([&](std::string_view w) { return Signed(w, INT32_MIN, INT32_MAX, &v); })) return false;
    *out = int32_t(v);
    return true;
  }
  bool Word(std::string_view* out) {
    return Take([&](std::string_view w) {
      *out = w;
      return true;
    });
  }
  bool Word(std::string* out) {
    std::string_view w;
    if (!Word(&w)) return false;
    *out = std::string(w);
    return true;
  }
  // The first word not read as an argument, or "" when every word was.
  std::string_view Unread() const {
    return next_ < words_.size() ? words_[next_] : std::string_view();
  }

 private:
  template <typename Read>
  bool Take(Read read) {
    if (stopped_ || next_ >= words_.size() || !read(words_[next_])) {
      stopped_ = true;
      return false;
    }
    ++next_;
    return true;
  }
  const std::vector<std::string_view>& words_;
  size_t next_ = 1;
  bool stopped_ = false;
};

// A flag mask: "0x" hexadecimal, a leading 0 octal, else decimal; the whole word, within 32 bits.
bool Mask(std::string_view w, uint32_t* out) {
  int base = 10;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  } else if (w.size() > 1 && w[0] == '0') {
    base = 8;
    w.remove_prefix(1);
  }
  uint32_t v = 0;
  const auto [end, fault] = std::from_chars(w.data(), w.data() + w.size(), v, base);
  if (w.empty() || fault != std::errc() || end != w.data() + w.size()) return false;
  *out = v;
  return true;
}

// The dash's jump delay word: the decimal number it begins with (0 when none), held in 32 bits.
int32_t Delay(std::string_view w) {
  const bool negative = !w.empty() && w[0] == '-';
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.remove_prefix(1);
  int64_t v = 0;
  for (const char c : w) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    if (v > INT32_MAX) v = INT32_MAX + int64_t(negative);
  }
  return int32_t(negative ? -v : v);
}

// "@EX,EZ".
bool Edge(std::string_view w, Step* s) {
  const size_t comma = w.find(',');
  if (w.size() < 2 || w[0] != '@' || comma == std::string_view::npos) return false;
  return Float(w.substr(1, comma - 1), &s->edge_x) && Float(w.substr(comma + 1), &s->edge_z);
}

bool IsField(std::string_view f) {
  for (const char* name : {"x", "y", "z", "xmin", "xmax", "ymin", "ymax", "zmin", "zmax", "dist"}) {
    if (f == name) return true;
  }
  return false;
}

// The dash's optional words after X Z N: J1 R J2, the delay or edge word, the buttons.
const char* DashTail(Args& a, Step* s) {
  std::string_view word;
  if (!a.U32(&s->first_jump) || !a.U32(&s->release) || !a.U32(&s->second_jump) || !a.Word(&word)) return nullptr;
  if (word[0] == '@') {
    if (!Edge(word, s)) return "dash edge is @EX,EZ";
    s->edge_given = true;
  } else {
    s->jump_delay = Delay(word);
  }
  if (a.Word(&word) && !padlog::ParseButtons(word, &s->dash_buttons)) return "unknown button";
  return nullptr;
}

const char* Hold(Args& a, Step* s) {
  std::string_view buttons;
  if (!a.Word(&buttons) || !a.U32(&s->count)) return "hold BUTTONS N [LX LY RX RY]";
  if (!padlog::ParseButtons(buttons, &s->hold_buttons)) return "unknown button";
  int32_t sticks[4] = {};
  if (a.I32(&sticks[0]) && a.I32(&sticks[1]) && a.I32(&sticks[2]) && a.I32(&sticks[3])) {
    for (int i = 0; i < 4; ++i) s->hold_sticks[i] = uint8_t(sticks[i]);
  }
  return nullptr;
}

const char* UntilInstance(Args& a, Step* s) {
  std::string_view op;
  if (!a.Word(&s->name) || !a.Word(&s->field) || !a.Word(&op) || !a.F32(&s->value)) {
    return "until-inst NAME FIELD OP VALUE [MAX_FRAMES]";
  }
  if (op != "<" && op != ">") return "until-inst OP is < or >";
  s->wanted = op == "<";
  if (!IsField(s->field)) return "until-inst FIELD is x y z xmin xmax ymin ymax zmin zmax dist";
  a.U64(&s->max_frames);
  return nullptr;
}

const char* UntilFlag(Args& a, Step* s) {
  std::string_view mask, state;
  if (!a.Word(&s->name) || !a.Word(&mask) || !a.Word(&state) || !Mask(mask, &s->mask)) {
    return "until-flag NAME MASK 0|1 [MAX_FRAMES]";
  }
  s->wanted = state == "1";
  a.U64(&s->max_frames);
  return nullptr;
}

constexpr struct {
  std::string_view keyword;
  Kind kind;
} kKeywords[] = {
    {"goto", kGoto},           {"gotoj", kGotoJump},       {"dash", kDash},
    {"jump", kJump},           {"spin", kSpin},            {"hold", kHold},
    {"look", kLook},           {"wait", kWait},            {"idle", kIdle},
    {"at", kAt},               {"until-chunk", kUntilChunk}, {"until-gstate", kUntilGameState},
    {"instances", kInstances}, {"tables", kTables},        {"until-inst", kUntilInstance},
    {"until-air", kUntilAir},  {"until-flag", kUntilFlag}, {"watch", kWatch},
    {"hulls", kHulls},         {"until-graph", kUntilGraph}, {"teleport", kTestRequest},
    {"message", kTestRequest}, {"counter", kTestRequest},  {"hitpoints", kTestRequest},
    {"stop", kStop},
};

// The arguments of a step whose kind and text are set, into `s`: nullptr, or the fault's text
// ("" for a test request, whose own error is in `request_error`).
const char* ReadArguments(Args& a, Step* s, std::string* request_error) {
  switch (s->kind) {
    case kGoto:
    case kGotoJump:
      if (!a.F32(&s->x) || !a.F32(&s->z)) return "goto X Z [RADIUS] [MAX_FRAMES]";
      a.F32(&s->radius);
      a.U64(&s->max_frames);
      return nullptr;
    case kDash:
      if (!a.F32(&s->x) || !a.F32(&s->z) || !a.U32(&s->count)) return "dash X Z N [J1 R J2 D]";
      return DashTail(a, s);
    case kHold:
      return Hold(a, s);
    case kLook:
      s->radius = 4.0f;
      if (!a.F32(&s->x) || !a.F32(&s->z)) return "look DX DZ [TOL] [N] [MAX_FRAMES]";
      a.F32(&s->radius);
      a.U32(&s->count);
      a.U64(&s->max_frames);
      return nullptr;
    case kWait:
      return a.U32(&s->count) ? nullptr : "wait N";
    case kIdle:
      return a.U32(&s->count) ? nullptr : "idle N";
    case kAt:
      return a.U64(&s->max_frames) ? nullptr : "at N";
    case kUntilGameState:
      if (!a.U32(&s->count)) return "until-gstate N [MAX_FRAMES]";
      a.U64(&s->max_frames);
      return nullptr;
    case kUntilChunk:
      if (!a.Word(&s->name)) return "until-chunk NAME [MAX_FRAMES]";
      a.U64(&s->max_frames);
      return nullptr;
    case kWatch:
      return a.Word(&s->name) ? nullptr : "watch NAME";
    case kHulls:
      return a.Word(&s->name) ? nullptr : "hulls NAME";
    case kUntilInstance:
      return UntilInstance(a, s);
    case kUntilFlag:
      return UntilFlag(a, s);
    case kUntilGraph:
      if (!a.Word(&s->name) || !a.I32(&s->graph)) return "until-graph NAME GRAPH [STATE] [MAX_FRAMES]";
      a.I32(&s->graph_state);
      a.U64(&s->max_frames);
      return nullptr;
    case kUntilAir:
      a.U64(&s->max_frames);
      return nullptr;
    case kTestRequest:
      return test_requests::Parse(s->text, &s->request, request_error) ? nullptr : "";
    default:  // jump, spin, stop, instances, tables
      return nullptr;
  }
}

// The step of a line's words: nullptr, or the fault's text as ReadArguments gives it ("" with the
// text in `request_error` for a test request's fault or a word left unread).
const char* ReadStep(const std::vector<std::string_view>& words, Step* s, std::string* request_error) {
  for (const auto& k : kKeywords) {
    if (words[0] != k.keyword) continue;
    s->kind = k.kind;
    Args args(words);
    const char* fault = ReadArguments(args, s, request_error);
    if (fault || s->kind == kTestRequest || args.Unread().empty()) return fault;
    *request_error = "'" + std::string(args.Unread()) + "' is not an argument of " +
                     std::string(k.keyword) +
                     " (optional arguments are read in order; nothing may follow the last)";
    return "";
  }
  return "unknown step";
}

}  // namespace

bool ParsePlan(std::string_view text, const std::string& path, std::vector<Step>* steps, std::string* error) {
  std::vector<Step> read;
  // One allocation for the plan: a step is a few hundred bytes, and growing would copy them all.
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
  read.reserve(std::min(lines, kMaxSteps));
  uint32_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = orvo::words::Split(line);
    if (words.empty()) continue;
    if (read.size() == kMaxSteps) {
      if (error) *error = path + ":" + std::to_string(number) + ": more than " + std::to_string(kMaxSteps) + " steps";
      return false;
    }
    Step& step = read.emplace_back();
    step.line = number;
    step.text = std::string(orvo::words::Trim(line));
    std::string request_error;
    if (const char* fault = ReadStep(words, &step, &request_error)) {
      if (error) *error = path + ":" + std::to_string(number) + ": " + (*fault ? fault : request_error);
      return false;
    }
  }
  *steps = std::move(read);
  return true;
}

}  // namespace qr::autopilot
