// The gun's teardown and reset, and its per-frame states with the firing. The states live in the
// low byte of the counters word (+8): bits 0-3 the state, 4-7 a requested state (7 none), which
// takes effect at the next frame and stamps the state's start (+16); +12 is the duration the last
// timed state set, in clock ticks.
#include "game/character/gun_update.h"
#include "game/character/character_gun.h"

#include "game/character/barrel_search.h"
#include "game/character/character_blocks.h"
#include "game/character/character_gun_aim.h"
#include "game/character/character_parts.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

// Runs a gun as a small state machine, stepped once per call of FUN_0014a100_n32. A transition is
// only written as a request; the next step applies it and restarts the state's clock, so a
// duration stored beside a request belongs to the state being entered. Firing goes through
// FUN_00149d78_n32, which spends ammunition, picks the recovery time and event, and hands back the
// next state. The counters word is shared by state, request, trigger bit and both counts, so each
// change after the reset must mask only its own field.
constexpr u32 kStateMask = 0xF;
constexpr u32 kRequestShift = 4;
constexpr u32 kRequestMask = 0xFu << kRequestShift;
constexpr u32 kNoRequest = 7;
constexpr u32 kTriggerHeld = 0x100;
// 15 << 13 is 122880, 5 << 9 is 2560 and 7 << 4 is 112, together 125552; the state and trigger
// bits stay 0.
constexpr u32 kResetCounters = 125552;  // no state, no request, ammunition 15, second count 5

enum GunState : u32 { kHolstered, kDrawing, kReady, kHolstering, kCharging, kCharged, kRecovering };

constexpr u32 kEventDrawn = 71;
constexpr u32 kEventHolster = 72;
constexpr u32 kEventShot = 73;
constexpr u32 kEventChargedUp = 106;
constexpr u32 kEventEmpty = 107;

constexpr u32 kChargeSeconds = 50;   // float property: trigger held this long charges
constexpr u32 kChargedSeconds = 51;  // how long the charge is held before it fires
constexpr u32 kChargedRecovery = 52;
constexpr u32 kShotRecovery = 53;
constexpr u32 kShortChargedRecovery = 54;
constexpr u32 kEmptyRecovery = 55;
constexpr u32 kChargedRounds = 5;

constexpr u32 kControllerModeWord = 1284;
constexpr u32 kActiveShift = 8;
constexpr u32 kNoActive = 6;
constexpr u32 kCharacterSlots = 1408;
constexpr u32 kSlotCount = 7;
// Masking with 0xFB drops bit 2 and all bits above the low byte, so 8 and 12 both compare equal to
// 8.
constexpr u32 kMotionModeMask = 0xFB;  // 8 and 12 both slide
constexpr u32 kSlideMode = 8;
constexpr u32 kPoseBlocksTrigger = 0x200;

constexpr u32 kHandToolSlot = 6;
constexpr u32 kToolList = 112;
constexpr u32 kToolCount = 64;
// The count word sits right behind the 16 pointers, at +64, so a 17th entry would be the count
// read as an address.
constexpr u32 kToolRoom = 16;  // the list's 64 bytes of entry pointers
constexpr u32 kToolHidden = 184;
constexpr u8 kToolHiddenBits = 0x70;
constexpr u32 kToolReference = 148;

InstanceContext* Instance(const Gun* g) { return g->owner->common.base.owner; }
InstanceCreationHelperPlayableCharacter* Body(const Gun* g) {
  return reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(g->owner->common.base.helper);
}
f32 Seconds(const Gun* g, u32 n) { return GetFloatPropAtIndex(g->owner->common.base.holder, n); }
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }

// This character holds the game's active slot: the index is not "none" and its reference names us.
bool Active(const Gun* g) {
  const u32 controller = qr::guest::GameControllerCopy3();
  if (controller == 0) return false;
  const u32 index = (*GuestPointer<u32>(controller + kControllerModeWord) >> kActiveShift) & 0xF;
  if (index == kNoActive || index >= kSlotCount) return false;
  auto* const* slot = GuestPointer<ReferenceRecord*>(controller + kCharacterSlots + 4 * index);
  return HolderTarget(slot) == Instance(g);
}

