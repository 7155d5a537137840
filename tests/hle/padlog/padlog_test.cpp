// Pad logs and pad scripts over the real pads service and the locator's clock: recording pad 0,
// playing a recording back, parsing logs and scripts, and what installing one publishes.
#include "hle/padlog/padlog.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "hle/language/table.h"
#include "hle/padlog/format.h"
#include "hle/pads/pads.h"
#include "hle/pads/pads_imports.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr::padlog {
namespace {

using padstest::kBuffer;
// Lies well past the first pad's work area: opening a pad zeroes 256 bytes from its buffer, so two
// pads 0x1000 apart never clear each other's bytes.
constexpr uint32_t kSecondBuffer = kBuffer + 0x1000;

// Marks the sample as connected, which a default Pads::Sample is not, so Held(0) means a
// plugged-in idle pad and Pads::Sample() an absent one. 0x80 (128) is a stick at rest.
Pads::Sample Held(uint16_t buttons, uint8_t lx = 0x80, uint8_t ly = 0x80, uint8_t rx = 0x80,
                  uint8_t ry = 0x80) {
  Pads::Sample s;
  s.connected = 1;
  s.buttons = buttons;
  s.lx = lx;
  s.ly = ly;
  s.rx = rx;
  s.ry = ry;
  return s;
}

// Masks in the order the samples and log rows use. The press word has its two bytes swapped, so
// 0x0040 there is cross while 0x0040 in a sample is DOWN.
constexpr uint16_t kUp = 0x0010, kCross = 0x4000;

// Runs each test with pad (0, 0) already open. The recorder or player and the language table are
// state beside the service locator, so both are cleared on the way in and out, or one test's
// recording would reach into the next.
class PadLog : public padstest::PadsFixture {
 protected:
  void SetUp() override {
    PadsFixture::SetUp();
    // This is the pad log's own reset, found through the enclosing namespace; the service locator
    // has a separate one, which the base SetUp has just called.
    ResetForTest();
    language::Reset();
    // Only open pads are sampled, so without this call a recording would get no rows and Run(n)
    // would return an empty vector.
    ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
  }
  void TearDown() override {
    // Comes before the base teardown, so the log lets go while the services it is attached to
    // still exist.
    ResetForTest();
    language::Reset();
    PadsFixture::TearDown();
  }
  // Looked up on each call and not kept, because several tests remake the services halfway and an
  // old reference would dangle.
  Pads& pads() { return Services::Get().pads(); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(fixtures::WriteBytes(path, text));
    return path;
  }
  // The limit is 1 MiB. A failed read gives a marker text instead of "", so a comparison against
  // the expected log fails with a visible reason.
  std::string Read(const std::string& path) {
    std::string text;
    return orvo::file::ReadWhole(path, 1 << 20, &text) ? text : "<unreadable>";
  }
  // Pad (port, 0) as the service sampled it at each of the next `count` boundaries.
  std::vector<Pads::Sample> Run(size_t count, unsigned port = 0) {
    // On a fresh clock element i belongs to boundary i + 1, which is why the tests below index
    // with b - 1. The observer slot holds one function and a running recording uses it, so Run is
    // for playback and not for use between Record and Finish.
    std::vector<Pads::Sample> seen;
    pads().SetSampleObserver([&](unsigned p, unsigned slot, Pads::Sample s) {
      if (p == port && slot == 0) seen.push_back(s);
    });
    for (size_t i = 0; i < count; ++i) Boundary();
    // The lambda refers to locals of this function, so it has to be removed before they go out of
    // scope; a later boundary would otherwise write into a dead vector.
    pads().SetSampleObserver(nullptr);
    return seen;
  }
  // Plays `text` as a log or a script; the error text, "" when it installed.
  std::string Load(const std::string& text, bool script) {
    const std::string path = Write(script ? "pad.script" : "pad.log", text);
    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = script ? Script(path, &error) : Play(path, &error);
    log_ = testing::internal::GetCapturedStderr();
    // Errors begin with the full path, so cutting the directory and its slash turns
    // "<dir>/pad.log:2: ..." into "pad.log:2: ...". That holds only for errors that start with the
    // path, not for the "cannot open" ones, which the tests check through Play and Script
    // directly.
    return ok ? "" : error.substr(dir_.path().size() + 1);
  }

