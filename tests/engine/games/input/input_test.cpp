// The pad protocol model: a pad's life as tables of (operation, sample) steps with the state,
// request and report after each, the queries and their answers, the motors, and the snapshot's
// validation and restore.
#include "engine/games/slus_20000_zorbi_velkorn/input/input.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace title {
namespace {

using Sample = Input::Sample;
using Samples = std::array<Sample, Input::kPads>;

// Bit 14 of the buttons. In a report it becomes bit 6 of byte 3, where a pressed button reads as
// 0.
constexpr uint16_t kCross = 0x4000;

// Each stick axis has its own value, none of them the centre 0x80, so swapped axes or a wrongly
// centred stick show in the report bytes.
Sample Connected(uint16_t buttons = 0) {
  Sample s;
  s.connected = true;
  s.buttons = buttons;
  s.lx = 0x10;
  s.ly = 0x20;
  s.rx = 0x30;
  s.ry = 0x40;
  return s;
}

Samples All(const Sample& s) {
  Samples samples;
  samples.fill(s);
  return samples;
}

// Motor calls as the model makes them.
struct MotorLog {
  // The callback holds a pointer to this log, so the log must outlive the Input and stay where it
  // is; the tests declare it first. A call is logged even when answer is false, and answer is read
  // anew each time, so a test can change it midway.
  std::vector<std::tuple<unsigned, unsigned, Input::Motors>> calls;
  bool answer = true;
  Input::MotorCallback Callback() {
    return [this](unsigned port, unsigned slot, Input::Motors m) {
      calls.emplace_back(port, slot, m);
      return answer;
    };
  }
};

enum class Op { kOpen, kClose, kSample, kSetMode, kAlign, kPressure };

// One step on pad (0, 0): the operation, then what the pad says afterwards.
struct Step {
  // Rows fill these members by position, so a new member in the middle would shift the values of
  // the tables below. The expected state and request default to those of a pad just opened.
  const char* label;
  Op op;
  uint32_t a = 0;  // sample: boundary; set mode: offset; align: first alignment byte
  uint32_t b = 0;  // set mode: lock
  bool connected = true;
  uint16_t buttons = 0;
  uint32_t result = 1;
  uint32_t state = 0;
  uint32_t request = 2;
  int mode = -1;  // report byte 1, -1 when Read gives nothing
};

uint32_t Apply(Input& input, const Step& s) {
  switch (s.op) {
    case Op::kOpen:
      return input.Open(0, 0);
    case Op::kClose:
      return input.Close(0, 0);
    case Op::kSample: {
      // A default Sample is a disconnected one, so buttons has no effect in such a step.
      Sample sample = s.connected ? Connected(s.buttons) : Sample{};
      // The same sample goes to all pads, but only pad (0, 0) is ever opened in these tables.
      return input.SampleBoundary(s.a, All(sample));
    }
    case Op::kSetMode:
      // Offset 0 asks for digital and 1 for analog; other offsets are refused. Lock 3 leaves the
      // pad locked, and lock 1 is refused.
      return input.SetMode(0, 0, s.a, s.b);
    case Op::kAlign:
      return input.SetAlignment(0, 0, {uint8_t(s.a), 1, 0xFF, 0xFF, 0xFF, 0xFF});
    case Op::kPressure:
      return input.EnterPressure(0, 0);
  }
  // Each enumerator returns from its own case, so this is reached only by a value outside the
  // enum.
  return 0;
}

// One Input runs through the whole table, so each row starts from what the rows above left behind;
// removing or moving a row changes the ones that follow.
void RunSteps(const std::vector<Step>& steps) {
  Input input(nullptr);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    EXPECT_EQ(Apply(input, s), s.result);
    EXPECT_EQ(input.GetState(0, 0), s.state);
    EXPECT_EQ(input.GetRequest(0, 0), s.request);
    uint8_t report[32];
    // The filler 0xEE differs from the mode bytes 0x41, 0x73 and 0x79, so it tells a buffer left
    // alone from one written.
    std::fill(std::begin(report), std::end(report), 0xEE);
    const uint32_t n = input.Read(0, 0, report);
    if (s.mode < 0) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(report[1], 0xEE);  // untouched
    } else {
      EXPECT_EQ(n, 32u);
      EXPECT_EQ(report[1], s.mode);
    }
  }
}

