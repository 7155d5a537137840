// The behaviour runner's benchmark workloads, run inside a game module.
// "behaviour": 200 agents, each running a two-level behaviour (level 0's state calls a behaviour whose
// state weighs three bodies; the best leads back to the same state), one frame of all 200
// UpdateAgentLab calls per call. The conditions answer fixed measures and the agents' operations
// do nothing, so the figure is the runner's own work: interrupt checks, the level walk and the
// weighing. A runner that is not in its second level after its update traps.
// "eight_bodies": one agent whose state weighs eight bodies of the product's built conditions
// (time in the body, random, counter, counter equality, time since the mark, trigger groups,
// always, else), 1,000 UpdateAgentLab calls per call. An agent whose behaviour ended traps.
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/objects/chunk_table.h"
#include "game/platform/module.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/script/script_records.h"
#include "tests/fixtures/script_item_writer.h"
#include "tools/bench/module/slot_fill.h"

namespace {

constexpr u32 kAgents = 200;
constexpr u32 kMeasureCondition = 0xF000;
constexpr u32 kOuter = 1, kInner = 2, kStarter = 3, kEightBodies = 4, kEightStarter = 5;
constexpr u32 kEightUpdates = 1000;

using Writer = qr::fixtures::ScriptItemWriter;

// Class tables of the workload's own, in module data: a condition, a builder and an agent class.
ClassEntry g_condition_table[3];
ClassEntry g_builder_table[3];
ClassEntry g_agent_table[48];
u32 g_records[8];
u32 g_script_table[6];
Writer g_item;
InstanceNodeType0* g_agents[kAgents];
bool g_ready;

f32 Measure(ScriptCondition* c, GameNode*, ExecutionState*, s32*) {
  return __builtin_bit_cast(f32, c->parameter);
}
// The agents' operations, each of its slot's signature; they do nothing.
void Ended(GameNode*) {}
s32 NoPacket(GameNode*, BehaviourRunner*) { return 0; }
void NewPacket(GameNode*, BehaviourRunner*) {}
s32 MayAct(GameNode*) { return 0; }

ClassEntry g_factory_table[3];
InstanceNodeType0* g_eight_agent;
bool g_eight_ready;

u32 Build(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCondition || id != kMeasureCondition) return 0;
  auto* c = static_cast<ScriptCondition*>(MemoryAllocate(sizeof(ScriptCondition)));
  memset(c, 0, sizeof(ScriptCondition));
  c->table = GuestAddress(g_condition_table);
  return GuestAddress(c);
}

template <u32 kOffset, typename Signature, typename F>
void Fill(ClassEntry* table, ClassSlot<kOffset, Signature> slot, F method) {
  bench_fill::FillSlot(GuestAddress(table), slot, method);
}

BinaryReader* Reader() {
  static BinaryReader reader;
  return CreateBinReader(&reader, g_item.data(), g_item.size(), 0, 1);
}

void Register(u32 id, void* record) { g_records[id] = GuestAddress(record); }

// The main script of the item being written, read and registered under `id`.
void ReadMain(u32 id) {
  auto* script = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  ReadMainScript(script, AsStream(Reader()));
  Register(id, script);
}

// A starter `id` (priority 50) of main script `main` alone, read, registered and linked.
HeaderScript* ReadStarter(u32 id, u32 main) {
  g_item.Clear();
  g_item.HeaderScript(id | (50u << 16), 1).Entry(main + 1, 0);
  auto* starter =
      InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  ReadHeaderScript(starter, AsStream(Reader()));
  Register(id, starter);
  LoadMajorScriptData(starter, GuestAddress(g_script_table));
  return starter;
}

// A zeroed agent of the workload's class with a runner of slot 0 that has `starter` pending.
InstanceNodeType0* NewAgent(HeaderScript* starter) {
  auto* agent = static_cast<InstanceNodeType0*>(MemoryAllocate(sizeof(InstanceNodeType0)));
  memset(agent, 0, sizeof(InstanceNodeType0));
  agent->prototype.base.table = GuestAddress(g_agent_table);
  auto* r = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
  agent->runners[0] = ConstructScriptCall(r, &agent->prototype.base, 0);
  OfferPendingBehaviour(r, starter, nullptr, 1);
  return agent;
}