  fixtures::TempDir dir_;
  // What the last Load printed, kept so that a test can look for the notices on entries, language
  // and disc speed.
  std::string log_;
};

// A row is written only when the sample differs from the one before. Three equal boundaries
// therefore give the single row for boundary 1, and the closing line is what tells how long the
// run lasted.
TEST_F(PadLog, AnUnchangingPadRecordsOneRowAndTheEnd) {
  const std::string path = dir_ / "still.log";
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Record(path, &error)) << error;
  // The header names the languages: the table is worked out, with its language packs line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] language packs: 0 row(s)\n[quillrun] padlog: recording to " + path + "\n");
  EXPECT_TRUE(Recording());
  // The word is applied after the observer has seen the sample, and the recorder listens as that
  // observer, so the row still reads 0000 although cross is forced.
  pads().SetPressWord(0x0040);  // forced buttons are not recorded
  for (int i = 0; i < 3; ++i) Boundary();
  Finish();
  EXPECT_FALSE(Recording());
  EXPECT_EQ(
      Read(path),
      "# quillrun padlog v1 -- pad 0 per frame boundary: BOUNDARY BUTTONS(wire order, hex) LX "
      "LY RX RY  # names\n"
      "# disc-speed=console\n"
      "1 0000 128 128 128 128  # NONE\n"
      "# end at boundary 3\n");
  // Without a recording both do nothing.
  Finish();
  Note("after the end");
  EXPECT_EQ(Read(path).find("after the end"), std::string::npos);
  std::string none;
  EXPECT_FALSE(Record(dir_ / "no/such/folder/x.log", &none));
  // The / binds tighter than +, so the file name and the reason after it are joined to the
  // directory as one string before "cannot write " is put in front.
  EXPECT_EQ(none, "cannot write " + dir_ / "no/such/folder/x.log: No such file or directory");
}

// Opening /dev/full succeeds and only writing to it fails, so the first case passes only if Record
// pushes its header out and checks the result before it reports success. The folder fails earlier,
// at the open.
TEST_F(PadLog, ARecordingThatCannotBeWrittenSaysWhy) {
  const struct {
    const char* what;
    std::string path;
    std::string error;
  } cases[] = {
      {"a full device", "/dev/full", "cannot write /dev/full: No space left on device"},
      {"a folder", dir_.path(), "cannot write " + dir_.path() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Record(c.path, &error)) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(said.find("recording to"), std::string::npos) << c.what << ": " << said;
    EXPECT_FALSE(Recording()) << c.what;
  }
}

TEST_F(PadLog, AWriteThatFailsMidRunIsToldOnceAndAtTheEnd) {
  // The log goes into a FIFO whose reader goes away: from then on every write fails (EPIPE).
  const std::string path = dir_ / "gone.log";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The reading end is opened first and without blocking: it returns at once with no writer there,
  // whereas a writer opening a FIFO that has no reader would wait or be refused.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // By default SIGPIPE ends the process at the first write to a pipe without a reader. Ignored,
  // the write returns EPIPE, the error the log has to report. The old handler is put back below.
  void (*old_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Record(path, &error)) << error;
  testing::internal::GetCapturedStderr();
  ::close(reader);
  uint16_t buttons = 0;
  pads().SetSampler([&buttons](unsigned, unsigned) { return Held(buttons); });
  testing::internal::CaptureStderr();
  // Each row takes a little over 30 bytes, so 400 of them come to more than 12,000. Even if the
  // writer gathers some KiB before writing, the failure shows during the run and not just at
  // Finish.
  for (int i = 0; i < 400; ++i) {
    buttons = uint16_t(i & 1 ? kCross : 0);  // a new row every boundary
    Services::Get().clock().Boundary();  // the fixture's Boundary() would swallow the lines
  }
  Note("split");
  Finish();
  const std::string said = testing::internal::GetCapturedStderr();
  std::signal(SIGPIPE, old_handler);
  const size_t first = said.find("[quillrun] padlog: writing " + path + " failed at boundary ");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_NE(said.find("(Broken pipe): the log is incomplete from there\n"), std::string::npos)
      << said;
  const std::string running = "the log is incomplete from there";
  // The first and the last occurrence are the same position, so the sentence appears exactly once.
  // The summary that Finish prints is worded differently and does not count as a second one.
  EXPECT_EQ(said.find(running, first + 1), said.rfind(running)) << "told once: " << said;
  EXPECT_NE(said.find("[quillrun] padlog: " + path + " is incomplete: a write failed at boundary "),
            std::string::npos)
      << said;
  EXPECT_FALSE(Recording());
}

