/*
 * Tests the clock through its public calls, its saved bytes and the shared tick lock. In
 * deterministic mode a boundary advances exactly one field without waiting, so counts, times and
 * payload offsets are compared exactly. In play mode a pacer thread notes the fields and a
 * boundary parks for them or fires those already pending, so those tests check ranges and
 * relations instead. The section tests edit a real payload at fixed byte offsets, so a change of
 * layout has to be carried into them. Environment cache, save registry and tick lock outlive a
 * single clock, which is why the fixture resets them around each test.
 */
#include "hle/clock/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/env.h"
#include "engine/platform/host.h"
#include "hle/app/services.h"
#include "hle/clock/clock_impl.h"
#include "hle/clock/tick_lock.h"
#include "hle/gfx/frame_front.h"
#include "hle/savestate/savestate.h"

namespace {

using orvo::savestate::Blob;
using qr::Clock;

// The hand-built blobs and the registry lookups share this tag, so it has to match the one the
// clock registers under.
constexpr uint32_t kTag = orvo::savestate::MakeTag("QRCK");

// The rate is passed through as given, so 0 reaches the clock itself, which then falls back to 60.
qr::Settings Deterministic(uint32_t hz = 60) {
  qr::Settings s;
  s.deterministic = true;
  s.hz = hz;
  return s;
}

qr::Settings Play(uint32_t hz = 60) {
  qr::Settings s;
  s.deterministic = false;
  s.hz = hz;
  return s;
}

// Resets on both sides of a test: before it, so state from elsewhere cannot leak in, and after it,
// so handlers that capture a test's locals are not left to later code.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QR_TICK_LOG_MS");
    // Settings read from the environment are cached, so changing a variable takes effect only
    // together with this reset. The tests that call setenv pair the two in the same way.
    orvo::env::ResetCacheForTesting();
    qr::savestate::testing::Reset();
    qr::tick_lock::testing::Reset();
  }
  void TearDown() override {
    qr::savestate::testing::Reset();
    qr::tick_lock::testing::Reset();
  }
};

// Wraps the clock's own bytes without going through the registry. Version 1 here is the section's
// version; the payload opens with a separate version word, which is 2.
Blob Save(const Clock& c) {
  Blob b;
  b.tag = kTag;
  b.version = 1;
  c.Serialize(b.payload);
  return b;
}

// Overwrites four bytes in place, lowest byte first: 3 becomes 03 00 00 00. The vector is not
// grown, so at + 4 must not exceed its size.
void Put32At(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i));
}
void Put64At(std::vector<uint8_t>& p, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[at + i] = uint8_t(v >> (8 * i));
}

// ---- Deterministic mode ----

TEST_F(ClockTest, DeterministicBoundariesAdvanceOneFieldAndNeverWait) {
  Clock c(Deterministic());
  EXPECT_FALSE(c.play());
  c.Start();
  for (int i = 0; i < 100; ++i) c.Boundary();
  EXPECT_EQ(c.DomainTick(), 100u);
  // 100 fields of 9600 counts. Start came at T0 0, so Ticks gives the same number as the absolute
  // count.
  EXPECT_EQ(c.T0Counts(), 960000u);
  EXPECT_EQ(c.Ticks(), 960000u);
  EXPECT_EQ(c.Fields(), 100u);
  EXPECT_EQ(c.boundary_count(), 100u);
  EXPECT_EQ(c.impl().pacer, nullptr);
  const Clock::Census census = c.GetCensus();
  EXPECT_EQ(census.parks, 0u);
  EXPECT_EQ(census.late, 0u);
  EXPECT_EQ(census.park_timeouts, 0u);
  EXPECT_EQ(census.seconds_to_last_boundary, 0.0);
  EXPECT_EQ(census.ticks_timed, 99u);  // the first boundary has no release before it
  EXPECT_EQ(census.t0_since_start, 960000u);
  EXPECT_EQ(census.t0_per_field, 9600u);
  EXPECT_FALSE(census.play);
  EXPECT_EQ(qr::tick_lock::GetStats().boundaries, 0u);  // the tick lock is told in play mode only
  int64_t edge = 0;
  // Field edges come from the pacer, and a deterministic clock has none to ask.
  EXPECT_FALSE(c.LatestFieldEdge(&edge, nullptr));
}

