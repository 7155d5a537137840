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
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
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
// The runner slot of the newest event queued on the character (the shot's event alone runs in
// slot 1).
u32 NewestRunnerSlot(Shooter& s) {
  qt::QueuedStarter queued[16];
  const u32 n = qt::QueuedStarters(s.o.context, queued, 16);
  return n == 0 ? ~0u : queued[n - 1].slot;
}
// Puts the gun in `state` (its start at 0) with no request.
void Enter(Gun* g, u32 state, u32 duration) {
  g->counters = (g->counters & ~0xFFu) | 0x70u | state;
  g->state_start = 0;
  g->state_ticks = duration;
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
    s.g->state_start = 0x01020304u;
    s.g->strength = -1.0f;
    s.g->stamp = c.stamp;
    GetContextClock(s.o.context)->time = static_cast<s32>(c.now);
    if (WithinTicksOfMark(GuestAddress(s.g), c.window) != c.answer) QT_FAIL(c.label);
  }
}

QT_TEST(Gun, ResetAndTeardown) {
  Shooter s = NewShooter();
  InstanceContext* target = qt::NewContext(nullptr);
  s.g->counters = 0x1234;
  s.g->state_start = s.g->state_ticks = s.g->stamp = 77;
  s.g->strength = 0.5f;
  s.g->barrels[2].target = AddReference(target);
  FUN_0015ee90(s.g);
  QT_EXPECT_EQ(s.g->counters, 0x1EA70u);
  QT_EXPECT_EQ(Ammo(s.g), 15u);
  QT_EXPECT_EQ(s.g->state_start, 0u);
  QT_EXPECT_EQ(s.g->state_ticks, 0u);
  QT_EXPECT_EQ(s.g->stamp, 0u);
  QT_EXPECT_EQ(s.g->strength, -1.0f);
  QT_EXPECT_EQ(s.g->barrels[2].target, static_cast<ReferenceRecord*>(nullptr));
  // The teardown releases the hand tool's and every barrel's target and marker references (each
  // record here has a second holder, which keeps it), frees each barrel's volume and the gun.
  ReferenceRecord* held[9];
  for (u32 i = 0; i < 9; ++i) {
    held[i] = AddReference(qt::NewContext(nullptr));
    CountReference(held[i]);
  }
  u32 volumes = 0;
  for (u32 b = 0; b < 4; ++b) {
    s.g->barrels[b].target = held[2 * b];
    s.g->barrels[b].marker = held[2 * b + 1];
    if (s.g->barrels[b].hull.data != 0) volumes += 1;
  }
  s.g->reference = held[8];
  const u32 holders = held[0]->count_flags & kReferenceCountMask;
  const u32 items = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  DestroyGun(s.g);
  s.x->gun = nullptr;
  for (u32 i = 0; i < 9; ++i)
    if ((held[i]->count_flags & kReferenceCountMask) != holders - 1) QT_FAIL("a reference kept its holder");
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), items - 1 - volumes);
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
  QT_EXPECT_EQ(s.g->strength, 0.0f);
  QT_EXPECT_EQ(static_cast<s32>(s.g->state_ticks), 4 * 9000);  // property 53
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
  QT_EXPECT_EQ(NewestRunnerSlot(s), 0u);
  QT_EXPECT_EQ(static_cast<s32>(s.g->state_ticks), 2 * 9000);
  QT_EXPECT_EQ(Request(s.g), 5u);
  ClearFloatClaims(Body(s));
  Body(s)->float_requests[0] = Body(s)->float_requests[1] = 7.0f;
  QT_EXPECT_EQ(Frame(s, 10000, 0.0f), 0u);  // entered at 10000: the charged gun holds the character
  QT_EXPECT_EQ(Body(s)->requests & 0x60000u, 0x60000u);
  QT_EXPECT_EQ(Body(s)->float_requests[0], 0.0f);
  QT_EXPECT_EQ(Body(s)->float_requests[1], 0.0f);
  QT_EXPECT_EQ(Frame(s, 28000, 0.0f), 73u);
  QT_EXPECT_EQ(s.g->strength, 1.0f);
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
  QT_EXPECT_EQ(NewestRunnerSlot(s), 0u);
  QT_EXPECT_EQ(Request(s.g), 3u);
  // Without a hand tool the barrel in use is not searched: its target is dropped.
  s.g->barrels[0].target = AddReference(qt::NewContext(nullptr));
  Frame(s, 20, 0.0f);
  QT_EXPECT_EQ(s.g->barrels[0].target, static_cast<ReferenceRecord*>(nullptr));
}