TEST_F(PadLog, ARecordedRunPlaysBackTheSameSamples) {
  // Pad 0 as the test's sampler drives it: CROSS from 120, a stick from 125, nothing from 128.
  // The recorder holds the observer, so the sampler keeps what it gave.
  std::vector<Pads::Sample> recorded;
  // By the time a sampler is asked, boundary_count() is already the number of the boundary being
  // sampled, so the change at b >= 120 is recorded as row 120 and not 119.
  pads().SetSampler([&recorded](unsigned port, unsigned slot) {
    const uint64_t b = Services::Get().clock().boundary_count();
    if (port != 0 || slot != 0) return Pads::Sample();
    const Pads::Sample s = b >= 128   ? Held(0)
                           : b >= 125 ? Held(kCross | kUp, 0, 255, 128, 7)
                           : b >= 120 ? Held(kCross)
                                      : Held(0);
    recorded.push_back(s);
    return s;
  });
  const std::string path = dir_ / "run.log";
  std::string error;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Record(path, &error)) << error;
  testing::internal::GetCapturedStderr();
  // No boundary has passed yet, so the note lands between the header and the first row, as the
  // check on the text below expects.
  Note("speedrun split at 10");
  for (int i = 0; i < 130; ++i) Boundary();
  Finish();
  const std::string text = Read(path);
  EXPECT_NE(text.find("\n# speedrun split at 10\n1 0000 128 128 128 128  # NONE\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n120 4000 128 128 128 128  # CROSS\n"), std::string::npos) << text;
  // 4010 is 0x4000 for CROSS with 0x0010 for UP, and the names run from the lowest bit up. The
  // sticks follow as lx 0, ly 255, rx 128, ry 7.
  EXPECT_NE(text.find("\n125 4010 0 255 128 7  # UP+CROSS\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n# end at boundary 130\n"), std::string::npos) << text;

  // A fresh run with the recording in place of the sampler.
  Services::ResetForTest();
  // Two resets are needed: the locator's puts the clock back to 0 and drops the sampler and the
  // open pad, this one clears the log's state. Row 120 then falls on boundary 120 again, and the
  // samples can come only from the file.
  ResetForTest();
  ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Play(path, &error)) << error;
  // The entries are the four changes at boundaries 1, 120, 125 and 128; the note and the closing
  // line are comments and do not count.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[quillrun] padlog: playing " + path +
                                                        " (4 entries)\n"),
            std::string::npos);
  EXPECT_EQ(Run(130), recorded);
}

