/*
 * Brings each pad through a set-up walk, turns its raw report into button pressures and axis
 * values, and runs timed vibration on its motors. Every Update moves a pad's pressed mask to
 * `previous` and has UpdatePad take a single step of the walk; a report is read only in the last
 * phase, and without data the reading is set to rest. Vibration is posted by RequestVibration into
 * a table shared by the pads and sent from Update, after the pad gave data. The retry countdown is
 * shared too, so one pad's error holds back the others.
 */
#include "game/sound/game_pads.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Entry i serves pad i. The pad field of its word holds i + 1, and 0 there means no request.
VibrationRequest g_requests[kGamePads];
// Counts UpdatePad calls rather than frames: with two pads read per frame, 60 is used up in 30
// frames.
s32 g_retry_countdown = 0;

inline constexpr u32 kStartUpSyncs = 60;
inline constexpr s32 kRetryUpdates = 60;
// A pressure byte of 12 (0.047) is not a press; 13 (0.051) is.
inline constexpr f32 kPressedAbove = 0.05f;

// Pad states and request states of the protocol.
inline constexpr s32 kStateReady = 3;
inline constexpr s32 kStateStable = 6;
inline constexpr s32 kStateError = 7;
inline constexpr s32 kRequestComplete = 0;
inline constexpr s32 kRequestFailed = 1;
inline constexpr s32 kModeAnalog = 7;
inline constexpr s32 kModeDigital = 4;

u8* AlignedBuffer(GamePadInfo* info) {
  // Rounds up to a multiple of 64: 0x1010 gives 0x1040, while 0x1000 stays as it is, so the buffer
  // can begin at the info's first byte.
  return GuestPointer<u8>((GuestAddress(info) + 63u) & ~63u);
}

// The walk starts again from phase 0 with nothing held.
void RestartWalk(GamePadInfo* info) {
  info->held = 0;
  info->phase = 0;
  info->status &= ~kPadWalkBits;
}

s32 RequestState(const GamePadInfo* info) {
  return Platform::Pads::GetRequestState(s32(info->port), s32(info->slot));
}

// Phase 0: picks the path by the pad's mode id, an extended id of 1 or more replacing the current
// one. Analog goes straight to the motors (4), digital first has to be switched over (1), and
// another id skips set-up (9). With id 0 the phase stays 0 and the question is put again on the
// next step.
void StepModeQuery(GamePadInfo* info) {
  const s32 port = s32(info->port), slot = s32(info->slot);
  info->status &= ~kPadWalkBits;
  s32 id = Platform::Pads::InfoMode(port, slot, Platform::Pads::ModeInfo(1), 0);
  if (id != 0) {
    const s32 extended = Platform::Pads::InfoMode(port, slot, Platform::Pads::ModeInfo(2), 0);
    if (extended >= 1) id = extended;
  }
  info->mode_id = u32(id);
  if (id == kModeAnalog) {
    info->phase = 4;
  } else if (id == kModeDigital) {
    info->phase = 1;
  } else if (id != 0) {
    info->phase = 9;
  }
}

// A request step: failed goes back to `retry`, complete moves on to `next`.
void StepRequest(GamePadInfo* info, u32 retry, u32 next) {
  // A request still under way matches neither test, so the phase stays and the state is polled
  // again on the next step.
  if (RequestState(info) == kRequestFailed) info->phase = retry;
  if (RequestState(info) == kRequestComplete) info->phase = next;
}

// The integer stick of a report byte, remapped past a dead band of 32 when asked.
s32 StickValue(s32 v, bool remap) {
  if (!remap) return v;
  const s32 magnitude = v < 0 ? -v : v;
  if (magnitude < 32) return 0;
  // Starts from 0 at the edge of the band: 32 gives 0, 80 gives 255 x 48 / 223 = 54, and -128
  // gives -109.
  const s32 scaled = 255 * (magnitude - 32) / 223;
  return v < 0 ? -scaled : scaled;
}

// (scale + dead zone) x v / 128, moved toward 0 by the dead zone and held at 0 past it.
f32 FloatStick(s32 v, f32 scale, f32 dead_zone) {
  // Adding the dead zone to the scale makes up for taking it off below: with scale 1 and dead zone
  // 0.1, -128 gives -1.1 + 0.1 = -1.0, while 11 gives 0.0945 and ends at 0.
  f32 f = (scale + dead_zone) * static_cast<f32>(v) / 128.0f;
  if (f > 0.0f) {
    f = f - dead_zone;
    if (f < 0.0f) f = 0.0f;
  } else if (f < 0.0f) {
    f = f + dead_zone;
    if (f > 0.0f) f = 0.0f;
  }
  return f;
}

