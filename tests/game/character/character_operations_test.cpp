// The character's small operations: the falling minimum, the phase of a press, placing the feet,
// the smoothed vector, the sub-state entry and the hurt-blink and speed queries, on characters the
// kit builds with the product's context, holders and parts.
#include "game/character/character_blocks.h"
#include "game/character/character_operations.h"
#include "game/character/jump_controller.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/instances/reference.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(CharacterOperations, FallingMinimumAndSmoothing) {
  struct Case {
    const char* label;
    f32 x;
    f32 minimum, drop;
  } cases[] = {
      {"below: lowered with its drop per twentieth", 1.5f, 1.5f, -10.0f},
      {"equal: nothing changes", 2.0f, 2.0f, 7.0f},
      {"above: nothing changes", 3.0f, 2.0f, 7.0f},
  };
  for (const Case& c : cases) {
    u8* r = qt::NewBlock(96);
    qt::FieldAt<f32>(r, 40) = 2.0f;
    qt::FieldAt<f32>(r, 44) = 7.0f;
    FUN_0015f2c0_n32(r, c.x);
    if (qt::FieldAt<f32>(r, 40) != c.minimum || qt::FieldAt<f32>(r, 44) != c.drop) QT_FAIL(c.label);
  }
  u8* r = qt::NewBlock(96);
  qt::FieldAt<Vector4>(r, 64) = Vector4{4.0f, 0.0f, 0.0f, 0.0f};
  qt::FieldAt<Vector4>(r, 80) = Vector4{2.0f, 2.0f, 0.0f, 0.0f};
  QT_EXPECT_EQ(static_cast<void*>(FUN_0013c9d0(r)), static_cast<void*>(r + 80));
  QT_EXPECT_EQ(qt::FieldAt<Vector4>(r, 80).x, 3.0f);
  QT_EXPECT_EQ(qt::FieldAt<Vector4>(r, 80).w, 1.0f);
  qt::FieldAt<Vector4>(r, 64) = Vector4{-3.0f, -1.0f, 0.125f, 0.0f};
  qt::FieldAt<Vector4>(r, 80) = Vector4{3.0f, 1.0f, -0.0625f, 0.0f};
  FUN_0013c9d0(r);  // (0, 0, 0.03125): too short
  QT_EXPECT_EQ(qt::FieldAt<Vector4>(r, 80).z, 0.0f);
  // A push whose length comes out at 0.1 exactly under the game's rounding stays; the float below
  // it (0.1 itself, whose length rounds down) is dropped.
  const u32 lengths[][2] = {{0x3DCCCCCEu, 0x3DCCCCCEu}, {0x3DCCCCCDu, 0u}};
  for (const auto& l : lengths) {
    const Vector4 v{gm::Bits(l[0]), 0.0f, 0.0f, 0.0f};
    qt::FieldAt<Vector4>(r, 64) = qt::FieldAt<Vector4>(r, 80) = v;
    FUN_0013c9d0(r);
    u32 kept = l[1];
    QT_EXPECT_BITS(qt::FieldAt<Vector4>(r, 80).x, kept);
  }
}

QT_TEST(CharacterOperations, PhaseOfAPress) {
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* c = static_cast<JumpController*>(reinterpret_cast<PlayableCharacterContext*>(o.agent)->jump_part);
  c->words_24[2] = 1000;  // the state began at 1000
  c->words_24[3] = 500;   // a phase of 500 ticks
  struct Case {
    const char* label;
    s32 delta, tick, margin, phase;
  } cases[] = {
      {"before the state", 80, 989, 100, 0},
      {"an eighth of the frame early counts", 80, 990, 100, 1},
      {"before the margin", 80, 1389, 100, 1},
      {"within the margin", 80, 1390, 100, 2},
      {"a frame of -9 ticks: the eighth is -1", -9, 1000, 100, 0},
      {"a frame of -9 ticks, one tick later", -9, 1001, 100, 1},
  };
  for (const Case& k : cases) {
    TimeClock clock{1, 0, k.delta};
    if (FUN_00148560(c, &clock, k.tick, k.margin) != k.phase) QT_FAIL(k.label);
  }
}

