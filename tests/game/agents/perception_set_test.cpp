// The perception set's services by kind: appending (full, a kind twice), the lookups of a kind's
// entry and weight, the clamped weight changes and the switches, and the set as it is made.
#include "game/agents/perception_set.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Descriptors of the given kinds (their first word's low three bits), in the order given: room for
// nine, eight words each.
u32* Descriptors(const u32* kinds, u32 n) {
  u32* words = static_cast<u32*>(static_cast<void*>(qt::NewRecord<u32[72]>()));
  for (u32 i = 0; i < n; ++i) words[8 * i] = 0xA8u | kinds[i];  // the other bits do not count
  return words;
}

PerceptionSet* SetOf(const u32* kinds, u32 n) {
  PerceptionSet* set = qt::NewRecord<PerceptionSet>();
  InitPerceptionSet(set);
  u32* d = Descriptors(kinds, n);
  for (u32 i = 0; i < n; ++i) AppendPerception(set, &d[8 * i]);
  return set;
}

}  // namespace

QT_TEST(PerceptionSet, MadeEmptyWithEverySwitchOn) {
  PerceptionSet* set = qt::NewRecord<PerceptionSet>();
  memset(set, 0x77, sizeof *set);
  InitPerceptionSet(set);
  QT_EXPECT_EQ(PerceptionCount(set), 0u);
  for (u32 i = 0; i < kPerceptionEntries; ++i) {
    QT_EXPECT_EQ(set->entries[i], 0u);
    QT_EXPECT_BITS(set->values[i], 0u);
    QT_EXPECT_EQ(set->enabled[i], 1u);
    QT_EXPECT_EQ(set->last_update[i], 0);
  }
  QT_EXPECT_BITS(set->direction.x, 0u);
  QT_EXPECT_BITS(set->direction.w, 0x3F800000u);
  QT_EXPECT_EQ(HasPerceptionKind(set, 0), 0u);
}

QT_TEST(PerceptionSet, AppendAnswersTheNewCountOr255) {
  const u32 kinds[9] = {2, 0, 5, 1, 3, 4, 6, 7, 2};
  PerceptionSet* set = qt::NewRecord<PerceptionSet>();
  InitPerceptionSet(set);
  u32* d = Descriptors(kinds, 9);
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(AppendPerception(set, &d[8 * i]), i + 1);
  QT_EXPECT_EQ(AppendPerception(set, &d[8 * 8]), 255u);  // full
  QT_EXPECT_EQ(set->entries[7], GuestAddress(&d[8 * 7]));

  PerceptionSet* two = SetOf(kinds, 2);
  QT_EXPECT_EQ(AppendPerception(two, &d[8 * 8]), 255u);  // kind 2 is there already
  QT_EXPECT_EQ(PerceptionCount(two), 2u);

  // Eight entries are full even when one is empty and its kind is missing.
  PerceptionSet* full = SetOf(kinds, 8);
  full->entries[3] = 0;
  QT_EXPECT_EQ(AppendPerception(full, &d[8 * 3]), 255u);
  QT_EXPECT_EQ(PerceptionCount(full), 8u);
  QT_EXPECT_BITS(full->values[0], 0u);
}

// The agent's set is made on the first perception added, as InitPerceptionSet makes one, and
// later perceptions go into the same set.
QT_TEST(PerceptionSet, AddPerceptionMakesTheAgentsSetOnce) {
  Agent* agent = qt::NewTestAgent();
  QT_ASSERT_EQ(agent->perception_set, 0u);
  const u32 kinds[2] = {6, 1};
  u32* d = Descriptors(kinds, 2);
  AddPerception(agent, &d[0]);
  auto* set = GuestPointer<PerceptionSet>(agent->perception_set);
  QT_ASSERT_TRUE(set != nullptr);
  QT_EXPECT_EQ(PerceptionCount(set), 1u);
  QT_EXPECT_EQ(set->entries[0], GuestAddress(&d[0]));
  QT_EXPECT_EQ(set->enabled[7], 1u);
  QT_EXPECT_BITS(set->direction.w, 0x3F800000u);
  AddPerception(agent, &d[8]);
  QT_EXPECT_EQ(agent->perception_set, GuestAddress(set));
  QT_EXPECT_EQ(set->entries[1], GuestAddress(&d[8]));
  QT_EXPECT_EQ(PerceptionCount(set), 2u);
  FreePerceptions(agent);
  QT_EXPECT_EQ(agent->perception_set, 0u);
}

