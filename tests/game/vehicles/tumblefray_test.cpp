// The fighting ball on kit riders over a kit floor: its set-up and class operations, the rolling
// drive's resistance and force, the impact squash, the charge and its size rules, the sticky-surface
// rule, opening and closing, the carried visual, the trails and the touches of nearby hulls.
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/tumblefray.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_data.h"

namespace {

// Drives a ride that holds two characters in one rolling ball, on a kit floor or above it, and
// checks the ball's fields, body, events and recorded kit calls after single operations. NewBall
// builds the world, both riders and the ride; a test then sets velocity, stick, charge or timers
// by hand and calls one step of the ride. Charge ties much of it together: it sets radius, visual
// scale and mass, and a charged ball does not open. The state runs from 0, rolling, to 1, open,
// and back, while 2 is flattened. Most cases take a new ball, since timers, squash and events stay
// on the ride and its riders.
constexpr u32 kFloor = 0x10;  // the surface bit the ground cast meets
// An instance flag, tested against the instance's flags word; it shares its value with kFloor,
// which is a surface bit, but the two are not interchangeable.
constexpr u32 kSolid = 0x10;

// The riders are kept as u32 handles, turned into instances with RiderInstance. The body belongs
// to the ride and is fetched once, after construction.
struct Ball {
  ChunkData* chunk;
  u32 rider, second;
  TumblefrayVehicle* ride;
  DynamicBody* body;
};

// A rider and a second character at `at` in a chunk with a grid and a floor at y = 0, in a ball.
Ball NewBall(const Vector4& at = Vector4{0.0f, 0.8f, 0.0f, 1.0f}) {
  // The framework, class slots and physics world come before anything that uses them, and the seed
  // makes random choices repeat from run to run.
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  qt::SeedLibraryRandom(1);
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  qt::GiveChunkFloor(chunk, 0.0f, kFloor);
  const u32 rider = qt::NewRider(chunk, at);
  const u32 second = qt::NewRider(chunk, at);
  // The second character starts solid so that a test can see the ball take the flag away on
  // construction and give it back when destroyed.
  qt::RiderInstance(second)->flags |= kSolid;
  qt::GiveRiderEvents(rider);
  qt::GiveRiderEvents(second);
  auto* ride = qt::NewRecord<TumblefrayVehicle>();
  ConstructTumblefrayVehicle(ride, rider, second);
  return Ball{chunk, rider, second, ride, RideBody(&ride->base)};
}

void SetVelocity(DynamicBody* body, f32 x, f32 y, f32 z) {
  const Vector4 v{x, y, z, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
}

// Forces add up over calls within a frame, so the sums are zeroed before a push whose own share is
// to be read.
void ClearSums(DynamicBody* body) {
  body->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  body->rigid.frame_torque = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Both bounds are exclusive, and a NaN fails both comparisons, so it never counts as near.
bool Near(f32 a, f32 b, f32 tol = 1e-5f) { return a > b - tol && a < b + tol; }

// Copies at most 8 events, so the caller's array must hold 8.
u32 Events(u32 agent, u32* out) { return qt::RiderEvents(agent, out, 8); }

}  // namespace

QT_TEST(FightingBall, MadeAsABallOfMassOne) {
  Ball b = NewBall();
  TumblefrayVehicle* r = b.ride;
  QT_EXPECT_EQ(r->base.table, qr::guest::kTumblefrayVehicleMethods);
  QT_EXPECT_EQ(r->base.ride_flags, kMainRide);
  QT_EXPECT_EQ(r->other_rider, b.second);
  QT_EXPECT_EQ(r->ball_state, 0);
  QT_ASSERT_NE(b.body, nullptr);
  QT_EXPECT_EQ(b.body->rigid.mass, 1.0f);
  // The size lives in the sized form of the body, which starts at the same address, hence the
  // cast. It equals the uncharged radius, 0.8, so a centre at y = 0.8 rests the ball on the floor.
  QT_EXPECT_EQ(reinterpret_cast<SizedBody*>(b.body)->size, 0.8f);
  QT_EXPECT_EQ(b.body->restitution, 0.15f);
  QT_EXPECT_EQ(b.body->softening, 144.0f);
  QT_EXPECT_EQ(b.body->friction, 1.5f);
  QT_EXPECT_EQ(b.body->rolling_friction, 0.07f);
  QT_EXPECT_EQ(b.body->rigid.substeps, 3);
  QT_EXPECT_EQ(b.body->static_touch, GuestAddress(reinterpret_cast<void*>(&StickySurfaceCallback)));
  QT_EXPECT_EQ(b.body->static_touch_user, GuestAddress(r));
  QT_EXPECT_EQ(r->visual_scale, 0.6f);
  QT_EXPECT_EQ(qt::RiderInstance(b.second)->flags & kSolid, 0u);
  QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kGetRideKind), 1u);
  QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kAllowsCameraLook), 0);
  Vector4 lo{}, hi{};
  // Calls through the class table check that the slot leads to the right method, which a direct
  // call would not. The bounds are a fixed half size of 1, wider than the 0.8 radius.
  CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kGetBounds, &lo, &hi);
  QT_EXPECT_EQ(lo.x, -1.0f);
  QT_EXPECT_EQ(hi.z, 1.0f);
  // The fields are read again below, so this call must leave the record's memory in place. It also
  // puts the base class table back.
  CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kDestroy, 2u);
  QT_EXPECT_EQ(qt::RiderInstance(b.second)->flags & kSolid, kSolid);
  QT_EXPECT_EQ(r->base.table, qr::guest::kVehicleBaseMethods);
}