TEST(PadModel, OpenAnswersItsPadNumber) {
  Input input(nullptr);
  // The answers are not unique: (1, 0) and (0, 2) both give 3. Only zero against nonzero is a
  // sound test, and the number can't serve to find the pad again.
  EXPECT_EQ(input.Open(0, 0), 1u);
  EXPECT_EQ(input.Open(1, 0), 3u);
  EXPECT_EQ(input.Open(0, 2), 3u);
  EXPECT_EQ(input.Open(1, 3), 6u);  // slot + 2 x port + 1: not the pad index
  EXPECT_EQ(input.Open(2, 0), 0u);
  EXPECT_EQ(input.Open(0, 4), 0u);
  EXPECT_FALSE(input.IsOpen(2, 0));
  EXPECT_EQ(input.Close(0, 1), 0u);  // never opened
  // A pad number out of range answers like a closed pad: request 1, state 0.
  EXPECT_EQ(input.GetRequest(2, 0), 1u);
  EXPECT_EQ(input.GetState(2, 0), 0u);
}

TEST(PadModel, ALifeOfOpenSampleCommandAndClose) {
  // An accepted command sets state 5 and request 2 at once, but the report keeps the old mode byte
  // until the next sampling. Setting digital at boundary 0 still reads 0x73; sampling 1 brings
  // 0x41. A repeated boundary returns 0 and changes nothing, while a new one returns 1 even with
  // the pad closed.
  RunSteps({
      {"open", Op::kOpen, 0, 0, true, 0, 1, 0, 2, -1},
      {"a command before the pad is stable", Op::kSetMode, 0, 3, true, 0, 0, 0, 2, -1},
      {"first connected sampling", Op::kSample, 0, 0, true, 0, 1, 6, 0, 0x73},
      {"the same boundary again", Op::kSample, 0, 0, true, 0, 0, 6, 0, 0x73},
      {"set digital, locked", Op::kSetMode, 0, 3, true, 0, 1, 5, 2, 0x73},
      {"a second command while busy", Op::kPressure, 0, 0, true, 0, 0, 5, 2, 0x73},
      {"next sampling completes it", Op::kSample, 1, 0, true, 0, 1, 6, 0, 0x41},
      {"lock 1 refused", Op::kSetMode, 1, 1, true, 0, 0, 6, 0, 0x41},
      {"offset 2 refused", Op::kSetMode, 2, 3, true, 0, 0, 6, 0, 0x41},
      {"back to analog", Op::kSetMode, 1, 2, true, 0, 1, 5, 2, 0x41},
      {"completed", Op::kSample, 2, 0, true, 0, 1, 6, 0, 0x73},
      {"enter pressure", Op::kPressure, 0, 0, true, 0, 1, 5, 2, 0x73},
      {"pressure mode", Op::kSample, 3, 0, true, kCross, 1, 6, 0, 0x79},
      {"to digital keeps the pressure flag", Op::kSetMode, 0, 2, true, 0, 1, 5, 2, 0x79},
      {"digital shows no pressure", Op::kSample, 4, 0, true, 0, 1, 6, 0, 0x41},
      {"close", Op::kClose, 0, 0, true, 0, 1, 0, 1, -1},
      {"closed pads ignore samples", Op::kSample, 5, 0, true, 0, 1, 0, 1, -1},
  });
}

