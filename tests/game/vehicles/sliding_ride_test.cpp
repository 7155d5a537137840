// The sliding ride on riders the kit builds, against world triangles and instances each test
// places: the record and its class operations, the frame step, the rider's placement, steering,
// the world pass and contact response, speed limits, rails, object contacts, tricks, jumps and the
// events the rider and the partner hear.
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/contact_set.h"
#include "game/physics/physics_world.h"
#include "game/sound/character_input.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/sliding_ride.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kSolid = 0x100010;     // listed by the ride's contact list (0x10) and solid for it (bit 20)
constexpr u32 kNotSolid = 0x000010;  // listed, not solid
constexpr f32 kH = 0.01f;

struct Slide {
  ChunkData* chunk;
  u32 rider;
  u32 partner;
  ScuffglideVehicle* ride;
};

// A rider at `at` (facing +z) on a sliding ride whose partner stands beside it; both hear every
// event. The ride starts in the air unless the test says otherwise.
Slide NewSlide(const Vector4& at = Vector4{0.0f, 5.0f, 0.0f, 1.0f}, bool with_partner = true) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  FUN_00288930();
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  const u32 rider = qt::NewRider(chunk, at);
  qt::GiveRiderBody(rider);
  const u32 partner = with_partner ? qt::NewRider(chunk, at) : 0;
  qt::GiveRiderStarters(rider);
  if (partner != 0) qt::GiveRiderStarters(partner);
  qt::GiveRiderHandlers(rider);
  qt::SeedLibraryRandom(1);
  auto* ride = qt::NewRecord<ScuffglideVehicle>();
  ConstructScuffglideVehicle(ride, rider, partner);
  ride->on_ground = 0;
  return Slide{chunk, rider, partner, ride};
}

CharacterInput& Input(u32 rider) { return *CharacterInputOf(rider); }
Vector4& Position(ScuffglideVehicle* ride) { return *reinterpret_cast<Vector4*>(&ride->ride_matrix.m[12]); }
const Vector4& RowOf(const Matrix4x4& m, u32 r) { return *reinterpret_cast<const Vector4*>(&m.m[4 * r]); }
f32 Length(const Vector4& v) { return gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
bool Near(f32 a, f32 b, f32 e = 1e-4f) { return a > b - e && a < b + e; }

// The events queued for the agent since the last call, as one list.
struct Heard {
  u32 n;
  u32 events[16];
  bool Has(u32 e) const {
    for (u32 i = 0; i < n; ++i)
      if (events[i] == e) return true;
    return false;
  }
};
Heard Take(u32 agent) {
  Heard h{};
  h.n = qt::TakeRiderEvents(agent, h.events, 16);
  return h;
}

// The unit normal (cos a, sin a, 0), a in degrees.
Vector4 AboutZ(f32 degrees) {
  f32 sc[2];
  SinCosRadians(sc, degrees * 0.017453292f);
  return Vector4{sc[1], sc[0], 0.0f, 0.0f};
}

// Two triangles sharing the edge from -2 e to 2 e through the origin (e a unit direction at right
// angles to both normals), whose plane normals are n1 and n2.
void Ridge(Vector4 out[6], const Vector4& n1, const Vector4& n2, const Vector4& e = Vector4{0, 0, 1, 0}) {
  const Vector4 normals[2] = {n1, n2};
  for (u32 k = 0; k < 2; ++k) {
    const Vector4& n = normals[k];
    const Vector4 t{n.y * e.z - n.z * e.y, n.z * e.x - n.x * e.z, n.x * e.y - n.y * e.x, 0.0f};  // n x e
    out[3 * k] = Vector4{-2.0f * e.x, -2.0f * e.y, -2.0f * e.z, 1.0f};
    out[3 * k + 1] = Vector4{2.0f * e.x, 2.0f * e.y, 2.0f * e.z, 1.0f};
    out[3 * k + 2] = Vector4{out[3 * k].x + t.x, out[3 * k].y + t.y, out[3 * k].z + t.z, 1.0f};
  }
}

}  // namespace