void Send(Gun* g, u32 event, u8 last) {
  ExecuteEvent(&g->owner->common.base, event, nullptr, 0, last);
}

}  // namespace

// Takes the barrels from last to first and frees the block only at the end, since every reference
// dropped here lives inside it. The block must be a Gun and is not checked for null.
void DestroyGun(void* block) {
  Gun* g = static_cast<Gun*>(block);
  for (u32 i = 0; i < 4; ++i) {
    BarrelBlock& b = g->barrels[3 - i];
    HullDestroy(&b.hull, 2);
    RemoveReference(&b.marker);
    RemoveReference(&b.target);
  }
  RemoveReference(&g->reference);
  MemoryDeallocate2_(g);
}

// Leaves the gun's tool reference alone. The strength of -1 is a value neither shot writes, as
// those store 0 or 1.
void FUN_0015ee90(Gun* g) {
  g->state_start = 0;
  g->counters = kResetCounters;
  g->state_ticks = 0;
  g->stamp = 0;
  g->strength = -1.0f;
  for (BarrelBlock& b : g->barrels) FUN_0015d0e8(&b);
}

// Does nothing while the holder has a live target. Otherwise the loop runs to the end of the list
// without a break, so when several visible entries have live targets, the last one is kept.
void TakeHandTool(ReferenceRecord** holder, InstanceContext* character) {
  if (HolderTarget(holder) != nullptr) return;
  GameNode* node = GetGameNode_(&character->nodes, kHandToolSlot);
  if (node == nullptr) return;
  const u32 list = *GuestPointer<u32>(GuestAddress(node) + kToolList);
  if (list == 0) return;
  u32 count = *GuestPointer<u32>(list + kToolCount) & 0x1F;
  if (count > kToolRoom) count = kToolRoom;
  for (u32 i = 0; i < count; ++i) {
    const u32 entry = GuestPointer<u32>(list)[i];
    if (entry == 0 || (*GuestPointer<u8>(entry + kToolHidden) & kToolHiddenBits) != 0) continue;
    ReferenceRecord* const* tool = GuestPointer<ReferenceRecord*>(entry + kToolReference);
    void* target = HolderTarget(tool);
    if (target == nullptr || target == HolderTarget(holder)) continue;
    // The holder may still carry a record, dead or taken from an earlier entry, so it is dropped
    // before the pointer is overwritten.
    RemoveReference(holder);
    *holder = AddReference(static_cast<InstanceContext*>(target));
  }
}