void ReadPad(GamePadInfo* info) {
  // Taken before the read, which overwrites the report, so that a change of mode can be noticed
  // below.
  const u8 mode_before = info->report[1];
  if (Platform::Pads::Read(s32(info->port), s32(info->slot), info->report) == 0) {
    // The pads service never fails this read; a failure gives no data this step.
    info->status &= ~kPadDataValid;
    return;
  }
  const u8* r = info->report;
  // The report has a 0 bit for each button held down, hence the inversion. Byte 2 lands in bits
  // 8-15, where HeldLevel looks for select, L3, R3 and start.
  const u32 held = ((u32(r[2]) << 8) | r[3]) ^ 0xFFFFu;
  // Keeps bits held now but not at the last read: 0x6 after 0x2 gives 0x4. It has to run before
  // held_before is overwritten.
  info->pressed_new = held & (held ^ info->held_before);
  info->held_before = held;
  info->held = held;
  const bool remap = (info->status & kPadStickRemap) != 0;
  info->left_x = StickValue(s32(r[6]) - 128, remap);
  // The vertical bytes grow downward; subtracting from 128 makes up positive.
  info->left_y = StickValue(128 - s32(r[7]), remap);
  info->right_x = StickValue(s32(r[4]) - 128, remap);
  info->right_y = StickValue(128 - s32(r[5]), remap);
  info->left_fx = FloatStick(info->left_x, info->left_scale[0], info->left_dead_zone[0]);
  info->left_fy = FloatStick(info->left_y, info->left_scale[1], info->left_dead_zone[1]);
  info->right_fx = FloatStick(info->right_x, info->right_scale[0], info->right_dead_zone[0]);
  info->right_fy = FloatStick(info->right_y, info->right_scale[1], info->right_dead_zone[1]);
  info->released = info->held_before & ~held;
  info->status |= kPadDataValid;
  // A pad that changed mode goes through set-up again from phase 0. An earlier mode byte of 0 does
  // not count as a change.
  if (mode_before != 0 && mode_before != r[1]) RestartWalk(info);
}

// One step of the connection walk by phase.
void StepWalk(GamePadInfo* info, s32 state) {
  const s32 port = s32(info->port), slot = s32(info->slot);
  switch (info->phase) {
    case 0:
      StepModeQuery(info);
      return;
    case 1:
      // A digital pad that lists no modes goes back to phase 0 and is asked again, without a
      // report being read.
      if (Platform::Pads::InfoMode(port, slot, Platform::Pads::ModeInfo(4), -1) != 0) {
        info->phase = 2;
      } else {
        RestartWalk(info);
      }
      return;
    case 2:
      if (Platform::Pads::SetMainMode(port, slot, Platform::Pads::MainMode(1),
                                      Platform::Pads::ModeLock(3)) != 0) {
        info->phase = 3;
      }
      return;
    case 3:
      // Once the switch to analog is done the walk returns to phase 0, whose query now has to find
      // the analog id and lead on to phase 4.
      StepRequest(info, 2, 0);
      return;
    case 4:
      // Without actuators there is nothing to align, so the motor and pressure phases are skipped.
      if (Platform::Pads::InfoActuator(port, slot, -1, 0) == 0) {
        info->phase = 9;
      } else if (Platform::Pads::SetActuatorAlign(port, slot, info->alignment) != 0) {
        info->phase = 5;
      }
      return;
    case 5:
      StepRequest(info, 4, 6);
      return;
    case 6:
      // From here on the status lets StopMotors, RunVibration and SetPadMotors send to the motors.
      info->status |= kPadMotorsSetUp;
      if (Platform::Pads::InfoPressureMode(port, slot) == 1) {
        info->phase = 7;
      } else {
        RestartWalk(info);
      }
      return;
    case 7:
      if (Platform::Pads::EnterPressureMode(port, slot) != 0) info->phase = 8;
      return;
    case 8:
      // The same polling as StepRequest, spelled out because completion also has to set a status
      // bit.
      if (RequestState(info) == kRequestFailed) info->phase = 7;
      if (RequestState(info) == kRequestComplete) {
        info->phase = 9;
        info->status |= kPadPressureOn;
      }
      return;
    default:
      // Phase 9, the resting phase: one report per step while the pad is stable and both low
      // status bits are set; otherwise the walk starts over.
      if (state == kStateStable && (info->status & 3u) == 3u) {
        ReadPad(info);
      } else {
        RestartWalk(info);
      }
      return;
  }
}

