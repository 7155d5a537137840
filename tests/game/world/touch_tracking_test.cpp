// Touch tracking of trigger nodes: the ordered merge of consecutive checks with the reporting
// flags, checks with one instance, the update's clock and interval, the sets' order, and the
// gathering of touching instances from a chunk's grid. The node's entered, stayed and left
// operations are the test's own class table, which records them.
#include "game/core/clock.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/script/trigger_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/touch_tracking.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// What the node was told: the slot's last digit and the instance's letter, e.g. "3a".
char g_told[64];
// Counts characters, two for each note. Note keeps g_told terminated at this position so that it
// can be compared as a string.
u32 g_told_length;
u32 g_checks;
InstanceContext* g_instances[3];  // ascending addresses: 'a', 'b', 'c'

// An instance outside the three lettered ones is written as '?', which matches no expected text
// and so fails the comparison.
void Note(char slot, InstanceContext* who) {
  char letter = '?';
  for (u32 i = 0; i < 3; ++i) {
    if (g_instances[i] == who) letter = static_cast<char>('a' + i);
  }
  // Leaves room for the terminator: the last pair is accepted at length 60 and ends at 62, and
  // later ones are dropped.
  if (g_told_length + 2 < sizeof g_told) {
    g_told[g_told_length++] = slot;
    g_told[g_told_length++] = letter;
  }
  g_told[g_told_length] = 0;
}

// Counted apart from the notes, so a check that tells nothing can still be seen to have run.
void BeginCheck(BaseTriggerNode*) { g_checks += 1; }
void EnteredFirstTime(BaseTriggerNode*, InstanceContext* who) { Note('2', who); }
void EnteredEveryTime(BaseTriggerNode*, InstanceContext* who) { Note('3', who); }
void EnteredOrStayed(BaseTriggerNode*, InstanceContext* who) { Note('4', who); }
void Left(BaseTriggerNode*, InstanceContext* who) { Note('5', who); }

// Clears the notes only; g_checks runs on across the checks of a case.
void Forget() {
  g_told_length = 0;
  g_told[0] = 0;
}

// The class table is built on the first call and shared by later nodes. The node itself is new
// each time because checks set kTouchFoundOnce in the same word as the flags, which would carry
// over into the next case.
BaseTriggerNode* NewNode(u32 flags) {
  static u32 table = 0;
  if (table == 0) {
    table = qt::ClassTable::New(17)
                .Entry(touch_slot::kBeginCheck, &BeginCheck)
                .Entry(touch_slot::kEnteredFirstTime, &EnteredFirstTime)
                .Entry(touch_slot::kEnteredEveryTime, &EnteredEveryTime)
                .Entry(touch_slot::kEnteredOrStayed, &EnteredOrStayed)
                .Entry(touch_slot::kLeft, &Left)
                .address();
  }
  auto* node = qt::NewRecord<BaseTriggerNode>();
  node->base.table = table;
  node->word = flags;
  // The owner is needed for its clock, which stamps a check made with one instance.
  node->base.owner = qt::NewContext(nullptr);
  return node;
}

void NewInstances() {
  for (InstanceContext*& c : g_instances) c = qt::NewContext(nullptr);
  // An insertion sort by guest address, since allocation need not hand out ascending addresses.
  // The letters then follow the order of the sorted sets, and expected texts such as "5a5b" hold
  // on each run.
  for (u32 i = 1; i < 3; ++i) {
    for (u32 j = i; j > 0 && GuestAddress(g_instances[j - 1]) > GuestAddress(g_instances[j]); --j) {
      InstanceContext* t = g_instances[j];
      g_instances[j] = g_instances[j - 1];
      g_instances[j - 1] = t;
    }
  }
}

// A set of the lettered instances, in the order given, then sorted.
void SetOf(ReferenceSet* set, const char* letters) {
  ReferenceSet::Construct(set, nullptr);
  for (; *letters != 0; ++letters) set->holders[set->count++] = AddReference(g_instances[*letters - 'a']);
  // The comparison merges two ordered sets, so an unsorted one could make an instance that stayed
  // look as if it had left and entered.
  ReferenceSet::Sort(set);
}

