// The ride base: the shared set-up with and without a body, the base operations on riders with and
// without one, chunk moves with and without a partner, focus points, and the passenger seat.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/character/character_aim.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/chunk_link.h"

namespace {

// One global answers for every ride NewBaseRide makes, so the ride made last decides for the
// earlier ones too. A test that needs two base rides with different answers must set this again
// before it uses the older one.
s32 g_wants_body = 1;
s32 WantsBodyAnswer(VehicleBase*) { return g_wants_body; }
// Logs the call under its name with the ride as its one argument, which is what lets the tests
// count placements through qt::Calls.
s32 RecordPlacement(VehicleBase* ride) { return static_cast<s32>(qt::NeighbourCall("ComputeRiderPlacement", 1, ride)); }

// Each test here calls this before it makes a rider or a ride, because bodies are counted in the
// physics world made last.
void InstallRides() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
}

// A ride of the base class on `rider`, its table the base's with a placement and a body answer of
// the test's own.
VehicleBase* NewBaseRide(u32 rider, s32 wants_body) {
  g_wants_body = wants_body;
  auto* ride = qt::NewRecord<VehicleBase>();
  ride->rider = rider;
  ride->ride_flags = kMainRide;
  // The table is built by copying the base's entries from offset 8 up to and including
  // kDropPartner, 8 bytes apiece; the entry at offset 0 is left alone.
  qt::ClassTable table = qt::ClassTable::New(18);
  const u32 base = qr::guest::kVehicleBaseMethods;
  for (u32 off = 8; off <= ride_slot::kDropPartner; off += 8) {
    qt::FieldAt<u64>(GuestPointer<void>(table.address()), off) = *GuestPointer<u64>(base + off);
  }
  // The two replacements have to follow the copy, which would otherwise write the base's own
  // entries back over them.
  table.Entry(ride_slot::kComputeRiderPlacement, &RecordPlacement).Entry(ride_slot::kWantsBody, &WantsBodyAnswer);
  // No constructor runs on this ride: it gets only a rider, flags and a table, so a test that
  // wants the body or the matrices set up calls ResetBase itself.
  ride->table = table.address();
  return ride;
}

// Looks the body up in the rider's own node list, so it also answers for a rider whose ride has no
// body: null then.
DynamicBody* BodyOf(u32 rider) {
  return reinterpret_cast<DynamicBody*>(GetGameNode_(&qt::RiderInstance(rider)->nodes, kRigidBodyClass));
}

