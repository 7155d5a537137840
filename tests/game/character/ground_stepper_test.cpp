// The ground steppers over synthetic chunks under rounding toward zero: which hull volumes the
// gathering takes by motion mode and co-op leadership, passable marking by collision bit, the push
// cut to the step cap, the own instance left out, the lift correction kept out of volumes, a held
// back rise halving the vertical speed, the clear-of-volumes flag by mode, crouch and the volumes
// ahead, moves that do not mark the instance, and the leader's partner kept in its band, resting
// on ground and falling at 120 units per second squared.
// The ground contact, limb push-out and body interaction routines are the kit's recording fakes.
#include "game/agents/place_sync.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/ground_stepper.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_set.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

Vector4 P(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }

struct Walker {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  Body* b;
};

// A type-0 character standing at the origin of its chunk, facing +z, in motion mode `mode`.
Walker NewWalker(u32 mode = 0) {
  Walker k{qt::NewCharacter(0), nullptr, nullptr};
  k.x = reinterpret_cast<PlayableCharacterContext*>(k.o.agent);
  k.b = reinterpret_cast<Body*>(k.x->common.base.helper);
  const Vector4 origin = P(0, 0, 0);
  k.o.context->place->MoveTo(&origin);
  RotateAndTranslate(k.o.context->place);
  SetModeOf(k.x, mode);
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = P(0, -1, 0);
  return k;
}

// A solid block (node kinds `kinds`, a box hull of half size `half`) at `at` in the chunk's grid.
InstanceContext* Block(ChunkData* chunk, Vector4 at, Vector4 half, u32 kinds = 0x10) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->flags |= qt::kQueriedInstance;
  c->nodes.classes = kinds;
  qt::GiveBoxHull(c, P(-half.x, -half.y, -half.z), half);
  c->place->MoveTo(&at);
  RotateAndTranslate(c->place);
  GetInstanceHullBounds(&c->collision, &c->place->matrix, WorldBox(&c->collision));
  qt::SortIntoChunk(chunk, c);
  return c;
}

// The volumes of list A the last pass gathered for `owner`, and the kinds they carry together.
u32 VolumesOf(const InstanceContext* owner, u32* kinds = nullptr) {
  const ContactSet* set = GlobalContactSet();
  u32 n = 0, k = 0;
  for (s32 i = 0; i < set->a.count && i < static_cast<s32>(kVolumesPerList); ++i) {
    if (set->a.volumes[i].owner != GuestAddress(owner)) continue;
    n += 1;
    k |= set->a.volumes[i].kind;
  }
  if (kinds != nullptr) *kinds = k;
  return n;
}

void Step(Walker& k, Vector4 move, u32 bit = 0, f32 lift = 0.0f) {
  const f32 turn = 0.0f;
  f32 total = 0.0f;
  FUN_00139678_n32(k.x, &move, &turn, &total, bit, lift, 0.1f);
}

// The step by the ground stepper, or by the leader's stepper in two substeps.
void StepBy(bool leader, Walker& k, Vector4 move, u32 bit = 0) {
  if (!leader) return Step(k, move, bit);
  const f32 turn = 0.0f;
  f32 total = 0.0f;
  FUN_0013a470_n32(k.x, &move, &turn, &total, bit, 2, 0.1f);
}

}  // namespace

