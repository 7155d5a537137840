// The gun's barrel in use, its target and aim point, and the aim queries the projectile's aim
// from its holder makes of a character.
#include "game/character/character_aim.h"

#include "game/character/character_blocks.h"
#include "game/character/character_gun_aim.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kControllerModeWord = 1284;
constexpr u32 kModeField = 0x1F0000;
constexpr u32 kModeBarrel3 = 0x180000;  // mode 24
constexpr u32 kNodeTarget = 280;
constexpr u32 kRecordRemoved = 0x1;
constexpr u32 kJumpStateBits = 0x1F;

u32 ControllerMode() {
  const u32 controller = qr::guest::GameControllerCopy3();
  return controller != 0 ? *GuestPointer<u32>(controller + kControllerModeWord) : 0;
}

}  // namespace

// The tests run in order of precedence: type 5 takes barrel 2 even in mode 24 or on a ride, and
// mode 24 takes type 1 to barrel 3 even on a ride. The answer stays within 0 to 3, the range of
// the gun's barrel array.
u32 BarrelInUse(const Gun* gun) {
  const s32 type = CharacterType(gun->owner);
  if (type == 5) return 2;
  if ((ControllerMode() & kModeField) == kModeBarrel3 && type == 1) return 3;
  return gun->owner->vehicle != 0 ? 1 : 0;
}

InstanceContext* FUN_0014a730(const Gun* gun) {
  return static_cast<InstanceContext*>(HolderTarget(&gun->barrels[BarrelInUse(gun)].target));
}

s32 FUN_00161d28(const BarrelBlock* barrel, Vector4* out) {
  // Without a target `out` is left untouched, which lets the caller below try another source.
  if (HolderTarget(&barrel->target) == nullptr) return 0;
  *out = barrel->aim_point;
  return 1;
}

s32 FUN_0014a7d0(const Gun* gun, Vector4* out) {
  if (FUN_00161d28(&gun->barrels[BarrelInUse(gun)], out) != 0) return 1;
  return NodeTargetCentre(gun->owner, out);
}

s32 NodeTargetCentre(PlayableCharacterContext* character, Vector4* out) {
  GameNode* node = GetGameNode_(&character->common.base.owner->nodes, 1);
  if (node == nullptr) return 0;
  u32* target = GuestPointer<u32>(GuestAddress(node) + kNodeTarget);
  if (*target == 0) return 0;
  // A removed record is cleared from the node here, so this query can change the node; the next
  // one ends at the zero test.
  if ((*GuestPointer<u8>(*target + 4) & kRecordRemoved) != 0) {
    *target = 0;
    return 0;
  }
  // The point is the midpoint of the two corners, x of 2 and 6 giving 4, while w is taken from the
  // high corner.
  const Vector4& low = *GuestPointer<const Vector4>(*target + 64);
  const Vector4& high = *GuestPointer<const Vector4>(*target + 80);
  *out = Vector4{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f, high.w};
  return 1;
}

u32 CharacterMotionState(PlayableCharacterContext* character) {
  const auto* jump = static_cast<const JumpController*>(character->jump_part);
  // A missing jump part reads as 0, but a freshly reset one holds 656 (0x290) and answers 0x10.
  return jump != nullptr ? jump->state & kJumpStateBits : 0;
}

s32 GetPartAimPoint(PlayableCharacterContext* character, Vector4* out) {
  if (character->gun != nullptr) return FUN_0014a7d0(static_cast<const Gun*>(character->gun), out);
  return NodeTargetCentre(character, out);
}

InstanceContext* GetPartHeldObject(PlayableCharacterContext* character) {
  // There is no fallback to the node's target here, so a character without a gun can have an aim
  // point and still answer null.
  return character->gun != nullptr ? FUN_0014a730(static_cast<const Gun*>(character->gun))
                                   : nullptr;
}

QR_RETAIL_PORT(0x0014A730, FUN_0014a730);
QR_RETAIL_PORT(0x00161D28, FUN_00161d28);
QR_RETAIL_PORT(0x0014A7D0, FUN_0014a7d0);