// The values of a step without data.
void ClearReading(GamePadInfo* info) {
  info->pressed_new = 0;
  info->held = 0;
  info->left_x = info->left_y = info->right_x = info->right_y = 0;
  info->left_fx = info->left_fy = info->right_fx = info->right_fy = 0.0f;
  info->released = 0;
  info->status &= ~kPadDataValid;
  // The stick bytes go to their centre and the pressure bytes to 0, so that GetButtonPressure and
  // GetPadAxis, which read the report directly, find a pad at rest.
  for (u32 i = 4; i < 8; ++i) info->report[i] = 0x80;
  for (u32 i = 8; i < 20; ++i) info->report[i] = 0;
}

f32 ByteLevel(u8 b) { return static_cast<f32>(b) / 255.0f; }

// The button-like response of a stick byte in one direction (up and left negated).
f32 StickResponse(u8 b, bool negate) {
  // A quarter of the travel is ignored and three quarters count as fully pressed: byte 192 gives
  // 0.506, then (0.506 - 0.25) x 2 = 0.51.
  f32 f = (static_cast<f32>(b) - 127.5f) / 127.5f;
  if (negate) f = -f;
  if (f > 0.75f) return 1.0f;
  if (f > 0.25f) return (f - 0.25f) * 2.0f;
  return 0.0f;
}

// Report byte of each pressure button index (0 for the stick and held-only buttons).
constexpr u8 kPressureByte[kPadButtons] = {10, 11, 9, 8, 12, 14, 13, 15, 0, 0, 0, 0,
                                           0,  0,  0, 0, 16, 18, 0,  17, 19, 0, 0, 0};

f32 HeldLevel(const GamePadInfo* info, u32 bit) {
  return ((info->held >> 8) & bit) != 0 ? 1.0f : 0.0f;
}

void SetPressedMask(GamePad* pad) {
  for (u32 k = 0; k < kPadButtons; ++k) {
    // Bits are only added, so `pressed` must have been cleared first, as ReadGamePad does.
    if (GetButtonPressure(pad, k) > kPressedAbove) pad->pressed |= 1u << k;
  }
}

// Pad i's read for a frame: masks moved on, one step; true when it gave data.
bool ReadGamePad(GamePad* pad) {
  // Done before the read and even when it fails: a pad without data has nothing pressed, and its
  // last buttons remain in `previous` for one frame.
  pad->previous = pad->pressed;
  pad->pressed = 0;
  return UpdatePad(pad->info) != 0;
}

// The motors of every pad with a request and set-up motors stopped.
void StopMotors(GamePadController* c) {
  for (u32 i = 0; i < kGamePads; ++i) {
    GamePad* pad = c->pads[i];
    // The requests themselves are left as they are; only the motors are set to 0.
    if (pad == nullptr || pad->info == nullptr || (g_requests[i].word & kVibrationPadField) == 0)
      continue;
    GamePadInfo* info = pad->info;
    if ((info->status & (kPadMotorsSetUp | kPadDataValid)) != (kPadMotorsSetUp | kPadDataValid))
      continue;
    for (u8& m : info->motors) m = 0;
    Platform::Pads::SetActuatorDirect(s32(info->port), s32(info->slot), info->motors);
  }
}

void RunVibration(GamePadController* c, u32 i, GamePadInfo* info, f32 time_step) {
  VibrationRequest& r = g_requests[i];
  // Returning here while paused also stops the clock, so a request keeps its remaining time.
  if ((r.word & kVibrationPadField) == 0 || (c->flags & kVibrationPaused) != 0) return;
  if (r.seconds > 0.0f) {
    // The motors are written only when something changed. A new request of 0.05 s at steps of 0.02
    // s is sent on the first update, runs down to 0.03, 0.01 and -0.01, and is stopped on the
    // fourth.
    r.seconds = r.seconds - time_step;
    if ((r.word & kVibrationChanged) == 0) return;
  } else {
    r.word = (r.word & ~kVibrationFields) | kVibrationChanged;  // the request ends with a stop
  }
  // With vibration disabled the time still runs down, but nothing is sent and the changed bit
  // stays set.
  if ((c->flags & kVibrationEnabled) == 0) return;
  if ((info->status & (kPadMotorsSetUp | kPadDataValid)) == (kPadMotorsSetUp | kPadDataValid)) {
    info->motors[0] = u8((r.word >> kVibrationSmallShift) & 1u);
    info->motors[1] = u8((r.word >> kVibrationLargeShift) & 0xFFu);
    Platform::Pads::SetActuatorDirect(s32(info->port), s32(info->slot), info->motors);
  }
  r.word &= ~kVibrationChanged;
}