QT_TEST(FightingBall, ExitAtTheGroundPointAndFocusAtTheCentre) {
  Ball b = NewBall(Vector4{1.0f, 5.0f, 2.0f, 1.0f});
  TumblefrayVehicleGrowSnow(b.ride, 1.4f);  // radius 1.8
  QT_EXPECT_EQ(CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kComputeRiderPlacement),
               1);
  // A reference, so the checks after the second placement below see the new rows. The first exit
  // height is the centre less the radius plus 0.05: 5 - 1.8 + 0.05 = 3.25.
  const Matrix4x4& exit = b.ride->base.exit_matrix;
  QT_EXPECT_NEAR(exit.m[13], 5.0f - 1.8f + 0.05f, 1e-5f);
  QT_EXPECT_EQ(exit.m[12], 1.0f);
  QT_EXPECT_EQ(exit.m[10], 1.0f);  // forward: the rider's +z
  QT_EXPECT_EQ(exit.m[0], 1.0f);   // side: up x forward
  Vector4 focus{};
  f32 weight = 0.0f;
  CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kGetFocusPoint, &focus, &weight);
  QT_EXPECT_EQ(focus.y, 5.0f);
  QT_EXPECT_NEAR(weight, 1.8f, 1e-6f);
  // A rider facing straight up at the reset steps off with zero forward and side rows.
  b.ride->mount_forward = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  TumblefrayVehicleComputeRiderPlacement(b.ride);
  QT_EXPECT_EQ(exit.m[8], 0.0f);
  QT_EXPECT_EQ(exit.m[10], 0.0f);
  QT_EXPECT_EQ(exit.m[2], 0.0f);
}

QT_TEST(FightingBall, ChunkMovesTurnOnlyTheRememberedVelocity) {
  Ball b = NewBall();
  b.ride->previous_velocity = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  // With no flags set the link is refused. Its transform is all zeros, so applying it anyway would
  // wipe out the velocity and show up in the next check.
  LinkView link{};
  QT_EXPECT_EQ(
      CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kChangeChunk, b.chunk, &link),
      0);
  QT_EXPECT_EQ(b.ride->previous_velocity.x, 1.0f);
  const s32 quarter = 16384;
  MatrixAboutY(&link.transform, &quarter);
  // The remembered velocity has w = 1, so treating it as a point would add 50 to x. The quarter
  // turn alone takes (1, 0, 0) to (0, 0, -1).
  link.transform.m[12] = 50.0f;  // a translation does not move a velocity
  link.flags = kLinkViewPassesAttached;
  QT_EXPECT_EQ(
      CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kChangeChunk, b.chunk, &link),
      1);
  QT_EXPECT_NEAR(b.ride->previous_velocity.x, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(b.ride->previous_velocity.z, -1.0f, 1e-6f);
}