void Check(BaseTriggerNode* node, const char* letters) {
  ReferenceSet set;
  SetOf(&set, letters);
  BaseTriggerNodeCompare(node, &set);
  // Releases only the references of the found set. The node's own set must survive this, as the
  // callers count it afterwards and release it themselves.
  ReleaseAll(&set);
}

TimeClock* Clock(u32 flags, s32 time) {
  auto* clock = qt::NewRecord<TimeClock>();
  clock->flags = flags;
  clock->time = time;
  return clock;
}

}  // namespace

QT_TEST(TouchTracking, ConsecutiveChecksTellEntriesStaysAndLeaving) {
  struct Case {
    const char* label;
    u32 flags;
    const char* found[3];  // what each check finds (0: no more checks)
    const char* told[3];   // what each check tells
  };
  // In the fifth case {a, b} is followed by {b, c}: a is only in the old set and leaves, b is in
  // both and goes untold without the inside flag, and c is only in the new one and enters. In the
  // third case the empty check does not use up the first entry, but once a is found, b's later
  // entry is not told.
  const Case cases[] = {
      {"inside at two checks", kTouchReportInside, {"a", "a"}, {"4a", "4a"}},
      {"every entry, then staying", kTouchReportEvery, {"a", "a"}, {"3a", ""}},
      {"first entries only", kTouchReportFirst, {"", "a", "ab"}, {"", "2a", ""}},
      {"leaving in ascending order", kTouchReportLeaving, {"ba", ""}, {"", "5a5b"}},
      {"one leaves, one enters", kTouchReportEvery | kTouchReportLeaving, {"ab", "bc"}, {"3a3b", "5a3c"}},
      {"told nothing", 0, {"ab", "c"}, {"", ""}},
  };
  NewInstances();
  for (const Case& c : cases) {
    BaseTriggerNode* node = NewNode(c.flags);
    g_checks = 0;
    u32 n = 0;
    // A null pointer ends the list, while an empty string is a real check that finds nothing.
    for (; n < 3 && c.found[n] != nullptr; ++n) {
      Forget();
      Check(node, c.found[n]);
      if (strcmp(g_told, c.told[n]) != 0) QT_FAIL(c.label);
    }
    // The node has to be left holding what the last check found, one reference for each letter.
    const u32 last = strlen(c.found[n - 1]);
    if (g_checks != n || node->references.count != last) QT_FAIL(c.label);
    // The flag is set by the first check that finds something and stays set after later empty
    // ones. Looking at two checks is enough, as no case finds its first instance in the third.
    const bool found_once = c.found[0][0] != 0 || (n > 1 && c.found[1][0] != 0);
    if (((node->word & kTouchFoundOnce) != 0) != found_once) QT_FAIL(c.label);
    ReleaseAll(&node->references);
  }
}

QT_TEST(TouchTracking, ACheckWithOneInstanceStampsTheOwnersClock) {
  NewInstances();
  BaseTriggerNode* node = NewNode(kTouchReportEvery | kTouchReportLeaving);
  TimeClock* clock = GetContextClock(node->base.owner);
  clock->time = 77;
  Forget();
  BaseTriggerNodeCheckWith(node, g_instances[1]);
  QT_EXPECT_EQ(strcmp(g_told, "3b"), 0);
  QT_EXPECT_EQ(node->base.stamp, 77u);
  QT_EXPECT_EQ(node->references.count, 1u);
  Forget();
  clock->time = 90;
  BaseTriggerNodeCheckWith(node, nullptr);  // a check that found nothing
  // The empty check is compared with the set kept from the call before, so b is told as leaving.
  QT_EXPECT_EQ(strcmp(g_told, "5b"), 0);
  QT_EXPECT_EQ(node->references.count, 0u);
  QT_EXPECT_EQ(node->base.stamp, 90u);
  ReleaseAll(&node->references);
}