TEST_F(ClockTest, FiftyHertzFieldsAreLonger) {
  Clock c(Deterministic(50));
  for (int i = 0; i < 5; ++i) c.Boundary();
  // The count rate is the same at both field rates: 576000 a second, so 576000 / 50 = 11520
  // against 576000 / 60 = 9600.
  EXPECT_EQ(c.TicksPerField(), 11520u);
  EXPECT_EQ(c.T0Counts(), 57600u);
  // A rate of 0 would leave the field length undefined, so the clock takes 60 instead.
  Clock zero(Deterministic(0));
  EXPECT_EQ(zero.rate(), 60u);
}

TEST_F(ClockTest, TicksCountFromTheStartPlusTheInFrameCharge) {
  Clock c(Deterministic());
  c.Boundary();
  c.Boundary();
  EXPECT_EQ(c.Ticks(), 19200u);  // before the start: the absolute T0 count
  c.Start();
  EXPECT_EQ(c.start_t0(), 19200u);
  EXPECT_EQ(c.Ticks(), 0u);
  c.Start();  // once only
  EXPECT_EQ(c.start_t0(), 19200u);
  // The charge stands for time passing inside a frame: Ticks moves by it at once while the T0
  // count stays at 19200.
  c.ChargeInFrame(1000);
  EXPECT_EQ(c.Ticks(), 1000u);
  // 1000 + 20000 would be 21000; the charge stops at 11520, which is the length of a 50 Hz field
  // even though this clock runs at 60 Hz.
  c.ChargeInFrame(20000);
  EXPECT_EQ(c.in_frame_charge(), 11520u);  // saturates
  // Adding this to 11520 in 64 bits would wrap round to 11519, so the limit has to hold without
  // relying on the plain sum.
  c.ChargeInFrame(~0ull);
  EXPECT_EQ(c.in_frame_charge(), 11520u);
  // The boundary drops the charge and adds a whole field: 28800 - 19200 + 0 = 9600.
  c.Boundary();
  EXPECT_EQ(c.in_frame_charge(), 0u);
  EXPECT_EQ(c.Ticks(), 9600u);
}

TEST_F(ClockTest, DeterministicLocalTimeStartsAtTheFixedEpoch) {
  Clock c(Deterministic());
  EXPECT_EQ(c.LocalTime(), (orvo::CivilTime{2005, 6, 15, 12, 0, 0}));
  // 119 / 60 is 1.98 seconds, and the part of a second is cut off rather than rounded. The 120th
  // field completes the second one.
  for (int i = 0; i < 119; ++i) c.Boundary();
  EXPECT_EQ(c.LocalTime().second, 1);  // 119 fields: one whole second
  c.Boundary();
  EXPECT_EQ(c.LocalTime().second, 2);
}

TEST_F(ClockTest, PlayLocalTimeStartsAtTheHostsLocalTime) {
  Clock c(Play());
  EXPECT_NE(c.rtc_epoch(), Clock::kDeterministicEpoch);
  const orvo::CivilTime t = c.LocalTime();
  // Holds only on a host whose own date is set; the play epoch is taken from there.
  EXPECT_GE(t.year, 2020);
  EXPECT_EQ(c.impl().pacer, nullptr);  // not before the start or the first boundary
}