TEST(PadModel, ADisconnectedSampleDropsTheCommand) {
  // Losing the pad ends the pending command with request 1, and that answer stays until the pad is
  // back. Plugging it in goes straight to state 6 and request 0 without a new Open. Opening an
  // open pad is allowed and returns it to state 0, request 2.
  RunSteps({
      {"open", Op::kOpen, 0, 0, true, 0, 1, 0, 2, -1},
      {"stable", Op::kSample, 10, 0, true, 0, 1, 6, 0, 0x73},
      {"command pending", Op::kAlign, 0, 0, true, 0, 1, 5, 2, 0x73},
      {"pulled out", Op::kSample, 11, 0, false, 0, 1, 0, 1, -1},
      {"nothing to accept a command", Op::kPressure, 0, 0, true, 0, 0, 0, 1, -1},
      {"plugged in again", Op::kSample, 12, 0, true, 0, 1, 6, 0, 0x73},
      {"alignment byte 2 refused first", Op::kAlign, 2, 0, true, 0, 0, 6, 0, 0x73},
      {"reopened pad starts over", Op::kOpen, 0, 0, true, 0, 1, 0, 2, -1},
  });
}

TEST(PadModel, BeforeTheFirstSamplingAnyBoundaryIsAccepted) {
  Input input(nullptr);
  input.Open(0, 0);
  // A new model already stands at boundary 0, so comparing numbers alone would refuse this as a
  // repeat. It is accepted because nothing was sampled yet, and the counter goes from 1 to 2.
  EXPECT_EQ(input.SampleBoundary(0, All(Connected())), 1u);
  EXPECT_EQ(input.snapshot().counter, 2u);
  EXPECT_EQ(input.SampleBoundary(0, All(Connected())), 0u);
  EXPECT_EQ(input.snapshot().counter, 2u);
  // Boundaries may skip numbers; 0 to 7 is a single step.
  EXPECT_EQ(input.SampleBoundary(7, All(Connected())), 1u);
  EXPECT_EQ(input.snapshot().boundary, 7u);
  const Input::Milestones m = input.MilestonesOf(0, 0);
  EXPECT_TRUE(m.opened);
  EXPECT_TRUE(m.stable);
  // The milestone keeps the boundary at which the pad first became stable; the later sampling at 7
  // doesn't move it.
  EXPECT_EQ(m.stable_at, 0u);
}

TEST(PadModel, ReportBytes) {
  Input input(nullptr);
  input.Open(0, 0);
  // The buttons are 0x4001, inverted 0xBFFE. The low byte goes first, so byte 2 is 0xFE and byte 3
  // is 0xBF.
  input.SampleBoundary(1, All(Connected(kCross | 0x0001)));
  uint8_t r[32];
  ASSERT_EQ(input.Read(0, 0, r), 32u);
  EXPECT_EQ(r[0], 0x00);
  EXPECT_EQ(r[2], 0xFE);  // select pressed, inverted
  EXPECT_EQ(r[3], 0xBF);  // cross pressed: bit 6 clear
  EXPECT_EQ(r[4], 0x30);  // right X
  EXPECT_EQ(r[5], 0x40);
  EXPECT_EQ(r[6], 0x10);  // left X
  EXPECT_EQ(r[7], 0x20);
  for (int i = 8; i < 32; ++i) EXPECT_EQ(r[i], 0) << i;  // analog without pressure mode

  input.SetMode(0, 0, 0, 3);
  // Without this sampling the mode change would stay pending and the report would still be analog.
  input.SampleBoundary(2, All(Connected(kCross)));
  ASSERT_EQ(input.Read(0, 0, r), 32u);
  EXPECT_EQ(r[1], 0x41);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(r[i], 0x80) << i;  // digital: sticks centred
  EXPECT_TRUE(input.Pad(0, 0)->locked);
}

TEST(PadModel, PressuresFromButtonsOrFromTheSample) {
  Sample s = Connected(kCross | 0x0010 /* up */ | 0x0008 /* start: no pressure */);
  // The flags are analog and pressure. Pressures start at byte 8, so up lands at index 2, byte 10,
  // and cross at index 6, byte 14. Without pressures in the sample, a pressed button counts as
  // fully pressed, 0xFF.
  auto r = Input::MakeReport(s, true, true);
  EXPECT_EQ(r[1], 0x79);
  for (int i = 8; i < 20; ++i) EXPECT_EQ(r[i], (i == 14 || i == 10) ? 0xFF : 0) << i;
  s.has_pressure = true;
  for (int i = 0; i < 12; ++i) s.pressure[i] = uint8_t(i + 1);
  // Now the sample's pressures replace those derived from buttons: index i holds i + 1, so byte 8
  // is 1 and byte 19 is 12, with no 0xFF left for cross or up.
  r = Input::MakeReport(s, true, true);
  for (int i = 8; i < 20; ++i) EXPECT_EQ(r[i], i - 7) << i;
  for (int i = 20; i < 32; ++i) EXPECT_EQ(r[i], 0) << i;
  // Digital wins over the pressure flag: the mode byte is 0x41 and the pressures stay 0, though
  // the sample has them.
  r = Input::MakeReport(s, false, true);
  EXPECT_EQ(r[1], 0x41);
  for (int i = 8; i < 20; ++i) EXPECT_EQ(r[i], 0) << i;
}

