// The hoverboard on a kit rider and board over kit ground: its tuning by mode, blasts, the
// thrusters' lift with and without ground, the gentler pull down of mode 1, and the tow line.
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/sound/character_input.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/vehicles/ride_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/hoverboard.h"

namespace {

constexpr u32 kGround = 0x10;  // a surface the thrusters' casts meet
// NewTowable ORs this class bit into the object's own classes when it places it in the chunk's
// grid, so the classes the kit gave it stay in force.
constexpr u32 kTowable = 0x200000;

// What NewBoard hands each test. The body pointer is read once, after construction, and is null
// when the physics world made no body, so TuningByMode asserts it before reading the mass.
struct Board {
  ChunkData* chunk;
  u32 rider;
  HoverboardVehicle* ride;
  DynamicBody* body;
};

// A rider at `at` in a chunk with a placement grid (and a floor at y = 0 when `floor`) riding a
// board of `mode`; the board object is a kit agent of its own.
Board NewBoard(u32 mode, const Vector4& at, bool floor) {
  // The framework, the body class slots and the physics world must exist before the constructor
  // runs, because that is where the ride gets its body. Each call makes a new world and chunk, so
  // finish reading one board before making the next.
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  if (floor) qt::GiveChunkFloor(chunk, 0.0f, kGround);
  const u32 rider = qt::NewRider(chunk, at);
  // The board starts at the same point as the rider; the ride's constructor ties the two together,
  // and the board's handle is later read back as base.partner.
  const u32 board = qt::NewRider(chunk, at);
  auto* ride = qt::NewRecord<HoverboardVehicle>();
  ConstructHoverboardVehicle(ride, rider, board, mode);
  return Board{chunk, rider, ride, RideBody(&ride->base)};
}

DynamicBody* BodyOf(InstanceContext* c) {
  return reinterpret_cast<DynamicBody*>(GetGameNode_(&c->nodes, kRigidBodyClass));
}

// Forces add up in these sums, so a test clears them just before the call it measures. Momentum
// and spin are left alone.
void ClearSums(DynamicBody* body) {
  body->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  body->rigid.frame_torque = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

// The value stays until the next Press, so several tow calls in a row see a button that is held
// down.
void Press(u32 rider, f32 tow) { CharacterInputOf(rider)->action[2] = tow; }

// A towable object with a body at `at`, in the board's chunk's grid.
InstanceContext* NewTowable(const Board& b, const Vector4& at) {
  // The agent is made without a chunk and enters the grid only at the end, once it has its body
  // and box.
  const u32 agent = qt::NewRider(nullptr, at);
  InstanceContext* c = qt::RiderInstance(agent);
  // TowLine moves the object through this body, so it needs one of its own.
  qt::GiveRiderBody(agent);
  const Vector4 lo{-0.5f, -0.5f, -0.5f, 1.0f}, hi{0.5f, 0.5f, 0.5f, 1.0f};
  SetCollisionBox(&c->collision, &lo, &hi, 0, 1);
  qt::PlaceWorldInstance(b.chunk, c, c->nodes.classes | kTowable);
  return c;
}

}  // namespace

QT_TEST(Hoverboard, TuningByMode) {
  struct Case {
    u32 mode;
    f32 box_x, box_y, box_z;
    u8 steer, tow, boost;
    s32 keeps_gun;
  } cases[] = {{0, 1.4f, 0.5f, 1.4f, 0, 1, 0, 0}, {1, 1.0f, 0.7f, 1.6f, 1, 0, 1, 1}};
  for (const Case& c : cases) {
    Board b = NewBoard(c.mode, Vector4{0.0f, 3.0f, 0.0f, 1.0f}, true);
    HoverboardVehicle* r = b.ride;
    QT_EXPECT_EQ(r->box[0], c.box_x);
    QT_EXPECT_EQ(r->box[1], c.box_y);
    QT_EXPECT_EQ(r->box[2], c.box_z);
    QT_EXPECT_EQ(r->steer_to_forward, c.steer);
    QT_EXPECT_EQ(r->tow_enabled, c.tow);
    QT_EXPECT_EQ(r->boost_enabled, c.boost);
    QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kKeepsGun), c.keeps_gun);
    QT_EXPECT_EQ(r->hover_height, 3.5f);
    QT_EXPECT_EQ(r->flow_value, 5.0f);
    QT_ASSERT_NE(b.body, nullptr);
    QT_EXPECT_EQ(b.body->rigid.mass, 5.0f);
    // With this bit clear the body does not place its owner; the ride's step sets the places of
    // rider and board instead.
    QT_EXPECT_EQ(b.body->bits & kBodyPlacesOwner, 0u);
    // The rider's collision holds the board's instance as the partner to skip, stored as a guest
    // address widened to 64 bits.
    QT_EXPECT_EQ(qt::RiderInstance(b.rider)->collision.skip_partner, u64(GuestAddress(qt::RiderInstance(r->base.partner))));
    QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kGetRideKind), 5u);
  }
}

