// The character's frame on kit characters of every type standing in a kit chunk, under rounding
// toward zero: the four frame kinds and what each runs (inputs consumed, landing check, probe),
// the ground snap's conditions, the ride's step in place of the movement, the speed clamp at 60,
// the spin step's motion modes, the ground probe on a floor and without one, and the frame run by
// the character's instance node update. The landing check is the product's: every scene tracks a
// fall, so the check runs the fall check, whose creation helper's update the kit records.
#include "game/character/part_machine.h"

#include "game/animation/joint_nodes.h"
#include "game/character/joint_motion_part.h"
#include "game/camera/camera_nodes.h"
#include "game/camera/follow_node.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/spin_part.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_information.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

constexpr u32 kGroundBelow = 0x1000u;
constexpr u32 kOnGround = 0x4u;
constexpr u32 kFallTracked = 0x20u;
constexpr f32 kUnprobed = 999.0f;
constexpr u32 kNoSpinPending = 4;  // the spin part's pending nibble when nothing waits
constexpr u32 kSubStateNoRequest = 14;  // the sub-state part's request nibble when nothing waits

struct Scene {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
  Body* body;
  TimeClock clock;
};

// A character of `type` at (1, 3, 2) in an empty kit chunk, active, with a turn and a move input,
// a squeeze of 2 and a probe point that no probe wrote.
Scene NewScene(s32 type) {
  Scene s{qt::NewCharacter(type), nullptr, nullptr, TimeClock{1, 1000, 1}};
  s.c = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.body = CharacterBody(s.c);
  const Vector4 at{1.0f, 3.0f, 2.0f, 1.0f};
  s.o.context->place->MoveTo(&at);
  s.o.context->flags |= 0x10u;
  s.c->height_offset = 0.0f;
  s.c->squeeze = 2;
  s.c->input.turn = 0.5f;
  s.c->input.move_z = 0.5f;
  s.c->input.move_x = -0.5f;
  s.c->probe_point = Vector4{kUnprobed, kUnprobed, kUnprobed, 1.0f};
  s.body->state |= kFallTracked;
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  qt::ClearCalls();
  return s;
}

bool InputsZeroed(const Scene& s) {
  return s.c->input.turn == 0.0f && s.c->input.move_z == 0.0f && s.c->input.move_x == 0.0f;
}
bool Probed(const Scene& s) { return s.c->probe_point.y != kUnprobed; }
// The landing check ran: the tracked fall's check ran its creation helper update.
u32 LandingChecks() { return qt::Calls("FUN_00140908"); }

void RecordRideStep(VehicleBase* ride, f32 dt) { qt::NeighbourCall("RideStep", 0, ride, gm::BitsOf(dt)); }
// The ride's sphere (its focus point and radius) far from everything; its bounds a point.
void RideFocus(VehicleBase*, Vector4* out, f32* radius) {
  *out = Vector4{1000.0f, 1000.0f, 1000.0f, 1.0f};
  *radius = 0.5f;
}
void RideBounds(VehicleBase*, Vector4* min, Vector4* max) {
  *min = *max = Vector4{1000.0f, 1000.0f, 1000.0f, 1.0f};
}
s32 RideAnswersZero(VehicleBase*) { return 0; }
s32 RideVelocity(VehicleBase*, Vector4* out) {
  *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return 1;
}

// A main ride (its flag as every ride constructor but the passenger seat's stores it), or with
// `flags` 0 a passenger's seat.
VehicleBase* GiveRide(Scene& s, u32 flags = kMainRide) {
  auto* ride = qt::NewRecord<VehicleBase>();
  ride->ride_flags = flags;
  ride->table = qt::ClassTable::New(18)
                    .Entry(ride_slot::kStep, &RecordRideStep)
                    .Entry(ride_slot::kGetFocusPoint, &RideFocus)
                    .Entry(ride_slot::kGetBounds, &RideBounds)
                    .Entry(ride_slot::kGetVelocity, &RideVelocity)
                    .Entry(ride_slot::kGetRideKind, &RideAnswersZero)
                    .Entry(ride_slot::kKeepsGun, &RideAnswersZero)
                    .Entry(ride_slot::kAllowsCameraLook, &RideAnswersZero)
                    .address();
  s.c->vehicle = GuestAddress(ride);
  return ride;
}

}  // namespace