QT_TEST(SlidingRide, ResetAndClassOperations) {
  Slide s = NewSlide(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  ScuffglideVehicle* ride = s.ride;
  QT_EXPECT_EQ(ride->base.table, qr::guest::kScuffglideVehicleMethods);
  QT_EXPECT_EQ(ride->base.ride_flags, kMainRide);
  QT_EXPECT_EQ(ride->base.partner, s.partner);
  // Moving at 10 along the rider's forward axis, the centre 0.6 above the rider's origin.
  QT_EXPECT_EQ(ride->velocity.z, 10.0f);
  QT_EXPECT_EQ(ride->velocity.w, 1.0f);
  QT_EXPECT_EQ(ride->previous_velocity.z, 10.0f);
  QT_EXPECT_NEAR(Position(ride).y, 2.6f, 1e-6f);
  QT_EXPECT_EQ(ride->rider_pose, 111);
  QT_EXPECT_EQ(ride->max_speed, 25.0f);
  QT_EXPECT_EQ(ride->max_speed_crouched, 35.0f);
  QT_EXPECT_EQ(ride->rail_start.w, 1.0f);
  QT_EXPECT_EQ(ride->contacts.owner, GuestAddress(qt::RiderInstance(s.rider)));
  QT_EXPECT_EQ(ride->contacts.mask, 16u);
  QT_EXPECT_NE(RideBody(&ride->base), nullptr);  // the rider has a body, which the ride never moves
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind), 3u);
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kAllowsCameraLook), 0);
  Vector4 lo{}, hi{}, v{};
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetBounds, &lo, &hi);
  QT_EXPECT_EQ(lo.y, -1.0f);
  QT_EXPECT_EQ(hi.x, 1.0f);
  ride->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, &v),
               1);  // also at rest
  const Vector4 start{1.0f, 2.0f, 3.0f, 1.0f};
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kSetStartVelocity, &start);
  QT_EXPECT_EQ(ride->previous_velocity.y, 2.0f);
  const Vector4 push{0.0f, 1.0f, 0.0f, 0.0f};
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kPush, &push, 0u);
  QT_EXPECT_EQ(ride->velocity.y, 3.0f);
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDestroy, 2u);
  QT_EXPECT_EQ(ride->base.table, qr::guest::kVehicleBaseMethods);
}

QT_TEST(SlidingRide, StepRunsFourSubstepsOrStandsStillWhenFrozen) {
  {
    Slide s = NewSlide();
    s.ride->jumped = 1;  // no trick on this drop
    const f32 y = Position(s.ride).y;
    ScuffglideVehicleStep(s.ride, 0.04f);
    // Four substeps of 0.01: gravity 0.35 each, the position moved with each substep's start speed.
    QT_EXPECT_NEAR(s.ride->velocity.y, -1.4f, 1e-5f);
    QT_EXPECT_NEAR(Position(s.ride).y, y - 0.021f, 1e-5f);
    QT_EXPECT_NEAR(Position(s.ride).z, 0.4f, 1e-5f);
    QT_EXPECT_NEAR(s.ride->air_time, 0.04f, 1e-6f);
    // The rider is placed 0.4 below the centre.
    QT_EXPECT_NEAR(qt::RiderInstance(s.rider)->place->matrix.m[13], Position(s.ride).y - 0.4f, 1e-5f);
  }
  {
    Slide s = NewSlide();
    s.ride->base.ride_flags |= 0x4;
    s.ride->squash = -0.3f;
    const Vector4 before = Position(s.ride);
    ScuffglideVehicleStep(s.ride, 0.04f);
    QT_EXPECT_EQ(Position(s.ride).y, before.y);
    QT_EXPECT_EQ(s.ride->velocity.y, 0.0f);
    // The placement is recomputed from the unchanged state: the rider 0.4 + 0.18 below the centre.
    QT_EXPECT_NEAR(qt::RiderInstance(s.rider)->place->matrix.m[13], before.y - 0.58f, 1e-5f);
    QT_EXPECT_NEAR(qt::RiderInstance(s.partner)->place->matrix.m[5], 0.7f, 1e-5f);
    QT_EXPECT_EQ(Take(s.rider).n, 0u);  // no events either
  }
}

QT_TEST(SlidingRide, LandsOnASolidFloorThroughTheStep) {
  Slide s = NewSlide(Vector4{0.0f, 0.1f, 0.0f, 1.0f});  // the centre 0.7 above the floor's top at 0
  qt::AddWorldBox(s.chunk, Vector4{-50.0f, -5.0f, -50.0f, 1.0f}, Vector4{50.0f, 0.0f, 50.0f, 1.0f}, kSolid);
  s.ride->velocity = Vector4{0.0f, -5.0f, 10.0f, 1.0f};
  Take(s.rider);
  for (u32 frame = 0; frame < 10; ++frame) {
    ScuffglideVehicleStep(s.ride, 0.04f);
    const Heard heard = Take(s.rider);
    if (frame > 0 && !(heard.n == 1 && heard.events[0] == 86)) QT_FAIL("the level pose every frame on the ground");
  }
  QT_EXPECT_EQ(s.ride->on_ground, 1);
  QT_EXPECT_EQ(s.ride->jumped, 0);
  QT_EXPECT_NE(s.ride->ground_surface, 0u);
  QT_EXPECT_NEAR(Position(s.ride).y, 0.6f, 0.1f);
  QT_EXPECT_GT(Position(s.ride).z, 3.0f);
  QT_EXPECT_NE(s.ride->squash, 0.0f);  // the landing squashed the board
  QT_EXPECT_EQ(s.ride->trick_state, kSlideRiding);
}

