// The walking part: walk states by stick and pad control, the turn step, idle turning, sidesteps,
// air steps, blends and the launch with a velocity, on characters the kit builds with the product's
// context, holders and parts, under the module's rounding toward zero.
#include "game/character/character_blocks.h"
#include "game/character/walk_controller.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

// A character of `type` on the ground facing +z: walking speed 2, running speed `run`, sidestep
// speed 1.5, a clock of one tick a second.
struct Walker {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  WalkController* w;
  Body* b;
  s32 now;
};
Walker NewWalker(s32 type = 0, f32 run = 5.0f) {
  Walker k{qt::NewCharacter(type, 128), nullptr, nullptr, nullptr, 0};
  k.x = reinterpret_cast<PlayableCharacterContext*>(k.o.agent);
  k.w = static_cast<WalkController*>(k.x->walk_part);
  k.b = reinterpret_cast<Body*>(k.x->common.base.helper);
  qr::guest::TicksToTime() = 1.0f;
  qr::guest::TimeToTicks() = 1.0f;
  StoreInstanceFloatInHolder(k.o.holder, 6, 2.0f);
  StoreInstanceFloatInHolder(k.o.holder, 7, run);
  StoreInstanceFloatInHolder(k.o.holder, 8, 1.5f);
  k.b->base.events = (k.b->base.events & ~0xFFu) | 3;
  k.b->state |= 0x4u;
  return k;
}
// Makes the character pad-driven through its button-bindings node (slot 11, flag bit 0x1 of +48).
void MakePadDriven(Walker& k) {
  qt::RecordingNode* node = qt::NewRecordingNode(11);
  qt::AddNodeToContext(k.o.context, &node->base);
  *GuestPointer<u32>(GuestAddress(node) + 48) = 1;
}
// One frame of one tick with the stick (x, z), the side input and the move direction.
// Returns whether the character walks or runs.
s32 Step(Walker& k, f32 x, f32 z, f32 side = 0.0f, s32 ticks = 1) {
  k.now += ticks;
  k.x->cleared[2] = gm::BitsOf(x);
  k.x->cleared[3] = gm::BitsOf(z);
  k.x->cleared[7] = gm::BitsOf(side);
  k.x->move = Vector4{x, 0.0f, z, 1.0f};
  TimeClock clock{1, k.now, 1};
  ClearFloatClaims(k.b);  // the part machine's start of a frame
  ClearIntegerClaim(k.b);
  return FUN_0012f8c0(k.x, &clock, k.b);
}
u32 State(const Walker& k) { return k.w->state & 0xFu; }
u32 Pending(const Walker& k) { return (k.w->state >> 4) & 0xFu; }
u32 Events(Walker& k, u32* slots) { return qt::QueuedSlots(k.o.context, slots, 16); }
u32 LastEvent(Walker& k) {
  u32 slots[16];
  const u32 n = Events(k, slots);
  return n != 0 ? slots[n - 1] : 0;
}
// The forward and side scales the last frame claimed.
f32 Forward(const Walker& k) { return k.b->float_requests[0]; }
f32 Side(const Walker& k) { return k.b->float_requests[1]; }

}  // namespace