// Line numbers count every line of the file, comments and blank ones too: the "no buttons" text
// fails on its third line and says :3:. Button words without 0x are still hexadecimal, and text
// after four sticks is ignored. A control byte from the file is printed as the characters \x1b, so
// it cannot act on the terminal.
TEST_F(PadLog, LinesAndTheirErrors) {
  const struct {
    const char* what;
    const char* text;
    bool script;
    const char* error;  // after "<path>"
  } cases[] = {
      {"hold in a log", "1 CROSS\nhold 1 2 CROSS\n", false,
       ":2: hold lines are for scripts (--pad-script)"},
      {"hold without TO", "hold 1 x CROSS\n", true, ":1: hold FROM TO BUTTONS"},
      {"hold without buttons", "hold 1 2\n", true, ":1: hold FROM TO BUTTONS"},
      {"no buttons", "# a comment\n\n  7  # only a boundary\n", false,
       ":3: BOUNDARY BUTTONS [lx ly rx ry]"},
      {"small letters", "1 cross\n", false, ":1: unknown button in 'cross'"},
      {"a doubled +", "1 UP++CROSS\n", false, ":1: unknown button in 'UP++CROSS'"},
      {"a control byte", "1 \x1b[2J\n", false, ":1: unknown button in '\\x1b[2J'"},
      {"two sticks", "1 CROSS 128 0\n", false, ":1: sticks are lx ly rx ry"},
      {"accepted forms", "1 CROSS\n2 4000\n3 0x4000 # x\n4 NONE 1 2 3 4 and more words\n", false,
       ""},
      {"hold in a script", "1 CROSS\nhold 1 2 CROSS\n", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = Load(c.text, c.script);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error, std::string(c.script ? "pad.script" : "pad.log") + c.error);
    }
  }
  std::string error;
  EXPECT_FALSE(Play(dir_ / "missing.log", &error));
  EXPECT_EQ(error, "cannot open " + dir_ / "missing.log: No such file or directory");
}

TEST_F(PadLog, ALogOrScriptThatCannotBeOpenedSaysWhy) {
  const std::string big = dir_ / "big.log";
  ASSERT_TRUE(fixtures::WriteBytes(big, ""));
  // One byte over the limit: 256 x 1,048,576 + 1 = 268,435,457. The file must be refused for its
  // size, since its contents are only zeros.
  ASSERT_EQ(::truncate(big.c_str(), (off_t{256} << 20) + 1), 0);  // sparse: no disc used
  const struct {
    const char* what;
    std::string path;
    std::string why;
  } cases[] = {
      {"missing", dir_ / "absent.log", "No such file or directory"},
      {"a folder", dir_.path(), "not a regular file"},
      {"too large", big, "larger than 256 MiB"},
  };
  for (const auto& c : cases) {
    for (const bool script : {false, true}) {
      std::string error;
      EXPECT_FALSE(script ? Script(c.path, &error) : Play(c.path, &error)) << c.what;
      EXPECT_EQ(error, "cannot open " + c.path + ": " + c.why) << c.what;
    }
  }
}

// The sample of pad 0 at `b` as the rows and holds define it (each in boundary order, file order
// for equal ones), walked entry by entry.
Pads::Sample Reference(std::vector<Row> rows, std::vector<Entry> holds, uint64_t b) {
  // Stability carries the tie rule: rows for the same boundary stay in file order, so the later
  // line wins in the walk below.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& x, const Row& y) { return x.from < y.from; });
  std::stable_sort(holds.begin(), holds.end(),
                   [](const Entry& x, const Entry& y) { return x.from < y.from; });
  Pads::Sample out = Held(0);
  // Keeps overwriting instead of stopping, so what remains is the last row at or before b. Before
  // the first row the pad is connected and idle.
  for (const Row& r : rows)
    if (r.from <= b) out = r.sample;
  bool held = false;
  Pads::Sample sticks;
  uint16_t buttons = 0;
  for (const Entry& h : holds) {
    // Both ends are inclusive: a hold from 10 to 12 covers 10, 11 and 12. One whose end lies
    // before its start covers nothing, as every b fails one of the two tests.
    if (h.from > b || h.to < b) continue;
    held = true;
    buttons |= h.sample.buttons;
    // Buttons of overlapping holds add up, but the sticks are those of the last matching hold in
    // start order.
    sticks = h.sample;
  }
  if (!held) return out;
  out.buttons |= buttons;
  // Centred sticks in that last hold mean "leave the row's sticks alone". With holds 10-30 at lx 0
  // and 20-25 centred, boundary 22 has the row's sticks and boundary 26 has lx 0 again.
  if (sticks.lx != 0x80 || sticks.ly != 0x80 || sticks.rx != 0x80 || sticks.ry != 0x80) {
    out.lx = sticks.lx;
    out.ly = sticks.ly;
    out.rx = sticks.rx;
    out.ry = sticks.ry;
  }
  return out;
}

