// The jump controller: ground and ledge jumps, second jumps by their press time, gun jumps, refused
// air actions, launches and the apex, on characters the kit builds with the product's context,
// holders and parts, under the module's rounding toward zero.
#include "game/character/character_blocks.h"
#include "game/character/jump_controller.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

// A character of `type` standing in its chunk: a plain fall of gravity 20, a ground jump of speed
// 10 under gravity 20 (0.5 s up, 1 s in the air) falling from the apex under 30, a second jump of
// speed 8 (or none) and no air actions.
struct Jumper {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  JumpController* c;
  Body* b;
  s32 now;
};
Jumper NewJumper(s32 type = 0, f32 second_speed = 8.0f) {
  Jumper j{qt::NewCharacter(type, 128), nullptr, nullptr, nullptr, 0};
  j.x = reinterpret_cast<PlayableCharacterContext*>(j.o.agent);
  j.c = static_cast<JumpController*>(j.x->jump_part);
  j.b = reinterpret_cast<Body*>(j.x->common.base.helper);
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  const struct {
    u32 n;
    f32 v;
  } props[] = {{1, 20.0f}, {15, 3.0f}, {16, 10.0f}, {17, 20.0f}, {18, 30.0f}, {19, 2.0f},
               {20, second_speed}, {21, 16.0f}, {22, 24.0f}, {24, 12.0f}, {25, 24.0f}, {26, 30.0f},
               {30, 0.3f}, {31, 0.0f}, {34, 0.0f}, {37, 0.0f}, {38, 9.0f}, {39, 18.0f}};
  for (const auto& p : props) StoreInstanceFloatInHolder(j.o.holder, p.n, p.v);
  j.b->base.events = (j.b->base.events & ~0xFFu) | 3;  // standing
  return j;
}
// One update `ticks` after the last (frames of 300 ticks), with the inputs and the ground.
void Step(Jumper& j, s32 ticks, bool jump, bool second, bool ground) {
  j.now += ticks;
  j.x->input.action[0] = jump ? 1.0f : 0.0f;
  j.x->input.action[2] = second ? 1.0f : 0.0f;
  j.b->state = ground ? j.b->state | 0x4u : j.b->state & ~0x4u;
  TimeClock clock{1, j.now, 300};
  FUN_0012e638(j.x, &clock, j.b);
}
u32 State(const Jumper& j) { return j.c->state & 0x1Fu; }
u32 Pending(const Jumper& j) { return (j.c->state >> 5) & 0x1Fu; }
f32 Speed(const Jumper& j) { return __builtin_bit_cast(f32, j.c->speed_bits); }
f32 Gravity(const Jumper& j) { return __builtin_bit_cast(f32, j.b->reserved); }
// The events queued on the character since the last call.
u32 LastEvent(Jumper& j) {
  u32 slots[16];
  const u32 n = qt::QueuedSlots(j.o.context, slots, 16);
  return n != 0 ? slots[n - 1] : 0;
}
// The newest starter queued: its start flag and the instance that asked.
qt::QueuedStarter Newest(Jumper& j) {
  qt::QueuedStarter queued[16] = {};
  const u32 n = qt::QueuedStarters(j.o.context, queued, 16);
  return n != 0 && n <= 16 ? queued[n - 1] : qt::QueuedStarter{};
}
u32 EventCount(Jumper& j) {
  u32 slots[16];
  return qt::QueuedSlots(j.o.context, slots, 16);
}
// Whether event `slot` is among those queued.
bool Queued(Jumper& j, u32 slot) {
  u32 slots[16];
  const u32 n = qt::QueuedSlots(j.o.context, slots, 16);
  for (u32 i = 0; i < n && i < 16; ++i) {
    if (slots[i] == slot) return true;
  }
  return false;
}
// The agent's start-of-fall operation has run: the body's fall tracked (0x20) and falling pose
// (0x2000). A test clears both first (ClearFall).
void ClearFall(Jumper& j) {
  j.b->state &= ~0x20u;
  j.b->requests &= ~0x2000u;
}
bool FallStarted(const Jumper& j) { return (j.b->state & 0x20u) != 0 && (j.b->requests & 0x2000u) != 0; }
// Lands the new character and leaves it ready in state 0.
void Land(Jumper& j) {
  Step(j, 300, false, false, true);
  Step(j, 300, false, false, true);
}
// A ground jump pressed now, then the first rising update (state 1 entered).
void GroundJump(Jumper& j) {
  Land(j);
  Step(j, 300, true, false, true);
  Step(j, 300, false, false, false);
}

}  // namespace

QT_TEST(JumpController, GroundJumpsNeedAFreshPressAndTheLedgeWindow) {
  Jumper j = NewJumper();
  Land(j);
  QT_EXPECT_EQ(State(j), 0u);
  j.b->reserved = __builtin_bit_cast(u32, 99.0f);
  Step(j, 300, true, false, true);
  QT_EXPECT_EQ(Pending(j), 1u);
  // The take-off: off the ground, the rising gravity (property 17), the take-off speed claimed as
  // the vertical speed, the take-off bit, and the foot-height mode 1.
  QT_EXPECT_EQ(j.b->state & 0x4u, 0u);
  QT_EXPECT_EQ(Gravity(j), 20.0f);
  QT_EXPECT_EQ(j.b->float_requests[2], 10.0f);
  QT_EXPECT_EQ(j.c->state & 0x800000u, 0x800000u);
  QT_EXPECT_EQ(j.x->foot_mode, 1);
  QT_EXPECT_EQ(LastEvent(j), 23u);
  QT_EXPECT_EQ(Speed(j), 10.0f);
  QT_EXPECT_EQ(j.c->words_40, 9000u);      // the flight: 1 s
  QT_EXPECT_EQ(j.c->words_24[3], 4500u);  // the rise: 0.5 s
  QT_EXPECT_EQ(GetFloatPropAtIndex(j.o.holder, 14), gm::Bits(0x3F733333u));  // 0.95 x 1 s
  // Landing with the input still held: no second take-off.
  Step(j, 300, true, false, false);
  Step(j, 4500, true, false, false);  // the apex
  for (u32 i = 0; i < 4; ++i) Step(j, 300, true, false, true);
  QT_EXPECT_EQ(State(j), 0u);
  QT_EXPECT_EQ(EventCount(j), 1u);

  // Off a ledge: the window runs 0.11 s (989 ticks under rounding toward zero) from the first
  // update that sees the character off the ground.
  struct Case {
    const char* label;
    s32 press_after;
    u32 pending;
  } cases[] = {{"pressed 988 ticks off the ledge", 988, 1}, {"pressed at 989 ticks", 989, 20}};
  for (const Case& k : cases) {
    Jumper l = NewJumper();
    Land(l);
    Step(l, 300, false, false, false);
    Step(l, k.press_after, true, false, false);
    if (Pending(l) != k.pending) QT_FAIL(k.label);
  }
  // Back on the ground the window starts again at the next ledge.
  Jumper again = NewJumper();
  Land(again);
  Step(again, 300, false, false, false);
  Step(again, 300, false, false, true);
  Step(again, 3000, false, false, true);
  Step(again, 300, false, false, false);
  Step(again, 300, true, false, false);
  QT_EXPECT_EQ(Pending(again), 1u);
  // The crouch part's bit 0x400 allows the jump; without it a press does nothing.
  const bool crouch_allows[] = {false, true};
  for (bool allows : crouch_allows) {
    Jumper c = NewJumper();
    Land(c);
    auto* crouch = static_cast<CrouchPart*>(c.x->crouch_part);
    QT_ASSERT_TRUE(crouch != nullptr);
    crouch->state = allows ? crouch->state | 0x400u : crouch->state & ~0x400u;
    Step(c, 300, true, false, true);
    QT_EXPECT_EQ(Pending(c), allows ? 1u : 20u);
  }
  // A character without a crouch part (type 5) may always jump.
  Jumper plain = NewJumper(5);
  QT_ASSERT_TRUE(plain.x->crouch_part == nullptr);
  Land(plain);
  Step(plain, 300, true, false, true);
  QT_EXPECT_EQ(Pending(plain), 1u);
}

