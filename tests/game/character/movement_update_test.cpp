// The movement update over an empty chunk under rounding toward zero: long moves shortened to one
// unit, turning only with the turn-rate flag, gravity only in the air, air steering without a walk
// controller, co-op followers placed at their follow point (and its gait events, none above gait
// state 4, no speed over no time), root-motion follow on the ground (on a movement node of the test's
// own) and in the air, the collision bits of the motion modes, the lowest foot height and the body
// box fit over the kit's key points. The ground contact, limb push-out and body interaction routines
// are the kit's recording fakes.
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/crouch_part.h"
#include "game/character/ground_stepper.h"
#include "game/character/joint_motion_part.h"
#include "game/character/movement_update.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/objects/playable_character_context.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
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

// A character of `type` at `at`, facing +z, in the air with gravity off and no requests.
Walker NewWalker(s32 type = 0, Vector4 at = Vector4{0, 0, 0, 1}) {
  Walker k{qt::NewCharacter(type), nullptr, nullptr};
  k.x = reinterpret_cast<PlayableCharacterContext*>(k.o.agent);
  k.b = reinterpret_cast<Body*>(k.x->common.base.helper);
  k.o.context->place->MoveTo(&at);
  RotateAndTranslate(k.o.context->place);
  k.b->state = 0;
  k.b->requests = 0;
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = P(0, -1, 0);
  return k;
}

// The newest event queued after the first `before` ones (kNoQueuedSlot when none came).
u32 EventAfter(Walker& k, u32 before) {
  u32 slots[32];
  const u32 n = qt::QueuedSlots(k.o.context, slots, 32);
  return n > before ? slots[n - 1] : qt::kNoQueuedSlot;
}

}  // namespace

QT_TEST(MovementUpdate, LongMovesAreShortenedToOneUnit) {
  // Speeds of 100 and 15 (steered down to 14 in the air): moves of 10 and 1.4.
  const f32 speeds[] = {100.0f, 15.0f};
  for (const f32 speed : speeds) {
    Walker k = NewWalker();
    k.x->velocity = P(speed, 0, 0);
    FUN_00130268_n32(k.x, 0, 0.1f);
    QT_EXPECT_NEAR(k.o.context->place->position.x, 1.0f, 1e-6f);
    QT_EXPECT_EQ(k.b->scale, 1.0f);  // the slope ratio against the shortened move
  }
}

QT_TEST(MovementUpdate, BlockedMovesLowerTheSlopeRatio) {
  struct Case {
    const char* label;
    f32 wall_x;
    f32 ratio;
  } cases[] = {{"free", 50.0f, 1.0f}, {"stopped by a wall after 0.2 of 0.4", 0.5f, 0.2f / 0.4f * 1.4144272f}};
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(10, 0, 0));  // away from the origin: the ratio is of the move made
    qt::GiveChunkWall(k.o.context->chunk, 10.0f + c.wall_x, 0x00100010u);  // a solid surface
    k.x->velocity = P(5, 0, 0);  // steered down to 4 in the air: a move of 0.4
    k.b->scale = 0.3f;           // left from an earlier step
    k.x->foot_mode_seconds = 0.5f;
    FUN_00130268_n32(k.x, 0, 0.1f);
    // The foot-height time grows by the step's time.
    if (gm::Abs(k.x->foot_mode_seconds - 0.6f) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(k.b->scale - c.ratio) > 2e-3f) QT_FAIL(c.label);
  }
}

// The turn rate turns the character only with its flag (and not when the turn is kept); the turn
// goes out in radians and comes back truncated to whole units, so a quarter turn a second turns by
// about a quarter and a rate of 2 units by 1. A character left unturned is not marked moved.
QT_TEST(MovementUpdate, TurnsOnlyByTheTurnRateFlag) {
  struct Case {
    const char* label;
    u32 requests;
    u32 rate;
    bool turned;
    f32 sin_half;  // the turned quaternion's y, about
  } cases[] = {{"no turn-rate flag", 0, 16384, false, 0.0f},
               {"turning by rate", 0x10000, 16384, true, 0.7071f},
               {"a rate of 2 turns by 1", 0x10000, 2, true, 0.0f},
               {"turning by rate, the turn kept", 0x10010, 16384, false, 0.0f}};
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.b->requests = c.requests;
    k.b->int_request = c.rate;  // units a second
    k.o.context->flags &= ~kContextOnMovedList;
    const Vector4 before = k.o.context->place->rotation;
    FUN_00130268_n32(k.x, 0, 1.0f);
    const Vector4 after = k.o.context->place->rotation;
    const bool turned = gm::BitsOf(after.y) != gm::BitsOf(before.y) || gm::BitsOf(after.w) != gm::BitsOf(before.w);
    const bool moved = (k.o.context->flags & kContextOnMovedList) != 0;
    bool ok = turned == c.turned && moved == c.turned;
    if (c.sin_half != 0.0f) ok = ok && gm::Abs(gm::Abs(after.y) - c.sin_half) < 1e-3f;
    if (!ok) QT_FAIL(c.label);
  }
}

// A co-op leader is stepped too (by the leader's stepper).
QT_TEST(MovementUpdate, ALeaderIsStepped) {
  Walker k = NewWalker();
  k.b->requests = 0x200000;
  k.x->velocity = P(2, 0, 0);  // steered down to 1 in the air: a move of 0.1
  FUN_00130268_n32(k.x, 0, 0.1f);
  QT_EXPECT_NEAR(k.o.context->place->position.x, 0.1f, 1e-4f);
}

