// The jump controller: ground and ledge jumps, second jumps by their press time, gun jumps, refused
// air actions, launches and the apex, on characters the kit builds with the product's context,
// holders and parts, under the module's rounding toward zero.
#include "game/character/character_blocks.h"
#include "game/character/jump_controller.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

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
  j.x->cleared[4] = __builtin_bit_cast(u32, jump ? 1.0f : 0.0f);
  j.x->cleared[6] = __builtin_bit_cast(u32, second ? 1.0f : 0.0f);
  j.b->state = ground ? j.b->state | 0x4u : j.b->state & ~0x4u;
  TimeClock clock{1, j.now, 300};
  FUN_0012e638(j.x, &clock, j.b);
}
u32 State(const Jumper& j) { return j.c->state & 0x1Fu; }
u32 Pending(const Jumper& j) { return (j.c->state >> 5) & 0x1Fu; }
f32 Speed(const Jumper& j) { return __builtin_bit_cast(f32, j.c->word_8); }
f32 Gravity(const Jumper& j) { return __builtin_bit_cast(f32, j.b->reserved); }
// The events queued on the character since the last call.
u32 LastEvent(Jumper& j) {
  u32 slots[16];
  const u32 n = qt::QueuedSlots(j.o.context, slots, 16);
  return n != 0 ? slots[n - 1] : 0;
}
u32 EventCount(Jumper& j) {
  u32 slots[16];
  return qt::QueuedSlots(j.o.context, slots, 16);
}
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
  // A second jump's speed (property 20) within 5e-5 of 0, either side, is no second jump; just
  // past it is one. Properties 19 and 21 beside it are tuned (2 and 16) throughout.
  const struct {
    f32 second_speed;
    u32 pending;
  } tunings[] = {{0.0f, 20}, {gm::Bits(0x3851B717u), 20}, {-gm::Bits(0x3851B717u), 20}, {1e-4f, 3}};
  for (const auto& t : tunings) {
    Jumper r = NewJumper(0, t.second_speed);
    GroundJump(r);
    Step(r, 1800, true, false, false);
    QT_EXPECT_EQ(Pending(r), t.pending);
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
  struct Case {
    const char* label;
    u8 mode;
    f32 speed;  // float property 16
    u32 pending, event;
    bool air_actions;
  } cases[] = {
      {"standing", 3, 10.0f, 1, 23, true},
      {"no take-off speed: no jump", 3, 0.0f, 20, 0, false},
      {"spinning: no event, no second jump or air action", 6, 10.0f, 1, 0, false},
      {"partner pose: the same", 10, 10.0f, 1, 0, false},
      {"sliding (8): kind 5 with event 22", 8, 10.0f, 4, 22, true},
      {"sliding (12): the same", 12, 10.0f, 4, 22, true},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 16, k.speed);
    Land(j);
    j.b->base.events = (j.b->base.events & ~0xFFu) | k.mode;
    Step(j, 300, true, false, true);
    const bool air = (j.c->state & 0x3000u) != 0;
    if (Pending(j) != k.pending || LastEvent(j) != k.event || air != k.air_actions) QT_FAIL(k.label);
  }
  // Co-op linked (either member's bit) without a link record: the ground jump is kind 3, rising in
  // state 2, with neither a second jump nor an air action.
  const u32 members[] = {0x200000u, 0x400000u};
  for (u32 member : members) {
    Jumper j = NewJumper();
    Land(j);
    j.b->requests |= member;
    Step(j, 300, true, false, true);
    QT_EXPECT_EQ(Pending(j), 2u);
    QT_EXPECT_EQ(j.c->state & 0x3000u, 0u);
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
  struct Case {
    const char* label;
    s32 type;
    u32 rounds;
    u32 pending, event, rounds_left;
  } cases[] = {
      {"gun jump with 7 rounds", 1, 7, 12, 31, 2},
      {"gun jump with 3 rounds: refused and emptied", 1, 3, 20, 108, 0},
  };
  for (const Case& k : cases) {
    Jumper j = NewJumper(k.type, 0.0f);
    StoreInstanceFloatInHolder(j.o.holder, 37, 0.5f);
    Gun* g = static_cast<Gun*>(j.x->gun);
    g->counters = (g->counters & ~(0x7Fu << 13)) | (k.rounds << 13);
    GroundJump(j);
    Step(j, 300, false, true, false);
    if (Pending(j) != k.pending || LastEvent(j) != k.event || ((g->counters >> 13) & 0x7Fu) != k.rounds_left)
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
    j.c->word_8 = __builtin_bit_cast(u32, k.speed);
    j.c->gravity = 7.0f;
    j.c->words_40 = 27000;  // a flight of 3 s with a rise of 1 s: a fall of 2 s
    j.c->words_24[3] = 9000;
    j.c->state = (j.c->state & ~0x2000u) | 0x4000u | (k.event << 15) | 0x2000u;
    Step(j, 300, false, false, true);
    if (Pending(j) != k.pending || LastEvent(j) != k.queued || (j.c->state & 0x4000u) != 0) QT_FAIL(k.label);
    // A launch allows a second jump (not co-op linked) but no air action; a fall has no speed and
    // the plain fall's gravity (property 1).
    const bool launched = k.pending == 5;
    if ((j.c->state & 0x3000u) != (launched ? 0x1000u : 0x2000u)) QT_FAIL(k.label);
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
    j.c->word_8 = __builtin_bit_cast(u32, 5.0f);
    j.c->words_40 = 27000;
    j.c->words_24[3] = 9000;
    QT_EXPECT_EQ(FUN_00148818(j.c, k.kind, 0), k.falling);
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
  // is left as it was).
  Jumper j = NewJumper();
  j.x->jump_part = nullptr;
  j.b->reserved = __builtin_bit_cast(u32, 99.0f);
  j.b->requests |= kPublished;
  Step(j, 300, false, false, false);
  QT_EXPECT_EQ(Gravity(j), 20.0f);
  QT_EXPECT_EQ(j.b->requests & kPublished, 0x8u);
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
// action allowed): a rise reaches its apex and falls in its kind's falling state; a hover ends
// (kind 7: event 28, property 32's speed under property 33's gravity, then the drop 7; kind 9:
// event 37, no speed, property 36's gravity, then 11; kind 10: the gun jump's rise 13 at property
// 38's speed under 39's gravity); the drop after the kind-7 hover holds the walk (forward and side
// 0, air control 3) until the ground, where it tells the owner (42) and falls back to gravity 1.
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
    s32 phase = 0;    // ticks of the phase (0: over at once)
  } cases[] = {
      {"rise 1", 1, false, 16, kAny, 0.0f, 30.0f, false},
      {"rise 2", 2, false, 15, kAny, 0.0f, 30.0f, false},
      {"rise 3", 3, false, 17, kAny, 0.0f, 24.0f, false},
      {"rise 4", 4, false, 18, kAny, 0.0f, 30.0f, false},
      {"rise 5", 5, false, 19, kAny, 0.0f, 20.0f, false},
      {"rise 8", 8, false, 9, kAny, 0.0f, 30.0f, false},
      {"rise 13", 13, false, 14, kAny, 0.0f, 18.0f, false},
      {"hover 6", 6, false, 7, 28, 3.5f, 33.5f, true},
      {"hover 10", 10, false, 11, 37, 0.0f, 36.5f, true},
      {"hover 12", 12, false, 13, kAny, 9.0f, 18.0f, true},
      {"drop 7 in the air", 7, false, 20, kAny, kAny, kAny, true},
      {"drop 7 on the ground", 7, true, 0, 42, kAny, 20.0f, true},
      {"hover 6 within its phase: no speed, no gravity", 6, false, 20, kAny, 0.0f, 0.0f, true, 3000},
      {"rise 1 within its phase: its gravity kept", 1, false, 20, kAny, kAny, 4.25f, false, 3000},
  };
  for (const auto& k : cases) {
    Jumper j = NewJumper();
    StoreInstanceFloatInHolder(j.o.holder, 32, 3.5f);
    StoreInstanceFloatInHolder(j.o.holder, 33, 33.5f);
    StoreInstanceFloatInHolder(j.o.holder, 36, 36.5f);
    j.c->state = (j.c->state & ~(0x3FFu | 0x3000u)) | (k.state << 5);
    j.c->words_24[3] = static_cast<u32>(k.phase);
    j.c->words_40 = 0;
    j.c->word_8 = __builtin_bit_cast(u32, 2.0f);
    j.c->gravity = 4.25f;
    j.b->reserved = __builtin_bit_cast(u32, 99.0f);
    for (f32& r : j.b->float_requests) r = 9.0f;
    j.b->requests &= ~(0x1Fu << 16);  // nothing claimed yet this frame
    Step(j, 300, false, false, k.ground);
    if (State(j) != k.state || Pending(j) != k.pending) QT_FAIL(k.label);
    if (k.event != kAny && LastEvent(j) != static_cast<u32>(k.event)) QT_FAIL(k.label);
    if (k.speed != kAny && Speed(j) != k.speed) QT_FAIL(k.label);
    if (k.gravity != kAny && (j.c->gravity != k.gravity || Gravity(j) != k.gravity)) QT_FAIL(k.label);
    const f32* r = j.b->float_requests;
    if (k.holds_walk != (r[0] == 0.0f && r[1] == 0.0f && r[3] == 3.0f)) QT_FAIL(k.label);
    if (k.holds_walk && k.state != 7 && r[2] != Speed(j)) QT_FAIL(k.label);  // a hover's vertical speed
  }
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
