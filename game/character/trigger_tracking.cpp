/*
 * Turns the set of instances touching a character into per-frame touch and leave calls.
 * FUN_00131290 gathers the current set, merges it with the one kept in contact_report, and passes
 * each instance to FUN_00131188, which tells a trigger directly or offers a camera hint to
 * FUN_0015e960. FUN_0015e948 must run before the first offer, because offers compete with the
 * choice it clears. The new set replaces the kept one only after the merge has read both.
 */
#include "game/character/trigger_tracking.h"

#include "game/camera/follow_node.h"
#include "game/character/character_blocks.h"
#include "game/character/touch_queries.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/script/trigger_node.h"
#include "game/world/touch_tracking.h"

namespace {

constexpr u32 kFollowCameraNodeClass = 22;
constexpr u32 kCameraHintNodeClass = 8;
constexpr s32 kTrackedOnlyInMode = 4;  // the character type tracked only in one game mode
constexpr u32 kControllerModeWord = 1284;
constexpr u32 kControllerModeMask = 0xF00;
constexpr u32 kControllerTrackingMode = 0x400;
constexpr u32 kReactsToTouch = 0x100000;  // trigger word bit (byte +26 bit 0x10)
constexpr u16 kAnyCharacter = 0x2;        // trigger node flags (+384)
constexpr u32 kHintEnabled = 0x100000;    // camera hint word (+24)
constexpr u32 kHintPriorityMask = 0xFF;
constexpr u32 kKeepSlots = 2;

// A null holder or target gives null, which FUN_00131188 ignores.
InstanceContext* Instance(const ReferenceRecord* holder) {
  return holder != nullptr ? static_cast<InstanceContext*>(holder->target) : nullptr;
}
u32 Address(const ReferenceRecord* holder) { return GuestAddress(Instance(holder)); }

FollowCamera* ChoiceOf(InstanceContext* self) {
  GameNode* node = self != nullptr ? GetGameNode_(&self->nodes, kFollowCameraNodeClass) : nullptr;
  return node != nullptr ? &reinterpret_cast<FollowNode*>(node)->camera : nullptr;
}

bool Tracked(PlayableCharacterContext* c) {
  if (CharacterType(c) != kTrackedOnlyInMode) return true;
  const u32 controller = qr::guest::GameControllerCopy3();
  if (controller == 0) return false;
  // Only the third hex digit counts: 0x2431 passes, 0x2531 does not.
  return (*GuestPointer<u32>(controller + kControllerModeWord) & kControllerModeMask) ==
         kControllerTrackingMode;
}

}  // namespace

void FUN_0015e948(FollowCamera* choice) {
  // Copied before the clear, or FUN_0015e960 would have no last choice to settle a tie with.
  choice->previous = choice->current;
  choice->current = nullptr;
  choice->priority = 0;
}

void FUN_0015e960(FollowCamera* choice, CameraNode* hint, s32 priority,
                  PlayableCharacterContext* character) {
  // With a hint of priority 5 current, an offer of 4 is refused, 6 goes on to the camera, and
  // another 5 does so only if it was last frame's choice. A hint that stays touched thus wins ties
  // whatever the order of offers. The first offer of a frame skips the comparison.
  if (choice->current != nullptr) {
    if (priority < choice->priority) return;
    if (priority == choice->priority && hint != choice->previous) return;
  }
  // Asked last, so a refusal by the camera leaves the current choice standing.
  if (FollowCameraTakes(choice, hint, reinterpret_cast<u8*>(character)) == 0) return;
  choice->current = hint;
  choice->priority = priority;
}

void FUN_00131188(PlayableCharacterContext* c, FollowCamera* choice, InstanceContext* instance,
                  u32 touching) {
  if (instance == nullptr) return;  // a reference whose instance has gone
  InstanceContext* self = c->common.base.owner;
  GameNode* node = GetGameNode_(&instance->nodes, kTriggerNodeClass);
  // A trigger node settles the matter even when it does not react: an instance that has one never
  // offers a camera hint.
  if (node != nullptr) {
    auto* trigger = reinterpret_cast<TriggerNode*>(node);
    if ((trigger->trigger.word & kReactsToTouch) == 0) return;
    if ((trigger->node_flags & kAnyCharacter) == 0 && !FUN_0013f488(c)) return;
    BaseTriggerNodeCheckWith(&trigger->trigger, touching != 0 ? self : nullptr);
    return;
  }
  // Hints need no word of a leave, since the choice is rebuilt from nothing each frame.
  if (touching == 0) return;
  GameNode* hint = GetGameNode_(&instance->nodes, kCameraHintNodeClass);
  if (hint == nullptr) return;
  // One word holds both the enable bit and the priority: 0x100005 is enabled with priority 5.
  const u32 word = reinterpret_cast<BaseTriggerNode*>(hint)->word;
  if ((word & kHintEnabled) == 0) return;
  FUN_0015e960(choice, reinterpret_cast<CameraNode*>(hint),
               static_cast<s32>(word & kHintPriorityMask), c);
}

void FUN_00131290(PlayableCharacterContext* c) {
  InstanceContext* self = c->common.base.owner;
  FollowCamera* choice = ChoiceOf(self);
  // Returning here leaves contact_report as it was, so the next tracked frame is compared with the
  // last tracked one.
  if (choice == nullptr || !Tracked(c)) return;
  ReferenceSet now;
  ReferenceSet::Construct(&now, nullptr);
  GatherTriggerInstances(&now, self->chunk, static_cast<u32>(qr::guest::CharacterLimit()), self);
  FUN_0015e948(choice);
  ReferenceSet* kept = &c->contact_report;
  const u32 old_count = kept->count < 32 ? kept->count : 32;
  u32 o = 0, n = 0;
  // A merge that relies on both sets being in ascending address order. With 10 and 30 kept and 10
  // and 20 now, 10 is told it is touched, then 20 is, and the last loop tells 30 it was left.
  while (o < old_count && n < now.count) {
    const u32 a = Address(kept->holders[o]), b = Address(now.holders[n]);
    if (a == b) {
      FUN_00131188(c, choice, Instance(now.holders[n]), 1);
      ++o;
      ++n;
    } else if (a < b) {
      FUN_00131188(c, choice, Instance(kept->holders[o++]), 0);
    } else {
      FUN_00131188(c, choice, Instance(now.holders[n++]), 1);
    }
  }
  for (; n < now.count; ++n) FUN_00131188(c, choice, Instance(now.holders[n]), 1);
  for (; o < old_count; ++o) FUN_00131188(c, choice, Instance(kept->holders[o]), 0);
  // Must follow the loops, which still read the old holders.
  AssignReferenceSet(kept, &now);
  DestroyReferenceSet(&now, kKeepSlots);
}

QR_RETAIL_PORT(0x00131290, FUN_00131290);
QR_RETAIL_PORT(0x0015E948, FUN_0015e948);
QR_RETAIL_PORT(0x00131188, FUN_00131188);
QR_RETAIL_PORT(0x0015E960, FUN_0015e960);
