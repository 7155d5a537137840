// The pad controller on the product's pads service: the start-up wait and the connection walk, the
// per-frame masks, pressures, sticks and axes, and timed vibration. Reports the host cannot be made
// to give (a chosen pressure byte) come from a faked read of the walked pad.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/platform/platform.h"
#include "game/sound/game_pads.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

GamePadController* MakeController(u32 count) {
  auto* c = static_cast<GamePadController*>(MemoryAllocate(sizeof(GamePadController)));
  QT_EXPECT_TRUE(c != nullptr);
  return GamePadController::Construct(c, count);
}

// A report of the walked pad: pressure mode, nothing held, sticks centred, no pressure.
struct Report {
  u8 bytes[kPadReportBytes] = {0, 0x79, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
};

// The next frame's read answers `report` (the pad's mode byte unchanged).
void NextRead(const Report& report) {
  qt::Fake("orve_pads_read");
  qt::AnswerWith("orve_pads_read", kPadReportBytes, 2, report.bytes, kPadReportBytes);
}

u32 Frame(GamePadController* c, f32 time_step) {
  Platform::Graphics::WaitVSync();
  return GamePadController::Update(c, time_step);
}

}  // namespace

QT_TEST(GamePads, CountOfOneMakesOnlyPadZeroAndReadsItAfterTheWait) {
  GamePadController* c = MakeController(1);
  QT_ASSERT_TRUE(c->pads[0] != nullptr);
  for (u32 i = 1; i < kGamePads; ++i) QT_EXPECT_TRUE(c->pads[i] == nullptr);
  QT_EXPECT_EQ(c->flags, kVibrationEnabled | 1u);
  QT_EXPECT_EQ(qt::Calls("orve_pads_open"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_wait_v_sync"), 60u);
  GamePadInfo* info = c->pads[0]->info;
  QT_ASSERT_TRUE(info != nullptr);
  QT_EXPECT_EQ(qt::CallArg("orve_pads_open", 0, 2), u64((GuestAddress(info) + 63u) & ~63u));
  QT_EXPECT_EQ(info->status & 7u, 7u);  // motors, pressure mode, data
  QT_EXPECT_EQ(IsPadRead(c->pads[0]), 1u);
  QT_EXPECT_EQ(Frame(c, 1.0f / 60), 1u);
  GamePadController::Destroy(c, 1);
  QT_EXPECT_EQ(qt::Calls("orve_pads_close"), 1u);
}

QT_TEST(GamePads, AFailedOpenLeavesThePadWithoutInfo) {
  qt::Fake("orve_pads_open");  // the host opens every valid pad
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  QT_ASSERT_TRUE(pad != nullptr);
  QT_EXPECT_TRUE(pad->info == nullptr);
  QT_EXPECT_EQ(c->flags & kPadMadeBits, 1u);
  QT_EXPECT_EQ(Frame(c, 0.1f), 0u);
  QT_EXPECT_EQ(pad->pressed, 0u);
  QT_EXPECT_EQ(pad->previous, 0u);
  QT_EXPECT_EQ(IsPadRead(pad), 0u);
  QT_EXPECT_EQ(GetButtonPressure(pad, 5), 0.0f);
  QT_EXPECT_EQ(GetPadAxis(pad, 0), 0.0f);
}

// The product's pads service refuses a port it has no pad on: no record is kept.
QT_TEST(GamePads, ARefusedOpenFreesThePadRecord) {
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  QT_EXPECT_TRUE(CreateGamePadInfo(2, 0) == nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_pads_open"), 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

QT_TEST(GamePads, APresentPadGivesItsFirstReadAtTheSeventhStep) {
  GamePadInfo* info = CreateGamePadInfo(0, 0);
  QT_ASSERT_TRUE(info != nullptr);
  const u32 phases[7] = {4, 5, 6, 7, 8, 9, 9};
  for (u32 n = 0; n < 7; ++n) {
    Platform::Graphics::WaitVSync();
    const u32 valid = UpdatePad(info);
    QT_EXPECT_EQ(valid, n == 6 ? 1u : 0u);
    QT_EXPECT_EQ(info->phase, phases[n]);
  }
  QT_EXPECT_EQ(info->mode_id, 7u);
  QT_EXPECT_EQ(info->status & 7u, 7u);
  DestroyGamePadInfo(info);
}

QT_TEST(GamePads, ADigitalPadIsSwitchedToAnalogFirst) {
  GamePadInfo* info = CreateGamePadInfo(0, 0);
  QT_ASSERT_TRUE(info != nullptr);
  // The host's pads start analog: a digital pad's answers are the fakes'.
  const char* const faked[] = {"orve_pads_get_state", "orve_pads_info_mode", "orve_pads_set_main_mode",
                               "orve_pads_get_request_state"};
  for (const char* name : faked) qt::Fake(name);
  qt::SetReturn("orve_pads_get_state", 6);
  qt::SetReturn("orve_pads_set_main_mode", 1);
  // Mode query (current 4, no extended id), mode table, then analog (7, 7) after the switch.
  const u64 answers[] = {4, 0, 2, 7, 7};
  for (u64 answer : answers) qt::Answer("orve_pads_info_mode", answer);
  const u32 phases[5] = {1, 2, 3, 0, 4};
  for (u32 n = 0; n < 5; ++n) {
    QT_EXPECT_EQ(UpdatePad(info), 0u);
    QT_EXPECT_EQ(info->phase, phases[n]);
  }
  QT_EXPECT_EQ(qt::CallArg("orve_pads_set_main_mode", 0, 2), 1u);  // analog
  QT_EXPECT_EQ(qt::CallArg("orve_pads_set_main_mode", 0, 3), 3u);  // locked
  QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 2, 2), 4u);      // the mode table
  QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 2, 3), u64(-1));
}

