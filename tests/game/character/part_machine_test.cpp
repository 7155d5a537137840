// The character's frame on kit characters of every type standing in a kit chunk, under rounding
// toward zero: the four frame kinds and what each runs (inputs consumed, landing check, probe),
// the ground snap's conditions, the ride's step in place of the movement, the speed clamp at 60,
// the spin step's motion modes, the ground probe on a floor and without one, and the frame run by
// the character's instance node update. The landing check is the product's: every scene tracks a
// fall, so the check runs the fall check, whose creation helper's update the kit records.
#include "game/character/part_machine.h"

#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/spin_part.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

constexpr u32 kGroundBelow = 0x1000u;
constexpr u32 kOnGround = 0x4u;
constexpr u32 kFallTracked = 0x20u;
constexpr f32 kUnprobed = 999.0f;
constexpr u32 kNoSpinPending = 4;  // the spin part's pending nibble when nothing waits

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
  s.c->cleared[1] = gm::BitsOf(0.5f);
  s.c->cleared[2] = gm::BitsOf(0.5f);
  s.c->cleared[3] = gm::BitsOf(-0.5f);
  s.c->probe_point = Vector4{kUnprobed, kUnprobed, kUnprobed, 1.0f};
  s.body->state |= kFallTracked;
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  qt::ClearCalls();
  return s;
}

bool InputsZeroed(const Scene& s) { return s.c->cleared[1] == 0 && s.c->cleared[2] == 0 && s.c->cleared[3] == 0; }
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
QT_TEST(PartMachine, FullFrameOfEveryType) {
  for (s32 type = 0; type <= 5; ++type) {
    Scene s = NewScene(type);
    s.body->requests |= kIntegerClaim | kFloatClaims;
    FUN_00137ab0(s.c, &s.clock);
    const bool ok = s.c->squeeze == 1 && Probed(s) && LandingChecks() == 1 &&
                    qt::CallArg("FUN_00140908", 0, 0) == GuestAddress(s.c) && InputsZeroed(s) &&
                    (s.body->requests & (kIntegerClaim | kFloatClaims)) == 0 &&
                    s.c->contacts.region_min.x < 1.0f && s.c->contacts.region_max.x > 1.0f;  // the cache box
    const char* const labels[] = {"type 0", "type 1", "type 2", "type 3", "type 4", "type 5"};
    if (!ok) QT_FAIL(labels[type]);
  }
}