QT_TEST(JumpController, SecondJumpsByPressTime) {
  struct Case {
    const char* label;
    s32 rise_press;  // ticks into the rise, or -1
    s32 fall_press;  // ticks into the fall, or -1
    u32 event;
    u32 speed;  // bits, within one unit of the last place
  } cases[] = {
      {"0.2 s after take-off", 1800, -1, 25, 0x41000000u},
      {"0.4 s after take-off, within 0.15 s of the apex", 3600, -1, 26, 0x41000000u},
      {"0.2 s into a 0.5 s fall: 80% of the speed (6.4)", -1, 1800, 25, 0x40CCCCCCu},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper();
    GroundJump(j);
    if (k.rise_press >= 0) {
      Step(j, k.rise_press, true, false, false);
    } else {
      Step(j, 4500, false, false, false);  // the apex
      Step(j, 300, false, false, false);   // falling from here
      Step(j, k.fall_press, true, false, false);
    }
    const u32 bits = gm::BitsOf(Speed(j));
    const u32 off = bits > k.speed ? bits - k.speed : k.speed - bits;
    if (Pending(j) != 3u || LastEvent(j) != k.event || off > 1) QT_FAIL(k.label);
  }
  // Pressed 0.4 s into the fall: too late.
  Jumper j = NewJumper();
  GroundJump(j);
  Step(j, 4500, false, false, false);
  Step(j, 300, false, false, false);
  Step(j, 3600, true, false, false);
  QT_EXPECT_EQ(Pending(j), 20u);
  // A second jump's speed (property 20) within 5e-5 of 0, either side, is no second jump, and the
  // rise goes on under its own gravity (20, set on the body again); just past it is one, rising
  // under property 21's 16. Properties 19 and 21 beside it are tuned (2 and 16) throughout. With
  // the second jump's bit (0x1000) cleared there is none at any speed.
  const struct {
    f32 second_speed;
    bool allowed;
    u32 pending;
    f32 gravity;
  } tunings[] = {{0.0f, true, 20, 20.0f},
                 {gm::Bits(0x3851B717u), true, 20, 20.0f},
                 {-gm::Bits(0x3851B717u), true, 20, 20.0f},
                 {1e-4f, true, 3, 16.0f},
                 {8.0f, false, 20, 20.0f}};
  for (const auto& t : tunings) {
    Jumper r = NewJumper(0, t.second_speed);
    GroundJump(r);
    if (!t.allowed) r.c->state &= ~0x1000u;
    r.b->reserved = __builtin_bit_cast(u32, 99.0f);
    Step(r, 1800, true, false, false);
    QT_EXPECT_EQ(Pending(r), t.pending);
    QT_EXPECT_EQ(Gravity(r), t.gravity);
  }
}

QT_TEST(JumpController, ApexGravityLastsOneUpdate) {
  Jumper j = NewJumper();
  GroundJump(j);
  QT_EXPECT_EQ(Gravity(j), 20.0f);  // rising
  Step(j, 4500, false, false, false);
  QT_EXPECT_EQ(Pending(j), 16u);
  QT_EXPECT_EQ(Gravity(j), 30.0f);
  QT_EXPECT_EQ(Speed(j), 0.0f);
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(State(j), 16u);
  QT_EXPECT_EQ(Gravity(j), 20.0f);  // a plain fall
}

QT_TEST(JumpController, GroundJumpKindsByPoseAndTuning) {
  // Co-op linked (either member's bit) without a link record: the ground jump is kind 3, rising in
  // state 2, with neither a second jump nor an air action; the leader's take-off is 100 (101 with
  // the alternative take-off bit 0x800), the follower's the plain 23 (24).
  struct Case {
    const char* label;
    u8 mode;
    f32 speed;  // float property 16
    u32 requests;  // bits set on the body
    u32 pending, event;
    bool air_actions;
  } cases[] = {
      {"standing", 3, 10.0f, 0, 1, 23, true},
      {"no take-off speed: no jump", 3, 0.0f, 0, 20, 0, false},
      {"spinning: no event, no second jump or air action", 6, 10.0f, 0, 1, 0, false},
      {"partner pose: the same", 10, 10.0f, 0, 1, 0, false},
      {"sliding (8): kind 5 with event 22", 8, 10.0f, 0, 4, 22, true},
      {"sliding (12): the same", 12, 10.0f, 0, 4, 22, true},
      {"motion mode 9 is no slide", 9, 10.0f, 0, 1, 23, true},
      {"nor is 13", 13, 10.0f, 0, 1, 23, true},
      {"the alternative take-off (0x800): event 24", 3, 10.0f, 0x800, 1, 24, true},
      {"the bits beside it (0x400, 0x1000): event 23", 3, 10.0f, 0x1400, 1, 23, true},
      {"sliding with the alternative take-off: still 22", 8, 10.0f, 0x800, 4, 22, true},
      {"the link's leader: 100", 3, 10.0f, 0x200000, 2, 100, false},
      {"the link's follower: 23", 3, 10.0f, 0x400000, 2, 23, false},
      {"the leader's alternative take-off: 101", 3, 10.0f, 0x200800, 2, 101, false},
      {"the follower's alternative take-off: 24", 3, 10.0f, 0x400800, 2, 24, false},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 16, k.speed);
    Land(j);
    j.b->base.events = (j.b->base.events & ~0xFFu) | k.mode;
    j.b->requests |= k.requests;
    Step(j, 300, true, false, true);
    const bool air = (j.c->state & 0x3000u) != 0;
    if (Pending(j) != k.pending || LastEvent(j) != k.event || air != k.air_actions) QT_FAIL(k.label);
    // Sent with no instance, a start flag of 0 and runner slot 0.
    const qt::QueuedStarter sent = Newest(j);
    if (k.event != 0 && (sent.flag != 0 || sent.other != nullptr || sent.slot != 0)) QT_FAIL(k.label);
  }
  // With a link record, a link in its carried phase (2 in the low four bits of its word +4) allows
  // no jump; any other phase does.
  const struct {
    u32 phase_word;
    u32 pending;
  } phases[] = {{2, 20}, {0x12, 20}, {3, 2}, {0x13, 2}};
  for (const auto& k : phases) {
    Jumper j = NewJumper();
    Land(j);
    void* saved = j.x->coop_link;
    u8* link = qt::NewBlock(64);
    qt::FieldAt<u32>(link, 4) = k.phase_word;
    j.x->coop_link = link;
    j.b->requests |= 0x200000u;
    Step(j, 300, true, false, true);
    j.x->coop_link = saved;
    QT_EXPECT_EQ(Pending(j), k.pending);
  }
}

