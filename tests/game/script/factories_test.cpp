// The object builder registry and the two script factories: newest builder first, empty
// registries and kind mismatches, ids that build nothing, shared classes, variants and the words
// a factory writes; the base command destructor frees a whole list.
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/script/script_factories.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"

namespace {

ScriptCommand* Command(u32 id) {
  return GuestPointer<ScriptCommand>(BuildObject(qt::RegisterScriptFactories(), id, kBuildCommand));
}

// Builders that log the order they are asked in; the one with the answer makes its object.
u32 g_asked[16];
// Next free slot in g_asked, and the number of asks so far. It must be zeroed between walks: the
// ten asks of the first walk plus the seven of the second would pass the 16 entries.
u32 g_asks = 0;
// An index into g_builders, not an object id; a value no builder has, such as 99, makes every
// builder decline.
u32 g_answerer = 0;
u32 g_builders[16];

// Finds the builder's index by searching g_builders for its guest address, so the builder must
// come from LoggingBuilder or the search has no end. The answer is a made-up address that must not
// be dereferenced: id 7 gives 0xB00007. The kind is ignored, which lets the test pass -1.
u32 LoggingBuild(ObjectBuilder* builder, u32 id, s32 kind) {
  u32 index = 0;
  while (g_builders[index] != GuestAddress(builder)) ++index;
  // Logged before the answer is decided, so the builder that answers is counted too.
  g_asked[g_asks++] = index;
  return index == g_answerer ? 0xB00000u + id : 0;
}

// The index must be below 16, the size of g_builders, and unique, since the log identifies
// builders by it.
ObjectBuilder* LoggingBuilder(u32 index) {
  static u32 table = 0;
  // One class table serves all the logging builders; only their addresses tell them apart.
  if (table == 0) table = qt::ClassTable::New(3).Entry(kBuilderBuildSlot, &LoggingBuild).address();
  auto* b = static_cast<ObjectBuilder*>(MemoryAllocate(sizeof(ObjectBuilder)));
  b->table = table;
  g_builders[index] = GuestAddress(b);
  return b;
}

}  // namespace

