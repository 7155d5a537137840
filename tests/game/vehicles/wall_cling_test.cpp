// The wall-cling ride on riders the kit builds, against kit walls and floors: its set-up without a
// body, the slide's integration, the push-out rules that end it, facing the wall, pushes and chunk
// moves.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/contact_set.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/wall_cling.h"
#include "game/world/chunk_link.h"

namespace {

constexpr u32 kSolid = 0x100010;  // gathered (0x10) and solid (bit 20)

struct Cling {
  ChunkData* chunk;
  u32 rider;
  WallClingVehicle* ride;
};

// A rider standing at `at` in a chunk of its own (facing +z) on a wall-cling ride; the rider's
// walking body is there first.
Cling NewCling(const Vector4& at = Vector4{0.0f, 1.0f, 0.0f, 1.0f}) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  FUN_00288930();  // the start-up construction of the global contact set
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  const u32 rider = qt::NewRider(chunk, at);
  qt::GiveRiderBody(rider);
  auto* ride = qt::NewRecord<WallClingVehicle>();
  ConstructWallClingVehicle(ride, rider);
  ride->wall_direction = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
  return Cling{chunk, rider, ride};
}

u32& Ride(u32 rider) { return qt::FieldAt<u32>(GuestPointer<void>(rider), rider_field::kRide); }

}  // namespace

QT_TEST(WallCling, MadeWithoutABodyFromTheRidersPlacement) {
  Cling c = NewCling(Vector4{2.0f, 3.0f, 4.0f, 1.0f});
  WallClingVehicle* ride = c.ride;
  QT_EXPECT_EQ(ride->base.table, qr::guest::kWallClingVehicleMethods);
  QT_EXPECT_EQ(ride->base.ride_flags, kMainRide);
  QT_EXPECT_EQ(GamePhysicsWorld()->live, 0);
  QT_EXPECT_EQ(RideBody(&ride->base), nullptr);
  QT_EXPECT_EQ(ride->slide_frame.m[13], 3.0f);
  QT_EXPECT_EQ(ride->base.exit_matrix.m[14], 4.0f);  // placed from the frame at once
  QT_EXPECT_EQ(ride->slide_velocity.w, 1.0f);
  QT_EXPECT_NE(ride->slide_hull.data, 0u);
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind), 7u);
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kWantsBody), 0);
  // A reset builds the box again in place of the old one.
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kReset);
  QT_EXPECT_NE(ride->slide_hull.data, 0u);
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDestroy, 2u);
  QT_EXPECT_EQ(ride->base.table, qr::guest::kVehicleBaseMethods);
}

QT_TEST(WallCling, FallingFromRestReachesTheCapAfterOneSecond) {
  Cling c = NewCling();
  for (u32 frame = 0; frame < 60; ++frame) WallClingVehicleIntegrate(c.ride, 1.0f / 60.0f);
  QT_EXPECT_NEAR(c.ride->slide_velocity.y, -4.5f, 1e-4f);
  for (u32 frame = 0; frame < 60; ++frame) WallClingVehicleIntegrate(c.ride, 1.0f / 60.0f);
  QT_EXPECT_EQ(c.ride->slide_velocity.y, -4.5f);
}

QT_TEST(WallCling, SideSpeedIsPulledTowardsTheStick) {
  struct Case {
    const char* label;
    f32 speed, stick;
    f32 after;  // one step of 0.01 s: 25 x 0.01 x the clamped difference
  } cases[] = {
      {"released, slow", 1.0f, 0.0f, 0.75f},
      {"released, fast: the pull is capped at 3", 5.0f, 0.0f, 4.25f},
      {"pushed from rest", 0.0f, 1.0f, 0.75f},
  };
  for (const Case& k : cases) {
    Cling c = NewCling();
    c.ride->slide_velocity.x = k.speed;
    qt::SetRiderStick(c.rider, k.stick, 0.0f);
    WallClingVehicleIntegrate(c.ride, 0.01f);
    if (!(c.ride->slide_velocity.x > k.after - 1e-6f && c.ride->slide_velocity.x < k.after + 1e-6f)) QT_FAIL(k.label);
  }
}