// The table by member, each placed at its named slot: a caller that names the slot reaches the
// method of the same name.
struct PadControllerTable {
  OwnClassEntry none;
  OwnClassEntry destroy;
  OwnClassEntry update;
  OwnClassEntry pause;
  OwnClassEntry resume;
  OwnClassEntry disable_vibration;
  OwnClassEntry nothing;
  OwnClassEntry nothing2;
};
// These tie the member order to the slot offsets that callers use; moving a member without its
// slot fails the build.
static_assert(offsetof(PadControllerTable, destroy) == pad_slot::kDestroy);
static_assert(offsetof(PadControllerTable, update) == pad_slot::kUpdate);
static_assert(offsetof(PadControllerTable, pause) == pad_slot::kPause);
static_assert(offsetof(PadControllerTable, resume) == pad_slot::kResume);
static_assert(offsetof(PadControllerTable, disable_vibration) == pad_slot::kDisableVibration);
static_assert(offsetof(PadControllerTable, nothing) == pad_slot::kNothing);
static_assert(offsetof(PadControllerTable, nothing2) == pad_slot::kNothing2);

const PadControllerTable kPadControllerTable = {
    .none = {0, 0, nullptr},
    .destroy = QR_OWN_SLOT_METHOD(pad_slot::kDestroy, &GamePadController::Destroy),
    .update = QR_OWN_SLOT_METHOD(pad_slot::kUpdate, &GamePadController::Update),
    .pause = QR_OWN_SLOT_METHOD(pad_slot::kPause, &GamePadController::Pause),
    .resume = QR_OWN_SLOT_METHOD(pad_slot::kResume, &GamePadController::Resume),
    .disable_vibration =
        QR_OWN_SLOT_METHOD(pad_slot::kDisableVibration, &GamePadController::DisableVibration),
    .nothing = QR_OWN_SLOT_METHOD(pad_slot::kNothing, &GamePadController::Nothing),
    .nothing2 = QR_OWN_SLOT_METHOD(pad_slot::kNothing2, &GamePadController::Nothing2),
};

}  // namespace

VibrationRequest* VibrationRequests() { return g_requests; }
s32& PadRetryCountdown() { return g_retry_countdown; }

GamePadController* ThePadController() {
  return GuestPointer<GamePadController>(qr::guest::GamePadController());
}