TEST(PadModel, ModeAndActuatorQueries) {
  Input input(nullptr);
  EXPECT_EQ(input.InfoMode(0, 0, 1, 0), 0u);  // closed
  input.Open(0, 0);
  EXPECT_EQ(input.InfoMode(0, 0, 1, 0), 0u);  // not yet stable
  input.SampleBoundary(1, All(Connected()));
  struct Case {
    uint32_t term;
    int32_t offset;
    uint32_t analog, digital;
  };
  // Terms 1 and 2 give the current mode, 7 or 4, the high digit of the report bytes 0x73 and 0x41.
  // Term 3 gives its offset, as SetMode takes it. Term 4 lists the modes, with offset -1 for their
  // number. An offset or term beyond the table answers 0.
  const Case modes[] = {{1, 0, 7, 4}, {2, 0, 7, 4}, {3, 0, 1, 0}, {4, -1, 2, 2},
                        {4, 0, 4, 4}, {4, 1, 7, 7}, {4, 2, 0, 0}, {5, 0, 0, 0}};
  for (const Case& c : modes) {
    EXPECT_EQ(input.InfoMode(0, 0, c.term, c.offset), c.analog) << c.term << "/" << c.offset;
  }
  input.SetMode(0, 0, 0, 2);
  input.SampleBoundary(2, All(Connected()));
  for (const Case& c : modes) {
    EXPECT_EQ(input.InfoMode(0, 0, c.term, c.offset), c.digital) << c.term << "/" << c.offset;
  }
  const uint32_t actuators[2][4] = {{0, 1, 1, 255}, {1, 1, 1, 255}};
  for (int a = 0; a < 2; ++a) {
    for (uint32_t term = 1; term <= 4; ++term) {
      EXPECT_EQ(input.InfoActuator(0, 0, a, term), actuators[a][term - 1]) << a << "/" << term;
    }
  }
  // Index -1 asks for the number of actuators; an index or term out of range answers 0.
  EXPECT_EQ(input.InfoActuator(0, 0, -1, 0), 2u);
  EXPECT_EQ(input.InfoActuator(0, 0, 2, 1), 0u);
  EXPECT_EQ(input.InfoActuator(0, 0, 0, 5), 0u);
  // The sample for this pad was connected too, but a pad that isn't open has nothing to report.
  EXPECT_EQ(input.InfoActuator(1, 0, -1, 0), 0u);  // not open
}