// Every type runs a full frame: the squeeze lowered, the contact cache's box placed around it, the
// probe, the landing check, the inputs consumed and the integer and float claims released.
// Type 5 alone touches the instances its hulls meet (a box of kind 0x2000 about it is told).
// Every type is hurt by a particle sphere about its raised position (1 above it): a hit of 1 of
// kind 8.
QT_TEST(PartMachine, FullFrameOfEveryType) {
  qr::guest::GameControllerCopy3() = 0;  // no game state that ignores hits
  for (s32 type = 0; type <= 5; ++type) {
    Scene s = NewScene(type);
    qt::PutParticleSphere(Vector4{1.0f, 4.0f, 2.0f, 1.0f});
    s.body->state = (s.body->state & ~(0xFFu << 6)) | (100u << 6);  // a health of 100
    const BoundingBox hull{Vector4{-0.5f, 0.0f, -0.5f, 1.0f}, Vector4{0.5f, 1.8f, 0.5f, 1.0f}};
    qt::GiveModelHulls(s.o.context, &hull, 1);
    InstanceContext* beside =
        qt::NewKindsBox(s.o.context->chunk, Vector4{-2.0f, -2.0f, -2.0f, 1.0f}, Vector4{4.0f, 6.0f, 5.0f, 1.0f}, 0x2000u);
    s.body->requests |= kIntegerClaim | kFloatClaims;
    FUN_00137ab0(s.c, &s.clock);
    qt::PostedObjectEvent told[4];
    const bool touched = qt::PostedObjectEvents(beside, told, 4) != 0;
    const bool ok = s.c->squeeze == 1 && Probed(s) && LandingChecks() == 1 &&
                    qt::CallArg("FUN_00140908", 0, 0) == GuestAddress(s.c) && InputsZeroed(s) &&
                    (s.body->requests & (kIntegerClaim | kFloatClaims)) == 0 &&
                    s.c->contacts.region_min.x < 1.0f && s.c->contacts.region_max.x > 1.0f &&  // the cache box
                    touched == (type == 5) && s.c->common.base.damage.kind == 8 && s.c->common.base.damage.valid == 1 &&
                    ((s.body->state >> 6) & 0xFFu) == 99u;
    const char* const labels[] = {"type 0", "type 1", "type 2", "type 3", "type 4", "type 5"};
    if (!ok) QT_FAIL(labels[type]);
  }
  qr::guest::ParticleSphereEmitterCount() = 0;
}