QT_TEST(GamePads, AMissingPadStartsTheRetryCountdown) {
  GamePadInfo* info = CreateGamePadInfo(0, 0);
  QT_ASSERT_TRUE(info != nullptr);
  qt::Fake("orve_pads_get_state");  // state 0: no pad
  QT_EXPECT_EQ(UpdatePad(info), 0u);
  QT_EXPECT_EQ(PadRetryCountdown(), 60);
  qt::ClearCalls();
  for (u32 n = 0; n < 60; ++n) UpdatePad(info);
  QT_EXPECT_EQ(qt::Calls("orve_pads_get_state"), 0u);
  QT_EXPECT_EQ(PadRetryCountdown(), 0);
  UpdatePad(info);
  QT_EXPECT_EQ(qt::Calls("orve_pads_get_state"), 1u);
  // Reading values are cleared, the sticks centred in the report.
  QT_EXPECT_EQ(info->report[4], 0x80u);
  QT_EXPECT_EQ(info->held, 0u);
}

QT_TEST(GamePads, ReportsGiveMasksPressuresSticksAndAxes) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  QT_ASSERT_TRUE(pad->info != nullptr && IsPadRead(pad) == 1u);
  struct Case {
    u32 byte;
    u8 value;
    u32 button;  // index whose mask bit is checked
    bool pressed;
  };
  const Case cases[] = {
      {13, 13, 6, true},    // circle 13 / 255 > 0.05
      {13, 12, 6, false},   // 12 / 255 is not
      {8, 255, 3, true},    // right
      {18, 40, 17, true},   // L2
      {7, 0, 8, true},      // left stick pushed up
      {7, 170, 8, false},   // down a little: not up
      {4, 255, 15, true},   // right stick right
  };
  for (const Case& k : cases) {
    Report r;
    r.bytes[k.byte] = k.value;
    NextRead(r);
    QT_EXPECT_EQ(Frame(c, 0.0f), 1u);
    QT_EXPECT_EQ((pad->pressed >> k.button) & 1u, k.pressed ? 1u : 0u);
  }
  // Sticks: byte 255 gives 1.1 x 127 / 128 - 0.1, byte 128 gives 0; the axis is the plain byte.
  Report sticks;
  sticks.bytes[6] = 255;
  sticks.bytes[7] = 128;
  NextRead(sticks);
  Frame(c, 0.0f);
  QT_EXPECT_NEAR(pad->info->left_fx, 1.1f * 127.0f / 128.0f - 0.1f, 1e-6f);
  QT_EXPECT_EQ(pad->info->left_fy, 0.0f);
  QT_EXPECT_EQ(pad->info->left_x, 127);
  QT_EXPECT_EQ(GetPadAxis(pad, 0), 1.0f);
  QT_EXPECT_NEAR(GetPadAxis(pad, 1), -0.5f / 127.5f, 1e-6f);
  QT_EXPECT_EQ(GetButtonPressure(pad, 24), 0.0f);
  QT_EXPECT_EQ(GetPadAxis(pad, 6), 0.0f);
}

QT_TEST(GamePads, HeldOnlyButtonsAndNewPresses) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  QT_ASSERT_TRUE(IsPadRead(pad) == 1u);
  Report r;
  r.bytes[2] = u8(~0x08u);  // start held (report byte 2 carries select, L3, R3, start inverted)
  NextRead(r);
  Frame(c, 0.0f);
  QT_EXPECT_EQ(GetButtonPressure(pad, 22), 1.0f);
  QT_EXPECT_EQ(GetButtonPressure(pad, 23), 0.0f);
  QT_EXPECT_EQ(GetButtonState(pad, 22, true), 1u);
  QT_EXPECT_EQ(pad->info->pressed_new, 0x0800u);
  NextRead(r);
  Frame(c, 0.0f);
  QT_EXPECT_EQ(GetButtonState(pad, 22, false), 1u);
  QT_EXPECT_EQ(GetButtonState(pad, 22, true), 0u);  // held since the previous frame
  QT_EXPECT_EQ(pad->info->pressed_new, 0u);
  QT_EXPECT_EQ(GetButtonState(pad, 40, false), 0u);
  // The masks' 32 bits are the buttons there are: 31 is the top one, 32 none (not bit 0 again).
  pad->pressed = 1u | (1u << 31);
  pad->previous = 0;
  QT_EXPECT_EQ(GetButtonState(pad, 31, true), 1u);
  QT_EXPECT_EQ(GetButtonState(pad, 32, false), 0u);
  QT_EXPECT_EQ(GetButtonState(pad, 33, false), 0u);
}

