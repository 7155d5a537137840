// The rides SetPlayerVehicle makes by type, on kit riders.
#include "game/core/virtual_call.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"

// Calls NewRideOfType directly for one pair of riders in a single world, and checks the kind that
// each resulting ride reports through its class table. Type 8 is the case that must make no ride.
QT_TEST(RideMaker, MakesEachBuiltRideForItsType) {
  struct Case {
    u32 type;
    u32 kind;  // 0: no ride
  } cases[] = {{1, 1}, {3, 3}, {5, 5}, {6, 6}, {7, 7}, {8, 0}};
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  qt::SeedLibraryRandom(1);
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  const u32 rider = qt::NewRider(chunk, Vector4{0.0f, 2.0f, 0.0f, 1.0f});
  const u32 second = qt::NewRider(chunk, Vector4{0.0f, 2.0f, 0.0f, 1.0f});
  for (const Case& c : cases) {
    VehicleBase* ride = NewRideOfType(c.type, rider, second, 0);
    // A null ride has no table to call through, so it counts as kind 0, which is what type 8
    // expects.
    QT_EXPECT_EQ(ride != nullptr
                     ? CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind)
                     : 0u,
                 c.kind);
    // The riders are reused, so each ride is destroyed before the next case makes another.
    if (ride != nullptr) CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDestroy, 3u);
  }
}
