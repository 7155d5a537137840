// The title's crate commands on balanced crates and pickups the game's factory spawns into a kit
// chunk: the contents spilled (counts, offsets, launches, delays, the single item), the count set,
// the stacked crates set off by the segment query, and the event sent to every crate of a chunk.
// The pickup node's object-context store and launch are recorded by pass-throughs in its class
// table ("TitleNodeSetObjectContext" (node, context), "TitleNodeSetLaunchVelocity" (node,
// velocity, strength bits, the velocity's four words as float bits)) before the node's own run.
#include "game/title/commands/crate_commands.h"

#include "game/core/heap.h"
#include "game/core/math/random.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/objects/instance_factory.h"
#include "game/objects/object_contexts.h"
#include "game/objects/pickup_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/notified_agent_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/core/object_place.h"

namespace {

constexpr u16 kCrateId = 5;
constexpr u16 kPickupId = 6;
constexpr u32 kPickupKind = 0x00110000u;  // type 1, the pickup sub-kind: a pickup node
constexpr u32 kCrateNode = 13;

struct World : qt::KitWorld {
  GameObject* crate;
};

void RecordObjectContext(InstanceNodeType1* node, ObjectInstanceContextBase* context) {
  qt::NeighbourCall("TitleNodeSetObjectContext", 0, node, context);
  PickupSetObjectContext(node, context);
}
void RecordLaunch(InstanceNodeType1* node, const Vector4* velocity, f32 strength) {
  const u32* v = reinterpret_cast<const u32*>(velocity);
  qt::NeighbourCall("TitleNodeSetLaunchVelocity", 0, node, velocity, __builtin_bit_cast(u32, strength), v[0],
                    v[1], v[2], v[3]);
  PickupSetLaunchVelocity(node, velocity, strength);
}
// The factory's admission refuses while `g_refusals` lasts ("the factory does not make it").
u32 g_refusals;
u32 g_admit_method;
s32 AdmitUnlessRefused(GameResourceManager* factory, ChunkEntry* entry, const LayoutInstance* record) {
  if (g_refusals != 0) {
    --g_refusals;
    return 0;
  }
  using Admit = s32 (*)(GameResourceManager*, ChunkEntry*, const LayoutInstance*);
  return reinterpret_cast<Admit>(static_cast<uintptr_t>(g_admit_method))(factory, entry, record);
}

World NewWorld() {
  World w;
  static_cast<qt::KitWorld&>(w) = qt::NewKitWorld("crates");
  qr::guest::ChunkManager() = GuestAddress(&w.manager->base);
  qr::guest::TicksToTime() = 9000.0f;
  w.crate = qt::NewObjectWithStarters(w.set, kCrateId, 2, 14);
  GameObject* pickup = qt::GameObjectSpec(kPickupId).Type(1).Model(1).Register(w.set);
  pickup->flags = (pickup->flags & ~0x0FFFF000u) | kPickupKind;
  qt::SeedLibraryRandom(7);
  qt::ClassTable(qr::guest::kPickupNodeMethods)
      .Entry(title_node_slot::kSetObjectContext, &RecordObjectContext)
      .Entry(title_node_slot::kSetLaunchVelocity, &RecordLaunch);
  const u32 table = GameFactory()->table;
  const u32 admit = GuestPointer<ClassEntry>(table + factory_slot::kAdmit)->function;
  // A second world of the same test finds the pass-through already in the table.
  if (admit != GuestAddress(reinterpret_cast<const void*>(&AdmitUnlessRefused))) g_admit_method = admit;
  g_refusals = 0;
  qt::ClassTable(table).Entry(factory_slot::kAdmit, &AdmitUnlessRefused);
  return w;
}

InstanceContext* Crate(World& w, f32 y, f32 x = 1.0f) {
  return qt::SpawnKitInstance(w.crate, w.entry, Vector4{x, y, 3.0f, 1.0f});
}

constexpr u32 kQueried = 16;  // the instance flag the crate queries require

// The crate in its chunk's placement grid with a box hull of half size 0.1, flags `flags` added.
InstanceContext* Placed(InstanceContext* c, u32 flags = kQueried) {
  c->flags |= flags;
  qt::GiveBoxHull(c, Vector4{-0.1f, -0.1f, -0.1f, 1.0f}, Vector4{0.1f, 0.1f, 0.1f, 1.0f});
  qt::SortIntoChunk(c->chunk, c);
  return c;
}
GameNode* CrateNode(InstanceContext* c) { return GetGameNode_(&c->nodes, kCrateNode); }
ObjectInstanceContextType2* CrateAgent(InstanceContext* c) {
  return GuestPointer<ObjectInstanceContextType2>(*GuestPointer<u32>(GuestAddress(CrateNode(c)) + 24));
}
u32& CrateStatus(InstanceContext* c) {
  return reinterpret_cast<InstanceCreationHelper*>(CrateAgent(c)->common.base.helper)->state;
}

// Command `id` with payload words at +12 and +16.
ScriptCommand* Command(u32 id, u32 word_12 = 0, u32 word_16 = 0) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  if (ScriptCommandSize(id) > 12) {
    *GuestPointer<u32>(GuestAddress(c) + 12) = word_12;
    *GuestPointer<u32>(GuestAddress(c) + 16) = word_16;
  }
  return c;
}
u32 Contents(s16 contents, s16 single) {
  return static_cast<u16>(contents) | (static_cast<u32>(static_cast<u16>(single)) << 16);
}