QT_TEST(JumpController, AirActionsOnTheSecondInput) {
  // The gun jump lasts float property 37 (0.5 s: 4500 ticks; a single tick is one too).
  struct Case {
    const char* label;
    s32 type;
    u32 rounds;
    f32 seconds;  // property 37
    u32 pending, event, rounds_left, phase;
  } cases[] = {
      {"gun jump with 7 rounds", 1, 7, 0.5f, 12, 31, 2, 4500},
      {"gun jump with 3 rounds: refused and emptied", 1, 3, 0.5f, 20, 108, 0, 4500},
      {"gun jump of one tick", 1, 7, 1.5f / 9000.0f, 12, 31, 2, 1},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper(k.type, 0.0f);
    StoreInstanceFloatInHolder(j.o.holder, 37, k.seconds);
    Gun* g = static_cast<Gun*>(j.x->gun);
    g->counters = (g->counters & ~(0x7Fu << 13)) | (k.rounds << 13);
    GroundJump(j);
    Step(j, 300, false, true, false);
    if (Pending(j) != k.pending || LastEvent(j) != k.event || ((g->counters >> 13) & 0x7Fu) != k.rounds_left ||
        j.c->words_24[3] != k.phase)
      QT_FAIL(k.label);
  }
  // No air action tuned: refused, and the rise it left at 0 ends at the next update.
  Jumper j = NewJumper(0, 0.0f);
  GroundJump(j);
  Step(j, 300, false, true, false);
  QT_EXPECT_EQ(Pending(j), 20u);
  QT_EXPECT_EQ(j.c->words_24[3], 0u);
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(Pending(j), 16u);
}

QT_TEST(JumpController, RequestedLaunches) {
  struct Case {
    const char* label;
    f32 speed;
    u32 event;  // bits 15-22
    u32 pending, queued;
  } cases[] = {
      {"with a speed and an event", 6.0f, 40, 5, 40},
      {"with a speed, no event", 6.0f, 111, 5, 0},
      {"without a speed: straight to the fall, announced (33)", 0.0f, 40, 19, 33},
      {"a small speed launches", 0.5f, 111, 5, 0},
      {"a speed below 0: the fall", -1.0f, 111, 19, 33},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper();
    Land(j);
    j.c->speed_bits = __builtin_bit_cast(u32, k.speed);
    j.c->gravity = 7.0f;
    j.c->words_40 = 27000;  // a flight of 3 s with a rise of 1 s: a fall of 2 s
    j.c->words_24[3] = 9000;
    j.c->state = (j.c->state & ~0x2000u) | 0x4000u | (k.event << 15) | 0x2000u;
    ClearFall(j);
    Step(j, 300, false, false, true);
    if (Pending(j) != k.pending || LastEvent(j) != k.queued || (j.c->state & 0x4000u) != 0) QT_FAIL(k.label);
    // A launch allows a second jump (not co-op linked) but no air action; a fall has no speed and
    // the plain fall's gravity (property 1), and starts the agent's fall.
    const bool launched = k.pending == 5;
    if ((j.c->state & 0x3000u) != (launched ? 0x1000u : 0x2000u)) QT_FAIL(k.label);
    if (FallStarted(j) == launched) QT_FAIL(k.label);
    if (!launched && (Speed(j) != 0.0f || j.c->gravity != 20.0f || Gravity(j) != 20.0f)) QT_FAIL(k.label);
    if (!launched && j.c->words_24[3] != 18000u) QT_FAIL(k.label);
    if (launched && (Gravity(j) != 7.0f || (j.b->state & 0x4u) != 0)) QT_FAIL(k.label);  // took off
  }
}

// Each kind's gravity, rising and from the apex: float properties 17/18 (kinds 2 and 3), 21/22 (4),
// 25/26 (5 and 8), the controller's own and then 1 (6), none and then 36 (9), 39 both ways (10);
// any other kind none (each property holds its own number and a half). The apex switch of each
// kind: no take-off speed, the gravity from the apex on the controller and the body, the fall's
// length re-derived as the flight less the rise (3 s less 1 s), and the kind's falling state (16,
// 15, 17, 18, 19, none, 9, 11, 14 for kinds 2 to 10; none outside).
QT_TEST(JumpController, EachKindsGravityAndFallingState) {
  constexpr s32 kOwn = -1;  // the controller's gravity
  const struct {
    s32 kind, rising, after_apex;  // property numbers, 0 none
    s32 falling;
  } cases[] = {{0, 0, 0, -1},     {1, 0, 0, -1},    {2, 17, 18, 16},  {3, 17, 18, 15},
               {4, 21, 22, 17},   {5, 25, 26, 18},  {6, kOwn, 1, 19}, {7, 0, 0, -1},
               {8, 25, 26, 9},    {9, 0, 36, 11},   {10, 39, 39, 14}, {11, 0, 0, -1}};
  auto gravity = [](s32 n) { return n == kOwn ? 4.25f : n == 0 ? 0.0f : static_cast<f32>(n) + 0.5f; };
  const u32 props[] = {1, 17, 18, 21, 22, 25, 26, 36, 39};
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    for (u32 n : props) StoreInstanceFloatInHolder(j.o.holder, n, static_cast<f32>(n) + 0.5f);
    j.c->gravity = 4.25f;
    QT_EXPECT_EQ(FUN_001485b8(j.c, j.o.holder, k.kind, 0), gravity(k.rising));
    QT_EXPECT_EQ(FUN_001485b8(j.c, j.o.holder, k.kind, 1), gravity(k.after_apex));
    j.c->speed_bits = __builtin_bit_cast(u32, 5.0f);
    j.c->words_40 = 27000;
    j.c->words_24[3] = 9000;
    ClearFall(j);
    QT_EXPECT_EQ(FUN_00148818(j.c, k.kind, 0), k.falling);
    QT_EXPECT_TRUE(FallStarted(j));
    QT_EXPECT_EQ(EventCount(j), 0u);  // unannounced
    QT_EXPECT_EQ(Speed(j), 0.0f);
    QT_EXPECT_EQ(j.c->gravity, gravity(k.after_apex));
    QT_EXPECT_EQ(Gravity(j), gravity(k.after_apex));
    QT_EXPECT_EQ(j.c->words_24[3], 18000u);
  }
}