// A leader turning by rate turns by the whole units of 0.65 of its turn: 20 units make 12.999999,
// so 12, turned in the stepper's two substeps of 6, each of which comes back from radians as 5.
QT_TEST(MovementUpdate, ALeaderTurnsByItsShareInTwoSubsteps) {
  Walker k = NewWalker();
  k.b->requests = 0x210000;
  k.b->int_request = 20;
  FUN_00130268_n32(k.x, 0, 1.0f);
  Walker by_hand = NewWalker();
  TurnPlaceAboutY(by_hand.o.context, 5);
  TurnPlaceAboutY(by_hand.o.context, 5);
  QT_EXPECT_EQ(gm::BitsOf(k.o.context->place->rotation.y), gm::BitsOf(by_hand.o.context->place->rotation.y));
  QT_EXPECT_EQ(gm::BitsOf(k.o.context->place->rotation.w), gm::BitsOf(by_hand.o.context->place->rotation.w));
}

// The leader's update steps in two substeps of half the time: its partner, falling freely from 0.2
// above the leader at 120 units per second squared, ends 0.3 lower (0.2 + 0.05 x 0 + 0.05 x -6)
// at a speed of -12.
QT_TEST(MovementUpdate, ALeaderStepsItsPartnerInTwoSubsteps) {
  Walker leader = NewWalker();
  Walker follower = NewWalker();
  QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
  leader.b->requests = 0x200000;
  leader.x->height_offset = 0.0f;
  auto* link = static_cast<CoopLink*>(follower.x->coop_link);
  link->target = P(0, 0.2f, -1.3f);
  link->carried.y = 0.0f;
  FUN_00130268_n32(leader.x, 0, 0.1f);
  QT_EXPECT_NEAR(link->target.y, -0.1f, 1e-5f);
  QT_EXPECT_NEAR(link->carried.y, -12.0f, 1e-5f);
}

QT_TEST(MovementUpdate, GravityOnlyInTheAir) {
  struct Case {
    const char* label;
    u32 state;
    f32 vy;
  } cases[] = {{"gravity on in the air", 0x2, -2.0f}, {"gravity on, grounded: only the surface's -0.01 that keeps it on the ground", 0x6, gm::Bits(0xBC23D70Au)}, {"gravity off", 0x0, 0.0f}};
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.b->state = c.state;
    k.b->reserved = gm::BitsOf(20.0f);  // gravity scale
    FUN_00130268_n32(k.x, c.state & 0x4, 0.1f);
    if (gm::BitsOf(k.x->velocity.y) != gm::BitsOf(c.vy)) QT_FAIL(c.label);
  }
}

QT_TEST(MovementUpdate, AirSteeringNeedsAWalkController) {
  struct Case {
    const char* label;
    s32 type;
    bool steered;
  } cases[] = {{"type 0 steers toward its facing", 0, true}, {"type 4 has no walk controller", 4, false}};
  for (const Case& c : cases) {
    Walker k = NewWalker(c.type);
    k.b->requests = 0x20000;
    k.b->float_requests[0] = 1.0f;
    k.x->velocity = P(0.5f, 0, 0);
    FUN_00130268_n32(k.x, 0, 0.1f);
    const bool steered = k.x->velocity.x != 0.5f || k.x->velocity.z != 0.0f;
    if (steered != c.steered) QT_FAIL(c.label);
  }
}

QT_TEST(MovementUpdate, FollowersArePlacedAtTheirFollowPoint) {
  struct Case {
    const char* label;
    Vector4 leader_at;
    f32 dt;
    u32 gait;
    bool moved;
    u32 event, next_gait;
  };
  const Case cases[] = {
      {"moved to the point, first gait event", P(5, 0, 5), 0.5f, 0, true, 12, 1},
      {"fast: the quick gait", P(5, 0, 5), 0.5f, 1, true, 14, 2},
      {"no time: no speed", P(5, 0, 5), 0.0f, 1, true, 12, 1},
      {"the leader's place already there: not marked", P(2, 0, 3), 0.5f, 0, false, 12, 1},
      {"gait state above 4: no event", P(5, 0, 5), 0.5f, 5, true, qt::kNoQueuedSlot, 5},
  };
  for (const Case& c : cases) {
    Walker leader = NewWalker(0, c.leader_at);
    Walker follower = NewWalker();
    QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
    follower.b->requests = 0x400000;
    auto* link = static_cast<CoopLink*>(follower.x->coop_link);
    link->target = P(2, 0, 3);
    link->flags = (link->flags & ~0xF0u) | (c.gait << 4);
    follower.o.context->flags &= ~kContextOnMovedList;
    qt::ClearCalls();
    u32 queued[32];
    const u32 before = qt::QueuedSlots(follower.o.context, queued, 32);
    FUN_00130268_n32(follower.x, 0, c.dt);
    const Vector4 at = follower.o.context->place->position;
    const bool placed = at.x == 2.0f && at.y == 0.0f && at.z == 3.0f;
    const bool moved = (follower.o.context->flags & kContextOnMovedList) != 0;
    if (!placed || moved != c.moved || EventAfter(follower, before) != c.event || ((link->flags >> 4) & 0xFu) != c.next_gait ||
        qt::Calls("FUN_00138b00_n32") != 0)
      QT_FAIL(c.label);
  }
}

QT_TEST(MovementUpdate, CollisionBitsOfTheMotionModes) {
  const u32 bits[16] = {0, 0, 0, 0, 0, 0, 12, 10, 11, 13, 12, 10, 11, 14, 14, 0};
  Walker k = NewWalker();
  for (u32 mode = 0; mode < 16; ++mode) {
    SetModeOf(k.x, mode);
    if (FUN_00132fe8(k.x) != bits[mode]) QT_FAIL("collision bit by motion mode");
  }
}

