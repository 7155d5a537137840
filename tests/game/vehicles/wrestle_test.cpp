// The wrestling ride on a kit rider and creature over a kit floor: its set-up at rest, the wobble's
// axis-only band, the linear drive, the pin states, the pinned pose, the creature's behaviours with
// the disc's fatigue tables written at their addresses, and the struggle value.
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
#include "game/vehicles/tumblefray.h"
#include "game/vehicles/wrestle.h"

namespace {

// NewHold sets this bit in the creature's instance flags before the ride is built, so the tests
// can see the ride clear it and give it back when destroyed.
constexpr u32 kSolid = 0x10;
// Indexed by fatigue level: bouts get shorter and rests longer as the creature tires. The last
// entry, 99, is above every timer value the tests set.
constexpr f32 kThrashTimes[6] = {3.0f, 2.5f, 2.0f, 1.5f, 1.0f, 99.0f};
constexpr f32 kRestTimes[6] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 99.0f};

// The body belongs to the ride and is looked up once, after construction, so it must not be used
// after the ride is destroyed.
struct Hold {
  ChunkData* chunk;
  u32 rider, creature;
  WrestleVehicle* ride;
  DynamicBody* body;
};

Hold NewHold(const Vector4& at = Vector4{0.0f, 0.8f, 0.0f, 1.0f}) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  // A fixed seed makes the thrash draws the same on each run.
  qt::SeedLibraryRandom(3);
  for (u32 k = 0; k < 6; ++k) {
    qr::guest::WrestleThrashTimes()[k] = kThrashTimes[k];
    qr::guest::WrestleRestTimes()[k] = kRestTimes[k];
  }
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  qt::GiveChunkFloor(chunk, 0.0f, 0x10);
  const u32 rider = qt::NewRider(chunk, at);
  const u32 creature = qt::NewRider(chunk, at);
  // This must come before the constructor, which clears the bit; set afterwards it would look as
  // if the ride had left the creature solid.
  qt::RiderInstance(creature)->flags |= kSolid;
  // Gives the rider an event list, which PinStates reads back through qt::RiderEvents.
  qt::GiveRiderEvents(rider);
  auto* ride = qt::NewRecord<WrestleVehicle>();
  ConstructWrestleVehicle(ride, rider, creature);
  return Hold{chunk, rider, creature, ride, RideBody(&ride->base)};
}

void SetVelocity(DynamicBody* body, f32 x, f32 y, f32 z) {
  const Vector4 v{x, y, z, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
}

// Moves the rigid body alone; the rider's own place is not written here, so the two can be set
// apart on purpose.
void MoveBody(DynamicBody* body, f32 x, f32 y, f32 z) {
  const Vector4 p{x, y, z, 1.0f};
  FUN_00291d08(&body->rigid, &p);
}

// The top axis at height y (the body upright): the tipping height is y.
void Tip(WrestleVehicle* ride, f32 y) { ride->top_axis = Vector4{0.0f, y, gm::Sqrt(1.0f - y * y), 1.0f}; }

// Leaves w out, because the vectors here carry 1 in it and would come out too long.
f32 Length3(const Vector4& v) { return gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

QT_TEST(WrestlingRide, StartsAtRestWithAHeavierInertia) {
  Hold h = NewHold();
  WrestleVehicle* r = h.ride;
  QT_EXPECT_EQ(r->base.table, qr::guest::kWrestleVehicleMethods);
  QT_EXPECT_EQ(r->base.ride_flags, kMainRide);
  QT_ASSERT_NE(h.body, nullptr);
  const Vector4 fast{20.0f, 0.0f, 5.0f, 1.0f};
  CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kSetStartVelocity, &fast);
  // The ride ignores the start velocity it was just handed: the body stays at rest.
  QT_EXPECT_EQ(h.body->rigid.velocity.x, 0.0f);
  QT_EXPECT_EQ(h.body->rigid.mass, 1.0f);
  QT_EXPECT_EQ(h.body->restitution, 0.35f);
  QT_EXPECT_EQ(h.body->softening, 36.0f);
  QT_EXPECT_EQ(h.body->static_touch, GuestAddress(reinterpret_cast<void*>(&ForwardSurfaceCallback)));
  QT_EXPECT_EQ(r->unused_236, 0.0f);
  QT_EXPECT_NEAR(Length3(r->top_axis), 1.0f, 1e-6f);
  // The anchor is taken from where the rider stood when the ride was made, 0.8 above the floor.
  QT_EXPECT_EQ(r->anchor.y, 0.8f);
  QT_EXPECT_EQ(qt::RiderInstance(h.creature)->flags & kSolid, 0u);
  QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kGetRideKind), 6u);
  QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kAllowsCameraLook), 0);
  QT_EXPECT_EQ(CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kWantsBody), 1);
  // The same body of the fighting ball has the smaller inertia box: it turns faster.
  const f32 inertia = h.body->rigid.inertia.x;
  auto* ball = qt::NewRecord<TumblefrayVehicle>();
  ConstructTumblefrayVehicle(ball, qt::NewRider(h.chunk), 0);
  QT_EXPECT_GT(inertia, RideBody(&ball->base)->rigid.inertia.x);
  CallClassTableAt(r, VehicleBase::kTableWord, ride_slot::kDestroy, 2u);
  QT_EXPECT_EQ(qt::RiderInstance(h.creature)->flags & kSolid, kSolid);
}

