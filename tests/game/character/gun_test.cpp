// The gun: its counters, reset and teardown, and its per-frame states with the firing, on
// characters the kit builds with the product's context, holders and parts.
#include "game/character/barrel_search.h"
#include "game/character/character_blocks.h"
#include "game/character/character_gun.h"
#include "game/character/gun_update.h"
#include "game/character/character_parts.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kAmmo = 13, kSecond = 9;
u32 Ammo(const Gun* g) { return (g->counters >> kAmmo) & 0x7Fu; }
u32 State(const Gun* g) { return g->counters & 0xFu; }
u32 Request(const Gun* g) { return (g->counters >> 4) & 0xFu; }

// A type-1 character with room for the gun's events, its gun and the recovery times 1..6 s in float
// properties 50..55, under a clock of 9,000 ticks a second.
struct Shooter {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  Gun* g;
  u8* controller;
};
Shooter NewShooter() {
  Shooter s{qt::NewCharacter(1, 120), nullptr, nullptr, qt::NewBlock(1440)};
  s.x = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.g = static_cast<Gun*>(s.x->gun);
  for (u32 n = 50; n <= 55; ++n) StoreInstanceFloatInHolder(s.o.holder, n, static_cast<f32>(n - 49));
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::GameControllerCopy3() = GuestAddress(s.controller);
  return s;
}
// Makes the character the game's active one (slot 1), or none (6).
void SetActive(Shooter& s, bool active) {
  *reinterpret_cast<u32*>(s.controller + 1284) = (active ? 1u : 6u) << 8;
  *reinterpret_cast<u32*>(s.controller + 1412) = GuestAddress(AddReference(s.o.context));
}
InstanceCreationHelperPlayableCharacter* Body(Shooter& s) {
  return reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(s.x->common.base.helper);
}
// One frame at `time`; answers the last event queued on the character (0: none).
u32 Frame(Shooter& s, s32 time, f32 trigger) {
  TimeClock clock{1, time, 300};
  u32 slots[16];
  const u32 before = qt::QueuedSlots(s.o.context, slots, 16);
  FUN_0014a100_n32(s.g, &clock, trigger, 1);
  const u32 n = qt::QueuedSlots(s.o.context, slots, 16);
  return n > before ? slots[n - 1] : 0;
}
// Puts the gun in `state` (its start at 0) with no request.
void Enter(Gun* g, u32 state, u32 duration) {
  g->counters = (g->counters & ~0xFFu) | 0x70u | state;
  g->word_16 = 0;
  g->word_12 = duration;
}

}  // namespace

QT_TEST(Gun, CountersStayInTheirFields) {
  struct Case {
    const char* label;
    u32 (*op)(u32, u32);
    u32 amount;
    u32 answer, ammo, second;
  } cases[] = {
      {"90 more rounds pass 99", FUN_0015f010, 90, 0, 99, 5},
      {"84 more rounds make 99", FUN_0015f010, 84, 1, 99, 5},
      {"85 more rounds reach 100: kept at 99", FUN_0015f010, 85, 0, 99, 5},
      {"10 more rounds are stored as they are", FUN_0015f010, 10, 1, 25, 5},
      {"an amount that wraps is compared unsigned", FUN_0015f010, 0xFFFFFFF0u, 0, 99, 5},
      {"spending 16 of 15 empties", FUN_0015ef58, 16, 0, 0, 5},
      {"spending 15 of 15 leaves 0", FUN_0015ef58, 15, 1, 0, 5},
      {"the second count reaches 9", FUN_0015efb8, 4, 1, 15, 9},
      {"one more second count is stored as it is", FUN_0015efb8, 1, 1, 15, 6},
      {"the second count never reaches 10", FUN_0015efb8, 5, 0, 15, 9},
  };
  for (const Case& c : cases) {
    u32* gun = reinterpret_cast<u32*>(qt::NewBlock(32));
    gun[2] = 0xFFF001FFu | (15u << kAmmo) | (5u << kSecond);  // every other bit set
    const u32 answer = c.op(GuestAddress(gun), c.amount);
    if (answer != c.answer || ((gun[2] >> kAmmo) & 0x7Fu) != c.ammo || ((gun[2] >> kSecond) & 0xFu) != c.second ||
        (gun[2] & 0xFFF001FFu) != 0xFFF001FFu)
      QT_FAIL(c.label);
  }
}