TEST(PadModel, MotorsFollowTheAlignment) {
  MotorLog log;
  Input input(log.Callback());
  input.Open(0, 1);
  EXPECT_EQ(input.SetMotors(0, 1, {1, 200, 0, 0, 0, 0}), 0u);  // not stable yet
  input.SampleBoundary(1, All(Connected()));
  // The default alignment is [0, 1, 0xFF, ...]: byte 0 drives the small motor and byte 1 the large
  // one, and the 9s at unused positions are ignored. The callback gets 1 + 200 x 256 = 51201. The
  // log's size also shows that the refused call above never reached the device.
  EXPECT_EQ(input.SetMotors(0, 1, {1, 200, 9, 9, 9, 9}), 1u);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], std::make_tuple(0u, 1u, Input::Motors(1 | 200 << 8)));

  // With alignment [1, 1, ...] the later position's byte drives the large motor.
  EXPECT_EQ(input.SetAlignment(0, 1, {1, 1, 0xFF, 0xFF, 0xFF, 0xFF}), 1u);
  // An alignment is a command like the others: it takes effect at this sampling, and until then
  // the pad is busy.
  input.SampleBoundary(2, All(Connected()));
  // No position selects the small motor now, so its byte is 0 and the value is 20 x 256 = 5120.
  EXPECT_EQ(input.SetMotors(0, 1, {10, 20, 0, 0, 0, 0}), 1u);
  EXPECT_EQ(input.Pad(0, 1)->motors, Input::Motors(20 << 8));

  // A refusal keeps the stored motors.
  log.answer = false;
  EXPECT_EQ(input.SetMotors(0, 1, {99, 99, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(input.Pad(0, 1)->motors, Input::Motors(20 << 8));
  log.answer = true;

  // Paused: the device gets 0, the values are stored all the same; a disconnect stops them.
  input.Pause();
  log.calls.clear();
  EXPECT_EQ(input.SetMotors(0, 1, {0, 50, 0, 0, 0, 0}), 1u);
  EXPECT_EQ(log.calls.back(), std::make_tuple(0u, 1u, Input::Motors(0)));
  EXPECT_EQ(input.Pad(0, 1)->motors, Input::Motors(50 << 8));
  input.Resume();
  // Cleared after Resume, so the count below covers the sampling alone.
  log.calls.clear();
  Samples samples = All(Connected());
  // Samples are indexed by port x 4 + slot, so entry 1 is pad (0, 1).
  samples[1] = Sample{};
  input.SampleBoundary(3, samples);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], std::make_tuple(0u, 1u, Input::Motors(0)));
  EXPECT_EQ(input.Pad(0, 1)->motors, 0u);

  Input without(nullptr);
  without.Open(0, 0);
  without.SampleBoundary(1, All(Connected()));
  EXPECT_EQ(without.SetMotors(0, 0, {1, 1, 0, 0, 0, 0}), 0u);  // no callback
}

TEST(PadModel, ARestoreSendsTheMotorsAgainAtTheNextSampling) {
  MotorLog log;
  Input input(log.Callback());
  input.Open(1, 2);
  input.SampleBoundary(1, All(Connected()));
  input.SetMotors(1, 2, {1, 0, 0, 0, 0, 0});
  // A copy, so the snapshot keeps the running motor while the model moves on.
  Input::Snapshot saved = input.snapshot();
  log.calls.clear();
  ASSERT_TRUE(input.RestoreSaved(saved));
  EXPECT_EQ(log.calls.size(), 1u);  // stopped first
  // The flag stays set until a sampling has sent the stored values, so the motors run again only
  // once the pad has been sampled.
  EXPECT_TRUE(input.resend());
  log.calls.clear();
  input.SampleBoundary(2, All(Connected()));
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0], std::make_tuple(1u, 2u, Input::Motors(1)));
  EXPECT_FALSE(input.resend());

  // Restoring with a boundary replaces the saved clock, moves the pads' request boundaries along
  // and clears sampled. That is why sampling at 3 is accepted although the clock stands at 40.
  ASSERT_TRUE(input.Restore(saved, 40));
  EXPECT_EQ(input.snapshot().boundary, 40u);
  EXPECT_FALSE(input.snapshot().sampled);
  EXPECT_EQ(input.snapshot().pads[6].request_boundary, 40u);
  EXPECT_EQ(input.SampleBoundary(3, All(Connected())), 1u);  // nothing sampled yet

  input.Reset();
  EXPECT_EQ(input.snapshot(), Input::Snapshot{});
  EXPECT_EQ(input.MilestonesOf(1, 2), Input::Milestones{});
}