QT_TEST(GamePads, DirectionPadAxes) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  struct Case {
    u32 byte;
    u8 value;
    u32 axis;
    f32 expected;
  };
  const Case cases[] = {
      {8, 255, 4, 1.0f},                           // right, hard
      {8, 51, 4, 51.0f / 255.0f * 2.0f + 0.5f},    // right, lightly (p <= 0.25)
      {9, 255, 4, -1.0f},                          // left
      {10, 51, 5, 51.0f / 255.0f * 2.0f + 0.5f},   // up
      {11, 255, 5, -1.0f},                         // down
      {10, 0, 5, 0.0f},
      {8, 63, 4, 63.0f / 255.0f * 2.0f + 0.5f},    // right, just at or below a quarter
      {8, 64, 4, 1.0f},                            // just above: full
      {9, 63, 4, -0.5f - 63.0f / 255.0f * 2.0f},   // left, lightly
      {9, 64, 4, -1.0f},
      {11, 51, 5, -0.5f - 51.0f / 255.0f * 2.0f},  // down, lightly
      {10, 64, 5, 1.0f},
  };
  for (const Case& k : cases) {
    Report r;
    r.bytes[k.byte] = k.value;
    NextRead(r);
    Frame(c, 0.0f);
    QT_EXPECT_NEAR(GetPadAxis(pad, k.axis), k.expected, 1e-6f);
  }
}

// Each pressure button reads its own report byte / 255, and no other pressure button reads it.
QT_TEST(GamePads, EachPressureButtonReadsItsOwnByte) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  QT_ASSERT_TRUE(IsPadRead(pad) == 1u);
  struct Case {
    u32 button;
    u32 byte;
  };
  const Case cases[] = {{0, 10},  {1, 11},  {2, 9},   {3, 8},   {4, 12},  {5, 14},
                        {6, 13},  {7, 15},  {16, 16}, {17, 18}, {19, 17}, {20, 19}};
  for (const Case& k : cases) {
    Report r;
    r.bytes[k.byte] = u8(100 + k.button);
    NextRead(r);
    Frame(c, 0.0f);
    for (const Case& other : cases) {
      const f32 expected = other.button == k.button ? f32(100 + k.button) / 255.0f : 0.0f;
      QT_EXPECT_EQ(GetButtonPressure(pad, other.button), expected);
    }
    QT_EXPECT_EQ(pad->pressed, 1u << k.button);
  }
}

// The stick directions: f = (b - 127.5) / 127.5 (negated up and left) gives 1 above 0.75,
// (f - 0.25) x 2 above 0.25, else 0; the held-only buttons read bits of report byte 2.
QT_TEST(GamePads, StickDirectionsAndHeldOnlyButtons) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  struct Case {
    u32 byte;
    u8 value;
    u32 button;
    f32 expected;
  };
  const auto between = [](u8 b, bool negate) {
    const f32 f = (f32(b) - 127.5f) / 127.5f;
    return ((negate ? -f : f) - 0.25f) * 2.0f;
  };
  const Case cases[] = {
      {4, 224, 15, 1.0f},  {4, 223, 15, between(223, false)}, {4, 160, 15, between(160, false)},
      {4, 159, 15, 0.0f},  {4, 31, 14, 1.0f},                 {4, 32, 14, between(32, true)},
      {4, 96, 14, 0.0f},   {4, 95, 14, between(95, true)},    {5, 0, 12, 1.0f},
      {5, 255, 13, 1.0f},  {6, 0, 10, 1.0f},                  {6, 255, 11, 1.0f},
      {7, 0, 8, 1.0f},     {7, 255, 9, 1.0f},                 {7, 255, 8, 0.0f},
      {2, u8(~0x01u), 23, 1.0f}, {2, u8(~0x02u), 18, 1.0f},   {2, u8(~0x04u), 21, 1.0f},
      {2, u8(~0x08u), 22, 1.0f}, {2, u8(~0x08u), 23, 0.0f},   {2, u8(~0x01u), 18, 0.0f},
  };
  for (const Case& k : cases) {
    Report r;
    r.bytes[k.byte] = k.value;
    NextRead(r);
    Frame(c, 0.0f);
    QT_EXPECT_NEAR(GetButtonPressure(pad, k.button), k.expected, 1e-6f);
  }
  // Past the last button, with everything held and pressed to the full: nothing.
  Report full;
  for (u32 b = 2; b < kPadReportBytes; ++b) full.bytes[b] = b < 4 ? 0x00 : 0xFF;
  NextRead(full);
  Frame(c, 0.0f);
  QT_EXPECT_EQ(GetButtonPressure(pad, 23), 1.0f);
  QT_EXPECT_EQ(GetButtonPressure(pad, 24), 0.0f);
}