GamePadInfo* CreateGamePadInfo(u32 port, u32 slot) {
  GamePadInfo* info = static_cast<GamePadInfo*>(QR_ALLOCATE(kPadInfoBytes, "CreateGamePadInfo"));
  if (info == nullptr) return nullptr;
  u8* bytes = reinterpret_cast<u8*>(info);
  for (u32 i = 0; i < kPadInfoZeroedBytes; ++i) bytes[i] = 0;
  info->port = port;
  info->slot = slot;
  info->left_scale[0] = info->left_scale[1] = info->right_scale[0] = info->right_scale[1] = 1.0f;
  info->left_dead_zone[0] = info->left_dead_zone[1] = 0.1f;
  info->right_dead_zone[0] = info->right_dead_zone[1] = 0.1f;
  for (u8& m : info->motors) m = 0;
  // Phase 4 of the walk hands these bytes to SetActuatorAlign, so they must be filled before the
  // first UpdatePad.
  constexpr u8 kAlignment[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  for (u32 i = 0; i < 6; ++i) info->alignment[i] = kAlignment[i];
  // A port that will not open gives its block back, and the caller gets null; the pad then exists
  // without an info.
  if (Platform::Pads::Open(s32(port), s32(slot), AlignedBuffer(info)) == 0) {
    MemoryDeallocate_(info);
    return nullptr;
  }
  return info;
}

void DestroyGamePadInfo(GamePadInfo* info) {
  Platform::Pads::Close(s32(info->port), s32(info->slot));
  MemoryDeallocate_(info);
}

u32 UpdatePad(GamePadInfo* info) {
  if (g_retry_countdown > 0) {
    g_retry_countdown = g_retry_countdown - 1;
    RestartWalk(info);
  } else {
    const s32 state = Platform::Pads::GetState(s32(info->port), s32(info->slot));
    // Any state from ready up, except error, lets the walk take a step. Otherwise the next 60
    // calls, whichever pad they are for, only restart the walk without asking for the state.
    if (state < kStateReady || state == kStateError) {
      RestartWalk(info);
      g_retry_countdown = kRetryUpdates;
    } else {
      StepWalk(info, state);
    }
  }
  if ((info->status & kPadDataValid) != 0) return 1;
  ClearReading(info);
  return 0;
}

GamePadController* GamePadController::Construct(GamePadController* c, u32 count) {
  c->table = GuestAddress(&kPadControllerTable);
  c->flags = (c->flags & ~0x3FFu) | kVibrationEnabled;
  for (u32 i = 0; i < kGamePads; ++i) {
    c->pads[i] = nullptr;
    if (i < count) {
      GamePad* pad = QR_NEW(GamePad, "GamePadController::Construct");
      if (pad != nullptr) {
        pad->pressed = pad->previous = 0;
        // Pads alternate between the two ports: 0 and 1 are slot 0 of ports 0 and 1, 2 and 3 are
        // slot 1 of the same ports.
        pad->info = CreateGamePadInfo(i & 1u, i >> 1);
        c->pads[i] = pad;
        // Set for a pad whose info could not be created as well; users of the pad still have to
        // test `info`.
        c->flags |= 1u << i;
      }
    }
    g_requests[i].word &= ~0x7FDFu;  // bits 0-4 and 6-14; the changed bit stays
  }
  // The walk advances one phase per read, so pad 0 is stepped over 60 vertical syncs to get
  // through its set-up before the first Update. The other pads start theirs in Update.
  for (u32 n = 0; n < kStartUpSyncs; ++n) {
    Platform::Graphics::WaitVSync();
    GamePad* first = c->pads[0];
    if (first != nullptr && first->info != nullptr && ReadGamePad(first)) SetPressedMask(first);
  }
  return c;
}
QR_RETAIL_PORT(0x002B2A10, GamePadController::Construct);

void GamePadController::Destroy(GamePadController* c, u32 flags) {
  c->table = GuestAddress(&kPadControllerTable);
  for (GamePad* pad : c->pads) {
    if (pad == nullptr) continue;
    // The info goes first: closing the port needs it, and it is reached only through the pad.
    if (pad->info != nullptr) DestroyGamePadInfo(pad->info);
    MemoryDeallocate_(pad);
  }
  if ((flags & 1u) != 0) MemoryDeallocate_(c);
}

u32 GamePadController::Update(GamePadController* c, f32 time_step) {
  u32 result = 1;
  for (u32 i = 0; i < kGamePads; ++i) {
    GamePad* pad = c->pads[i];
    if (pad == nullptr) continue;
    if (pad->info == nullptr || !ReadGamePad(pad)) {
      // One pad without data is enough to turn the result to 0, provided bit 0 is set, which
      // Construct does along with pad 0. The remaining pads are still read.
      if ((c->flags & 1u) != 0) result = 0;
      continue;
    }
    SetPressedMask(pad);
    RunVibration(c, i, pad->info, time_step);
  }
  return result;
}

void GamePadController::Pause(GamePadController* c) {
  StopMotors(c);
  // Besides holding back new requests, the flag freezes the time of running ones until Resume.
  c->flags |= kVibrationPaused;
}

void GamePadController::Resume(GamePadController* c) { c->flags &= ~kVibrationPaused; }

void GamePadController::DisableVibration(GamePadController* c) {
  StopMotors(c);
  c->flags &= ~kVibrationEnabled;
}
QR_RETAIL_PORT(0x002B4028, GamePadController::DisableVibration);

void GamePadController::Nothing(GamePadController*) {}
void GamePadController::Nothing2(GamePadController*) {}

u32 GetButtonState(const GamePad* pad, u32 button, bool only_new) {
  if (button >= 32) return 0;
  // A button already down in the frame before is not new, even if it is still pressed.
  if (only_new && ((pad->previous >> button) & 1u) != 0) return 0;
  return (pad->pressed >> button) & 1u;
}

f32 GetButtonPressure(const GamePad* pad, u32 button) {
  const GamePadInfo* info = pad->info;
  if (info == nullptr || button >= kPadButtons) return 0.0f;
  const u8* r = info->report;
  // A table entry of 0 means that the button has no pressure byte; the pressures start at byte 8,
  // so 0 cannot be a real index. Those buttons are worked out below from a stick byte or a held
  // bit.
  if (kPressureByte[button] != 0) return ByteLevel(r[kPressureByte[button]]);
  switch (button) {
    case 8: return StickResponse(r[7], true);
    case 9: return StickResponse(r[7], false);
    case 10: return StickResponse(r[6], true);
    case 11: return StickResponse(r[6], false);
    case 12: return StickResponse(r[5], true);
    case 13: return StickResponse(r[5], false);
    case 14: return StickResponse(r[4], true);
    case 15: return StickResponse(r[4], false);
    case 18: return HeldLevel(info, 0x02);  // L3
    case 21: return HeldLevel(info, 0x04);  // R3
    case 22: return HeldLevel(info, 0x08);  // start
    // Index 23 is the only one that gets here: every other index without a pressure byte has its
    // own case.
    default: return HeldLevel(info, 0x01);  // select
  }
}

namespace {

f32 Centred(u8 b) { return (static_cast<f32>(b) - 127.5f) / 127.5f; }

// A direction pad pair: the positive pressure when above 0, else the negative one.
f32 DirectionAxis(u8 positive, u8 negative) {
  f32 p = ByteLevel(positive);
  // Any touch starts just above 0.5 and a quarter of full pressure already gives 1: byte 1 gives
  // 0.508, byte 26 gives 0.70. When both directions are pressed, the positive one wins.
  if (p > 0.0f) return p <= 0.25f ? p * 2.0f + 0.5f : 1.0f;
  p = ByteLevel(negative);
  if (p > 0.0f) return p <= 0.25f ? -0.5f - p * 2.0f : -1.0f;
  return 0.0f;
}

}  // namespace

f32 GetPadAxis(const GamePad* pad, u32 axis) {
  const GamePadInfo* info = pad->info;
  if (info == nullptr) return 0.0f;
  const u8* r = info->report;
  switch (axis) {
    case 0: return Centred(r[6]);
    // Up is made positive, as in ReadPad: byte 0 gives 1 and byte 255 gives -1. No dead zone is
    // applied here; ButtonBindings::AxisValue does that.
    case 1: return (127.5f - static_cast<f32>(r[7])) / 127.5f;
    case 2: return Centred(r[4]);
    case 3: return (127.5f - static_cast<f32>(r[5])) / 127.5f;
    case 4: return DirectionAxis(r[8], r[9]);
    case 5: return DirectionAxis(r[10], r[11]);
    default: return 0.0f;
  }
}

u32 IsPadRead(const GamePad* pad) {
  return pad->info != nullptr && (pad->info->status & kPadDataValid) != 0 ? 1u : 0u;
}
QR_RETAIL_PORT(0x002B3E20, IsPadRead);

void RequestVibration(const VibrationRequest* request) {
  const u32 field = request->word & kVibrationPadField;
  // Pads are numbered from 1 here, so field 1 reaches entry 0, and 0 is turned away before the
  // subtraction.
  if (field < 1 || field > kGamePads) return;  // no such entry
  VibrationRequest& r = g_requests[field - 1];
  // Replaces a running request outright, its remaining time included. The changed bit makes the
  // pad's next unpaused RunVibration send the new levels.
  r = *request;
  r.word |= kVibrationChanged;
}

u32 SetPadMotors(GamePadInfo* info, s32 small, s32 large) {
  if ((info->status & kPadDataValid) == 0) return 0;
  if ((info->status & kPadMotorsSetUp) == 0) return small > 0 ? 1u : 0u;
  info->motors[0] = small > 0 ? 1 : 0;
  // Cut to its low byte: 255 is the strongest level and 256 would send 0.
  info->motors[1] = u8(large);
  return u32(Platform::Pads::SetActuatorDirect(s32(info->port), s32(info->slot), info->motors));
}

void ConstructPadsModule() {
  for (VibrationRequest& r : g_requests) {
    r.seconds = 0.0f;
    r.word &= ~kVibrationFields;
  }
}

void InitialiseVibrationRequests(s32 initialise, s32 priority) {
  // Acts only on this pair of arguments; any other call leaves the requests untouched.
  if (initialise != 0 && priority == 0xFFFF) ConstructPadsModule();
}