// What the part update publishes of each state (the handlers held off by the jumping-disabled
// flag): 0x2 any state but 0, 0x4 states 3, 6, 7 and 17, 0x8 states 4 and 18, 0x80 states 8 and
// 9, 0x100 states 10 and 11, each cleared otherwise; and the motion mode: 3 becomes 7 in states 6
// and 7, 7 goes back to 3 elsewhere, and the high pose bit (0x1000000) turns 7 into 11 (11 back
// into 7 without it).
QT_TEST(JumpController, PartUpdatePublishesTheState) {
  constexpr u32 kPublished = 0x2u | 0x4u | 0x8u | 0x80u | 0x100u;
  for (u32 s = 0; s < 20; ++s) {
    u32 want = s != 0 ? 0x2u : 0u;
    if (s == 3 || s == 6 || s == 7 || s == 17) want |= 0x4u;
    if (s == 4 || s == 18) want |= 0x8u;
    if (s == 8 || s == 9) want |= 0x80u;
    if (s == 10 || s == 11) want |= 0x100u;
    const u32 befores[] = {0u, kPublished};
    for (u32 before : befores) {
      Jumper j = NewJumper();
      j.c->state = (j.c->state & ~0x3FFu) | (s << 5);  // s pending: current at the next update
      j.b->requests = (j.b->requests & ~kPublished) | before | 0x10u;
      Step(j, 300, false, false, true);
      QT_EXPECT_EQ(State(j), s);
      QT_EXPECT_EQ(Pending(j), 0u);  // jumping disabled: back to the ground state
      QT_EXPECT_EQ(j.b->requests & kPublished, want);
      QT_EXPECT_EQ(j.b->requests & 0x10u, 0x10u);
    }
  }
  const struct {
    u32 state;
    u8 mode;
    bool high;
    u8 published;
  } modes[] = {{6, 3, false, 7},  {7, 3, false, 7},  {6, 3, true, 11}, {7, 11, true, 11},
               {6, 5, false, 5},  {6, 11, false, 7}, {0, 7, false, 3}, {0, 7, true, 3},
               {0, 11, false, 7}, {0, 3, true, 3},   {16, 7, false, 3}};
  for (const auto& k : modes) {
    Jumper j = NewJumper();
    j.c->state = (j.c->state & ~(0x3FFu | 0x1000000u)) | (k.state << 5) | (k.high ? 0x1000000u : 0u);
    j.b->requests |= 0x10u;
    j.b->base.events = (j.b->base.events & ~0xFFu) | k.mode;
    Step(j, 300, false, false, true);
    QT_EXPECT_EQ(j.b->base.events & 0xFFu, static_cast<u32>(k.published));
  }
  // A character without a jump controller: the plain fall's gravity, and bits 0x186 cleared (0x8
  // and the crouch bit 0x1 are left as they were).
  Jumper j = NewJumper();
  j.x->jump_part = nullptr;
  j.b->reserved = __builtin_bit_cast(u32, 99.0f);
  j.b->requests |= kPublished | 0x1u;
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(Gravity(j), 20.0f);
  QT_EXPECT_EQ(j.b->requests & (kPublished | 0x1u), 0x9u);
}

// The press times: an input above 0 (a half press too) stamps its time only when it was not
// already down at the last update (bits 10 and 11 remember that), and a release clears the bit.
QT_TEST(JumpController, PressTimesOfBothInputs) {
  Jumper j = NewJumper();
  Land(j);
  const struct {
    s32 now;
    f32 jump, second;
    s32 jump_press, second_press;
    u32 down;  // bits 10 and 11 after the update
  } steps[] = {
      {1000, 0.5f, 0.0f, 1000, 0, 0x400},    {1300, 0.5f, 0.25f, 1000, 1300, 0xC00},
      {1600, 0.0f, 0.25f, 1000, 1300, 0x800}, {1900, 1.0f, 0.0f, 1900, 1300, 0x400},
      {2200, 0.0f, 0.0f, 1900, 1300, 0},
  };
  j.c->words_24[0] = 0;
  j.c->words_24[1] = 0;
  for (const auto& k : steps) {
    TimeClock clock{1, k.now, 300};
    j.b->requests |= 0x10u;  // no jump starts
    FUN_00149818_n32(j.c, &clock, 1, k.jump, k.second);
    QT_EXPECT_EQ(static_cast<s32>(j.c->words_24[0]), k.jump_press);
    QT_EXPECT_EQ(static_cast<s32>(j.c->words_24[1]), k.second_press);
    QT_EXPECT_EQ(j.c->state & 0xC00u, k.down);
  }
}