QT_TEST(WalkController, WalkStatesByStickAndPad) {
  struct Case {
    const char* label;
    bool pad;
    f32 run, stick;
    u32 pending, event;
    f32 side = 0.0f, side_speed = 1.5f;
    u32 requests = 0, event_byte = 3, side_bit = 0;  // body requests, its event's low byte
    bool disabled = false;
  } cases[] = {
      {"full stick runs", false, 5.0f, 0.97f, 5, 15},
      {"full stick without a running speed walks", false, 0.0f, 0.97f, 4, 14},
      {"below 0.3 without a pad stands", false, 5.0f, 0.29f, 2, 12},
      {"above 0.3 walks", false, 5.0f, 0.31f, 4, 14},
      {"a pad walks from a touch", true, 5.0f, 0.01f, 4, 14},
      {"crouching keeps it held (its first state), no event", false, 5.0f, 0.97f, 0, 0, 0.0f, 1.5f, 0x1},
      {"event 9 takes pose 9 before all", false, 5.0f, 0.97f, 8, 0, 1.0f, 1.5f, 0x1, 9, 0x1000},
      {"a disabled character reads no stick", false, 5.0f, 0.97f, 2, 12, 1.0f, 1.5f, 0, 3, 0, true},
      {"side input sidesteps right before running", false, 5.0f, 0.97f, 6, 17, 1.0f, 1.5f, 0, 3, 0x1000},
      {"no sidestep speed: the side input is not read", false, 5.0f, 0.97f, 5, 15, 1.0f, 0.0f},
      {"a sidestep speed within 5e-5 of 0 is none", false, 5.0f, 0.97f, 5, 15, 1.0f, 4e-5f},
      {"a sidestep speed of -6e-5 is one", false, 5.0f, 0.97f, 6, 17, 1.0f, -6e-5f, 0, 3, 0x1000},
      {"a sidestep speed of 5e-5 exactly is none", false, 5.0f, 0.97f, 5, 15, 1.0f, gm::Bits(0x3851B717u)},
      {"a sidestep speed of -5e-5 exactly is none", false, 5.0f, 0.97f, 5, 15, 1.0f, -gm::Bits(0x3851B717u)},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, c.run);
    if (c.pad) MakePadDriven(k);
    StoreInstanceFloatInHolder(k.o.holder, 8, c.side_speed);
    k.b->requests = (k.b->requests & ~0x1u) | c.requests;
    k.b->base.events = (k.b->base.events & ~0xFFu) | c.event_byte;
    if (c.disabled) k.x->state |= 0x4000u;
    Step(k, 0.0f, c.stick, c.side);
    if (Pending(k) != c.pending || LastEvent(k) != c.event) QT_FAIL(c.label);
    if ((k.b->requests & 0x1C00u) != c.side_bit || (k.w->state & 0x100u) != (c.side_bit != 0 ? 0x100u : 0u))
      QT_FAIL(c.label);
  }
  // Walking and running speeds: a pad-driven character goes at the stick times the running speed
  // in both; otherwise at the walking or running speed whatever the stick.
  struct Speed {
    const char* label;
    bool pad;
    f32 stick;
    u32 state;
    f32 forward;
    u32 bits;  // the walk bits it publishes in the body's requests
  } speeds[] = {
      {"pad walking at half stick", true, 0.5f, 4, 2.5f, 0x400},
      {"pad running at half stick", true, 0.5f, 5, 2.5f, 0x800},
      {"walking", false, 0.5f, 4, 2.0f, 0x400},
      {"running", false, 0.97f, 5, 5.0f, 0x800},
      {"standing", false, 0.0f, 2, 0.0f, 0},
      {"standing with the stick pushed", false, 0.5f, 2, 0.0f, 0},
      {"pad standing at half stick", true, 0.5f, 2, 2.5f, 0},
  };
  for (const Speed& s : speeds) {
    Walker k = NewWalker();
    if (s.pad) MakePadDriven(k);
    k.w->state = (k.w->state & ~0xFFu) | (s.state << 4);
    k.b->requests |= 0x1C00u;
    const s32 moving = Step(k, 0.0f, s.stick);
    if (State(k) != s.state || Forward(k) != s.forward || Side(k) != 0.0f || (k.b->requests & 0x1C00u) != s.bits ||
        moving != (s.bits != 0 ? 1 : 0))
      QT_FAIL(s.label);
  }
}