QT_TEST(GroundStepper, HullVolumesByKindMaskAndLeadership) {
  struct Case {
    const char* label;
    u32 mode;
    bool leader;
    u32 kinds;
    u32 volumes;
  };
  const Case cases[] = {
      {"kind bit 0x1000 on foot", 0, false, 0x1000, 1},
      {"kind bit 0x1000 in a co-op pose", 13, false, 0x1000, 0},
      {"kind bit 0x1000 in the other co-op pose", 14, false, 0x1000, 0},
      {"kind bit 0x10 in a co-op pose", 13, false, 0x10, 1},
      {"kind bit 0x100000 on foot", 0, false, 0x100000, 0},
      {"kind bit 0x100000 for a leader", 0, true, 0x100000, 1},
      {"kind bit 0x1 nowhere", 0, true, 0x1, 0},
      {"kind bit 0x1 not on foot", 0, false, 0x1, 0},
      {"kind bit 0x1 not in a co-op pose", 13, false, 0x1, 0},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.mode);
    InstanceContext* block = Block(k.o.context->chunk, P(0.5f, 0.5f, 0), P(0.3f, 0.5f, 0.3f), c.kinds);
    if (c.leader) {
      const Vector4 move = P(0, 0, 0);
      const f32 turn = 0.0f;
      f32 total = 0.0f;
      FUN_0013a470_n32(k.x, &move, &turn, &total, 0, 2, 0.1f);
    } else {
      Step(k, P(0, 0, 0));
    }
    if (VolumesOf(block) != c.volumes) QT_FAIL(c.label);
  }
}

