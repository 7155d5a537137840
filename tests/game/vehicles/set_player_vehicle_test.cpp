// Mounting a character on a ride by type, on kit riders with controls nodes: the ride made and
// held, its box, controls and start velocity, the partner's seat, and the old ride left first.
#include "game/character/character_agent.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/physics_world.h"
#include "game/sound/controls_handler.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/sliding_ride.h"
#include "game/vehicles/vehicle_base.h"

namespace {

constexpr u32 kRideControls = 44;  // controls node: the ride's controls
constexpr u32 kControlsFlags = 48;

struct Riders {
  u32 rider;
  u32 second;
  GameNode* rider_controls;
  GameNode* second_controls;
};

void NewWorld() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  qt::SeedLibraryRandom(1);
}

// Two riders with bodies and controls nodes in a chunk of their own.
Riders NewRiders() {
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  Riders r{qt::NewRider(chunk, Vector4{0.0f, 2.0f, 0.0f, 1.0f}), qt::NewRider(chunk, Vector4{3.0f, 2.0f, 0.0f, 1.0f}),
           nullptr, nullptr};
  qt::GiveRiderBody(r.rider);
  qt::GiveRiderBody(r.second);
  r.rider_controls = qt::GiveRiderControls(r.rider);
  r.second_controls = qt::GiveRiderControls(r.second);
  return r;
}

VehicleBase* RideOf(u32 agent) { return GuestPointer<VehicleBase>(*GuestPointer<u32>(agent + rider_field::kRide)); }
u32 KindOf(VehicleBase* ride) {
  return ride != nullptr ? CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind)
                         : 0u;
}
Vector4& VelocityOf(u32 agent) { return *GuestPointer<Vector4>(agent + rider_field::kVelocity); }

}  // namespace

// Each ride type is made, held by the rider, given its box as the rider's collision box and the
// ride's controls (the hoverboard's with its flag); the two-person rides seat the partner, whose
// ride controls and held bit are cleared. Any other type makes nothing and leaves no controls.
QT_TEST(SetPlayerVehicle, MountsTheRideOfEachType) {
  struct Case {
    u32 type;
    u32 flag;
    u32 kind;          // 0: none
    u32 second_kind;   // the partner's ride afterwards
    u32 controls_ride; // the controls' ride byte
  } cases[] = {
      {1, 0, 1, 8, 0}, {3, 0, 3, 8, 0}, {5, 1, 5, 0, 1}, {6, 0, 6, 0, 0}, {7, 0, 7, 0, 0}, {4, 0, 0, 0, 0},
  };
  NewWorld();
  for (const Case& c : cases) {
    Riders r = NewRiders();
    qt::FieldAt<u32>(r.second_controls, kControlsFlags) = 1;
    SetPlayerVehicle(r.rider, c.type, r.second, c.flag);
    VehicleBase* ride = RideOf(r.rider);
    QT_EXPECT_EQ(KindOf(ride), c.kind);
    QT_EXPECT_EQ(KindOf(RideOf(r.second)), c.second_kind);
    QT_EXPECT_EQ(qt::FieldAt<u32>(r.second_controls, kRideControls), 0u);
    QT_EXPECT_EQ(qt::FieldAt<u32>(r.second_controls, kControlsFlags), 0u);
    const u32 controls = qt::FieldAt<u32>(r.rider_controls, kRideControls);
    if (ride == nullptr) {
      QT_EXPECT_EQ(controls, 0u);
      continue;
    }
    QT_EXPECT_EQ(ride->rider, r.rider);
    QT_ASSERT_TRUE(controls != 0);
    auto* vc = GuestPointer<VehicleControls>(controls);
    QT_EXPECT_EQ(vc->base.table, qr::guest::kVehicleControlsMethods);
    QT_EXPECT_EQ(u32(vc->ride), c.controls_ride);
    Vector4 min{}, max{};
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetBounds, &min, &max);
    const BoundingBox* box = WorldBox(&qt::RiderInstance(r.rider)->collision);
    QT_EXPECT_EQ(box->min.x, min.x);
    QT_EXPECT_EQ(box->max.y, max.y);
    if (c.second_kind == kRidePassenger) {
      VehicleBase* seat = RideOf(r.second);
      QT_EXPECT_EQ(seat->rider, r.second);
      QT_EXPECT_EQ(seat->partner, r.rider);
    }
  }
}