// A holstered gun is drawn only when the controller's active index names a slot whose reference is
// this character: index 6 is none even when its slot names the character.
QT_TEST(Gun, DrawnOnlyForTheActiveSlot) {
  struct Case {
    const char* label;
    u32 index, slot;  // the active index, the slot holding the character
    u32 event;
  } cases[] = {
      {"index 1, slot 1", 1, 1, 71},        {"index 5, slot 5", 5, 5, 71},
      {"index 6 is none", 6, 6, 0},         {"index 1 names another slot", 1, 2, 0},
      {"index 0, slot 0", 0, 0, 71},        {"index 7 is past the slots", 7, 7, 0},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    *reinterpret_cast<u32*>(s.controller + 1284) = c.index << 8;
    *reinterpret_cast<u32*>(s.controller + 1408 + 4 * c.slot) = GuestAddress(AddReference(s.o.context));
    if (Frame(s, 100, 0.0f) != c.event) QT_FAIL(c.label);
    qt::QueuedStarter drawn[1];
    if (c.event != 0 && (qt::QueuedStarters(s.o.context, drawn, 1) != 1 || drawn[0].flag != 0 || drawn[0].slot != 0))
      QT_FAIL(c.label);
  }
}

// A requested state starts at the frame that takes it: a timed one ends at its start plus its
// duration, not a tick before.
QT_TEST(Gun, TimedStatesEndAtTheirLastTick) {
  struct Case {
    const char* label;
    u32 state;
    bool active;
    u32 next;
  } cases[] = {
      {"drawing", 1, true, 2}, {"holstering", 3, false, 0}, {"recovering", 6, true, 2},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    SetActive(s, c.active);
    s.g->counters = (s.g->counters & ~0xFFu) | c.state << 4;  // requested, from a holstered gun
    s.g->state_ticks = 900;
    Frame(s, 5000, 0.0f);
    if (State(s.g) != c.state || s.g->state_start != 5000u || Request(s.g) != 7) QT_FAIL(c.label);
    Frame(s, 5899, 0.0f);
    if (Request(s.g) != 7) QT_FAIL(c.label);
    Frame(s, 5900, 0.0f);
    if (Request(s.g) != c.next) QT_FAIL(c.label);
  }
}