// The drive fits 12.5 less 2.5 times the cosine between stick and motion: 10 along, 15 against,
// 12.5 across or at rest. At rest it scales with the fourth power of the input, so 0.5 gives a
// sixteenth. The resistance at rest fits 6 / (1 + 5 x input), which is 1.2 / 0.7 at one half;
// along the motion it falls from 4 to 8, so speed 6 gives (8 - 6) / 4 = 0.5.
QT_TEST(FightingBall, RollingResistanceAndDrive) {
  struct Case {
    const char* label;
    f32 vx;          // the ball's velocity along x
    f32 mx, mz;      // the stick
    f32 factor;      // resistance: roll friction / 0.07
    f32 force;       // the downward drive
  } cases[] = {
      {"at rest, no input", 0.0f, 0.0f, 0.0f, 6.0f, 0.0f},
      {"at rest, full input", 0.0f, 1.0f, 0.0f, 1.0f, -12.5f},
      {"at rest, half input: a sixteenth", 0.0f, 0.5f, 0.0f, 1.2f / 0.7f, -12.5f / 16.0f},
      {"faster than 8 along the motion", 9.0f, 1.0f, 0.0f, 0.0f, -10.0f},
      {"faster than 8 without input", 9.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"between 4 and 8 along", 6.0f, 1.0f, 0.0f, 0.5f, -10.0f},
      {"straight against a fast roll", 9.0f, -1.0f, 0.0f, 19.0f, -15.0f},
      {"slow, across the motion", 2.0f, 0.0f, 1.0f, 1.0f, -12.5f},
  };
  // One ball serves all the rows, so velocity, stick and force sums are set again for each.
  Ball b = NewBall();
  for (const Case& c : cases) {
    SetVelocity(b.body, c.vx, 0.0f, 0.0f);
    qt::SetRiderStick(b.rider, c.mx, c.mz);
    ClearSums(b.body);
    TumblefrayVehicleStickPush(b.ride, 1);
    if (!Near(b.body->rolling_friction, 0.07f * c.factor, 1e-6f)) QT_FAIL(c.label);
    if (!Near(b.body->rigid.frame_force.y, c.force, 1e-5f)) QT_FAIL(c.label);
  }
  // In the air the stick only steers: 8 x mass x the input, the friction left alone.
  b.body->rolling_friction = 0.07f;
  // This stick is longer than 1 and is not shortened: with mass 1 the forces are 8 x 0.5 = 4 and 8
  // x -1 = -8.
  qt::SetRiderStick(b.rider, 0.5f, -1.0f);
  ClearSums(b.body);
  TumblefrayVehicleStickPush(b.ride, 0);
  QT_EXPECT_EQ(b.body->rigid.frame_force.x, 4.0f);
  QT_EXPECT_EQ(b.body->rigid.frame_force.z, -8.0f);
  QT_EXPECT_EQ(b.body->rolling_friction, 0.07f);
}

QT_TEST(FightingBall, HardImpactsSquash) {
  struct Case {
    const char* label;
    f32 change;
    f32 amount;
  } cases[] = {{"exactly 15", 15.0f, 0.0f}, {"15.01", 15.01f, 15.01f / 60.0f}, {"30", 30.0f, 0.5f},
               {"45", 45.0f, 0.5f}};
  for (const Case& c : cases) {
    Ball b = NewBall();
    // Starting from zero makes the change in velocity equal to the new speed. The amount is that
    // change over 60, for changes strictly above 15, and stops at 0.5: 45 / 60 = 0.75 is cut to
    // 0.5.
    b.ride->previous_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    SetVelocity(b.body, 0.0f, -c.change, 0.0f);
    // A frame time of 0 leaves no time to pass, so the amount read is the one the impact set.
    TumblefrayVehicleWobble(b.ride, 0.0f);
    if (!Near(b.ride->squash_amount, c.amount, 1e-6f)) QT_FAIL(c.label);
    // The riders are pressed along the impact: I - f a a^T with a = (0, -1, 0) and f the amount.
    if (!Near(b.ride->squash_matrix.m[5], 1.0f - c.amount, 1e-6f)) QT_FAIL(c.label);
    // The new velocity is remembered, so the same impact is not counted again in the next frame.
    if (b.ride->previous_velocity.y != -c.change) QT_FAIL(c.label);
  }
}