// The gathering sweeps the standing hull (1.8 high) but in motion modes 7 and 11 and while crouching
// with the crouch part's wide bit the low one (0.75 high): a block between the two heights beside
// the character is gathered only with the standing hull.
QT_TEST(GroundStepper, TheLowHullInModes7And11AndAWideCrouch) {
  struct Case {
    const char* label;
    u32 mode;
    bool crouching;
    u32 crouch_state;
    bool gathered;
  } cases[] = {
      {"on foot", 0, false, 0, true},
      {"motion mode 6", 6, false, 0, true},
      {"motion mode 7", 7, false, 0, false},
      {"motion mode 8", 8, false, 0, true},
      {"motion mode 10", 10, false, 0, true},
      {"motion mode 11", 11, false, 0, false},
      {"motion mode 12", 12, false, 0, true},
      {"crouching", 0, true, 0, true},
      {"crouching wide", 0, true, 0x800, false},
      {"not crouching, the wide bit set", 0, false, 0x800, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.mode);
    InstanceContext* block = Block(k.o.context->chunk, P(0.5f, 1.3f, 0), P(0.3f, 0.2f, 0.3f));
    auto* crouch = static_cast<CrouchPart*>(k.x->crouch_part);
    QT_ASSERT_TRUE(crouch != nullptr);
    crouch->state = (crouch->state & ~0x800u) | c.crouch_state;
    if (c.crouching) k.b->requests |= 0x1u;
    Step(k, P(0, 0, 0));
    if ((VolumesOf(block) == 1) != c.gathered) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, OwnInstanceIsLeftOut) {
  Walker k = NewWalker();
  InstanceContext* near = Block(k.o.context->chunk, P(0.5f, 0.5f, 0), P(0.3f, 0.5f, 0.3f));
  // The character itself in the grid with a hull of the kinds gathered (its node class 12).
  k.o.context->flags |= qt::kQueriedInstance;
  qt::GiveBoxHull(k.o.context, P(-0.3f, 0, -0.3f), P(0.3f, 1.8f, 0.3f));
  GetInstanceHullBounds(&k.o.context->collision, &k.o.context->place->matrix, WorldBox(&k.o.context->collision));
  qt::SortIntoChunk(k.o.context->chunk, k.o.context);
  Step(k, P(0, 0, 0));
  QT_EXPECT_EQ(VolumesOf(near), 1u);
  QT_EXPECT_EQ(VolumesOf(k.o.context), 0u);
}

// The instances the character's attachment node links are left out of the gathering like the
// character itself; the others beside it are gathered.
QT_TEST(GroundStepper, LinkedInstancesAreLeftOut) {
  struct Case {
    const char* label;
    u32 links;  // of the two blocks, the first `links` linked
    u32 gathered[2];
  } cases[] = {
      {"none linked", 0, {1, 1}},
      {"the first linked", 1, {0, 1}},
      {"both linked", 2, {0, 0}},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    InstanceContext* blocks[2] = {
        Block(k.o.context->chunk, P(0.5f, 0.5f, 0), P(0.3f, 0.5f, 0.3f)),
        Block(k.o.context->chunk, P(-0.5f, 0.5f, 0), P(0.3f, 0.5f, 0.3f))};
    AttachmentNode* links = AttachmentsOf(k.o.context);
    QT_ASSERT_TRUE(links != nullptr);
    for (u32 i = 0; i < c.links; ++i) links->linked[i] = blocks[i];
    links->state = (links->state & ~kStateCountMask) | c.links;
    Step(k, P(0, 0, 0));
    if (VolumesOf(blocks[0]) != c.gathered[0] || VolumesOf(blocks[1]) != c.gathered[1])
      QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, PassableOnlyWithACollisionBit) {
  struct Case {
    const char* label;
    u32 bit;
    u32 passable;
    bool leader = false;  // stepped by the leader's stepper
  } cases[] = {{"collision bit 0 marks nothing", 0, 0}, {"bit 12 lacking in the object's mask", 12, kVolumeDetectOnly},
               {"bit 1 lacking in the object's mask", 1, kVolumeDetectOnly},
               {"the leader's stepper marks too", 12, kVolumeDetectOnly, true},
               {"the leader's stepper with bit 0 marks nothing", 0, 0, true}};
  for (const Case& c : cases) {
    Walker k = NewWalker();
    qt::ObjectInstance object = qt::NewObjectInstance(1, nullptr, nullptr, k.o.context->chunk);
    InstanceContext* o = object.context;
    o->flags |= qt::kQueriedInstance;
    o->nodes.classes |= 0x10;
    qt::GiveBoxHull(o, P(-0.3f, -0.5f, -0.3f), P(0.3f, 0.5f, 0.3f));
    const Vector4 at = P(0.5f, 0.5f, 0);
    o->place->MoveTo(&at);
    RotateAndTranslate(o->place);
    GetInstanceHullBounds(&o->collision, &o->place->matrix, WorldBox(&o->collision));
    qt::SortIntoChunk(k.o.context->chunk, o);
    object.holder->instance_flags = 0;
    StepBy(c.leader, k, P(0, 0, 0), c.bit);
    u32 kinds = 0;
    if (VolumesOf(o, &kinds) != 1 || (kinds & kVolumeDetectOnly) != c.passable) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, PushIsCutToTheStepCap) {
  Walker k = NewWalker();
  // The block reaches 0.39 past the reference point on the -x side (0.1 plus the hull's 0.29).
  Block(k.o.context->chunk, P(0.9f, 0.5f, 0), P(1.0f, 0.5f, 1.5f));
  Step(k, P(0, 0, 0));
  const Vector4 at = k.o.context->place->position;
  QT_EXPECT_LT(at.x, -0.28f);
  QT_EXPECT_GE(at.x, -0.29f - 1e-4f);  // the cap, not the depth
  QT_EXPECT_EQ(at.z, 0.0f);
}

// After the push out of the block the part of the move into the push is dropped: a move into the
// block ends at the cap, one away from it or along it is made whole from there.
QT_TEST(GroundStepper, TheMoveIntoThePushIsDropped) {
  struct Case {
    const char* label;
    Vector4 move;
    Vector4 at;
  } cases[] = {
      {"into the block", P(0.2f, 0, 0), P(-0.29f, 0, 0)},
      {"away from the block", P(-0.2f, 0, 0), P(-0.49f, 0, 0)},
      {"along the block", P(0, 0, 0.2f), P(-0.29f, 0, 0.2f)},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    // The block reaches 0.39 past the reference point on the -x side (0.1 plus the hull's 0.29).
    Block(k.o.context->chunk, P(0.9f, 0.5f, 0), P(1.0f, 0.5f, 1.5f));
    Step(k, c.move);
    const Vector4 at = k.o.context->place->position;
    const bool ok = gm::Abs(at.x - c.at.x) <= 1e-3f && gm::Abs(at.z - c.at.z) <= 1e-3f;
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, LiftCorrectionStaysOutOfVolumes) {
  struct Case {
    const char* label;
    bool grounded;
    bool ceiling;
    f32 lift;
    f32 offset;
  };
  const Case cases[] = {
      {"raised by at most 0.1", false, false, 0.5f, 0.1f},
      {"lowered by at most 0.1", false, false, -0.3f, -0.1f},
      {"a small correction whole", false, false, 0.05f, 0.05f},
      {"not into the volume above", false, true, 0.5f, 0.0f},
      {"short of the volume above", false, true, 0.03f, 0.03f},
      {"never while grounded", true, false, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    if (c.grounded) k.b->state |= 0x4u;
    // The block's volume (its bottom less the hull's 1.8 height) begins 0.05 above the point.
    if (c.ceiling) Block(k.o.context->chunk, P(0, 2.35f, 0), P(1.0f, 0.5f, 1.0f));
    Step(k, P(0, 0, 0), 0, c.lift);
    // The reference point moves with the offset: the feet stay where they are.
    if (k.x->height_offset != c.offset || k.o.context->place->position.y != 0.0f) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, ARiseHeldBackHalvesTheVerticalSpeed) {
  struct Case {
    const char* label;
    f32 rise;
    bool ceiling;
    f32 speed;
  };
  // The block's volume begins 0.02 above the reference point: the rise is held to at most that.
  const Case cases[] = {
      {"a rise of 0.2 held back", 0.2f, true, 1.0f},
      {"a rise of exactly 0.1 held back keeps its speed", 0.1f, true, 2.0f},
      {"a rise one step above 0.1 held back", gm::Bits(0x3DCCCCCEu), true, 1.0f},
      {"a rise of 0.2 made whole keeps its speed", 0.2f, false, 2.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    if (c.ceiling) Block(k.o.context->chunk, P(0, 2.32f, 0), P(1.0f, 0.5f, 1.0f));
    k.x->velocity.y = 2.0f;
    Step(k, P(0, c.rise, 0));
    if (k.x->velocity.y != c.speed) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, ClearOfVolumesOnlyStandingInTheOpen) {
  struct Case {
    const char* label;
    u32 mode;
    bool crouching;
    bool volume;  // a block from 0.4 ahead, under the point 0.5 ahead and 0.8 below the place
    bool clear;
  };
  const Case cases[] = {
      {"standing on the floor", 0, false, false, true},
      {"crouching", 0, true, false, false},
      {"a volume ahead below", 0, false, true, false},
      {"motion mode 5", 5, false, false, true},
      {"motion mode 6", 6, false, false, false},
      {"motion mode 7", 7, false, false, false},
      {"motion mode 8", 8, false, false, true},
      {"motion mode 9", 9, false, false, true},
      {"motion mode 10", 10, false, false, false},
      {"motion mode 11", 11, false, false, false},
      {"motion mode 12", 12, false, false, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.mode);
    // A post under the feet, too narrow to reach the points the test looks at ahead and below.
    Block(k.o.context->chunk, P(0, -0.5f, 0), P(0.1f, 0.5f, 0.1f));
    if (c.volume) Block(k.o.context->chunk, P(0, -0.5f, 0.7f), P(0.3f, 0.5f, 0.3f));
    k.b->state |= 0x4u;
    if (c.crouching) k.b->requests |= 0x1u;
    if (!c.clear) k.b->requests |= 0x800000u;  // the flag left as it should not end
    Step(k, P(0, -0.01f, 0));
    QT_EXPECT_EQ(k.b->state & 0x4u, 0x4u);
    if (((k.b->requests & 0x800000u) != 0) != c.clear) QT_FAIL(c.label);
  }
}

// In the air, with nothing below, the clear-of-volumes flag is cleared.
QT_TEST(GroundStepper, NotClearOfVolumesInTheAir) {
  Walker k = NewWalker();
  k.b->state &= ~0x4u;
  k.b->requests |= 0x800000u;
  Step(k, P(0, 0, 0));
  QT_EXPECT_EQ(k.b->state & 0x4u, 0u);
  QT_EXPECT_EQ(k.b->requests & 0x800000u, 0u);
}

QT_TEST(GroundStepper, OnlyARealMoveMarksTheInstance) {
  struct Case {
    const char* label;
    Vector4 move;
    bool moved;
    bool leader = false;  // stepped by the leader's stepper (no partner: no push)
  } cases[] = {{"no move", P(0, 0, 0), false}, {"a step along x", P(0.2f, 0, 0), true},
               {"no move, the leader's stepper", P(0, 0, 0), false, true},
               {"a step along x, the leader's stepper", P(0.2f, 0, 0), true, true}};
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.o.context->flags &= ~kContextOnMovedList;
    StepBy(c.leader, k, c.move);
    const bool moved = (k.o.context->flags & kContextOnMovedList) != 0;
    const Vector4& at = k.o.context->place->position;
    if (moved != c.moved || gm::Abs(at.x - c.move.x) > 1e-6f || at.y != 0.0f || at.z != 0.0f)
      QT_FAIL(c.label);
  }
}

// The step starts from the place's position (its translation when that is newer) raised by the
// body's height offset and stores the end point lowered by it again: with nothing about, a step
// lands the place where the move takes it, its w 1.
QT_TEST(GroundStepper, TheStepStartsFromThePlaceRaisedByTheHeightOffset) {
  struct Case {
    const char* label;
    f32 offset;
    bool moved;  // the place's translation at x 1 newer than its position at the origin
    Vector4 move;
    Vector4 at;
  } cases[] = {
      {"standing still with no offset", 0.0f, false, P(0, 0, 0), P(0, 0, 0)},
      {"standing still 0.5 up the body", 0.5f, false, P(0, 0, 0), P(0, 0, 0)},
      {"a step along z 0.5 up the body", 0.5f, false, P(0, 0, 0.2f), P(0, 0, 0.2f)},
      {"standing still, moved by the translation", 0.0f, true, P(0, 0, 0), P(1, 0, 0)},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.x->height_offset = c.offset;
    ObjectPlace* place = k.o.context->place;
    if (c.moved) {
      place->matrix.m[12] = 1.0f;
      place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    Step(k, c.move);
    SyncPlacePosition(place);
    const Vector4& at = place->position;
    const bool ok = gm::Abs(at.x - c.at.x) <= 1e-6f && gm::Abs(at.y - c.at.y) <= 1e-6f &&
                    gm::Abs(at.z - c.at.z) <= 1e-6f && at.w == 1.0f;
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(GroundStepper, LeaderKeepsItsPartnerInTheBand) {
  struct Case {
    const char* label;
    f32 follow_y, vs;
    bool ground;  // a block under the follow point, its centre at `ground_y`, 0.5 under its top
    f32 ground_y;
    u32 y;  // the follow height's bits
    f32 v;
    f32 forced_z;  // the leader's forced move along its facing
    f32 forced_before = 0.0f;  // the leader's forced move along x before the step
    bool raised = false;  // the leader's vertical speed (0) raised to the partner's
  };
  // One substep of 0.1 s over no ground: the partner falls at 120 u/s² whatever the gravity. The
  // probe's hit on the ground lies 3e-8 above its top.
  const Case cases[] = {
      {"falling freely: 0.2 + 0.1 rounded toward zero", 0.2f, 1.0f, false, 0, 0x3E999999u, 1.0f - 120.0f * 0.1f, 0},
      {"far above: held 0.5 above", 5.0f, 0.0f, false, 0, 0x3F000000u, -12.0f, 0},
      {"far below: held 0.45 below with its speed", -5.0f, -3.0f, false, 0, 0xBEE66666u, -3.0f, 0},
      {"on ground 0.03 under it: 0.001 above its top, at rest", 0.03f, 1.0f, true, -0.5f, 0x3A83146Fu, 0.0f, 0},
      {"on flat ground far above: held, the leader pushed on at 15 u/s", 5.0f, 0.0f, true, 4.47f, 0x3F000000u, 0.0f, 1.5f},
      {"at the band's foot exactly: falling on", -0.45f, 0.0f, false, 0, 0xBEE66666u, -12.0f, 0},
      {"far above, still rising a little: held with its speed", 5.0f, 12.5f, false, 0, 0x3F000000u, 12.5f, 0},
      {"rising to the band's top exactly: not held", -1.0f, 15.0f, false, 0, 0x3F000000u, 15.0f - 120.0f * 0.1f, 0},
      {"on flat ground far above, rising: held at rest, the leader rising with it", 5.0f, 2.0f, true, 4.47f, 0x3F000000u, 0.0f, 1.5f, 0.0f, true},
      {"falling freely: the old forced move dropped", 0.2f, 1.0f, false, 0, 0x3E999999u, 1.0f - 120.0f * 0.1f, 0, 1e-5f},
  };
  for (const Case& c : cases) {
    Walker leader = NewWalker();
    Walker follower = NewWalker();
    *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = P(0, -50, 0);
    if (c.ground) Block(leader.o.context->chunk, P(3, c.ground_y, 0), P(0.3f, 0.5f, 0.3f));
    QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
    auto* link = static_cast<CoopLink*>(follower.x->coop_link);
    link->target = P(3, c.follow_y, 0);
    link->carried.y = c.vs;
    leader.x->forced_move = P(c.forced_before, 0, 0);
    const Vector4 move = P(0, 0, 0);
    const f32 turn = 0.0f;
    f32 total = 0.0f;
    FUN_0013a470_n32(leader.x, &move, &turn, &total, 0, 1, 0.1f);
    // Behind the leader (facing +z) by 1.3, at the band's height.
    const bool placed = link->target.x == 0.0f && gm::Abs(link->target.z + 1.3f) < 1e-6f && gm::BitsOf(link->distance) == 0x3FA66666u;
    const Vector4 forced = leader.x->forced_move;
    if (c.raised && leader.x->velocity.y != c.vs) QT_FAIL(c.label);
    if (!placed || gm::BitsOf(link->target.y) != c.y || link->carried.y != c.v || forced.x != 0.0f ||
        forced.y != 0.0f || forced.z != c.forced_z)
      QT_FAIL(c.label);
  }
}

namespace {

// A leader at the origin linked to a partner whose follow point is `follow`, stepped once by the
// leader's stepper with `move` over `substeps`.
struct Pair {
  Walker leader, partner;
  CoopLink* link;
};

Pair NewPair(Vector4 follow) {
  Pair p{NewWalker(), NewWalker(), nullptr};
  const Vector4 at = P(0, 0, -1.3f);
  p.partner.o.context->place->MoveTo(&at);
  RotateAndTranslate(p.partner.o.context->place);
  p.leader.x->height_offset = 0.0f;
  CharacterAgent_Link(p.leader.x, p.partner.x);
  p.link = static_cast<CoopLink*>(p.partner.x->coop_link);
  p.link->target = follow;
  return p;
}

void LeaderStep(Pair& p, Vector4 move, s32 substeps) {
  const f32 turn = 0.0f;
  f32 total = 0.0f;
  FUN_0013a470_n32(p.leader.x, &move, &turn, &total, 0, substeps, 0.1f);
}

}  // namespace

// The leader's gathering of hull volumes sweeps its hull by 1 every way about the middle of its
// reference point and its partner's follow point, and leaves out the partner's instance as its own.
QT_TEST(GroundStepper, TheLeaderGathersAboutItsPairLeavingThePartnerOut) {
  Pair p = NewPair(P(0, 0, -1.3f));
  ChunkData* chunk = p.leader.o.context->chunk;
  // The middle is (0, 0, -0.65); the standing hull reaches 0.29 across, swept by 1, with the
  // gathering's margin of 0.1: to 1.39 on either side.
  InstanceContext* within = Block(chunk, P(1.6f, 0.5f, -0.65f), P(0.3f, 0.5f, 0.3f));
  InstanceContext* beyond = Block(chunk, P(-1.9f, 0.5f, -0.65f), P(0.3f, 0.5f, 0.3f));
  InstanceContext* partner = p.partner.o.context;
  partner->flags |= qt::kQueriedInstance;
  qt::GiveBoxHull(partner, P(-0.3f, 0, -0.3f), P(0.3f, 1.8f, 0.3f));
  GetInstanceHullBounds(&partner->collision, &partner->place->matrix, WorldBox(&partner->collision));
  qt::SortIntoChunk(chunk, partner);
  LeaderStep(p, P(0, 0, 0), 1);
  QT_EXPECT_EQ(VolumesOf(within), 1u);
  QT_EXPECT_EQ(VolumesOf(beyond), 0u);
  QT_EXPECT_EQ(VolumesOf(partner), 0u);
}

// The leader's stepper gathers the chunk's triangles too: a leader coming down onto the floor stops
// on it.
QT_TEST(GroundStepper, TheLeaderLandsOnTheChunkFloor) {
  Pair p = NewPair(P(0, 0.05f, -1.3f));
  qt::GiveChunkFloor(p.leader.o.context->chunk, 0.0f, 0x00100010u);
  const Vector4 at = P(0, 0.05f, 0);
  p.leader.o.context->place->MoveTo(&at);
  RotateAndTranslate(p.leader.o.context->place);
  LeaderStep(p, P(0, -0.2f, 0), 2);
  SyncPlacePosition(p.leader.o.context->place);
  QT_EXPECT_NEAR(p.leader.o.context->place->position.y, 0.0f, 1e-3f);
  QT_EXPECT_TRUE((p.leader.b->state & 0x4) != 0);
}

// A follow point inside a volume pushes the leader out with it, level (a push straight up moves it
// not at all); a follow point in the open pushes nothing.
QT_TEST(GroundStepper, ThePartnersPushMovesTheLeaderLevel) {
  struct Case {
    const char* label;
    Vector4 block;  // the centre of a block of half size (0.3, 0.5, 0.3), none when w is 0
    bool moved;
  } cases[] = {
      {"the follow point 0.1 inside a block's side", P(0.2f, 0.3f, -1.3f), true},
      // The volume is the block grown by the leader's hull, whose foot is its reference point.
      {"the follow point 0.05 under a block's top: pushed straight up, which is dropped",
       P(0, -0.15f, -1.3f), false},
      {"the follow point in the open", Vector4{0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Pair p = NewPair(P(0, 0.3f, -1.3f));
    if (c.block.w != 0.0f) Block(p.leader.o.context->chunk, c.block, P(0.3f, 0.5f, 0.3f));
    LeaderStep(p, P(0, 0, 0), 1);
    SyncPlacePosition(p.leader.o.context->place);
    const Vector4 at = p.leader.o.context->place->position;
    const bool moved = at.x != 0.0f || at.z != 0.0f;
    if (moved != c.moved || at.y != 0.0f) QT_FAIL(c.label);
  }
}

// The leader's substeps: a count below 1 makes one; each takes its share of the move, but for a
// leader grounded before the step only the first rises (here with nothing about, from the origin).
// After them the leader is not clear of volumes.
QT_TEST(GroundStepper, TheLeadersSubsteps) {
  struct Case {
    const char* label;
    s32 substeps;
    bool grounded;
    f32 y;  // the leader's height after a move of 0.2 up
  } cases[] = {
      {"no substeps asked, grounded before: one, the whole move", 0, true, 0.2f},
      {"two in the air: both rise", 2, false, 0.2f},
      {"two, grounded before: only the first rises", 2, true, 0.1f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.x->height_offset = 0.0f;
    if (c.grounded) k.b->state |= 0x4;
    k.b->requests |= 0x800000;  // clear of volumes before: never after the leader's step
    const Vector4 move = P(0, 0.2f, 0);
    const f32 turn = 0.0f;
    f32 total = 0.0f;
    FUN_0013a470_n32(k.x, &move, &turn, &total, 0, c.substeps, 0.1f);
    SyncPlacePosition(k.o.context->place);
    if (gm::Abs(k.o.context->place->position.y - c.y) > 1e-5f || (k.b->requests & 0x800000) != 0)
      QT_FAIL(c.label);
  }
}
