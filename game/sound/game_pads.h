// The game's door to the pads: the pad controller (G_GamePadController) with its pads, each walked
// through the pad protocol to analog mode with motors and pressure buttons over the Platform::Pads
// forwarders, read once a frame into button words, a 24-bit pressed mask, pressures and sticks, and
// driven by timed vibration requests. The rest of the game reads the pads only through the queries
// here and the action maps of button_bindings.h. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

inline constexpr u32 kGamePads = 8;
inline constexpr u32 kPadButtons = 24;  // button indices of the pressed mask
inline constexpr u32 kPadInfoBytes = 3488;
inline constexpr u32 kPadInfoZeroedBytes = 1440;
inline constexpr u32 kPadReportBytes = 32;

// Controller flags (+36): bits 0-7 pad i made, then vibration paused and enabled.
inline constexpr u32 kPadMadeBits = 0xFFu;
inline constexpr u32 kVibrationPaused = 0x100u;
inline constexpr u32 kVibrationEnabled = 0x200u;

// GamePadInfo status bits.
inline constexpr u32 kPadMotorsSetUp = 1u;   // analog pad with motors set up
inline constexpr u32 kPadPressureOn = 2u;    // pressure mode on
inline constexpr u32 kPadDataValid = 4u;     // the last step read the pad
inline constexpr u32 kPadStickRemap = 8u;    // integer sticks remapped past a dead band
inline constexpr u32 kPadWalkBits = 7u;      // what a restart of the walk clears

// VibrationRequest word: bits 0-4 pad index + 1, 5 changed, 6 small motor, 7-14 large motor.
inline constexpr u32 kVibrationPadField = 0x1Fu;
inline constexpr u32 kVibrationChanged = 0x20u;
inline constexpr u32 kVibrationSmallShift = 6;
inline constexpr u32 kVibrationLargeShift = 7;
inline constexpr u32 kVibrationFields = 0x7FFFu;  // bits 0-14

struct GamePadInfo {
  u8 buffer_area[1280];  // the pads service's 256-byte buffer, at the first 64-byte boundary
  u32 port;
  u32 slot;
  u32 phase;    // step of the connection walk
  u32 mode_id;  // 7 analog, 4 digital
  s32 left_x, left_y, right_x, right_y;  // raw - 128, Y up positive
  f32 left_fx, left_fy;
  f32 left_scale[2];
  f32 left_dead_zone[2];
  f32 right_fx, right_fy;
  f32 right_scale[2];
  f32 right_dead_zone[2];
  u8 motors[6];     // direct motor data: small (0, 1), large (0-255), four zeros
  u8 alignment[6];  // actuator alignment
  u32 held;         // buttons held, swapped order, bit set = pressed
  u32 held_before;  // at the previous read
  u32 pressed_new;  // newly pressed at the last read
  u32 released;     // released at the last read
  u32 status;       // kPad* status bits
  u32 unused_1392;
  u8 report[kPadReportBytes];  // the last report read
  u8 rest[kPadInfoBytes - 1428];
};
static_assert(offsetof(GamePadInfo, port) == 1280);
static_assert(offsetof(GamePadInfo, left_fx) == 1312);
static_assert(offsetof(GamePadInfo, right_fx) == 1336);
static_assert(offsetof(GamePadInfo, motors) == 1360);
static_assert(offsetof(GamePadInfo, alignment) == 1366);
static_assert(offsetof(GamePadInfo, held) == 1372);
static_assert(offsetof(GamePadInfo, status) == 1388);
static_assert(offsetof(GamePadInfo, report) == 1396);
static_assert(sizeof(GamePadInfo) == kPadInfoBytes);

struct GamePad {
  u32 pressed;   // bit k: button index k read above 0.05 this frame
  u32 previous;  // the pressed mask of the previous frame
  GamePadInfo* info;  // 0 when the open failed
};
static_assert(sizeof(GamePad) == 12);

struct VibrationRequest {
  u32 word;
  f32 seconds;  // left
};
static_assert(sizeof(VibrationRequest) == 8);

// The controller's class table, by byte offset (the module's own table: no retail one is known).
// Callers name these; the table in game_pads.cpp places each method at its slot, checked when it
// is compiled.
namespace pad_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};  // (flags)
inline constexpr ClassSlot<16, u32(f32)> kUpdate{};   // (time step)
inline constexpr ClassSlot<24, void()> kPause{};
inline constexpr ClassSlot<32, void()> kResume{};
inline constexpr ClassSlot<40, void()> kDisableVibration{};
inline constexpr ClassSlot<48, void()> kNothing{};
inline constexpr ClassSlot<56, void()> kNothing2{};
}  // namespace pad_slot

struct GamePadController {
  u32 table;
  GamePad* pads[kGamePads];  // pad i is port i & 1, slot i >> 1
  u32 flags;

  // Opens pads 0 to count - 1 and waits 60 host boundaries, reading pad 0 after each.
  static GamePadController* Construct(GamePadController* c, u32 count);
  static void Destroy(GamePadController* c, u32 flags);
  // Reads every pad and runs its vibration request; 0 when pad 0 is made and some pad gave no data.
  static u32 Update(GamePadController* c, f32 time_step);
  static void Pause(GamePadController* c);
  static void Resume(GamePadController* c);
  static void DisableVibration(GamePadController* c);
  static void Nothing(GamePadController* c);
  static void Nothing2(GamePadController* c);
};
static_assert(offsetof(GamePadController, flags) == 36);
static_assert(sizeof(GamePadController) == 40);

// The controller in G_GamePadController, 0 none.
GamePadController* ThePadController();

// A new info for (port, slot), opened on its aligned buffer; 0 (the block freed) when the heap or
// the open refused.
GamePadInfo* CreateGamePadInfo(u32 port, u32 slot);
void DestroyGamePadInfo(GamePadInfo* info);
// One step of one pad; non-zero when its data is valid after the step.
u32 UpdatePad(GamePadInfo* info);

// Queries of a pad (a GamePad record).
u32 GetButtonState(const GamePad* pad, u32 button, bool only_new);
f32 GetButtonPressure(const GamePad* pad, u32 button);
f32 GetPadAxis(const GamePad* pad, u32 axis);
u32 IsPadRead(const GamePad* pad);

// Vibration requests: one entry per pad index.
void RequestVibration(const VibrationRequest* request);
u32 SetPadMotors(GamePadInfo* info, s32 small, s32 large);
void InitialiseVibrationRequests(s32 initialise, s32 priority);
void ConstructPadsModule();
// The request table (for the controller's readers and tests).
VibrationRequest* VibrationRequests();
// The retry countdown shared by all pads.
s32& PadRetryCountdown();