QT_TEST(WallCling, PushOutsAndTheWallAhead) {
  struct Case {
    const char* label;
    Vector4 lo, hi;  // one solid box beside the rider at (0, 1, 0), which faces +z
    s32 landed;
  } cases[] = {
      {"a floor pushes up", {-5, -1, -5, 1}, {5, 1.1f, 5, 1}, 1},
      {"a wall in front pushes sideways", {-5, -5, 0.2f, 1}, {5, 5, 1.2f, 1}, 0},
      {"the wall ends before 0.5 ahead", {-5, -5, 1.0f, 1}, {5, 5, 2.0f, 1}, 1},
  };
  for (const Case& k : cases) {
    Cling c = NewCling();
    qt::AddWorldBox(c.chunk, k.lo, k.hi, kSolid);
    const f32 z = c.ride->slide_frame.m[14];
    if (WallClingVehicleCollide(c.ride, 1.0f / 60.0f) != k.landed) QT_FAIL(k.label);
    if (k.landed == 0 && !(c.ride->slide_frame.m[14] < z)) QT_FAIL(k.label);
    QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 0u);
  }
}

QT_TEST(WallCling, StepsEndTheRideOrTellTheRider) {
  Cling clinging = NewCling();
  Ride(clinging.rider) = GuestAddress(clinging.ride);
  qt::AddWorldBox(clinging.chunk, Vector4{-5, -5, 0.2f, 1}, Vector4{5, 5, 1.2f, 1}, kSolid);
  CallClassTableAt(clinging.ride, VehicleBase::kTableWord, ride_slot::kStep, 1.0f / 60.0f);
  QT_EXPECT_EQ(Ride(clinging.rider), GuestAddress(clinging.ride));
  // The rider stands where the ride is.
  QT_EXPECT_EQ(qt::RiderInstance(clinging.rider)->place->matrix.m[13], clinging.ride->slide_frame.m[13]);
  // Nothing ahead: the rider steps off, which deletes the ride.
  Cling free = NewCling();
  Ride(free.rider) = GuestAddress(free.ride);
  CallClassTableAt(free.ride, VehicleBase::kTableWord, ride_slot::kStep, 1.0f / 60.0f);
  QT_EXPECT_EQ(Ride(free.rider), 0u);
}

QT_TEST(WallCling, FacingTheWallKeepsThePosition) {
  Cling c = NewCling(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  c.ride->wall_direction = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
  WallClingVehicleFaceWall(c.ride);
  QT_EXPECT_NEAR(c.ride->slide_frame.m[8], 1.0f, 1e-3f);
  QT_EXPECT_NEAR(c.ride->slide_frame.m[10], 0.0f, 1e-3f);
  QT_EXPECT_EQ(c.ride->slide_frame.m[12], 1.0f);
  QT_EXPECT_EQ(c.ride->slide_frame.m[14], 3.0f);
}

QT_TEST(WallCling, PushesAndChunkMoves) {
  Cling c = NewCling(Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  const Vector4 v{0.0f, 2.0f, 1.0f, 0.0f};
  CallClassTableAt(c.ride, VehicleBase::kTableWord, ride_slot::kPush, &v, 0u);
  Vector4 out{};
  QT_EXPECT_EQ(CallClassTableAt(c.ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, &out), 1);
  QT_EXPECT_EQ(out.y, 2.0f);
  QT_EXPECT_EQ(out.z, 1.0f);
  auto* event = qt::NewRecord<LinkView>();
  ConstructChunkLinkData(event);
  InitIdentityMatrix(&event->transform);
  event->transform.m[12] = 10.0f;  // the new frame lies 10 along x
  event->flags = kLinkViewPassesAttached;
  QT_EXPECT_EQ(WallClingVehicleChangeChunk(c.ride, c.chunk, event), 1);
  QT_EXPECT_EQ(c.ride->slide_frame.m[12], 11.0f);
  QT_EXPECT_EQ(c.ride->slide_velocity.z, 1.0f);
  // Without the carry bit the ride snaps back to where the instance last stood, at rest.
  qt::RiderInstance(c.rider)->last_valid_position = Vector4{-1.0f, -2.0f, -3.0f, 1.0f};
  event->flags = 0;
  QT_EXPECT_EQ(WallClingVehicleChangeChunk(c.ride, c.chunk, event), 0);
  QT_EXPECT_EQ(c.ride->slide_frame.m[12], -1.0f);
  QT_EXPECT_EQ(c.ride->slide_velocity.y, 0.0f);
  QT_EXPECT_EQ(c.ride->slide_velocity.w, 1.0f);
}