// The four stick axes each read their own byte: X as (b - 127.5) / 127.5, Y up positive.
QT_TEST(GamePads, StickAxes) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  Report r;
  r.bytes[4] = 200;  // right X
  r.bytes[5] = 40;   // right Y
  r.bytes[6] = 10;   // left X
  r.bytes[7] = 230;  // left Y
  NextRead(r);
  Frame(c, 0.0f);
  QT_EXPECT_NEAR(GetPadAxis(pad, 0), (10.0f - 127.5f) / 127.5f, 1e-6f);
  QT_EXPECT_NEAR(GetPadAxis(pad, 1), (127.5f - 230.0f) / 127.5f, 1e-6f);
  QT_EXPECT_NEAR(GetPadAxis(pad, 2), (200.0f - 127.5f) / 127.5f, 1e-6f);
  QT_EXPECT_NEAR(GetPadAxis(pad, 3), (127.5f - 40.0f) / 127.5f, 1e-6f);
  QT_EXPECT_EQ(pad->info->left_x, 10 - 128);
  QT_EXPECT_EQ(pad->info->left_y, 128 - 230);
  QT_EXPECT_EQ(pad->info->right_x, 200 - 128);
  QT_EXPECT_EQ(pad->info->right_y, 128 - 40);
}

// The integer sticks with the remap bit: 0 inside |v| < 32, else sign(v) x floor(255 (|v| - 32) /
// 223); the float sticks are (scale + dead zone) v / 128 moved toward 0 by the dead zone.
QT_TEST(GamePads, StickRemapAndFloatSticks) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  struct Case {
    u8 byte;          // left X's report byte
    bool remap;
    s32 integer;
    f32 fx;
  };
  const f32 k = 1.1f / 128.0f;
  const Case cases[] = {
      {159, true, 0, 0.0f},
      {160, true, 0, 0.0f},
      {161, true, 1, 0.0f},
      {167, true, 8, 0.0f},  // floor(255 x 7 / 223): one more than with 254 or 224
      {255, true, 108, k * 108.0f - 0.1f},
      {0, true, -109, 0.1f - k * 109.0f},
      {97, true, 0, 0.0f},
      {96, true, 0, 0.0f},
      {95, true, -1, 0.0f},
      {141, false, 13, k * 13.0f - 0.1f},
      {139, false, 11, 0.0f},
      {115, false, -13, 0.1f - k * 13.0f},
      {117, false, -11, 0.0f},
  };
  for (const Case& t : cases) {
    if (t.remap) pad->info->status |= kPadStickRemap;
    else pad->info->status &= ~kPadStickRemap;
    Report r;
    r.bytes[6] = t.byte;
    NextRead(r);
    Frame(c, 0.0f);
    QT_EXPECT_EQ(pad->info->left_x, t.integer);
    QT_EXPECT_NEAR(pad->info->left_fx, t.fx, 1e-6f);
  }
  // Each float stick has its own scale and dead zone.
  pad->info->status &= ~kPadStickRemap;
  pad->info->left_scale[1] = 2.0f;
  pad->info->left_dead_zone[1] = 0.5f;
  pad->info->right_scale[0] = 3.0f;
  pad->info->right_dead_zone[0] = 0.0f;
  pad->info->right_scale[1] = 0.5f;
  pad->info->right_dead_zone[1] = 0.25f;
  Report r;
  r.bytes[6] = 192;  // every stick at half, +64: a full one's dead zones would cancel
  r.bytes[7] = 64;
  r.bytes[4] = 192;
  r.bytes[5] = 64;
  NextRead(r);
  Frame(c, 0.0f);
  QT_EXPECT_NEAR(pad->info->left_fx, 0.55f - 0.1f, 1e-6f);
  QT_EXPECT_NEAR(pad->info->left_fy, 1.25f - 0.5f, 1e-6f);
  QT_EXPECT_NEAR(pad->info->right_fx, 1.5f, 1e-6f);
  QT_EXPECT_NEAR(pad->info->right_fy, 0.375f - 0.25f, 1e-6f);
}

