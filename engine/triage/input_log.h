// orvo::triage::InputLog: pad input as a text of held ranges ("# padlog v1" files). The recorder
// turns per-frame pad samples into range lines ("10-12:SELECT", "5-8:LX=200"); the reader collects
// ranges from a text or a file and answers, for any frame, which buttons are held and where the
// sticks stand. The run verifier's input lane writes this format.
//
// A file read by LoadFile is outside input: it is read whole under a size cap, each item is read
// with bounded scans (tokens of at most 15 characters, axis values above 255 dropped), and the
// range lists grow only by the file's own items; nothing is sorted or merged. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::triage {

class InputLog {
 public:
  enum class Clock : uint8_t { kTick = 0, kFrame = 1 };

  // Button `mask` held over the frames from..to, both inclusive.
  struct Press {
    uint32_t from = 0;
    uint32_t to = 0;
    uint16_t mask = 0;
  };
  // Stick axis `axis` (0 LX, 1 LY, 2 RX, 3 RY) at `value` over the frames from..to.
  struct Axis {
    uint32_t from = 0;
    uint32_t to = 0;
    uint8_t axis = 0;
    uint8_t value = 0;
  };

  static constexpr int kButtons = 16;
  static constexpr int kAxes = 4;
  static constexpr uint8_t kAxisRest = 128;
  // The largest pad-script file LoadFile reads.
  static constexpr uint64_t kMaxFileBytes = 16u << 20;

  // "SELECT", "L3", ... "SQUARE" for bits 0..15; null outside.
  static const char* ButtonToken(int bit);
  // "LX", "LY", "RX", "RY" for 0..3; null outside.
  static const char* AxisToken(int index);
  // 1 << bit for an exact (case-sensitive) button token, else 0.
  static uint16_t ButtonMask(std::string_view token);
  // "frame" for the frame clock, "tick" otherwise.
  static const char* ClockToken(Clock clock);
  // "# padlog v1 start_frame=N title=T" (at most 127 characters) or, with a clock,
  // "# padlog v1 start_frame=N clock=C title=T" (at most 159).
  static std::string HeaderLine(uint32_t start_frame, std::string_view title);
  static std::string HeaderLine(uint32_t start_frame, std::string_view title, Clock clock);
  // False unless the line begins with "# padlog". Otherwise the clock (stored when `clock` is
  // given) is frame only when the first " clock=" is followed by exactly "frame" up to a blank or
  // the end of the line, tick in every other case.
  static bool ParseHeader(std::string_view line, Clock* clock);

  // The recorder. Only the last sample of each frame counts: a sample is held pending and
  // committed when a sample of another frame comes (or at Flush). Finished range lines are
  // appended to `lines`, buttons in bit order, then axes in index order; an axis at rest (128) is
  // never recorded. `pressed` has bit i set for a held button.
  void Feed(uint32_t frame, uint16_t pressed, const uint8_t axes[kAxes],
            std::vector<std::string>* lines);
  // Commits the pending sample, then closes every open range at `frame` inclusive.
  void Flush(uint32_t frame, std::vector<std::string>* lines);
  // One sample of frame f straight into the slots: ranges that end are emitted up to f - 1.
  void CommitSample(uint32_t frame, uint16_t pressed, const uint8_t axes[kAxes],
                    std::vector<std::string>* lines);

  // Reads the ","-separated range items of `text` and adds them in order; returns how many were
  // added. Items that do not read as a button or axis range are skipped.
  size_t ParseSpec(std::string_view text);
  // Reads a pad-script file: the first "# padlog" line is its header (its clock is kept), other
  // "#" lines are comments, every other line holds range items. False with "cannot open pad
  // script: <path>" in `error` (may be null) when the file cannot be read; the ranges read so far
  // are kept then.
  bool LoadFile(const std::string& path, std::string* error);
  // For the frame: clears the mask of every press covering it in `buttons` (the pad word is
  // active-low) and writes each covering axis range's value (later ranges win). True when at
  // least one range applied.
  bool Apply(uint32_t frame, uint16_t* buttons, uint8_t axes[kAxes]) const;

  const std::vector<Press>& presses() const { return presses_; }
  const std::vector<Axis>& axis_ranges() const { return axis_ranges_; }
  Clock clock() const { return clock_; }

 private:
  struct ButtonSlot {
    bool active = false;
    uint32_t start = 0;
  };
  struct AxisSlot {
    bool active = false;
    uint32_t start = 0;
    uint8_t value = kAxisRest;
  };
  struct Sample {
    bool present = false;
    uint32_t frame = 0;
    uint16_t buttons = 0;
    uint8_t axes[kAxes] = {kAxisRest, kAxisRest, kAxisRest, kAxisRest};
  };

  ButtonSlot buttons_[kButtons];
  AxisSlot axes_[kAxes];
  Sample pending_;
  std::vector<Press> presses_;
  std::vector<Axis> axis_ranges_;
  Clock clock_ = Clock::kTick;
};

}  // namespace orvo::triage