// The start velocity: on foot the character's own from speed 15, else 15 along its forward axis;
// from an old ride its velocity, or the on-foot rule when it answers none.
QT_TEST(SetPlayerVehicle, HandsOverTheStartVelocity) {
  struct Case {
    const char* label;
    Vector4 velocity;  // the character's
    bool from_ride;    // a sliding ride going at (0, 0, -30) first
    Vector4 start;
  } cases[] = {
      {"slow on foot", {3.0f, 0.0f, 4.0f, 0.0f}, false, {0.0f, 0.0f, 15.0f, 0.0f}},
      {"at 15 on foot", {9.0f, 0.0f, 12.0f, 0.0f}, false, {9.0f, 0.0f, 12.0f, 0.0f}},
      {"from a ride", {1.0f, 0.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, -30.0f, 0.0f}},
  };
  NewWorld();
  for (const Case& c : cases) {
    Riders r = NewRiders();
    VelocityOf(r.rider) = c.velocity;
    if (c.from_ride) {
      SetPlayerVehicle(r.rider, kRideSliding, 0, 0);
      reinterpret_cast<ScuffglideVehicle*>(RideOf(r.rider))->velocity = Vector4{0.0f, 0.0f, -30.0f, 0.0f};
    }
    SetPlayerVehicle(r.rider, kRideSliding, 0, 0);
    const Vector4& v = reinterpret_cast<ScuffglideVehicle*>(RideOf(r.rider))->velocity;
    if (v.x != c.start.x || v.y != c.start.y || v.z != c.start.z) QT_FAIL(c.label);
  }
  // A fighting ball made without a world has no body and answers no velocity: the next ride starts
  // by the on-foot rule.
  const u32 rider = qt::NewRider(qt::NewTestChunk(), Vector4{0.0f, 2.0f, 0.0f, 1.0f});
  const u32 world = qr::guest::PhysicsWorld();
  qr::guest::PhysicsWorld() = 0;
  SetPlayerVehicle(rider, kRideFightingBall, 0, 0);
  qr::guest::PhysicsWorld() = world;
  QT_EXPECT_EQ(KindOf(RideOf(rider)), u32(kRideFightingBall));
  VelocityOf(rider) = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  SetPlayerVehicle(rider, kRideSliding, 0, 0);
  QT_EXPECT_EQ(reinterpret_cast<ScuffglideVehicle*>(RideOf(rider))->velocity.z, 15.0f);
}

// Replacing a two-person ride takes the partner off its seat too, quietly; leaving a seat never
// unseats the driver; an unknown type leaves the character on foot without ride controls, at the
// old ride's matrix.
QT_TEST(SetPlayerVehicle, LeavesTheOldRideFirst) {
  NewWorld();
  Riders r = NewRiders();
  qt::GiveRiderStarters(r.rider);
  qt::GiveRiderStarters(r.second);
  SetPlayerVehicle(r.rider, kRideFightingBall, r.second, 0);
  u32 events[32];
  qt::TakeRiderEvents(r.rider, events, 32);
  qt::TakeRiderEvents(r.second, events, 32);
  SetPlayerVehicle(r.rider, kRideHoverboard, r.second, 0);
  QT_EXPECT_TRUE(RideOf(r.second) == nullptr);
  QT_EXPECT_EQ(KindOf(RideOf(r.rider)), u32(kRideHoverboard));
  // The new mount is heard (74); no step-off event (75) on either.
  const u32 agents[] = {r.rider, r.second};
  for (u32 agent : agents) {
    const u32 n = qt::TakeRiderEvents(agent, events, 32);
    bool mounted = false;
    for (u32 i = 0; i < n; ++i) {
      QT_EXPECT_NE(events[i], 75u);
      mounted = mounted || events[i] == 74u;
    }
    QT_EXPECT_EQ(mounted, agent == r.rider);
  }

  // The seated partner takes a ride of its own: the driver stays on the fighting ball.
  Riders s = NewRiders();
  SetPlayerVehicle(s.rider, kRideFightingBall, s.second, 0);
  SetPlayerVehicle(s.second, kRideWallCling, 0, 0);
  QT_EXPECT_EQ(KindOf(RideOf(s.rider)), u32(kRideFightingBall));
  QT_EXPECT_EQ(KindOf(RideOf(s.second)), u32(kRideWallCling));

  Matrix4x4 exit = RideOf(r.rider)->exit_matrix;
  SetPlayerVehicle(r.rider, 4, 0, 0);
  QT_EXPECT_TRUE(RideOf(r.rider) == nullptr);
  QT_EXPECT_EQ(qt::FieldAt<u32>(r.rider_controls, kRideControls), 0u);
  const Matrix4x4& at = qt::RiderInstance(r.rider)->place->matrix;
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(at.m[i], exit.m[i]);
}