TEST_F(ClockTest, SlowTicksGetTheirLine) {
  // A threshold of 0 makes each timed tick count as slow. That differs from leaving the variable
  // unset, which turns the lines off.
  setenv("QR_TICK_LOG_MS", "0", 1);
  orvo::env::ResetCacheForTesting();
  Clock c(Deterministic());
  testing::internal::CaptureStderr();
  c.Boundary();  // not timed: no release before it
  c.Boundary();
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("QR_TICK_LOG_MS");
  orvo::env::ResetCacheForTesting();
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may be
  // printed ahead of boundary 2's line.
  EXPECT_EQ(err.rfind("[quillrun] tick: boundary 2 took ", 0), 0u) << err;
  EXPECT_NE(err.find(" ms (draw submit 0.0, present 0.0, pump 0.0, game "), std::string::npos) << err;
  EXPECT_EQ(err.find("boundary 1 "), std::string::npos) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// A frame started within the tick splits the game's work there: the update before it, the drawing
// after it. A frame started before the tick's release (the tick drew nothing) splits nothing.
TEST_F(ClockTest, ATicksLineSplitsTheGamesWorkAtItsFrameStart) {
  setenv("QR_TICK_LOG_MS", "0", 1);
  orvo::env::ResetCacheForTesting();
  Clock c(Deterministic());
  testing::internal::CaptureStderr();
  c.Boundary();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  // Stands in for the drawing code, which would note the frame start here. The 3 ms before it
  // should be reported as update and the 2 ms after it as draw.
  qr::gfx::Front().frame_start_ns = orvo::host::MonotonicNowNs();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  c.Boundary();  // boundary 2: its frame started 3 ms in
  c.Boundary();  // boundary 3: the frame start is the tick before's
  const std::string err = testing::internal::GetCapturedStderr();
  // Cleaned up ahead of the first ASSERT, because a failing ASSERT leaves the test at once. The
  // frame start matters most: the fixture does not reset it, so it would carry over into later
  // tests.
  unsetenv("QR_TICK_LOG_MS");
  orvo::env::ResetCacheForTesting();
  qr::gfx::Front().frame_start_ns = 0;
  const size_t second = err.find("tick: boundary 2 "), third = err.find("tick: boundary 3 ");
  ASSERT_TRUE(second != std::string::npos && third != std::string::npos) << err;
  const std::string line2 = err.substr(second, third - second), line3 = err.substr(third);
  double game = 0, update = 0, draw = 0;
  const size_t at = line2.find(", game ");
  ASSERT_NE(at, std::string::npos) << line2;
  // Three conversions succeed only if the split was printed; a line without it stops matching
  // after the game time.
  ASSERT_EQ(std::sscanf(line2.c_str() + at, ", game %lf: update %lf, draw %lf)", &game, &update, &draw),
            3)
      << line2;
  EXPECT_GE(update, 2.9) << line2;
  EXPECT_GE(draw, 1.9) << line2;
  EXPECT_NEAR(update + draw, game, 0.06) << line2;
  EXPECT_EQ(line3.find(": update "), std::string::npos) << line3;
}

TEST_F(ClockTest, TickLinesAreOffByDefault) {
  Clock c(Deterministic());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) c.Boundary();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The time since release is kept even when no lines are printed.
  EXPECT_GE(c.MsSinceRelease(), 0.0);
}

// ---- Hooks and the checkpoint ----

TEST_F(ClockTest, HooksRunInOrderOnACopyThenTheCheckpoint) {
  Clock c(Deterministic());
  std::vector<std::string> log;
  const int32_t a = c.AddBoundaryHook("a", [&](uint64_t b) { log.push_back("a" + std::to_string(b)); });
  int32_t added = 0;
  const int32_t b = c.AddBoundaryHook("b", [&](uint64_t n) {
    log.push_back("b" + std::to_string(n));
    // Adds to the hook list while the boundary is walking it. The walk uses a copy, so "c" first
    // runs at boundary 2, and the check on added keeps that boundary from adding it again.
    if (added == 0) added = c.AddBoundaryHook("c", [&](uint64_t m) { log.push_back("c" + std::to_string(m)); });
  });
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  qr::savestate::SetCheckpointHandler([&](uint64_t n) { log.push_back("checkpoint" + std::to_string(n)); });
  c.Boundary();
  EXPECT_EQ(added, 3);
  c.Boundary();
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "checkpoint1", "a2", "b2", "c2", "checkpoint2"}));
}