QT_TEST(Hoverboard, Blasts) {
  Board b = NewBoard(0, Vector4{0.0f, 3.0f, 0.0f, 1.0f}, true);
  InstanceContext* source = qt::NewContext(nullptr);
  const Vector4 beside{-2.0f, 3.0f, 0.0f, 1.0f};
  source->place->MoveTo(&beside);
  struct Case {
    const char* label;
    f32 strength;
    bool with_source;
  } ignored[] = {{"strength 0.1", 0.1f, true}, {"no source", 5.0f, false}};
  // The same board takes both ignored blasts and then the real one, so the exact values expected
  // at the end also rely on these leaving no trace.
  for (const Case& c : ignored) {
    const Vector4 blast{0.0f, 0.0f, 0.0f, c.strength};
    HoverboardVehicleApplyBlast(b.ride, &blast, 0, c.with_source ? source : nullptr);
    if (b.ride->hit_timer != 0.0f || b.body->rigid.momentum.x != 0.0f) QT_FAIL(c.label);
  }
  // At distance 2 a blast has half its strength, away from the source.
  const Vector4 blast{0.0f, 0.0f, 0.0f, 1.0f};
  // The source is at x = -2 and the board at x = 0, both at height 3, so the push is along +x
  // alone: 1.0 / 2 = 0.5.
  HoverboardVehicleApplyBlast(b.ride, &blast, 0, source);
  QT_EXPECT_EQ(b.ride->hit_timer, 1.0f);
  QT_EXPECT_NEAR(b.body->rigid.momentum.x, 0.5f, 1e-6f);
  QT_EXPECT_NEAR(b.body->rigid.momentum.y, 0.0f, 1e-6f);
}

QT_TEST(Hoverboard, ThrustersWithoutGroundPullDown) {
  Board b = NewBoard(0, Vector4{0.0f, 3.0f, 0.0f, 1.0f}, false);
  ClearSums(b.body);
  QT_EXPECT_EQ(HoverboardVehicleHover(b.ride), -10.0f);
  // The product is -1000, a net downward force, since the casts have no floor to meet.
  QT_EXPECT_NEAR(b.body->rigid.frame_force.y, 4.0f * -200.0f * 0.25f * 5.0f, 1e-3f);
}

QT_TEST(Hoverboard, ModeOnePullsDownTenTimesMoreGently) {
  struct Case {
    u32 mode;
    f32 ratio;  // the pull down at 2 too high over the push up at 2 too low
  } cases[] = {{0, -1.0f}, {1, -0.1f}};
  for (const Case& c : cases) {
    Board low = NewBoard(c.mode, Vector4{0.0f, 1.5f, 0.0f, 1.0f}, true);
    ClearSums(low.body);
    // The result is the hover height less the height over the floor: 3.5 - 1.5 = 2 here, and 3.5 -
    // 5.5 = -2 for the high board.
    QT_EXPECT_NEAR(HoverboardVehicleHover(low.ride), 2.0f, 1e-5f);
    // Copied out now because the next NewBoard replaces the world this body belongs to.
    const f32 up = low.body->rigid.frame_force.y;
    Board high = NewBoard(c.mode, Vector4{0.0f, 5.5f, 0.0f, 1.0f}, true);
    ClearSums(high.body);
    QT_EXPECT_NEAR(HoverboardVehicleHover(high.ride), -2.0f, 1e-5f);
    QT_EXPECT_GT(up, 0.0f);
    // Comparing the two forces keeps the check free of the thrusters' own constants: an error of
    // the same size gives -1 times the push in mode 0 and -0.1 times in mode 1.
    QT_EXPECT_NEAR(high.body->rigid.frame_force.y / up, c.ratio, 1e-5f);
  }
}

