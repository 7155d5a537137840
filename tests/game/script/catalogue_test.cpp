// The condition and engine command catalogues against the script factories' rows: every id's class
// table, size and stored id, every class's Dtor and GetSize registered at its retail address and
// in its class table, every class table in the guest map; the Dtors' flags; the stand-ins of the
// classes not built yet, of which none is left.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/script_factories.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/script_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/world/collision_information.h"

namespace {

struct ConditionRow {
  u32 id, table, size, dtor;
  const char* name;
};
constexpr ConditionRow kConditions[] = {
#include "tests/game/script/condition_catalogue.inc"
};

struct CommandRow {
  u32 id, table, size, dtor, get_size;
  const char* name;
};
constexpr CommandRow kCommands[] = {
#include "tests/game/script/command_catalogue.inc"
};

// The function-table index in entry `slot` (byte offset) of the class table at `table`.
u32 SlotFunction(u32 table, u32 slot) { return GuestPointer<ClassEntry>(table + slot)->function; }

// The guest map's entry at `address` of `size` bytes named `<name>Methods`. Checked while
// compiling (below), so the map itself is no data of the module, whose room is fixed.
constexpr bool NamedWithMethods(const char* entry, const char* name) {
  while (*name != 0 && *entry == *name) ++entry, ++name;
  if (*name != 0) return false;
  const char* methods = "Methods";
  while (*methods != 0 && *entry == *methods) ++entry, ++methods;
  return *methods == 0 && *entry == 0;
}
constexpr bool InGuestMap(u32 address, u32 size, const char* name) {
  for (const qr::guest::Entry& e : qr::guest::kMap) {
    if (e.address == address) return e.size == size && NamedWithMethods(e.name, name);
  }
  return false;
}

u32 StoredId(u32 id) { return id == 68 ? 69 : id == 70 ? 71 : id == 123 ? 88 : id; }

}  // namespace

QT_TEST(ConditionCatalogue, EveryRowAgainstTheFactory) {
  QT_EXPECT_EQ(sizeof(kConditions) / sizeof(kConditions[0]), 294u);
  const u32 items = qt::HeapItemsInUse();
  for (const ConditionRow& row : kConditions) {
    auto* c = GuestPointer<ScriptCondition>(BuildScriptCondition(nullptr, row.id, kBuildCondition));
    if (c == nullptr || c->table != row.table || ScriptConditionSize(row.id) != row.size ||
        c->header != StoredId(row.id) || SlotFunction(row.table, kConditionDestroySlot) == 0 ||
        SlotFunction(row.table, kConditionDestroySlot) != qt::RetailPortIndex(row.dtor) ||
        SlotFunction(row.table, kConditionCheckSlot) == 0) {
      QT_FAIL(row.name);
      continue;
    }
    CallClassTableAt(c, kConditionTableWord, kConditionDestroySlot, 3u);
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  // Every other id builds nothing.
  u32 known = 0;
  for (u32 id = 0; id < 700; ++id) known += ScriptConditionSize(id) != 0 ? 1 : 0;
  QT_EXPECT_EQ(known, 294u);
}

// The spawning classes' tables are filled beside their Execute, which this module does not link
// (it has no instance factory): the spawn_commands area checks them.
namespace {
constexpr bool TableLinkedElsewhere(u32 id) { return id == 8 || id == 112 || id == 75 || id == 80; }

// Every condition's class table is the guest map's 40-byte `<name>Methods`, every engine command's
// (but those linked elsewhere) its 64-byte one: rows [first, end) of the conditions and then the
// commands, a few dozen a check (each check is one compile-time evaluation, with its own step limit).
constexpr u32 kConditionRows = sizeof(kConditions) / sizeof(kConditions[0]);
constexpr u32 kCatalogueRows = kConditionRows + sizeof(kCommands) / sizeof(kCommands[0]);
constexpr bool TablesInTheGuestMap(u32 first, u32 end) {
  for (u32 i = first; i < end && i < kCatalogueRows; ++i) {
    if (i < kConditionRows ? !InGuestMap(kConditions[i].table, 40, kConditions[i].name)
                           : !TableLinkedElsewhere(kCommands[i - kConditionRows].id) &&
                                 !InGuestMap(kCommands[i - kConditionRows].table, 64,
                                             kCommands[i - kConditionRows].name)) {
      return false;
    }
  }
  return true;
}
#define QT_TABLES_IN_MAP(k) \
  static_assert(TablesInTheGuestMap(50 * (k), 50 * (k) + 50), "a class table of rows 50k.. is not its guest map entry")
QT_TABLES_IN_MAP(0); QT_TABLES_IN_MAP(1); QT_TABLES_IN_MAP(2); QT_TABLES_IN_MAP(3); QT_TABLES_IN_MAP(4);
QT_TABLES_IN_MAP(5); QT_TABLES_IN_MAP(6); QT_TABLES_IN_MAP(7); QT_TABLES_IN_MAP(8); QT_TABLES_IN_MAP(9);
static_assert(kCatalogueRows <= 500, "more rows than the checks above cover");
#undef QT_TABLES_IN_MAP
}  // namespace

QT_TEST(CommandCatalogue, EveryEngineRowAgainstTheFactory) {
  QT_EXPECT_EQ(sizeof(kCommands) / sizeof(kCommands[0]), 199u);
  const u32 items = qt::HeapItemsInUse();
  for (const CommandRow& row : kCommands) {
    if (TableLinkedElsewhere(row.id)) continue;
    auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, row.id, kBuildCommand));
    if (c == nullptr || c->table != row.table || ScriptCommandSize(row.id) != row.size ||
        SlotFunction(row.table, kCommandDestroySlot) != qt::RetailPortIndex(row.dtor) ||
        SlotFunction(row.table, kCommandGetSizeSlot) != qt::RetailPortIndex(row.get_size) ||
        qt::RetailPortIndex(row.dtor) == 0 || qt::RetailPortIndex(row.get_size) == 0 ||
        SlotFunction(row.table, kCommandExecuteSlot) == 0 ||
        CallClassTableAt(c, ScriptCommand::kTableWord, kCommandGetSizeSlot) != row.size) {
      QT_FAIL(row.name);
      continue;
    }
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  u32 known = 0;
  for (u32 id = 1; id <= 215; ++id) known += ScriptCommandSize(id) != 0 ? 1 : 0;
  QT_EXPECT_EQ(known, 199u);
}