void LoadScripts() {
  // Level 0: one state calling the inner behaviour, its return body leading back to it.
  g_item.Clear();
  g_item.MainScript(kOuter, "", 0).State((kInner << 16) | 1).Body(Writer::kJump, 0);
  ReadMain(kOuter);
  // Level 1: one state with three weighted bodies (scores 1, 3 and 2), each back to the state.
  g_item.Clear();
  g_item.MainScript(kInner, "", 0).State(3);
  const f32 measures[3] = {1.0f, 3.0f, 2.0f};
  for (u32 i = 0; i < 3; ++i) {
    g_item.Body(Writer::kCondition | Writer::kJump | (i < 2 ? Writer::kBodyFollows : 0), 0);
    g_item.Condition(kMeasureCondition, measures[i], 0.0f, 1.0f);
  }
  ReadMain(kInner);
  ReadStarter(kStarter, kOuter);
}

void SetUp() {
  Fill(g_condition_table, kConditionDestroySlot, &ScriptCondition::Destroy);
  Fill(g_condition_table, kConditionCheckSlot, &Measure);
  Fill(g_builder_table, kBuilderBuildSlot, &Build);
  Fill(g_agent_table, agent_slot::kBehaviourEnded, &Ended);
  Fill(g_agent_table, agent_slot::kStateWithoutPacket, &NoPacket);
  Fill(g_agent_table, agent_slot::kNewPacket, &NewPacket);
  Fill(g_agent_table, agent_slot::kMayAct, &MayAct);
  g_script_table[0] = 0x8000u | 8;
  g_script_table[1] = GuestAddress(g_records);
  qr::guest::ScriptTable() = GuestAddress(g_script_table);
  ObjectBuilderList* list = GetObjectBuilderList();
  static ObjectBuilder builder;
  builder.table = GuestAddress(g_builder_table);
  RegisterObjectBuilder(list, &builder);
  LoadScripts();
  auto* starter = GuestPointer<HeaderScript>(g_records[kStarter]);
  for (InstanceNodeType0*& agent : g_agents) agent = NewAgent(starter);
  g_ready = true;
}

// The eight bodies: condition header, threshold, weight; each leads back to the state. Only the
// always condition (174) passes, so every update weighs all eight and enters that body.
struct EightBody {
  u32 header;
  f32 threshold, weight;
};
constexpr EightBody kEight[8] = {
    {5, 1e9f, 1.0f},         {3, 2.0f, 1.0f},   {59 | (3u << 17), 100.0f, 1.0f},
    {60 | (3u << 17), 7.0f, 1.0f}, {172, 1e9f, 1.0f}, {171, 10.0f, 1.0f},
    {174, 0.5f, 1.0f},       {2, 0.0f, 1.0f},
};

void SetUpEightBodies() {
  if (!g_ready) SetUp();
  Fill(g_factory_table, kBuilderBuildSlot, &BuildScriptCondition);
  static ObjectBuilder factory;
  factory.table = GuestAddress(g_factory_table);
  RegisterObjectBuilder(GetObjectBuilderList(), &factory);
  auto* counters = static_cast<u8*>(MemoryAllocate(sizeof(ChunkTable)));
  memset(counters, 0, sizeof(ChunkTable));
  qr::guest::ChunkManagerForConditions() = GuestAddress(counters);
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TriggerGroup() = 5;
  g_item.Clear();
  g_item.MainScript(kEightBodies, "", 0).State(8);
  for (u32 i = 0; i < 8; ++i) {
    g_item.Body(Writer::kCondition | Writer::kJump | (i < 7 ? Writer::kBodyFollows : 0), 0);
    g_item.Condition(kEight[i].header, 0.0f, kEight[i].threshold, kEight[i].weight);
  }
  ReadMain(kEightBodies);
  g_eight_agent = NewAgent(ReadStarter(kEightStarter, kEightBodies));
  g_eight_agent->prototype.byte_8c = 3;
  g_eight_ready = true;
}

}  // namespace

QR_EXPORT("eight_bodies") void EightBodyWorkload() {
  if (!g_eight_ready) SetUpEightBodies();
  TimeClock* clock = &game_clock::GlobalClock();
  BehaviourRunner* r = g_eight_agent->runners[0];
  qr::guest::CurrentScriptCall() = GuestAddress(r);
  for (u32 i = 0; i < kEightUpdates; ++i) {
    clock->time += 150;
    UpdateAgentLab(r, clock);
  }
  if (r->assignment == nullptr) __builtin_trap();
}

QR_EXPORT("behaviour") void BehaviourWorkload() {
  if (!g_ready) SetUp();
  TimeClock* clock = &game_clock::GlobalClock();
  clock->time += 150;
  for (InstanceNodeType0* agent : g_agents) {
    qr::guest::CurrentScriptCall() = GuestAddress(agent->runners[0]);
    BehaviourRunner* r = agent->runners[0];
    UpdateAgentLab(r, clock);
    // A behaviour that ended (or never walked into its second level) would leave nothing to time.
    if (r->assignment == nullptr || r->depth != 1) __builtin_trap();
  }
}