// Runs the command's Execute for the crate's class-13 node as the agent node.
void Run(ScriptCommand* command, InstanceContext* acting) {
  auto* runner = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
  QT_ASSERT_TRUE(runner != nullptr);
  memset(runner, 0, sizeof(BehaviourRunner));
  runner->agent = CrateNode(acting);
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner,
                   nullptr);
}

f32 Arg(const char* name, u32 call, u32 arg) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg(name, call, arg)));
}

bool HasStarter(InstanceContext* c, s32 slot) {
  qt::QueuedStarter q[8];
  const u32 n = qt::QueuedStarters(c, q, 8);
  for (u32 i = 0; i < n && i < 8; ++i)
    if (q[i].id == qt::kFirstTestStarter + slot) return true;
  return false;
}

}  // namespace

QT_TEST(CrateCommands, SetCrateCount) {
  struct Case {
    const char* label;
    s32 count;
    u32 after;  // bits 2-9
  } cases[] = {{"7", 7, 7}, {"the low byte of 0x1FE", 0x1FE, 0xFE}, {"negative: no change", -1, 0x55}};
  for (const Case& c : cases) {
    World w = NewWorld();
    InstanceContext* crate = Crate(w, 0.0f);
    CrateStatus(crate) = 0xC0000003u | (0x55u << 2);
    Run(Command(518, 0xFFFFFFFFu, static_cast<u32>(c.count)), crate);
    if (CrateStatus(crate) != (0xC0000003u | (c.after << 2))) QT_FAIL(c.label);
  }
}

QT_TEST(CrateCommands, ContentsCountsStayBelowTheBound) {
  struct Case {
    u32 lowest, bound;
    u32 least, most;
  } cases[] = {{2, 3, 2, 2}, {2, 5, 2, 4}, {3, 3, 3, 3}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    bool seen[16] = {};
    // One world for a case's runs, each on a crate of its own: a world for each of the 96 runs
    // used up the heap's pages of small records.
    World w = NewWorld();
    for (u32 run = 0; run < 24; ++run) {
      qt::SeedLibraryRandom(run + 1);
      InstanceContext* crate = Crate(w, 0.0f);
      qt::ClearCalls();
      Run(Command(512, Contents(kPickupId, -1), c.lowest | (c.bound << 4)), crate);
      const u32 n = qt::Calls("TitleNodeSetLaunchVelocity");
      QT_EXPECT_EQ(qt::Calls("TitleNodeSetObjectContext"), n);
      QT_EXPECT_TRUE(n >= c.least && n <= c.most);
      seen[n & 15] = true;
    }
    // Every count of the range comes up over the runs.
    for (u32 n = c.least; n <= c.most; ++n) QT_EXPECT_TRUE(seen[n]);
  }
}