// The held and newly pressed words over four reads, and a change of the report's mode byte sends
// the pad back to the start of its walk.
QT_TEST(GamePads, HeldAndPressedWordsAndAModeChange) {
  GamePadController* c = MakeController(1);
  GamePadInfo* info = c->pads[0]->info;
  struct Case {
    u8 byte2, byte3;
    u32 held, pressed_new;
  };
  const Case cases[] = {
      {u8(~0x01u), u8(~0x40u), 0x0140u, 0x0140u},
      {u8(~0x01u), u8(~0x60u), 0x0160u, 0x0020u},
      {0xFF, u8(~0x20u), 0x0020u, 0u},
      {0xFF, u8(~0x21u), 0x0021u, 0x0001u},
  };
  for (const Case& k : cases) {
    Report r;
    r.bytes[2] = k.byte2;
    r.bytes[3] = k.byte3;
    NextRead(r);
    Frame(c, 0.0f);
    QT_EXPECT_EQ(info->held, k.held);
    QT_EXPECT_EQ(info->pressed_new, k.pressed_new);
  }
  Report digital;
  digital.bytes[1] = 0x41;
  NextRead(digital);
  Frame(c, 0.0f);
  QT_EXPECT_EQ(info->phase, 0u);
  QT_EXPECT_EQ(info->status & 7u, 0u);
  QT_EXPECT_EQ(info->held, 0u);
}

// A read the pads service refuses (it never does for a walked pad) gives no data that step: the
// frame answers 0, the words and sticks are cleared, report bytes 4 to 7 centred and 8 to 19
// cleared; the bytes around them keep the last read's values.
QT_TEST(GamePads, ARefusedReadGivesNoData) {
  GamePadController* c = MakeController(1);
  GamePad* pad = c->pads[0];
  GamePadInfo* info = pad->info;
  Report r;
  r.bytes[3] = u8(~0x40u);
  for (u32 b = 4; b < 8; ++b) r.bytes[b] = 200;
  for (u32 b = 8; b < 22; ++b) r.bytes[b] = 77;
  NextRead(r);
  QT_EXPECT_EQ(Frame(c, 0.0f), 1u);
  QT_ASSERT_TRUE(info->held != 0 && info->pressed_new != 0 && info->left_x != 0 && info->right_fy != 0.0f);
  qt::Fake("orve_pads_read");
  qt::Answer("orve_pads_read", 0);
  QT_EXPECT_EQ(Frame(c, 0.0f), 0u);
  QT_EXPECT_EQ(IsPadRead(pad), 0u);
  QT_EXPECT_EQ(pad->pressed, 0u);
  QT_EXPECT_EQ(info->held | info->pressed_new | info->released, 0u);
  const s32 sticks[4] = {info->left_x, info->left_y, info->right_x, info->right_y};
  const f32 floats[4] = {info->left_fx, info->left_fy, info->right_fx, info->right_fy};
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(sticks[i], 0);
    QT_EXPECT_EQ(floats[i], 0.0f);
  }
  QT_EXPECT_EQ(info->report[3], u8(~0x40u));
  for (u32 b = 4; b < 8; ++b) QT_EXPECT_EQ(info->report[b], 0x80u);
  for (u32 b = 8; b < 20; ++b) QT_EXPECT_EQ(info->report[b], 0u);
  QT_EXPECT_EQ(info->report[20], 77u);
}

namespace {

struct VibrationCase {
  const char* label;
  u32 flags_clear;  // controller flags cleared before the frames
  u32 flags_set;
  u32 sends;        // motor sends over the three frames
  u32 word_after;
  f32 seconds_after;
};

void RunVibrationCase(const VibrationCase& k) {
  GamePadController* c = MakeController(1);
  QT_ASSERT_TRUE(IsPadRead(c->pads[0]) == 1u);
  c->flags = (c->flags & ~k.flags_clear) | k.flags_set;
  const VibrationRequest request{0x21u | (200u << 7), 0.4f};
  RequestVibration(&request);
  qt::ClearCalls();
  Frame(c, 0.2f);
  if (k.sends != 0) {
    QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), 1u);
    QT_EXPECT_EQ(c->pads[0]->info->motors[0], 0u);
    QT_EXPECT_EQ(c->pads[0]->info->motors[1], 200u);
  }
  Frame(c, 0.2f);
  Frame(c, 0.2f);
  QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), k.sends);
  if (k.sends == 2) QT_EXPECT_EQ(c->pads[0]->info->motors[1], 0u);
  QT_EXPECT_EQ(VibrationRequests()[0].word, k.word_after);
  QT_EXPECT_NEAR(VibrationRequests()[0].seconds, k.seconds_after, 1e-6f);
}

}  // namespace

QT_TEST(GamePads, VibrationRunsDownAndStops) {
  const VibrationCase cases[] = {
      {"enabled", 0, 0, 2, 0, 0.0f},
      {"disabled", kVibrationEnabled, 0, 0, kVibrationChanged, 0.0f},
      {"paused", 0, kVibrationPaused, 0, 0x21u | (200u << 7), 0.4f},
  };
  for (const VibrationCase& k : cases) RunVibrationCase(k);
}

QT_TEST(GamePads, RequestsForNoPadAreIgnored) {
  const u32 fields[] = {0, 9, 31};
  for (u32 field : fields) {
    const VibrationRequest request{field | (200u << 7), 1.0f};
    RequestVibration(&request);
  }
  for (u32 i = 0; i < kGamePads; ++i) QT_EXPECT_EQ(VibrationRequests()[i].word, 0u);
  const VibrationRequest last{8u, 1.0f};
  RequestVibration(&last);
  QT_EXPECT_EQ(VibrationRequests()[7].word, 8u | kVibrationChanged);
}

