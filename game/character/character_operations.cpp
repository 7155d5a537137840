// Small operations of the playable character (see the header).
#include "game/character/character_operations.h"

#include "game/animation/model_joints.h"
#include "game/character/character_blocks.h"
#include "game/character/walk_controller.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/particles/decals.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

// Gathers mostly independent helpers that read or change a playable character, plus a few that
// work on raw records at fixed byte offsets. They keep no state of their own and need no order
// among themselves. Those that use the character's matrix or joints bring them up to date first,
// and the placing helper settles which copy of the position is current before it compares. Missing
// parts, nodes or joints end in a default value or an early return where they are tested.
constexpr u32 kHurtBlink = 0x400;
constexpr u32 kPushEvent = 23;
// Given as bit patterns, so the comparison and the durations use exactly these floats.
constexpr gm::FloatConstant kSmallSmoothed{0x3DCCCCCDu};  // 0.1
constexpr gm::FloatConstant kEntrySoft{0x3E4CCCCDu};      // 0.2 s
constexpr gm::FloatConstant kEntryHard{0x3DCCCCCDu};      // 0.1 s

f32& F(void* record, u32 offset) {
  return *reinterpret_cast<f32*>(static_cast<u8*>(record) + offset);
}

}  // namespace

s32 FUN_0013fa38(PlayableCharacterContext* a) {
  return (a->common.base.helper->events & kHurtBlink) != 0 ? 1 : 0;
}

f32 FUN_0013fd18(PlayableCharacterContext* a) {
  return a->walk_part != nullptr ? FUN_00160250(static_cast<const WalkController*>(a->walk_part))
                                 : 1.0f;
}

// The comparison is exact and ignores w, so the smallest change counts as a move. With a height
// offset of 1.5, a point at y 10 puts the place at y 8.5.
s32 FUN_00135328(PlayableCharacterContext* a, const Vector4* point) {
  InstanceContext* instance = a->common.base.owner;
  ObjectPlace* place = instance->place;
  // Bit 0x4 means the matrix holds the newer position. It is copied back first, or the test below
  // would compare with an outdated one.
  if ((place->flags & 0x4) != 0) {
    place->position =
        Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14], place->matrix.m[15]};
    place->flags &= ~0x4ull;
  }
  const Vector4 feet{point->x, point->y - a->height_offset, point->z, point->w};
  if (feet.x == place->position.x && feet.y == place->position.y && feet.z == place->position.z)
    return 0;
  place->position = feet;
  // Bit 0x4 is cleared again so that a later call does not overwrite the new position from the
  // matrix.
  place->flags = (place->flags & ~0x4ull) | 0x1ull;
  CreateContextRef(instance);
  return 1;
}

// With 1.0 stored and x 0.9, +44 becomes about -2 and +40 becomes 0.9. When x is not lower, both
// fields keep their values, so +44 still shows the last drop.
void FUN_0015f2c0_n32(void* record, f32 x) {
  if (!(F(record, 40) > x)) return;
  // Needs the old minimum, so it must come before the next line.
  F(record, 44) = (x - F(record, 40)) * 20.0f;
  F(record, 40) = x;
}

// Each call halves the distance: toward zero, a length of 1 goes 0.5, 0.25, 0.125 and then, as
// 0.0625 is below 0.1, to zero. From rest, a target shorter than 0.2 therefore never gets the
// vector moving. The pointer returned points into the record.
Vector4* FUN_0013c9d0(void* record) {
  auto* v = reinterpret_cast<Vector4*>(static_cast<u8*>(record) + 80);
  const auto* target = reinterpret_cast<const Vector4*>(static_cast<u8*>(record) + 64);
  *v = Vector4{0.5f * v->x + 0.5f * target->x, 0.5f * v->y + 0.5f * target->y,
               0.5f * v->z + 0.5f * target->z, 1.0f};
  if (gm::Sqrt(v->x * v->x + v->y * v->y + v->z * v->z) < kSmallSmoothed) {
    const Vector4& zero = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
    *v = Vector4{zero.x, zero.y, zero.z, 1.0f};
  }
  return v;
}

// Only bit 0 of the flags frees the memory; without it the object's storage stays with the caller.
void FUN_001602e8(void* object, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate_(object);
}

// FUN_001371f0 makes the same call with a reaction code but sets the knock-back pose bit first;
// here no flag is touched.
void FUN_0013fb60_n32(PlayableCharacterContext* a, const Vector4* velocity, u32 local,
                      f32 gravity) {
  CharacterAgent_PushBack(a, velocity, kPushEvent, local, gravity);
}