// Each item leaves from 0.35 above the crate within 0.8 in x and z, thrown at twice its offset
// and -0.3 in y with strength -1, and waits 0.05 s longer than the one before: the running sum of
// 0.05 under the console's rounding toward zero is just below 0.15 at the third, 1,349 ticks.
QT_TEST(CrateCommands, ContentsAreThrownOutOneAfterAnother) {
  World w = NewWorld();
  InstanceContext* crate = Crate(w, 2.0f);
  qt::ClearCalls();
  Run(Command(512, Contents(kPickupId, 7), 3u | (4u << 4)), crate);
  QT_ASSERT_EQ(qt::Calls("TitleNodeSetLaunchVelocity"), 3u);
  const s32 delays[] = {-450, -900, -1349};
  for (u32 i = 0; i < 3; ++i) {
    auto* node = GuestPointer<GameNode>(static_cast<u32>(qt::CallArg("TitleNodeSetLaunchVelocity", i, 0)));
    const Vector4& at = node->owner->place->position;
    const f32 dx = at.x - 1.0f, dz = at.z - 3.0f;
    QT_EXPECT_TRUE(dx >= -0.8f && dx < 0.8f && dz >= -0.8f && dz < 0.8f);
    QT_EXPECT_EQ(at.y, (2.0f + 0.5f) - 0.15f);
    QT_EXPECT_EQ(Arg("TitleNodeSetLaunchVelocity", i, 2), -1.0f);
    QT_EXPECT_NEAR(Arg("TitleNodeSetLaunchVelocity", i, 3), 2.0f * dx, 1e-5f);
    QT_EXPECT_EQ(Arg("TitleNodeSetLaunchVelocity", i, 4), -0.3f);
    QT_EXPECT_NEAR(Arg("TitleNodeSetLaunchVelocity", i, 5), 2.0f * dz, 1e-5f);
    QT_EXPECT_EQ(Arg("TitleNodeSetLaunchVelocity", i, 6), 1.0f);
    QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(node) + 192), delays[i]);
  }
}

// An item the factory does not make gets no launch; the next keeps its own delay.
QT_TEST(CrateCommands, AnItemNotMadeIsSkipped) {
  World w = NewWorld();
  InstanceContext* crate = Crate(w, 0.0f);
  qt::ClearCalls();
  g_refusals = 1;
  Run(Command(512, Contents(kPickupId, -1), 2u | (3u << 4)), crate);
  QT_ASSERT_EQ(qt::Calls("TitleNodeSetLaunchVelocity"), 1u);
  auto* node = GuestPointer<GameNode>(static_cast<u32>(qt::CallArg("TitleNodeSetLaunchVelocity", 0, 0)));
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(node) + 192), -900);
}

QT_TEST(CrateCommands, SingleItemAndNone) {
  struct Case {
    const char* label;
    s16 contents, single;
    u32 items;
  } cases[] = {{"single item", -1, static_cast<s16>(0x8000 | kPickupId), 1}, {"neither", -1, -1, 0}};
  for (const Case& c : cases) {
    World w = NewWorld();
    InstanceContext* crate = Crate(w, 2.0f);
    qt::ClearCalls();
    Run(Command(512, Contents(c.contents, c.single), 3u | (4u << 4)), crate);
    if (qt::Calls("TitleNodeSetObjectContext") != c.items || qt::Calls("TitleNodeSetLaunchVelocity") != 0)
      QT_FAIL(c.label);
    if (c.items == 0) continue;
    // The item stands 0.5 above the crate.
    QT_ASSERT_EQ(qt::Calls("TitleNodeSetObjectContext"), 1u);
    auto* node = GuestPointer<GameNode>(static_cast<u32>(qt::CallArg("TitleNodeSetObjectContext", 0, 0)));
    QT_ASSERT_TRUE(node->owner != nullptr);
    QT_EXPECT_EQ(node->owner->place->position.y, 2.5f);
    QT_EXPECT_EQ(node->owner->place->position.x, 1.0f);
  }
}