// One update of each air state whose phase is over (a phase of 0 ticks, no second jump or air
// action allowed): a rise reaches its apex and falls in its kind's falling state, the agent's fall
// started unannounced; a hover ends (kind 7: event 28, property 32's speed under property 33's
// gravity, then the drop 7; kind 9: event 37, no speed, property 36's gravity, the agent's fall
// started, then 11; kind 10: the gun jump's rise 13 at property 38's speed under 39's gravity);
// the drop after the kind-7 hover holds the walk (forward and side 0, air control 3) until the
// ground, where it tells the owner (42) and falls back to gravity 1. Every hover step asks the
// walking part for a blend at once (0 ticks) from and to property 35 in kind 9's hover within its
// phase, else 0.
QT_TEST(JumpController, EachAirStateAtTheEndOfItsPhase) {
  constexpr s32 kAny = -1;
  const struct {
    const char* label;
    u32 state;
    bool ground;
    u32 pending;
    s32 event;  // the last event queued, kAny unchecked
    f32 speed, gravity;  // kAny unchecked
    bool holds_walk;  // the claims of forward 0, side 0 and air control 3
    bool falls;       // the agent's start-of-fall operation run
    f32 blend;        // the walk blend asked for, kAny none
    s32 phase = 0;    // ticks of the phase (0: over at once)
  } cases[] = {
      {"rise 1", 1, false, 16, kAny, 0.0f, 30.0f, false, true, kAny},
      {"rise 2", 2, false, 15, kAny, 0.0f, 30.0f, false, true, kAny},
      {"rise 3", 3, false, 17, kAny, 0.0f, 24.0f, false, true, kAny},
      {"rise 4", 4, false, 18, kAny, 0.0f, 30.0f, false, true, kAny},
      {"rise 5", 5, false, 19, kAny, 0.0f, 20.0f, false, true, kAny},
      {"rise 8", 8, false, 9, kAny, 0.0f, 30.0f, false, true, kAny},
      {"rise 13", 13, false, 14, kAny, 0.0f, 18.0f, false, true, kAny},
      {"hover 6", 6, false, 7, 28, 3.5f, 33.5f, true, false, 0.0f},
      {"hover 10", 10, false, 11, 37, 0.0f, 36.5f, true, true, 0.0f},
      {"hover 12", 12, false, 13, kAny, 9.0f, 18.0f, true, false, 0.0f},
      {"drop 7 in the air", 7, false, 20, kAny, kAny, kAny, true, false, kAny},
      {"drop 7 on the ground", 7, true, 0, 42, kAny, 20.0f, true, false, kAny},
      {"hover 6 within its phase: no speed, no gravity", 6, false, 20, kAny, 0.0f, 0.0f, true, false, 0.0f,
       3000},
      {"hover 10 within its phase: property 35's blend", 10, false, 20, kAny, 0.0f, 0.0f, true, false, 35.5f,
       3000},
      {"rise 1 within its phase: its gravity kept", 1, false, 20, kAny, kAny, 4.25f, false, false, kAny, 3000},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 32, 3.5f);
    StoreInstanceFloatInHolder(j.o.holder, 33, 33.5f);
    StoreInstanceFloatInHolder(j.o.holder, 35, 35.5f);
    StoreInstanceFloatInHolder(j.o.holder, 36, 36.5f);
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (k.state << 5);
    j.c->words_24[3] = static_cast<u32>(k.phase);
    j.c->words_40 = 0;
    j.c->speed_bits = __builtin_bit_cast(u32, 2.0f);
    j.c->gravity = 4.25f;
    j.b->reserved = __builtin_bit_cast(u32, 99.0f);
    for (f32& r : j.b->float_requests) r = 9.0f;
    j.b->requests &= ~(0x1Fu << 16);  // nothing claimed yet this frame
    ClearFall(j);
    auto* w = static_cast<WalkController*>(j.x->walk_part);
    QT_ASSERT_TRUE(w != nullptr);
    w->words_84[0] = w->words_84[1] = __builtin_bit_cast(u32, 9.0f);  // no blend asked yet
    w->words_8[0] = 77;
    w->state |= 0x6F0u;
    Step(j, 300, false, false, k.ground);
    if (State(j) != k.state || Pending(j) != k.pending) QT_FAIL(k.label);
    if (k.event != kAny && LastEvent(j) != static_cast<u32>(k.event)) QT_FAIL(k.label);
    // The landing's 42 names the character's own instance; the others none; all run in slot 0.
    InstanceContext* other = k.event == 42 ? j.o.context : nullptr;
    const qt::QueuedStarter sent = Newest(j);
    if (k.event != kAny && (sent.other != other || sent.flag != 0 || sent.slot != 0)) QT_FAIL(k.label);
    if (k.speed != kAny && Speed(j) != k.speed) QT_FAIL(k.label);
    if (k.gravity != kAny && (j.c->gravity != k.gravity || Gravity(j) != k.gravity)) QT_FAIL(k.label);
    const f32* r = j.b->float_requests;
    if (k.holds_walk != (r[0] == 0.0f && r[1] == 0.0f && r[3] == 3.0f)) QT_FAIL(k.label);
    if (k.holds_walk && k.state != 7 && r[2] != Speed(j)) QT_FAIL(k.label);  // a hover's vertical speed
    if (FallStarted(j) != k.falls || Queued(j, 33)) QT_FAIL(k.label);
    const f32 blend = k.blend == kAny ? 9.0f : k.blend;
    const bool asked = w->words_8[0] == 0 && (w->state & 0x6F0u) == 0x90u;
    if (__builtin_bit_cast(f32, w->words_84[0]) != blend || __builtin_bit_cast(f32, w->words_84[1]) != blend ||
        asked != (k.blend != kAny))
      QT_FAIL(k.label);
  }
  // The kind-9 hover ending 1 s after its entry re-derives the fall as the flight less its phase
  // (3 s less 1 s: 18000 ticks).
  Jumper j = NewJumper();
  j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | 10u | (20u << 5);
  j.c->words_40 = 27000;
  j.c->words_24[3] = 9000;
  j.c->words_24[2] = static_cast<u32>(j.now + 300 - 9000);
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(Pending(j), 11u);
  QT_EXPECT_EQ(LastEvent(j), 37u);
  QT_EXPECT_EQ(j.c->words_24[3], 18000u);
}

// The air action a falling state offers on a second press at its start (kind-9 and kind-7 hovers
// both tuned): the ground jump's fall (16) hovers as kind 9 (event 29, state 10), kind 5's fall
// (18) offers none, every other fall the kind-7 hover (event 27, state 6).
QT_TEST(JumpController, AirActionOfEachFallingState) {
  const struct {
    u32 state, pending, event;
  } cases[] = {{16, 10, 29}, {15, 6, 27}, {17, 6, 27}, {18, 20, 0}, {19, 6, 27},
               {9, 6, 27},   {11, 6, 27}, {14, 6, 27}};
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 31, 0.5f);
    StoreInstanceFloatInHolder(j.o.holder, 34, 0.5f);
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (k.state << 5) | 0x2000u;
    j.c->words_24[1] = j.now + 300;  // the second input pressed as the state begins
    Step(j, 300, false, false, false);
    QT_EXPECT_EQ(State(j), k.state);
    QT_EXPECT_EQ(Pending(j), k.pending);
    QT_EXPECT_EQ(LastEvent(j), k.event);
  }
}

// The rising state's windows (state 1, a rise of 4500 ticks), from the update that entered it less
// an eighth of the frame (37 of 300 ticks): a jump press from then on is a second jump, event 25,
// or 26 from 1350 ticks (0.15 s) before the apex on (3113 ticks in); a second press from then on
// is an air action; the apex comes at 4463 ticks.
QT_TEST(JumpController, RisingStateWindows) {
  constexpr s32 kNoPress = -10000;
  const struct {
    const char* label;
    s32 jump_press, second_press;  // ticks after the state's entry
    s32 update;                    // ticks after the entry of the update looked at
    u32 pending, event;
  } cases[] = {
      {"jump press at the window's start", -37, kNoPress, 0, 3, 25},
      {"jump press before it", -38, kNoPress, 0, 20, 0},
      {"jump press 1351 ticks before the apex", 3112, kNoPress, 3200, 3, 25},
      {"jump press 1350 ticks before the apex", 3113, kNoPress, 3200, 3, 26},
      {"second press at the window's start", kNoPress, -37, 0, 6, 27},
      {"second press before it", kNoPress, -38, 0, 20, 0},
      {"one tick before the apex", kNoPress, kNoPress, 4462, 20, 0},
      {"the apex", kNoPress, kNoPress, 4463, 16, 0},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 31, 0.5f);
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (1u << 5) | 0x3000u;
    j.c->words_24[3] = 4500;
    const s32 entry = j.now + 300;
    auto press = [&] {
      j.c->words_24[0] = static_cast<u32>(entry + k.jump_press);
      j.c->words_24[1] = static_cast<u32>(entry + k.second_press);
    };
    if (k.update == 0) press();
    Step(j, 300, false, false, false);
    if (k.update != 0) {
      // Up to a frame before, then the frame of 300 ticks looked at, pressed within it.
      for (s32 at = 0; at < k.update - 300;) {
        const s32 t = k.update - 300 - at < 300 ? k.update - 300 - at : 300;
        Step(j, t, false, false, false);
        at += t;
      }
      press();
      Step(j, 300, false, false, false);
    }
    if (State(j) != 1u || Pending(j) != k.pending || LastEvent(j) != k.event) QT_FAIL(k.label);
  }
}