QT_TEST(CharacterOperations, FeetPlacementAndSubStateEntry) {
  qt::ObjectInstance o = qt::NewCharacter(3, 128);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  x->height_offset = 0.5f;
  const Vector4 p{1.0f, 2.5f, 3.0f, 1.0f};
  QT_EXPECT_EQ(FUN_00135328(x, &p), 1);
  QT_EXPECT_EQ(o.context->place->position.y, 2.0f);
  QT_EXPECT_EQ(o.context->place->flags & 0x5u, 0x1u);
  QT_EXPECT_EQ(FUN_00135328(x, &p), 0);  // already there
  // Any one coordinate apart moves it; a pending position (place flag 0x4) is taken in first, so
  // feet already at the pending place do not move it, and the flag goes either way.
  struct Move {
    const char* label;
    Vector4 to;
    bool pending;
    s32 moved;
  } moves[] = {
      {"x apart", {1.5f, 2.5f, 3.0f, 1.0f}, false, 1},
      {"z apart", {1.5f, 2.5f, 3.5f, 1.0f}, false, 1},
      {"at the pending place", {4.0f, 5.5f, 6.0f, 1.0f}, true, 0},
      {"away from the pending place", {1.0f, 2.5f, 3.0f, 1.0f}, true, 1},
      {"a matrix elsewhere, nothing pending", {1.0f, 2.5f, 3.0f, 1.0f}, false, 0},
  };
  for (const Move& m : moves) {
    ObjectPlace* place = o.context->place;
    place->matrix.m[12] = place->matrix.m[13] = place->matrix.m[14] = 9.0f;
    if (m.pending) {
      place->matrix.m[12] = 4.0f;
      place->matrix.m[13] = 5.0f;
      place->matrix.m[14] = 6.0f;
      place->matrix.m[15] = 1.0f;
      place->flags |= 0x4u;
    }
    place->flags |= 0xAu;  // bits the placing leaves alone
    qt::ClearMovedContexts();
    const s32 moved = FUN_00135328(x, &m.to);
    const bool listed = (o.context->flags & kContextOnMovedList) != 0;  // on the moved contexts
    const bool ok = moved == m.moved && listed == (m.moved == 1) && (place->flags & 0xEu) == 0xAu &&
                    place->position.x == m.to.x &&
                    place->position.y == m.to.y - 0.5f && place->position.z == m.to.z &&
                    place->position.w == 1.0f;
    if (!ok) QT_FAIL(m.label);
  }

  qr::guest::TicksToTime() = 9000.0f;
  auto* part = static_cast<SubStatePart*>(x->sub_state_part);
  auto* body = reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(x->common.base.helper);
  StoreInstanceFloatInHolder(o.holder, 1, 7.0f);
  struct Case {
    const char* label;
    s32 hard;
    s32 state;
    u32 event, ticks;
  } cases[] = {{"hard", 1, 8, 64, 900}, {"soft: the gravity restored", 0, 7, 63, 1800}};
  for (const Case& k : cases) {
    body->reserved = 0;
    s32 state = 0;
    FUN_00145b58(part, 0, k.hard, &state);
    u32 slots[16];
    const u32 n = qt::QueuedSlots(o.context, slots, 16);
    if (state != k.state || n == 0 || slots[n - 1] != k.event || part->duration != static_cast<s32>(k.ticks) ||
        (k.hard == 0) != (__builtin_bit_cast(f32, body->reserved) == 7.0f))
      QT_FAIL(k.label);
  }
  // The push step asks the jump controller for a launch of kind 23 under the given gravity.
  const Vector4 up{0.0f, 4.0f, 0.0f, 1.0f};
  FUN_0013fb60_n32(x, &up, 0, 2.0f);
  const auto* jump = static_cast<const JumpController*>(x->jump_part);
  QT_EXPECT_EQ((jump->state >> 15) & 0xFFu, 23u);
  QT_EXPECT_EQ(jump->state & 0x4000u, 0x4000u);
  QT_EXPECT_EQ(jump->gravity, 2.0f);
  // Hurt blink and the walking speed (a type without a walking part goes at 1).
  QT_EXPECT_EQ(FUN_0013fa38(x), 0);
  x->common.base.helper->events |= 0x400u;
  QT_EXPECT_EQ(FUN_0013fa38(x), 1);
  qt::ObjectInstance four = qt::NewCharacter(4);
  QT_EXPECT_EQ(FUN_0013fd18(reinterpret_cast<PlayableCharacterContext*>(four.agent)), 1.0f);
}

QT_TEST(CharacterOperations, FacingAxesFromAStalePlace) {
  // The place's matrix is stale (turned half about y, translated by 9s); the axes are the turn of
  // the place brought up to date: of (1, 0, 0, 1) at +16 and of the origin at +32, the words
  // around them left alone. The translation takes no part.
  struct Case {
    const char* label;
    Vector4 rotation;  // quaternion, newer than the matrix
    f32 side_x, side_z;
  } cases[] = {
      {"unturned", {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.0f},
      {"half a turn about y", {0.0f, 1.0f, 0.0f, 0.0f}, -1.0f, 0.0f},
  };
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  for (const Case& k : cases) {
    ObjectPlace* place = o.context->place;
    InitIdentityMatrix(&place->matrix);
    place->matrix.m[0] = place->matrix.m[10] = -1.0f;
    place->matrix.m[12] = place->matrix.m[13] = place->matrix.m[14] = 9.0f;
    place->position = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    place->rotation = k.rotation;
    place->flags |= kPlacePositionNewer | kPlaceRotationNewer;
    u8* out = qt::NewBlock(64);
    for (u32 i = 0; i < 16; ++i) qt::FieldAt<f32>(out, 4 * i) = -8.0f;
    FUN_0015f7d0(out, x);
    const Vector4 side = qt::FieldAt<Vector4>(out, 16), origin = qt::FieldAt<Vector4>(out, 32);
    const bool ok = side.x == k.side_x && side.y == 0.0f && side.z == k.side_z && side.w == 1.0f &&
                    origin.x == 0.0f && origin.y == 0.0f && origin.z == 0.0f && origin.w == 1.0f &&
                    qt::FieldAt<f32>(out, 12) == -8.0f && qt::FieldAt<f32>(out, 48) == -8.0f;
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(CharacterOperations, DeletingDestructorFreesOnBitZero) {
  struct Case {
    const char* label;
    u32 flags;
    u32 freed;
  } cases[] = {{"no flags: kept", 0, 0},
               {"bit 0: freed", 1, 1},
               {"bit 1 alone: kept", 2, 0},
               {"bits 0 and 1: freed", 3, 1}};
  for (const Case& k : cases) {
    void* object = MemoryAllocate(48);
    const u32 before = qt::HeapItemsInUse();
    FUN_001602e8(object, k.flags);
    const u32 after = qt::HeapItemsInUse();
    if (before - after != k.freed) QT_FAIL(k.label);
    if (k.freed == 0) MemoryDeallocate_(object);
  }
}
