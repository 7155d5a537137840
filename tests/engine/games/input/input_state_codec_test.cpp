// The INPT blob: the version 2 layout written, versions 1 and 2 read, and every way a blob is
// refused, by damaging good blobs one field at a time.
#include "engine/games/slus_20000_zorbi_velkorn/input/input_state_codec.h"

#include <gtest/gtest.h>

#include "engine/games/slus_20000_zorbi_velkorn/input/snapshot_bytes.h"

namespace title {
namespace {

// In a version 2 blob this text covers faults of framing and encoding: length, tag, version, pad
// count, bool bytes. A blob that parses but holds impossible values gets the model's own message
// instead.
const std::string kField = "Input: invalid snapshot payload length, version or field encoding";
// Tag 4, version 4, boundary 8, counter 8, bools at 24 and 25, pad count 4. With eight pad records
// the blob is 30 + 8 x 57 = 486 bytes.
constexpr size_t kHeader = 30;
constexpr size_t kPadBytes = 57;

// Copies the field into a slice of its own, since the reader starts at the front of its vector.
// The caller must keep at + width within b.
uint64_t LoadLe(const std::vector<uint8_t>& b, size_t at, unsigned width) {
  std::vector<uint8_t> slice(b.begin() + long(at), b.begin() + long(at + width));
  SnapshotBytes r(slice);
  uint64_t v = 0;
  EXPECT_TRUE(r.Integer(v, width));
  return v;
}

// A snapshot with some of everything: pads open, stable, busy, in pressure mode, with motors.
Input::Snapshot Busy() {
  // The callback has to answer true: a refusal would leave the stored motors at 0, and the round
  // trip would have no motor bytes to show.
  Input input([](unsigned, unsigned, Input::Motors) { return true; });
  input.Open(0, 0);
  input.Open(0, 3);
  input.Open(1, 1);
  Input::Sample s;
  s.connected = true;
  s.buttons = 0x4001;
  s.lx = 1;
  s.ry = 0xFE;
  s.has_pressure = true;
  s.pressure[11] = 0x77;
  std::array<Input::Sample, Input::kPads> samples;
  samples.fill(s);
  // The order matters. Sampling 900 makes the open pads stable, which EnterPressure needs;
  // sampling 901 completes that command, so pad (0, 0) is stable again when SetMotors runs.
  input.SampleBoundary(900, samples);
  input.EnterPressure(0, 0);
  input.SampleBoundary(901, samples);
  input.SetMotors(0, 0, {1, 0x90, 0, 0, 0, 0});
  // Comes last, with no sampling after it, so pad (1, 1) stays busy and the blob carries a pending
  // alignment that differs from the one in force.
  input.SetAlignment(1, 1, {1, 0, 0xFF, 0xFF, 0xFF, 1});
  return input.snapshot();
}

std::vector<uint8_t> Encoded(const Input::Snapshot& s) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(InputStateCodec::Encode(s, &out, &error)) << error;
  return out;
}

// A version 1 blob of closed pads, with pad 0 as given: the fields the version 1 rule reads.
struct V1Pad {
  // The defaults describe a connected pad that is still waiting, with legacy_b equal to connected
  // as the rule demands. The wait is legacy_d plus the boundaries since legacy_c: at boundary 18
  // that is 0 + (18 - 10) = 8.
  bool open = true, legacy_a = false, legacy_b = true, connected = true;
  uint64_t legacy_c = 10, legacy_d = 0;
  int32_t request = 0;
  uint8_t command = 0;
};
// A version 1 blob has a 47 byte header and eight records of 71 bytes, 615 in all. The two header
// words default to 0, which decodes.
std::vector<uint8_t> V1(uint64_t boundary, const V1Pad& p, uint64_t header_a = 0,
                        uint64_t header_b = 0) {
  std::vector<uint8_t> out;
  SnapshotBytes w(out, InputStateCodec::kSizeV1);
  uint32_t tag = InputStateCodec::kTag, version = 1, count = 8;
  uint64_t counter = 3;
  bool f = false, t = true;
  // The && chain runs left to right, so it fixes the order of the fields, and a failed write stops
  // the ones behind it.
  EXPECT_TRUE(w.U32(tag) && w.U32(version) && w.U64(boundary) && w.U64(counter) &&
              w.U64(header_a) && w.U64(header_b) && w.Boolean(t) && w.Boolean(f) &&
              w.Boolean(f) && w.U32(count));
  for (int i = 0; i < 8; ++i) {
    // Pads 1 to 7 are closed, with legacy_b and connected both false so that they agree. A refusal
    // therefore comes from pad 0 or the header words.
    V1Pad pad = i == 0 ? p : V1Pad{false, false, false, false, 0, 0, 2, 0};
    uint64_t request_boundary = 0;
    uint8_t zero = 0, large = 0;
    uint16_t buttons = 0;
    uint8_t alignment[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t pressure[12] = {};
    uint8_t stick = 0x80;
    EXPECT_TRUE(w.Boolean(pad.open) && w.Boolean(pad.legacy_a) && w.Boolean(pad.legacy_b) &&
                w.Boolean(t) && w.Boolean(f) && w.Boolean(f) && w.U64(pad.legacy_c) &&
                w.U64(request_boundary) && w.U64(pad.legacy_d) && w.I32(pad.request) &&
                w.U8(pad.command) && w.Boolean(t) && w.Boolean(f) && w.Raw(alignment, 6) &&
                w.Raw(alignment, 6) && w.Boolean(pad.connected) && w.U16(buttons) &&
                w.U8(stick) && w.U8(stick) && w.U8(stick) && w.U8(stick) && w.Boolean(f) &&
                w.Raw(pressure, 12) && w.U8(zero) && w.U8(large));
  }
  EXPECT_EQ(out.size(), InputStateCodec::kSizeV1);
  return out;
}

TEST(InputStateCodec, TheConstructionSnapshot) {
  // The temporary Input lives until the end of this full expression, so Encoded has finished with
  // the snapshot before it goes.
  const std::vector<uint8_t> b = Encoded(Input(nullptr).snapshot());
  // An ASSERT, because the lines below index the vector directly and would read past its end if
  // the blob were short.
  ASSERT_EQ(b.size(), 486u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "INPT");
  EXPECT_EQ(LoadLe(b, 4, 4), 2u);
  EXPECT_EQ(LoadLe(b, 8, 8), 0u);   // boundary
  EXPECT_EQ(LoadLe(b, 16, 8), 1u);  // counter
  EXPECT_EQ(LoadLe(b, 26, 4), 8u);  // pads
  // Pad 7's record: closed, request busy, analog, default alignment, centred sticks.
  const size_t p = kHeader + 7 * kPadBytes;
  EXPECT_EQ(b[p], 0);
  EXPECT_EQ(LoadLe(b, p + 16, 4), 2u);
  EXPECT_EQ(b[p + 5], 1);
  // The alignment starts at byte 23 of the record, so 24 is position 1, set to the large motor,
  // and 25 is the first unused position.
  EXPECT_EQ(b[p + 24], 1);
  EXPECT_EQ(b[p + 25], 0xFF);
  EXPECT_EQ(b[p + 38], 0x80);
}

TEST(InputStateCodec, ABusySnapshotRoundTrips) {
  const Input::Snapshot s = Busy();
  const std::vector<uint8_t> b = Encoded(s);
  Input::Snapshot back;
  std::string error;
  ASSERT_TRUE(InputStateCodec::Decode(b, &back, &error)) << error;
  // The spare bytes of a sample are not stored.
  EXPECT_EQ(back, s);
  // The state is 4 bytes wide, right behind the open flag. It is 6 and not 5 because sampling 901
  // completed the pressure command.
  EXPECT_EQ(LoadLe(b, kHeader + 1, 4), 6u);  // pad 0 stable
  EXPECT_EQ(b[kHeader + 55], 1);             // small motor
  EXPECT_EQ(b[kHeader + 56], 0x90);          // large motor
  EXPECT_TRUE(InputStateCodec::Validate(b, &error));
}

TEST(InputStateCodec, DamagedBlobsAreRefusedWithoutTouchingTheSnapshot) {
  const std::vector<uint8_t> good = Encoded(Busy());
  struct Damage {
    const char* label;
    void (*damage)(std::vector<uint8_t>&);
    std::string message;
  };
  // Pad 0 has no command left, so state 5 parses and then fails in the model's check. The unknown
  // state sets the lowest and highest of its four bytes, giving 0xFF0000FF, so the whole width has
  // to be judged.
  const Damage damages[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, kField},
      {"one byte more", [](std::vector<uint8_t>& b) { b.push_back(0); }, kField},
      {"tag", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, kField},
      {"version 3", [](std::vector<uint8_t>& b) { b[4] = 3; }, kField},
      {"version 1 in 486 bytes runs out", [](std::vector<uint8_t>& b) { b[4] = 1; }, kField},
      {"version 2 in 615 bytes leaves bytes over",
       [](std::vector<uint8_t>& b) { b.resize(615, 0); }, kField},
      {"pad count 7", [](std::vector<uint8_t>& b) { b[26] = 7; }, kField},
      {"state 5 without a command", [](std::vector<uint8_t>& b) { b[kHeader + 1] = 5; },
       "Input: inconsistent device state or pending command"},
      {"an unknown state", [](std::vector<uint8_t>& b) { b[kHeader + 1] = 0xFF; b[kHeader + 4] = 0xFF; },
       "Input: invalid connection state"},
      {"counter 0", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 16, b.begin() + 24, 0); },
       "Input: invalid snapshot version or clock"},
  };
  // A filled snapshot, not a default one, so that a decoder which cleared or partly filled its
  // output before refusing would show up in the comparison.
  const Input::Snapshot untouched = Busy();
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.label);
    std::vector<uint8_t> b = good;
    d.damage(b);
    Input::Snapshot out = untouched;
    std::string error;
    EXPECT_FALSE(InputStateCodec::Decode(b, &out, &error));
    EXPECT_EQ(error, d.message);
    EXPECT_EQ(out, untouched);
  }
}