// The falling state's windows, from the update that entered it, less an eighth of the frame (37
// of 300 ticks): a second jump for a jump press within 0.4 s (3600 ticks), an air action for a
// second press within float property 30 (0.3 s, 2700 ticks); a press before the window's start
// does nothing either.
QT_TEST(JumpController, FallingStateWindows) {
  const struct {
    const char* label;
    bool second_input;  // the second press, else the jump press
    s32 press;          // ticks after the state's entry
    u32 pending;
  } cases[] = {
      {"jump press at the window's start", false, -37, 3},
      {"jump press before it", false, -38, 20},
      {"jump press at its last tick", false, 3562, 3},
      {"jump press past it", false, 3563, 20},
      {"second press at the window's start", true, -37, 6},
      {"second press before it", true, -38, 20},
      {"second press at its last tick", true, 2662, 6},
      {"second press past it", true, 2663, 20},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 31, 0.5f);
    const u32 allowed = k.second_input ? 0x2000u : 0x1000u;
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (16u << 5) | allowed;
    const s32 entry = j.now + 300;
    j.c->words_24[0] = static_cast<u32>(k.second_input ? entry - 10000 : entry + k.press);
    j.c->words_24[1] = static_cast<u32>(k.second_input ? entry + k.press : entry - 10000);
    Step(j, 300, false, false, false);
    if (State(j) != 16u || Pending(j) != k.pending) QT_FAIL(k.label);
  }
  // Each press within its window, but only the other one allowed: nothing.
  const bool second_inputs[] = {false, true};
  for (bool second_input : second_inputs) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 31, 0.5f);
    const u32 allowed = second_input ? 0x1000u : 0x2000u;
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (16u << 5) | allowed;
    const s32 entry = j.now + 300;
    j.c->words_24[0] = static_cast<u32>(second_input ? entry - 10000 : entry);
    j.c->words_24[1] = static_cast<u32>(second_input ? entry : entry - 10000);
    Step(j, 300, false, false, false);
    QT_EXPECT_EQ(Pending(j), 20u);
  }
}

// On the ground the jump is refused while the instance stood on is a character: its character
// node (class 12) holds its agent at +24. A plain instance, or a character node whose word is 0,
// allows it.
QT_TEST(JumpController, StandingOnAnInstance) {
  enum Under { kPlain, kCharacter, kNodeCleared };
  const struct {
    const char* label;
    Under under;
    u32 pending;
  } cases[] = {{"on a plain instance", kPlain, 1},
               {"on another character", kCharacter, 20},
               {"on a character node without its agent", kNodeCleared, 1}};
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    Land(j);
    InstanceContext* under = qt::NewContext(nullptr);
    if (k.under != kPlain) {
      under = qt::NewCharacter(0, 128).context;
      GameNode* node = GetGameNode_(&under->nodes, 12);
      QT_ASSERT_TRUE(node != nullptr);
      if (k.under == kNodeCleared) *GuestPointer<u32>(GuestAddress(node) + 24) = 0;
    }
    j.x->first_holder = AddReference(under);
    Step(j, 300, true, false, true);
    if (Pending(j) != k.pending) QT_FAIL(k.label);
  }
}

// Under a ceiling 1 above the feet the standing hull (1.8 high) does not fit and the low one (0.75)
// does: a crouching character (the body's bit 0x1) does not jump, one not crouching does, and a
// slide's jump is the plain kind 2 (its event still 22). Under a ceiling at 0.5 neither fits: the
// kind-7 hover is refused with bit 25 set, which the next rising update clears, and the low hull's
// push-out is added to the body's move.
// The ground step tests the standing hull without its push-out: the body's push vector is left as
// it was. The kit's plane of two triangles meets the character on their shared edge, where the two
// least pushes cancel; a ceiling of one triangle around the character (its edges 10 or more
// away) has a least push that is not 0.
QT_TEST(JumpController, UnderALowCeiling) {
  constexpr f32 kNone = 0.0f;
  const struct {
    const char* label;
    f32 ceiling;
    u8 mode;
    bool crouching;
    u32 pending, event;
    bool one_triangle = false;
  } cases[] = {
      {"crouching under the ceiling: no jump", 1.0f, 3, true, 20, 0},
      {"not crouching under it: a ground jump", 1.0f, 3, false, 1, 23},
      {"crouching without a ceiling: a ground jump", kNone, 3, true, 1, 23},
      {"sliding under it: kind 2", 1.0f, 8, false, 1, 22},
      {"sliding and crouching under it: no jump", 1.0f, 8, true, 20, 0},
      {"crouching under one triangle: no jump, no push", 1.0f, 3, true, 20, 0, true},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    if (k.one_triangle) {
      const Vector4 corners[3] = {{-990.0f, k.ceiling, -1010.0f, 1.0f},
                                  {-990.0f, k.ceiling, 990.0f, 1.0f},
                                  {1010.0f, k.ceiling, 990.0f, 1.0f}};
      qt::GiveChunkTriangles(j.o.context->chunk, corners, 1, 0x00100010u);
    } else if (k.ceiling != kNone) {
      qt::GiveChunkFloor(j.o.context->chunk, k.ceiling, 0x00100010u);
    }
    Land(j);
    auto* crouch = static_cast<CrouchPart*>(j.x->crouch_part);
    crouch->state |= 0x400u;
    j.b->base.events = (j.b->base.events & ~0xFFu) | k.mode;
    j.b->requests = k.crouching ? j.b->requests | 0x1u : j.b->requests & ~0x1u;
    const Vector4 push{0.25f, 0.5f, 0.75f, 1.0f};
    j.b->vectors[0] = push;
    Step(j, 300, true, false, true);
    const Vector4& v = j.b->vectors[0];
    const bool pushed = v.x != push.x || v.y != push.y || v.z != push.z;
    if (Pending(j) != k.pending || LastEvent(j) != k.event || pushed) QT_FAIL(k.label);
  }
  // The kind-7 hover from a ground jump's fall, only it tuned (property 31), with no room for the
  // low hull: refused, bit 25 set (and no other of bits 23-26 changed).
  Jumper j = NewJumper();
  qt::GiveChunkFloor(j.o.context->chunk, 0.5f, 0x00100010u);
  StoreInstanceFloatInHolder(j.o.holder, 31, 0.5f);
  j.c->state = (j.c->state & ~(0x3FFu | 0x3000u | 0x7800000u)) | (16u << 5) | 0x2000u;
  j.c->words_24[1] = j.now + 300;
  j.b->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(Pending(j), 20u);
  QT_EXPECT_EQ(j.c->state & 0x7800000u, 0x2000000u);
  QT_EXPECT_EQ(EventCount(j), 0u);
  // The low hull is tested with its push-out, which goes into the body's move (out of the plane).
  QT_EXPECT_EQ(j.b->vectors[0].x, 0.0f);
  QT_EXPECT_TRUE(j.b->vectors[0].y != 0.0f);
  QT_EXPECT_EQ(j.b->vectors[0].z, 0.0f);
  // Under the ceiling at 1 the low hull fits: the hover starts (event 27, state 6).
  Jumper h = NewJumper();
  qt::GiveChunkFloor(h.o.context->chunk, 1.0f, 0x00100010u);
  StoreInstanceFloatInHolder(h.o.holder, 31, 0.5f);
  h.c->state = (h.c->state & ~(0x3FFu | 0x3000u | 0x7800000u)) | (16u << 5) | 0x2000u;
  h.c->words_24[1] = h.now + 300;
  Step(h, 300, false, false, false);
  QT_EXPECT_EQ(Pending(h), 6u);
  QT_EXPECT_EQ(LastEvent(h), 27u);
  QT_EXPECT_EQ(h.c->state & 0x2000000u, 0u);
  // A rise within its phase clears it; the falling state leaves it.
  const struct {
    u32 state;
    u32 refused;
  } after[] = {{1, 0}, {16, 0x2000000u}};
  for (const auto& k : after) {
    Jumper r = NewJumper();
    r.c->state = (r.c->state & ~(0x3FFu | 0x3000u)) | (k.state << 5) | 0x2000000u;
    r.c->words_24[3] = 3000;
    Step(r, 300, false, false, false);
    QT_EXPECT_EQ(r.c->state & 0x2000000u, k.refused);
  }
}