QT_TEST(Hoverboard, TowLine) {
  Board b = NewBoard(0, Vector4{0.0f, 6.0f, 0.0f, 1.0f}, true);
  InstanceContext* near = NewTowable(b, Vector4{1.0f, 1.0f, 0.0f, 1.0f});
  // A second candidate slightly farther off, about 5.39 from the board against 5.10 for the first,
  // so the catch has to pick the nearer one.
  NewTowable(b, Vector4{2.0f, 1.0f, 0.0f, 1.0f});
  // Held down from the start: nothing until the button is released once.
  Press(b.rider, 1.0f);
  HoverboardVehicleTow(b.ride);
  QT_EXPECT_EQ(b.ride->tow, nullptr);
  Press(b.rider, 0.0f);
  // A call with the button up is what arms the tow; the next press spends that, which is why
  // tow_armed is 0 again after the catch.
  HoverboardVehicleTow(b.ride);
  QT_EXPECT_EQ(b.ride->tow_armed, 1u);
  Press(b.rider, 1.0f);
  HoverboardVehicleTow(b.ride);
  QT_ASSERT_NE(b.ride->tow, nullptr);
  QT_EXPECT_EQ(HolderTarget(&b.ride->tow), static_cast<void*>(near));
  QT_EXPECT_EQ(b.ride->tow_armed, 0u);
  // 5 apart: the line pulls the board towards the object; holding the button changes nothing.
  ClearSums(b.body);
  HoverboardVehicleTow(b.ride);
  QT_EXPECT_LT(b.body->rigid.frame_force.y, 0.0f);
  QT_EXPECT_NE(b.ride->tow, nullptr);
  // Within 2.6 the line is slack.
  const Vector4 close{0.5f, 5.0f, 0.0f, 1.0f};
  // This brings the towed body to about 1.12 from the board (0.5 across, 1 down), well inside the
  // slack length.
  FUN_00291d08(&BodyOf(near)->rigid, &close);
  ClearSums(b.body);
  HoverboardVehicleTow(b.ride);
  QT_EXPECT_EQ(b.body->rigid.frame_force.y, 0.0f);
  // Released and pressed again: the board lets go.
  Press(b.rider, 0.0f);
  // Letting the button up arms the tow again without dropping the object; the press after it does
  // the dropping, and spends the arming so the object is not caught again at once.
  HoverboardVehicleTow(b.ride);
  Press(b.rider, 1.0f);
  HoverboardVehicleTow(b.ride);
  QT_EXPECT_EQ(b.ride->tow, nullptr);
  QT_EXPECT_EQ(b.ride->tow_armed, 0u);
}

namespace {
u32 FollowNodeKind(void*) { return 22; }
}  // namespace

