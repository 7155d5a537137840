// The behaviour runner's benchmark workload, run inside a game module: 200 agents, each running a
// two-level behaviour (level 0's state calls a behaviour whose state weighs three bodies; the best
// leads back to the same state), one frame of all 200 UpdateAgentLab calls per call of its export. The
// conditions answer fixed measures and the agents' operations do nothing, so the figure is the
// runner's own work: interrupt checks, the level walk and the weighing. A runner that is not in its
// second level after its update traps.
#include "game/agents/instance_node.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/platform/module.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/object_builder.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/script/script_records.h"
#include "tests/fixtures/script_item_writer.h"

namespace {

constexpr u32 kAgents = 200;
constexpr u32 kMeasureCondition = 0xF000;
constexpr u32 kOuter = 1, kInner = 2, kStarter = 3;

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
void Nothing(GameNode*) {}

u32 Build(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCondition || id != kMeasureCondition) return 0;
  auto* c = static_cast<ScriptCondition*>(MemoryAllocate(sizeof(ScriptCondition)));
  memset(c, 0, sizeof(ScriptCondition));
  c->table = GuestAddress(g_condition_table);
  return GuestAddress(c);
}

template <typename F>
void Fill(ClassEntry* table, u32 offset, F method) {
  FillClassSlot(ClassSlotFill{GuestAddress(table), offset, 0, ClassMethod(method)});
}

BinaryReader* Reader() {
  static BinaryReader reader;
  return CreateBinReader(&reader, g_item.data(), g_item.size(), 0, 1);
}

void Register(u32 id, void* record) { g_records[id] = GuestAddress(record); }

void LoadScripts() {
  // Level 0: one state calling the inner behaviour, its return body leading back to it.
  g_item.Clear();
  g_item.MainScript(kOuter, "", 0).State((kInner << 16) | 1).Body(Writer::kJump, 0);
  auto* outer = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  ReadMainScript(outer, AsStream(Reader()));
  Register(kOuter, outer);
  // Level 1: one state with three weighted bodies (scores 1, 3 and 2), each back to the state.
  g_item.Clear();
  g_item.MainScript(kInner, "", 0).State(3);
  const f32 measures[3] = {1.0f, 3.0f, 2.0f};
  for (u32 i = 0; i < 3; ++i) {
    g_item.Body(Writer::kCondition | Writer::kJump | (i < 2 ? Writer::kBodyFollows : 0), 0);
    g_item.Condition(kMeasureCondition, measures[i], 0.0f, 1.0f);
  }
  auto* inner = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  ReadMainScript(inner, AsStream(Reader()));
  Register(kInner, inner);
  g_item.Clear();
  g_item.HeaderScript(kStarter | (50u << 16), 1).Entry(kOuter + 1, 0);
  auto* starter =
      InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  ReadHeaderScript(starter, AsStream(Reader()));
  Register(kStarter, starter);
  LoadMajorScriptData(starter, GuestAddress(g_script_table));
}

void SetUp() {
  Fill(g_condition_table, kConditionDestroySlot, &ScriptConditionDestroy);
  Fill(g_condition_table, kConditionCheckSlot, &Measure);
  Fill(g_builder_table, kBuilderBuildSlot, &Build);
  Fill(g_agent_table, agent_slot::kBehaviourEnded, &Nothing);
  Fill(g_agent_table, agent_slot::kStateWithoutPacket, &Nothing);
  Fill(g_agent_table, agent_slot::kNewPacket, &Nothing);
  Fill(g_agent_table, agent_slot::kMayAct, &Nothing);
  g_script_table[0] = 0x8000u | 8;
  g_script_table[1] = GuestAddress(g_records);
  qr::guest::ScriptTable() = GuestAddress(g_script_table);
  ObjectBuilderList* list = GetObjectBuilderList();
  static ObjectBuilder builder;
  builder.table = GuestAddress(g_builder_table);
  RegisterObjectBuilder(list, &builder);
  LoadScripts();
  auto* starter = GuestPointer<HeaderScript>(g_records[kStarter]);
  for (InstanceNodeType0*& agent : g_agents) {
    agent = static_cast<InstanceNodeType0*>(MemoryAllocate(sizeof(InstanceNodeType0)));
    memset(agent, 0, sizeof(InstanceNodeType0));
    agent->prototype.base.table = GuestAddress(g_agent_table);
    auto* r = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
    agent->runners[0] = ConstructScriptCall(r, &agent->prototype.base, 0);
    OfferPendingBehaviour(r, starter, nullptr, 1);
  }
  g_ready = true;
}

}  // namespace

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