// Charge stops at 3, but mass is worked out from the uncapped sum: 1 + 0.55 x 3.1 = 2.705, where
// the cap would give 2.65. The next change starts from the capped charge, 3 - 0.5 = 2.5, so the
// mass becomes 1 + 0.55 x 2.5 = 2.375 and the excess is gone. Radius is charge + 0.4 here, 3.4,
// and returns to 0.8 with no charge.
QT_TEST(FightingBall, ChargeCapsTheSizeButNotTheMassOfThatChange) {
  Ball b = NewBall();
  TumblefrayVehicleGrowSnow(b.ride, 3.1f);
  QT_EXPECT_EQ(b.ride->charge, 3.0f);
  QT_EXPECT_NEAR(b.ride->radius, 3.4f, 1e-6f);
  QT_EXPECT_NEAR(b.ride->visual_scale, 3.6f, 1e-6f);
  QT_EXPECT_NEAR(b.body->rigid.mass, 2.705f, 1e-5f);
  QT_EXPECT_NEAR(reinterpret_cast<SizedBody*>(b.body)->size, 3.4f, 1e-6f);
  TumblefrayVehicleWearSnow(b.ride, 0.5f);
  QT_EXPECT_EQ(b.ride->charge, 2.5f);
  QT_EXPECT_NEAR(b.body->rigid.mass, 2.375f, 1e-5f);
  TumblefrayVehicleWearSnow(b.ride, 5.0f);
  QT_EXPECT_EQ(b.ride->charge, 0.0f);
  QT_EXPECT_EQ(b.ride->radius, 0.8f);
}

// A charged ball on a losing surface raises its melt timer to at least 0.6, so 0 becomes 0.6 and
// 2.0 stays, and the rider gets no surface message. Without charge the losing surface counts for
// nothing and the sticky bit decides. A running melt timer keeps the sticky mark off but still
// lets the message through.
QT_TEST(FightingBall, StickySurfaces) {
  struct Case {
    const char* label;
    bool sticky, losing;
    f32 charge, melt;
    u8 on_sticky;
    f32 melt_after;
    u32 heard;  // surface messages the rider got
  } cases[] = {
      {"plain ground", false, false, 0.0f, 0.0f, 0, 0.0f, 1},
      {"sticky ground", true, false, 0.0f, 0.0f, 1, 0.0f, 1},
      {"charged on a losing surface", true, true, 1.0f, 0.0f, 0, 0.6f, 0},
      {"charged, melting longer", false, true, 1.0f, 2.0f, 0, 2.0f, 0},
      {"uncharged on a losing surface", true, true, 0.0f, 0.0f, 1, 0.0f, 1},
      {"sticky while melting", true, false, 0.0f, 0.5f, 0, 0.5f, 1},
  };
  for (const Case& c : cases) {
    Ball b = NewBall();
    qt::ClearCalls();
    // The surface entry is looked up by index, and the triangle below names the same index, 5.
    // Both fields are written in each case so that nothing is left from the one before.
    CollisionSurface* s = CollisionSurfaceAt(5);
    s->flags = c.sticky ? 0x400u : 0u;
    s->damage[16] = c.losing ? 8 : 0;
    CollisionTriangle t{};
    t.surface = 5;
    b.ride->charge = c.charge;
    b.ride->melt_timer = c.melt;
    // The ride is passed as a guest address, in the form the constructor stores in
    // static_touch_user for the body's callback.
    StickySurfaceCallback(&t, GuestAddress(b.ride));
    if (b.ride->on_sticky_surface != c.on_sticky || b.ride->melt_timer != c.melt_after) QT_FAIL(c.label);
    if (qt::Calls("RiderSurfaceMessage") != c.heard) QT_FAIL(c.label);
  }
}