QT_TEST(WrestlingRide, OnlyMiddlingImpactsSquash) {
  struct Case {
    const char* label;
    f32 change;
    f32 amount;
    bool axis_turned;
  } cases[] = {{"15", 15.0f, 0.0f, false}, {"30 squashes", 30.0f, 0.5f, true}, {"50 turns the axis only", 50.0f, 0.0f, true}};
  // All cases share one ride, so each puts back the previous velocity, the squash amount and the
  // axis before it acts.
  Hold h = NewHold();
  for (const Case& c : cases) {
    h.ride->previous_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    h.ride->squash_amount = 0.0f;
    h.ride->squash_axis = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    // The previous velocity is zero, so the speed set here is the whole change. 15 does nothing,
    // 30 sets the amount to 0.5 and turns the axis to +x, and 50 turns the axis but adds no
    // squash.
    SetVelocity(h.body, c.change, 0.0f, 0.0f);
    WrestleVehicleWobble(h.ride, 0.0f);
    if (h.ride->squash_amount != c.amount) QT_FAIL(c.label);
    if ((h.ride->squash_axis.x > 0.999f) != c.axis_turned) QT_FAIL(c.label);
  }
}

QT_TEST(WrestlingRide, HalfInputGivesHalfTheForce) {
  Hold h = NewHold();
  f32 force[2];
  const f32 sticks[2] = {1.0f, 0.5f};
  for (u32 i = 0; i < 2; ++i) {
    // Cleared before each push so that a reading holds one push alone and not the sum of both.
    h.body->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    qt::SetRiderStick(h.rider, 0.0f, sticks[i]);
    WrestleVehicleStickPush(h.ride, 1);
    force[i] = h.body->rigid.frame_force.y;
    // The direction keeps the stick's length: 0.5 stays 0.5 and is not stretched to a unit vector,
    // which is why half input can give half the force.
    QT_EXPECT_EQ(h.ride->stick_direction.z, sticks[i]);
  }
  QT_EXPECT_NEAR(force[1] / force[0], 0.5f, 1e-6f);
  QT_EXPECT_EQ(h.body->rolling_friction, 0.07f);  // no resistance factor
}

// Tipping starts and stops at different heights, so the state doesn't flicker at one border. A
// height of 0.6 leaves a free creature free but keeps one that is already tipping up in that state
// until it drops below 0.58. The time limits are strict: 1.7 s is not yet a pin, 1.71 s is.
QT_TEST(WrestlingRide, PinStates) {
  struct Case {
    const char* label;
    s32 state;
    f32 height, timer;
    s32 after;
    u32 event;  // 0: none
  } cases[] = {
      {"free, tipped up", kPinFree, 0.69f, 0.0f, kPinTippingUp, 0},
      {"free, tipped down", kPinFree, -0.69f, 0.0f, kPinTippingDown, 0},
      {"free, level", kPinFree, 0.6f, 0.0f, kPinFree, 0},
      {"up, 1.7 s", kPinTippingUp, 0.6f, 1.7f, kPinTippingUp, 0},
      {"up, past 1.7 s", kPinTippingUp, 0.6f, 1.71f, kPinnedUp, 103},
      {"up, dropped below 0.58", kPinTippingUp, 0.57f, 1.71f, kPinFree, 0},
      {"down, past 1.5 s", kPinTippingDown, -0.6f, 1.51f, kPinnedDown, 105},
      {"down, above -0.58", kPinTippingDown, -0.57f, 1.51f, kPinFree, 0},
      {"pinned for 4 s", kPinnedUp, 0.0f, 4.0f, kPinnedUp, 0},
      {"pinned past 4 s", kPinnedDown, 0.0f, 4.01f, kPinFree, 0},
  };
  Hold h = NewHold();
  u32 heard = 0;
  for (const Case& c : cases) {
    h.ride->pin_state = c.state;
    h.ride->pin_timer = c.timer;
    Tip(h.ride, c.height);
    WrestleVehicleStepState(h.ride);
    if (h.ride->pin_state != c.after) QT_FAIL(c.label);
    // A change of state restarts the timer, so the time spent tipping doesn't count towards the 4
    // s of the pin.
    if (c.after != c.state && h.ride->pin_timer != 0.0f) QT_FAIL(c.label);
    u32 events[16];
    // Events pile up in the list over the cases, so n is a running total. A case must add exactly
    // one event or none to what was heard before, and the newest one is compared.
    const u32 n = qt::RiderEvents(h.rider, events, 16);
    if (n != heard + (c.event != 0 ? 1u : 0u) || (c.event != 0 && events[n - 1] != c.event)) QT_FAIL(c.label);
    heard = n;
  }
}

