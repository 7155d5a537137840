// The joint-motion part's frames: the feet's height factors and slopes over kit ground listed in
// the character's contact list, their easing at 60 frames a second, the scale spring, a swing
// joint's limits and settling, the tilt joint's follow and reset, and the joint callback on
// synthetic joints.
#include "game/animation/joint_nodes.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/joint_motion_part.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_list.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kGround = 0x00100010u;
constexpr u32 kJointIdByte = 80;  // of a joint's bind-pose record

struct Posing {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  JointMotionPart* part;
};

Posing NewPosing() {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  Posing p{qt::NewCharacter(0), nullptr, nullptr};
  p.x = reinterpret_cast<PlayableCharacterContext*>(p.o.agent);
  p.part = static_cast<JointMotionPart*>(p.x->joint_motion_part);
  return p;
}

// The chunk's triangles around the character go into its contact list, as its movement lists them.
void ListGround(Posing& p) {
  const BoundingBox box{{-1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  p.x->contacts.region_min = p.x->contacts.region_max = Vector4{100.0f, 100.0f, 100.0f, 1.0f};
  FUN_00293048(&p.x->contacts, &box);
}

// A ramp falling by `drop` units for each unit along z.
void GiveRamp(ChunkData* chunk, f32 drop) {
  const Vector4 points[6] = {{-5, 5 * drop, -5, 1}, {-5, -5 * drop, 5, 1}, {5, -5 * drop, 5, 1},
                             {-5, 5 * drop, -5, 1}, {5, -5 * drop, 5, 1},  {5, 5 * drop, -5, 1}};
  qt::GiveChunkTriangles(chunk, points, 2, kGround);
}

JointEntry* EntryOfKind(JointMotionPart* part, s32 kind) {
  for (s32 i = 0; i < part->count; ++i)
    if (part->entries[i].kind == kind) return &part->entries[i];
  return nullptr;
}

bool Near(f32 a, f32 b, f32 tolerance = 0.001f) { return a - b <= tolerance && b - a <= tolerance; }

}  // namespace

QT_TEST(JointMotionPart, FeetFollowTheGround) {
  struct Case {
    const char* label;
    f32 floor;  // below -0.5: out of the probes' reach
    f32 height;
  } cases[] = {
      {"ground 0.3 above the feet", 0.3f, 0.75f},
      {"ground 0.3 below the feet", -0.3f, 1.25f},
      {"ground higher still", 0.45f, 0.75f},
      {"ground lower still", -0.45f, 1.25f},
      {"no ground in reach", -2.0f, 1.0f},
      {"ground 0.75 above: past the probes' start", 0.75f, 1.0f},
      {"ground 0.75 below: past the probes' end", -0.75f, 1.0f},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    qt::GiveChunkFloor(p.o.context->chunk, c.floor, kGround);
    ListGround(p);
    p.part->foot_slopes[0] = p.part->foot_slopes[1] = 0.1f;
    FUN_0014add0_n32(p.part, 1.0f);  // a whole second: the factors reach their targets
    const bool ok = Near(p.part->leg_heights[0], c.height) && Near(p.part->leg_heights[1], c.height) &&
                    p.part->foot_slopes[0] == 0.0f && p.part->foot_slopes[1] == 0.0f;
    if (!ok) QT_FAIL(c.label);
  }
  // A foot's back probe 0.05 above its front one: 6.4 x 0.05 = 0.32, held at 0.25; at 60 frames a
  // second the slopes move 14/60 and the heights 1/12 of the way each frame.
  Posing p = NewPosing();
  GiveRamp(p.o.context->chunk, 1.0f / 3.0f);
  ListGround(p);
  QT_EXPECT_BITS(FUN_0014add0_n32(p.part, 1.0f), 0x3E800000u);  // 0.25
  QT_EXPECT_BITS(p.part->foot_slopes[0], 0x3E800000u);
  Posing q = NewPosing();
  GiveRamp(q.o.context->chunk, 1.0f / 3.0f);
  ListGround(q);
  FUN_0014add0_n32(q.part, 1.0f / 60.0f);
  QT_EXPECT_TRUE(Near(q.part->foot_slopes[0], 0.25f * 14.0f / 60.0f, 0.0005f));
  Posing r = NewPosing();
  qt::GiveChunkFloor(r.o.context->chunk, 0.3f, kGround);
  ListGround(r);
  FUN_0014add0_n32(r.part, 1.0f / 60.0f);
  QT_EXPECT_TRUE(Near(r.part->leg_heights[0], 1.0f - 0.25f / 12.0f, 0.0005f));
}

// The probes take instances of the foot kinds only (0x10, 0x2000, 0x8000, 0x10000 and 0x40000):
// a box whose top is 0.3 above the feet sets both legs' factors to 0.75, any other kind is passed
// over and leaves them at 1.
QT_TEST(JointMotionPart, FeetStandOnInstancesOfTheFootKinds) {
  struct Case {
    u32 kinds;
    f32 height;
  } cases[] = {
      {0x10, 0.75f}, {0x2000, 0.75f}, {0x8000, 0.75f}, {0x10000, 0.75f}, {0x40000, 0.75f},
      {0x1, 1.0f},   {0x8, 1.0f},     {0x20, 1.0f},    {0x4000, 1.0f},  {0x20000, 1.0f},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    qt::NewKindsBox(p.o.context->chunk, Vector4{-2.0f, -1.0f, -2.0f, 1.0f},
                    Vector4{2.0f, 0.3f, 2.0f, 1.0f}, c.kinds);
    FUN_0014add0_n32(p.part, 1.0f);
    QT_EXPECT_TRUE(Near(p.part->leg_heights[0], c.height));
    QT_EXPECT_TRUE(Near(p.part->leg_heights[1], c.height));
  }
}

// Over box tops at heights in sixty-fourths, a whole second's step lands the factors and slopes on
// their targets: 1 - 0.8333333 h for a foot's ground h within 0.3, 0.75 (to the bit) above that,
// and 6.4 times a foot's back height less its front one (to the bit: the gain's every bit shows).
QT_TEST(JointMotionPart, FeetTargetsToTheBit) {
  struct Case {
    const char* label;
    f32 back, front;  // box tops under the feet's back probes (z 0) and front probes (z 0.15)
    u32 height, slope;
  } cases[] = {
      {"a quarter above, the front 1/32 higher", 0.25f, 0.28125f, 0x3F4AAAABu, 0xBE4CCCCDu},
      {"a quarter below, flat", -0.25f, -0.25f, 0x3F9AAAABu, 0x00000000u},
      {"0.45 above: the high foot's 0.75", 0.453125f, 0.453125f, 0x3F400000u, 0x00000000u},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    ChunkData* chunk = p.o.context->chunk;
    qt::NewKindsBox(chunk, Vector4{-2.0f, -1.0f, -2.0f, 1.0f}, Vector4{2.0f, c.back, 0.075f, 1.0f},
                    0x10);
    qt::NewKindsBox(chunk, Vector4{-2.0f, -1.0f, 0.075f, 1.0f}, Vector4{2.0f, c.front, 2.0f, 1.0f},
                    0x10);
    FUN_0014add0_n32(p.part, 1.0f);
    const f32 height = __builtin_bit_cast(f32, c.height);
    QT_EXPECT_TRUE(Near(p.part->leg_heights[0], height, 0.000001f));
    QT_EXPECT_TRUE(Near(p.part->leg_heights[1], height, 0.000001f));
    if (c.height == 0x3F400000u) QT_EXPECT_BITS(p.part->leg_heights[0], c.height);
    QT_EXPECT_BITS(p.part->foot_slopes[0], c.slope);
    QT_EXPECT_BITS(p.part->foot_slopes[1], c.slope);
  }
}

// The probes pass over the character itself, though its own hull is of a foot kind and lies
// under its feet: with no other ground both factors go to 1.
QT_TEST(JointMotionPart, FeetProbesSkipTheCharacter) {
  Posing p = NewPosing();
  InstanceContext* self = p.o.context;
  *LocalBox(&self->collision) =
      BoundingBox{Vector4{-1.0f, -1.0f, -1.0f, 1.0f}, Vector4{1.0f, 0.25f, 1.0f, 1.0f}};
  qt::PlaceWorldInstance(self->chunk, self, 0x10);
  p.part->leg_heights[0] = p.part->leg_heights[1] = 0.5f;
  FUN_0014add0_n32(p.part, 1.0f);
  QT_EXPECT_NEAR(p.part->leg_heights[0], 1.0f, 0.00001f);
  QT_EXPECT_NEAR(p.part->leg_heights[1], 1.0f, 0.00001f);
}

// Each leg eases from its own factor toward its own foot's ground, 5 dt of the way (at most all of
// it): ground 0.45 above under one side only (0.75), none under the other (1), from 0.5 and 1.5.
QT_TEST(JointMotionPart, EachLegEasesTowardItsOwnGround) {
  struct Case {
    f32 lo_x, hi_x;  // the box's extent across the character
    u32 grounded;    // the leg over the box
    f32 dt;
  } cases[] = {
      {0.0f, 2.0f, 1, 1.0f / 60.0f}, {-2.0f, 0.0f, 0, 1.0f / 60.0f},
      {0.0f, 2.0f, 1, 0.1f},         {-2.0f, 0.0f, 0, 0.1f},
      {0.0f, 2.0f, 1, 0.25f},        {-2.0f, 0.0f, 0, 0.25f},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    qt::NewKindsBox(p.o.context->chunk, Vector4{c.lo_x, -1.0f, -2.0f, 1.0f},
                    Vector4{c.hi_x, 0.453125f, 2.0f, 1.0f}, 0x10);
    p.part->leg_heights[0] = 0.5f;
    p.part->leg_heights[1] = 1.5f;
    FUN_0014add0_n32(p.part, c.dt);
    const f32 k = 5.0f * c.dt < 1.0f ? 5.0f * c.dt : 1.0f;
    for (u32 leg = 0; leg < 2; ++leg) {
      const f32 target = leg == c.grounded ? 0.75f : 1.0f;
      const f32 from = leg == 0 ? 0.5f : 1.5f;
      QT_EXPECT_NEAR(p.part->leg_heights[leg], k * target + (1.0f - k) * from, 0.00001f);
    }
  }
}

// Each foot's slope eases from its own value toward 6.4 times its own back probe's height less
// its front one's, 14 dt of the way (at most all of it): the -X foot's front 1/32 higher (-0.2),
// the +X foot's 1/64 lower (0.1), from 0.05 and -0.05.
QT_TEST(JointMotionPart, EachFootSlopesWithItsOwnProbes) {
  const f32 dts[] = {1.0f / 60.0f, 0.05f, 0.1f, 0.25f};
  for (const f32 dt : dts) {
    Posing p = NewPosing();
    ChunkData* chunk = p.o.context->chunk;
    const f32 tops[2][2] = {{0.25f, 0.28125f}, {0.25f, 0.234375f}};  // [side][back, front]
    for (u32 side = 0; side < 2; ++side) {
      const f32 lo_x = side == 0 ? -2.0f : 0.0f;
      qt::NewKindsBox(chunk, Vector4{lo_x, -1.0f, -2.0f, 1.0f},
                      Vector4{lo_x + 2.0f, tops[side][0], 0.075f, 1.0f}, 0x10);
      qt::NewKindsBox(chunk, Vector4{lo_x, -1.0f, 0.075f, 1.0f},
                      Vector4{lo_x + 2.0f, tops[side][1], 2.0f, 1.0f}, 0x10);
    }
    p.part->foot_slopes[0] = 0.05f;
    p.part->foot_slopes[1] = -0.05f;
    const f32 result = FUN_0014add0_n32(p.part, dt);
    const f32 j = 14.0f * dt < 1.0f ? 14.0f * dt : 1.0f;
    QT_EXPECT_NEAR(p.part->foot_slopes[0], (1.0f - j) * 0.05f + j * -0.2f, 0.00001f);
    QT_EXPECT_NEAR(p.part->foot_slopes[1], (1.0f - j) * -0.05f + j * 0.1f, 0.00001f);
    QT_EXPECT_EQ(result, p.part->foot_slopes[1]);
  }
}

// The part's update runs the foot probes only while they are enabled (+36): over ground 0.45
// above, a frame's step moves the factors a twelfth of the way to 0.75; disabled, they stay.
QT_TEST(JointMotionPart, UpdateProbesTheFeetOnlyWhenEnabled) {
  const u8 enabled[] = {1, 0};
  for (const u8 on : enabled) {
    Posing p = NewPosing();
    qt::NewKindsBox(p.o.context->chunk, Vector4{-2.0f, -1.0f, -2.0f, 1.0f},
                    Vector4{2.0f, 0.453125f, 2.0f, 1.0f}, 0x10);
    p.part->foot_probes = on;
    p.part->leg_heights[0] = p.part->leg_heights[1] = 1.0f;
    TimeClock clock{1, 0, 150};  // 1/60 s
    FUN_0014b640(p.part, &clock);
    const f32 expected = on != 0 ? 1.0f - 0.25f / 12.0f : 1.0f;
    QT_EXPECT_NEAR(p.part->leg_heights[0], expected, 0.00001f);
    QT_EXPECT_NEAR(p.part->leg_heights[1], expected, 0.00001f);
  }
}

// A foot's slope takes its own two probes, and only when both of them hit: each row misses one
// probe (kNone: no box under it) or gives every probe a height of its own.
QT_TEST(JointMotionPart, FootSlopesNeedBothOfTheirProbes) {
  constexpr f32 kNone = -9.0f;
  struct Case {
    const char* label;
    f32 tops[4];  // the -X back, -X front, +X back, +X front probes' box tops
    f32 slopes[2];
  } cases[] = {
      {"every probe its own height", {0.25f, 0.28125f, 0.21875f, 0.234375f}, {-0.2f, -0.1f}},
      {"the -X back probe misses", {kNone, 0.28125f, 0.25f, 0.234375f}, {0.0f, 0.1f}},
      {"the -X front probe misses", {0.25f, kNone, 0.25f, 0.234375f}, {0.0f, 0.1f}},
      {"the +X back probe misses", {0.25f, 0.28125f, kNone, 0.234375f}, {-0.2f, 0.0f}},
      {"the +X front probe misses", {0.25f, 0.28125f, 0.25f, kNone}, {-0.2f, 0.0f}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    for (u32 i = 0; i < 4; ++i) {
      if (c.tops[i] == kNone) continue;
      const f32 lo_x = i < 2 ? -2.0f : 0.0f, lo_z = (i & 1) == 0 ? -2.0f : 0.075f;
      qt::NewKindsBox(p.o.context->chunk, Vector4{lo_x, -1.0f, lo_z, 1.0f},
                      Vector4{lo_x + 2.0f, c.tops[i], lo_z + 2.075f, 1.0f}, 0x10);
    }
    p.part->foot_slopes[0] = p.part->foot_slopes[1] = 0.05f;
    FUN_0014add0_n32(p.part, 1.0f);
    const bool ok = Near(p.part->foot_slopes[0], c.slopes[0], 0.00001f) &&
                    Near(p.part->foot_slopes[1], c.slopes[1], 0.00001f);
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(JointMotionPart, ScaleSpringOvershootsWithinItsBounds) {
  struct Case {
    const char* label;
    f32 speed;
    f32 lowest, highest;  // bounds of the scale over two seconds
    bool held_high, held_low;  // the clamp is reached
  } cases[] = {
      {"a push of 3 overshoots and comes back unclamped", 3.0f, 0.82f, 1.18f, false, false},
      {"a push of 30 is held at 1.3", 30.0f, 0.5f, 1.3f, true, false},
      {"a pull of 30 is held at 0.5", -30.0f, 0.5f, 1.3f, false, true},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    p.part->foot_probes = 0;
    p.part->scale_rate = c.speed;
    TimeClock clock{1, 0, 150};
    f32 lowest = 2.0f, highest = 0.0f;
    for (s32 frame = 0; frame < 120; ++frame) {
      FUN_0014b640(p.part, &clock);
      if (p.part->scale < lowest) lowest = p.part->scale;
      if (p.part->scale > highest) highest = p.part->scale;
    }
    const bool ok = lowest >= c.lowest && highest <= Exact(c.highest) && highest > 1.0f && lowest < 1.0f &&
                    (!c.held_high || highest == Exact(1.3f)) && (!c.held_low || lowest == 0.5f) &&
                    Near(p.part->scale, 1.0f, 0.05f) && p.part->registered == 1;
    if (!ok) QT_FAIL(c.label);
  }
}

// One step of the spring, both from the values before it: the scale moves by its speed times dt,
// the speed by dt times (scale - 1) x -300 less 9 times the speed; the clamp leaves the speed.
QT_TEST(JointMotionPart, ScaleSpringStepsFromTheValuesBeforeIt) {
  struct Case {
    f32 scale, speed;
  } cases[] = {{1.2f, 0.5f}, {0.9f, -2.0f}, {1.0f, 3.0f}, {1.29f, 6.0f}};
  for (const Case& c : cases) {
    Posing p = NewPosing();
    p.part->foot_probes = 0;
    p.part->scale_spring = 1;
    p.part->scale = c.scale;
    p.part->scale_rate = c.speed;
    TimeClock clock{1, 0, 150};  // 1/60 s
    FUN_0014b640(p.part, &clock);
    const f32 dt = 1.0f / 60.0f;
    f32 scale = c.scale + c.speed * dt;
    if (scale > 1.3f) scale = 1.3f;
    QT_EXPECT_NEAR(p.part->scale, scale, 0.00001f);
    QT_EXPECT_NEAR(p.part->scale_rate,
                   c.speed + dt * ((c.scale - 1.0f) * -300.0f - 9.0f * c.speed), 0.0001f);
  }
}

// A squash sets the scale and stops the spring's speed, whatever they were: the spring starts
// again from that scale at rest.
QT_TEST(JointMotionPart, SquashSetsTheScaleAtRest) {
  struct Case {
    f32 scale, speed, squash;
  } cases[] = {{1.0f, 3.0f, 0.5f}, {0.8f, -2.0f, 1.25f}};
  for (const Case& c : cases) {
    Posing p = NewPosing();
    p.part->scale = c.scale;
    p.part->scale_rate = c.speed;
    ProceduralJoints_SetSquash(p.part, c.squash);
    QT_EXPECT_EQ(p.part->scale, c.squash);
    QT_EXPECT_EQ(p.part->scale_rate, 0.0f);
  }
}

// The first update joins the character's animation: its animator then calls the part back for
// every joint an entry drives (type 0's twelve), and for no other. A part that has joined already
// does not join again.
QT_TEST(JointMotionPart, FirstUpdateListensToTheDrivenJoints) {
  const u8 joined_before[] = {0, 1};
  for (const u8 joined : joined_before) {
    qt::AnimationStartUpValues();
    Posing p = NewPosing();
    OgiAnimator* an = qt::NewModelAnimator(p.o.context, 30);
    p.part->registered = joined;
    TimeClock clock{1, 0, 150};
    FUN_0014b640(p.part, &clock);
    QT_EXPECT_EQ(p.part->registered, 1);
    for (s32 i = 0; i < p.part->count; ++i)
      QT_EXPECT_EQ(qt::HoldsJointController(an, static_cast<u32>(p.part->entries[i].driven), p.part),
                   joined == 0);
    QT_EXPECT_FALSE(qt::HoldsJointController(an, 0, p.part));
  }
}

// The update steps the entries, from the first to the last it counts, only while the character's
// animator has its joints' listener table. Stepped, a swing entry takes its first sample and a
// tilt entry of a standing character turns back to up.
QT_TEST(JointMotionPart, UpdateStepsTheEntriesOnlyWithAnAnimatorsJoints) {
  struct Case {
    const char* label;
    bool animator;
    bool table;    // the animator keeps its listener table
    s32 count;     // entries the part counts, of its twelve
    s32 stepped;   // entries stepped, from the first
  } cases[] = {
      {"all twelve", true, true, 12, 12},
      {"the first only", true, true, 1, 1},
      {"the first two", true, true, 2, 2},
      {"an animator without its table", true, false, 12, 0},
      {"no animator", false, true, 12, 0},
  };
  const Vector4 leaning{0.6f, 0.8f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    qt::AnimationStartUpValues();
    Posing p = NewPosing();
    if (c.animator) {
      OgiAnimator* an = qt::NewModelAnimator(p.o.context, 30);
      if (!c.table) an->controllers = 0;
    }
    p.part->registered = 1;
    JointEntry* entries = p.part->entries;
    const s32 all = p.part->count;
    for (s32 i = 0; i < all; ++i) {
      entries[i].source = -1;  // swing entries sample the character's own placement
      entries[i].direction = leaning;
    }
    p.part->count = c.count;
    TimeClock clock{1, 0, 150};
    FUN_0014b640(p.part, &clock);
    p.part->count = all;
    bool ok = true;
    for (s32 i = 0; i < all; ++i) {
      const JointEntry& e = entries[i];
      const bool stepped = i < c.stepped;
      if (e.kind == 1) ok = ok && (e.sampled != 0) == stepped;
      if (e.kind == 3) ok = ok && (e.direction.y == 1.0f && e.direction.x == 0.0f) == stepped;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(JointMotionPart, SwingJointsStayInTheirLimitsAndSettle) {
  Posing p = NewPosing();
  // Type 0's first swing joint (limits 2.1 and 1.6, half-lives 0.05 s and 0.1 s), sampled at the
  // character's own placement in place of its source joint.
  JointEntry* e = &p.part->entries[0];
  QT_ASSERT_EQ(e->kind, 1);
  e->source = -1;
  const s32 first_limit = FloatToInt(e->values[5] * 10430.378f) + 1;
  const s32 second_limit = FloatToInt(e->values[6] * 10430.378f) + 1;
  const f32 dt = 1.0f / 60.0f;
  s32 most[2] = {0, 0};
  Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
  for (s32 frame = 0; frame < 150; ++frame) {
    if (frame < 30) {
      at.x += 0.5f;  // running sideways and forward, then stopping at once
      at.z += 0.5f;
      p.o.context->place->MoveTo(&at);
    }
    FUN_0014bdc0_n32(e, p.x, dt);
    for (s32 k = 0; k < 2; ++k) {
      const s32 v = e->rotation[e->slots[k]];
      if ((v < 0 ? -v : v) > most[k]) most[k] = v < 0 ? -v : v;
    }
  }
  QT_EXPECT_TRUE(most[0] > 0 && most[0] <= first_limit);
  QT_EXPECT_TRUE(most[1] <= second_limit);
  // Two seconds after the stop the joint is back at rest; the third slot is always 0.
  QT_EXPECT_TRUE(e->rotation[e->slots[0]] < 50 && e->rotation[e->slots[0]] > -50);
  QT_EXPECT_TRUE(e->rotation[e->slots[1]] < 50 && e->rotation[e->slots[1]] > -50);
  QT_EXPECT_EQ(e->rotation[3 - e->slots[0] - e->slots[1]], 0);
}

QT_TEST(JointMotionPart, TiltFollowsTheGroundWhileCrouching) {
  Posing p = NewPosing();
  JointEntry* tilt = EntryOfKind(p.part, 3);
  QT_ASSERT_NE(tilt, static_cast<JointEntry*>(nullptr));
  Vector4 normal{};
  QT_EXPECT_EQ(FUN_00138348(p.x, &normal), 0);  // nothing listed under the character
  GiveRamp(p.o.context->chunk, 0.57735f);  // 30 degrees
  ListGround(p);
  const Vector4 raised{0.0f, 0.05f, 0.0f, 1.0f};
  p.o.context->place->MoveTo(&raised);
  QT_ASSERT_EQ(FUN_00138348(p.x, &normal), 1);
  QT_EXPECT_TRUE(Near(normal.y, 0.866f) && Near(normal.z, 0.5f));
  CharacterBody(p.x)->requests |= 0x200;  // crawling
  FUN_0014bdc0_n32(tilt, p.x, 1.0f / 60.0f);
  const f32 dy = tilt->direction.y - 1.0f, dz = tilt->direction.z;
  QT_EXPECT_TRUE(Near(dy * dy + dz * dz, (1.3f / 60.0f) * (1.3f / 60.0f), 0.00001f));
  QT_EXPECT_TRUE(dz > 0.0f);
  CharacterBody(p.x)->requests &= ~0x201u;  // standing up resets it at once
  FUN_0014bdc0_n32(tilt, p.x, 1.0f / 60.0f);
  QT_EXPECT_EQ(tilt->direction.y, 1.0f);
  QT_EXPECT_EQ(tilt->direction.z, 0.0f);
}

// Crouching (bit 0x1) follows the ground as crawling (0x200) does; other request bits alone reset
// the direction to up.
QT_TEST(JointMotionPart, TiltFollowsOnlyWhileCrouchingOrCrawling) {
  struct Case {
    u32 requests;
    bool follows;
  } cases[] = {{0x1, true}, {0x200, true}, {0x201, true}, {0x2, false}, {0x100, false},
               {0x400, false}, {0x0, false}};
  for (const Case& c : cases) {
    Posing p = NewPosing();
    JointEntry* tilt = EntryOfKind(p.part, 3);
    QT_ASSERT_NE(tilt, static_cast<JointEntry*>(nullptr));
    GiveRamp(p.o.context->chunk, 0.57735f);  // 30 degrees
    ListGround(p);
    const Vector4 raised{0.0f, 0.05f, 0.0f, 1.0f};
    p.o.context->place->MoveTo(&raised);
    tilt->direction = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    CharacterBody(p.x)->requests = (CharacterBody(p.x)->requests & ~0x703u) | c.requests;
    FUN_0014bdc0_n32(tilt, p.x, 1.0f / 60.0f);
    QT_EXPECT_EQ(tilt->direction.z > 0.0f, c.follows);
    if (!c.follows) QT_EXPECT_EQ(tilt->direction.y, 1.0f);
  }
}

QT_TEST(JointMotionPart, JointCallbackPosesTheDrivenJoints) {
  Posing p = NewPosing();
  p.part->leg_heights[0] = 0.8f;
  p.part->foot_slopes[0] = 0.25f;
  p.part->scale = 1.2f;
  struct Case {
    const char* label;
    u8 id;
    u32 element;  // of the matrix checked
    f32 value;
  } cases[] = {
      {"joint 6: the -X leg's height", 6, 5, 0.8f},
      {"joint 8: the -X foot's inverse height", 8, 5, 1.25f},
      {"joint 8: the -X foot's slope", 8, 9, -0.25f},
      {"joint 9: the +X leg at its factor 1", 9, 5, 1.0f},
      {"joint 28: the scale joint", 28, 10, 1.2f},
      {"a joint no entry drives is left alone", 40, 5, 1.0f},
      {"the tilt joint upright is left alone", 5, 9, 0.0f},
  };
  for (const Case& c : cases) {
    auto* data = static_cast<u8*>(MemoryAllocate(128));
    data[kJointIdByte] = c.id;
    JointNode node{};
    node.joint = GuestAddress(data);
    JointAnimator ja{};
    ja.node = GuestAddress(&node);
    ja.flags = kJointBuilt;  // the channels are already built: the callback poses the matrix given
    Matrix4x4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    m.m[12] = 1.0f;
    m.m[13] = 2.0f;
    m.m[14] = 3.0f;
    const bool ok = FUN_0014b7d0(p.part, &ja, &m) == 1 && Near(m.m[c.element], c.value) && m.m[12] == 1.0f &&
                    m.m[13] == 2.0f && m.m[14] == 3.0f;
    if (!ok) QT_FAIL(c.label);
  }
  // A swing joint's output angles become the joint's rotation offset; a leaning tilt joint turns
  // the matrix and keeps its translation.
  JointEntry* swing = &p.part->entries[0];
  swing->rotation[swing->slots[0]] = 4096;
  auto* data = static_cast<u8*>(MemoryAllocate(128));
  data[kJointIdByte] = static_cast<u8>(swing->driven);
  JointNode node{};
  node.joint = GuestAddress(data);
  JointAnimator ja{};
  ja.node = GuestAddress(&node);
  Matrix4x4 m{};
  FUN_0014b7d0(p.part, &ja, &m);
  QT_EXPECT_EQ(ja.flags & kJointRotation, kJointRotation);
  QT_EXPECT_TRUE(ja.rotation.w < 0.99f);
  JointEntry* tilt = EntryOfKind(p.part, 3);
  tilt->direction = Vector4{0.0f, 0.866f, 0.5f, 1.0f};
  data[kJointIdByte] = static_cast<u8>(tilt->driven);
  Matrix4x4 t{};
  t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1.0f;
  t.m[13] = 2.0f;
  FUN_0014b7d0(p.part, &ja, &t);
  QT_EXPECT_TRUE(Near(t.m[5], 0.866f, 0.01f));
  QT_EXPECT_EQ(t.m[13], 2.0f);
}

namespace {

// A joint's rotation rows (0 to 2, x y z each) and translation, as the callback leaves them.
struct Pose {
  f32 rows[3][3];
  f32 at[3];
};

// A joint matrix turned a quarter about x (y to z, z to -y), standing at (1, 2, 3).
Matrix4x4 QuarterAboutX() {
  Matrix4x4 m{};
  m.m[0] = 1.0f;
  m.m[6] = 1.0f;
  m.m[9] = -1.0f;
  m.m[12] = 1.0f;
  m.m[13] = 2.0f;
  m.m[14] = 3.0f;
  m.m[15] = 1.0f;
  return m;
}

bool Posed(const Matrix4x4& m, const Pose& want, f32 tolerance = 0.00001f) {
  for (s32 r = 0; r < 3; ++r) {
    for (s32 k = 0; k < 3; ++k)
      if (!Near(m.m[4 * r + k], want.rows[r][k], tolerance)) return false;
    if (m.m[4 * r + 3] != 0.0f || m.m[12 + r] != want.at[r]) return false;
  }
  return m.m[15] == 1.0f;
}

}  // namespace

// Leg joints take the joint's rotation R times an adjustment A (identity but for its rows 1 and 2
// in column 1): joint 6 the -X leg's factor, 9 the +X leg's, 8 and 11 the feet's inverse factors
// and their slopes negated; the other legs keep R. The scale joint scales R's row 2 by the scale
// (S times R). With R a quarter about x, column 1 of R x A is (0, A21, -A11); the translation
// stays. The first entry that drives a joint poses it, and only the counted entries.
QT_TEST(JointMotionPart, JointCallbackAdjustsLegAndScaleJointsOfTheirRotation) {
  struct Case {
    const char* label;
    u8 id;
    s32 count;  // entries counted, of twelve
    s32 scale_drives;  // the scale entry's driven joint (28 as built)
    Pose want;
  } cases[] = {
      {"joint 6: the -X leg's factor", 6, 12, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -0.8f, 0}}, {1, 2, 3}}},
      {"joint 9: the +X leg's factor", 9, 12, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -0.625f, 0}}, {1, 2, 3}}},
      {"joint 8: the -X foot", 8, 12, 28, {{{1, 0, 0}, {0, -0.25f, 1}, {0, -1.25f, 0}}, {1, 2, 3}}},
      {"joint 11: the +X foot", 11, 12, 28, {{{1, 0, 0}, {0, 0.125f, 1}, {0, -1.6f, 0}}, {1, 2, 3}}},
      {"joint 7: a leg kept", 7, 12, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}},
      {"joint 10: a leg kept", 10, 12, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}},
      {"joint 28: the scale", 28, 12, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -1.2f, 0}}, {1, 2, 3}}},
      {"joint 28 past the counted entries", 28, 11, 28, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}},
      {"joint 6 also driven by the scale entry: the leg's", 6, 12, 6,
       {{{1, 0, 0}, {0, 0, 1}, {0, -0.8f, 0}}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    p.part->leg_heights[0] = 0.8f;
    p.part->leg_heights[1] = 0.625f;
    p.part->foot_slopes[0] = 0.25f;
    p.part->foot_slopes[1] = -0.125f;
    p.part->scale = 1.2f;
    JointEntry* scale = EntryOfKind(p.part, 4);
    QT_ASSERT_NE(scale, static_cast<JointEntry*>(nullptr));
    scale->driven = c.scale_drives;
    const s32 all = p.part->count;
    p.part->count = c.count;
    Matrix4x4 m = QuarterAboutX();
    const s32 result = FUN_0014b7d0(p.part, qt::NewListenedJoint(c.id), &m);
    p.part->count = all;
    if (result != 1 || !Posed(m, c.want)) QT_FAIL(c.label);
  }
}