// The shot window: at most n ticks since the stamp at +20, by the owner's context clock, counted
// as signed numbers across the clock's wrap; the words beside the stamp differ from it.
QT_TEST(Gun, TheShotWindowEndsAtItsLastTick) {
  struct Case {
    const char* label;
    u32 now, stamp;
    s32 window;
    bool answer;
  } cases[] = {
      {"one tick inside", 101799, 100000, 1800, true},
      {"the window's last tick", 101800, 100000, 1800, true},
      {"one tick past", 101801, 100000, 1800, false},
      {"a stamp ahead of the clock", 100000, 100500, 1800, true},
      {"across the clock's wrap, inside", 0x100, 0xFFFFFD00u, 1024, true},
      {"across the clock's wrap, past", 0x100, 0xFFFFFD00u, 1023, false},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    s.g->word_16 = 0x01020304u;
    s.g->value_24 = -1.0f;
    s.g->stamp = c.stamp;
    GetContextClock(s.o.context)->time = static_cast<s32>(c.now);
    if (WithinTicksOfMark(GuestAddress(s.g), c.window) != c.answer) QT_FAIL(c.label);
  }
}

QT_TEST(Gun, ResetAndTeardown) {
  Shooter s = NewShooter();
  InstanceContext* target = qt::NewContext(nullptr);
  s.g->counters = 0x1234;
  s.g->word_16 = s.g->stamp = 77;
  s.g->barrels[2].target = AddReference(target);
  FUN_0015ee90(s.g);
  QT_EXPECT_EQ(s.g->counters, 0x1EA70u);
  QT_EXPECT_EQ(Ammo(s.g), 15u);
  QT_EXPECT_EQ(s.g->stamp, 0u);
  QT_EXPECT_EQ(s.g->value_24, -1.0f);
  QT_EXPECT_EQ(s.g->barrels[2].target, static_cast<ReferenceRecord*>(nullptr));
  // The teardown releases every barrel's references: the target's record loses its holder.
  ReferenceRecord* held = AddReference(target);
  s.g->barrels[3].target = held;
  CountReference(held);
  const u32 holders = held->count_flags & kReferenceCountMask;
  DestroyGun(s.g);
  s.x->gun = nullptr;
  QT_EXPECT_EQ(held->count_flags & kReferenceCountMask, holders - 1);
}

