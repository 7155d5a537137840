// The set-up reset after creation and the parts rebuild (they need the parts builder), with the
// characters' shared hit-box set.
#include "game/character/character_blocks.h"
#include "game/character/resets_falls.h"
#include "game/core/checked_alloc.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/world/box_hull_cache.h"

namespace {

constexpr u32 kStateCode = 0xFF;
constexpr u32 kStateSetUp = 2;
constexpr u32 kContextSetUp = 0x20000;  // InstanceContext word +4, moved into a co-op link later
constexpr u32 kHitboxSetBytes = 304;

// The reach box (G_CharacterReachBox_002b14e0, constant data of the game's code).
const Vector4 kReachBox[2] = {{-1.5f, 0.5f, -1.5f, 1.0f}, {1.5f, 1.4f, 1.5f, 1.0f}};

// The box's handle in the shared set, 0 without a set or room in it.
u32 SharedBox(const Vector4& minimum, const Vector4& maximum) {
  BoxHullCache* set = CharacterHitboxSet();
  return set != nullptr ? GuestAddress(BoxHullOf(set, &minimum, &maximum)) : 0;
}

}  // namespace

BoxHullCache* CharacterHitboxSet() {
  u32& word = qr::guest::CharacterHitboxSet();
  if (word == 0) {
    void* block = QR_ALLOCATE(kHitboxSetBytes, "CharacterHitboxSet");
    if (block == nullptr) return nullptr;
    word = GuestAddress(ConstructBoxHullCache(static_cast<BoxHullCache*>(block)));
  }
  return GuestPointer<BoxHullCache>(word);
}

void FUN_00131ac8(PlayableCharacterContext* c, u32 argument) {
  Type3Start(CharacterAsType3(c), argument);
  c->root_vertical_speed = 0.0f;
  c->state = (c->state & ~kStateCode) | kStateSetUp;
  c->reserved_144 = 0;
  TakeResetPoint(c);
  FUN_0013f800(c);
  const Vector4 body_min{Exact(-0.99f), Exact(0.05f), Exact(-0.99f), 1.0f};
  const Vector4 body_max{Exact(0.99f), Exact(0.9f), Exact(0.99f), 1.0f};
  c->hit_boxes[0] = SharedBox(body_min, body_max);
  c->hit_boxes[1] = SharedBox(kReachBox[0], kReachBox[1]);
  EmptyContactReport(c);
  ResetCharacterMotion(c);
  InstanceContext* owner = c->common.base.owner;
  ReleaseCollisionHull(&owner->collision);
  owner->flags |= kContextSetUp;
  ReleaseHeldInstance(c);
}

void FUN_0013f800(PlayableCharacterContext* c) {
  TearDownParts(c, 1);
  BuildParts(c, 1);
}

QR_RETAIL_PORT(0x00131AC8, FUN_00131ac8);
QR_RETAIL_PORT(0x0013F800, FUN_0013f800);