TEST(InputStateCodec, ABoolByteOfTwoAnywhereFailsTheBlob) {
  const std::vector<uint8_t> good = Encoded(Busy());
  // Two bools in the header and eight in each pad record make 66 positions. Each is damaged alone
  // in a fresh copy, so one refusal can't hide another that is missing.
  std::vector<size_t> bools = {24, 25};
  for (size_t pad = 0; pad < 8; ++pad) {
    for (size_t at : {0, 5, 6, 7, 21, 22, 35, 42}) bools.push_back(kHeader + pad * kPadBytes + at);
  }
  for (size_t at : bools) {
    std::vector<uint8_t> b = good;
    b[at] = 2;
    std::string error;
    EXPECT_FALSE(InputStateCodec::Validate(b, &error)) << at;
    EXPECT_EQ(error, kField) << at;
  }
}

TEST(InputStateCodec, EncodingRefusesWhatTheModelWouldRefuse) {
  Input::Snapshot s = Busy();
  // Pad 2 is closed, yet its state is still checked. The output starts with three bytes to show
  // that a refused encoding neither clears nor extends it.
  s.pads[2].state = 9;
  std::vector<uint8_t> out = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(InputStateCodec::Encode(s, &out, &error));
  EXPECT_EQ(error, "Input: invalid connection state");
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(InputStateCodec, VersionOneWorksOutTheState) {
  struct Case {
    const char* label;
    uint64_t boundary;
    V1Pad pad;
    bool decodes;
    uint32_t state;
  };
  V1Pad waiting;  // legacy A clear, open, connected, C = 10, D = 0
  V1Pad busy = waiting;
  busy.legacy_a = true;
  busy.request = 2;
  busy.command = 1;
  // Copied from busy, so legacy_a stays set; with request and command back at 0 the pad counts as
  // stable.
  V1Pad settled = busy;
  settled.request = 0;
  settled.command = 0;
  V1Pad mismatched = waiting;
  mismatched.connected = false;
  V1Pad closed_busy = busy;
  closed_busy.open = false;
  V1Pad pending_idle = waiting;
  pending_idle.command = 1;
  V1Pad overflow = waiting;
  // This is 2^64 - 9, so 8 more boundaries reach exactly 2^64 - 1, the first sum refused.
  overflow.legacy_d = ~uint64_t(8);
  // With legacy_a clear, a wait of 8 gives state 1 and a shorter one state 0; a legacy_c later
  // than the boundary counts as no wait instead of wrapping. With legacy_a set, request and
  // command choose between 5 and 6.
  const Case cases[] = {
      {"waited 8 boundaries", 18, waiting, true, 1},
      {"waited 7 boundaries", 17, waiting, true, 0},
      {"C after the boundary", 5, waiting, true, 0},
      {"busy", 18, busy, true, 5},
      {"settled", 18, settled, true, 6},
      {"legacy B differs from connected", 18, mismatched, false, 0},
      {"busy but closed", 18, closed_busy, false, 0},
      {"a command without legacy A", 18, pending_idle, false, 0},
      {"D + waited reaches the top", 18, overflow, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Input::Snapshot s;
    std::string error;
    const bool ok = InputStateCodec::Decode(V1(c.boundary, c.pad), &s, &error);
    EXPECT_EQ(ok, c.decodes) << error;
    if (ok) {
      EXPECT_EQ(s.pads[0].state, c.state);
      // Decoding converts: the snapshot says version 2 whatever the blob said.
      EXPECT_EQ(s.version, 2u);
      EXPECT_EQ(s.boundary, c.boundary);
      EXPECT_EQ(s.counter, 3u);
      EXPECT_TRUE(s.sampled);
    } else {
      EXPECT_EQ(error, kField);
    }
  }
  // The legacy header words: B + (boundary - A) must stay below 2^64 - 1.
  Input::Snapshot s;
  // The elapsed part is 18 - 8 = 10. The first word gives 2^64 - 12 + 10 = 2^64 - 2 and passes;
  // the next reaches 2^64 - 1 and fails. In the third, A = 30 lies after the boundary, so nothing
  // is added.
  EXPECT_TRUE(InputStateCodec::Decode(V1(18, waiting, 8, ~uint64_t(10) - 1), &s, nullptr));
  EXPECT_FALSE(InputStateCodec::Decode(V1(18, waiting, 8, ~uint64_t(10)), &s, nullptr));
  EXPECT_TRUE(InputStateCodec::Decode(V1(18, waiting, 30, ~uint64_t(0) - 1), &s, nullptr));
}

TEST(InputStateCodec, ASectionOfItsOwn) {
  orvo::savestate::Blob blob;
  blob.tag = InputStateCodec::kTag;
  // The section's version must match the one inside the payload: below, setting just this field to
  // 1 is refused.
  blob.version = 2;
  blob.flags = orvo::savestate::kFlagRequired;
  blob.payload = Encoded(Busy());
  Input::Snapshot s;
  std::string error;
  EXPECT_TRUE(InputStateCodec::DecodeSection(blob, &s, &error)) << error;
  EXPECT_EQ(s, Busy());

  const std::string kOwn = "Input: INPT requires its own tag and REQUIRED flags";
  orvo::savestate::Blob b = blob;
  b.flags = 0;
  EXPECT_FALSE(InputStateCodec::DecodeSection(b, &s, &error));
  EXPECT_EQ(error, kOwn);
  b = blob;
  b.tag = orvo::savestate::MakeTag("QRPD");
  EXPECT_FALSE(InputStateCodec::DecodeSection(b, &s, &error));
  EXPECT_EQ(error, kOwn);
  b = blob;
  b.version = 1;
  EXPECT_FALSE(InputStateCodec::DecodeSection(b, &s, &error));
  EXPECT_EQ(error, kField);
  b = blob;
  // Seven bytes end inside the version field, so not even the tag and version can be read whole.
  b.payload.resize(7);
  EXPECT_FALSE(InputStateCodec::DecodeSection(b, &s, &error));
  EXPECT_EQ(error, kField);
}

}  // namespace
}  // namespace title