QT_TEST(ObjectBuilders, AnEmptyRegistryBuildsNothing) {
  ObjectBuilderList* list = GetObjectBuilderList();
  QT_ASSERT_TRUE(list != nullptr);
  QT_EXPECT_EQ(qr::guest::ObjectBuilder_(), GuestAddress(list));
  QT_EXPECT_EQ(GetObjectBuilderList(), list);  // made once
  const s32 kinds[] = {kBuildCommand, kBuildCondition, kBuildCameraObject, 0};
  // Counted after the list exists, so its own allocation can't hide or mimic a leak from the
  // failed builds.
  const u32 items = qt::HeapItemsInUse();
  for (s32 kind : kinds) QT_EXPECT_EQ(BuildObject(list, 1, kind), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(ObjectBuilders, NewestIsAskedFirst) {
  ObjectBuilderList* list = GetObjectBuilderList();
  for (u32 i = 0; i < 10; ++i) QT_ASSERT_TRUE(RegisterObjectBuilder(list, LoggingBuilder(i)));
  QT_EXPECT_EQ(list->count, 10u);
  g_answerer = 99;  // nobody answers: all ten are asked, newest first
  QT_EXPECT_EQ(BuildObject(list, 7, -1), 0u);
  QT_ASSERT_EQ(g_asks, 10u);
  // Builder i was registered i-th, so ask 0 reaches builder 9 and ask 9 reaches builder 0.
  for (u32 i = 0; i < 10; ++i) QT_EXPECT_EQ(g_asked[i], 9 - i);
  RegisterObjectBuilder(list, LoggingBuilder(10));
  g_asks = 0;
  g_answerer = 4;  // the walk stops at the first that answers
  QT_EXPECT_EQ(BuildObject(list, 7, -1), 0xB00007u);
  // Builders 10, 9, 8, 7, 6, 5 and 4 are asked; 3 down to 0 are not.
  QT_EXPECT_EQ(g_asks, 7u);
  QT_EXPECT_EQ(g_asked[0], 10u);
  QT_EXPECT_EQ(list->appends, 11u);
}

QT_TEST(CommandFactory, IdsThatBuildNothing) {
  // Registration comes before the counts, so whatever it allocates is not taken for a leak.
  ObjectBuilderList* list = qt::RegisterScriptFactories();
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  static const u32 ids[] = {0, 663, 0xFFFFFF, 216, 300, 511, 6, 20, 22, 107, 547, 635};
  for (u32 id : ids) {
    if (BuildObject(list, id, kBuildCommand) != 0) QT_FAIL("an id that builds nothing built a command");
  }
  // A command id asked for as a condition, and a condition id as a command (663 is not a
  // command; 0 is a condition).
  QT_EXPECT_EQ(BuildScriptCommand(nullptr, 1, kBuildCondition), 0u);
  // Both factories are called directly here, because through the registry the other factory could
  // answer for the requested kind.
  QT_EXPECT_EQ(BuildScriptCondition(nullptr, 1, kBuildCommand), 0u);
  QT_EXPECT_EQ(BuildObject(list, 0, kBuildCommand), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

QT_TEST(CommandFactory, ClassesAndSizes) {
  struct Case {
    u32 id, table, size;
  };
  static const Case cases[] = {
      {1, 0x2FE358, 128},  {2, 0x2FE318, 12},   {18, 0x2FEA98, 16},  {19, 0x2FEA98, 16},
      {641, 0x2EE620, 36}, {642, 0x2EE620, 36}, {643, 0x2EE620, 36}, {644, 0x2EE620, 36},
      {653, 0x2EE620, 36}, {531, 0x2FF5D8, 12}, {541, 0x2FE358, 128}, {542, 0x2FE318, 12},
      {543, 0x2FF1D8, 36}, {544, 0x2FE3D8, 48}, {545, 0x2FDC18, 72}, {546, 0x2F0008, 64},
      {585, 0x2EFC08, 16}, {96, 0x301938, 192}, {662, 0x2EEB88, 12},
  };
  for (const Case& c : cases) {
    ScriptCommand* command = Command(c.id);
    QT_ASSERT_TRUE(command != nullptr);
    // The size is checked twice, from the object's own class table and from ScriptCommandSize by
    // id, so the two can't drift apart.
    const u32 size = CallClassTableAt(command, ScriptCommand::kTableWord, kCommandGetSizeSlot);
    if (command->table != c.table || command->header != kCommandMade || command->next != 0 ||
        size != c.size || ScriptCommandSize(c.id) != c.size) {
      QT_FAIL("a command row");
      // No row has id 0, so this expectation fails whenever it is reached and ties the failure to
      // the row's id.
      QT_EXPECT_EQ(c.id, 0u);
    }
  }
  u32 largest = 0;
  // The range runs past 662, the highest id in the rows above; the maximum of 192 is reached by id
  // 96.
  for (u32 id = 0; id < 700; ++id) largest = ScriptCommandSize(id) > largest ? ScriptCommandSize(id) : largest;
  QT_EXPECT_EQ(largest, 192u);
}

QT_TEST(CommandFactory, TheFirstCommandOwnsItsList) {
  ScriptCommand* first = Command(2);
  ScriptCommand* second = Command(18);
  ScriptCommand* third = Command(641);
  // Links are guest addresses, not host pointers, and third keeps the zero next it was built with,
  // which ends the list.
  first->next = GuestAddress(second);
  second->next = GuestAddress(third);
  const u32 items = qt::HeapItemsInUse();
  CallClassTableAt(first, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  // All three commands are gone after the one call, so none of the pointers may be used or
  // destroyed again.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3);
}

QT_TEST(ConditionFactory, IdsThatBuildNothing) {
  ObjectBuilderList* list = qt::RegisterScriptFactories();
  const u32 items = qt::HeapItemsInUse();
  static const u32 ids[] = {645, 200, 513, 15, 19, 30, 34, 98, 101, 178, 511, 516, 549, 0xFFFF};
  for (u32 id : ids) {
    if (BuildObject(list, id, kBuildCondition) != 0) QT_FAIL("an id that builds nothing built a condition");
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(ConditionFactory, ClassesStoredIdsAndVariants) {
  struct Case {
    u32 id, table, stored, size, v1, v2;
  };
  // The stored id can differ from the requested one: 68 is kept as 69, 70 as 71 and 123 as 88.
  static const Case cases[] = {
      {0, 0x2EE450, 0, 20, 0, 0},     {2, 0x3007F8, 2, 20, 0, 0},     {68, 0x302270, 69, 20, 0, 0},
      {69, 0x302270, 69, 20, 0, 0},   {70, 0x302248, 71, 20, 0, 0},   {71, 0x302248, 71, 20, 0, 0},
      {88, 0x302608, 88, 20, 0, 0},   {123, 0x302608, 88, 20, 0, 0},  {128, 0x2FFA60, 128, 28, 0, 1},
      {129, 0x2FFA60, 129, 28, 0, 0}, {130, 0x2FFA60, 130, 28, 1, 1}, {131, 0x2FFA60, 131, 28, 1, 0},
      {163, 0x300820, 163, 24, 0, 0}, {164, 0x300820, 164, 24, 1, 0}, {165, 0x300820, 165, 24, 2, 0},
      {166, 0x300820, 166, 24, 3, 0},
  };
  ObjectBuilderList* list = qt::RegisterScriptFactories();
  for (const Case& c : cases) {
    auto* condition = GuestPointer<ScriptCondition>(BuildObject(list, c.id, kBuildCondition));
    QT_ASSERT_TRUE(condition != nullptr);
    // A variant word is read only if the object is large enough to hold it: 20 bytes has none, 24
    // has the first, 28 has both. For id 163, at 24 bytes, the v2 column is therefore ignored.
    const bool variants = (c.size < 24 || condition->variant[0] == c.v1) && (c.size < 28 || condition->variant[1] == c.v2);
    if (condition->table != c.table || condition->header != c.stored || ScriptConditionSize(c.id) != c.size ||
        !variants) {
      QT_FAIL("a condition row");
      QT_EXPECT_EQ(c.id, 0u);
    }
  }
}