QT_TEST(GamePads, PauseAndDisableStopTheMotors) {
  GamePadController* c = MakeController(1);
  const VibrationRequest request{0x21u | (200u << 7), 5.0f};
  RequestVibration(&request);
  Frame(c, 0.1f);
  QT_EXPECT_EQ(c->pads[0]->info->motors[1], 200u);
  qt::ClearCalls();
  GamePadController::Pause(c);
  QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), 1u);
  QT_EXPECT_EQ(c->pads[0]->info->motors[1], 0u);
  QT_EXPECT_EQ(c->flags & kVibrationPaused, kVibrationPaused);
  GamePadController::Resume(c);
  QT_EXPECT_EQ(c->flags & kVibrationPaused, 0u);
  GamePadController::DisableVibration(c);
  QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), 2u);
  QT_EXPECT_EQ(c->flags & kVibrationEnabled, 0u);
}

// One step of the connection walk from each phase, over faked pads-service answers: the phase it
// goes to, the walk's status bits, the held buttons (1 before the step) and the mode id.
QT_TEST(GamePads, OneWalkStepFromEachPhase) {
  struct Step {
    const char* label;
    u32 phase, status;
    s64 state;
    s64 modes[2];  // info_mode answers, in turn
    s64 answer;    // the phase's other query: main mode, actuator, pressure mode or a request
    u32 phase_after, status_after, held_after;
    s32 countdown;
  };
  constexpr s64 kFailed = 1, kComplete = 0;
  const Step steps[] = {
      {"state 2 is no pad", 4, 7, 2, {0, 0}, 0, 0, 0, 0, 60},
      {"state 3 walks", 4, 0, 3, {0, 0}, 0, 9, 0, 1, 0},
      {"state 7 is no pad", 4, 7, 7, {0, 0}, 0, 0, 0, 0, 60},
      {"mode query: analog", 0, 7, 6, {7, 0}, 0, 4, 0, 1, 0},
      {"mode query: no mode stays", 0, 7, 6, {0, 4}, 0, 0, 0, 1, 0},
      {"mode query: an extended id of 1 is taken", 0, 0, 6, {7, 1}, 0, 9, 0, 1, 0},
      {"mode query: another id", 0, 0, 6, {5, 0}, 0, 9, 0, 1, 0},
      {"no mode table: restart", 1, 7, 6, {0, 0}, 0, 0, 0, 0, 0},
      {"main mode refused: failed", 3, 0, 6, {0, 0}, kFailed, 2, 0, 1, 0},
      {"no motors", 4, 0, 6, {0, 0}, 0, 9, 0, 1, 0},
      {"alignment failed", 5, 0, 6, {0, 0}, kFailed, 4, 0, 1, 0},
      {"no pressure mode: restart", 6, 6, 6, {0, 0}, 0, 0, 0, 0, 0},
      {"pressure offer failed", 8, 1, 6, {0, 0}, kFailed, 7, 1, 1, 0},
      {"reading, the pad not stable: restart", 9, 3, 5, {0, 0}, 0, 0, 0, 0, 0},
  };
  const char* const faked[] = {"orve_pads_get_state", "orve_pads_info_mode",
                               "orve_pads_set_main_mode", "orve_pads_get_request_state",
                               "orve_pads_info_actuator", "orve_pads_set_actuator_align",
                               "orve_pads_info_pressure_mode", "orve_pads_enter_pressure_mode"};
  for (const Step& k : steps) {
    GamePadInfo* info = CreateGamePadInfo(0, 0);
    QT_ASSERT_TRUE(info != nullptr);
    PadRetryCountdown() = 0;
    for (const char* name : faked) qt::Fake(name);
    qt::SetReturn("orve_pads_get_state", u64(k.state));
    const bool walks = k.state >= 3 && k.state != 7;
    // Only the answers the step asks for are queued (a queued answer waits for the next call).
    const u32 queries = !walks ? 0 : k.phase == 1 ? 1 : k.phase != 0 ? 0 : k.modes[0] != 0 ? 2 : 1;
    for (u32 q = 0; q < queries; ++q) qt::Answer("orve_pads_info_mode", u64(k.modes[q]));
    qt::SetReturn("orve_pads_get_request_state", u64(k.phase == 3 || k.phase == 5 || k.phase == 8
                                                          ? k.answer
                                                          : 0));
    qt::SetReturn("orve_pads_info_actuator", u64(k.answer));
    qt::SetReturn("orve_pads_info_pressure_mode", u64(k.answer));
    info->phase = k.phase;
    info->status = (info->status & ~kPadWalkBits) | k.status;
    info->held = 1;
    qt::ClearCalls();
    UpdatePad(info);
    QT_EXPECT_EQ(info->phase, k.phase_after);
    QT_EXPECT_EQ(info->status & (kPadMotorsSetUp | kPadPressureOn), k.status_after);
    QT_EXPECT_EQ(PadRetryCountdown(), k.countdown);
    if (k.phase == 0 && k.state == 6) {
      const s64 id = k.modes[0] != 0 && k.modes[1] >= 1 ? k.modes[1] : k.modes[0];
      QT_EXPECT_EQ(info->mode_id, u32(id));
      QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 0, 2), 1u);  // the current mode
      QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 0, 3), 0u);
      QT_EXPECT_EQ(qt::Calls("orve_pads_info_mode"), k.modes[0] != 0 ? 2u : 1u);
      if (k.modes[0] != 0) {
        QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 1, 2), 2u);  // the extended id
        QT_EXPECT_EQ(qt::CallArg("orve_pads_info_mode", 1, 3), 0u);
      }
    }
    if (k.phase == 4 && k.state == 6) {
      QT_EXPECT_EQ(qt::CallArg("orve_pads_info_actuator", 0, 3), 0u);  // term 0
    }
    if (k.held_after == 0) QT_EXPECT_EQ(info->held, 0u);
    DestroyGamePadInfo(info);
  }
  PadRetryCountdown() = 0;
}

