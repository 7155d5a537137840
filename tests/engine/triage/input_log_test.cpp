/*
 * Tests InputLog in both directions. Feed, CommitSample and Flush turn pad samples into text lines
 * of the form from-to:TOKEN, with both ends inclusive, while ParseSpec and LoadFile read such text
 * into ranges that Apply lays over a pad state. The recording side takes masks in which 1 means
 * pressed, but Apply works on words in which a pressed button is a 0 bit. The last test joins the
 * two sides by replaying a recording from a file.
 */
#include "engine/triage/input_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_dir.h"

namespace orvo::triage {
namespace {

using Lines = std::vector<std::string>;

// The bit position is also the index that ButtonToken takes, so 1 << 14 is the 0x4000 that
// ButtonMask returns for CROSS.
constexpr uint16_t kSelect = 1u << 0;
constexpr uint16_t kStart = 1u << 3;
constexpr uint16_t kCross = 1u << 14;

// One pad reading. Only the left stick's x axis varies, and the helpers hold the other three axes
// at the rest value of 128.
struct Sample {
  uint32_t frame;
  uint16_t pressed;
  uint8_t lx;
};

// Feeds the samples, then one idle sample of `commit_frame` (which commits the last real one), or
// flushes at `flush_at` when it is not 0.
Lines Record(const std::vector<Sample>& samples, uint32_t commit_frame, uint32_t flush_at) {
  InputLog log;
  Lines lines;
  for (const Sample& s : samples) {
    const uint8_t axes[4] = {s.lx, 128, 128, 128};
    // Feed holds a sample back until one with a later frame arrives, so a second sample of the
    // same frame replaces the first.
    log.Feed(s.frame, s.pressed, axes, &lines);
  }
  const uint8_t rest[4] = {128, 128, 128, 128};
  // Zero stands for "skip this step" here and for the flush, so no case can use frame 0 for
  // either.
  if (commit_frame != 0) log.Feed(commit_frame, 0, rest, &lines);
  if (flush_at != 0) log.Flush(flush_at, &lines);
  return lines;
}

TEST(InputLogRecorder, TurnsSamplesIntoRangeLines) {
  // A range ends on the frame before the change: the release at 13 gives 10-12. A hold still open
  // at a flush runs up to the flush frame, hence 15-20. Where the idle sample and the flush share
  // a frame, the flush commits the idle sample first, so the stick range is 3-3 and not 3-4.
  struct Case {
    const char* label;
    std::vector<Sample> samples;
    uint32_t commit_frame, flush_at;
    Lines expected;
  } cases[] = {
      {"a button held 10 to 12, released at 13",
       {{10, kSelect, 128}, {11, kSelect, 128}, {12, kSelect, 128}, {13, 0, 128}}, 14, 0,
       {"10-12:SELECT"}},
      {"two samples of one frame: only the second counts",
       {{10, kCross, 128}, {10, 0, 128}}, 11, 11, {}},
      {"a stick away from rest 5 to 8",
       {{5, 0, 200}, {6, 0, 200}, {7, 0, 200}, {8, 0, 200}, {9, 0, 128}}, 10, 0,
       {"5-8:LX=200"}},
      {"a hold closed by a flush", {{15, kStart, 128}, {16, kStart, 128}}, 0, 20,
       {"15-20:START"}},
      {"a stick moving between two values",
       {{1, 0, 10}, {2, 0, 10}, {3, 0, 250}}, 4, 4, {"1-2:LX=10", "3-3:LX=250"}},
      {"buttons in bit order, then the axes",
       {{1, kCross | kSelect, 30}}, 2, 2, {"1-1:SELECT", "1-1:CROSS", "1-1:LX=30"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Record(c.samples, c.commit_frame, c.flush_at), c.expected) << c.label;
}

TEST(InputLogRecorder, AStickChangedTwiceWithinItsFirstFrameLeavesNoRange) {
  InputLog log;
  Lines lines;
  const uint8_t moved[4] = {200, 128, 128, 128}, rest[4] = {128, 128, 128, 128};
  // CommitSample takes effect at once, without the hold-back of Feed, so both samples of frame 5
  // count. The range would begin at 5 and end at 4, and is dropped.
  log.CommitSample(5, 0, moved, &lines);
  log.CommitSample(5, 0, rest, &lines);
  log.Flush(9, &lines);
  EXPECT_EQ(lines, Lines{});
}

TEST(InputLogTokens, NamesMasksAndClocks) {
  EXPECT_STREQ(InputLog::ButtonToken(0), "SELECT");
  EXPECT_STREQ(InputLog::ButtonToken(15), "SQUARE");
  EXPECT_EQ(InputLog::ButtonToken(16), nullptr);
  EXPECT_EQ(InputLog::ButtonToken(-1), nullptr);
  EXPECT_STREQ(InputLog::AxisToken(3), "RY");
  EXPECT_EQ(InputLog::AxisToken(-1), nullptr);
  EXPECT_EQ(InputLog::AxisToken(4), nullptr);
  EXPECT_EQ(InputLog::ButtonMask("CROSS"), 0x4000);
  // Tokens must match in case and in full. Zero means unknown, which cannot be mistaken for a
  // button because each button has a bit.
  EXPECT_EQ(InputLog::ButtonMask("cross"), 0);
  EXPECT_EQ(InputLog::ButtonMask("CROSSX"), 0);
  EXPECT_STREQ(InputLog::ClockToken(InputLog::Clock::kFrame), "frame");
  EXPECT_STREQ(InputLog::ClockToken(InputLog::Clock::kTick), "tick");
}

TEST(InputLogHeader, FormsAndReadings) {
  EXPECT_EQ(InputLog::HeaderLine(7, "slus_20000_zorbi_velkorn", InputLog::Clock::kFrame),
            "# padlog v1 start_frame=7 clock=frame title=slus_20000_zorbi_velkorn");
  EXPECT_EQ(InputLog::HeaderLine(7, "t"), "# padlog v1 start_frame=7 title=t");
  // An overlong title is cut so that the whole line keeps to a fixed limit: 159 characters with a
  // clock field, 127 without.
  EXPECT_EQ(InputLog::HeaderLine(0, std::string(400, 'x'), InputLog::Clock::kTick).size(), 159u);
  EXPECT_EQ(InputLog::HeaderLine(0, std::string(400, 'x')).size(), 127u);
  // A header with no clock field or an unknown word such as "frames" reads as kTick. A missing
  // space after the # makes the line an ordinary comment.
  struct Case {
    const char* line;
    bool header;
    InputLog::Clock clock;
  } cases[] = {
      {"# padlog v1 start_frame=7 clock=frame title=t", true, InputLog::Clock::kFrame},
      {"# padlog v1 start_frame=7 clock=frame", true, InputLog::Clock::kFrame},
      {"# padlog v1 start_frame=7 clock=frames title=t", true, InputLog::Clock::kTick},
      {"# padlog v1 start_frame=7 clock=tick title=t", true, InputLog::Clock::kTick},
      {"# padlog v1 start_frame=7 title=t", true, InputLog::Clock::kTick},
      {"#padlog v1 start_frame=7 clock=frame", false, InputLog::Clock::kTick},
      {"# comment", false, InputLog::Clock::kTick},
  };
  for (const Case& c : cases) {
    // Starts as kTick, so the kFrame rows are the ones that prove a value was written.
    InputLog::Clock clock = InputLog::Clock::kTick;
    EXPECT_EQ(InputLog::ParseHeader(c.line, &clock), c.header) << c.line;
    EXPECT_EQ(clock, c.clock) << c.line;
    // The clock pointer is optional.
    EXPECT_EQ(InputLog::ParseHeader(c.line, nullptr), c.header) << c.line;
  }
}

TEST(InputLogReader, ReadsButtonAndAxisItems) {
  InputLog log;
  // The result is the number of items added, and the space after the comma is skipped.
  EXPECT_EQ(log.ParseSpec("1-5:CROSS, 7-9:LX=40"), 2u);
  ASSERT_EQ(log.presses().size(), 1u);
  EXPECT_EQ(log.presses()[0].from, 1u);
  EXPECT_EQ(log.presses()[0].to, 5u);
  EXPECT_EQ(log.presses()[0].mask, 0x4000);
  ASSERT_EQ(log.axis_ranges().size(), 1u);
  EXPECT_EQ(log.axis_ranges()[0].axis, 0);
  EXPECT_EQ(log.axis_ranges()[0].value, 40);
  // Lower-case tokens, values above 255, unknown names and broken items add nothing.
  struct Case {
    const char* text;
    size_t added;
  } cases[] = {{"1-5:cross", 0},        {"3-4:LX=300", 0},      {"3-4:LZ=3", 0},
               {"3-4", 0},              {"x-4:CROSS", 0},       {"", 0},
               {",,,", 0},              {"3-4:RY=255", 1},      {"3-4:TRIANGLEXXXXXXXXXX", 0},
               {"1-2:L1,x,3-4:R2", 2}};
  for (const Case& c : cases) {
    InputLog other;
    EXPECT_EQ(other.ParseSpec(c.text), c.added) << c.text;
  }
}

TEST(InputLogReader, AppliesRangesActiveLow) {
  InputLog log;
  // Frame 5 lies in all three ranges, while frame 6 is past CROSS but still inside both RX ranges.
  log.ParseSpec("1-5:CROSS,3-6:RX=7,4-6:RX=9");
  uint16_t buttons = 0xFFFF;
  uint8_t axes[4] = {128, 128, 128, 128};
  EXPECT_TRUE(log.Apply(5, &buttons, axes));
  EXPECT_EQ(buttons, 0xFFFF & ~0x4000);
  EXPECT_EQ(axes[2], 9);  // the later range wins
  // Set back to all released, since CROSS was cleared by the call for frame 5.
  buttons = 0xFFFF;
  // Still true with no button held, because an axis range covers the frame.
  EXPECT_TRUE(log.Apply(6, &buttons, axes));
  EXPECT_EQ(buttons, 0xFFFF);
  InputLog cross;
  cross.ParseSpec("1-5:CROSS");
  buttons = 0xFFFF;
  // False means that no range covers the frame, and the buttons are left as they were.
  EXPECT_FALSE(cross.Apply(6, &buttons, axes));
  EXPECT_EQ(buttons, 0xFFFF);
}

void WriteText(const std::string& path, const std::string& text) {
  // Binary mode keeps the \r\n endings exactly as given. The temporary stream closes at the end of
  // the statement, so the text is complete before anything reads it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(InputLogFile, ReadsHeaderCommentsAndRanges) {
  qr::fixtures::TempDir dir;
  const std::string path = dir / "script.padlog";
  // Covers a comment ahead of the header, both kinds of line ending, a blank line, trailing spaces
  // and two items on one line. The clock comes from the first header, so the later clock=tick has
  // no effect.
  WriteText(path,
            "# note before the header\r\n"
            "# padlog v1 start_frame=3 clock=frame title=t\r\n"
            "\r\n"
            "1-5:CROSS  \r\n"
            "# padlog v1 start_frame=3 clock=tick title=second header is a comment\n"
            "7-9:LX=40,10-11:START\n");
  InputLog log;
  std::string error;
  ASSERT_TRUE(log.LoadFile(path, &error)) << error;
  EXPECT_EQ(log.clock(), InputLog::Clock::kFrame);
  EXPECT_EQ(log.presses().size(), 2u);
  EXPECT_EQ(log.axis_ranges().size(), 1u);

  InputLog missing;
  EXPECT_FALSE(missing.LoadFile(dir / "none.padlog", &error));
  EXPECT_EQ(error, "cannot open pad script: " + (dir / "none.padlog"));
  EXPECT_FALSE(missing.LoadFile(dir.path(), nullptr));  // a folder is not a script
}

// What the recorder writes, the reader plays back frame for frame.
TEST(InputLogFile, ARecordingPlaysBackItsSamples) {
  std::vector<Sample> samples;
  for (uint32_t f = 1; f <= 40; ++f) {
    // CROSS comes and goes in a cycle of 7 frames (held on 1 and 2, then 7 to 9), while START is
    // held from 31 to the end.
    const uint16_t pressed = uint16_t((f % 7 < 3 ? kCross : 0) | (f > 30 ? kStart : 0));
    // Off rest, the stick changes on each frame, giving one-frame ranges such as 4-4:LX=64. It
    // peaks at 99, so it does not meet the rest value of 128 by accident.
    samples.push_back({f, pressed, uint8_t(f % 10 < 4 ? 128 : 60 + f)});
  }
  InputLog recorder;
  Lines lines;
  for (const Sample& s : samples) {
    const uint8_t axes[4] = {s.lx, 128, 128, 128};
    recorder.Feed(s.frame, s.pressed, axes, &lines);
  }
  // Flushed at the last sampled frame, so the START range ends at 40 and not beyond the samples.
  recorder.Flush(40, &lines);
  qr::fixtures::TempDir dir;
  std::string text = InputLog::HeaderLine(1, "t", InputLog::Clock::kFrame) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  WriteText(dir / "run.padlog", text);
  InputLog player;
  ASSERT_TRUE(player.LoadFile(dir / "run.padlog", nullptr));
  for (const Sample& s : samples) {
    uint16_t buttons = 0xFFFF;
    uint8_t axes[4] = {128, 128, 128, 128};
    player.Apply(s.frame, &buttons, axes);
    // The ~ works on an int and sets the upper bits, so the cast back to 16 bits is needed for the
    // comparison.
    EXPECT_EQ(uint16_t(~buttons), s.pressed) << "frame " << s.frame;
    EXPECT_EQ(axes[0], s.lx) << "frame " << s.frame;
  }
}

}  // namespace
}  // namespace orvo::triage