// A leg or scale joint whose channels are not built yet is built first, from its channels and its
// parent (its translation (4, 5, 6) under a parent at (10, 0, 0), no rotation), and marked built:
// the matrix the callback is given is replaced, and then adjusted.
QT_TEST(JointMotionPart, JointCallbackBuildsAnUnbuiltJointFirst) {
  struct Case {
    const char* label;
    u8 id;
    Pose want;
  } cases[] = {
      {"joint 6: the -X leg", 6, {{{1, 0, 0}, {0, 0.8f, 0}, {0, 0, 1}}, {14, 5, 6}}},
      {"joint 28: the scale", 28, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.2f}}, {14, 5, 6}}},
  };
  for (const Case& c : cases) {
    qt::AnimationStartUpValues();
    Posing p = NewPosing();
    p.part->leg_heights[0] = 0.8f;
    p.part->scale = 1.2f;
    JointAnimator* ja = qt::NewListenedJoint(c.id);
    ja->flags = kJointTranslation;
    ja->translation = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    auto* parent = static_cast<JointNode*>(MemoryAllocate(sizeof(JointNode)));
    *parent = JointNode{};
    parent->matrix = Matrix4x4{};
    parent->matrix.m[0] = parent->matrix.m[5] = parent->matrix.m[10] = parent->matrix.m[15] = 1.0f;
    parent->matrix.m[12] = 10.0f;
    parent->scale = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    GuestPointer<JointNode>(ja->node)->parent = GuestAddress(parent);
    Matrix4x4 m = QuarterAboutX();
    const bool ok = FUN_0014b7d0(p.part, ja, &m) == 1 && Posed(m, c.want) &&
                    (ja->flags & kJointBuilt) != 0;
    if (!ok) QT_FAIL(c.label);
  }
}