QT_TEST(FightingBall, RollingOnStickyGroundGrowsTheBall) {
  Ball b = NewBall();
  SetVelocity(b.body, 10.0f, 0.0f, 0.0f);
  b.body->rigid.flags |= 0x4;
  b.ride->on_sticky_surface = 1;
  TumblefrayVehicleStep(b.ride, 0.5f);
  QT_EXPECT_NEAR(b.ride->charge, 0.01f * 10.0f * 0.5f, 1e-6f);
  // The step uses up the sticky mark, so a contact has to set it again before the next step for
  // growth to go on.
  QT_EXPECT_EQ(b.ride->on_sticky_surface, 0u);
  // Elsewhere it wears down twice as fast, never below 0; melting takes 0.5 a second.
  b.body->rigid.flags |= 0x4;
  b.ride->melt_timer = 1.0f;
  // The ball holds just 0.05 of charge, less than this half second of wear and melting takes, so
  // this checks the stop at 0.
  TumblefrayVehicleStep(b.ride, 0.5f);
  QT_EXPECT_EQ(b.ride->charge, 0.0f);
  QT_EXPECT_EQ(b.ride->melt_timer, 0.5f);
}

QT_TEST(FightingBall, OpensOnlyAfterAGroundedRest) {
  struct Case {
    const char* label;
    f32 height;   // of the centre over the floor
    f32 charge;
    f32 first, second;  // two frames of rest
    s32 state;
    f32 timer;
  } cases[] = {
      {"0.35 s never opens", 0.8f, 0.0f, 0.35f, 0.0f, 0, 0.35f},
      {"just after 0.35 s it opens", 0.8f, 0.0f, 0.35f, 0.01f, 1, 0.0f},
      {"charged: the rest starts again", 0.8f, 0.5f, 0.35f, 0.01f, 0, 0.0f},
      {"no ground within 0.1: again", 0.95f, 0.0f, 0.35f, 0.01f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Ball b = NewBall(Vector4{0.0f, c.height, 0.0f, 1.0f});
    b.ride->charge = c.charge;
    TumblefrayVehicleRollFrame(b.ride, c.first);
    TumblefrayVehicleRollFrame(b.ride, c.second);
    if (b.ride->ball_state != c.state || b.ride->state_timer != c.timer) QT_FAIL(c.label);
    u32 events[8];
    const u32 heard = c.state == 1 ? 1u : 0u;
    // Both reads fill the same array, so events[0] below is the second character's.
    if (Events(b.rider, events) != heard || Events(b.second, events) != heard) QT_FAIL(c.label);
    if (heard != 0 && events[0] != 76) QT_FAIL(c.label);
  }
}

QT_TEST(FightingBall, AnOpenBallClosesOnInputOrAfterEightSeconds) {
  struct Case {
    const char* label;
    f32 stick;
    f32 open_for;  // seconds already open
    s32 state;
  } cases[] = {{"input of exactly 0.2", 0.2f, 0.0f, 1}, {"input above 0.2", 0.21f, 0.0f, 0},
               {"eight seconds", 0.0f, 7.95f, 1},       {"past eight seconds", 0.0f, 8.0f, 0}};
  for (const Case& c : cases) {
    Ball b = NewBall();
    TumblefrayVehicleStop(b.ride);
    // Set after the stop, so that opening the ball cannot overwrite the case's time. The frame
    // adds 0.05: 7.95 comes to 8 and stays open, 8.0 goes past it and closes.
    b.ride->state_timer = c.open_for;
    qt::SetRiderStick(b.rider, c.stick, 0.0f);
    TumblefrayVehicleStoppedFrame(b.ride, 0.05f);
    if (b.ride->ball_state != c.state) QT_FAIL(c.label);
    u32 events[8];
    const u32 heard = Events(b.second, events);
    // Opening has already sent one event, so a ball that closes has two, with 77 second.
    if (heard != (c.state == 0 ? 2u : 1u) || (c.state == 0 && events[1] != 77)) QT_FAIL(c.label);
  }
}

QT_TEST(FightingBall, AnUprightRiderOpensWithoutATurn) {
  Ball b = NewBall();
  qt::SeedLibraryRandom(7);
  TumblefrayVehicleStop(b.ride);
  // A yaw would change w and y, so equal values in both show that no random turn was added for a
  // rider already upright.
  QT_EXPECT_EQ(b.ride->open_to_rotation.w, b.ride->open_from_rotation.w);
  QT_EXPECT_EQ(b.ride->open_to_rotation.y, b.ride->open_from_rotation.y);
  // Tipped over, it turns upright and then by a random yaw.
  Ball t = NewBall();
  Matrix4x4 side;
  const s32 quarter = 16384;
  MatrixRotationZ(&side, &quarter);
  // The rotation matrix carries no position, so the height is put back before the rider's place is
  // replaced.
  side.m[13] = 0.8f;
  SetPlaceMatrix(qt::RiderInstance(t.rider)->place, &side);
  TumblefrayVehicleStop(t.ride);
  Matrix4x4 to;
  InitIdentityMatrix(&to);
  Rotate_(&to, &t.ride->open_to_rotation);
  // A turn about the vertical leaves m[5] unchanged, so the check holds whatever yaw was drawn.
  QT_EXPECT_NEAR(to.m[5], 1.0f, 1e-3f);  // its up row points up
}

QT_TEST(FightingBall, TheCarriedVisualFollowsAChargedBall) {
  Ball b = NewBall(Vector4{0.0f, 3.0f, 0.0f, 1.0f});
  InstanceContext* visual = qt::NewContext(nullptr);
  // The visual starts solid so that the first placement can be seen to clear the flag. Without
  // charge it is also hidden and left where it was, at y = 0.
  visual->flags |= kSolid;
  qt::FieldAt<u32>(qt::OwnerNode(qt::RiderInstance(b.rider)), 284) = GuestAddress(visual);
  qt::SetReturn("ObjectNodeStuck", 1);
  TumblefrayVehiclePlaceSnowShell(b.ride, 0.1f);
  QT_EXPECT_EQ(visual->flags & (kSolid | 0x400u), 0u);
  QT_EXPECT_EQ(visual->place->matrix.m[13], 0.0f);
  b.ride->charge = 0.5f;
  b.ride->visual_scale = 1.1f;
  // Less time is left than the 0.1 s frame takes, so the timer must stop at 0 and not go to -0.05.
  b.ride->melt_timer = 0.05f;
  TumblefrayVehiclePlaceSnowShell(b.ride, 0.1f);
  QT_EXPECT_EQ(visual->flags & (kSolid | 0x400u), 0x400u);
  QT_EXPECT_EQ(visual->place->matrix.m[13], 3.0f);
  QT_EXPECT_NEAR(visual->place->matrix.m[0], 1.1f, 1e-6f);
  QT_EXPECT_EQ(b.ride->melt_timer, 0.0f);
}

QT_TEST(FightingBall, TrailsStopBelowATenth) {
  struct Case {
    const char* label;
    f32 speed;
    s32 on_ground;
    u8 active;
  } cases[] = {{"rolling on the ground", 1.0f, 1, 1}, {"below 0.1", 0.09f, 1, 0}, {"in the air", 1.0f, 0, 0}};
  for (const Case& c : cases) {
    Ball b = NewBall();
    SetVelocity(b.body, c.speed, 0.0f, 0.0f);
    TumblefrayVehicleLaySkidMarks(b.ride, c.on_ground);
    if (b.ride->first_trail.active != c.active || b.ride->second_trail.active != c.active) QT_FAIL(c.label);
    // A trail that is not laid records a gap, so the marks on either side of the pause are not
    // joined.
    if (c.active == 0 && b.ride->first_trail.gap_count != 1) QT_FAIL(c.label);
  }
}

QT_TEST(FightingBall, EveryTouchingHullReports) {
  Ball b = NewBall(Vector4{0.0f, 3.0f, 0.0f, 1.0f});
  InstanceContext* o = qt::NewBodyOwner();
  // The ball's centre is (0, 3, 0) and its radius 0.8. The first three hulls come within 0.5 of
  // the centre, at the right, left and top; the fourth starts at x = 5, far out of reach. That
  // gives three reports from one object.
  const BoundingBox hulls[] = {{{0.5f, 2.0f, -1.0f, 1.0f}, {1.5f, 4.0f, 1.0f, 1.0f}},
                               {{-1.5f, 2.0f, -1.0f, 1.0f}, {-0.5f, 4.0f, 1.0f, 1.0f}},
                               {{-1.0f, 3.5f, -1.0f, 1.0f}, {1.0f, 4.5f, 1.0f, 1.0f}},
                               {{5.0f, 2.0f, -1.0f, 1.0f}, {6.0f, 4.0f, 1.0f, 1.0f}}};
  qt::GiveModelHulls(o, hulls, 4);
  o->nodes.classes |= 0x10;
  o->flags |= 0x8;
  qt::SortIntoChunk(b.chunk, o);
  // The second character stands in the ball: excluded however it touches.
  InstanceContext* second = qt::RiderInstance(b.second);
  // Construction took this character's solid flag away, so the solid test would not pass it over;
  // it has to be left out by identity.
  second->nodes.classes |= 0x10;
  second->flags |= 0x8;
  qt::SortIntoChunk(b.chunk, second);
  qt::ClearCalls();
  TumblefrayVehicleHitInstances(b.ride);
  QT_EXPECT_EQ(qt::Calls("RiderSurfaceMessage"), 3u);
  QT_EXPECT_EQ(qt::Calls("RiderTouched"), 3u);
  QT_EXPECT_EQ(qt::CallArg("RiderTouched", 0, 1), u64(GuestAddress(o)));
  QT_EXPECT_EQ(qt::Calls("ObjectNodeTouched"), 0u);
  // A rider whose main node hears its own touches also tells it, once a hull.
  qt::RiderInstance(b.rider)->flags |= 0x8000;
  qt::ClearCalls();
  TumblefrayVehicleHitInstances(b.ride);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeTouched"), 3u);
  // A solid object is passed over.
  o->flags |= kSolid;
  qt::ClearCalls();
  TumblefrayVehicleHitInstances(b.ride);
  QT_EXPECT_EQ(qt::Calls("RiderTouched"), 0u);
}

QT_TEST(FightingBall, FallsAndFlatteningTellTheRider) {
  struct Case {
    const char* label;
    s32 state;
    f32 vy, timer;
    u32 events;  // event 11s the rider hears
  } cases[] = {{"falling at 120", 0, -120.0f, 0.0f, 0},      {"falling faster than 120", 0, -121.0f, 0.0f, 1},
               {"flattened for 3 s", 2, 0.0f, 2.95f, 0},      {"flattened past 3 s", 2, 0.0f, 3.0f, 1}};
  for (const Case& c : cases) {
    Ball b = NewBall(Vector4{0.0f, 5.0f, 0.0f, 1.0f});
    b.ride->ball_state = c.state;
    b.ride->state_timer = c.timer;
    SetVelocity(b.body, 0.0f, c.vy, 0.0f);
    TumblefrayVehicleStep(b.ride, 0.05f);
    u32 events[8];
    const u32 n = Events(b.rider, events);
    if (n != c.events || (n != 0 && events[0] != 11)) QT_FAIL(c.label);
  }
  // Flattened, the riders are squeezed to 0.1 upward and twice as wide.
  Ball b = NewBall();
  b.ride->ball_state = 2;
  b.ride->state_timer = 1.0f;
  // A step of 0 keeps the flattened timer at 1, well short of the 3 s limit, so the squeezed shape
  // itself is read.
  TumblefrayVehicleStep(b.ride, 0.0f);
  QT_EXPECT_NEAR(b.ride->squash_matrix.m[5], 0.1f, 1e-6f);
  QT_EXPECT_NEAR(b.ride->squash_matrix.m[0], 2.0f, 1e-6f);
  QT_EXPECT_EQ(b.ride->squash_matrix.m[1], 0.0f);
}