// The motor data of a request: bit 6 drives the small motor, bits 7-14 the large one's level.
QT_TEST(GamePads, ARequestsBitsDriveBothMotors) {
  GamePadController* c = MakeController(1);
  QT_ASSERT_TRUE(IsPadRead(c->pads[0]) == 1u);
  const VibrationRequest request{0x21u | (1u << 6) | (201u << 7), 1.0f};
  RequestVibration(&request);
  qt::ClearCalls();
  Frame(c, 0.1f);
  QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), 1u);
  QT_EXPECT_EQ(c->pads[0]->info->motors[0], 1u);
  QT_EXPECT_EQ(c->pads[0]->info->motors[1], 201u);
}

// The controller made over a stale record: its own class table, bits 0-9 of its flags set afresh
// (vibration enabled, the made pads) and the rest kept, no pad past the count; pad i on port i & 1,
// slot i >> 1.
QT_TEST(GamePads, ConstructionOverAStaleRecord) {
  struct Case {
    u32 count;
    u32 flags;
  };
  const Case cases[] = {{0, 0xFFFFFE00u}, {4, 0xFFFFFE0Fu}};
  qt::Fake("orve_pads_open");
  qt::SetReturn("orve_pads_open", 1);
  for (const Case& k : cases) {
    auto* c = static_cast<GamePadController*>(MemoryAllocate(sizeof(GamePadController)));
    QT_ASSERT_TRUE(c != nullptr);
    u8* bytes = reinterpret_cast<u8*>(c);
    for (u32 i = 0; i < sizeof(GamePadController); ++i) bytes[i] = 0xFF;
    for (u32 i = 0; i < kGamePads; ++i) VibrationRequests()[i].word = 0xFFFFu;
    GamePadController::Construct(c, k.count);
    QT_EXPECT_EQ(c->flags, k.flags);
    // Every request is cleared but for its changed bit and the bits above 14.
    for (u32 i = 0; i < kGamePads; ++i) QT_EXPECT_EQ(VibrationRequests()[i].word, 0x8020u);
    for (u32 i = 0; i < kGamePads; ++i) {
      QT_EXPECT_EQ(c->pads[i] != nullptr, i < k.count);
      if (i >= k.count) continue;
      QT_ASSERT_TRUE(c->pads[i]->info != nullptr);
      QT_EXPECT_EQ(c->pads[i]->info->port, i & 1u);
      QT_EXPECT_EQ(c->pads[i]->info->slot, i >> 1);
    }
    CallClassTable(c, pad_slot::kPause);
    QT_EXPECT_EQ(c->flags & kVibrationPaused, kVibrationPaused);
  }
}

// While the retry countdown runs, every update restarts the walk without asking for the state.
QT_TEST(GamePads, TheRetryCountdownRestartsTheWalk) {
  GamePadInfo* info = CreateGamePadInfo(0, 0);
  QT_ASSERT_TRUE(info != nullptr);
  PadRetryCountdown() = 5;
  info->phase = 9;
  info->status |= kPadMotorsSetUp | kPadPressureOn;
  qt::ClearCalls();
  QT_EXPECT_EQ(UpdatePad(info), 0u);
  QT_EXPECT_EQ(info->phase, 0u);
  QT_EXPECT_EQ(info->status & kPadWalkBits, 0u);
  QT_EXPECT_EQ(PadRetryCountdown(), 4);
  QT_EXPECT_EQ(qt::Calls("orve_pads_get_state"), 0u);
  PadRetryCountdown() = 0;
  DestroyGamePadInfo(info);
}

