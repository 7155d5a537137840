// The character's parts: made for its character type, and freed again (with the co-op link and the
// ride) by the teardown that a step off a ride and the destructor run.
#include "game/animation/animation_player.h"
#include "game/character/character_parts.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_hull.h"

namespace {

// Mask 0xC000, the two state bits that BuildParts clears at the start of a build; the rest of the
// state word survives.
constexpr u32 kStateBuildBits = 3u << 14;

// The kind picks both the size and the initialiser, so they can't disagree. A failed allocation
// gives null, which the callers store as it is, so a part pointer may be null after a build too.
void* Make(PlayableCharacterContext* x, CharacterPartKind kind) {
  void* memory = QR_ALLOCATE(kCharacterPartSize[kind], "PlayableCharacterContext");
  return memory != nullptr ? InitCharacterPart(kind, memory, x) : nullptr;
}
void Free(void* part) {
  if (part != nullptr) MemoryDeallocate_(part);
}
// A part with a class table at +0: destroyed and freed through its operation 1.
void DestroyVirtual(void* object) {
  if (object != nullptr) CallClassTable(object, kDestructorSlot, 3u);
}
// Hulls are looked up through the part, so this has to run while the part's memory is still
// allocated. The count belongs to the kind: one hull for the 368-byte part, two for the 304-byte
// part.
void DestroyHulls(CharacterPartKind kind, void* part, u32 count) {
  for (u32 n = 0; n < count; ++n) {
    if (CollisionHull* hull = CharacterPartHull(kind, part, n)) HullDestroy(hull, 2);
  }
}

}  // namespace

void FreeSubStatePart(void* part) {
  if (part == nullptr) return;
  DestroyHulls(kCharacterPart368, part, 1);
  // Freeing the memory alone would leave these counted references held, so they are dropped first.
  for (u32 n = 0; n < 3; ++n) {
    if (ReferenceRecord** holder = CharacterPartHolder(part, n)) RemoveReference(holder);
  }
  Free(part);
}

void FreeCollisionProfile(void* part) {
  if (part == nullptr) return;
  DestroyHulls(kCharacterPart304, part, 2);
  Free(part);
}

// Overwrites the part pointers without freeing what they held, so an earlier set must go through
// TearDownParts first. With `full` zero the joint motion and look parts stay as they are.
void BuildParts(PlayableCharacterContext* x, u32 full) {
  const s32 type = GetInstanceIntProp(x->common.base.holder, 0);
  x->build_word = 0;
  x->state &= ~kStateBuildBits;
  u16 model = 0xFFFF;
  // 0xFFFF stays in place when no model is found, and then no cutscene agent is registered. Bit 15
  // is masked off: 0x8005 registers model 5.
  GetOgiID_FromScriptSlots(&model, x->common.base.object, 0);
  if (model != 0xFFFF)
    RegisterCutsceneAgent(qr::guest::VideoController(), model & 0x7FFFu, x->common.base.owner);
  if (full != 0 && type != 4) {
    x->joint_motion_part = Make(x, kCharacterJointMotionPart);
    x->look_part = Make(x, kCharacterLookPart);
  }
  // Each type fills only some of these; the nulls let TearDownParts go through all of them
  // whatever the type was.
  x->crouch_part = x->sub_state_part = x->jump_part = x->gun = x->spin_part = x->walk_part =
      x->coop_link = nullptr;
  x->vehicle = 0;
  x->collision_profile = Make(x, kCharacterPart304);
  switch (type) {
    case 0:
    case 2:
      x->crouch_part = Make(x, kCharacterPart64);
      x->jump_part = Make(x, kCharacterPart48);
      x->spin_part = Make(x, kCharacterPart20);
      break;
    case 1:
      x->crouch_part = Make(x, kCharacterPart64);
      x->jump_part = Make(x, kCharacterPart48);
      x->gun = Make(x, kCharacterGun);
      break;
    case 3:
      x->sub_state_part = Make(x, kCharacterPart368);
      x->jump_part = Make(x, kCharacterPart48);
      x->spin_part = Make(x, kCharacterPart20);
      break;
    case 5:
      x->jump_part = Make(x, kCharacterPart48);
      x->gun = Make(x, kCharacterGun);
      x->spin_part = Make(x, kCharacterPart20);
      break;
    default:
      return;  // type 4 and any other value: the 304-byte part only
  }
  x->walk_part = Make(x, kCharacterPart160);
}

// Must mirror BuildParts: `full` zero keeps the joint motion and look parts, so a rebuild with
// zero finds them still there.
void TearDownParts(PlayableCharacterContext* x, u32 full) {
  Free(x->crouch_part);
  FreeSubStatePart(x->sub_state_part);
  Free(x->jump_part);
  DestroyVirtual(x->coop_link);
  if (x->gun != nullptr) DestroyGun(x->gun);
  Free(x->spin_part);
  if (x->vehicle != 0) {
    void* ride = GuestPointer<void>(x->vehicle);
    // The partner is dropped by a call on the ride itself, so it has to come before the ride's
    // destruction.
    if (full != 0) CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDropPartner);
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDestroy, 3u);
  }
  Free(x->walk_part);
  FreeCollisionProfile(x->collision_profile);
  // Cleared pointers make a second teardown harmless: it finds nothing left to free.
  x->collision_profile = x->crouch_part = x->sub_state_part = x->jump_part = x->gun = x->spin_part =
      x->walk_part = x->coop_link = nullptr;
  x->vehicle = 0;
  if (full != 0) {
    DestroyVirtual(x->joint_motion_part);
    DestroyVirtual(x->look_part);
    x->joint_motion_part = x->look_part = nullptr;
  }
}

QR_RETAIL_PORT(0x00134E88, BuildParts);
QR_RETAIL_PORT(0x00135110, TearDownParts);