// Starting a jump of each kind straight (scale 0, variant 0), standing, angle properties 6, 7 and 8
// at 1005, 2222 and 3333: the state it rises in, the air turn limit (+16: kind 3 a fifth of
// property 6, truncated: 201), the take-off speed (+8: 16, 10.0, 20, 24, the controller's own, 38),
// the air speed (+12: 15, 15, 19, 23, 15, none), the rising gravity (17, 17, 21, 25, the
// controller's own, 39), the event, and the second jump (0x1000) and air action (0x2000) allowed,
// both cleared first (spinning or in the partner pose there is no event and neither is allowed);
// any other kind starts nothing and changes nothing.
QT_TEST(JumpController, StartJumpOfEachKind) {
  constexpr s32 kNone = -1;
  const struct {
    const char* label;
    s32 kind;
    u32 requests;  // bits set on the body
    u8 mode;
    s32 state, turn;
    f32 speed, air, gravity;
    u32 event, allowed;
  } cases[] = {
      {"kind 2", 2, 0, 3, 1, 1005, 10.0f, 3.0f, 20.0f, 23, 0x3000},
      {"kind 3", 3, 0, 3, 2, 201, 10.0f, 3.0f, 20.0f, 23, 0},
      {"kind 4", 4, 0, 3, 3, 2222, 8.0f, 2.0f, 16.0f, 25, 0x2000},
      {"kind 5", 5, 0, 3, 4, 3333, 12.0f, 4.5f, 24.0f, 23, 0x2000},
      {"kind 6", 6, 0, 3, 5, 1005, 6.0f, 3.0f, 7.0f, 23, 0x3000},
      {"kind 6 co-op linked: a fifth of the turn", 6, 0x400000, 3, 5, 201, 6.0f, 3.0f, 7.0f, 23, 0x3000},
      {"kind 2 spinning: no event, nothing allowed", 2, 0, 6, 1, 1005, 10.0f, 3.0f, 20.0f, 0, 0},
      {"kind 6 in the partner pose: the same", 6, 0, 10, 5, 1005, 6.0f, 3.0f, 7.0f, 0, 0},
      {"kind 10", 10, 0, 3, 13, 0, 9.0f, 0.0f, 18.0f, 32, 0},
      {"kind 0", 0, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
      {"kind 1", 1, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
      {"kind 7", 7, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
      {"kind 8", 8, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
      {"kind 9", 9, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
      {"kind 11", 11, 0, 3, kNone, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    const s32 angles[][2] = {{6, 1005}, {7, 2222}, {8, 3333}};
    for (const auto& a : angles) StoreInstanceFlagInHolder(j.o.holder, static_cast<u32>(a[0]), &a[1]);
    StoreInstanceFloatInHolder(j.o.holder, 23, 4.5f);
    j.b->requests |= k.requests;
    j.b->base.events = (j.b->base.events & ~0xFFu) | k.mode;
    j.b->state |= 0x4u;  // on the ground
    j.c->state |= 0x3000u;
    j.c->speed_bits = __builtin_bit_cast(u32, 6.0f);
    j.c->gravity = 7.0f;
    j.c->air_turn_limit = 77;
    j.c->air_speed = 7.5f;
    TimeClock clock{1, 1000, 300};
    const s32 state = FUN_00148940(j.c, &clock, k.kind, 0, 0);
    bool ok = state == k.state;
    if (k.state == kNone) {
      ok = ok && Speed(j) == 6.0f && j.c->gravity == 7.0f && j.c->air_turn_limit == 77 && j.c->air_speed == 7.5f &&
           EventCount(j) == 0 && (j.b->state & 0x4u) != 0 && (j.c->state & 0x3000u) == 0x3000u;
    } else {
      ok = ok && j.c->air_turn_limit == k.turn && Speed(j) == k.speed && j.c->air_speed == k.air &&
           j.c->gravity == k.gravity && Gravity(j) == k.gravity && LastEvent(j) == k.event &&
           EventCount(j) == (k.event != 0 ? 1u : 0u) &&
           (j.c->state & 0x3000u) == k.allowed && (j.b->state & 0x4u) == 0;
    }
    if (!ok) QT_FAIL(k.label);
  }
  // A take-off speed within 5e-5 of 0, either side, is none: kind 6 unscaled then falls at once
  // (the fall of kind 6: state 19, the plain fall's gravity, the agent's fall started unannounced);
  // scaled, or any other kind, it starts nothing. Just past it, either side, a jump starts.
  const f32 eps = gm::Bits(0x3851B717u);
  const struct {
    const char* label;
    s32 kind, scale;
    f32 speed;
    s32 state;
    f32 gravity;
  } still[] = {{"kind 6 without a speed falls", 6, 0, 0.0f, 19, 20.0f},
               {"kind 6 scaled: nothing", 6, 1, 0.0f, kNone, 7.0f},
               {"kind 2 without a speed: nothing", 2, 0, 0.0f, kNone, 7.0f},
               {"kind 2 at 5e-5: nothing", 2, 0, eps, kNone, 7.0f},
               {"kind 2 at -5e-5: nothing", 2, 0, -eps, kNone, 7.0f},
               {"kind 2 at 1e-4", 2, 0, 1e-4f, 1, 20.0f},
               {"kind 2 at -1e-4", 2, 0, -1e-4f, 1, 20.0f}};
  for (const auto& k : still) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 16, k.speed);
    j.c->speed_bits = __builtin_bit_cast(u32, k.speed);
    j.c->gravity = 7.0f;
    j.b->state |= 0x4u;
    ClearFall(j);
    TimeClock clock{1, 1000, 300};
    const bool ground = k.state == kNone || k.state == 19;
    const bool ok = FUN_00148940(j.c, &clock, k.kind, 0, k.scale) == k.state && j.c->gravity == k.gravity &&
                    ((j.b->state & 0x4u) != 0) == ground && FallStarted(j) == (k.state == 19) &&
                    !Queued(j, 33);
    if (!ok) QT_FAIL(k.label);
  }
  // A scaled second jump (kind 4, property 20 at 8) late in a fall of d = 3000 ticks loses half its
  // speed times the share of the fall gone, and no more than half: at 0, 1500, 3000 and 6000 ticks.
  const struct {
    s32 elapsed;
    f32 speed;
  } scaled[] = {{0, 8.0f}, {1500, 6.0f}, {3000, 4.0f}, {6000, 4.0f}};
  for (const auto& k : scaled) {
    Jumper j = NewJumper();
    j.c->words_24[2] = 1000;
    j.c->words_24[3] = 3000;
    TimeClock clock{1, 1000 + k.elapsed, 300};
    QT_EXPECT_EQ(FUN_00148940(j.c, &clock, 4, 0, 1), 3);
    QT_EXPECT_EQ(Speed(j), k.speed);
  }
}

// The foot-height mode: from 1 to 0 the body height offset is kept aside (+636); from 0 to 1 it
// is given back (the offset changed by minus the kept one, the time in the mode and the kept
// offset cleared); any other change only sets the mode. A change x of the offset d moves the
// character's place by e = d - (d + x) in y only when |e| is above 5e-5, bringing a stale place
// (flag 0x4) up to date from its matrix's translation first, marking the position newer (flag
// 0x1, 0x4 cleared) and putting the context on the moved list; the offset becomes d + x anyway.
QT_TEST(JumpController, FootHeightModeAndBodyHeight) {
  const struct {
    const char* label;
    s32 from, to;
    f32 offset, kept, seconds, dy;  // after: the offset, the kept offset, the seconds, the move
  } modes[] = {
      {"1 to 0 keeps the offset aside", 1, 0, 0.5f, 0.5f, 3.0f, 0.0f},
      {"0 to 1 gives it back", 0, 1, 0.25f, 0.0f, 0.0f, 0.25f},
      {"1 to 1", 1, 1, 0.5f, 0.25f, 3.0f, 0.0f},
      {"0 to 0", 0, 0, 0.5f, 0.25f, 3.0f, 0.0f},
      {"2 to 1", 2, 1, 0.5f, 0.25f, 3.0f, 0.0f},
      {"2 to 0", 2, 0, 0.5f, 0.25f, 3.0f, 0.0f},
  };
  for (const auto& k : modes) {
    Jumper j = NewJumper();
    ObjectPlace* place = j.x->common.base.owner->place;
    place->flags = 0;
    place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    j.x->foot_mode = k.from;
    j.x->height_offset = 0.5f;
    j.x->remembered_height_offset = 0.25f;
    j.x->foot_mode_seconds = 3.0f;
    FUN_0013f3a8(j.x, k.to);
    const bool ok = j.x->foot_mode == k.to && j.x->height_offset == k.offset &&
                    j.x->remembered_height_offset == k.kept && j.x->foot_mode_seconds == k.seconds &&
                    place->position.y == 2.0f + k.dy;
    if (!ok) QT_FAIL(k.label);
  }
  const f32 eps = gm::Bits(0x3851B717u);  // 5e-5
  const struct {
    const char* label;
    f32 offset, change;
    bool stale;
    s32 moved;
    f32 x, y, z, w;  // the place's position after
  } changes[] = {
      {"down a quarter", 0.0f, -0.25f, false, 1, 1.5f, 2.25f, 3.0f, 0.5f},
      {"up 2^-13 from 0.5", 0.5f, 0.0001220703125f, false, 1, 1.5f, 1.9998779296875f, 3.0f, 0.5f},
      {"a stale place from its matrix", 0.0f, -0.25f, true, 1, 4.0f, 5.25f, 6.0f, 1.0f},
      {"5e-5 exactly: no move", 0.0f, eps, true, 0, 1.5f, 2.0f, 3.0f, 0.5f},
      {"-5e-5 exactly: no move", 0.0f, -eps, false, 0, 1.5f, 2.0f, 3.0f, 0.5f},
      {"2^-14 moves", 0.0f, 0.00006103515625f, false, 1, 1.5f, 1.99993896484375f, 3.0f, 0.5f},
      {"2^-15 does not", 0.0f, 0.000030517578125f, false, 0, 1.5f, 2.0f, 3.0f, 0.5f},
  };
  for (const auto& k : changes) {
    Jumper j = NewJumper();
    InstanceContext* context = j.x->common.base.owner;
    ObjectPlace* place = context->place;
    context->flags &= ~kContextOnMovedList;
    place->flags = (k.stale ? 0x4u : 0u) | 0x102u;
    place->position = Vector4{1.5f, 2.0f, 3.0f, 0.5f};  // x unlike the matrix's w
    place->matrix.m[12] = 4.0f;
    place->matrix.m[13] = 5.0f;
    place->matrix.m[14] = 6.0f;
    place->matrix.m[15] = 1.0f;
    j.x->height_offset = k.offset;
    const u64 flags = k.moved != 0 ? 0x103u : place->flags;
    const Vector4& p = place->position;
    const bool ok = FUN_00135438_n32(j.x, k.change) == k.moved && j.x->height_offset == k.offset + k.change &&
                    p.x == k.x && p.y == k.y && p.z == k.z && p.w == k.w && place->flags == flags &&
                    ((context->flags & kContextOnMovedList) != 0) == (k.moved != 0);
    if (!ok) QT_FAIL(k.label);
  }
}