TEST_F(ClockTest, RemovingHooks) {
  Clock c(Deterministic());
  std::string order;
  // The hooks append to one string, so the result shows their order as well as which of them ran.
  const int32_t x = c.AddBoundaryHook("x", [&](uint64_t) { order += 'x'; });
  c.AddBoundaryHook("y", [&](uint64_t) { order += 'y'; });
  c.AddBoundaryHook("z", [&](uint64_t) { order += 'z'; });
  c.RemoveBoundaryHook(99);  // not present: nothing changes
  EXPECT_EQ(c.hooks().size(), 3u);
  // Ids are handed out in sequence, so x + 1 is the hook named "y".
  c.RemoveBoundaryHook(x + 1);
  c.Boundary();
  EXPECT_EQ(order, "xz");
  // A hook removing itself still runs in the boundary that removed it (the copy), not after.
  int32_t self = 0;
  int runs = 0;
  // The hook captures self by reference because its id is known only once this call has returned.
  self = c.AddBoundaryHook("once", [&](uint64_t) {
    runs += 1;
    c.RemoveBoundaryHook(self);
  });
  c.Boundary();
  c.Boundary();
  EXPECT_EQ(runs, 1);
  // "once" had id 4 and is gone, leaving 3 as the highest id in the list; the new hook still gets
  // 5. No boundary follows, so the null function is not called here.
  EXPECT_EQ(c.AddBoundaryHook("w", nullptr), self + 1);  // ids are never reused
}

// ---- The QRCK section ----

TEST_F(ClockTest, SectionIsRegistered) {
  Clock c(Deterministic());
  const orvo::savestate::SectionSpec* section = qr::savestate::Registry().Find(kTag);
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(section->name, "qr::Clock");
  EXPECT_FALSE(section->required);
  EXPECT_EQ(section->version, 1u);
}

// Pins the byte offsets of the saved format. The fields are packed without alignment: the one-byte
// flag at 20 puts later 64-bit values at odd offsets such as 29 and 37.
TEST_F(ClockTest, PayloadLayout) {
  Clock c(Deterministic());
  c.Start();
  for (int i = 0; i < 3; ++i) c.Boundary();
  const Blob b = Save(c);
  ASSERT_EQ(b.payload.size(), Clock::kPayloadSize);
  const uint8_t* p = b.payload.data();
  // Assembles values byte by byte, lowest first, the mirror of Put32At and Put64At. It works at
  // unaligned offsets and on a host of either byte order.
  auto u32 = [&](size_t at) { return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24; };
  auto u64 = [&](size_t at) { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; };
  EXPECT_EQ(u32(0), 2u);
  EXPECT_EQ(u64(4), 3u);      // boundaries
  EXPECT_EQ(u64(12), 3u);     // fields
  EXPECT_EQ(p[20], 1u);       // started
  EXPECT_EQ(u64(29), Clock::kDeterministicEpoch);
  EXPECT_EQ(u64(37), 3u);     // tick-source count
  EXPECT_EQ(u64(45), 3u);     // domain tick
  EXPECT_EQ(u32(97), 1u);     // pinned to one field a frame
  EXPECT_EQ(p[101], 1u);      // anchored
  EXPECT_EQ(u32(121), 0u);    // deterministic
  EXPECT_EQ(u32(125), 60u);
  EXPECT_EQ(u64(129), 3u);    // the derived clocks' anchor at the domain tick
  // Each derived clock is three fields times its own count per field; the 28800 at 153 is 3 *
  // 9600, the same as the T0 count.
  EXPECT_EQ(u64(137), 3u * 2457600);
  EXPECT_EQ(u64(153), 28800u);
  EXPECT_EQ(u64(161), 3u * 262);
  EXPECT_EQ(u64(169), 3u * 4915200);
}

TEST_F(ClockTest, SaveAndRestoreRoundTrip) {
  Clock a(Deterministic());
  a.Start();
  for (int i = 0; i < 10; ++i) a.Boundary();
  a.ChargeInFrame(500);
  const Blob saved = Save(a);

  Clock b(Deterministic());
  // Gives the target a boundary and a charge of its own, so anything Restore fails to overwrite
  // shows up in the comparisons below.
  b.Boundary();
  b.ChargeInFrame(77);
  std::string error;
  ASSERT_TRUE(b.Restore(saved, &error)) << error;
  EXPECT_EQ(b.boundary_count(), 10u);
  EXPECT_EQ(b.Fields(), 10u);
  EXPECT_EQ(b.DomainTick(), 10u);
  EXPECT_EQ(b.T0Counts(), 96000u);
  EXPECT_TRUE(b.started());
  EXPECT_EQ(b.in_frame_charge(), 0u);
  // The in-frame charge is not part of the payload: a stands at 96000 + 500, and b comes back at
  // 96000 with its own 77 cleared too.
  EXPECT_EQ(b.Ticks(), a.Ticks() - 500);
  EXPECT_EQ(Save(b).payload, saved.payload);
  // Both continue alike.
  a.Boundary();
  b.Boundary();
  // Equal bytes after one more boundary show that no state affecting the next step was left out of
  // the payload. The boundary also clears a's charge of 500.
  EXPECT_EQ(Save(a).payload, Save(b).payload);
}