QT_TEST(WalkController, TurnStep) {
  struct Case {
    const char* label;
    f32 turn;
    s32 limit, delta, rate;
  } cases[] = {
      {"45 degrees right: half of it", 0.25f, 100000, 1, 4096},
      {"45 degrees left: all of it", -0.25f, 100000, 1, -8192},
      {"right within the limit", 0.25f, 3000, 1, 3000},
      {"left within the limit", -0.25f, 3000, 1, -3000},
      {"beyond 135 degrees: all of it", 0.9f, 100000, 1, 29491},
      {"no frame time: no rate", 0.25f, 100000, 0, 0},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.w->vector_128 = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    TimeClock clock{1, 100, c.delta};
    FUN_0014f330_n32(k.w, &clock, &c.limit, c.turn);
    if (static_cast<s32>(k.w->words_144[1]) != c.rate) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, IdleStandsOrTurnsInPlace) {
  // Move directions 4 and 6 degrees off the facing (sin, cos).
  struct Case {
    const char* label;
    f32 x, z;
    u32 pending, events;
  } cases[] = {
      {"within 5 degrees: stands, event 12 once", 0.0697565f, 0.9975641f, 2, 1},
      {"beyond 5 degrees: turns in place, event 13 each update", 0.1045285f, 0.9945219f, 3, 3},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    for (u32 i = 0; i < 3; ++i) {
      k.x->move = Vector4{c.x, 0.0f, c.z, 1.0f};
      k.now += 1;
      TimeClock clock{1, k.now, 1};
      FUN_0012f8c0(k.x, &clock, k.b);  // the stick is idle
    }
    u32 slots[16];
    if (Pending(k) != 0 && Pending(k) != c.pending) QT_FAIL(c.label);
    if (Events(k, slots) != c.events || slots[0] != (c.pending == 2 ? 12u : 13u)) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, Sidesteps) {
  // A type-5 sidestep lasts 2,250 ticks with the input held; others end on release.
  qr::guest::TicksToTime() = 9000.0f;
  Walker k = NewWalker(5);
  qr::guest::TicksToTime() = 9000.0f;
  Step(k, 0.0f, 0.0f, 1.0f);
  QT_EXPECT_EQ(LastEvent(k), 17u);
  QT_EXPECT_EQ(Pending(k), 6u);
  Step(k, 0.0f, 0.0f, 1.0f, 100);
  QT_EXPECT_EQ(State(k), 6u);
  QT_EXPECT_EQ(Side(k), 1.5f);  // facing ahead, moving sideways at the sidestep speed
  Step(k, 0.0f, 0.0f, 1.0f, 2249);
  QT_EXPECT_EQ(Pending(k), 0u);
  Step(k, 0.0f, 0.0f, 1.0f, 1);
  QT_EXPECT_EQ(Pending(k), 2u);
  QT_EXPECT_EQ(LastEvent(k), 12u);

  Walker o = NewWalker(0);
  Step(o, 0.0f, 0.0f, -1.0f);
  QT_EXPECT_EQ(LastEvent(o), 16u);
  Step(o, 0.0f, 0.0f, -1.0f, 5000);
  QT_EXPECT_EQ(State(o), 6u);
  QT_EXPECT_EQ(Pending(o), 0u);
  QT_EXPECT_EQ(Side(o), -1.5f);  // facing ahead, moving to the left (the input's side)
  Step(o, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(Pending(o), 2u);

  // A pad-driven sidestep goes at the running speed where one is given, else the walking speed.
  struct PadSide {
    const char* label;
    f32 run, side;
  } pads[] = {{"at the running speed", 5.0f, 5.0f}, {"no running speed: walking", 0.0f, 2.0f}};
  for (const PadSide& c : pads) {
    Walker p = NewWalker(0, c.run);
    MakePadDriven(p);
    Step(p, 0.0f, 0.0f, 1.0f);
    Step(p, 0.0f, 0.0f, 1.0f);
    if (State(p) != 6 || Side(p) != c.side) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, AirStepsAndBlends) {
  struct Case {
    const char* label;
    u32 jump_bits;  // CharacterPart +28
    f32 stick, forward;
  } cases[] = {
      {"a plain jump follows the stick", 0, 0.5f, 1.5f},
      {"kind 5 goes straight at the full air speed", 0x8, 0.5f, 3.0f},
      {"kind 8 the same", 0x80, 0.0f, 3.0f},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    static_cast<JumpController*>(k.x->jump_part)->value_12 = 3.0f;
    k.b->state &= ~0x4u;
    Step(k, 0.0f, c.stick);  // off the ground: airborne, taking the jump's air speed
    k.b->requests = (k.b->requests & ~0x88u) | c.jump_bits;
    Step(k, 0.0f, c.stick);
    if (State(k) != 7 || Forward(k) != c.forward) QT_FAIL(c.label);
  }
  // A hover's untimed blend holds in the air with the stick idle and moves at the hover speed.
  Walker k = NewWalker();
  k.b->state &= ~0x4u;
  FUN_00160420_n32(k.w, 0, 4.0f, 4.0f);
  Step(k, 0.0f, 0.0f);
  Step(k, 0.0f, 0.0f);
  QT_EXPECT_EQ(State(k), 9u);
  QT_EXPECT_EQ(Pending(k), 0u);
  QT_EXPECT_EQ(Forward(k), 4.0f);
  // Pose 9 (event 9) goes at the stick times 4, or times the running speed under a pad.
  struct Pose {
    const char* label;
    bool pad;
    f32 forward;
  } poses[] = {{"pose 9 at 4 a stick", false, 2.0f}, {"pose 9 under a pad", true, 2.5f}};
  for (const Pose& c : poses) {
    Walker p = NewWalker();
    if (c.pad) MakePadDriven(p);
    p.b->base.events = (p.b->base.events & ~0xFFu) | 9;
    Step(p, 0.0f, 0.5f);
    Step(p, 0.0f, 0.5f);
    if (State(p) != 8 || Pending(p) != 0 || Forward(p) != c.forward) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, LaunchWithAVelocity) {
  struct Case {
    const char* label;
    Vector4 velocity;
    u32 event;
    bool blend;
  } cases[] = {
      {"vertical: the horizontal motion stops", {0.0f, 6.0f, 0.0f, 0.0f}, 23, false},
      {"forward and up: a vector blend", {0.0f, 6.0f, 2.0f, 0.0f}, 23, true},
      {"only the event's low byte", {0.0f, 6.0f, 0.0f, 0.0f}, 0x16F, false},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.x->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    FUN_00137010_n32(k.x, &c.velocity, c.event, 0, 12.0f);
    const auto* j = static_cast<const JumpController*>(k.x->jump_part);
    const bool ok = (j->state & 0x4000u) != 0 && ((j->state >> 15) & 0xFFu) == (c.event & 0xFFu) &&
                    gm::Bits(j->word_8) == 6.0f && j->gravity == 12.0f &&
                    (Pending(k) == 9) == c.blend && (k.w->state & 0x200u) == (c.blend ? 0x200u : 0u) &&
                    (c.blend ? gm::Bits(k.w->words_8[12]) == 2.0f  // the end vector's z
                             : k.x->velocity.x == 0.0f && k.x->velocity.w == 1.0f);
    if (!ok) QT_FAIL(c.label);
  }
  // A character without jump or walking parts keeps its velocity.
  qt::ObjectInstance o = qt::NewCharacter(4);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  x->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  const Vector4 v{0.0f, 6.0f, 0.0f, 0.0f};
  FUN_00137010_n32(x, &v, 23, 0, 12.0f);
  QT_EXPECT_EQ(x->velocity.x, 1.0f);
}

QT_TEST(WalkController, BlendRequestsAndTimedBlend) {
  // The blend requests' state words over every bit set (pending 9, vector 0x200, timed 0x400).
  struct Word {
    const char* label;
    bool vector;
    s32 ticks;
    u32 from, to;
  } words[] = {
      {"a timed speed blend", false, 4, 0xFFFu, 0xD9Fu},
      {"an untimed speed blend", false, 0, 0xFFFu, 0x99Fu},
      {"a timed vector blend", true, 4, 0xFFFu, 0xF9Fu},
      {"an untimed vector blend", true, 0, 0xFFFu, 0xB9Fu},
      {"a speed blend from nothing", false, 4, 0x0u, 0x490u},
      {"a vector blend from nothing", true, 0, 0x0u, 0x290u},
  };
  for (const Word& c : words) {
    Walker k = NewWalker();
    k.w->state = c.from;
    const Vector4 s0{1.0f, 0.0f, 2.0f, 1.0f}, s1{3.0f, 0.0f, 4.0f, 1.0f};
    if (c.vector) {
      FUN_00160468(k.w, &s0, &s1, c.ticks);
    } else {
      FUN_00160420_n32(k.w, c.ticks, 2.0f, 6.0f);
    }
    const bool ends = c.vector ? gm::Bits(k.w->words_8[6]) == 1.0f && gm::Bits(k.w->words_8[10]) == 3.0f
                               : gm::Bits(k.w->words_84[0]) == 2.0f && gm::Bits(k.w->words_84[1]) == 6.0f;
    if (k.w->state != c.to || static_cast<s32>(k.w->words_8[0]) != c.ticks || !ends) QT_FAIL(c.label);
  }
  // A timed speed blend of 4 ticks from 2 to 6 goes by the square of the time's fraction, then
  // holds the end speed and lets the state be chosen again; in the air the air speed follows.
  struct Point {
    const char* label;
    s32 ticks;
    f32 forward;
    u32 pending;
  } points[] = {
      {"at its start", 0, 2.0f, 0},
      {"half way: a quarter of the change", 2, 3.0f, 0},
      {"three quarters: 9/16 of it", 3, 4.25f, 0},
      {"at its end: the end speed, then standing", 4, 6.0f, 2},
  };
  for (const Point& c : points) {
    for (u32 i = 0; i < 2; ++i) {
      const bool air = i == 1;
      Walker k = NewWalker();
      FUN_00160420_n32(k.w, 4, 2.0f, 6.0f);
      Step(k, 0.0f, 0.0f);  // the blend becomes current, its start stamped
      if (air) k.b->state &= ~0x4u;
      k.w->words_92[0] = gm::BitsOf(-1.0f);  // the air speed
      Step(k, 0.0f, 0.0f, 0.0f, c.ticks);
      const f32 air_speed = gm::Bits(k.w->words_92[0]);
      if (State(k) != 9 || Forward(k) != c.forward || Pending(k) != (air && c.ticks == 4 ? 7u : c.pending) ||
          air_speed != (air ? c.forward : -1.0f))
        QT_FAIL(c.label);
    }
  }
}

QT_TEST(WalkController, PadControlAndSpeeds) {
  struct Case {
    const char* label;
    s32 type;
    u32 flags;  // the bindings node's +48, none when 0xFFFFFFFF
    s32 pad;
  } cases[] = {
      {"type 4 is always pad-driven", 4, 0xFFFFFFFFu, 1},
      {"no bindings node", 0, 0xFFFFFFFFu, 0},
      {"bindings with bit 0", 0, 0x1u, 1},
      {"bindings with bit 1 only", 0, 0x2u, 0},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.type);
    if (c.flags != 0xFFFFFFFFu) {
      qt::RecordingNode* node = qt::NewRecordingNode(11);
      qt::AddNodeToContext(k.o.context, &node->base);
      *GuestPointer<u32>(GuestAddress(node) + 48) = c.flags;
    }
    if (FUN_0013fc88(k.x) != c.pad) QT_FAIL(c.label);
  }
  // The running speed where one is given, else the walking speed.
  struct Run {
    f32 run, speed;
  } runs[] = {{5.0f, 5.0f}, {0.0f, 2.0f}, {-1.0f, 2.0f}, {1e-6f, 1e-6f}};
  for (const Run& r : runs) {
    Walker k = NewWalker(0, r.run);
    QT_EXPECT_EQ(FUN_00160250(k.w), r.speed);
  }
  // A character without a walking part publishes no walk bits and does not walk.
  qt::ObjectInstance o = qt::NewCharacter(4);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* b = reinterpret_cast<Body*>(x->common.base.helper);
  b->requests = 0x1C01u;
  TimeClock clock{1, 1, 1};
  QT_EXPECT_EQ(FUN_0012f8c0(x, &clock, b), 0);
  QT_EXPECT_EQ(b->requests, 0x1u);
  // The launch's jump request keeps the jump's other bits.
  Walker k = NewWalker();
  auto* j = static_cast<JumpController*>(k.x->jump_part);
  j->state = 0xFFFFFFFFu;
  FUN_0015ee48_n32(j, 0x16F, 6.0f, 12.0f);
  QT_EXPECT_EQ(j->state, 0xFF803FFFu | (0x6Fu << 15) | 0x4000u);
  j->state = 0;
  FUN_0015ee48_n32(j, 0x16F, 6.0f, 12.0f);
  QT_EXPECT_EQ(j->state, (0x6Fu << 15) | 0x4000u);
}