// A swing joint's rotation offset is the rotation of its three output angles, x, y and z in that
// order: a quarter turn on one axis is the half-angle quaternion about that axis. The matrix is
// not touched.
QT_TEST(JointMotionPart, JointCallbackTurnsASwingJointByItsAngles) {
  constexpr f32 kHalf = 0.70710678f;
  struct Case {
    s32 angles[3];
    f32 q[4];
  } cases[] = {
      {{16384, 0, 0}, {kHalf, 0, 0, kHalf}},
      {{0, 16384, 0}, {0, kHalf, 0, kHalf}},
      {{0, 0, 16384}, {0, 0, kHalf, kHalf}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    JointEntry* swing = &p.part->entries[0];
    QT_ASSERT_EQ(swing->kind, 1);
    for (s32 i = 0; i < 3; ++i) swing->rotation[i] = c.angles[i];
    JointAnimator* ja = qt::NewListenedJoint(static_cast<u8>(swing->driven));
    ja->flags = 0;
    Matrix4x4 m = QuarterAboutX();
    QT_EXPECT_EQ(FUN_0014b7d0(p.part, ja, &m), 1);
    QT_EXPECT_EQ(ja->flags & kJointRotation, kJointRotation);
    QT_EXPECT_NEAR(ja->rotation.x, c.q[0], 0.0001f);
    QT_EXPECT_NEAR(ja->rotation.y, c.q[1], 0.0001f);
    QT_EXPECT_NEAR(ja->rotation.z, c.q[2], 0.0001f);
    QT_EXPECT_NEAR(ja->rotation.w, c.q[3], 0.0001f);
    QT_EXPECT_TRUE(Posed(m, Pose{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}));
  }
}

// The tilt joint turns up toward its followed direction v, about up x v, in the character's frame
// (T' = P T P^-1 with P the placement's rotation), after the joint's rotation R (R x T'). v at 30
// degrees toward +z is a turn about x; for a character whose +X faces world +z it is a turn about
// its own -z. While the turn's axis (v.z, 0, -v.x) is no longer than 0.001 (0.001 itself
// included) the joint is left alone; a bit longer, v at 60 degrees turns it. Here R is a quarter
// about x.
QT_TEST(JointMotionPart, JointCallbackTiltsInTheCharactersFrame) {
  constexpr f32 kCos = 0.8660254f;
  // The game's square root rounds down: the axis length of 0.001f plus one bit is 0.001f itself.
  constexpr f32 kAt = __builtin_bit_cast(f32, 0x3A831270u), kOver = __builtin_bit_cast(f32, 0x3A831271u);
  struct Case {
    const char* label;
    bool turned;  // the character's +X along world +z
    Vector4 v;
    Pose want;
  } cases[] = {
      {"30 degrees toward +z", false, {0.0f, kCos, 0.5f, 1.0f},
       {{{1, 0, 0}, {0, -0.5f, kCos}, {0, -kCos, -0.5f}}, {1, 2, 3}}},
      {"the same, the character turned", true, {0.0f, kCos, 0.5f, 1.0f},
       {{{kCos, -0.5f, 0}, {0, 0, 1}, {-0.5f, -kCos, 0}}, {1, 2, 3}}},
      {"an axis a bit over 0.001: 60 degrees", false, {0.0f, 0.5f, kOver, 1.0f},
       {{{1, 0, 0}, {0, -kCos, 0.5f}, {0, -0.5f, -kCos}}, {1, 2, 3}}},
      {"an axis of 0.001 along x", false, {0.0f, 0.5f, kAt, 1.0f},
       {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}},
      {"an axis of 0.001 along z", false, {kAt, 0.5f, 0.0f, 1.0f},
       {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    if (c.turned) {
      Matrix4x4 placement{};
      placement.m[2] = 1.0f;    // +X along world +z
      placement.m[5] = 1.0f;    // up stays up
      placement.m[8] = -1.0f;   // +Z along world -x
      placement.m[15] = 1.0f;
      SetPlaceMatrix(p.o.context->place, &placement);
    }
    JointEntry* tilt = EntryOfKind(p.part, 3);
    QT_ASSERT_NE(tilt, static_cast<JointEntry*>(nullptr));
    tilt->direction = c.v;
    Matrix4x4 m = QuarterAboutX();
    const s32 result = FUN_0014b7d0(p.part, qt::NewListenedJoint(static_cast<u8>(tilt->driven)), &m);
    if (result != 1 || !Posed(m, c.want, 0.0005f)) QT_FAIL(c.label);
  }
}

// Without a joint to pose (a joint record with no description, or no joint record at all) or
// without entries, the callback leaves the joint and answers 1 all the same.
QT_TEST(JointMotionPart, JointCallbackWithoutAJointOrEntriesAnswersOne) {
  enum Missing { kDescription, kNode, kEntries };
  const Missing missing[] = {kDescription, kNode, kEntries};
  for (const Missing what : missing) {
    Posing p = NewPosing();
    JointAnimator* ja = qt::NewListenedJoint(6);  // a leg joint
    if (what == kDescription) {
      GuestPointer<JointNode>(ja->node)->joint = 0;
      // A scale entry (at twice the size) drives the id that a read through the missing
      // description would find in the lowest page: only the missing description itself leaves
      // the joint as it was.
      EntryOfKind(p.part, 4)->driven = *GuestPointer<const u8>(80);
      p.part->scale = 2.0f;
    }
    if (what == kNode) ja->node = 0;
    JointEntry* entries = p.part->entries;
    if (what == kEntries) p.part->entries = nullptr;
    Matrix4x4 m = QuarterAboutX();
    QT_EXPECT_EQ(FUN_0014b7d0(p.part, ja, &m), 1);
    p.part->entries = entries;
    QT_EXPECT_TRUE(Posed(m, Pose{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {1, 2, 3}}));
  }
}

namespace {

// The character's first joint entry as a swing joint of the test's own tuning: at 60 frames a
// second its half-lives of one frame and half a frame give a = 0.5 and b = 0.25; gains 2 and 3,
// the unused word +112 0.7 and the limits `l0` and `l1`; sampled at (1, 0, 2) before this step.
constexpr f32 kFrame = 1.0f / 60.0f;
JointEntry* TuneSwing(Posing& p, const s32 (&components)[2], const s32 (&slots)[2], f32 l0,
                      f32 l1) {
  JointEntry* e = &p.part->entries[0];
  e->kind = 1;
  e->source = -1;
  const f32 values[7] = {kFrame, kFrame / 2.0f, 2.0f, 3.0f, 0.7f, l0, l1};
  for (u32 i = 0; i < 7; ++i) e->values[i] = values[i];
  for (u32 i = 0; i < 2; ++i) {
    e->components[i] = components[i];
    e->slots[i] = slots[i];
    e->steps[i] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  }
  e->sample = Vector4{1.0f, 0.0f, 2.0f, 1.0f};
  e->sampled = 1;
  return e;
}

void Place(Posing& p, const Vector4& at) {
  const Vector4 point{at.x, at.y, at.z, 1.0f};
  p.o.context->place->MoveTo(&point);
}

bool Units(s32 got, s32 expected) { return got - expected <= 1 && expected - got <= 1; }

}  // namespace

// One swing step from rest over a move of (0.8, 1.6, 2.4) since the last sample: the smoothed
// steps' difference D is (0.1, 0.2, 0.3); the first angle follows -2 x D's first component, the
// second 3 x D's second one, each held within its limit, half of the way in this step (a = 0.5);
// the slot neither names is set to 0. D is read in the character's frame, and a co-op link turns
// it by -0.75 times its blend about y (a blend of 2.0944 is a quarter turn).
QT_TEST(JointMotionPart, SwingStepTurnsTheSmoothedStepIntoAngles) {
  constexpr f32 kFree = 10.0f;
  struct Case {
    const char* label;
    f32 dx, dy, dz;  // the move since the last sample
    s32 components[2], slots[2];
    f32 l0, l1;
    s32 before[3];  // the angles before the step
    u8 turn;        // 1 the character turned a quarter about y, 2 a co-op blend of 2.0944
    s32 after[3];
  } cases[] = {
      {"x and y into slots 0 and 1", 0.8f, 1.6f, 2.4f, {0, 1}, {0, 1}, kFree, kFree,
       {0, 0, 777}, 0, {-1043, 3129, 0}},
      {"y and z into slots 1 and 2", 0.8f, 1.6f, 2.4f, {1, 2}, {1, 2}, kFree, kFree,
       {777, 0, 0}, 0, {0, -2086, 4693}},
      {"z and x into slots 2 and 0", 0.8f, 1.6f, 2.4f, {2, 0}, {2, 0}, kFree, kFree,
       {0, 777, 0}, 0, {1564, 0, -3129}},
      {"both held at their limits, 0.2 and 0.25", 0.8f, 1.6f, 2.4f, {2, 2}, {0, 2}, 0.2f, 0.25f,
       {0, 777, 0}, 0, {-1043, 0, 1303}},
      {"both held at their limits the other way", -0.8f, -1.6f, -2.4f, {2, 2}, {0, 2}, 0.2f,
       0.25f, {0, 777, 0}, 0, {1043, 0, -1303}},
      {"at rest the angles halve", 0.0f, 0.0f, 0.0f, {0, 1}, {1, 2}, kFree, kFree,
       {777, 1000, -2000}, 0, {0, 500, -1000}},
      {"read in the frame of a character turned a quarter", 0.8f, 1.6f, 2.4f, {0, 2}, {0, 1},
       kFree, kFree, {0, 0, 777}, 1, {3129, 1564, 0}},
      {"turned by the co-op link's blend", 0.8f, 1.6f, 2.4f, {0, 2}, {0, 1}, kFree, kFree,
       {0, 0, 777}, 2, {3129, 1564, 0}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    JointEntry* e = TuneSwing(p, c.components, c.slots, c.l0, c.l1);
    for (u32 i = 0; i < 3; ++i) e->rotation[i] = c.before[i];
    if (c.turn == 1) {
      const Vector4 quarter{0.0f, 0.70710677f, 0.0f, 0.70710677f};
      p.o.context->place->TurnTo(&quarter);
    }
    CoopLink link{};
    link.blend = 2.0943952f;
    if (c.turn == 2) p.x->coop_link = &link;
    Place(p, Vector4{1.0f + c.dx, c.dy, 2.0f + c.dz, 1.0f});
    FUN_0014bdc0_n32(e, p.x, kFrame);
    p.x->coop_link = nullptr;
    bool ok = true;
    for (u32 i = 0; i < 3; ++i) ok = ok && Units(e->rotation[i], c.after[i]);
    if (!ok) QT_FAIL(c.label);
  }
}

// The two smoothings of a swing step, from S1 (0.2, -0.2, 0.4) and S2 (0.4, 0.8, -0.4) with
// a = 0.5 and b = 0.25: S1 takes half the move since the last sample, S2 three quarters of the new
// S1; both keep w = 1 and the sample becomes the character's position. The first sample after a
// build only records the position (and marks it taken): the move counts as none.
QT_TEST(JointMotionPart, SwingStepSmoothsTheMoveSinceTheLastSample) {
  struct Case {
    const char* label;
    u8 sampled;
    Vector4 s1, s2;
  } cases[] = {
      {"a move of (0.8, 1.6, 2.4)", 1, {0.5f, 0.7f, 1.4f, 1.0f}, {0.475f, 0.725f, 0.95f, 1.0f}},
      {"the first sample", 0, {0.1f, -0.1f, 0.2f, 1.0f}, {0.175f, 0.125f, 0.05f, 1.0f}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    JointEntry* e = TuneSwing(p, {0, 1}, {0, 1}, 10.0f, 10.0f);
    e->sampled = c.sampled;
    if (c.sampled == 0) e->sample = Vector4{-9.0f, -9.0f, -9.0f, -9.0f};
    e->steps[0] = Vector4{0.2f, -0.2f, 0.4f, 5.0f};
    e->steps[1] = Vector4{0.4f, 0.8f, -0.4f, 5.0f};
    Place(p, Vector4{1.8f, 1.6f, 4.4f, 1.0f});
    FUN_0014bdc0_n32(e, p.x, kFrame);
    const Vector4& s1 = e->steps[0];
    const Vector4& s2 = e->steps[1];
    const Vector4& at = e->sample;
    const bool ok = Near(s1.x, c.s1.x, 0.00001f) && Near(s1.y, c.s1.y, 0.00001f) &&
                    Near(s1.z, c.s1.z, 0.00001f) && s1.w == 1.0f &&
                    Near(s2.x, c.s2.x, 0.00001f) && Near(s2.y, c.s2.y, 0.00001f) &&
                    Near(s2.z, c.s2.z, 0.00001f) && s2.w == 1.0f && at.x == 1.8f &&
                    at.y == 1.6f && at.z == 4.4f && at.w == 1.0f && e->sampled == 1;
    if (!ok) QT_FAIL(c.label);
  }
}

// A swing joint with a source joint samples that joint of the character's model (the entry's low
// byte names the key point: 0x105 is key point 5) at its world matrix's translation, and takes
// the step in its frame; a source naming a key point that has no matrix leaves the entry as it
// was. The character's own placement stands elsewhere. Without a source joint the sample is the
// placement's position word, though its matrix (set last) has another translation.
QT_TEST(JointMotionPart, SwingStepSamplesItsSourceJoint) {
  struct Case {
    const char* label;
    s32 source;
    bool posed;  // the entry took a step
  } cases[] = {
      {"key point 5, named by the low byte", 0x105, true},
      {"key point 6, which has no matrix", 6, false},
      {"the placement's position", -1, true},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    qt::SetKeyPointPose(p.o.context, 5, Vector4{1.8f, 1.6f, 4.4f, 1.0f},
                        Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    ObjectPlace* place = p.o.context->place;
    Place(p, c.source == -1 ? Vector4{1.8f, 1.6f, 4.4f, 1.0f} : Vector4{-3.0f, 0.5f, 7.0f, 1.0f});
    if (c.source == -1) {
      RotateAndTranslate(place);
      Matrix4x4 moved = place->matrix;
      moved.m[12] = -3.0f;
      moved.m[13] = 0.5f;
      moved.m[14] = 7.0f;
      SetPlaceMatrix(place, &moved);
    }
    JointEntry* e = TuneSwing(p, {0, 1}, {0, 1}, 10.0f, 10.0f);
    e->source = c.source;
    e->rotation[2] = 777;
    FUN_0014bdc0_n32(e, p.x, kFrame);
    const Vector4& at = e->sample;
    const bool ok =
        c.posed ? at.x == 1.8f && at.y == 1.6f && at.z == 4.4f && at.w == 1.0f &&
                      Near(e->steps[0].x, 0.4f, 0.00001f) && Units(e->rotation[0], -1043) &&
                      Units(e->rotation[1], 3129) && e->rotation[2] == 0
                : at.x == 1.0f && at.y == 0.0f && at.z == 2.0f && e->steps[0].x == 0.0f &&
                      e->rotation[0] == 0 && e->rotation[2] == 777;
    if (!ok) QT_FAIL(c.label);
  }
}

// Only slots 0 to 2 name an angle: an entry whose slots lie outside them writes no angle and no
// word beside the three (the smoothed step's w before them, the word after them), and still
// clears the slot their sum names.
QT_TEST(JointMotionPart, SwingSlotsOutsideTheAnglesWriteNothing) {
  Posing p = NewPosing();
  JointEntry* e = TuneSwing(p, {0, 1}, {-1, 3}, 10.0f, 10.0f);
  e->rotation[0] = 111;
  e->rotation[1] = 222;
  e->rotation[2] = 333;
  e->reserved = 0x5A5A5A5Au;
  Place(p, Vector4{1.8f, 1.6f, 4.4f, 1.0f});
  FUN_0014bdc0_n32(e, p.x, kFrame);
  QT_EXPECT_EQ(e->rotation[0], 111);
  QT_EXPECT_EQ(e->rotation[1], 0);  // -1 + 3 = 2
  QT_EXPECT_EQ(e->rotation[2], 333);
  QT_EXPECT_EQ(e->reserved, 0x5A5A5A5Au);
  QT_EXPECT_EQ(e->steps[1].w, 1.0f);
}

// A crouching tilt step moves the followed direction toward its target by at most speed x dt
// (1.3 units a second): with no ground under the character the target is straight up, over the
// 30-degree ramp its normal (0, 0.866, 0.5). A whole second's step reaches either; a frame's step
// goes 1.3/60 of the way along the difference. Standing, the direction is reset to (0, 1, 0, 1).
QT_TEST(JointMotionPart, TiltStepFollowsItsTargetAtItsSpeed) {
  const f32 most = 1.3f / 60.0f;
  const f32 to_up = 0.6324555f;  // |(0, 1, 0) - (0.6, 0.8, 0)|
  struct Case {
    const char* label;
    u32 requests;
    bool ramp;
    f32 dt;
    Vector4 after;
  } cases[] = {
      {"no ground: up reached in a second", 0x1, false, 1.0f, {0.0f, 1.0f, 0.0f, 1.0f}},
      {"no ground: a frame's step toward up", 0x1, false, kFrame,
       {0.6f - 0.6f * most / to_up, 0.8f + 0.2f * most / to_up, 0.0f, 1.0f}},
      {"the ramp's normal reached in a second", 0x200, true, 1.0f, {0.0f, 0.866f, 0.5f, 1.0f}},
      {"standing: reset to up", 0x0, true, kFrame, {0.0f, 1.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    JointEntry* tilt = EntryOfKind(p.part, 3);
    QT_ASSERT_NE(tilt, static_cast<JointEntry*>(nullptr));
    QT_ASSERT_EQ(tilt->speed, 1.3f);
    if (c.ramp) {
      GiveRamp(p.o.context->chunk, 0.57735f);
      ListGround(p);
    }
    Place(p, Vector4{0.0f, 0.05f, 0.0f, 1.0f});
    tilt->direction = Vector4{0.6f, 0.8f, 0.0f, 2.0f};
    CharacterBody(p.x)->requests = (CharacterBody(p.x)->requests & ~0x201u) | c.requests;
    FUN_0014bdc0_n32(tilt, p.x, c.dt);
    const Vector4& d = tilt->direction;
    const f32 w = c.requests == 0 ? 1.0f : 2.0f;  // a step leaves w as it was
    const bool ok = Near(d.x, c.after.x, 0.0002f) && Near(d.y, c.after.y, 0.0002f) &&
                    Near(d.z, c.after.z, 0.0002f) && d.w == w;
    if (!ok) QT_FAIL(c.label);
  }
}

// The joint callback's rotation rows keep the joint matrix's fourth column through the posing:
// the tilt's rotation, made in the frame of the character's placement rotation alone (it stands
// away from the origin), turns rows 0 and 1 (a lean toward +x) or 1 and 2 (toward +z) of an
// unturned joint and leaves each row's fourth word; the scale joint scales row 2 whole. The
// translation stays. The placement's rotation has w 1 though its position's w is 2.
QT_TEST(JointMotionPart, JointCallbackKeepsTheRowsFourthColumn) {
  struct Case {
    const char* label;
    s32 kind;
    Vector4 lean;  // the tilt's followed direction
    f32 rows[12];
  } cases[] = {
      {"the tilt toward +x",
       3,
       {0.5f, 0.866f, 0.0f, 1.0f},
       {0.866f, -0.5f, 0.0f, 0.25f, 0.5f, 0.866f, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.75f}},
      {"the tilt toward +z",
       3,
       {0.0f, 0.866f, 0.5f, 1.0f},
       {1.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.866f, 0.5f, 0.5f, 0.0f, -0.5f, 0.866f, 0.75f}},
      {"the scale of 1.2",
       4,
       {0.5f, 0.866f, 0.0f, 1.0f},
       {1.0f, 0.0f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.2f, 0.9f}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    const Vector4 away{1.5f, 2.5f, 3.5f, 2.0f};
    p.o.context->place->MoveTo(&away);
    p.part->scale = 1.2f;
    JointEntry* e = EntryOfKind(p.part, c.kind);
    QT_ASSERT_NE(e, static_cast<JointEntry*>(nullptr));
    e->direction = c.lean;
    JointAnimator* ja = qt::NewListenedJoint(static_cast<u8>(e->driven));
    Matrix4x4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    m.m[3] = 0.25f;
    m.m[7] = 0.5f;
    m.m[11] = 0.75f;
    m.m[12] = 1.0f;
    m.m[13] = 2.0f;
    m.m[14] = 3.0f;
    FUN_0014b7d0(p.part, ja, &m);
    bool ok = m.m[12] == 1.0f && m.m[13] == 2.0f && m.m[14] == 3.0f && m.m[15] == 1.0f;
    for (u32 i = 0; i < 12; ++i) ok = ok && Near(m.m[i], c.rows[i], 0.0005f);
    if (!ok) QT_FAIL(c.label);
  }
}

namespace {

// A ground triangle about the point (x, 0, z), reaching 0.25 to 0.3 from it (a corner's patch lies
// under no other corner), whose plane has the upward unit normal `n`, wound one way or the other.
void AddGroundPatch(Vector4* points, f32 x, f32 z, const Vector4& n, bool reversed) {
  const f32 corners[3][2] = {{-0.25f, -0.25f}, {0.3f, -0.25f}, {-0.25f, 0.3f}};
  for (u32 k = 0; k < 3; ++k) {
    const f32 dx = corners[k][0], dz = corners[k][1];
    points[reversed ? 2 - k : k] = Vector4{x + dx, -(n.x * dx + n.z * dz) / n.y, z + dz, 1.0f};
  }
}

}  // namespace

// The ground normal averages, over the character's four corners at (+-0.3, +-0.3) along its rows
// 0 and 2 that find ground within 0.3 below them, the planes' normals of the triangles they hit,
// each turned to face up whichever way it is wound; none found answers 0 and (0, 0, 0, 1). Each
// row puts a patch of its own tilt under some corners: flat at (-0.3, -0.3), leaning toward +x at
// (0.3, -0.3), toward +z at (-0.3, 0.3), toward -x at (0.3, 0.3).
QT_TEST(JointMotionPart, GroundNormalAveragesTheCornersThatFindGround) {
  const Vector4 corners[4] = {{-0.3f, 0, -0.3f, 0}, {0.3f, 0, -0.3f, 0}, {-0.3f, 0, 0.3f, 0},
                              {0.3f, 0, 0.3f, 0}};
  const Vector4 tilts[4] = {{0.0f, 1.0f, 0.0f, 0}, {0.6f, 0.8f, 0.0f, 0}, {0.0f, 0.8f, 0.6f, 0},
                            {-0.6f, 0.8f, 0.0f, 0}};
  struct Case {
    const char* label;
    u32 under;     // bit i: a patch under corner i
    u32 reversed;  // bit i: its patch wound the other way
    s32 found;
    Vector4 normal;
  } cases[] = {
      {"the -x -z corner alone", 0x1, 0x0, 1, {0.0f, 1.0f, 0.0f, 1.0f}},
      {"the +x -z corner alone", 0x2, 0x0, 1, {0.6f, 0.8f, 0.0f, 1.0f}},
      {"the +x -z corner alone, wound the other way", 0x2, 0x2, 1, {0.6f, 0.8f, 0.0f, 1.0f}},
      {"the -x +z corner alone", 0x4, 0x4, 1, {0.0f, 0.8f, 0.6f, 1.0f}},
      {"the +x +z corner alone", 0x8, 0x0, 1, {-0.6f, 0.8f, 0.0f, 1.0f}},
      {"two corners", 0x6, 0x2, 1, {0.3f, 0.8f, 0.3f, 1.0f}},
      {"three corners", 0x7, 0x4, 1, {0.2f, 2.6f / 3.0f, 0.2f, 1.0f}},
      {"no ground", 0x0, 0x0, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Posing p = NewPosing();
    Vector4 points[12];
    u32 count = 0;
    for (u32 i = 0; i < 4; ++i) {
      if ((c.under & (1u << i)) == 0) continue;
      AddGroundPatch(&points[3 * count++], corners[i].x, corners[i].z, tilts[i],
                     (c.reversed & (1u << i)) != 0);
    }
    if (count != 0) qt::GiveChunkTriangles(p.o.context->chunk, points, count, kGround);
    ListGround(p);
    Place(p, Vector4{0.0f, 0.05f, 0.0f, 1.0f});
    Vector4 normal{9.0f, 9.0f, 9.0f, 9.0f};
    const s32 found = FUN_00138348(p.x, &normal);
    const bool ok = found == c.found && Near(normal.x, c.normal.x, 0.00001f) &&
                    Near(normal.y, c.normal.y, 0.00001f) && Near(normal.z, c.normal.z, 0.00001f) &&
                    normal.w == 1.0f;
    if (!ok) QT_FAIL(c.label);
  }
}

// The corners' normals are summed in their order, -x before +x along row 0 and -z before +z along
// row 2: over four corners of their own tilts the order shows in the average's last bits.
// A plane whose y is 0 is not flipped: a character rolled a quarter about z casts along x into
// walls of either winding and answers each wall's own normal, negated.
QT_TEST(JointMotionPart, GroundNormalToTheBit) {
  const Vector4 corners[4] = {{-0.3f, 0, -0.3f, 0}, {0.3f, 0, -0.3f, 0}, {-0.3f, 0, 0.3f, 0},
                              {0.3f, 0, 0.3f, 0}};
  const Vector4 tilts[4] = {{0.6f, 0.8f, 0.0f, 0}, {0.8f, 0.6f, 0.0f, 0}, {0.0f, 0.8f, 0.6f, 0},
                            {0.0f, 0.6f, 0.8f, 0}};
  Posing p = NewPosing();
  Vector4 points[12];
  for (u32 i = 0; i < 4; ++i)
    AddGroundPatch(&points[3 * i], corners[i].x, corners[i].z, tilts[i], false);
  qt::GiveChunkTriangles(p.o.context->chunk, points, 4, kGround);
  ListGround(p);
  Place(p, Vector4{0.0f, 0.05f, 0.0f, 1.0f});
  Vector4 normal{};
  QT_EXPECT_EQ(FUN_00138348(p.x, &normal), 1);
  QT_EXPECT_BITS(normal.x, 0x3EB33333u);  // 0.35
  QT_EXPECT_BITS(normal.y, 0x3F333332u);  // 0.7, less an ulp
  QT_EXPECT_BITS(normal.z, 0x3EB33333u);
  const u32 walls[2] = {0xBF800000u, 0x3F800000u};  // x of the answer, by winding
  for (u32 reversed = 0; reversed < 2; ++reversed) {
    Posing q = NewPosing();
    Vector4 w[12];  // a wall across x = 0.15 and one across x = -0.15, wound alike
    for (u32 side = 0; side < 2; ++side) {
      const f32 x = side == 0 ? 0.15f : -0.15f;
      const Vector4 a{x, -1, -1, 1}, b{x, 1, -1, 1}, c{x, 1, 1, 1}, d{x, -1, 1, 1};
      const Vector4 wall[6] = {a, b, c, a, c, d}, other[6] = {a, c, b, a, d, c};
      for (u32 k = 0; k < 6; ++k) w[6 * side + k] = reversed != 0 ? other[k] : wall[k];
    }
    qt::GiveChunkTriangles(q.o.context->chunk, w, 4, kGround);
    ListGround(q);
    const Vector4 roll{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    q.o.context->place->TurnTo(&roll);
    Vector4 n{};
    QT_EXPECT_EQ(FUN_00138348(q.x, &n), 1);
    const u32 x_bits = walls[reversed];
    QT_EXPECT_BITS(n.x, x_bits);
    QT_EXPECT_BITS(n.y, 0x80000000u);
    QT_EXPECT_BITS(n.z, 0x80000000u);
  }
}