QT_TEST(WrestlingRide, APinHoldsTheBodyAndTurnsItOver) {
  Hold h = NewHold(Vector4{2.0f, 0.8f, 3.0f, 1.0f});
  Matrix4x4 side;
  // A quarter turn is 16384, so a full turn is 65536 of these units.
  const s32 quarter = 16384;
  MatrixRotationZ(&side, &quarter);
  // The position is written after the rotation is built and matches where the hold stands, so only
  // the orientation of the rider's place differs.
  side.m[12] = 2.0f, side.m[13] = 0.8f, side.m[14] = 3.0f;
  SetPlaceMatrix(qt::RiderInstance(h.rider)->place, &side);
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  // The pin starts while the body is still in place. Moving it to (9, 9, 9) afterwards shows that
  // the pinned frame pulls it back to the x of 2 and z of 3.
  WrestleVehicleStartPin(h.ride, &up);
  h.ride->pin_state = kPinnedUp;
  MoveBody(h.body, 9.0f, 9.0f, 9.0f);
  h.ride->pin_timer = 0.7f;
  QT_EXPECT_EQ(WrestleVehiclePinnedFrame(h.ride), 1);
  const Matrix4x4& w = h.body->rigid.body_to_world;
  QT_EXPECT_EQ(w.m[12], 2.0f);
  QT_EXPECT_EQ(w.m[14], 3.0f);
  // Element 5 is the y part of the body's y axis; at 1 the body stands upright.
  QT_EXPECT_NEAR(w.m[5], 1.0f, 1e-3f);  // turned upright within 0.7 s
  // While pinned the creature does nothing.
  h.ride->behaviour = kCreatureThrash;
  // 50 s is well past the 3 s bout of level 0, so a creature that was free to act would start a
  // rest here. Resting stays 0 because the pin comes first.
  h.ride->behaviour_timer = 50.0f;
  WrestleVehicleStepTactic(h.ride);
  QT_EXPECT_EQ(h.ride->resting, 0u);
}

// Two distances are used: the creature turns for home beyond 9 and stops only within 6. At 7 it
// therefore keeps going home, though it would not have set out from there.
QT_TEST(WrestlingRide, StrayingSendsTheCreatureHome) {
  struct Case {
    const char* label;
    s32 behaviour;
    f32 x;  // of the body; home is the origin
    s32 after;
  } cases[] = {
      {"thrashing beyond 9", kCreatureThrash, 9.5f, kCreatureGoHome},
      {"rolling over beyond 9", kCreatureRollOver, 9.5f, kCreatureGoHome},
      {"going home, still far", kCreatureGoHome, 7.0f, kCreatureGoHome},
      {"going home, within 6", kCreatureGoHome, 5.9f, kCreatureChoose},
  };
  Hold h = NewHold(Vector4{0.0f, 0.8f, 0.0f, 1.0f});
  for (const Case& c : cases) {
    MoveBody(h.body, c.x, 0.8f, 0.0f);
    h.ride->behaviour = c.behaviour;
    WrestleVehicleStepTactic(h.ride);
    if (h.ride->behaviour != c.after) QT_FAIL(c.label);
    // The push towards home is held to a length of 2, with a little room for rounding.
    if (c.behaviour == kCreatureGoHome && !(Length3(h.ride->push_vector) <= 2.0f + 1e-6f)) QT_FAIL(c.label);
  }
  // Spinning faster than 30 it stops going home at once, without a push.
  h.ride->push_vector = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // The push was zeroed just above, so any push made before the spin check would show in the last
  // line.
  const Vector4 spin{0.0f, 31.0f, 0.0f, 0.0f};
  FUN_00289d80(&h.body->rigid, &spin);
  h.ride->behaviour = kCreatureGoHome;
  WrestleVehicleHeadHome(h.ride);
  QT_EXPECT_EQ(h.ride->behaviour, kCreatureChoose);
  QT_EXPECT_EQ(h.ride->push_vector.x, 0.0f);
}