bool IsIdentity(const Matrix4x4& m) {
  // In 16 floats laid out four to a row the diagonal is 0, 5, 10 and 15, the indices that 5
  // divides. The comparison is exact, so a matrix that was merely computed close to identity
  // fails.
  for (u32 i = 0; i < 16; ++i) {
    if (m.m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

}  // namespace

QT_TEST(VehicleBase, ResetBaseReplacesTheWalkingBody) {
  InstallRides();
  // A rider in a chunk, as riders stand: the walking body leaves its slot when taken out.
  const u32 rider = qt::NewRider(qt::NewTestChunk(), Vector4{3.0f, 4.0f, 5.0f, 1.0f});
  DynamicBody* walking = qt::GiveRiderBody(rider);
  VehicleBase* ride = NewBaseRide(rider, 1);
  // The parameter and one matrix element start out wrong, so the checks at the end show that the
  // reset wrote them.
  ride->ride_param = 7.0f;
  ride->exit_matrix.m[1] = 2.0f;
  ResetBase(ride);
  PhysicsWorld* world = GamePhysicsWorld();
  // One live body means the walking body went out as the ride's came in; had it stayed, the count
  // would be 2.
  QT_EXPECT_EQ(world->live, 1);
  QT_EXPECT_EQ(qt::Calls("ComputeRiderPlacement"), 1u);
  DynamicBody* body = RideBody(ride);
  QT_ASSERT_NE(body, nullptr);
  QT_EXPECT_NE(body, walking);
  QT_EXPECT_EQ(body->placement_mask, 0x1A030u);
  QT_EXPECT_EQ(body->bits & kBodyPlacesOwner, 0u);
  // Elements 12 to 14 hold the position, so the new body starts at the rider's x of 3 and z of 5.
  QT_EXPECT_EQ(body->rigid.body_to_world.m[12], 3.0f);
  QT_EXPECT_EQ(body->rigid.body_to_world.m[14], 5.0f);
  QT_EXPECT_TRUE(IsIdentity(ride->exit_matrix) && IsIdentity(ride->rider_matrix) && IsIdentity(ride->partner_matrix));
  QT_EXPECT_EQ(ride->ride_param, 0.0f);
}

QT_TEST(VehicleBase, ARideWithoutABodyLeavesTheRiderOutOfTheWorld) {
  InstallRides();
  const u32 rider = qt::NewRider(qt::NewTestChunk());
  qt::GiveRiderBody(rider);
  VehicleBase* ride = NewBaseRide(rider, 0);
  ResetBase(ride);
  // The walking body is taken out even though nothing replaces it, and the placement is still
  // computed once.
  QT_EXPECT_EQ(GamePhysicsWorld()->live, 0);
  QT_EXPECT_EQ(RideBody(ride), nullptr);
  QT_EXPECT_EQ(qt::Calls("ComputeRiderPlacement"), 1u);
}

QT_TEST(VehicleBase, WithoutABodyVelocityIsUnansweredAndPushesAreIgnored) {
  InstallRides();
  const u32 rider = qt::NewRider();
  VehicleBase* ride = NewBaseRide(rider, 1);
  // The 9s are a marker: neither the failed velocity query nor RideMotion may write to the output
  // when there is no body.
  Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
  QT_EXPECT_EQ(VehicleBaseGetVelocity(ride, &out), 0);
  RideMotion(GuestAddress(ride), &out);
  QT_EXPECT_EQ(out.x, 9.0f);
  const Vector4 v{1.0f, 0.0f, 0.0f, 0.0f};
  // The push and the teleport have no result to compare. They must return without a body to work
  // on, and must not create one, as the last check shows.
  VehicleBasePush(ride, &v, 1);
  const Vector4 to{1.0f, 2.0f, 3.0f, 1.0f};
  TeleportBody(ride, &to);  // nothing to move, nothing written
  QT_EXPECT_EQ(BodyOf(rider), nullptr);
}

QT_TEST(VehicleBase, PushesTurnByTheRiderOnRequestAndAddToTheBodyVelocity) {
  InstallRides();
  const u32 rider = qt::NewRider();
  // The rider turned a quarter about y: its x axis points along -z.
  Matrix4x4 turn;
  InitIdentityMatrix(&turn);
  // Row 0 is where the rider's x axis points, (0, 0, -1), and row 2 is where its z axis points,
  // (1, 0, 0). The y row stays as the identity left it.
  turn.m[0] = 0.0f, turn.m[2] = -1.0f, turn.m[8] = 1.0f, turn.m[10] = 0.0f;
  SetPlaceMatrix(qt::RiderInstance(rider)->place, &turn);
  DynamicBody* body = qt::GiveRiderBody(rider);
  VehicleBase* ride = NewBaseRide(rider, 1);
  const Vector4 start{0.0f, 1.0f, 0.0f, 0.0f};
  SetLinearVelocity(&body->rigid, &start);
  const Vector4 v{2.0f, 0.0f, 0.0f, 0.0f};
  // With 0 the push is taken as it stands and adds 2 to x. With 1 it is turned by the rider first,
  // so (2, 0, 0) becomes (0, 0, -2). On top of the starting (0, 1, 0) the sum is (2, 1, -2).
  VehicleBasePush(ride, &v, 0);
  QT_EXPECT_EQ(body->rigid.velocity.x, 2.0f);
  VehicleBasePush(ride, &v, 1);
  Vector4 out{};
  QT_EXPECT_EQ(VehicleBaseGetVelocity(ride, &out), 1);
  QT_EXPECT_EQ(out.x, 2.0f);
  QT_EXPECT_EQ(out.y, 1.0f);
  QT_EXPECT_EQ(out.z, -2.0f);
  Vector4 motion{};
  RideMotion(GuestAddress(ride), &motion);
  QT_EXPECT_EQ(motion.z, -2.0f);
  const Vector4 to{1.0f, 2.0f, 3.0f, 1.0f};
  TeleportBody(ride, &to);
  QT_EXPECT_EQ(body->rigid.body_to_world.m[13], 2.0f);
}

QT_TEST(VehicleBase, ChunkMoves) {
  InstallRides();
  ChunkData* here = qt::NewTestChunk();
  ChunkData* there = qt::NewTestChunk();
  auto* event = qt::NewRecord<LinkView>();
  ConstructChunkLinkData(event);
  event->chunk = there;
  InitIdentityMatrix(&event->transform);
  const u32 rider = qt::NewRider(here);
  VehicleBase* ride = NewBaseRide(rider, 1);
  struct Case {
    const char* label;
    bool carry;
    ChunkData* partner_chunk;  // null: no partner
    s32 answer;
  } cases[] = {
      {"carry bit clear, no partner", false, nullptr, 0},
      {"no partner", true, nullptr, 1},
      {"partner in another chunk", true, there, 0},
      {"partner beside the rider", true, here, 1},
  };
  for (const Case& c : cases) {
    event->flags = c.carry ? kLinkViewPassesAttached : 0;
    // Each case gets a fresh partner, since a move that succeeds leaves the partner in the other
    // chunk.
    ride->partner = c.partner_chunk == nullptr ? 0 : qt::NewRider(c.partner_chunk);
    QT_EXPECT_EQ(VehicleBaseChangeChunk(ride, here, event), c.answer);
    if (ride->partner != 0) {
      // The partner goes along only when the answer is 1. In the third case the answer is 0 and it
      // must still be in the chunk it was made in.
      const ChunkData* moved_to = c.answer == 1 ? there : c.partner_chunk;
      if (qt::RiderInstance(ride->partner)->chunk != moved_to) QT_FAIL(c.label);
    }
  }
}

QT_TEST(VehicleBase, FocusPoints) {
  InstallRides();
  const u32 driver = qt::NewRider(nullptr, Vector4{1.0f, 2.0f, 3.0f, 1.0f});
  const u32 passenger = qt::NewRider(nullptr, Vector4{10.0f, 20.0f, 30.0f, 1.0f});
  qt::FieldAt<f32>(GuestPointer<void>(driver), rider_field::kHeightOffset) = 0.5f;
  qt::FieldAt<f32>(GuestPointer<void>(passenger), rider_field::kHeightOffset) = 0.25f;
  VehicleBase* ride = NewBaseRide(driver, 1);
  Vector4 out{};
  f32 weight = 0.0f;
  VehicleBaseGetFocusPoint(ride, &out, &weight);
  QT_EXPECT_EQ(out.x, 1.0f);
  // The rider's height 2 plus its offset 0.5 plus 1 gives 3.5. The passenger's point further down
  // follows the same sum: 20 + 0.25 + 1 = 21.25.
  QT_EXPECT_EQ(out.y, 3.5f);
  QT_EXPECT_EQ(out.w, 1.0f);
  QT_EXPECT_BITS(weight, 0x3F666666u);  // 0.9
  auto* seat = qt::NewRecord<PassengerVehicle>();
  ConstructPassengerVehicle(seat, kRidePassenger, passenger, driver);
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kGetFocusPoint, &out, &weight);
  QT_EXPECT_EQ(out.y, 3.5f);  // the driver's
  // A driver whose instance has no character node: the passenger's own point.
  seat->base.partner = GuestAddress(qt::NewBlock(16));
  *GuestPointer<u32>(seat->base.partner) = GuestAddress(qt::NewContext(nullptr));
  // The partner is set but leads to a context without a node, so this takes the fallback for an
  // unusable driver and not the one for an absent driver.
  PassengerVehicleGetFocusPoint(seat, &out, &weight);
  QT_EXPECT_EQ(out.x, 10.0f);
  QT_EXPECT_EQ(out.y, 21.25f);
}

// Nearly every call goes through the seat's class table, so a wrong entry in the table fails here
// even if the function behind it is right.
QT_TEST(PassengerVehicle, SeatAnswersThroughItsTable) {
  InstallRides();
  const u32 driver = qt::NewRider();
  const u32 passenger = qt::NewRider();
  DynamicBody* body = qt::GiveRiderBody(passenger);
  auto* seat = qt::NewRecord<PassengerVehicle>();
  ConstructPassengerVehicle(seat, kRidePassenger, passenger, driver);
  // Unlike the base rides above, which carry kMainRide, a passenger seat has no ride flags set.
  QT_EXPECT_EQ(seat->base.ride_flags, 0u);
  QT_EXPECT_EQ(seat->base.table, qr::guest::kPassengerVehicleMethods);
  QT_EXPECT_EQ(CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kGetRideKind), 8u);
  QT_EXPECT_EQ(CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kComputeRiderPlacement),
               0);
  QT_EXPECT_EQ(CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kAllowsCameraLook), 1);
  Vector4 lo{}, hi{};
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kGetBounds, &lo, &hi);
  QT_EXPECT_EQ(lo.x, -1.0f);
  QT_EXPECT_EQ(hi.z, 1.0f);
  QT_EXPECT_EQ(hi.w, 1.0f);
  // The seat ignores pushes even with a body; resetting it only takes the body out of the world.
  const Vector4 v{5.0f, 0.0f, 0.0f, 0.0f};
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kPush, &v, 1u);
  QT_EXPECT_EQ(body->rigid.velocity.x, 0.0f);
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kReset);
  QT_EXPECT_EQ(GamePhysicsWorld()->live, 0);
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kDropPartner);
  QT_EXPECT_EQ(seat->base.partner, 0u);
  // Destroying the seat leaves it with the base class's table, the usual trace of a base
  // destructor having run last.
  CallClassTableAt(seat, VehicleBase::kTableWord, ride_slot::kDestroy, 2u);
  QT_EXPECT_EQ(seat->base.table, qr::guest::kVehicleBaseMethods);
}