QT_TEST(ScriptClassFrames, BaseOperationsAtTheirRetailAddresses) {
  QT_EXPECT_EQ(qt::RetailPortIndex(0x2083A0), qt::PortIndex(&DestroyScriptCommandBase));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x122F70), qt::PortIndex(&ScriptCondition::Destroy));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x208378), qt::PortIndex(&ScriptCommand_NoOp));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x208380), qt::PortIndex(&ScriptCommand_NoOp2));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x208388), qt::PortIndex(&ScriptCommand_GetClassId_0x1806));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x11E1D8), qt::PortIndex(&ScriptCondition_GetClassId_0x1807));
  QT_EXPECT_EQ(ScriptCommand_GetClassId_0x1806(nullptr), 0x1806u);
  QT_EXPECT_EQ(ScriptCondition_GetClassId_0x1807(nullptr), 0x1807u);
}

// A condition's Dtor leaves the base class table in the record; flags bit 0 frees it, 0 keeps it.
QT_TEST(ScriptClassFrames, ConditionDtorFlags) {
  const u32 items = qt::HeapItemsInUse();
  auto* kept = GuestPointer<ScriptCondition>(BuildScriptCondition(nullptr, 48, kBuildCondition));
  CallClassTableAt(kept, kConditionTableWord, kConditionDestroySlot, 0u);
  QT_EXPECT_EQ(kept->table, qr::guest::kScriptConditionMethods);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
  auto* freed = GuestPointer<ScriptCondition>(BuildScriptCondition(nullptr, 130, kBuildCondition));
  CallClassTableAt(freed, kConditionTableWord, kConditionDestroySlot, 3u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
}

// The forwarding classes' Execute hands the command to its ExecuteOn with the runner's agent node;
// Cmd11_DoSound does nothing while a cutscene skip drives the agent, Cmd167_SetSurface still runs
// (its ExecuteOn sets the agent's hull surface).
QT_TEST(ScriptClassFrames, ForwardingAndCutsceneSkips) {
  auto* sound = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 11, kBuildCommand));
  auto* surface = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 167, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(surface) + 12) = 42;  // hull 0, surface 42
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  CollisionInformation* collision = &agent->prototype.base.owner->collision;
  const Vector4 low = {-1.0f, -1.0f, -1.0f, 1.0f}, high = {1.0f, 1.0f, 1.0f, 1.0f};
  SetCollisionBox(collision, &low, &high, 1, 0);
  BehaviourRunner* runner = qt::AgentRunner(agent, 0);
  qt::SkipDrives(&agent->prototype.base);
  const u32 lines = qt::Calls("orve_system_kputs");
  CallClassTableAt(sound, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner, nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines);  // its ExecuteOn was not reached
  CallClassTableAt(surface, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner,
                   nullptr);
  QT_EXPECT_EQ(HullSurfaceIndex(collision, 0), 42u);
}

// A command's Dtor with flags 0 keeps the first record (its class table now the base's) but still
// frees the rest of its list; flags 3 frees every record.
QT_TEST(ScriptClassFrames, CommandDtorFlags) {
  const u32 ids[3] = {211, 68, 2};
  const u32 both[2] = {0u, 3u};
  for (u32 flags : both) {
    ScriptCommand* list[3];
    for (u32 i = 0; i < 3; ++i) {
      list[i] = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, ids[i], kBuildCommand));
      if (i > 0) list[i - 1]->next = GuestAddress(list[i]);
    }
    const u32 items = qt::HeapItemsInUse();
    CallClassTableAt(list[0], ScriptCommand::kTableWord, kCommandDestroySlot, flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items - (flags == 0 ? 2 : 3));
    if (flags == 0) QT_EXPECT_EQ(list[0]->table, qr::guest::kScriptCommandInterfaceMethods);
  }
}