// Type 4 has no parts: crouching still clears its pose flags, and movement, look, the touches,
// the probe and the clamp run.
QT_TEST(PartMachine, TypeFourFullFrameWithoutParts) {
  Scene s = NewScene(4);
  QT_EXPECT_EQ(s.c->crouch_part, nullptr);
  QT_EXPECT_EQ(s.c->spin_part, nullptr);
  s.body->requests |= 0x1u | 0x40u;  // crouching and spinning pose flags
  s.c->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  s.body->vectors[0] = Vector4{5.0f, 5.0f, 5.0f, 5.0f};  // a push of the last frame
  // The game's zero vector is the data image's default box corner with w 1: a corner of the
  // test's own shows the push taken from there.
  *GuestPointer<Vector4>(qr::guest::kDefaultBbox) = Vector4{0.0f, -0.0f, 0.0f, 7.0f};
  FUN_00137ab0(s.c, &s.clock);
  QT_EXPECT_EQ(s.body->requests & 0x41u, 0u);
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
// instance; only full and disabled frames consume the inputs and run the landing check, only the
// full frame probes.
QT_TEST(PartMachine, FrameKinds) {
  struct Case {
    const char* label;
    u32 state;
    u32 body_events;
    bool inactive;
    bool consumes;
    bool probes;
  } cases[] = {
      {"full", 0, 0, false, true, true},
      {"disabled", 0x4000, 0, false, true, false},
      {"disabled and 0x8000: disabled", 0xC000, 0, false, true, false},
      {"0x8000", 0x8000, 0, false, false, false},
      {"reduced by the body", 0, 0x100000, false, false, false},
      {"reduced: the instance is not active", 0, 0, true, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(0);
    s.c->state = (s.c->state & ~0xF00Fu) | k.state;
    s.body->base.events |= k.body_events;
    if (k.inactive) s.o.context->flags &= ~0x10u;
    FUN_00137ab0(s.c, &s.clock);
    const bool landed = LandingChecks() == 1;
    const bool ok = InputsZeroed(s) == k.consumes && landed == k.consumes && Probed(s) == k.probes &&
                    s.c->squeeze == 1;
    if (!ok) QT_FAIL(k.label);
  }
}

// The ground snap runs only in state code 2 and never for type 4 (in the empty chunk it finds no
// floor and clears the body's on-ground bit); a disabled frame that skips the movement keeps the
// bit otherwise.
QT_TEST(PartMachine, GroundSnapByStateAndType) {
  struct Case {
    const char* label;
    s32 type;
    u32 code;
    bool snaps;
  } cases[] = {{"type 0, code 2", 0, 2, true},
               {"type 5, code 2", 5, 2, true},
               {"type 0, code 1", 0, 1, false},
               {"type 0, code 3", 0, 3, false},
               {"type 4, code 2", 4, 2, false}};
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    s.c->state = (s.c->state & ~0xC00Fu) | 0x4000u | k.code;
    reinterpret_cast<u8*>(s.c)[51] |= 0x02;  // no movement update in the disabled frame
    s.body->state |= kOnGround;
    FUN_00137ab0(s.c, &s.clock);
    if (((s.body->state & kOnGround) == 0) != k.snaps) QT_FAIL(k.label);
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

// The spin step writes the mode back from before the step: an idle spin part turns 6 into 3 and
// passes every other mode unchanged (the sliding modes 8 and 12 are the crouch part's, which runs
// before it). Riding keeps the movement update and the co-op link out of the mode.
QT_TEST(PartMachine, SpinStepMotionModes) {
  struct Case {
    const char* label;
    bool spinning;
    u32 before;
    u32 after;
  } cases[] = {{"idle: 6 becomes 3", false, 6, 3},  {"idle: 3 stays", false, 3, 3},
               {"idle: 0 stays", false, 0, 0},      {"idle: 9 stays", false, 9, 9},
               {"idle: 13 stays", false, 13, 13},   {"spinning: 3 becomes 6", true, 3, 6},
               {"spinning: 6 stays", true, 6, 6},   {"spinning: 9 stays", true, 9, 9}};
  for (const Case& k : cases) {
    Scene s = NewScene(0);
    GiveRide(s);  // no movement update
    if (k.spinning) {
      auto* spin = static_cast<SpinPart*>(s.c->spin_part);
      spin->state = (kNoSpinPending << 4) | kSpinAlone;
      spin->stamp = s.clock.time;
      spin->duration = 100000;
    }
    SetModeOf(s.c, k.before);
    FUN_00137ab0(s.c, &s.clock);
    if (ModeOf(s.c) != k.after) QT_FAIL(k.label);
  }
}

// The probe: 8 down from 0.25 above the player position; on a floor the point ends 0.02 above
// it with the ground bit set, without one 8 below the lifted start.
QT_TEST(PartMachine, GroundProbe) {
  struct Case {
    const char* label;
    f32 floor;
    bool hit;
    f32 y;
  } cases[] = {{"a floor 3 below", 0.0f, true, 0.02f}, {"no floor in reach", -30.0f, false, 3.25f - 8.0f + 0.02f}};
  for (const Case& k : cases) {
    Scene s = NewScene(4);
    qt::GiveChunkFloor(s.o.context->chunk, k.floor, 0x00100010u);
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
  CallClassTableAt(s.o.node, offsetof(GameNode, table), node_slot::kUpdate, &s.clock);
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