// Each case damages one thing in a good payload, and Validate and Restore must refuse it with the
// same message. The version is judged before the length, so the order of these checks is part of
// what is tested.
TEST_F(ClockTest, RefusedPayloadsChangeNothing) {
  Clock source(Deterministic());
  source.Start();
  for (int i = 0; i < 4; ++i) source.Boundary();
  const std::vector<uint8_t> good = Save(source).payload;
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "qr::Clock: payload version"});
  // One byte short of the version word, so the version cannot be read although the first byte is
  // the right one.
  cases.push_back({"three bytes", {2, 0, 0}, "qr::Clock: payload version"});
  {
    std::vector<uint8_t> p = good;
    Put32At(p, 0, 3);
    cases.push_back({"version 3", p, "qr::Clock: payload version"});
  }
  {
    std::vector<uint8_t> p(good.begin(), good.begin() + 128);
    // Version 1 needs 129 bytes, so 128 is the longest length that must still be refused.
    Put32At(p, 0, 1);
    cases.push_back({"version 1 of 128 bytes", p, "qr::Clock: payload truncated"});
  }
  cases.push_back({"version 2 of 176 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1),
                   "qr::Clock: payload truncated"});
  // 129 bytes would be enough for version 1, but the version word still says 2, which needs 177.
  cases.push_back({"version 2 of 129 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 129),
                   "qr::Clock: payload truncated"});
  {
    std::vector<uint8_t> p = good;
    Put32At(p, 97, 2);  // pin 2 with regime 1
    cases.push_back({"regime disagrees with pin", p, "qr::Clock: EmuDomain snapshot rejected"});
  }
  {
    std::vector<uint8_t> p = good;
    // The carry must stay below the limit, so the limit itself is the smallest value refused.
    Put64At(p, 85, orvo::EmuDomain::kLimit);
    cases.push_back({"carry of L", p, "qr::Clock: EmuDomain snapshot rejected"});
  }
  {
    std::vector<uint8_t> p = good;
    Put64At(p, 53, 5);  // anchor tick above the tick of 4
    cases.push_back({"anchor above tick", p, "qr::Clock: EmuDomain snapshot rejected"});
  }
  {
    std::vector<uint8_t> p = good;
    Put64At(p, 37, 2);  // tick-source count below the domain's anchor source count
    cases.push_back({"source count behind the domain", p, "qr::Clock: EmuDomain snapshot rejected"});
  }

  Clock target(Deterministic());
  target.Start();
  // Seven boundaries against the source's four, so even a partly applied payload would change the
  // target's bytes.
  for (int i = 0; i < 7; ++i) target.Boundary();
  target.ChargeInFrame(123);
  const std::vector<uint8_t> before = Save(target).payload;
  for (const Case& c : cases) {
    Blob b;
    b.tag = kTag;
    b.payload = c.payload;
    std::string error;
    EXPECT_FALSE(Clock::Validate(b, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    error.clear();
    EXPECT_FALSE(target.Restore(b, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    // The error text is optional; a null pointer must not change the refusal.
    EXPECT_FALSE(target.Restore(b, nullptr)) << c.what;
    EXPECT_EQ(Save(target).payload, before) << c.what;
    // Checked apart from the payload, which does not include the charge.
    EXPECT_EQ(target.in_frame_charge(), 123u) << c.what;
  }
}

TEST_F(ClockTest, VersionOnePayloadRestoresAtSixtyHertzRates) {
  Clock source(Deterministic());
  for (int i = 0; i < 6; ++i) source.Boundary();
  std::vector<uint8_t> p = Save(source).payload;
  p.resize(Clock::kPayloadSizeV1);  // the first 129 bytes pass the length checks
  Put32At(p, 0, 1);
  Blob b;
  b.tag = kTag;
  b.payload = p;
  Clock c(Deterministic());
  std::string error;
  ASSERT_TRUE(c.Restore(b, &error)) << error;
  EXPECT_EQ(c.DomainTick(), 6u);
  EXPECT_EQ(c.T0Counts(), 57600u);
  // The derived clocks' anchor starts at byte 129, just past the end of a version 1 payload, so
  // Restore has to work it out: 6 fields at the 60 Hz rate.
  EXPECT_EQ(c.impl().derived.anchor().core, 6u * 4915200);
}

TEST_F(ClockTest, RestoreUnderAnotherRatePrintsAndContinuesFromTheStatesT0) {
  Clock fifty(Deterministic(50));
  fifty.Start();
  for (int i = 0; i < 10; ++i) fifty.Boundary();
  ASSERT_EQ(fifty.T0Counts(), 115200u);
  Clock sixty(Deterministic(60));
  testing::internal::CaptureStderr();
  std::string error;
  const bool ok = sixty.Restore(Save(fifty), &error);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(err,
            "[quillrun] clock: state saved under deterministic 50 Hz, loading under deterministic 60 Hz "
            "(the game's clock continues from the state's T0 115200 at 9600 counts a field)\n");
  EXPECT_EQ(sixty.rate(), 60u);
  // The T0 count is taken over, not worked out again from the fields: 10 fields at 60 Hz would
  // give 96000 and set the game's clock back. Only fields after the load use the new rate, so the
  // next one gives 124800.
  EXPECT_EQ(sixty.T0Counts(), 115200u);
  sixty.Boundary();
  EXPECT_EQ(sixty.T0Counts(), 115200u + 9600u);
}

TEST_F(ClockTest, SectionRoundTripsThroughTheRegistry) {
  // Published before the services are asked for their clock, so that the clock can be built from
  // these settings.
  qr::PublishSettings(Deterministic());
  Clock& c = qr::Services::Get().clock();
  { Clock registers_the_section(Deterministic()); }  // the section reaches the service's clock
  ASSERT_TRUE(qr::savestate::Registry().Has(kTag));
  for (int i = 0; i < 5; ++i) c.Boundary();
  const std::vector<Blob> blobs = qr::savestate::Registry().Capture();
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].payload.size(), Clock::kPayloadSize);
  // The service's clock can outlive a test, so its count is remembered instead of being assumed to
  // be 5.
  const uint64_t saved = c.boundary_count();
  for (int i = 0; i < 5; ++i) c.Boundary();
  std::string error;
  ASSERT_TRUE(qr::savestate::Registry().Restore(blobs, &error)) << error;
  EXPECT_EQ(c.boundary_count(), saved);
  EXPECT_EQ(qr::orve_time_ticks(), c.Ticks());
  // A refused section is refused before anything is applied.
  std::vector<Blob> bad = blobs;
  // Cuts the payload but leaves its version word whole, so the refusal is for the length.
  bad[0].payload.resize(100);
  c.Boundary();
  EXPECT_FALSE(qr::savestate::Registry().Restore(bad, &error));
  EXPECT_NE(error.find("qr::Clock: payload truncated"), std::string::npos) << error;
  EXPECT_EQ(c.boundary_count(), saved + 1);
}

// ---- Play mode (real pacer thread; generous bounds) ----

TEST_F(ClockTest, PlayBoundariesParkForThePacersFields) {
  Clock c(Play());
  c.Start();
  ASSERT_NE(c.impl().pacer, nullptr);
  for (int i = 0; i < 6; ++i) c.Boundary();
  const Clock::Census census = c.GetCensus();
  EXPECT_TRUE(census.play);
  EXPECT_EQ(census.boundaries, 6u);
  EXPECT_GE(census.fields, 6u);
  EXPECT_EQ(c.DomainTick(), c.Fields());  // every fired tick counts in play mode
  // A boundary either parks for a field or finds one already pending, so the two counts together
  // make up all six.
  EXPECT_EQ(census.parks + census.late, 6u);
  EXPECT_GT(census.seconds_to_last_boundary, 0.0);
  // Six fields take about 0.1 seconds; the wide limit leaves room for a busy machine.
  EXPECT_LT(census.seconds_to_last_boundary, 1.0);
  EXPECT_EQ(qr::tick_lock::GetStats().boundaries, 6u);
  EXPECT_EQ(qr::tick_lock::GetStats().other_boundaries, 6u);  // no picture was committed
  int64_t edge = 0;
  uint64_t field = 0;
  if (c.LatestFieldEdge(&edge, &field)) {
    EXPECT_EQ(field, c.Fields());
    EXPECT_GT(edge, 0);
  }
  qr::tick_lock::GameTime g;
  ASSERT_TRUE(qr::tick_lock::ReadGameTime(&g));
  EXPECT_EQ(g.boundary, 6u);
  EXPECT_EQ(g.t0_counts, c.T0Counts());
}

// Fields the game fires without a pacer tick (a park that timed out fires one inline) put the
// game's field count ahead of the pacer's ticks: the field edge is still the pacer's newest one,
// never an edge still to come.
TEST_F(ClockTest, FieldsFiredWithoutThePacerGiveNoEdgeStillToCome) {
  Clock c(Play());
  c.Start();
  for (int i = 0; i < 3; ++i) c.Boundary();
  // Puts the field count 12 ahead of the pacer. An edge worked out from that count would lie about
  // 200 ms in the future.
  for (int i = 0; i < 12; ++i) c.impl().sync.FireInline(orvo::TickSync::kBoundary);
  c.Boundary();
  int64_t edge = 0;
  uint64_t field = 0;
  ASSERT_TRUE(c.LatestFieldEdge(&edge, &field));
  EXPECT_EQ(field, c.Fields());
  EXPECT_LE(edge, orvo::Park::NowNs());
  int64_t newest = 0;
  ASSERT_TRUE(c.impl().pacer->EdgeOfTickNs(c.impl().pacer->ticks(), &newest));
  // The newest edge is read after the clock's answer, so it may already be later by a tick; two
  // periods of slack cover that.
  EXPECT_GE(edge, newest - 2 * 16666667) << "the pacer's newest edge (a tick may come meanwhile)";
}

TEST_F(ClockTest, LateBoundaryFiresEveryPendingField) {
  Clock c(Play());
  c.Start();
  c.Boundary();
  const uint64_t before = c.DomainTick();
  std::this_thread::sleep_for(std::chrono::milliseconds(90));  // about five fields of work
  c.Boundary();
  const uint64_t advanced = c.DomainTick() - before;
  EXPECT_GE(advanced, 2u);
  // 90 ms is 5.4 fields at 60 Hz. The range is wide because the sleep may overrun and the pacer
  // may be held up and skip edges.
  EXPECT_LE(advanced, 12u);
  EXPECT_GE(c.GetCensus().late, 1u);
  EXPECT_GE(c.GetCensus().ticks_over_field, 1u);  // the 90 ms tick is longer than a field
}

TEST_F(ClockTest, PictureOfTwoFieldsWaitsForBoth) {
  Clock c(Play());
  c.Start();
  c.Boundary();
  // Fires what the pacer has already noted, so that leftovers do not count towards the two fields
  // of the picture. The field count is read only after this.
  c.impl().sync.FirePending();
  qr::tick_lock::CommitPlan(2);
  const uint64_t before = c.Fields();
  const uint64_t timeouts = c.GetCensus().park_timeouts;
  c.Boundary();
  const qr::tick_lock::Stats s = qr::tick_lock::GetStats();
  // The index is the number of fields planned for the picture, while picture_fields adds up the
  // fields that really passed, which may be more than two.
  EXPECT_EQ(s.picture_ticks[2], 1u);
  EXPECT_EQ(s.picture_fields[2], c.Fields() - before);
  // A starved pacer may miss the park's deadline of four periods; then fewer fields fire.
  if (c.GetCensus().park_timeouts == timeouts) {
    EXPECT_GE(c.Fields() - before, 2u);
  }
}

TEST_F(ClockTest, PlayPacerStartsAtTheFirstBoundaryWithoutAStart) {
  Clock c(Play());
  c.Boundary();
  ASSERT_NE(c.impl().pacer, nullptr);
  EXPECT_TRUE(c.impl().pacer->started());
  // The pacer runs, but without Start there is no point to measure from, so both since-start
  // values stay at zero.
  EXPECT_EQ(c.GetCensus().seconds_to_last_boundary, 0.0);  // not started
  EXPECT_EQ(c.GetCensus().t0_since_start, 0u);
}

}  // namespace