QT_TEST(TouchTracking, TheUpdateChecksOncePerIntervalOfARunningClock) {
  struct Case {
    const char* label;
    u32 flags;
    u32 clock_flags;
    s32 time;
    s32 answer;
    u32 checks;
    u32 stamp;  // the last check's time afterwards (a postponed check keeps it)
  };
  // The last check was at 100; the interval is 10.
  const Case cases[] = {
      {"checks off", kTouchChecksOff, 1, 200, 0, 0, 100},
      {"a stopped clock", 0, 0, 200, 1, 0, 100},
      {"within the interval", 0, 1, 105, 1, 0, 100},
      {"the interval passed", 0, 1, 110, 1, 1, 110},
  };
  for (const Case& c : cases) {
    BaseTriggerNode* node = NewNode(c.flags);
    node->interval = 10;
    node->base.stamp = 100;
    // The owner has no hull, so the gathering finds nothing and the begin-check count alone shows
    // whether a check ran.
    node->chunk = qt::NewTestChunk();
    g_checks = 0;
    if (BaseTriggerNodeUpdate(node, Clock(c.clock_flags, c.time)) != c.answer || g_checks != c.checks) {
      QT_FAIL(c.label);
    }
    if (node->base.stamp != c.stamp || (node->base.flags & 1u) != 0) QT_FAIL(c.label);
  }
}

QT_TEST(TouchTracking, SetsAreSortedByAddress) {
  NewInstances();
  ReferenceSet set;
  SetOf(&set, "cab");
  QT_EXPECT_EQ(set.holders[0]->target, g_instances[0]);
  QT_EXPECT_EQ(set.holders[1]->target, g_instances[1]);
  QT_EXPECT_EQ(set.holders[2]->target, g_instances[2]);
  ReleaseAll(&set);
  // Constructing with an instance gives a set already holding it, where null gives an empty one.
  ReferenceSet::Construct(&set, g_instances[2]);
  QT_EXPECT_EQ(set.count, 1u);
  QT_EXPECT_EQ(set.holders[0]->target, g_instances[2]);
  ReleaseAll(&set);
}

QT_TEST(TouchTracking, GatheringTheInstancesTouchingTheSensor) {
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  InstanceContext* owner = qt::NewContext(nullptr);
  InstanceContext* near[2];
  for (InstanceContext*& c : near) c = qt::NewContext(nullptr);
  InstanceContext* far = qt::NewContext(nullptr);
  // With boxes reaching 0.5 each way, the owner covers 0.5 to 1.5 on x and z. The first neighbour
  // covers x from 1 to 2, the second x from 0 to 1 and z from 1 to 2, so both overlap it. The last
  // one is far off on both axes.
  const Vector4 at[4] = {P(1, 0, 1), P(1.5f, 0, 1), P(0.5f, 0, 1.5f), P(20, 0, 20)};
  InstanceContext* all[4] = {owner, near[0], near[1], far};
  for (u32 i = 0; i < 4; ++i) {
    // Matches the kinds argument 1 of the gathering below; another class would be filtered out.
    all[i]->nodes.classes = 1;
    all[i]->place->MoveTo(&at[i]);
    qt::GiveBoxHull(all[i], P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
    qt::SortIntoChunk(chunk, all[i]);
  }
  ReferenceSet set;
  ReferenceSet::Construct(&set, nullptr);
  // The owner is in the chunk with the same class and overlaps its own box, so a count of 2 also
  // shows that it is left out.
  QT_EXPECT_EQ(GatherTriggerInstances(&set, chunk, 1, owner), 2u);
  QT_ASSERT_EQ(set.count, 2u);
  // The expected order is worked out from the addresses, because the set is sorted by them and not
  // by the order of creation.
  InstanceContext* low = GuestAddress(near[0]) < GuestAddress(near[1]) ? near[0] : near[1];
  QT_EXPECT_EQ(set.holders[0]->target, low);
  QT_EXPECT_EQ(set.holders[1]->target, low == near[0] ? near[1] : near[0]);
  ReleaseAll(&set);
  // An owner without a collision hull senses nothing.
  InstanceContext* bare = qt::NewContext(nullptr);
  // Stands exactly where the owner does, among the same neighbours, so only the absent hull can
  // explain the empty result.
  bare->place->MoveTo(&at[0]);
  ReferenceSet::Construct(&set, nullptr);
  QT_EXPECT_EQ(GatherTriggerInstances(&set, chunk, 1, bare), 0u);
  QT_EXPECT_EQ(set.count, 0u);
}