// The follower's gait by its speed S and its heading's cosine F against the leader's facing, each
// test in its order; the speed 0.2 and the heading cosines 0.6 and 0.8 are met exactly by the
// velocities below under the game's rounding. Above gait 4 nothing changes and no event goes out.
QT_TEST(MovementUpdate, FollowerGaitByTheSpeedAndHeading) {
  const Vector4 cos06 = P(gm::Bits(0x3FAAAAAAu), 0, 1);     // S 1.67, F exactly 0.6
  const Vector4 cos08 = P(0.3f, 0, gm::Bits(0x3ECCCCCCu));  // S 0.5, F exactly 0.8
  const Vector4 still = P(gm::Bits(0x3E4CCCCEu), 0, 0);     // S exactly 0.2, F 0
  const Vector4 below06 = P(gm::Bits(0x3FAAAAABu), 0, 1);   // F one unit of the float below 0.6
  const Vector4 above08 = P(0.3f, 0, gm::Bits(0x3ECCCCCEu));  // F one unit above 0.8
  struct Case {
    const char* label;
    u32 gait;
    Vector4 v;
    u32 next, event;
  } cases[] = {
      {"gait 0 always starts", 0, P(0, 0, 9), 1, 12},
      {"gait 1 at S 2 stays", 1, P(0, 0, 2), 1, 12},
      {"gait 1 above S 2 quickens", 1, P(0, 0, 2.5f), 2, 14},
      {"gait 1 quickens before it turns", 1, P(3, 0, 0), 2, 14},
      {"gait 1 turning", 1, P(1, 0, 0), 4, 13},
      {"gait 1 turning needs S above 0.2", 1, still, 1, 12},
      {"gait 1 at F 0.6 is no turn", 1, cos06, 1, 12},
      {"gait 1 at F just below 0.6 turns", 1, below06, 4, 13},
      {"gait 1 standing still", 1, P(0, 0, 0), 1, 12},
      {"gait 2 turns before it runs", 2, P(5, 0, 0), 4, 13},
      {"gait 2 above S 4 runs", 2, P(0, 0, 4.5f), 3, 15},
      {"gait 2 at S 4 stays", 2, P(0, 0, 4), 2, 14},
      {"gait 2 below S 0.5 slows", 2, P(0, 0, 0.4f), 1, 12},
      {"gait 2 at S 0.5 stays", 2, P(0, 0, 0.5f), 2, 14},
      {"gait 2 at F 0.6 is no turn", 2, cos06, 2, 14},
      {"gait 3 at S 3 runs on", 3, P(0, 0, 3), 3, 15},
      {"gait 3 below S 3 drops to 2", 3, P(0, 0, 2.9f), 2, 14},
      {"gait 4 heading ahead", 4, P(0.3f, 0, 0.5f), 2, 14},
      {"gait 4 heading ahead at a speed of 1", 4, P(0, 0, 1), 2, 14},
      {"gait 4 standing still stops (no heading)", 4, P(0, 0, 0), 1, 12},
      {"gait 4 at F 0.8 keeps turning", 4, cos08, 4, 13},
      {"gait 4 at F just above 0.8 heads ahead", 4, above08, 2, 14},
      {"gait 4 above S 2", 4, P(2.5f, 0, 0), 2, 14},
      {"gait 4 at S 2 keeps turning", 4, P(2, 0, 0), 4, 13},
      {"gait 4 below S 0.2 stops", 4, P(0.1f, 0, 0), 1, 12},
      {"gait 4 at S 0.2 keeps turning", 4, still, 4, 13},
      {"gait 5 does nothing", 5, P(0, 0, 9), 5, qt::kNoQueuedSlot},
  };
  const Vector4 forward = P(0, 0, 1);
  for (const Case& c : cases) {
    Walker leader = NewWalker();
    Walker follower = NewWalker();
    QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
    auto* link = static_cast<CoopLink*>(follower.x->coop_link);
    link->flags = (link->flags & ~0xF0u) | (c.gait << 4) | 0x301u;  // other flags kept
    u32 queued[32];
    const u32 before = qt::QueuedSlots(follower.o.context, queued, 32);
    const s32 result = FUN_0014e0a8(link, &c.v, &forward);
    qt::QueuedStarter q[32];
    const u32 n = qt::QueuedStarters(follower.o.context, q, 32);
    // The event asks nothing more of its starter: no other instance, start flag and byte 0.
    const bool plain = n == 0 || (q[n - 1].flag == 0 && q[n - 1].slot == 0 && q[n - 1].other == nullptr);
    if (((link->flags >> 4) & 0xFu) != c.next || EventAfter(follower, before) != c.event ||
        (link->flags & ~0xF0u) != (0x301u | (link->flags & ~0xFFFu)) || !plain ||
        (c.gait > 4 && result != 0))  // no event, no answer
      QT_FAIL(c.label);
  }

  // A link without its owner's character moves the gait on and tells nobody.
  Walker leader = NewWalker();
  Walker follower = NewWalker();
  QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
  auto* link = static_cast<CoopLink*>(follower.x->coop_link);
  link->flags = (link->flags & ~0xF0u) | (1u << 4);
  link->owner = nullptr;
  QT_EXPECT_EQ(FUN_0014e0a8(link, &cases[2].v, &forward), 0);
  QT_EXPECT_EQ((link->flags >> 4) & 0xFu, 2u);
}

// Steering on the ground: the ground surface becomes the last surface, the traction step moves the
// velocity toward the wanted one, and the vertical velocity is the -0.01 that keeps it down.
QT_TEST(MovementUpdate, GroundSteeringTakesTheSurface) {
  Walker k = NewWalker();
  k.b->state |= 0x4;  // grounded on no recorded ground: the default surface
  k.x->surface = nullptr;
  k.x->ground_normal = P(0, 1, 0);
  k.x->velocity = P(0, 3, 0);
  CollisionSurface* ground = CollisionSurfaceAt(0);
  const f32 was = ground->physical[0];
  ground->physical[0] = 2.0f;  // its acceleration: 1 in the half second
  const Vector4 wanted = P(4, 0, 0);
  FUN_00136168_n32(k.x, &wanted, 0.5f);
  ground->physical[0] = was;
  QT_EXPECT_EQ(k.x->surface, ground);
  QT_EXPECT_NEAR(k.x->velocity.x, 1.0f, 1e-6f);
  QT_EXPECT_EQ(gm::BitsOf(k.x->velocity.y), 0xBC23D70Au);
}