TEST(PadModel, SnapshotValidationNamesTheFirstFault) {
  // A good snapshot with pad 0 stable and pad 1 busy with a command.
  Input input(nullptr);
  input.Open(0, 0);
  input.Open(0, 1);
  input.SampleBoundary(5, All(Connected()));
  // Not sampled afterwards, so pad 1 keeps its command, with request boundary 5 equal to the
  // clock.
  input.SetMode(0, 1, 0, 2);
  const Input::Snapshot good = input.snapshot();
  // Starts with text in it to show that a valid snapshot clears the message.
  std::string error = "stale";
  ASSERT_TRUE(Input::ValidateSnapshot(good, &error));
  EXPECT_EQ(error, "");

  const std::string kClock = "Input: invalid snapshot version or clock";
  const std::string kCommand = "Input: invalid pending command or request state";
  const std::string kState = "Input: invalid connection state";
  const std::string kInconsistent = "Input: inconsistent device state or pending command";
  const std::string kAlign = "Input: invalid motor alignment";
  const std::string kPending = "Input: invalid pending motor alignment";
  struct Damage {
    const char* label;
    void (*damage)(Input::Snapshot&);
    // A reference, so the strings above must outlive the table.
    const std::string& message;
  };
  // Each row breaks the good snapshot in a fresh copy. The future command has request boundary 6
  // against a clock of 5. The last row damages two pads and expects pad 0's message, so pads are
  // judged in order.
  const Damage damages[] = {
      {"version 1", [](Input::Snapshot& s) { s.version = 1; }, kClock},
      {"counter 0", [](Input::Snapshot& s) { s.counter = 0; }, kClock},
      {"counter exhausted", [](Input::Snapshot& s) { s.counter = UINT64_MAX; }, kClock},
      {"command 4", [](Input::Snapshot& s) { s.pads[0].command = 4; }, kCommand},
      {"request 3", [](Input::Snapshot& s) { s.pads[0].request = 3; }, kCommand},
      {"state 2", [](Input::Snapshot& s) { s.pads[0].state = 2; }, kState},
      {"state 0 with a command", [](Input::Snapshot& s) {
         s.pads[0].state = 0;
         s.pads[0].command = 1;
       }, kInconsistent},
      {"stable but closed", [](Input::Snapshot& s) { s.pads[0].open = false; }, kInconsistent},
      {"stable but disconnected",
       [](Input::Snapshot& s) { s.pads[0].sample.connected = false; }, kInconsistent},
      {"command while stable", [](Input::Snapshot& s) { s.pads[0].command = 2; }, kInconsistent},
      {"command not busy", [](Input::Snapshot& s) { s.pads[1].request = 0; }, kInconsistent},
      {"state 5 without a command",
       [](Input::Snapshot& s) { s.pads[1].command = 0; }, kInconsistent},
      {"stable with a failed request", [](Input::Snapshot& s) { s.pads[0].request = 1; },
       kInconsistent},
      {"small motor 2", [](Input::Snapshot& s) { s.pads[0].motors = 2; }, kInconsistent},
      {"command from the future",
       [](Input::Snapshot& s) { s.pads[1].request_boundary = 6; }, kInconsistent},
      {"alignment byte 2", [](Input::Snapshot& s) { s.pads[0].alignment[3] = 2; }, kAlign},
      {"pending alignment byte 7",
       [](Input::Snapshot& s) { s.pads[0].pending_alignment[0] = 7; }, kPending},
      {"earlier pad's fault first", [](Input::Snapshot& s) {
         s.pads[0].alignment[0] = 9;
         s.pads[1].state = 3;
       }, kAlign},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    Input::Snapshot s = good;
    d.damage(s);
    EXPECT_FALSE(Input::ValidateSnapshot(s, &error));
    EXPECT_EQ(error, d.message);
    // RestoreSaved has to make the same check itself and leave a new model at its defaults when it
    // refuses.
    Input target(nullptr);
    EXPECT_FALSE(target.RestoreSaved(s));
    EXPECT_EQ(target.snapshot(), Input::Snapshot{});
  }
  // State 1 (finding the pad) is accepted in an open, connected pad.
  Input::Snapshot finding = good;
  // The fixture's pad 0 is open and connected with no command, so changing the state alone is
  // enough. A null error pointer is allowed here.
  finding.pads[0].state = 1;
  EXPECT_TRUE(Input::ValidateSnapshot(finding, nullptr));
}

}  // namespace
}  // namespace title