TEST(PadTimeline, TheIndexedFormAgreesWithAWalkOverEveryEntry) {
  // Random scripts of unordered rows (repeats among them) and overlapping holds.
  uint32_t seed = 12345;
  // A fixed generator makes a failing round come back the same on each run. The low bits of such a
  // sequence repeat after few steps, so the draw is taken from bit 8 upwards; the multiplication
  // is meant to wrap at 32 bits.
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 1000; ++round) {
    std::string text;
    std::vector<Row> rows;
    std::vector<Entry> holds;
    const uint32_t lines = 1 + next(30);
    for (uint32_t i = 0; i < lines; ++i) {
      // Just three different buttons and boundaries below 60, so that rows repeat, merge and share
      // a boundary often in up to 30 lines.
      const uint16_t buttons = uint16_t(1u << next(3));
      const uint8_t lx = next(3) == 0 ? uint8_t(next(256)) : 0x80;
      if (next(2) == 0) {
        Row r{next(60), Held(buttons, lx)};
        rows.push_back(r);
        text += std::to_string(r.from) + " " + ButtonNames(buttons) + " " + std::to_string(lx) +
                " 128 128 128\n";
      } else {
        // The end is drawn without regard to the start, so some holds run backwards. The parser
        // has to accept them and the index has to treat them as empty.
        Entry h{next(60), next(70), Held(buttons, lx)};
        holds.push_back(h);
        text += "hold " + std::to_string(h.from) + " " + std::to_string(h.to) + " " +
                ButtonNames(buttons) + " " + std::to_string(lx) + " 128 128 128\n";
      }
    }
    Timeline t;
    std::string error;
    ASSERT_TRUE(ParseText(text, "x", true, &t, &error)) << error;
    EXPECT_EQ(t.lines, lines);
    // Lines are counted as read, while rows may be fewer because a row that changes nothing is not
    // kept.
    EXPECT_LE(t.rows.size(), rows.size());
    // Rows start at 59 at the latest and holds end at 69 at the latest, so 75 boundaries cover
    // each change and a few steps after the last one.
    for (uint64_t b = 0; b < 75; ++b)
      ASSERT_EQ(SampleAt(t, b), Reference(rows, holds, b))
          << "round " << round << " b " << b << "\n" << text;
  }
  // A long log of one held sample keeps one row.
  std::string still;
  for (int i = 0; i < 10000; ++i) still += std::to_string(i) + " 0\n";
  Timeline t;
  std::string error;
  ASSERT_TRUE(ParseText(still, "x", false, &t, &error)) << error;
  EXPECT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.lines, 10000u);
}