// Air steering toward the wanted velocity within the air acceleration limit A x dt: A is 10, or
// 10 + 40 x the last surface's second value; above a speed of 30, at most 1500 / speed; unlimited
// in the walk blend; scaled by the air-control request. Only the horizontal velocity changes.
QT_TEST(MovementUpdate, AirSteeringWithinTheAirLimit) {
  struct Case {
    const char* label;
    f32 last_surface;  // the last surface's second value; below 0: no last surface
    Vector4 velocity, wanted;
    u32 walk_state;
    f32 air_control;  // 0: not requested
    f32 vx, vz;
  } cases[] = {
      {"the base limit of 10", -1.0f, P(0, 3, 0), P(40, 0, 0), 0, 0.0f, 5.0f, 0.0f},
      {"the last surface raises it", 0.25f, P(0, 3, 0), P(40, 0, 0), 0, 0.0f, 10.0f, 0.0f},
      {"a last surface of 0 keeps 10", 0.0f, P(0, 3, 0), P(40, 0, 0), 0, 0.0f, 5.0f, 0.0f},
      {"within the limit: the wanted velocity", -1.0f, P(0, 3, 0), P(4, 0, 0), 0, 0.0f, 4.0f,
       0.0f},
      {"at a speed of 50: 1500 / 50", 2.0f, P(0, 0, -50), P(60, 0, -50), 0, 0.0f, 15.0f, -50.0f},
      {"at a speed of 30: no cut", 2.0f, P(0, 0, -30), P(90, 0, -30), 0, 0.0f, 45.0f, -30.0f},
      {"1500 / speed above the limit: the limit", -1.0f, P(0, 0, -50), P(80, 0, -50), 0, 0.0f,
       5.0f, -50.0f},
      {"the walk blend is unlimited", -1.0f, P(0, 3, 0), P(40, 0, 0), 9, 0.0f, 40.0f, 0.0f},
      {"the air-control scale", -1.0f, P(0, 3, 0), P(40, 0, 0), 0, 0.5f, 2.5f, 0.0f},
      {"across both axes, the change cut to the limit", -1.0f, P(1, 3, 2), P(7, 0, 10), 0, 0.0f,
       4.0f, 6.0f},
      {"toward -z within the limit", -1.0f, P(0, 3, 1), P(0, 0, -2), 0, 0.0f, 0.0f, -2.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.x->surface = nullptr;
    if (c.last_surface >= 0.0f) {
      k.x->surface = CollisionSurfaceAt(4);
      k.x->surface->physical[1] = c.last_surface;
    }
    auto* walk = static_cast<WalkController*>(k.x->walk_part);
    QT_ASSERT_TRUE(walk != nullptr);
    walk->state = (walk->state & ~0xFu) | c.walk_state;
    if (c.air_control != 0.0f) {
      k.b->requests |= 0x100000;
      k.b->float_requests[3] = c.air_control;
    }
    k.x->velocity = c.velocity;
    FUN_00136168_n32(k.x, &c.wanted, 0.5f);
    if (k.x->velocity.x != c.vx || k.x->velocity.y != c.velocity.y || k.x->velocity.z != c.vz)
      QT_FAIL(c.label);
  }

  // Just above a speed of 30 the limit is cut: 1500 / 30.5 (about 49.2) of the 90, over half a second.
  Walker k = NewWalker();
  k.x->surface = CollisionSurfaceAt(4);
  k.x->surface->physical[1] = 2.0f;
  k.x->velocity = P(0, 0, -30.5f);
  const Vector4 wanted = P(90, 0, -30.5f);
  FUN_00136168_n32(k.x, &wanted, 0.5f);
  QT_EXPECT_NEAR(k.x->velocity.x, 750.0f / 30.5f, 1e-3f);
}

// Root-motion follow in the air: only the vertical speed changes, the root's own added to the
// given one.
QT_TEST(MovementUpdate, RootMotionFollowInTheAir) {
  Walker k = NewWalker();
  k.x->velocity = P(7, 7, 7);
  k.x->root_vertical_speed = 2.0f;
  FUN_0012e328_n32(k.x, 0, 0.5f);
  QT_EXPECT_EQ(k.x->velocity.x, 7.0f);
  QT_EXPECT_EQ(k.x->velocity.z, 7.0f);
  QT_EXPECT_EQ(k.x->velocity.y, 2.5f);
  QT_EXPECT_EQ(k.x->root_vertical_speed, 2.0f);
}

// Root-motion follow on the ground: the horizontal velocity is the instance's move since the
// frame's start over the movement node's step, the root's own vertical speed is spent and the
// given one taken; a step of no time keeps the horizontal velocity.
QT_TEST(MovementUpdate, RootMotionFollowOnTheGround) {
  struct Case {
    const char* label;
    f32 step;
    f32 vx, vz;
  } cases[] = {
      {"a step of 0.5", 0.5f, 6.0f, -2.0f},
      {"a step of no time", 0.0f, 7.0f, 7.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(4, 1, 2));
    auto* node = InitMovementNode(qt::NewRecord<MovementNode>());
    qt::AddNodeToContext(k.o.context, &node->base);
    node->step = c.step;
    node->flags |= kMovementCaptured;
    k.x->frame_start = P(1, 5, 3);
    k.x->velocity = P(7, 7, 7);
    k.x->root_vertical_speed = 2.0f;
    FUN_0012e328_n32(k.x, 1, 0.5f);
    const Vector4& v = k.x->velocity;
    if (v.x != c.vx || v.z != c.vz || v.y != 0.5f || k.x->root_vertical_speed != 0.0f)
      QT_FAIL(c.label);
  }
}

// The position read takes a newer translation of the place over its stale position word.
QT_TEST(MovementUpdate, PositionReadTakesANewerTranslation) {
  Walker k = NewWalker(0, P(1, 2, 3));
  ObjectPlace* place = k.o.context->place;
  place->matrix.m[12] = 4.0f, place->matrix.m[13] = 5.0f, place->matrix.m[14] = 6.0f;
  place->flags |= kPlaceTranslationNewer;
  Vector4 at{};
  FUN_0013f8b0(k.x, &at);
  QT_EXPECT_EQ(at.x, 4.0f);
  QT_EXPECT_EQ(at.y, 5.0f);
  QT_EXPECT_EQ(at.z, 6.0f);
}

// The update's requests: a given forward or side scale outside [-1, 1] sets state bit 0x10, which
// scales within it clear; root-motion follow in the air takes the root's vertical speed with the
// given one; the frame's start is the reference point before the move.
QT_TEST(MovementUpdate, TheUpdateByItsRequests) {
  struct Case {
    const char* label;
    u32 requests;
    f32 forward, side;
    bool outside;
    f32 vy;
  } cases[] = {
      {"a forward scale of 1.5", 0x20000, 1.5f, 0.0f, true, 0.0f},
      {"a forward scale of -1", 0x20000, -1.0f, 0.0f, false, 0.0f},
      {"a side scale of -1.5", 0x40000, 0.0f, -1.5f, true, 0.0f},
      {"both within, the side at 1", 0x60000, 0.5f, 1.0f, false, 0.0f},
      {"a side scale of 2 not given", 0x20000, 0.5f, 2.0f, false, 0.0f},
      {"a forward scale of 2 not given", 0x40000, 2.0f, 0.5f, false, 0.0f},
      {"root-motion follow in the air", 0x80000, 0.0f, 0.0f, false, 2.5f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(1, 2, 3));
    k.b->state = 0x10;  // outside before
    k.b->requests = c.requests;
    k.b->float_requests[0] = c.forward;
    k.b->float_requests[1] = c.side;
    k.b->float_requests[2] = 0.5f;
    k.x->root_vertical_speed = 2.0f;
    const f32 start_y = 2.0f + k.x->height_offset;
    FUN_00130268_n32(k.x, 0, 0.1f);
    const bool outside = (k.b->state & 0x10) != 0;
    if (outside != c.outside || k.x->velocity.y != c.vy || k.x->frame_start.x != 1.0f ||
        k.x->frame_start.y != start_y || k.x->frame_start.z != 3.0f)
      QT_FAIL(c.label);
  }
}

// The wanted velocity lies along the facing as it is now (a turn made since the matrix was last
// brought up to date counts): forward along the Z axis, sideways along the X axis.
QT_TEST(MovementUpdate, TheWantedVelocityAlongTheFacingNow) {
  struct Case {
    const char* label;
    bool turned;  // a quarter about y, to face +x (its X axis then -z)
    u32 requests;
    f32 vx, vz;
  } cases[] = {
      {"forward, turned to face +x", true, 0x20000, 1.0f, 0.0f},
      {"sideways, facing +z", false, 0x40000, 1.0f, 0.0f},
      {"sideways, turned to face +x", true, 0x40000, 0.0f, -1.0f},
  };
  const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
  for (const Case& c : cases) {
    Walker k = NewWalker();
    if (c.turned) k.o.context->place->TurnTo(&quarter);
    k.b->requests = c.requests;
    k.b->float_requests[0] = 1.0f;
    k.b->float_requests[1] = 1.0f;
    k.x->velocity = P(0, 0, 0);
    FUN_00130268_n32(k.x, 0, 0.1f);
    if (gm::Abs(k.x->velocity.x - c.vx) > 1e-3f || gm::Abs(k.x->velocity.z - c.vz) > 1e-3f)
      QT_FAIL(c.label);
  }
}

// The lift's stalled rise: in the foot-height mode held past 0.1 s (motion modes 13 and 14 aside),
// a rise that makes less than 0.9 of the rise asked for while rising faster than 0.01 turns into a
// fall of dt x -150. (A ceiling 0.2 above stops a rise of 0.4; the stepper leaves the speed of
// the rise made, 2.)
QT_TEST(MovementUpdate, AStalledRiseFalls) {
  struct Case {
    const char* label;
    bool ceiling;
    s32 foot_mode;
    f32 foot_seconds;
    u32 mode;
    f32 vy;
  } cases[] = {
      {"stopped by a ceiling", true, 1, 0.2f, 0, -15.0f},
      {"a free rise", false, 1, 0.2f, 0, 4.0f},
      {"not in the foot-height mode", true, 0, 0.2f, 0, 2.0f},
      {"held 0.1 s", true, 1, 0.1f, 0, 2.0f},
      {"held just past 0.1 s", true, 1, gm::Bits(0x3DCCCCCEu), 0, -15.0f},
      {"in motion mode 13", true, 1, 0.2f, 13, 2.0f},
      {"in motion mode 14", true, 1, 0.2f, 14, 2.0f},
      {"in motion mode 12", true, 1, 0.2f, 12, -15.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    if (c.ceiling) qt::AddWorldBox(k.o.context->chunk, P(-5, 0.6f, -5), P(5, 2, 5), 0x00100010u);
    SetModeOf(k.x, c.mode);
    k.x->foot_mode = c.foot_mode;
    k.x->foot_mode_seconds = c.foot_seconds;
    k.x->velocity = P(0, 4, 0);  // a rise of 0.4 asked for
    FUN_00130268_n32(k.x, 0, 0.1f);
    if (gm::Abs(k.x->velocity.y - c.vy) > 1e-4f) QT_FAIL(c.label);
  }
}

// A landing leaves the foot-height mode, the height offset remembered (here, with no skeleton, the
// feet are at the offset and it stays); in the air the mode and the remembered offset stay.
QT_TEST(MovementUpdate, ALandingLeavesTheFootHeightMode) {
  struct Case {
    const char* label;
    bool floor;
    bool grounded;
    s32 foot_mode;
    f32 remembered;
  } cases[] = {
      {"landing on a floor", true, true, 0, 0.5f},
      {"still in the air", false, false, 1, 0.25f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(0, -0.45f, 0));  // the reference point 0.05 over the floor
    if (c.floor) qt::GiveChunkFloor(k.o.context->chunk, 0.0f, 0x00100010u);
    k.x->foot_mode = 1;
    k.x->foot_mode_seconds = 0.0f;
    k.x->height_offset = 0.5f;
    k.x->remembered_height_offset = 0.25f;
    k.x->velocity = P(0, -2, 0);
    FUN_00130268_n32(k.x, 0, 0.1f);
    if (((k.b->state & 0x4) != 0) != c.grounded || k.x->foot_mode != c.foot_mode ||
        k.x->remembered_height_offset != c.remembered || k.x->height_offset != 0.5f)
      QT_FAIL(c.label);
  }
}

namespace {

// A foot of the character's skeleton: key point `entry` at height `y`, its Z axis's height `zy`.
struct Foot {
  u32 entry;
  f32 y, zy;
};

// Key point `entry` of the character's skeleton, bound (its local key point word set) or not.
KeyPointTransform* KeyPoint(Walker& k, u32 entry, const Vector4& at, bool bound) {
  qt::SetKeyPointPose(k.o.context, entry, at, P(0, 0, 1));
  const auto* animator = GuestPointer<const OgiAnimator>(CharacterAnimator(k.x));
  auto* key = GuestPointer<KeyPointTransform>(TableEntry(animator->key_points, entry));
  key->local = bound ? 1u : 0u;
  return key;
}

}  // namespace

// The lowest foot height: the least of entries 0 and 5's heights and entries 6 and 7's raised by
// 0.45 of their Z axis's height, less the position's height and the body height offset; 0 when the
// skeleton has none of the four (or no skeleton). The products below are exact: 0.45 to the bit.
QT_TEST(MovementUpdate, TheLowestFootHeight) {
  const f32 reach = gm::Bits(0x3EE66666u);  // 0.45
  struct Case {
    const char* label;
    f32 at_y, offset;
    Foot feet[4];
    u32 count;
    f32 height;
  } cases[] = {
      {"no skeleton: 0", 2.0f, 0.5f, {}, 0, 0.0f},
      {"none of the four: 0", 2.0f, 0.5f, {{1, -5.0f, 0.0f}, {8, -5.0f, 0.0f}}, 2, 0.0f},
      {"entry 5 below entry 0, less the position and offset", 2.0f, 0.5f,
       {{0, 4.0f, 0.0f}, {5, 3.0f, 1.0f}}, 2, 0.5f},
      {"entry 0 the lowest, entries 1, 4 and 8 no feet", 0.0f, 0.0f,
       {{0, 1.0f, 0.0f}, {1, -5.0f, 0.0f}, {4, -5.0f, 0.0f}, {8, -5.0f, 0.0f}}, 4, 1.0f},
      {"entry 6 reaches 0.45 down its Z axis", 0.0f, 0.0f, {{0, 1.0f, 0.0f}, {6, 0.0f, -1.0f}}, 2,
       -reach},
      {"entry 7 reaches 0.45 up its Z axis", 0.0f, 0.0f, {{0, 1.0f, 0.0f}, {7, 0.0f, 1.0f}}, 2,
       reach},
      {"the lowest found first", 0.0f, 0.0f, {{5, -1.0f, 0.0f}, {7, 2.0f, 0.0f}}, 2, -1.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(0, c.at_y, 0));
    k.x->height_offset = c.offset;
    for (u32 i = 0; i < c.count; ++i) {
      const Foot& f = c.feet[i];
      qt::SetKeyPointPose(k.o.context, f.entry, P(0, f.y, 0), Vector4{0.0f, f.zy, 0.0f, 0.0f});
    }
    const f32 height = FUN_0012fa90(k.x);
    if (gm::BitsOf(height) != gm::BitsOf(c.height)) QT_FAIL(c.label);
  }
}

// The body box fit: the translations of the skeleton's bound key points 0 to 10, taken into the
// character's frame, become its collision box, and its world box follows the place; a character
// of type 5, or one with no bound key point among the eleven, keeps its box.
QT_TEST(MovementUpdate, TheBodyBoxFitsTheBoundKeyPoints) {
  struct Case {
    const char* label;
    s32 type;
    bool bound;  // key points 0 and 10 bound
    s32 result;
    Vector4 min, max;  // the world box after
    bool skeleton = true;
  } cases[] = {
      {"key points 0 and 10 bound", 0, true, 1, P(9, 1, -1), P(11, 2, 1)},
      {"no bound key point: the box kept", 0, false, 0, P(-7, -7, -7), P(7, 7, 7)},
      {"type 5: the box kept", 5, true, 0, P(-7, -7, -7), P(7, 7, 7)},
      {"no skeleton: the box kept", 0, true, 0, P(-7, -7, -7), P(7, 7, 7), false},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.type, P(10, 0, 0));
    if (c.skeleton) {
      KeyPoint(k, 0, P(9, 2, -1), c.bound);
      KeyPoint(k, 10, P(11, 1, 1), c.bound);
      KeyPoint(k, 4, P(0, -9, 0), false);   // not bound: left out
      KeyPoint(k, 11, P(30, 30, 30), true);  // past the eleven
    }
    CollisionInformation* info = &k.o.context->collision;
    *WorldBox(info) = BoundingBox{P(-7, -7, -7), P(7, 7, 7)};
    *LocalBox(info) = BoundingBox{P(-3, -3, -3), P(3, 3, 3)};
    const s32 result = FUN_00139510(k.x);
    const BoundingBox box = *WorldBox(info);
    const bool same = box.min.x == c.min.x && box.min.y == c.min.y && box.min.z == c.min.z &&
                      box.max.x == c.max.x && box.max.y == c.max.y && box.max.z == c.max.z;
    // Only the hull and the world box change: the instance's own local box is not written.
    const bool local_kept = LocalBox(info)->min.x == -3.0f && LocalBox(info)->max.y == 3.0f;
    if (result != c.result || !same || !local_kept) QT_FAIL(c.label);
  }

  // The step dispatcher fits the box before it steps.
  Walker k = NewWalker(0, P(10, 0, 0));
  KeyPoint(k, 0, P(9, 2, -1), true);
  KeyPoint(k, 10, P(11, 1, 1), true);
  CollisionInformation* info = &k.o.context->collision;
  *WorldBox(info) = BoundingBox{P(-7, -7, -7), P(7, 7, 7)};
  const Vector4 move = P(0, 0, 0);
  f32 total = 0.0f;
  FUN_0012fd08_n32(k.x, k.b, &move, &total, 0, 0.1f, 0.0f);
  QT_EXPECT_EQ(WorldBox(info)->min.x, 9.0f);
  QT_EXPECT_EQ(WorldBox(info)->max.y, 2.0f);
}

// The body height offset after a step taken without landing and out of the foot-height mode (in
// the air, with no move): when a height offset is remembered, the offset is lowered to the feet
// (the lowest foot's height over the position) when the remembered one lies above them, which then
// becomes the remembered one; an offset left below 0 is raised back to 0 and nothing remembered.
// The offset's changes move the position the opposite way. In the foot-height mode nothing changes
// but the lift correction the stepper makes (the lowest foot height, cut to -0.1).
QT_TEST(MovementUpdate, TheBodyHeightSettlesToTheFeet) {
  constexpr f32 kNoFoot = -100.0f;
  struct Case {
    const char* label;
    s32 foot_mode;
    f32 offset, remembered, foot_y;  // foot_y: key point 0's height (kNoFoot: no skeleton)
    f32 offset_after, remembered_after, y_after;  // y_after kNoFoot: not read
  } cases[] = {
      {"lowered to the feet 0.25 over the position", 0, 0.5f, 0.5f, 2.25f, 0.25f, 0.25f, 2.25f},
      {"in the foot-height mode: kept, the stepper's lift correction of -0.1 made", 1, 0.5f, 0.5f,
       2.25f, 0.4f, 0.5f, kNoFoot},
      {"nothing remembered: a negative offset kept", 0, -0.25f, 0.0f, kNoFoot, -0.25f, 0.0f, 2.0f},
      {"the feet above the remembered offset: kept", 0, 0.5f, 0.25f, 2.5f, 0.5f, 0.25f, 2.0f},
      {"a negative offset raised back to 0", 0, -0.25f, 0.5f, kNoFoot, 0.0f, 0.0f, 1.75f},
      {"an offset of 0 stays, its remembered one kept", 0, 0.0f, 0.5f, 3.0f, 0.0f, 0.5f, 2.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, P(0, 2, 0));
    if (c.foot_y != kNoFoot) qt::SetKeyPointPose(k.o.context, 0, P(0, c.foot_y, 0), P(0, 0, 1));
    k.x->foot_mode = c.foot_mode;
    k.x->height_offset = c.offset;
    k.x->remembered_height_offset = c.remembered;
    const Vector4 move = P(0, 0, 0);
    f32 total = 0.0f;
    FUN_0012fd08_n32(k.x, k.b, &move, &total, 0, 0.1f, 0.0f);
    if (gm::Abs(k.x->height_offset - c.offset_after) > 1e-6f ||
        k.x->remembered_height_offset != c.remembered_after ||
        (c.y_after != kNoFoot && k.o.context->place->position.y != c.y_after))
      QT_FAIL(c.label);
  }
}

// A slide's state lasts longer by min(u, 1) x dt in ticks, u being 3.5 over the last surface's
// traction (0 without one), with the rise over the horizontal move times -4 added going down a
// move longer than 0.001; only while sliding or ending a slide with the action-2 pressure held.
QT_TEST(MovementUpdate, ASlideLastsLongerOnLowTractionAndDownhill) {
  struct Case {
    const char* label;
    u32 state;
    f32 pressure;
    bool surface;  // the last surface, of traction 14
    Vector4 move;
    s32 longer;  // ticks
  } cases[] = {
      {"sliding on traction 14: a quarter", 5, 1.0f, true, P(0.5f, 0, 0), 25},
      {"ending a slide", 6, 0.5f, true, P(0.5f, 0, 0), 25},
      {"not sliding", 4, 1.0f, true, P(0.5f, 0, 0), 0},
      {"past the slide's states", 7, 1.0f, true, P(0.5f, 0, 0), 0},
      {"the pressure let go", 5, 0.0f, true, P(0.5f, 0, 0), 0},
      {"no last surface", 5, 1.0f, false, P(0.5f, 0, 0), 0},
      {"downhill: a quarter more", 5, 1.0f, true, P(0.5f, -0.03125f, 0), 50},
      {"downhill with no last surface", 5, 1.0f, false, P(0.5f, -0.03125f, 0), 25},
      {"downhill steeply: at most the step's time", 5, 1.0f, true, P(0.5f, -0.25f, 0), 100},
      {"down a slope of 1 in 4: at most the step's time", 5, 1.0f, true, P(0.5f, -0.125f, 0),
       100},
      {"uphill: nothing more", 5, 1.0f, true, P(0.5f, 0.03125f, 0), 25},
      {"a drop along a move of 0.001 or less: nothing more", 5, 1.0f, true,
       P(0.0005f, -0.25f, 0), 25},
      // The move made comes out a unit or two of the float short, its horizontal length one more.
      {"a drop along a move of exactly 0.001: nothing more", 5, 1.0f, true,
       P(gm::Bits(0x3A831271u), -0.25f, 0), 25},
      {"a drop along a move just over 0.001: at most the step's time", 5, 1.0f, true,
       P(gm::Bits(0x3A831273u), -0.25f, 0), 100},
  };
  CollisionSurface* surface = CollisionSurfaceAt(4);
  const f32 was = surface->physical[0];
  surface->physical[0] = 14.0f;
  qr::guest::TicksToTime() = 1000.0f;
  for (const Case& c : cases) {
    Walker k = NewWalker();
    auto* crouch = static_cast<CrouchPart*>(k.x->crouch_part);
    QT_ASSERT_TRUE(crouch != nullptr);
    crouch->state = (crouch->state & ~0xFFu) | c.state;
    crouch->duration = 7;
    k.x->input.action[2] = c.pressure;
    k.x->surface = c.surface ? surface : nullptr;
    f32 total = 0.0f;
    FUN_0012fd08_n32(k.x, k.b, &c.move, &total, 0, 0.1f, 0.0f);
    if (crouch->duration != 7 + c.longer) QT_FAIL(c.label);
  }
  surface->physical[0] = was;
}

// The stalled rise's thresholds to the bit, on steps of power-of-two times under a ceiling that
// leaves no room to rise: a speed above 0.01 (the stepper keeps the speed of a rise of 0.1 or
// less) and a rise asked above 1e-5 turn into the fall of dt x -150.
QT_TEST(MovementUpdate, TheStalledRiseAtItsThresholds) {
  struct Case {
    const char* label;
    u32 speed;  // the vertical speed's bits
    f32 scale, dt;
    bool falls;
  } cases[] = {
      {"rising at 0.01: no fall", 0x3C23D70Au, 1.0f, 1.0f / 64, false},
      {"rising just over 0.01: falls", 0x3C23D70Bu, 1.0f, 1.0f / 64, true},
      {"a rise of 1e-5 asked: no fall", 0x3727C5ACu, 2048.0f, 1.0f / 2048, false},
      {"a rise just over 1e-5 asked: falls", 0x3727C5ADu, 2048.0f, 1.0f / 2048, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    qt::AddWorldBox(k.o.context->chunk, P(-5, 0.4f, -5), P(5, 2, 5), 0x00100010u);
    k.x->foot_mode = 1;
    k.x->foot_mode_seconds = 0.2f;
    const f32 vy = gm::Bits(c.speed) * c.scale;
    k.x->velocity = P(0, vy, 0);
    const Vector4 move = P(0, vy * c.dt, 0);
    f32 total = 0.0f;
    FUN_0012fd08_n32(k.x, k.b, &move, &total, 0, c.dt, 0.0f);
    if (k.x->velocity.y != (c.falls ? c.dt * -150.0f : vy)) QT_FAIL(c.label);
  }
}

// The follower's speed is its follow point less its own position before the step, over the step's
// time, and its heading is taken against its leader's facing as it is now (a turn since the matrix
// was last brought up to date counts); with no time passed the speed is 0.
QT_TEST(MovementUpdate, TheFollowersSpeedAndHeading) {
  struct Case {
    const char* label;
    bool turned;  // the leader turned a quarter to face +x, its matrix not yet brought up to date
    Vector4 own, target;
    f32 dt;
    u32 gait, next, event;
  } cases[] = {
      {"ahead along the leader's facing: at a speed of 1, no turn", false, P(1, 0, 0),
       P(1, 0, 0.5f), 0.5f, 1, 1, 12},
      {"back against the leader's facing: turning", false, P(1, 0, 0), P(1, 0, -0.5f), 0.5f, 1,
       4, 13},
      {"along the turned leader's facing: no turn", true, P(1, 0, 0), P(1.5f, 0, 0), 0.5f, 1, 1,
       12},
      {"no time, in the turning gait: no speed, so it stops", false, P(1, 0, 0), P(1, 0, 0.5f),
       0.0f, 4, 1, 12},
  };
  const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
  for (const Case& c : cases) {
    Walker leader = NewWalker(0, P(5, 0, -5));
    if (c.turned) leader.o.context->place->TurnTo(&quarter);
    Walker follower = NewWalker(0, c.own);
    QT_ASSERT_EQ(CharacterAgent_Link(leader.x, follower.x), 1);
    follower.b->requests = 0x400000;
    auto* link = static_cast<CoopLink*>(follower.x->coop_link);
    link->target = c.target;
    link->flags = (link->flags & ~0xF0u) | (c.gait << 4);
    u32 queued[32];
    const u32 before = qt::QueuedSlots(follower.o.context, queued, 32);
    FUN_00130268_n32(follower.x, 0, c.dt);
    const Vector4 at = follower.o.context->place->position;
    if (((link->flags >> 4) & 0xFu) != c.next || EventAfter(follower, before) != c.event ||
        at.x != c.target.x || at.z != c.target.z || at.w != 1.0f)
      QT_FAIL(c.label);
  }
}