void FUN_0014a100_n32(Gun* g, TimeClock* clock, f32 trigger, s32 targeting) {
  BarrelBlock* barrel = &g->barrels[BarrelInUse(g)];
  const s32 now = clock->time;
  // This test and the one below see the state before this frame's request is applied: in the frame
  // where holstered turns to drawing, no tool is looked up yet.
  if ((g->counters & kStateMask) != kHolstered) TakeHandTool(&g->reference, Instance(g));
  auto* tool = static_cast<InstanceContext*>(HolderTarget(&g->reference));
  if (tool != nullptr && targeting > 0 && (g->counters & kStateMask) != kHolstered) {
    FUN_0015d1c0(barrel, clock, Instance(g), tool);
  } else {
    FUN_0015d8a8(barrel);
  }
  const u32 requested = (g->counters & kRequestMask) >> kRequestShift;
  if (requested != kNoRequest) {
    // Sets the request back to 7, so it is applied once; left in place, it would restart the
    // state's clock every frame.
    g->counters =
        (g->counters & ~(kStateMask | kRequestMask)) | requested | (kNoRequest << kRequestShift);
    g->state_start = static_cast<u32>(now);
  }
  // Subtracting as unsigned keeps the difference right when the clock wraps: from 0x7FFFFFFE to
  // 0x80000002 gives 4.
  const s32 elapsed = static_cast<s32>(static_cast<u32>(now) - g->state_start);
  // Read before the switch, so a duration stored by a case below does not affect this frame's
  // comparisons.
  const s32 duration = static_cast<s32>(g->state_ticks);
  s32 next = -1;
  switch (g->counters & kStateMask) {
    case kHolstered:
      if (Active(g)) {
        Send(g, kEventDrawn, 0);
        next = kDrawing;
      }
      break;
    case kDrawing:
      // Nothing in this function sets a duration on the way into drawing or holstering; they wait
      // for what state_ticks already holds.
      if (elapsed >= duration) next = kReady;
      break;
    case kReady:
      if (!Active(g)) {
        Send(g, kEventHolster, 0);
        next = kHolstering;
      } else if (trigger > 0.0f && (Body(g)->base.events & kMotionModeMask) != kSlideMode &&
                 (Body(g)->requests & kPoseBlocksTrigger) == 0) {
        next = kCharging;
      }
      break;
    case kHolstering:
      if (elapsed >= duration) next = kHolstered;
      break;
    case kCharging:
      // The trigger is tested before the time, so letting go in the very frame the charge would
      // complete still fires a plain shot.
      if (trigger > 0.0f) {
        if (elapsed >= Ticks(Seconds(g, kChargeSeconds))) {
          Send(g, kEventChargedUp, 0);
          // Stored now for the charged state, which starts when the request is applied next frame.
          g->state_ticks = static_cast<u32>(Ticks(Seconds(g, kChargedSeconds)));
          next = kCharged;
        }
      } else {
        next = FUN_00149d78_n32(g, clock, 0.0f);
      }
      break;
    case kCharged:
      // Both claims are repeated in every charged frame, the firing one included. The trigger is
      // not read here: once charged, the shot comes when the time is up, even if the trigger was
      // released.
      ClaimFloatRequest1(Body(g), 0.0f);
      ClaimFloatRequest2(Body(g), 0.0f);
      if (elapsed >= duration) next = FUN_00149d78_n32(g, clock, 1.0f);
      break;
    case kRecovering:
      if (elapsed >= duration) next = kReady;
      break;
    default:
      break;
  }
  g->counters = trigger > 0.0f ? g->counters | kTriggerHeld : g->counters & ~kTriggerHeld;
  // With next at -1 the request field stays as it is. States run from 0 to 6, so a transition
  // can't be mistaken for the "none" value 7.
  if (next != -1)
    g->counters = (g->counters & ~kRequestMask) | (static_cast<u32>(next) << kRequestShift);
}

// A strength above 0 costs five rounds, otherwise one. Too few rounds still empties the gun: a
// charged shot with 3 left spends them, takes the short recovery and sends event 107 instead of
// 73. The caller must request the returned state, because the recovery time is already in
// state_ticks.
s32 FUN_00149d78_n32(Gun* g, TimeClock* clock, f32 strength) {
  // The last shooter is the holder the line-of-fire condition reads.
  auto** shooter = reinterpret_cast<ReferenceRecord**>(&qr::guest::ShooterReference());
  if (HolderTarget(shooter) != Instance(g)) {
    RemoveReference(shooter);
    *shooter = AddReference(Instance(g));
  }
  // Strength and stamp are written for empty shots too, and before the event goes out.
  g->strength = strength;
  g->stamp = static_cast<u32>(clock->time);
  const u32 gun = GuestAddress(g);
  u32 recovery;
  u32 event = kEventShot;
  if (strength > 0.0f) {
    recovery = FUN_0015ef58(gun, kChargedRounds) != 0 ? kChargedRecovery : kShortChargedRecovery;
  } else {
    recovery = FUN_0015ef58(gun, 1) != 0 ? kShotRecovery : kEmptyRecovery;
  }
  if (recovery == kShortChargedRecovery || recovery == kEmptyRecovery) event = kEventEmpty;
  g->state_ticks = static_cast<u32>(Ticks(Seconds(g, recovery)));
  Send(g, event, 1);
  return kRecovering;
}

QR_RETAIL_PORT(0x0015EE90, FUN_0015ee90);
QR_RETAIL_PORT(0x0014A100, FUN_0014a100_n32);
QR_RETAIL_PORT(0x00149D78, FUN_00149d78_n32);