TEST_F(PadLog, RowsAndHoldsOverTheBoundaries) {
  ASSERT_NE(orve_pads_open(1, 0, kSecondBuffer), 0u);
  // Sticks are clamped; equal boundaries keep the file's order; boundaries read 0x, 0 and digits.
  ASSERT_EQ(Load("2 CROSS 300 -5 128 128\n0x4 UP\n04 DOWN\n6 NONE\n", false), "");
  std::vector<Pads::Sample> got = Run(7);
  EXPECT_EQ(got[0], Held(0));  // before the first row: connected, nothing held
  EXPECT_EQ(got[1], Held(kCross, 255, 0, 128, 128));
  EXPECT_EQ(got[3], Held(0x0040));  // boundary 4 is named twice: DOWN comes later in the file
  EXPECT_EQ(got[5], Held(0));
  EXPECT_EQ(got[6], Held(0));  // the last row holds
  // Starts the clock at 0 again, so that got[b - 1] is boundary b for the next script too; the new
  // service has no open pads, hence the calls that follow.
  Services::ResetForTest();
  ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
  ASSERT_NE(orve_pads_open(1, 0, kSecondBuffer), 0u);
  ASSERT_EQ(Load("hold 100 200 CROSS\nhold 150 160 UP 128 0 128 128\n", true), "");
  EXPECT_NE(log_.find(" (2 entries)\n"), std::string::npos) << log_;
  got = Run(202);
  EXPECT_EQ(got[98], Held(0));  // boundary 99
  // The edges on both sides of the inner hold: 100 and 200 are the first and last boundary of the
  // outer one, 149 and 161 the neighbours of 150-160.
  for (uint64_t b : {100, 149, 161, 200}) EXPECT_EQ(got[b - 1], Held(kCross)) << b;
  // The buttons of both holds are joined, and ly 0 comes from the inner one, which starts later.
  for (uint64_t b : {150, 160}) EXPECT_EQ(got[b - 1], Held(kCross | kUp, 128, 0)) << b;
  EXPECT_EQ(got[200], Held(0));  // boundary 201
  // Every pad but port 0 slot 0 is unplugged while a script plays.
  Services::ResetForTest();
  ASSERT_NE(orve_pads_open(1, 0, kSecondBuffer), 0u);
  ASSERT_EQ(Load("1 CROSS\n", false), "");
  EXPECT_EQ(Run(2, 1), std::vector<Pads::Sample>(2, Pads::Sample()));
}

TEST_F(PadLog, ButtonWords) {
  // Names must be in capitals, with "none" the one small-letter word accepted. Anything else is
  // read as hexadecimal with or without 0x and cut to its low 16 bits, so 0x123456 gives 0x3456.
  // An empty part around a + refuses the whole word.
  const struct {
    const char* text;
    bool ok;
    uint16_t mask;
  } cases[] = {
      {"NONE", true, 0},
      {"none", true, 0},
      {"CROSS+UP", true, kCross | kUp},
      {"0x40", true, 0x40},
      {"40", true, 0x40},
      {"0040", true, 0x40},
      {"0x123456", true, 0x3456},
      {"DOWN", true, 0x40},
      {"SELECT+SQUARE", true, 0x8001},
      {"x40", false, 0},
      {"+UP", false, 0},
      {"UP+", false, 0},
      {"", false, 0},
      {"Cross", false, 0},
      {"4g", false, 0},
  };
  for (const auto& c : cases) {
    // Preset to a value that no accepted case expects, so NONE passes only if ParseButtons really
    // stores 0.
    uint16_t mask = 0xFFFF;
    EXPECT_EQ(ParseButtons(c.text, &mask), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.text;
    }
  }
  EXPECT_EQ(ButtonNames(0), "NONE");
  EXPECT_EQ(ButtonNames(0x8011), "SELECT+UP+SQUARE");
}