// Destroying frees every pad's records; bit 0 of the flags alone frees the controller as well.
QT_TEST(GamePads, DestroyFreesThePadsAndTheRecordOnlyWithBitZero) {
  const u32 flags[] = {0, 1, 2};
  for (u32 f : flags) {
    const u32 items = qt::HeapItemsInUse();
    GamePadController* c = MakeController(2);
    GamePadController::Destroy(c, f);
    const bool freed = (f & 1u) != 0;
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items + (freed ? 0u : 1u));
    if (!freed) MemoryDeallocate_(c);
  }
}

// A new pad record over a stale heap block: its first 1,440 bytes zeroed, unit stick scales, dead
// zones of 0.1, the motors off and the actuator alignment 0, 1 and four unused.
QT_TEST(GamePads, ANewPadRecordsSetUp) {
  void* stale = MemoryAllocate(kPadInfoBytes);
  QT_ASSERT_TRUE(stale != nullptr);
  u8* bytes = static_cast<u8*>(stale);
  for (u32 i = 0; i < kPadInfoBytes; ++i) bytes[i] = 0xFF;
  MemoryDeallocate_(stale);
  GamePadInfo* info = CreateGamePadInfo(0, 0);
  QT_ASSERT_TRUE(info != nullptr);
  QT_EXPECT_TRUE(static_cast<void*>(info) == stale);  // the block is taken again
  const f32 scales[] = {info->left_scale[0], info->left_scale[1], info->right_scale[0],
                        info->right_scale[1]};
  for (f32 v : scales) QT_EXPECT_EQ(v, 1.0f);
  const f32 zones[] = {info->left_dead_zone[0], info->left_dead_zone[1], info->right_dead_zone[0],
                       info->right_dead_zone[1]};
  for (f32 v : zones) QT_EXPECT_EQ(v, 0.1f);
  for (u8 m : info->motors) QT_EXPECT_EQ(m, 0u);
  const u8 alignment[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  for (u32 i = 0; i < 6; ++i) QT_EXPECT_EQ(info->alignment[i], alignment[i]);
  QT_EXPECT_EQ(info->held, 0u);  // the words after the alignment are zeroed
  QT_EXPECT_EQ(info->mode_id, 0u);
  QT_EXPECT_EQ(info->unused_1392, 0u);
  DestroyGamePadInfo(info);
}

// Direct motor setting: nothing without data; without set-up motors only whether the small motor
// was asked for; else the small motor on for any positive value, the large one's level, sent.
QT_TEST(GamePads, SettingTheMotorsDirectly) {
  struct Case {
    const char* label;
    u32 status;
    s32 small, large;
    u32 result, sends;
    u8 motors[2];
  };
  const Case cases[] = {
      {"no data", kPadMotorsSetUp, 1, 9, 0, 0, {0, 0}},
      {"no motors, small asked", kPadDataValid, 1, 9, 1, 0, {0, 0}},
      {"no motors, none asked", kPadDataValid, 0, 9, 0, 0, {0, 0}},
      {"motors: small on, large 201", kPadDataValid | kPadMotorsSetUp, 1, 201, 7, 1, {1, 201}},
      {"motors: small 0 is off", kPadDataValid | kPadMotorsSetUp, 0, 3, 7, 1, {0, 3}},
  };
  qt::Fake("orve_pads_set_actuator_direct");
  qt::SetReturn("orve_pads_set_actuator_direct", 7);
  for (const Case& k : cases) {
    GamePadInfo* info = CreateGamePadInfo(0, 0);
    QT_ASSERT_TRUE(info != nullptr);
    info->status = k.status;
    qt::ClearCalls();
    QT_EXPECT_EQ(SetPadMotors(info, k.small, k.large), k.result);
    QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), k.sends);
    QT_EXPECT_EQ(info->motors[0], k.motors[0]);
    QT_EXPECT_EQ(info->motors[1], k.motors[1]);
    DestroyGamePadInfo(info);
  }
}

// The module's set-up empties every request (seconds 0, bits 0-14 cleared, the rest kept), only
// when asked to initialise at priority 0xFFFF.
QT_TEST(GamePads, TheModulesSetUpEmptiesTheRequests) {
  struct Case {
    s32 initialise, priority;
    bool empties;
  };
  const Case cases[] = {{1, 0xFFFF, true}, {0, 0xFFFF, false}, {1, 0xFFFE, false}};
  for (const Case& k : cases) {
    for (u32 i = 0; i < kGamePads; ++i) VibrationRequests()[i] = {0xFFFFFFFFu, 5.0f};
    InitialiseVibrationRequests(k.initialise, k.priority);
    for (u32 i = 0; i < kGamePads; ++i) {
      QT_EXPECT_EQ(VibrationRequests()[i].word, k.empties ? 0xFFFF8000u : 0xFFFFFFFFu);
      QT_EXPECT_EQ(VibrationRequests()[i].seconds, k.empties ? 0.0f : 5.0f);
    }
    for (u32 i = 0; i < kGamePads; ++i) VibrationRequests()[i] = VibrationRequest{0, 0.0f};
  }
}