// The hand tool: the last entry of the character's list that is not hidden and names a tool; each
// tool taken on the way and then replaced is released again.
QT_TEST(Gun, TheHandToolIsTheLastShownEntry) {
  constexpr u8 kEmpty = 0xFF;  // an entry naming no tool
  constexpr u8 kNoEntry = 0xFE;  // a null entry pointer
  struct Case {
    const char* label;
    u8 tools[16];  // 0 tool A, 1 tool B, kEmpty none
    u8 hidden[16];
    u32 listed;    // entries in the list
    u32 count;     // the list's count word
    bool held;     // a tool C is already held
    s32 taken;     // 0 A, 1 B, 2 C, -1 none
  } cases[] = {
      {"one tool", {0}, {0}, 1, 1, false, 0},
      {"the last entry wins", {0, 1}, {0}, 2, 2, false, 1},
      {"bit 0x10 hides", {0, 1}, {0, 0x10}, 2, 2, false, 0},
      {"bit 0x40 hides", {0, 1}, {0, 0x40}, 2, 2, false, 0},
      {"bits outside 0x70 do not hide", {0, 1}, {0, 0x81}, 2, 2, false, 1},
      {"an entry without a tool is passed over", {0, kEmpty}, {0}, 2, 2, false, 0},
      {"a null entry is passed over", {1, kNoEntry}, {0}, 2, 2, false, 1},
      {"an entry past the count is not read", {0, 1}, {0}, 2, 1, false, 0},
      {"the sixteenth entry is read", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0}, 16, 16, false, 1},
      {"the count is its low five bits", {0, 1}, {0}, 2, 0x21, false, 0},
      {"a count past 16 reads 16", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0}, 16, 31, false, 1},
      {"a held tool is kept", {0, 1}, {0}, 2, 2, true, 2},
      {"an empty list", {0}, {0}, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    InstanceContext* tools[3] = {qt::NewContext(nullptr), qt::NewContext(nullptr), qt::NewContext(nullptr)};
    ReferenceRecord* records[3];
    u32 holders[3];
    for (u32 t = 0; t < 3; ++t) {
      records[t] = AddReference(tools[t]);
      holders[t] = records[t]->count_flags & kReferenceCountMask;
    }
    qt::HandToolList* list = qt::GiveHandToolList(s.o.context);
    for (u32 i = 0; i < c.listed; ++i) {
      qt::AddHandTool(list, c.tools[i] >= kNoEntry ? nullptr : tools[c.tools[i]], c.hidden[i]);
      if (c.tools[i] == kNoEntry) list->entries[i] = 0;
    }
    list->count = c.count;
    ReferenceRecord* holder = c.held ? AddReference(tools[2]) : nullptr;
    for (u32 t = 0; t < 3; ++t) holders[t] = records[t]->count_flags & kReferenceCountMask;
    TakeHandTool(&holder, s.o.context);
    if (HolderTarget(&holder) != (c.taken < 0 ? nullptr : tools[c.taken])) QT_FAIL(c.label);
    for (u32 t = 0; t < 3; ++t) {
      const u32 now = records[t]->count_flags & kReferenceCountMask;
      if (now != holders[t] + (static_cast<s32>(t) == c.taken && !c.held ? 1 : 0)) QT_FAIL(c.label);
    }
  }
  // A slot-6 node without a list gives no tool.
  {
    Shooter s = NewShooter();
    qt::GiveHandToolList(s.o.context);
    *GuestPointer<u32>(GuestAddress(s.o.context->nodes.nodes[6]) + 112) = 0;
    ReferenceRecord* holder = nullptr;
    TakeHandTool(&holder, s.o.context);
    if (holder != nullptr) QT_FAIL("a node without a list");
  }
  // A gun takes its hand tool in every state but holstered.
  const u32 states[] = {0, 2};
  for (u32 state : states) {
    Shooter s = NewShooter();
    InstanceContext* tool = qt::NewContext(nullptr);
    qt::AddHandTool(qt::GiveHandToolList(s.o.context), tool);
    Enter(s.g, state, 0);
    Frame(s, 10, 0.0f);
    if ((HolderTarget(&s.g->reference) == tool) != (state != 0)) QT_FAIL("the gun's hand tool");
  }
}

QT_TEST(Gun, ReadyGunIgnoresTheTriggerWhileSlidingOrPosed) {
  struct Case {
    const char* label;
    u8 mode;
    u32 pose;
    f32 trigger;
    u32 request;
  } cases[] = {
      {"standing", 3, 0, 1.0f, 4},
      {"the trigger at 0", 3, 0, 0.0f, 7},
      {"mode 8", 8, 0, 1.0f, 7},
      {"mode 12", 12, 0, 1.0f, 7},
      {"mode 9 does not slide", 9, 0, 1.0f, 4},
      {"mode 13 does not slide", 13, 0, 1.0f, 4},
      {"pose bit 0x200", 3, 0x200, 1.0f, 7},
  };
  for (const Case& c : cases) {
    Shooter s = NewShooter();
    SetActive(s, true);
    Enter(s.g, 2, 0);
    Body(s)->base.events = (Body(s)->base.events & ~0xFFu) | c.mode;
    Body(s)->requests = (Body(s)->requests & ~0x200u) | c.pose;
    Frame(s, 10, c.trigger);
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
    // The last shooter was another character: its holder lets it go.
    ReferenceRecord* before = AddReference(qt::NewContext(nullptr));
    CountReference(before);
    const u32 holders = before->count_flags & kReferenceCountMask;
    *reinterpret_cast<ReferenceRecord**>(&qr::guest::ShooterReference()) = before;
    const s32 answer = FUN_00149d78_n32(s.g, &clock, c.strength);
    if ((before->count_flags & kReferenceCountMask) != holders - 1) QT_FAIL(c.label);
    u32 slots[4];
    const u32 n = qt::QueuedSlots(s.o.context, slots, 4);
    qt::QueuedStarter shot[1];
    qt::QueuedStarters(s.o.context, shot, 1);  // the shot's event alone runs in runner slot 1
    if (answer != 6 || Ammo(s.g) != c.left || n != 1 || slots[0] != c.event || shot[0].flag != 0 || shot[0].slot != 1 ||
        static_cast<s32>(s.g->state_ticks) != c.recovery * 9000 || s.g->stamp != 500u)
      QT_FAIL(c.label);
  }
}