QT_TEST(PerceptionSet, LookupsByKind) {
  const u32 kinds[3] = {4, 2, 7};
  PerceptionSet* set = SetOf(kinds, 3);
  set->values[0] = 0.25f;
  set->values[1] = 0.5f;
  set->values[2] = 1.0f;
  const struct {
    u32 kind;
    u32 has;
    s32 slot;
    f32 weight;
  } cases[] = {{4, 1, 0, 0.25f}, {2, 1, 1, 0.5f}, {7, 1, 2, 1.0f}, {0, 0, -9, -3.0f}, {1, 0, -9, -3.0f}};
  for (const auto& c : cases) {
    QT_EXPECT_EQ(HasPerceptionKind(set, c.kind), c.has);
    s32 slot = -9;
    f32 weight = -3.0f;  // left as it was when the kind is not there
    QT_EXPECT_EQ(PerceptionSlotOfKind(set, c.kind, &slot), c.has);
    QT_EXPECT_EQ(PerceptionKindWeight(set, c.kind, &weight), c.has);
    QT_EXPECT_EQ(slot, c.slot);
    QT_EXPECT_EQ(weight, c.weight);
  }
}

QT_TEST(PerceptionSet, WeightChangesAreClampedAndSwitchesFlip) {
  const u32 kinds[2] = {1, 3};
  const struct {
    bool add;
    f32 x;
    f32 expected;
  } steps[] = {{false, 0.75f, 0.75f}, {true, 0.5f, 1.0f}, {true, -0.25f, 0.75f},
               {false, -2.0f, 0.0f}, {true, -1.0f, 0.0f}, {false, 7.0f, 1.0f}};
  // The first entry and a later one: each changes its own weight and switch alone.
  for (u32 slot = 0; slot < 2; ++slot) {
    PerceptionSet* set = SetOf(kinds, 2);
    const u32 kind = kinds[slot];
    const u32 other = 1 - slot;
    for (const auto& s : steps) {
      QT_EXPECT_TRUE(s.add ? AddPerceptionKindWeight(set, kind, s.x)
                           : SetPerceptionKindWeight(set, kind, s.x));
      QT_EXPECT_EQ(set->values[slot], s.expected);
      QT_EXPECT_BITS(set->values[other], 0u);
    }
    QT_EXPECT_FALSE(SetPerceptionKindWeight(set, 6, 0.5f));
    QT_EXPECT_FALSE(AddPerceptionKindWeight(set, 6, 0.5f));

    DisablePerceptionKind(set, kind);
    QT_EXPECT_EQ(set->enabled[slot], 0u);
    QT_EXPECT_EQ(set->enabled[other], 1u);
    DisablePerceptionKind(set, 6);  // not there: nothing changes
    QT_EXPECT_EQ(set->enabled[other], 1u);
    EnablePerceptionKind(set, kind);
    QT_EXPECT_EQ(set->enabled[slot], 1u);
  }
}

// The count word alone says which entries are in use: an entry past it is not looked at, an
// empty one within it matches no kind, and a count past eight reads eight.
QT_TEST(PerceptionSet, TheCountWordBoundsTheEntries) {
  const u32 kinds[8] = {5, 0, 2, 1, 3, 4, 6, 7};
  struct Case {
    const char* label;
    u32 count;       // the count word
    u32 empty;       // the entry left 0, 8 none
    u32 kind;
    s32 slot;        // -1 none
  } cases[] = {
      {"the entry just past the count", 0x12, 8, 2, -1},
      {"the last entry within the count", 0x13, 8, 2, 2},
      {"an empty first entry", 2, 0, 0, 1},
      {"an empty entry matches no kind", 5, 0, 3, 4},
      {"a count of 15 reads eight", 15, 7, 7, -1},
  };
  for (const Case& c : cases) {
    PerceptionSet* set = SetOf(kinds, 8);
    set->count = c.count;
    if (c.empty < 8) set->entries[c.empty] = 0;
    set->values[0] = 0.25f;  // past the entries: no address
    s32 slot = -1;
    const u32 has = PerceptionSlotOfKind(set, c.kind, &slot);
    if (has != (c.slot >= 0 ? 1u : 0u) || slot != c.slot) QT_FAIL(c.label);
    if (HasPerceptionKind(set, c.kind) != has) QT_FAIL(c.label);
  }
}