TEST_F(PadLog, AHeaderOnlyLogStillAppliesItsLanguagesAndDiscSpeed) {
  // The log below has no disc-speed line, which counts as the console's speed. As the run did not
  // choose a speed itself, this true is expected to turn false.
  settings_.disc_speed_device = true;  // the settings' own, but not named by the run
  SetSettings(settings_);
  ASSERT_EQ(Load("# language=french\n# language-bank=2147483648\n", false), "");
  EXPECT_NE(
      log_.find("[quillrun] padlog: recorded against language 'french' -- language: no banks"),
      std::string::npos)
      << log_;
  EXPECT_NE(
      log_.find(
          "[quillrun] padlog: recorded at the console's disc speed -- the loads replayed so\n"),
      std::string::npos)
      << log_;
  EXPECT_NE(log_.find(" (0 entries)\n"), std::string::npos) << log_;
  EXPECT_EQ(GetSettings().language, "french");
  EXPECT_EQ(GetSettings().language_bank, -1);  // past 2^31 - 1: not named
  EXPECT_FALSE(GetSettings().disc_speed_device);
  // A log without rows is still installed: pad 0 is connected and idle.
  EXPECT_EQ(Run(1), std::vector<Pads::Sample>{Held(0)});

  ASSERT_EQ(Load("# language-bank=3\n# disc-speed=device\n", false), "");
  // The first Load left "french" in the settings, and that now counts as the run's own choice, so
  // bank 3 is reported and not applied. The disc speed was never marked as chosen and still
  // follows the second log.
  EXPECT_EQ(GetSettings().language_bank, -1);  // the run now names a language: kept
  EXPECT_NE(
      log_.find("[quillrun] padlog: recorded against raw bank 3, the run named its own language"),
      std::string::npos)
      << log_;
  EXPECT_TRUE(GetSettings().disc_speed_device);
}

// A difference between the log and the run's own choices is a notice and no error: Load returns ""
// and the settings stay as they were. The text language comes from the file, so its escape byte is
// printed as \x1b.
TEST_F(PadLog, ARunNamingItsOwnLanguageAndDiscSpeedKeepsThem) {
  settings_.text_language = "german";
  settings_.disc_speed_chosen = true;
  settings_.disc_speed_device = false;
  SetSettings(settings_);
  ASSERT_EQ(
      Load("# text-language=fr\x1b]0;x\n# speech-language=english\n# disc-speed=device\n", false),
      "");
  EXPECT_NE(
      log_.find("[quillrun] padlog: recorded against text 'fr\\x1b]0;x' speech 'english', the "
                "run named its own language (the recording's boundaries may not hold)\n"),
      std::string::npos)
      << log_;
  EXPECT_NE(
      log_.find("[quillrun] padlog: recorded at the device's disc speed, the run named another "
                "(the recording's boundaries after a load may not hold)\n"),
      std::string::npos)
      << log_;
  EXPECT_EQ(GetSettings().text_language, "german");
  EXPECT_FALSE(GetSettings().disc_speed_device);
}

// French has texts but no voice file on this disc, so the header for text "french" gives English
// as the speech language. With a bank chosen directly, the header carries that number and no
// names.
TEST_F(PadLog, TheHeaderNamesTheResolvedLanguages) {
  // A disc with English (and its voices) and French texts; the European slot list.
  std::string index, data;
  fixtures::BuildArchive({{"Language\\Code\\English.txt", "new game\nload game\n"},
                          {"Language\\Code\\French.txt", "nouvelle partie\nlangue\n"}},
                         &index, &data);
  fixtures::IsoWriter iso;
  iso.AddFile("ZORBI6/ZORBI.BH", index);
  iso.AddFile("ZORBI6/ZORBI.BD", data);
  iso.AddFile("ZORBI6/ENGLISH.MB", "voice");
  ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
  settings_.iso_path = dir_ / "disc.iso";
  const struct {
    const char* text_language;
    int32_t bank;
    const char* lines;
  } cases[] = {
      {"french", -1, "# text-language=french\n# speech-language=english\n"},
      {"", 1, "# language-bank=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    settings_.text_language = c.text_language;
    settings_.language_bank = c.bank;
    SetSettings(settings_);
    // The table was worked out from the previous case's settings and has to be built again for
    // these.
    language::Reset();
    Services::ResetForTest();  // the disc service takes the image path when it is made
    ASSERT_EQ(orve_pads_open(0, 0, kBuffer), 1u);
    const std::string path = dir_ / "header.log";
    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = Record(path, &error);
    // The capture ends before the assertion, because a failing ASSERT leaves the test at once and
    // would keep stderr captured.
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << error;
    Finish();
    const std::string text = Read(path);
    EXPECT_NE(text.find("# names\n" + std::string(c.lines) + "# disc-speed=console\n"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace qr::padlog