QT_TEST(Hoverboard, StepsPlaceTheRiderAndBoardAndFeedTheCamera) {
  Board b = NewBoard(1, Vector4{0.0f, 3.0f, 0.0f, 1.0f}, true);
  // The node must be large enough for the f32 the step writes at offset 1744, which is read back
  // below.
  GameNode* follow = qt::NewKitNode(MemoryAllocate(1760), 1760, qt::DefaultNodeClass(20, &FollowNodeKind).address());
  qt::AddNodeToContext(qt::RiderInstance(b.rider), follow);
  b.ride->hit_timer = 1.0f;
  CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kStep, 0.5f);
  // A step of 0.5 takes 0.6 off the timer, so it does not count plain seconds.
  QT_EXPECT_EQ(b.ride->hit_timer, 0.4f);
  // The value drops from the 5.0 set at construction to a small positive number, not to zero, and
  // the follow node receives the same number.
  QT_EXPECT_EQ(b.ride->flow_value, 0.0001f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(follow, 1744), 0.0001f);
  QT_EXPECT_EQ(b.body->restitution, 0.3f);
  const ObjectPlace* rider = qt::RiderInstance(b.rider)->place;
  const ObjectPlace* board = qt::RiderInstance(b.ride->base.partner)->place;
  // The rider goes 0.76 below the body's centre and 0.15 back along z, while the board takes the
  // body's own height.
  QT_EXPECT_NEAR(rider->matrix.m[13], 3.0f - 0.76f, 1e-5f);
  QT_EXPECT_NEAR(rider->matrix.m[14], -0.15f, 1e-5f);
  QT_EXPECT_EQ(board->matrix.m[13], 3.0f);
  // The rider steps off upright, facing against the board's forward.
  QT_EXPECT_EQ(b.ride->base.exit_matrix.m[10], -1.0f);
  QT_EXPECT_EQ(b.ride->base.exit_matrix.m[5], 1.0f);
}

QT_TEST(Hoverboard, AHardHitSpinsTheUnarmedBoard) {
  Board b = NewBoard(0, Vector4{0.0f, 3.0f, 0.0f, 1.0f}, true);
  const Vector4 spin{1.0f, 1.0f, 1.0f, 0.0f};
  FUN_00289d80(&b.body->rigid, &spin);
  // Written by hand in place of a collision; the step reads the sum and treats it as a hard hit.
  b.body->rigid.impulse_sum = 151.0f;
  // A zero step lets no time pass, so the timer still reads its full 1.0 and the spin shows the
  // hit alone: x goes from 1 to 0.5, y from 1 to 5.
  CallClassTableAt(b.ride, VehicleBase::kTableWord, ride_slot::kStep, 0.0f);
  QT_EXPECT_EQ(b.ride->hit_timer, 1.0f);
  QT_EXPECT_EQ(b.body->rigid.angular_velocity.x, 0.5f);
  QT_EXPECT_EQ(b.body->rigid.angular_velocity.y, 5.0f);
  QT_EXPECT_EQ(b.body->restitution, 0.6f);
}

QT_TEST(Hoverboard, ABoardWhoseBodyWasRefusedStaysPut) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  // NewBoard cannot serve here, as it would make a fresh world; this one has to be marked full
  // before the ride is constructed.
  qt::NewPhysicsWorld()->live = kWorldSlots;  // a full world makes no body
  ChunkData* chunk = qt::NewTestChunk();
  const u32 rider = qt::NewRider(chunk, Vector4{0.0f, 3.0f, 0.0f, 1.0f});
  const u32 board = qt::NewRider(chunk, Vector4{0.0f, 3.0f, 0.0f, 1.0f});
  auto* ride = qt::NewRecord<HoverboardVehicle>();
  ConstructHoverboardVehicle(ride, rider, board, 0);
  QT_EXPECT_EQ(RideBody(&ride->base), nullptr);
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kStep, 0.1f);
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kComputeRiderPlacement),
               0);
  InstanceContext* source = qt::NewContext(nullptr);
  const Vector4 blast{0.0f, 0.0f, 0.0f, 1.0f};
  HoverboardVehicleApplyBlast(ride, &blast, 0, source);
  // The blast still starts the hit timer although there is no body to push.
  QT_EXPECT_EQ(ride->hit_timer, 1.0f);
  // The sevens show that a refused velocity request, which returns 0, leaves the caller's vector
  // as it was.
  Vector4 v{7.0f, 7.0f, 7.0f, 7.0f};
  QT_EXPECT_EQ(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, &v), 0);
  QT_EXPECT_EQ(v.x, 7.0f);
}