QT_TEST(SlidingRide, PlacementSquashesTheBoardAndTurnsItInAHalfSpin) {
  Slide s = NewSlide();
  ScuffglideVehicle* ride = s.ride;
  ride->squash = -0.3f;
  QT_EXPECT_EQ(ScuffglideVehicleComputeRiderPlacement(ride), 1);
  const f32 y = Position(ride).y;
  QT_EXPECT_NEAR(ride->base.partner_matrix.m[5], 0.7f, 1e-6f);
  QT_EXPECT_NEAR(ride->base.partner_matrix.m[0], 1.12f, 1e-6f);
  QT_EXPECT_NEAR(ride->base.partner_matrix.m[10], 1.12f, 1e-6f);
  QT_EXPECT_NEAR(ride->base.partner_matrix.m[13], y - 0.4f, 1e-6f);
  QT_EXPECT_NEAR(ride->base.rider_matrix.m[13], y - 0.58f, 1e-6f);
  QT_EXPECT_EQ(ride->base.rider_matrix.m[5], 1.0f);  // the rider is not squashed
  // A half spin turns the board alone; a flip turns both about the right row.
  ride->squash = 0.0f;
  ride->spin_angle = 3.1415927f;
  ride->flip_angle = 1.5707964f;
  ScuffglideVehicleComputeRiderPlacement(ride);
  QT_EXPECT_NEAR(ride->base.partner_matrix.m[0], -1.0f, 1e-3f);
  QT_EXPECT_NEAR(ride->base.rider_matrix.m[0], 1.0f, 1e-3f);
  QT_EXPECT_NEAR(ride->base.rider_matrix.m[6] * ride->base.rider_matrix.m[6], 1.0f, 1e-3f);  // the up row lies along z
  QT_EXPECT_EQ(ride->base.exit_matrix.m[5], 1.0f);
  QT_EXPECT_EQ(ride->base.exit_matrix.m[13], y);
}