// A full frame touches the scenery about the character (a box instance of kind 0x4000 around it):
// through the touch sphere as made, through the hit boxes (the standing hull of an unlinked
// character) in mode 6, where the sphere does not touch. The character's touch operation is told.
QT_TEST(PartMachine, FullFrameTouchesTheScenery) {
  struct Case {
    const char* label;
    u32 mode;
    u32 kinds;
    bool swinging;  // a follower half way through a swing (its box swung from key point 0)
  } cases[] = {
      {"the touch sphere", 0, 0x4000u, false},
      {"the hit boxes in mode 6", 6, 0x4000u, false},
      {"the swing of a follower", 0, 0x1000u, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(1);
    if (k.mode != 0) SetModeOf(s.c, k.mode);
    if (k.swinging) {
      qt::SetKeyPointPose(s.o.context, 0, Vector4{1.0f, 3.0f, 2.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
      auto* link = qt::NewRecord<CoopLink>();
      link->flags = 2;
      link->swing_seconds = 0.5f;
      link->follower = AddReference(qt::NewContext(nullptr));
      s.c->coop_link = link;
      s.body->requests |= kPoseFollower;
    }
    qt::RecordCharacterTouchesAndDamage(&s.c->common.base);
    InstanceContext* scenery = qt::NewKindsBox(s.o.context->chunk, Vector4{-3.0f, -3.0f, -3.0f, 1.0f},
                                               Vector4{5.0f, 8.0f, 6.0f, 1.0f}, k.kinds);
    qt::ClearCalls();
    FUN_00137ab0(s.c, &s.clock);
    bool told = false;
    for (u32 n = 0; n < qt::Calls("CharacterTouch"); ++n)
      told = told || qt::CallArg("CharacterTouch", n, 0) == GuestAddress(scenery);
    if (!told) QT_FAIL(k.label);
  }
}

// Type 4 has no parts: each absent part's step still clears its pose flags (the crouch's 0x1 and
// 0x200, the jump's phases 0x2, 0x4, 0x80 and 0x100, the sub-state part's 0x10, the gun's 0x20,
// the spin's 0x40, the walk's 0x400, 0x800 and 0x1000), and movement, look, the touches, the probe
// and the clamp run.
QT_TEST(PartMachine, TypeFourFullFrameWithoutParts) {
  Scene s = NewScene(4);
  QT_EXPECT_EQ(s.c->crouch_part, nullptr);
  QT_EXPECT_EQ(s.c->spin_part, nullptr);
  s.body->requests |= 0x1FF7u;
  s.c->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  s.body->vectors[0] = Vector4{5.0f, 5.0f, 5.0f, 5.0f};  // a push of the last frame
  // The game's zero vector is the data image's default box corner with w 1: a corner of the
  // test's own shows the push taken from there.
  *GuestPointer<Vector4>(qr::guest::kDefaultBbox) = Vector4{0.0f, -0.0f, 0.0f, 7.0f};
  FUN_00137ab0(s.c, &s.clock);
  QT_EXPECT_EQ(s.body->requests & 0x1FF7u, 0u);
  QT_EXPECT_TRUE(Probed(s));
  QT_EXPECT_EQ(s.c->state & kGroundBelow, 0u);  // nothing under it
  QT_EXPECT_TRUE(InputsZeroed(s));
  const Vector4& push = s.body->vectors[0];
  QT_EXPECT_BITS(push.x, 0u);
  QT_EXPECT_BITS(push.y, 0x80000000u);
  QT_EXPECT_BITS(push.z, 0u);
  QT_EXPECT_BITS(push.w, 0x3F800000u);
}

// The frame kind: disabled wins over 0x8000; the reduced frame by the body's bit, an inactive
// instance or the instance's model node (class 1) holding it (bit 0 of its byte 139); only full and
// disabled frames consume the inputs, run the landing check, release the integer and float claims
// and reset the push vector, only the full frame probes. Every
// kind steps the state latch (a pending request made current) and the trigger tracking (the follow
// camera's choice of this frame moved to the last), all but the 0x8000 frame the joint motion (its
// part joins the animation).
QT_TEST(PartMachine, FrameKinds) {
  constexpr s32 kNoModelNode = -1;
  // The look: the full frame's step takes this frame's look point (none: the origin), the disabled
  // frame's brings the pitch toward 0; the other frames leave both.
  enum class Look { kAims, kRelaxes, kKept };
  struct Case {
    const char* label;
    u32 state;
    u32 body_events;
    bool inactive;
    s32 hold;  // bytes 138, 139 and 140 of the model node: (hold >> 8) & 1, hold & 0xFF, (hold >> 8) & 1
    bool consumes;
    bool probes;
    bool joins;
    Look look;
  } cases[] = {
      {"full", 0, 0, false, kNoModelNode, true, true, true, Look::kAims},
      {"disabled", 0x4000, 0, false, kNoModelNode, true, false, true, Look::kRelaxes},
      {"disabled and 0x8000: disabled", 0xC000, 0, false, kNoModelNode, true, false, true, Look::kRelaxes},
      {"0x8000", 0x8000, 0, false, kNoModelNode, false, false, false, Look::kKept},
      {"reduced by the body", 0, 0x100000, false, kNoModelNode, false, false, true, Look::kKept},
      {"reduced: the instance is not active", 0, 0, true, kNoModelNode, false, false, true, Look::kKept},
      {"reduced: the model node holds it", 0, 0, false, 0x001, false, false, true, Look::kKept},
      {"full: the model node's byte 139 without bit 0, its neighbours 1", 0, 0, false, 0x1FE, true, true, true,
       Look::kAims},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(0);
    qr::guest::TimeToTicks() = 0.1f;  // a frame of 0.1 s
    s.c->state = (s.c->state & ~0xF0FFu) | k.state;  // state code 0 requested
    s.c->state_stamp = 7;
    s.body->base.events |= k.body_events;
    if (k.inactive) s.o.context->flags &= ~0x10u;
    if (k.hold != kNoModelNode) {
      u8* model = reinterpret_cast<u8*>(qt::AddKitNode(s.o.context, 1, 320));
      model[138] = model[140] = static_cast<u8>((k.hold >> 8) & 1);
      model[139] = static_cast<u8>(k.hold & 0xFF);
    }
    auto* follow = reinterpret_cast<FollowNode*>(qt::AddKitNode(s.o.context, 22, sizeof(FollowNode)));
    FollowCamera* choice = &follow->camera;
    auto* chosen = qt::NewRecord<CameraNode>();
    choice->current = chosen;
    auto* joints = static_cast<JointMotionPart*>(s.c->joint_motion_part);
    auto* look = static_cast<LookController*>(s.c->look_part);
    look->registered = 1;
    look->point = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    look->pitch = 1.0f;
    s.body->requests |= kIntegerClaim | kFloatClaims;
    s.body->vectors[0] = Vector4{5.0f, 5.0f, 5.0f, 5.0f};  // a push of the last frame
    qt::ClearCalls();
    FUN_00137ab0(s.c, &s.clock);
    const bool released =
        (s.body->requests & (kIntegerClaim | kFloatClaims)) == 0 && s.body->vectors[0].x != 5.0f;
    const bool aimed = look->point.x == 0.0f && look->point.w == 1.0f;
    const bool relaxed = look->pitch < 1.0f;
    const bool look_ok = k.look == Look::kAims      ? aimed
                         : k.look == Look::kRelaxes ? relaxed && !aimed
                                                    : !relaxed && !aimed;
    const bool landed = LandingChecks() == 1;
    const bool latched = (s.c->state & 0xF0u) == 0x30u && s.c->state_stamp == 1000u;
    const bool tracked = choice->previous == chosen && choice->current == nullptr;
    const bool ok = InputsZeroed(s) == k.consumes && landed == k.consumes && released == k.consumes &&
                    Probed(s) == k.probes && s.c->squeeze == 1 && (joints->registered != 0) == k.joins &&
                    latched && tracked && look_ok;
    if (!ok) QT_FAIL(k.label);
  }
}

// The 0x8000 frame fits the collision box to the skeleton: the bound joints 0 to 10 in the
// instance's own frame (the character at (1, 3, 2)); an unbound joint and joint 11 count for nothing.
QT_TEST(PartMachine, TheBodyBoxFrameFitsTheBoxToTheJoints) {
  constexpr f32 kUlps = 1e-5f;
  Scene s = NewScene(0);
  s.c->state = (s.c->state & ~0xF0FFu) | 0x8000u;
  auto bind = [&](u32 index, const Vector4& at) {
    qt::SetKeyPointPose(s.o.context, index, at, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    const auto* animator = GuestPointer<const OgiAnimator>(CharacterAnimator(s.c));
    const auto* table = GuestPointer<const AnimatorTable>(animator->key_points);
    return GuestPointer<KeyPointTransform>(GuestPointer<const u32>(table->entries)[index]);
  };
  for (u32 i = 1; i < 10; ++i) bind(i, Vector4{1.0f, 4.0f, 2.0f, 1.0f})->local = 1;
  bind(0, Vector4{0.0f, 3.0f, 2.5f, 1.0f})->local = 1;
  bind(10, Vector4{2.0f, 5.0f, 4.0f, 1.0f})->local = 1;
  bind(3, Vector4{-9.0f, -9.0f, -9.0f, 1.0f})->local = 0;  // unbound
  bind(11, Vector4{9.0f, 9.0f, 9.0f, 1.0f})->local = 1;    // past the box's joints
  FUN_00137ab0(s.c, &s.clock);
  // The new box hull placed at (1, 3, 2): the world box (-1, 0, 0) to (1, 2, 2) about it.
  const BoundingBox* box = WorldBox(&s.o.context->collision);
  QT_EXPECT_NEAR(box->min.x, 0.0f, kUlps);
  QT_EXPECT_NEAR(box->min.y, 3.0f, kUlps);
  QT_EXPECT_NEAR(box->min.z, 2.0f, kUlps);
  QT_EXPECT_NEAR(box->max.x, 2.0f, kUlps);
  QT_EXPECT_NEAR(box->max.y, 5.0f, kUlps);
  QT_EXPECT_NEAR(box->max.z, 4.0f, kUlps);
}

// The ground snap runs only in state code 2 and never for type 4 (in the empty chunk it finds no
// floor and clears the body's on-ground bit); a disabled frame that skips the movement keeps the
// bit otherwise. It sweeps from 2 above the feet (at 3) to 20 below them: a floor 1.5 above is
// landed on, one 2.5 above already meets the hull at the start (the character is lifted by 2), one
// 19.5 below is landed on, one 20.5 below is out of reach (the character stays at 3).
QT_TEST(PartMachine, GroundSnapByStateAndType) {
  constexpr f32 kNoFloor = 1000.0f;
  struct Case {
    const char* label;
    s32 type;
    u32 code;
    f32 floor;
    bool on_ground;  // after the frame; it starts on the ground only where there is no floor
    f32 y;           // the feet after the frame
  } cases[] = {{"type 0, code 2", 0, 2, kNoFloor, false, 3.0f},
               {"type 5, code 2", 5, 2, kNoFloor, false, 3.0f},
               {"type 0, code 1", 0, 1, kNoFloor, true, 3.0f},
               {"type 0, code 3", 0, 3, kNoFloor, true, 3.0f},
               {"type 4, code 2", 4, 2, kNoFloor, true, 3.0f},
               {"a floor 1.5 above the feet, under the lift", 0, 2, 4.5f, true, 4.5f},
               {"a floor 2.5 above the feet, over the lift", 0, 2, 5.5f, true, 5.0f},
               {"a floor 19.5 below the feet, in reach", 0, 2, -16.5f, true, -16.5f},
               {"a floor 20.5 below the feet, out of reach", 0, 2, -17.5f, false, 3.0f}};
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    s.c->state = (s.c->state & ~0xC00Fu) | 0x4000u | k.code;
    reinterpret_cast<u8*>(s.c)[51] |= 0x02;  // no movement update in the disabled frame
    if (k.floor == kNoFloor) {
      s.body->state |= kOnGround;
    } else {
      qt::GiveChunkFloor(s.o.context->chunk, k.floor, 0x00100010u);
      s.body->state &= ~kOnGround;
    }
    FUN_00137ab0(s.c, &s.clock);
    if (((s.body->state & kOnGround) != 0) != k.on_ground) QT_FAIL(k.label);
    QT_EXPECT_NEAR(s.o.context->place->position.y, k.y, 0.004f);
  }
}

// While riding the ride's step runs with the frame's seconds in full and disabled frames, and
// neither the landing check nor the co-op link update does.
QT_TEST(PartMachine, RidingStepsTheRide) {
  const u32 states[] = {0u, 0x4000u};  // a full frame, a disabled one
  for (u32 state : states) {
    Scene s = NewScene(4);
    s.c->state = (s.c->state & ~0xC000u) | state;
    VehicleBase* ride = GiveRide(s);
    const Vector4 before = s.o.context->place->position;
    FUN_00137ab0(s.c, &s.clock);
    QT_EXPECT_EQ(qt::Calls("RideStep"), 1u);
    QT_EXPECT_EQ(qt::CallArg("RideStep", 0, 0), u64(GuestAddress(ride)));
    QT_EXPECT_EQ(u32(qt::CallArg("RideStep", 0, 1)), gm::BitsOf(qr::guest::TimeToTicks() * 1.0f));
    QT_EXPECT_EQ(LandingChecks(), 0u);
    QT_EXPECT_EQ(s.o.context->place->position.x, before.x);  // no movement update
    QT_EXPECT_TRUE(InputsZeroed(s));
  }
}

// A passenger's seat (the partner of a two-person ride: no main-ride flag) has no step: its
// driver's ride places it. Riding one, the partner's full and disabled frames step nothing and run
// no movement update.
QT_TEST(PartMachine, APassengersSeatIsNotStepped) {
  const u32 states[] = {0u, 0x4000u};
  for (u32 state : states) {
    Scene s = NewScene(4);
    s.c->state = (s.c->state & ~0xC000u) | state;
    GiveRide(s, 0);
    const Vector4 before = s.o.context->place->position;
    FUN_00137ab0(s.c, &s.clock);
    QT_EXPECT_EQ(qt::Calls("RideStep"), 0u);
    QT_EXPECT_EQ(LandingChecks(), 0u);
    QT_EXPECT_EQ(s.o.context->place->position.x, before.x);
    QT_EXPECT_TRUE(InputsZeroed(s));
  }
}

// The full frame's clamp: a speed of exactly 60 is kept bit for bit, a faster one scaled to 60.
// Riding keeps the movement update out of the velocity.
QT_TEST(PartMachine, SpeedClampAtSixty) {
  struct Case {
    const char* label;
    Vector4 v;
    bool scaled;
  } cases[] = {
      {"60 along x", {60.0f, 0.0f, 0.0f, 1.0f}, false},
      {"60 as (0, 36, 48)", {0.0f, 36.0f, 48.0f, 1.0f}, false},
      {"just above 60", {60.0001f, 0.0f, 0.0f, 1.0f}, true},
      {"120 as (0, 72, 96)", {0.0f, 72.0f, 96.0f, 1.0f}, true},
      {"120 along x", {120.0f, 0.0f, 0.0f, 1.0f}, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(4);
    GiveRide(s);
    s.c->velocity = k.v;
    FUN_00137ab0(s.c, &s.clock);
    const Vector4& v = s.c->velocity;
    bool ok;
    if (k.scaled) {
      const f32 length = gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      ok = gm::Abs(length - 60.0f) < 1e-3f && v.x * k.v.y == v.y * k.v.x && v.w == 1.0f;
    } else {
      ok = gm::BitsOf(v.x) == gm::BitsOf(k.v.x) && gm::BitsOf(v.y) == gm::BitsOf(k.v.y) &&
           gm::BitsOf(v.z) == gm::BitsOf(k.v.z);
    }
    if (!ok) QT_FAIL(k.label);
  }
}

// The spin step writes the mode back from before the step: a spin part spinning (alone or linked)
// turns 3 into 6, an idle or recovering one turns 6 into 3, and every other mode passes unchanged
// (the sliding modes 8 and 12 are the crouch part's, which runs before it). Riding keeps the
// movement update and the co-op link out of the mode.
QT_TEST(PartMachine, SpinStepMotionModes) {
  struct Case {
    const char* label;
    u32 spin;  // the spin part's state
    u32 before;
    u32 after;
  } cases[] = {{"idle: 6 becomes 3", kSpinIdle, 6, 3},
               {"idle: 3 stays", kSpinIdle, 3, 3},
               {"idle: 0 stays", kSpinIdle, 0, 0},
               {"idle: 9 stays", kSpinIdle, 9, 9},
               {"idle: 13 stays", kSpinIdle, 13, 13},
               {"spinning: 3 becomes 6", kSpinAlone, 3, 6},
               {"spinning: 6 stays", kSpinAlone, 6, 6},
               {"spinning: 9 stays", kSpinAlone, 9, 9},
               {"spinning linked: 3 becomes 6", kSpinLinked, 3, 6},
               {"recovering: 6 becomes 3", kSpinRecovering, 6, 3}};
  for (const Case& k : cases) {
    Scene s = NewScene(0);
    GiveRide(s);  // no movement update
    if (k.spin != kSpinIdle) {
      auto* spin = static_cast<SpinPart*>(s.c->spin_part);
      spin->state = (kNoSpinPending << 4) | k.spin;
      spin->stamp = s.clock.time;
      spin->duration = 100000;
    }
    SetModeOf(s.c, k.before);
    FUN_00137ab0(s.c, &s.clock);
    if (ModeOf(s.c) != k.after) QT_FAIL(k.label);
  }
}

// The probe: 8 down from 0.25 above the player position; on a floor the point ends 0.02 above
// it with the ground bit set, without one 8 below the lifted start. It meets the chunk's floors
// of surface bit 0x10 and the instances of node kinds 0x15B010.
QT_TEST(PartMachine, GroundProbe) {
  constexpr f32 kMissed = 3.25f - 8.0f + 0.02f;
  struct Case {
    const char* label;
    f32 floor;
    bool hit;
    f32 y;
    u32 surface = 0x00100010u;
    u32 kinds = 0;  // not 0: the floor is the top of a box instance of these node kinds instead
  } cases[] = {
      {"a floor 3 below", 0.0f, true, 0.02f},
      {"no floor in reach", -30.0f, false, kMissed},
      {"a floor of surface bit 0x1 is passed through", 0.0f, false, kMissed, 0x1u},
      {"an instance of kind 0x10", 0.0f, true, 0.02f, 0, 0x10u},
      {"an instance of kind 0x1 is passed through", 0.0f, false, kMissed, 0, 0x1u},
      {"an instance of kind 0x8 is passed through", 0.0f, false, kMissed, 0, 0x8u},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(4);
    if (k.kinds == 0) {
      qt::GiveChunkFloor(s.o.context->chunk, k.floor, k.surface);
    } else {
      qt::NewKindsBox(s.o.context->chunk, Vector4{-9.0f, k.floor - 1.0f, -8.0f, 1.0f},
                      Vector4{11.0f, k.floor, 12.0f, 1.0f}, k.kinds);
    }
    s.c->state = k.hit ? 0 : kGroundBelow;
    const f32 y = FUN_00134d28(s.c);
    const bool ok = ((s.c->state & kGroundBelow) != 0) == k.hit && gm::Abs(y - k.y) < 1e-3f &&
                    y == s.c->probe_point.y && s.c->probe_point.x == 1.0f && s.c->probe_point.z == 2.0f;
    if (!ok) QT_FAIL(k.label);
  }
}

// The running program steps the character: its instance node's update (node class 12) runs the
// frame through the character class's per-frame operation.
QT_TEST(PartMachine, InstanceNodeUpdateRunsTheFrame) {
  Scene s = NewScene(0);
  QT_EXPECT_NE(s.o.node, nullptr);
  CallClassTableAt(s.o.node, GameNode::kTableWord, node_slot::kUpdate, &s.clock);
  QT_EXPECT_EQ(s.c->squeeze, 1);
  QT_EXPECT_TRUE(InputsZeroed(s));
  QT_EXPECT_TRUE(Probed(s));
  QT_EXPECT_EQ(LandingChecks(), 1u);
}

// The contact cache's box around the character at (1, 3, 2): 2 to each side, 1 below and 3 above,
// and for type 5 12 to each side, 3 below and 13 above; the list grows it by its margin.
QT_TEST(PartMachine, ContactCacheBoxByType) {
  struct Case {
    const char* label;
    s32 type;
    f32 side, below, above;
  } cases[] = {{"type 0", 0, 2.0f, 1.0f, 3.0f}, {"type 4", 4, 2.0f, 1.0f, 3.0f}, {"type 5", 5, 12.0f, 3.0f, 13.0f}};
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    FUN_001369e8(s.c);
    const ContactList& list = s.c->contacts;
    const f32 m = list.margin;
    const bool ok = list.region_min.x == 1.0f - k.side - m && list.region_min.y == 3.0f - k.below - m &&
                    list.region_min.z == 2.0f - k.side - m && list.region_max.x == 1.0f + k.side + m &&
                    list.region_max.y == 3.0f + k.above + m && list.region_max.z == 2.0f + k.side + m;
    if (!ok) QT_FAIL(k.label);
  }
}

// The squeeze counts down to 0 and stays there.
QT_TEST(PartMachine, SqueezeCountsDownToZero) {
  const s32 cases[][2] = {{2, 1}, {1, 0}, {0, 0}};
  for (const auto& k : cases) {
    Scene s = NewScene(0);
    s.c->squeeze = k[0];
    FUN_00137ab0(s.c, &s.clock);
    QT_EXPECT_EQ(s.c->squeeze, k[1]);
  }
}

namespace {

// What the parts made of this frame's inputs: the sub-state part's held bits for action 0 (0x2000)
// and action 2 (0x1000), the gun's trigger bit (0x100), the spin part's drive bit (0x100).
bool SubStateAction0(const Scene& s) { return (static_cast<SubStatePart*>(s.c->sub_state_part)->state & 0x2000u) != 0; }
bool SubStateAction2(const Scene& s) { return (static_cast<SubStatePart*>(s.c->sub_state_part)->state & 0x1000u) != 0; }
bool GunTrigger(const Scene& s) { return (static_cast<Gun*>(s.c->gun)->counters & 0x100u) != 0; }
bool SpinDrive(const Scene& s) { return (static_cast<SpinPart*>(s.c->spin_part)->state & 0x100u) != 0; }

}  // namespace

// Each part reads its own field of the frame's input: the sub-state part actions 0 and 2, the gun
// its trigger from action 1, the spin part its drive from action 1, or from action 2 when the
// character has a gun.
QT_TEST(PartMachine, PartsTakeTheirInputs) {
  struct Case {
    const char* label;
    s32 type;
    u32 action;  // 0-2 that action's pressure, 3 the side input, set to 1; the others 0
    bool (*held)(const Scene&);
    bool expected;
  } cases[] = {
      {"sub-state action 0: action 0", 3, 0, &SubStateAction0, true},
      {"sub-state action 0: not action 1", 3, 1, &SubStateAction0, false},
      {"sub-state action 0: not action 2", 3, 2, &SubStateAction0, false},
      {"sub-state action 2: action 2", 3, 2, &SubStateAction2, true},
      {"sub-state action 2: not action 1", 3, 1, &SubStateAction2, false},
      {"sub-state action 2: not action 0", 3, 0, &SubStateAction2, false},
      {"the gun's trigger: action 1", 1, 1, &GunTrigger, true},
      {"the gun's trigger: not action 0", 1, 0, &GunTrigger, false},
      {"the gun's trigger: not action 2", 1, 2, &GunTrigger, false},
      {"the spin's drive without a gun: action 1", 0, 1, &SpinDrive, true},
      {"the spin's drive without a gun: not action 2", 0, 2, &SpinDrive, false},
      {"the spin's drive without a gun: not action 0", 0, 0, &SpinDrive, false},
      {"the spin's drive with a gun: action 2", 5, 2, &SpinDrive, true},
      {"the spin's drive with a gun: not action 1", 5, 1, &SpinDrive, false},
      {"the spin's drive with a gun: not the side input", 5, 3, &SpinDrive, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    s.c->input = CharacterInput{};
    if (k.action < 3) {
      s.c->input.action[k.action] = 1.0f;
    } else {
      s.c->input.side = 1.0f;
    }
    FUN_00137ab0(s.c, &s.clock);
    if (k.held(s) != k.expected) QT_FAIL(k.label);
  }
}

// The sub-state part's pose flag (0x10) after its step: set unless its state (bits 0-3) is 0, 3 or
// 13; without a sub-state part it is cleared.
QT_TEST(PartMachine, SubStatePoseByState) {
  struct Case {
    const char* label;
    s32 type;
    u32 state;
    bool busy;
  } cases[] = {{"state 0", 3, 0, false},     {"state 1", 3, 1, true},   {"state 2", 3, 2, true},
               {"state 3", 3, 3, false},     {"state 4", 3, 4, true},   {"state 12", 3, 12, true},
               {"state 13", 3, 13, false},   {"state 14", 3, 14, true}, {"no sub-state part", 0, 0, false}};
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    if (auto* part = static_cast<SubStatePart*>(s.c->sub_state_part)) {
      part->state = (part->state & ~0xFFu) | (kSubStateNoRequest << 4) | k.state;
      part->stamp = s.clock.time;
      part->duration = 100000;
    }
    s.body->requests = (s.body->requests & ~0x10u) | (k.busy ? 0u : 0x10u);  // starts the other way
    FUN_00137ab0(s.c, &s.clock);
    if (((s.body->requests & 0x10u) != 0) != k.busy) QT_FAIL(k.label);
  }
}

// The gun's step in a full frame: the trigger (input 5) is passed on and the barrel aims (searches
// ahead with the hand tool) unless the jump holds the gun (its state, bits 0-4, 12 to 14); the
// walk's no-aim bit (bit 0 of its byte 1) stops the aiming alone. The gun's pose flag (0x20) is set
// while its state (bits 0-3) is not 0, cleared without a gun.
QT_TEST(PartMachine, GunTriggerAimAndPose) {
  struct Case {
    const char* label;
    s32 type;
    u32 gun_state;
    u32 jump_state;
    u8 walk_byte1;
    bool trigger;
    bool aims;
    bool busy;
  } cases[] = {
      {"ready", 1, 2, 0, 0, true, true, true},
      {"jump state 11", 1, 2, 11, 0, true, true, true},
      {"jump state 12 holds it", 1, 2, 12, 0, false, false, true},
      {"jump state 13 holds it", 1, 2, 13, 0, false, false, true},
      {"jump state 14 holds it", 1, 2, 14, 0, false, false, true},
      {"jump state 15", 1, 2, 15, 0, true, true, true},
      {"jump state 12 with bit 5 set", 1, 2, 0x2C, 0, false, false, true},
      {"jump state 15 with bit 5 set", 1, 2, 0x2F, 0, true, true, true},
      {"the walk's no-aim bit", 1, 2, 0, 0x01, true, false, true},
      {"the walk's byte 1 without the no-aim bit", 1, 2, 0, 0xFE, true, true, true},
      {"drawing: busy", 1, 1, 0, 0, true, true, true},
      {"holstered: not busy", 1, 0, 0, 0, true, false, false},
      {"no gun", 0, 0, 0, 0, false, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    s.c->input = CharacterInput{};
    s.c->input.action[1] = 1.0f;
    auto* jump = static_cast<JumpController*>(s.c->jump_part);
    jump->state = (jump->state & ~0x3Fu) | k.jump_state;
    static_cast<u8*>(s.c->walk_part)[1] = k.walk_byte1;
    s.body->requests = (s.body->requests & ~0x20u) | (k.busy ? 0u : 0x20u);  // starts the other way
    bool searched = false;
    if (auto* gun = static_cast<Gun*>(s.c->gun)) {
      gun->counters = (gun->counters & ~0xFFu) | 0x70u | k.gun_state;  // no request
      gun->reference = AddReference(qt::NewContext(s.o.context->chunk));  // the hand tool
      for (BarrelBlock& b : gun->barrels) memset(b.words_176, 0, sizeof b.words_176);
      FUN_00137ab0(s.c, &s.clock);
      // The search starts from the character's matrix: its last word, 1, lands at +60.
      for (const BarrelBlock& b : gun->barrels) {
        if (*reinterpret_cast<const f32*>(b.words_176 + 60) == 1.0f) searched = true;
      }
      if (GunTrigger(s) != k.trigger || searched != k.aims) QT_FAIL(k.label);
    } else {
      FUN_00137ab0(s.c, &s.clock);
    }
    if (((s.body->requests & 0x20u) != 0) != k.busy) QT_FAIL(k.label);
  }
}

// The movement update in full and disabled frames of a character of gravity 20 (float property 1):
// given the body's on-ground bit (0x4) it keeps only the surface's pull of -0.01, in the air gravity
// pulls it down. Following the root (float request 2 claimed), the root's own vertical speed is
// added in the air and dropped on the ground, as the frame tells it by the on-ground bit. A disabled
// frame skips the update while bit 0x02 of the character's byte 51 is set.
QT_TEST(PartMachine, MovementByGroundAndTheDisabledFlag) {
  enum class Fall { kStill, kSurface, kFalls, kRootKept, kRootDropped };
  struct Case {
    const char* label;
    u32 state;  // the frame's state word bits
    u32 body;   // the body's state word
    u8 bytes[3];  // the character's bytes 50, 51, 52
    bool root;
    Fall fall;
  } cases[] = {
      {"full frame, in the air", 0, 0x2, {0, 0, 0}, false, Fall::kFalls},
      {"full frame, on the ground", 0, 0x6, {0, 0, 0}, false, Fall::kSurface},
      {"disabled frame, in the air", 0x4000, 0x2, {0, 0, 0}, false, Fall::kFalls},
      {"disabled frame, on the ground", 0x4000, 0x6, {0, 0, 0}, false, Fall::kSurface},
      {"disabled frame, byte 51 bit 0x02: no movement", 0x4000, 0x2, {0, 0x02, 0}, false, Fall::kStill},
      {"disabled frame, byte 51 all but 0x02", 0x4000, 0x2, {0, 0xFD, 0}, false, Fall::kFalls},
      {"disabled frame, bytes 50 and 52 0x02", 0x4000, 0x2, {0x02, 0, 0x02}, false, Fall::kFalls},
      {"following the root in the air", 0x4000, 0x2, {0, 0, 0}, true, Fall::kRootKept},
      {"following the root on the ground", 0x4000, 0x6, {0, 0, 0}, true, Fall::kRootDropped},
  };
  const f32 floats[] = {0.0f, 20.0f};
  for (const Case& k : cases) {
    qt::ObjectInstance o = qt::NewTunedCharacter(4, {nullptr, 0}, {floats, 2});
    auto* c = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    Body* body = CharacterBody(c);
    const Vector4 at{1.0f, 3.0f, 2.0f, 1.0f};
    o.context->place->MoveTo(&at);
    o.context->flags |= 0x10u;
    c->state = (c->state & ~0xC00Fu) | k.state;
    body->state = k.body;
    body->reserved = gm::BitsOf(20.0f);  // the gravity the jump step takes from property 1
    c->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(reinterpret_cast<u8*>(c) + 50, k.bytes, 3);
    if (k.root) {
      body->requests |= 0x80000u;
      body->float_requests[2] = 5.0f;
      c->root_vertical_speed = 10.0f;
    }
    *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
    TimeClock clock{1, 1000, 1};
    qr::guest::TimeToTicks() = 0.1f;  // a frame of 0.1 s
    FUN_00137ab0(c, &clock);
    const u32 vy = gm::BitsOf(c->velocity.y);
    const bool ok = k.fall == Fall::kStill          ? vy == 0u
                    : k.fall == Fall::kSurface      ? vy == 0xBC23D70Au
                    : k.fall == Fall::kRootKept     ? c->root_vertical_speed == 10.0f
                    : k.fall == Fall::kRootDropped  ? c->root_vertical_speed == 0.0f
                                                    : c->velocity.y < -0.01f;
    if (!ok) QT_FAIL(k.label);
  }
}

// On foot the frame ends with the co-op link's step: without a link it ends the carrying modes 13
// and 14 (back to 3) and leaves every other mode; riding skips it.
QT_TEST(PartMachine, TheLinkStepEndsTheCarryModesWithoutALink) {
  struct Case {
    const char* label;
    u32 before;
    bool riding;
    u32 after;
  } cases[] = {{"13 becomes 3", 13, false, 3}, {"14 becomes 3", 14, false, 3}, {"12 stays", 12, false, 12},
               {"15 stays", 15, false, 15},    {"riding: 13 stays", 13, true, 13}};
  for (const Case& k : cases) {
    Scene s = NewScene(4);
    if (k.riding) GiveRide(s);
    SetModeOf(s.c, k.before);
    FUN_00137ab0(s.c, &s.clock);
    if (ModeOf(s.c) != k.after) QT_FAIL(k.label);
  }
}