// The limits fit 0.4 + 0.3 for each second since the rest, held from 3 s on: 1 s gives 0.7, 3 s
// gives 1.3, and 10 s still gives 1.3.
QT_TEST(WrestlingRide, TheRollOverPushLimitGrows) {
  struct Case {
    f32 since_rest;
    f32 limit;
  } cases[] = {{0.0f, 0.4f}, {1.0f, 0.7f}, {3.0f, 1.3f}, {10.0f, 1.3f}};
  Hold h = NewHold();
  for (const Case& c : cases) {
    SetVelocity(h.body, -40.0f, 0.0f, 0.0f);  // a long push, held to the limit
    h.ride->behaviour_timer = c.since_rest;
    WrestleVehiclePressDown(h.ride);
    QT_EXPECT_NEAR(Length3(h.ride->push_vector), c.limit, 1e-5f);
  }
}

QT_TEST(WrestlingRide, BoutsAndRestsTireTheCreature) {
  Hold h = NewHold();
  WrestleVehicle* r = h.ride;
  r->behaviour = kCreatureThrash;
  // Draws come until one lands in the band 0.5 to 0.8.
  for (u32 frame = 0; frame < 2000 && r->thrash_x == 0.0f; ++frame) Thrash(r);
  // The band applies to the squared length, so the push itself is between about 0.707 and 0.894
  // long.
  const f32 n = r->thrash_x * r->thrash_x + r->thrash_z * r->thrash_z;
  QT_EXPECT_GE(n, 0.5f);
  QT_EXPECT_LE(n, 0.8f);
  QT_EXPECT_EQ(r->push_vector.x, r->thrash_x);
  // A bout of level 0 lasts 3 s, then the rest of level 0 (0.5 s).
  r->behaviour_timer = 3.01f;
  Thrash(r);
  // Fatigue goes from 0 to 1 here, yet the rest lasts 0.5 s, the entry for level 0. The rest is
  // thus looked up with the level the bout had; level 1 would give 1.0 s.
  QT_EXPECT_EQ(r->resting, 1u);
  QT_EXPECT_EQ(r->fatigue, 1);
  QT_EXPECT_EQ(r->rest_duration, 0.5f);
  QT_EXPECT_EQ(r->thrash_x, 0.0f);
  // Just past the 0.5 s rest, the creature stops resting and the timer starts again from zero for
  // the next bout.
  r->behaviour_timer = 0.51f;
  Thrash(r);
  QT_EXPECT_EQ(r->resting, 0u);
  QT_EXPECT_EQ(r->behaviour_timer, 0.0f);
  // After the fifth bout the creature only rolls over.
  r->fatigue = kMostFatigue;
  r->behaviour = kCreatureThrash;
  WrestleVehicleStepTactic(r);
  QT_EXPECT_EQ(r->behaviour, kCreatureRollOver);
}

// The value is the part of the steering that goes against the push, with vectors longer than 1 cut
// to 1 and negative results held at 0. (0, 0, 3) against (0, 0, -2) thus gives 1 and not 6. The
// 0.8944272 is the square root of 0.8, the longest thrash push.
QT_TEST(WrestlingRide, StruggleValue) {
  struct Case {
    const char* label;
    Vector4 stick, push;
    f32 value;
  } cases[] = {
      {"full input against a push of 0.8", {1, 0, 0, 1}, {-0.8944272f, 0, 0, 1}, 0.8944272f},
      {"with the push", {1, 0, 0, 1}, {0.8f, 0, 0, 1}, 0.0f},
      {"no steering", {0, 0, 0, 1}, {-0.8f, 0, 0, 1}, 0.0f},
      {"no push", {1, 0, 0, 1}, {0, 0, 0, 1}, 0.0f},
      {"long vectors count as unit", {0, 0, 3, 1}, {0, 0, -2, 1}, 1.0f},
  };
  Hold h = NewHold();
  for (const Case& c : cases) {
    h.ride->stick_direction = c.stick;
    h.ride->push_vector = c.push;
    const f32 v = WrestleStruggle(h.ride);
    if (!(v > c.value - 1e-6f && v < c.value + 1e-6f)) QT_FAIL(c.label);
  }
  // The step hands the value to the object at +260 of the rider's main node.
  u8* object = qt::NewBlock(128);
  qt::FieldAt<u32>(qt::OwnerNode(qt::RiderInstance(h.rider)), 260) = GuestAddress(object);
  // The 7 is a marker: reading 0 afterwards proves the step wrote the value and didn't skip it.
  qt::FieldAt<f32>(object, 100) = 7.0f;
  // The last case left a steering vector of length 3 in the ride, so the step has to read the
  // stick afresh to arrive at 0.
  CallClassTableAt(h.ride, VehicleBase::kTableWord, ride_slot::kStep, 0.01f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(object, 100), 0.0f);  // no steering this frame
  QT_EXPECT_EQ(h.ride->pin_timer, 0.01f);
  QT_EXPECT_EQ(h.ride->behaviour, kCreatureThrash);  // chosen on the first frame
}