QT_TEST(SlidingRide, SteeringTurnRates) {
  struct Case {
    const char* label;
    u8 on_ground, crouch;
    f32 rate;  // radians a second under full right stick
  } cases[] = {
      {"on the ground", 1, 0, 4.0f},
      {"crouching", 1, 1, 1.3f},
      {"in the air", 0, 0, 2.0f},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide();
    s.ride->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};  // no wobble at rest
    s.ride->on_ground = k.on_ground;
    s.ride->crouch = k.crouch;
    Input(s.rider).move_x = 1.0f;
    Input(s.rider).action[2] = k.crouch;
    ScuffglideVehicleSteer(s.ride, kH);
    const Vector4& f = RowOf(s.ride->ride_matrix, 2);
    f32 sc[2];
    SinCosRadians(sc, k.rate * kH);
    if (!Near(f.x, sc[0], 2e-4f) || !(f.z > 0.0f)) QT_FAIL(k.label);
    if (s.ride->carve_right != 1 || s.ride->carve_left != 0) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, ContactResponses) {
  struct Case {
    const char* label;
    Vector4 velocity, normal;
    f32 vy, vz;
    u8 on_ground;
    bool wall_event;
  } cases[] = {
      {"landing straight down at 10", {0, -10, 0, 1}, {0, 1, 0, 0}, -5.0f, 0.0f, 1, false},
      {"head-on into a wall at 20 bounces back at 6", {0, 0, 20, 1}, {0, 0, -1, 0}, 0.0f, -6.0f, 0, true},
      {"sliding along a wall", {0, 0, 20, 1}, {1, 0, 0, 0}, 0.0f, 20.0f, 0, false},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide();
    s.ride->velocity = k.velocity;
    ScuffglideVehicleGroundResponse(s.ride, &k.normal, 1.0f, kH);
    if (!Near(s.ride->velocity.y, k.vy) || !Near(s.ride->velocity.z, k.vz)) QT_FAIL(k.label);
    if (s.ride->on_ground != k.on_ground || s.ride->normal_applied != 1) QT_FAIL(k.label);
    if (Take(s.rider).Has(110) != k.wall_event || Take(s.partner).Has(110) != k.wall_event) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, SpeedLimits) {
  struct Case {
    const char* label;
    f32 speed;
    u8 crouch;
    f32 after;
  } cases[] = {
      {"above the limit", 30.0f, 0, 25.0f},
      {"crouching allows more", 30.0f, 1, 30.0f},
      {"crouching limit", 40.0f, 1, 35.0f},
      {"slow on level ground picks up", 4.0f, 0, 4.0f + 10.0f * kH},
      {"between", 12.0f, 0, 12.0f},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide();
    s.ride->velocity = Vector4{0.0f, 0.0f, k.speed, 1.0f};
    s.ride->crouch = k.crouch;
    ScuffglideVehicleLimitSpeed(s.ride, kH);
    if (!Near(Length(s.ride->velocity), k.after)) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, OnlySolidTrianglesPushAndGround) {
  struct Case {
    const char* label;
    u32 flags;
    bool grounded;
  } cases[] = {
      {"solid floor", kSolid, true},
      {"floor without surface bit 20", kNotSolid, false},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide(Vector4{0.0f, -0.2f, 0.0f, 1.0f});  // the centre 0.4 above a floor at 0
    qt::AddWorldBox(s.chunk, Vector4{-50.0f, -5.0f, -50.0f, 1.0f}, Vector4{50.0f, 0.0f, 50.0f, 1.0f}, k.flags);
    const f32 y = Position(s.ride).y;
    ScuffglideVehicleCollide(s.ride, kH);
    if ((s.ride->on_ground == 1) != k.grounded) QT_FAIL(k.label);
    if ((Position(s.ride).y > y) != k.grounded) QT_FAIL(k.label);
    if ((s.ride->ground_surface != 0) != k.grounded) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, RidgesThatMakeRails) {
  const Vector4 along{0, 0, 1, 0};
  const Vector4 down_slope{0, -0.70710678f, 0.70710678f, 0};
  struct Case {
    const char* label;
    Vector4 n1, n2, edge;  // the faces' normals and their shared edge
    Vector4 forward;       // the ride's forward row
    u32 flags;
    s32 edges;
  } cases[] = {
      {"a sharp ridge along the ride", AboutZ(20), AboutZ(160), along, {0, 0, 1, 0}, kSolid, 1},
      {"a sharp ridge down a slope", {0.93969262f, 0.24184476f, 0.24184476f, 0},
       {-0.93969262f, 0.24184476f, 0.24184476f, 0}, down_slope, {0, 0, 1, 0}, kSolid, 1},
      {"a right-angle ridge down the same slope", {0.70710678f, 0.5f, 0.5f, 0}, {-0.70710678f, 0.5f, 0.5f, 0}, down_slope, {0, 0, 1, 0},
       kSolid, 0},
      {"nearly flat fold", AboutZ(4), AboutZ(176), along, {0, 0, 1, 0}, kSolid, 0},
      {"faces at exactly -0.5", AboutZ(-30), AboutZ(210), along, {0, 0, 1, 0}, kSolid, 0},
      {"approached across", AboutZ(20), AboutZ(160), along, {1, 0, 0, 0}, kSolid, 0},
      {"not solid", AboutZ(20), AboutZ(160), along, {0, 0, 1, 0}, kNotSolid, 0},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide(Vector4{0.0f, -0.2f, 0.0f, 1.0f});  // the centre 0.4 above the edge
    Vector4 points[6];
    Ridge(points, k.n1, k.n2, k.edge);
    qt::GiveChunkTriangles(s.chunk, points, 2, k.flags);
    Matrix4x4& m = s.ride->ride_matrix;
    const Vector4 f = k.forward;
    const Vector4 r{f.z, 0.0f, -f.x, 0.0f};
    *reinterpret_cast<Vector4*>(&m.m[0]) = r;
    *reinterpret_cast<Vector4*>(&m.m[8]) = f;
    BoundingBox box{Position(s.ride), Position(s.ride)};
    GrowBox(&box, 1.2f);
    FUN_00293048(&s.ride->contacts, &box);
    CollisionTriangle* table[4];
    s32 n = 0;
    for (CollisionTriangle* t = FUN_00293298(&s.ride->contacts); t != nullptr && n < 4; t = FUN_002932c0(&s.ride->contacts))
      table[n++] = t;
    Vector4 e1[kSlideRailEdges], e0[kSlideRailEdges];
    if (ScuffglideVehicleFindRails(s.ride, table, n, e1, e0, kSlideRailEdges) != k.edges) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, TakingARailSnapsTheTrickAngles) {
  Slide s = NewSlide(Vector4{0.0f, -0.2f, 0.0f, 1.0f});
  Vector4 points[6];
  Ridge(points, AboutZ(20), AboutZ(160));
  qt::GiveChunkTriangles(s.chunk, points, 2, kSolid);
  s.ride->trick_state = kSlideHalfSpin;
  s.ride->spin_angle = 1.0f;
  s.ride->spin_target = 3.1415927f;
  ScuffglideVehicleCollide(s.ride, kH);
  QT_EXPECT_EQ(s.ride->on_rail, 1);
  QT_EXPECT_EQ(s.ride->trick_state, kSlideOnRail);
  QT_EXPECT_EQ(s.ride->spin_angle, 3.1415927f);
  // The rail runs the way the ride faces.
  QT_EXPECT_EQ(s.ride->rail_start.z, -2.0f);
  QT_EXPECT_EQ(s.ride->rail_end.z, 2.0f);
  // With the cooldown of a jump no rail is taken.
  Slide t = NewSlide(Vector4{0.0f, -0.2f, 0.0f, 1.0f});
  qt::GiveChunkTriangles(t.chunk, points, 2, kSolid);
  t.ride->rail_cooldown = 0.2f;
  ScuffglideVehicleCollide(t.ride, kH);
  QT_EXPECT_EQ(t.ride->on_rail, 0);
  QT_EXPECT_NEAR(t.ride->rail_cooldown, 0.19f, 1e-6f);
}

QT_TEST(SlidingRide, RailSpeeds) {
  struct Case {
    const char* label;
    Vector4 end;  // from the origin
    u32 substeps;
    f32 speed;
  } cases[] = {
      {"level: 12 a second squared", {0, 0, 1000, 1}, 50, 16.0f},
      {"level: tends to 25", {0, 0, 1000, 1}, 300, 25.0f},
      {"45 degrees down: tends to 36", {0, -1000, 1000, 1}, 500, 36.0f},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide(Vector4{0.0f, -0.6f + 0.4f, 0.0f, 1.0f});
    ScuffglideVehicle* ride = s.ride;
    ride->on_rail = 1;
    ride->trick_state = kSlideOnRail;
    ride->rail_start = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    ride->rail_end = k.end;
    ride->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    for (u32 i = 0; i < k.substeps; ++i) ScuffglideVehicleCollide(ride, kH);
    if (!Near(Length(ride->velocity), k.speed, 1e-2f) || ride->on_rail != 1) QT_FAIL(k.label);
  }
  // A degenerate rail stops the ride on it.
  Slide s = NewSlide();
  s.ride->on_rail = 1;
  s.ride->rail_start = s.ride->rail_end = Vector4{0.0f, 4.0f, 0.0f, 1.0f};
  ScuffglideVehicleCollide(s.ride, kH);
  QT_EXPECT_EQ(Length(s.ride->velocity), 0.0f);
  QT_EXPECT_EQ(s.ride->on_rail, 1);
  // Past the end the ride leaves the rail and pauses.
  Slide e = NewSlide();
  e.ride->on_rail = 1;
  e.ride->rail_start = Vector4{0.0f, 5.6f, -3.0f, 1.0f};
  e.ride->rail_end = Vector4{0.0f, 5.6f, -1.0f, 1.0f};
  ScuffglideVehicleCollide(e.ride, kH);
  QT_EXPECT_EQ(e.ride->on_rail, 0);
  QT_EXPECT_EQ(e.ride->trick_state, kSlideRailPause);
}

QT_TEST(SlidingRide, TricksStartOnLongDrops) {
  struct Case {
    const char* label;
    f32 vy;
    f32 floor;  // depth of a floor below the ride along the look-ahead ray's drop, 0 none
    u8 jumped;
    s32 state;
    s32 event;
  } cases[] = {
      {"from rest, nothing below: a flip", 0.0f, 0.0f, 0, kSlideFlip, 97},
      {"rising at 5, drop 3.5: a flip", 5.0f, 3.5f, 0, kSlideFlip, 97},
      {"from rest, drop 3.6: a half spin", 0.0f, 3.6f, 0, kSlideHalfSpin, 96},
      {"drop below 3: none", 0.0f, 2.9f, 0, kSlideRiding, 0},
      {"after a jump: none", 0.0f, 0.0f, 1, kSlideRiding, 0},
  };
  for (const Case& k : cases) {
    Slide s = NewSlide();
    ScuffglideVehicle* ride = s.ride;
    if (k.floor > 0.0f) {
      // The ray runs 4 forward and 10 down: the floor at depth d lies d / 10 along it.
      const f32 depth = k.floor * 10.0f / gm::Sqrt(116.0f);
      qt::GiveChunkFloor(s.chunk, Position(ride).y - depth, kSolid);
    }
    ride->velocity = Vector4{0.0f, k.vy, 0.0f, 1.0f};
    ride->air_time = 0.05f;
    ride->jumped = k.jumped;
    ScuffglideVehicleTricks(ride, kH);
    const Heard heard = Take(s.rider);
    if (ride->trick_state != k.state) QT_FAIL(k.label);
    if (k.event != 0 && (!heard.Has(k.event) || !Take(s.partner).Has(k.event))) QT_FAIL(k.label);
    if (k.event == 0 && heard.n != 0) QT_FAIL(k.label);
    if (k.floor > 0.0f && !Near(ride->base.ride_param, k.floor, 1e-3f)) QT_FAIL(k.label);
  }
  // A flip ends at touchdown: the angle snapped to its target, the time to land 0.
  Slide s = NewSlide();
  s.ride->trick_state = kSlideFlip;
  s.ride->flip_angle = s.ride->flip_target = 6.2831855f;
  s.ride->on_ground = 1;
  ScuffglideVehicleTricks(s.ride, kH);
  QT_EXPECT_EQ(s.ride->trick_state, kSlideTrickEnded);
}

QT_TEST(SlidingRide, Jumps) {
  Slide s = NewSlide();
  ScuffglideVehicle* ride = s.ride;
  ride->on_ground = 1;
  Input(s.rider).action[0] = 1.0f;
  ScuffglideVehicleJump(ride, kH);
  QT_EXPECT_NEAR(ride->velocity.y, 13.0f, 1e-6f);
  QT_EXPECT_EQ(ride->jumped, 1);
  QT_EXPECT_NEAR(ride->jump_cooldown, 0.09f, 1e-6f);
  QT_EXPECT_EQ(ride->rail_cooldown, 0.2f);
  QT_EXPECT_EQ(Take(s.rider).Has(109), true);
  QT_EXPECT_EQ(Take(s.partner).Has(109), true);
  // Held: landed again with the cooldown run out, no second jump until the input is released.
  ride->on_ground = 1;
  ride->jump_cooldown = 0.0f;
  ScuffglideVehicleJump(ride, kH);
  QT_EXPECT_NEAR(ride->velocity.y, 13.0f, 1e-6f);
  Input(s.rider).action[0] = 0.0f;
  ScuffglideVehicleJump(ride, kH);
  Input(s.rider).action[0] = 1.0f;
  ScuffglideVehicleJump(ride, kH);
  QT_EXPECT_NEAR(ride->velocity.y, 26.0f, 1e-5f);
  // From a rail: off it, no rail for 0.2 s, and no trick until a jump from the ground.
  Slide r = NewSlide();
  r.ride->on_rail = 1;
  r.ride->trick_state = kSlideOnRail;
  Input(r.rider).action[0] = 1.0f;
  ScuffglideVehicleJump(r.ride, kH);
  QT_EXPECT_EQ(r.ride->on_rail, 0);
  QT_EXPECT_EQ(r.ride->jumped_from_rail, 1);
  QT_EXPECT_EQ(r.ride->trick_state, kSlideRiding);
  QT_EXPECT_EQ(r.ride->rail_cooldown, 0.2f);
}

QT_TEST(SlidingRide, PoseEvents) {
  struct Case {
    const char* label;
    s32 state;
    u8 crouch, left, right, backwards;
    u32 rider, partner;
  } cases[] = {
      {"level", kSlideRiding, 0, 0, 0, 0, 86, 86},
      {"hard left backwards", kSlideRiding, 0, 1, 0, 1, 90, 90},
      {"hard right backwards", kSlideRiding, 0, 0, 1, 1, 91, 91},
      {"crouching hard left", kSlideRiding, 1, 1, 0, 0, 94, 87},
      {"crouching hard right", kSlideRiding, 1, 0, 1, 0, 93, 88},
      {"on a rail backwards", kSlideOnRail, 0, 0, 0, 1, 99, 99},
      {"during a flip", kSlideFlip, 0, 0, 0, 0, 111, 111},
  };
  Slide s = NewSlide();
  ScuffglideVehicle* ride = s.ride;
  for (const Case& k : cases) {
    ride->trick_state = k.state;
    ride->crouch = k.crouch, ride->carve_left = k.left, ride->carve_right = k.right, ride->backwards = k.backwards;
    for (u32 frame = 0; frame < 2; ++frame) {  // every frame, also when it does not change
      ScuffglideVehicleSendEvents(ride, 0.04f);
      const Heard r = Take(s.rider), p = Take(s.partner);
      if (r.n != 1 || r.events[0] != k.rider || p.n != 1 || p.events[0] != k.partner) QT_FAIL(k.label);
    }
    if (ride->rider_pose != static_cast<s32>(k.rider)) QT_FAIL(k.label);
  }
  // A finished trick: 95 to the rider once, the lean pose to the partner, then the pause.
  ride->crouch = ride->carve_left = ride->carve_right = ride->backwards = 0;
  s.ride->trick_state = kSlideTrickEnded;
  ScuffglideVehicleSendEvents(s.ride, 0.04f);
  const Heard r = Take(s.rider), p = Take(s.partner);
  QT_EXPECT_EQ(r.n, 2u);
  QT_EXPECT_EQ(r.events[0], 95u);
  QT_EXPECT_EQ(r.events[1], 111u);
  QT_EXPECT_EQ(p.events[0], 86u);
  QT_EXPECT_EQ(s.ride->trick_state, kSlideTrickPause);
  for (u32 frame = 0; frame < 13; ++frame) ScuffglideVehicleSendEvents(s.ride, 0.04f);
  QT_EXPECT_EQ(s.ride->trick_state, kSlideRiding);
}

QT_TEST(SlidingRide, LandingSquash) {
  Slide s = NewSlide();
  ScuffglideVehicle* ride = s.ride;
  ride->on_ground = 1;
  ride->was_on_ground = 0;
  ride->previous_velocity = Vector4{0.0f, -10.0f, 0.0f, 1.0f};
  ride->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ScuffglideVehicleSuspension(ride, kH);
  // The landing took 10: the squash speed becomes -16, then the spring acts once.
  QT_EXPECT_NEAR(ride->squash, -0.16f, 1e-6f);
  QT_EXPECT_NEAR(ride->squash_speed, -16.0f + 0.015f * 16.0f + 1.5f * 0.16f, 1e-4f);
  // The spring alone brings a full squash back through 0.
  ride->was_on_ground = 1;
  ride->squash = -0.5f;
  ride->squash_speed = 0.0f;
  f32 highest = -1.0f;
  for (u32 i = 0; i < 200; ++i) {
    ScuffglideVehicleSuspension(ride, kH);
    if (ride->squash > highest) highest = ride->squash;
  }
  QT_EXPECT_GT(highest, 0.0f);
  QT_EXPECT_LT(highest, 0.5f);
}

QT_TEST(SlidingRide, ObjectContacts) {
  Slide s = NewSlide(Vector4{0.0f, 0.4f, 0.0f, 1.0f});  // the centre at y 1
  ScuffglideVehicle* ride = s.ride;
  // The contact point lies 0.288 from the centre against the push, whatever the ellipsoid.
  CollisionHull hull;
  InitHull(&hull);
  const Vector4 lo{-2.0f, -2.0f, -2.0f, 1.0f}, hi{2.0f, 0.6f, 2.0f, 1.0f};
  BuildBoxHull(&hull, &lo, &hi);
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  const Vector4 body{ride->radius_side, ride->radius_up, ride->radius_fore, 1.0f};
  Vector4 push{}, point{}, normal{};
  QT_EXPECT_EQ(ScuffglideVehicleTouchesHull(ride, &ride->ride_matrix, &body, &identity, &hull, &push, &point, &normal),
               1);
  QT_EXPECT_NEAR(Length(point), 0.288f, 1e-5f);
  QT_EXPECT_LT(point.y * push.y, 0.0f);
  HullDestroy(&hull, 2);

  struct Case {
    const char* label;
    Vector4 lo, hi;  // a solid crate's box in the world
    u8 crouch;
    s32 blocks;      // the crate's answer to the contact
    bool moved, grounded;
    u32 contacts;    // the crate's contact calls
  } cases[] = {
      {"standing on a crate", {-2, -2, -2, 1}, {2, 0.6f, 2, 1}, 0, 1, true, true, 1},
      {"a crate that lets the ride through", {-2, -2, -2, 1}, {2, 0.6f, 2, 1}, 0, 0, false, false, 1},
      {"a head-high beam never moves the ride", {-2, 1.7f, -2, 1}, {2, 3, 2, 1}, 0, 1, false, false, 1},
      {"crouching under the beam", {-2, 1.7f, -2, 1}, {2, 3, 2, 1}, 1, 1, false, false, 0},
  };
  CollisionSurfaceAt(0)->flags |= 0x100000;
  for (const Case& k : cases) {
    Slide c = NewSlide(Vector4{0.0f, 0.4f, 0.0f, 1.0f});
    InstanceContext* crate = qt::NewContext(nullptr);
    qt::AddNodeToContext(crate, qt::NewTouchableNode(k.blocks));
    qt::PlaceInChunk(crate, c.chunk);
    qt::GiveBoxHull(crate, k.lo, k.hi);
    qt::PlaceWorldInstance(c.chunk, crate, 1u << 4);
    crate->flags |= 0x10;  // solid
    c.ride->crouch = k.crouch;
    const Vector4 before = Position(c.ride);
    ScuffglideVehicleCollideInstances(c.ride, kH);
    if ((Position(c.ride).y != before.y) != k.moved) QT_FAIL(k.label);
    if ((c.ride->on_ground == 1) != k.grounded) QT_FAIL(k.label);
    const qt::ObjectContactLog& log = qt::ObjectContactsOf();
    if (log.calls != k.contacts) QT_FAIL(k.label);
    if (k.contacts != 0 && log.toucher != GuestAddress(qt::RiderInstance(c.rider))) QT_FAIL(k.label);
    // The rider hears the touch of every contact and the surface of every body contact.
    if (qt::RiderContactsOf().touches != k.contacts) QT_FAIL(k.label);
  }
}

QT_TEST(SlidingRide, ChunkChanges) {
  Slide s = NewSlide(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  ScuffglideVehicle* ride = s.ride;
  auto* event = qt::NewRecord<LinkView>();
  ConstructChunkLinkData(event);
  InitIdentityMatrix(&event->transform);
  // The new frame is turned a quarter about y and lies 10 along x.
  event->transform.m[0] = 0.0f, event->transform.m[2] = -1.0f;
  event->transform.m[8] = 1.0f, event->transform.m[10] = 0.0f;
  event->transform.m[12] = 10.0f;
  event->flags = kLinkViewPassesAttached;
  ride->rail_end = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
  QT_EXPECT_EQ(
      CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kChangeChunk, s.chunk, event), 1);
  QT_EXPECT_EQ(Position(ride).x, 13.0f);   // points by the whole frame
  QT_EXPECT_EQ(ride->velocity.x, 10.0f);   // directions by its rotation only
  QT_EXPECT_EQ(ride->velocity.w, 1.0f);
  QT_EXPECT_EQ(ride->rail_end.x, 11.0f);
  QT_EXPECT_EQ(ride->up_target.y, 1.0f);
  // Refused: back where the instance last stood, at rest.
  qt::RiderInstance(s.rider)->last_valid_position = Vector4{-1.0f, -2.0f, -3.0f, 1.0f};
  event->flags = 0;
  QT_EXPECT_EQ(
      CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kChangeChunk, s.chunk, event), 0);
  QT_EXPECT_EQ(Position(ride).x, -1.0f);
  QT_EXPECT_EQ(ride->velocity.z, 0.0f);
  QT_EXPECT_EQ(ride->velocity.w, 1.0f);
}

QT_TEST(SlidingRide, WithoutAPartnerOnlyTheRiderIsPlacedAndHearsEvents) {
  Slide s = NewSlide(Vector4{0.0f, -0.05f, 0.0f, 1.0f}, false);  // resting on the floor
  qt::AddWorldBox(s.chunk, Vector4{-50.0f, -5.0f, -50.0f, 1.0f}, Vector4{50.0f, 0.0f, 50.0f, 1.0f}, kSolid);
  Input(s.rider).action[0] = 1.0f;
  ScuffglideVehicleStep(s.ride, 0.04f);
  const Heard heard = Take(s.rider);
  QT_EXPECT_EQ(heard.Has(109), true);  // the jump
  QT_EXPECT_EQ(s.ride->jumped, 1);
  QT_EXPECT_EQ(s.ride->base.partner, 0u);
}