QT_TEST(Gun, DrawChargeFireAndHolster) {
  Shooter s = NewShooter();
  SetActive(s, true);
  // Holstered, the character becomes active: drawn (71), drawing, then ready.
  QT_EXPECT_EQ(Frame(s, 100, 0.0f), 71u);
  QT_EXPECT_EQ(Request(s.g), 1u);
  Frame(s, 200, 0.0f);
  QT_EXPECT_EQ(State(s.g), 1u);
  QT_EXPECT_EQ(Request(s.g), 2u);  // the reset's duration 0 has passed
  Frame(s, 300, 1.0f);
  QT_EXPECT_EQ(Request(s.g), 4u);
  QT_EXPECT_EQ(s.g->counters & 0x100u, 0x100u);  // the trigger was held
  // Charging, released before property 50 (1 s): a normal shot.
  QT_EXPECT_EQ(Frame(s, 400, 1.0f), 0u);
  QT_EXPECT_EQ(Frame(s, 400 + 8999, 0.0f), 73u);
  QT_EXPECT_EQ(Request(s.g), 6u);
  QT_EXPECT_EQ(Ammo(s.g), 14u);
  QT_EXPECT_EQ(s.g->stamp, 9399u);
  QT_EXPECT_EQ(s.g->value_24, 0.0f);
  QT_EXPECT_EQ(static_cast<s32>(s.g->word_12), 4 * 9000);  // property 53
  QT_EXPECT_EQ(static_cast<InstanceContext*>(HolderTarget(reinterpret_cast<ReferenceRecord**>(
                   &qr::guest::ShooterReference()))),
               s.o.context);
  // Recovering, then ready again: held for 1 s charges up (106, property 51), and the charge fires
  // by itself when its time has passed.
  Frame(s, 10000, 0.0f);
  Frame(s, 10000 + 36000, 0.0f);
  QT_EXPECT_EQ(Request(s.g), 2u);
  Enter(s.g, 4, 0);
  QT_EXPECT_EQ(Frame(s, 8999, 1.0f), 0u);
  QT_EXPECT_EQ(Frame(s, 9000, 1.0f), 106u);
  QT_EXPECT_EQ(static_cast<s32>(s.g->word_12), 2 * 9000);
  QT_EXPECT_EQ(Request(s.g), 5u);
  ClearFloatClaims(Body(s));
  Body(s)->float_requests[0] = Body(s)->float_requests[1] = 7.0f;
  QT_EXPECT_EQ(Frame(s, 10000, 0.0f), 0u);  // entered at 10000: the charged gun holds the character
  QT_EXPECT_EQ(Body(s)->requests & 0x60000u, 0x60000u);
  QT_EXPECT_EQ(Body(s)->float_requests[0], 0.0f);
  QT_EXPECT_EQ(Body(s)->float_requests[1], 0.0f);
  QT_EXPECT_EQ(Frame(s, 28000, 0.0f), 73u);
  QT_EXPECT_EQ(s.g->value_24, 1.0f);
  QT_EXPECT_EQ(Ammo(s.g), 9u);
  // No longer active: a ready gun holsters (72); a charging or recovering one does not.
  SetActive(s, false);
  const u32 busy[] = {4, 6};
  for (u32 state : busy) {
    Enter(s.g, state, 90000);
    if (Frame(s, 10, 1.0f) == 72u) QT_FAIL("holstered while busy");
  }
  Enter(s.g, 2, 0);
  QT_EXPECT_EQ(Frame(s, 10, 0.0f), 72u);
  QT_EXPECT_EQ(Request(s.g), 3u);
  // Without a hand tool the barrel in use is not searched: its target is dropped.
  s.g->barrels[0].target = AddReference(qt::NewContext(nullptr));
  Frame(s, 20, 0.0f);
  QT_EXPECT_EQ(s.g->barrels[0].target, static_cast<ReferenceRecord*>(nullptr));
}

QT_TEST(Gun, ReadyGunIgnoresTheTriggerWhileSlidingOrPosed) {
  struct Case {
    const char* label;
    u8 mode;
    u32 pose;
    u32 request;
  } cases[] = {
      {"standing", 3, 0, 4}, {"mode 8", 8, 0, 7}, {"mode 12", 12, 0, 7}, {"pose bit 0x200", 3, 0x200, 7},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    SetActive(s, true);
    Enter(s.g, 2, 0);
    Body(s)->base.events = (Body(s)->base.events & ~0xFFu) | c.mode;
    Body(s)->requests = (Body(s)->requests & ~0x200u) | c.pose;
    Frame(s, 10, 1.0f);
    if (Request(s.g) != c.request) QT_FAIL(c.label);
  }
}

QT_TEST(Gun, ShotsSpendTheirRounds) {
  struct Case {
    const char* label;
    f32 strength;
    u32 ammo, left, event;
    s32 recovery;  // seconds: float property 49 + n
  } cases[] = {
      {"charged with 7", 1.0f, 7, 2, 73, 3},  {"charged with 3", 1.0f, 3, 0, 107, 5},
      {"normal with 1", 0.0f, 1, 0, 73, 4},   {"normal with none", 0.0f, 0, 0, 107, 6},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    s.g->counters = (s.g->counters & ~(0x7Fu << kAmmo)) | (c.ammo << kAmmo);
    TimeClock clock{1, 500, 300};
    const s32 answer = FUN_00149d78_n32(s.g, &clock, c.strength);
    u32 slots[4];
    const u32 n = qt::QueuedSlots(s.o.context, slots, 4);
    if (answer != 6 || Ammo(s.g) != c.left || n != 1 || slots[0] != c.event ||
        static_cast<s32>(s.g->word_12) != c.recovery * 9000 || s.g->stamp != 500u)
      QT_FAIL(c.label);
  }
}