// Crates 0.3 and 0.6 above the lowest one the segment (0.1 to 3.9 above the acting crate) meets:
// the lowest and the first fall, the second does not; the box notification runs whatever the query
// found. Lower instances the query must leave out: the acting crate, one below the segment, one
// without the queried flag, one of rejected flags, one without a crate node in its class word.
QT_TEST(CrateCommands, StackedCratesFall) {
  World w = NewWorld();
  InstanceContext* acting = Placed(Crate(w, 0.0f));
  InstanceContext* stack[3] = {Placed(Crate(w, 1.3f)), Placed(Crate(w, 1.0f)), Placed(Crate(w, 1.6f))};
  InstanceContext* left_out[] = {Placed(Crate(w, -0.3f)), Placed(Crate(w, 0.5f), 0),
                                 Placed(Crate(w, 0.6f), kQueried | 64),
                                 Placed(Crate(w, 0.7f), kQueried | 1), Crate(w, 0.8f),
                                 Placed(Crate(w, 4.2f))};
  left_out[1]->flags &= ~kQueried;
  left_out[4]->nodes.classes &= ~0x2000u;
  Placed(left_out[4]);
  // An agent beside the acting crate (off the segment), within its box grown by 0.5, is the one
  // instance the notification takes: the crates lose the touch flag (0x8000) it requires, as the
  // kit's crate nodes have no notification entry.
  InstanceContext* neighbour = qt::NewNotifiedAgent(acting->chunk, Vector4{1.55f, 0.0f, 3.0f, 1.0f});
  for (InstanceContext* c : stack) c->flags &= ~0x8000u;
  for (InstanceContext* c : left_out) c->flags &= ~0x8000u;
  // Every new instance has bit 9 set; a crate set off sets it again.
  acting->flags &= ~0x200u;
  for (InstanceContext* c : stack) c->flags &= ~0x200u;
  for (InstanceContext* c : left_out) c->flags &= ~0x200u;
  qt::ClearCalls();
  Run(Command(519), acting);
  const bool falls[3] = {true, true, false};
  for (u32 i = 0; i < 3; ++i) {
    QT_EXPECT_EQ((stack[i]->flags & 0x200u) != 0, falls[i]);
    QT_EXPECT_EQ(CrateCurrentState(CrateAgent(stack[i])) == kCrateFalling, falls[i]);
  }
  for (InstanceContext* c : left_out) QT_EXPECT_EQ(c->flags & 0x200u, 0u);
  QT_EXPECT_EQ(acting->flags & 0x200u, 0u);
  QT_ASSERT_EQ(qt::Calls("AgentNotifyDamage"), 1u);
  QT_EXPECT_EQ(GuestPointer<GameNode>(static_cast<u32>(qt::CallArg("AgentNotifyDamage", 0, 0)))->owner, neighbour);
  QT_EXPECT_EQ(qt::CallArg("AgentNotifyDamage", 0, 1), GuestAddress(acting));
  // Nothing met (a crate beside the segment): nobody falls, the notification still runs.
  World v = NewWorld();
  InstanceContext* alone = Placed(Crate(v, 0.0f));
  InstanceContext* beside = Placed(Crate(v, 1.0f, 1.5f));
  qt::NewNotifiedAgent(alone->chunk, Vector4{1.55f, 0.0f, 3.0f, 1.0f});
  beside->flags &= ~0x8000u;
  alone->flags &= ~0x200u;
  beside->flags &= ~0x200u;
  qt::ClearCalls();
  Run(Command(519), alone);
  QT_EXPECT_EQ(beside->flags & 0x200u, 0u);
  QT_EXPECT_EQ(qt::Calls("AgentNotifyDamage"), 1u);
}

// Event 13 on every crate of the chunk, the acting one included, and on at most 128.
QT_TEST(CrateCommands, EveryCrateOfTheChunkIsSetOff) {
  World w = NewWorld();
  constexpr u32 kCrates = 130;
  InstanceContext* crates[kCrates];
  for (u32 i = 0; i < kCrates; ++i) crates[i] = Placed(Crate(w, static_cast<f32>(i)));
  Run(Command(522), crates[5]);
  u32 set_off = 0;
  for (InstanceContext* c : crates) set_off += HasStarter(c, 13) ? 1 : 0;
  QT_EXPECT_EQ(set_off, 128u);
  QT_EXPECT_TRUE(HasStarter(crates[5], 13));
  // Only instances with a crate node in their class word are sent it.
  World v = NewWorld();
  InstanceContext* few[3] = {Placed(Crate(v, 0.0f)), Crate(v, 1.0f), Placed(Crate(v, 2.0f))};
  few[1]->nodes.classes &= ~0x2000u;
  Placed(few[1]);
  Run(Command(522), few[0]);
  QT_EXPECT_TRUE(HasStarter(few[0], 13));
  QT_EXPECT_FALSE(HasStarter(few[1], 13));
  QT_EXPECT_TRUE(HasStarter(few[2], 13));
}
