/*
 * Turns pad samples into range text and range text back into pad state. On the recording side Feed
 * holds one sample, CommitSample compares it with the open slots and writes a line when a range
 * ends, and Flush closes what is left. On the reading side LoadFile joins a file's lines for
 * ParseSpec, which fills the two range lists that Apply searches for a frame. Frames should be fed
 * in rising order, and without a last Flush the pending sample and open ranges are never written.
 */
#include "engine/triage/input_log.h"

#include <cstdio>
#include <cstring>

#include "engine/base/whole_file.h"

namespace orvo::triage {
namespace {

// The index is the bit number in the pad word, so reordering these names would change the meaning
// of recorded text.
constexpr const char* kButtonTokens[InputLog::kButtons] = {
    "SELECT", "L3", "R3", "START", "UP", "RIGHT", "DOWN", "LEFT",
    "L2", "R2", "L1", "R1", "TRIANGLE", "CIRCLE", "CROSS", "SQUARE",
};
constexpr const char* kAxisTokens[InputLog::kAxes] = {"LX", "LY", "RX", "RY"};

// With null `lines` the text is dropped, but the caller still closes the range.
void ButtonLine(uint32_t from, uint32_t to, int bit, std::vector<std::string>* lines) {
  char text[64];
  std::snprintf(text, sizeof text, "%u-%u:%s", from, to, kButtonTokens[bit]);
  if (lines != nullptr) lines->emplace_back(text);
}

void AxisLine(uint32_t from, uint32_t to, int axis, uint8_t value, std::vector<std::string>* lines) {
  char text[64];
  std::snprintf(text, sizeof text, "%u-%u:%s=%u", from, to, kAxisTokens[axis], unsigned(value));
  if (lines != nullptr) lines->emplace_back(text);
}

int AxisIndex(const char* name) {
  for (int i = 0; i < InputLog::kAxes; ++i)
    if (std::strcmp(name, kAxisTokens[i]) == 0) return i;
  return -1;
}

// Removes the carriage return of CRLF files and makes a line of blanks empty, so LoadFile skips
// it.
std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

const char* InputLog::ButtonToken(int bit) {
  return bit >= 0 && bit < kButtons ? kButtonTokens[bit] : nullptr;
}

const char* InputLog::AxisToken(int index) {
  return index >= 0 && index < kAxes ? kAxisTokens[index] : nullptr;
}

uint16_t InputLog::ButtonMask(std::string_view token) {
  for (int i = 0; i < kButtons; ++i)
    if (token == kButtonTokens[i]) return uint16_t(1u << i);
  return 0;
}

const char* InputLog::ClockToken(Clock clock) { return clock == Clock::kFrame ? "frame" : "tick"; }

std::string InputLog::HeaderLine(uint32_t start_frame, std::string_view title) {
  // A string_view need not end in a null, which %s requires, hence the copy. A long title is cut
  // by snprintf.
  const std::string t(title);
  char text[128];
  std::snprintf(text, sizeof text, "# padlog v1 start_frame=%u title=%s", start_frame, t.c_str());
  return text;
}

std::string InputLog::HeaderLine(uint32_t start_frame, std::string_view title, Clock clock) {
  const std::string t(title);
  char text[160];
  std::snprintf(text, sizeof text, "# padlog v1 start_frame=%u clock=%s title=%s", start_frame,
                ClockToken(clock), t.c_str());
  return text;
}

bool InputLog::ParseHeader(std::string_view line, Clock* clock) {
  if (line.substr(0, 8) != "# padlog") return false;
  Clock found = Clock::kTick;
  const size_t at = line.find(" clock=");
  if (at != std::string_view::npos) {
    std::string_view value = line.substr(at + 7);
    // With no later blank, find gives npos and substr keeps the rest of the line.
    value = value.substr(0, value.find(' '));
    if (value == "frame") found = Clock::kFrame;
  }
  if (clock != nullptr) *clock = found;
  return true;
}

void InputLog::Feed(uint32_t frame, uint16_t pressed, const uint8_t axes[kAxes],
                    std::vector<std::string>* lines) {
  // A sample for the same frame overwrites the pending one, so a press and release between two
  // samples of one frame leaves no trace.
  if (pending_.present && pending_.frame != frame)
    CommitSample(pending_.frame, pending_.buttons, pending_.axes, lines);
  pending_.present = true;
  pending_.frame = frame;
  pending_.buttons = pressed;
  std::memcpy(pending_.axes, axes, kAxes);
}

// `frame` should not lie before the last fed frame, or a line could end before it starts. SELECT
// held since 10 and flushed at 12 gives "10-12:SELECT". A second Flush with nothing fed between
// writes nothing.
void InputLog::Flush(uint32_t frame, std::vector<std::string>* lines) {
  if (pending_.present) CommitSample(pending_.frame, pending_.buttons, pending_.axes, lines);
  pending_.present = false;
  for (int i = 0; i < kButtons; ++i) {
    if (!buttons_[i].active) continue;
    ButtonLine(buttons_[i].start, frame, i, lines);
    buttons_[i].active = false;
  }
  for (int j = 0; j < kAxes; ++j) {
    if (!axes_[j].active) continue;
    AxisLine(axes_[j].start, frame, j, axes_[j].value, lines);
    axes_[j].active = false;
  }
}

void InputLog::CommitSample(uint32_t frame, uint16_t pressed, const uint8_t axes[kAxes],
                            std::vector<std::string>* lines) {
  for (int i = 0; i < kButtons; ++i) {
    ButtonSlot& slot = buttons_[i];
    const bool held = (pressed >> i) & 1;
    if (held && !slot.active) {
      slot.active = true;
      slot.start = frame;
    } else if (!held && slot.active) {
      // A button held from 10 and seen released at 13 ends at 12. If the release is committed for
      // the start frame itself, the range keeps that one frame, which also avoids frame - 1
      // wrapping at 0.
      ButtonLine(slot.start, slot.start >= frame ? slot.start : frame - 1, i, lines);
      slot.active = false;
    }
  }
  for (int j = 0; j < kAxes; ++j) {
    AxisSlot& slot = axes_[j];
    const uint8_t v = axes[j];
    if (slot.active && v != slot.value) {
      if (slot.start >= frame) {
        // Changed again within the frame it began: no frame of the old value to record.
        slot.value = v;
        // Back at rest within its first frame, the range vanishes unrecorded, unlike a button's,
        // which keeps one frame.
        if (v == kAxisRest) slot.active = false;
      } else {
        // For LX at 200 since frame 5 and 210 at frame 9, this writes "5-8:LX=200". Clearing the
        // slot lets the next test open a range at 9 with 210; a return to rest opens none.
        AxisLine(slot.start, frame - 1, j, slot.value, lines);
        slot.active = false;
      }
    }
    if (!slot.active && v != kAxisRest) {
      slot.active = true;
      slot.start = frame;
      slot.value = v;
    }
  }
}

size_t InputLog::ParseSpec(std::string_view text) {
  size_t added = 0;
  for (;;) {
    const size_t comma = text.find(',');
    const std::string item(text.substr(0, comma));
    unsigned long from = 0, to = 0;
    char token[16] = {};
    // The width 15 leaves room for the terminator in token[16]. Empty items fail this scan and are
    // skipped.
    if (std::sscanf(item.c_str(), "%lu-%lu:%15s", &from, &to, token) == 3) {
      char name[3] = {};
      unsigned value = 0;
      int axis = -1;
      // "LX=200" yields a name and a value. "L1" stops at the missing "=", so axis stays -1 and
      // the token is looked up as a button.
      if (std::sscanf(token, "%2[A-Z]=%u", name, &value) == 2) axis = AxisIndex(name);
      if (axis >= 0 && value <= 255) {
        // A range whose end lies before its start is stored and counted, though Apply finds no
        // frame in it.
        axis_ranges_.push_back({uint32_t(from), uint32_t(to), uint8_t(axis), uint8_t(value)});
        ++added;
      } else if (const uint16_t mask = ButtonMask(token)) {
        presses_.push_back({uint32_t(from), uint32_t(to), mask});
        ++added;
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return added;
}

// Adds to the ranges already held rather than replacing them, and leaves the clock as it was if no
// header is found.
bool InputLog::LoadFile(const std::string& path, std::string* error) {
  std::string whole;
  if (!file::ReadWhole(path, kMaxFileBytes, &whole)) {
    if (error != nullptr) *error = "cannot open pad script: " + path;
    return false;
  }
  std::string joined;
  bool have_header = false;
  std::string_view rest(whole);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = TrimEnd(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    if (line.front() == '#') {
      if (!have_header) have_header = ParseHeader(line, &clock_);
      continue;
    }
    // Line ends become commas, so one ParseSpec call reads ranges split over lines or within them.
    if (!joined.empty()) joined += ',';
    joined += line;
  }
  // The count is not used: a file without one valid range still loads successfully.
  ParseSpec(joined);
  return true;
}

bool InputLog::Apply(uint32_t frame, uint16_t* buttons, uint8_t axes[kAxes]) const {
  bool applied = false;
  for (const Press& p : presses_) {
    if (frame < p.from || frame > p.to) continue;
    // Bits are only cleared, so buttons the caller already holds stay held: 0xFFFF with SELECT's
    // mask 1 becomes 0xFFFE.
    if (buttons != nullptr) *buttons = uint16_t(*buttons & ~p.mask);
    applied = true;
  }
  for (const Axis& a : axis_ranges_) {
    if (frame < a.from || frame > a.to) continue;
    // A null output skips the write, yet the range still counts as applied.
    if (axes != nullptr) axes[a.axis] = a.value;
    applied = true;
  }
  return applied;
}

}  // namespace orvo::triage