// Writes bytes 16 to 47 of `out` and leaves the first 16 alone, so the buffer must hold at least
// 48 bytes.
void FUN_0015f7d0(void* out, PlayableCharacterContext* a) {
  ObjectPlace* place = a->common.base.owner->place;
  RotateAndTranslate(place);
  const Vector4 x{1.0f, 0.0f, 0.0f, 1.0f}, origin{0.0f, 0.0f, 0.0f, 1.0f};
  TransformVector_(&place->matrix, &x, reinterpret_cast<Vector4*>(static_cast<u8*>(out) + 16));
  TransformVector_(&place->matrix, &origin, reinterpret_cast<Vector4*>(static_cast<u8*>(out) + 32));
}

// Despite its name, `unused` is passed on to both decal calls. Types other than 0 and 1 keep a
// zero offset.
void FUN_001378f8(PlayableCharacterContext* a, u32 unused) {
  InstanceContext* instance = a->common.base.owner;
  Vector4 offset{0.0f, 0.0f, 0.0f, 1.0f};
  const s32 type = CharacterType(a);
  if (type == 0)
    offset = Vector4{gm::Bits(0x3DAE147Bu), 0.0f, gm::Bits(0x3DF5C28Fu), 1.0f};  // 0.085, 0.12
  if (type == 1)
    offset = Vector4{gm::Bits(0x3D75C28Fu), 0.0f, gm::Bits(0x3DF5C28Fu), 1.0f};  // 0.06, 0.12
  GameNode* node = GetGameNode_(&instance->nodes, kModelNodeClass);
  if (node == nullptr) return;
  const u32 animator = *GuestPointer<u32>(GuestAddress(node) + 36);
  if (animator == 0) return;
  const u32 record = *GuestPointer<u32>(animator + 16);
  if (record == 0) return;
  const u32 skeleton = *GuestPointer<u32>(record);
  if (skeleton == 0) return;
  const u32 left = *GuestPointer<u32>(skeleton + 24), right = *GuestPointer<u32>(skeleton + 28);
  // The feet joints' world matrices brought up to date.
  Matrix4x4* first = left != 0 ? JointWorldMatrix(left) : nullptr;
  Matrix4x4* second = right != 0 ? JointWorldMatrix(right) : nullptr;
  // Both joints are required: if one foot is missing, neither gets a decal.
  if (first == nullptr || second == nullptr) return;
  AddInstanceDecal(unused, instance, first, &offset);
  // Mirrors the offset for the other foot: type 0 uses x 0.085 and then -0.085, with z 0.12 for
  // both.
  offset.x = -offset.x;
  AddInstanceDecal(unused, instance, second, &offset);
}

// In both branches the event goes out before `*state` is written, so anything the event runs still
// finds the old state there.
void FUN_00145b58(SubStatePart* part, u32, s32 hard, s32* state) {
  PlayableCharacterContext* a = part->owner;
  f32 seconds;
  if (hard != 0) {
    ExecuteEvent(&a->common.base, 64, a->common.base.owner, 0, 0);
    *state = 8;
    seconds = kEntryHard;
  } else {
    auto* body = reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(a->common.base.helper);
    // The field is a u32 that carries a float, so the property's bits are stored unconverted. The
    // hard entry leaves it as it was.
    body->reserved = __builtin_bit_cast(u32, GetFloatPropAtIndex(a->common.base.holder, 1));
    ExecuteEvent(&a->common.base, 63, a->common.base.owner, 0, 0);
    *state = 7;
    seconds = kEntrySoft;
  }
  part->duration = FloatToInt(seconds * qr::guest::TicksToTime());
}

QR_RETAIL_PORT(0x0013FA38, FUN_0013fa38);
QR_RETAIL_PORT(0x0013FD18, FUN_0013fd18);
QR_RETAIL_PORT(0x00135328, FUN_00135328);
QR_RETAIL_PORT(0x0015F2C0, FUN_0015f2c0_n32);
QR_RETAIL_PORT(0x0013C9D0, FUN_0013c9d0);
QR_RETAIL_PORT(0x001602E8, FUN_001602e8);
QR_RETAIL_PORT(0x0013FB60, FUN_0013fb60_n32);
QR_RETAIL_PORT(0x0015F7D0, FUN_0015f7d0);
QR_RETAIL_PORT(0x001378F8, FUN_001378f8);
QR_RETAIL_PORT(0x00145B58, FUN_00145b58);
