// The per-type instance nodes: their classes and type codes, and how they hand the context's
// life-cycle operations (start, restart, update, chunk change, destruction) to the object context
// they own.
#include "game/objects/instance_nodes.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/objects/object_instance_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/qtest.h"

namespace {

// An object context that records the operations an instance node calls on it.
struct Calls {
  // The counters add up over calls, while the argument, flags and chunk fields keep only the
  // values of the latest call.
  u32 starts;
  u32 start_argument;
  u32 destroys;
  u32 destroy_flags;
  u32 updates;
  u32 chunk_asks;
  u32 chunk_from;
  u32 chunk_to;
  // The one field that is an input: RecCanChange returns it, so a test sets it before asking about
  // a chunk change.
  s32 chunk_answer;
};
// One record serves every recording agent, because the recorders are plain functions that ignore
// the object they are called on. Counts from two agents would mix.
Calls g_calls;

void RecStart(ObjectInstanceContextBase*, u32 argument) {
  ++g_calls.starts;
  g_calls.start_argument = argument;
}
void RecDestroy(ObjectInstanceContextBase*, u32 flags) {
  ++g_calls.destroys;
  g_calls.destroy_flags = flags;
}
void RecUpdate(ObjectInstanceContextBase*, TimeClock*) { ++g_calls.updates; }
s32 RecCanChange(ObjectInstanceContextBase*, u32 from, u32 to) {
  ++g_calls.chunk_asks;
  g_calls.chunk_from = from;
  g_calls.chunk_to = to;
  return g_calls.chunk_answer;
}

// Clears g_calls as well as building the agent, so counts start at 0 with each new agent and
// chunk_answer has to be set after this call, not before.
ObjectInstanceContextBase* NewRecordingAgent() {
  g_calls = Calls{};
  auto* x = qt::NewRecord<ObjectInstanceContextBase>();
  x->starter_override = kNoStarter;
  x->table = qt::ClassTable::New(27)
                 .Entry(agent_op::kStart, &RecStart)
                 .Entry(agent_op::kDestroy, &RecDestroy)
                 .Entry(agent_op::kCanChangeChunk, &RecCanChange)
                 .Entry(agent_op::kUpdate, &RecUpdate)
                 .address();
  return x;
}

// A null `x` is accepted and gives a node without an object context, which several tests use for
// the empty case.
InstanceNode* NewNode(u32 type, ObjectInstanceContextBase* x) {
  auto* node = static_cast<InstanceNode*>(MemoryAllocate(sizeof(InstanceNode)));
  return InitInstanceNodeOfType(node, type, x);
}

u32 ExtraOfBase(GameNode* n) {
  return CallClassTableAt(n, GameNode::kTableWord, instance_node_slot::kExtra);
}
// Type 8 has an entry of its own that takes a signed argument, so it cannot share the call made by
// ExtraOfBase.
s32 ExtraOfType8(GameNode* n, s32 v) {
  return CallClassTableAt(n, GameNode::kTableWord, instance_node_slot::kType8Extra, v);
}

}  // namespace

// The expected values are written out for each type because they follow no formula: types 1 and 2
// have classes 14 and 13, so the class is not simply the type plus 12, and the codes are out of
// order too.
QT_TEST(InstanceNodes, ClassesAndTypeCodes) {
  struct Case {
    u32 type;
    u32 table;
    u32 node_class;
    u16 code;
  } cases[] = {
      {0, qr::guest::kPlayableCharacterNodeMethods, 12, 0x9002}, {1, qr::guest::kType1InstanceNodeMethods, 14, 0x9005},
      {2, qr::guest::kType2InstanceNodeMethods, 13, 0x9003},     {3, qr::guest::kType3InstanceNodeMethods, 15, 0x9004},
      {4, qr::guest::kType4InstanceNodeMethods, 16, 0x9009},     {5, qr::guest::kType5InstanceNodeMethods, 17, 0x9008},
      {6, qr::guest::kType6InstanceNodeMethods, 18, 0x900A},     {7, qr::guest::kType7InstanceNodeMethods, 19, 0x900B},
      {8, qr::guest::kType8InstanceNodeMethods, 20, 0x900C},
  };
  for (const Case& c : cases) {
    ObjectInstanceContextBase* x = NewRecordingAgent();
    InstanceNode* node = NewNode(c.type, x);
    QT_EXPECT_TRUE(node != nullptr);
    QT_EXPECT_EQ(node->base.table, c.table);
    QT_EXPECT_EQ(node->context, x);
    QT_EXPECT_TRUE(node->base.owner == nullptr);
    // The class is checked by two routes, from the built node and from the type number alone, and
    // both must agree.
    QT_EXPECT_EQ(NodeClass(&node->base), c.node_class);
    QT_EXPECT_EQ(InstanceNodeClassOfType(c.type), c.node_class);
    QT_EXPECT_EQ(InstanceNodeTypeCode(&node->base), c.code);
    if (c.type == 8) {
      QT_EXPECT_EQ(ExtraOfType8(&node->base, 5), 0);
    } else {
      QT_EXPECT_EQ(ExtraOfBase(&node->base), kInstanceNodeBaseQuery);
    }
  }
  // A type above 8 has no node class: nothing is built.
  InstanceNode spare{};
  // `spare` starts zeroed, so a table word still 0 afterwards shows that the refused type wrote no
  // table into the node.
  QT_EXPECT_TRUE(InitInstanceNodeOfType(&spare, 9, nullptr) == nullptr);
  QT_EXPECT_EQ(spare.base.table, 0u);
  // The base class answers the root's code.
  InstanceNode* base = InitInstanceNodeBase(static_cast<InstanceNode*>(MemoryAllocate(sizeof(InstanceNode))), nullptr);
  QT_EXPECT_EQ(InstanceNodeTypeCode(&base->base), kInstanceNodeRootCode);
}

QT_TEST(InstanceNodes, DestructionDeletesTheOwnedContextOnly) {
  ObjectInstanceContextBase* x = NewRecordingAgent();
  InstanceNode* node = NewNode(3, x);
  // The flags given to the node's destruction reach the owned context unchanged, so 3 is expected
  // in the record.
  NodeDestroy(&node->base, 3);
  QT_EXPECT_EQ(g_calls.destroys, 1u);
  QT_EXPECT_EQ(g_calls.destroy_flags, 3u);
  // Without a context only the node goes (the table ends as the GameNode one).
  InstanceNode kept{};
  // This node lives on the stack and is destroyed with flags 0, so its table word can still be
  // read afterwards.
  InitInstanceNodeOfType(&kept, 5, nullptr);
  // No new agent is made for this half, so the destroy counted above has to be cleared by hand.
  g_calls = Calls{};
  NodeDestroy(&kept.base, 0);
  QT_EXPECT_EQ(g_calls.destroys, 0u);
  QT_EXPECT_EQ(kept.base.table, qr::guest::kGameNodeMethods);
}

QT_TEST(InstanceNodes, AttachStartsAndRestartStampsTheClock) {
  InstanceContext* first = qt::NewContext(qt::NewTestChunk());
  InstanceContext* second = qt::NewContext(qt::NewTestChunk());
  ObjectInstanceContextBase* x = NewRecordingAgent();
  // Both fields are given values that attaching must clear; left at zero, the checks after the
  // attach would prove nothing.
  x->start_word = 9;
  x->flags = kStartersSuppressed;
  InstanceNode* node = NewNode(4, x);
  NodeAttachToContext(&node->base, first);
  QT_EXPECT_EQ(node->base.owner, first);
  QT_EXPECT_EQ(g_calls.starts, 1u);
  // Attaching starts the context with argument 0, whereas a restart passes on its own argument, 7
  // below.
  QT_EXPECT_EQ(g_calls.start_argument, 0u);
  QT_EXPECT_EQ(x->start_word, 0u);
  QT_EXPECT_EQ(x->flags & kStartersSuppressed, 0u);
  // A second attach keeps the first owner and starts again.
  NodeAttachToContext(&node->base, second);
  QT_EXPECT_EQ(node->base.owner, first);
  QT_EXPECT_EQ(g_calls.starts, 2u);

  // The second value is the time that ends up in the node's stamp: 1234, not the 5 after it.
  TimeClock clock{kClockRunning, 1234, 5};
  NodeRestart(&node->base, &clock, 7);
  QT_EXPECT_EQ(g_calls.starts, 3u);
  QT_EXPECT_EQ(g_calls.start_argument, 7u);
  QT_EXPECT_EQ(node->base.stamp, 1234u);

  // A node without a context starts and restarts nothing but still takes the owner and the stamp.
  InstanceNode* empty = NewNode(1, nullptr);
  NodeAttachToContext(&empty->base, second);
  NodeRestart(&empty->base, &clock, 1);
  QT_EXPECT_EQ(empty->base.owner, second);
  QT_EXPECT_EQ(empty->base.stamp, 1234u);
  // Still 3 from the first node: making a node with a null context does not clear the record.
  QT_EXPECT_EQ(g_calls.starts, 3u);
}

// The update is skipped only when the chunk is undrawn and the clock is stopped as well. The
// context's drawn bit depends on the chunk alone, and the stamp on the clock alone.
QT_TEST(InstanceNodes, UpdateByChunkDrawingAndClock) {
  struct Case {
    const char* label;
    bool chunk;
    bool drawn;
    bool running;
    bool keeps_bit9;
    u32 updates;
  } cases[] = {
      {"drawn chunk, running clock", true, true, true, true, 1},
      {"undrawn chunk", true, false, true, false, 1},
      {"undrawn chunk, stopped clock", true, false, false, false, 0},
      {"no chunk", false, false, true, true, 1},
  };
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewTestChunk();
    InstanceContext* context = qt::NewContext(c.chunk ? chunk : nullptr);
    context->chunk = c.chunk ? chunk : nullptr;
    // In the case without a chunk this changes a chunk the context does not point to, so it has no
    // bearing on the result.
    if (c.drawn) chunk->flags |= kChunkDrawn;
    else chunk->flags &= ~kChunkDrawn;
    // Set beforehand so that its loss can be seen: an undrawn chunk clears it, and having no chunk
    // leaves it set.
    context->flags |= kContextInDrawnChunk;
    ObjectInstanceContextBase* x = NewRecordingAgent();
    InstanceNode* node = NewNode(7, x);
    // The owner is written directly because NodeAttachToContext would also start the object
    // context.
    node->base.owner = context;
    TimeClock clock{c.running ? kClockRunning : 0u, 50, 1};
    QT_EXPECT_EQ(NodeUpdate(&node->base, &clock), 1);
    QT_EXPECT_EQ((context->flags & kContextInDrawnChunk) != 0, c.keeps_bit9);
    QT_EXPECT_EQ(g_calls.updates, c.updates);
    QT_EXPECT_EQ(node->base.stamp, c.running ? 50u : 0u);
  }
}

QT_TEST(InstanceNodes, ChunkChangeAsksTheObjectContext) {
  ChunkData* from = qt::NewTestChunk();
  const s32 answers[] = {0, 1};
  for (s32 answer : answers) {
    ObjectInstanceContextBase* x = NewRecordingAgent();
    // Has to come after NewRecordingAgent, which zeroes the answer.
    g_calls.chunk_answer = answer;
    InstanceNode* node = NewNode(2, x);
    QT_EXPECT_EQ(NodeCanChangeChunk(&node->base, from, nullptr), answer);
    QT_EXPECT_EQ(g_calls.chunk_asks, 1u);
    QT_EXPECT_EQ(g_calls.chunk_from, GuestAddress(from));
  }
  InstanceNode* empty = NewNode(2, nullptr);
  // With no object context to ask, the node allows the change.
  QT_EXPECT_EQ(NodeCanChangeChunk(&empty->base, from, nullptr), 1);
}

QT_TEST(InstanceNodes, Type6KeepsTheUpperBitsOfItsHelperState) {
  // An object context whose own start leaves the helper's state word alone, so that only the
  // node's copy shows.
  const s32 ints[] = {0, 0, 0x12345};
  InstancePropsList* list = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 3});
  InstanceContext* context = qt::NewContext(qt::NewTestChunk());
  auto* helper = qt::NewRecord<InstanceCreationHelper>();
  ObjectInstanceContextBase* x = NewRecordingAgent();
  x->holder = qt::NewHolder(6, list);
  x->helper = &helper->base;
  InstanceNode* node = NewNode(6, x);
  helper->state = 0xABCDE111u;
  NodeAttachToContext(&node->base, context);
  QT_EXPECT_EQ(g_calls.starts, 1u);
  // The low 12 bits come from the third integer property and the rest stay: 0xABCDE111 keeps
  // 0xABCDE000 and takes 0x345 from 0x12345, whose higher bits are dropped.
  QT_EXPECT_EQ(helper->state, 0xABCDE345u);
  // With all of the low 12 bits set, this tells replacing from OR-ing: an OR would leave 0x1FFF,
  // while replacing gives 0x1345. Bit 12 lies just above the field and must survive.
  helper->state = 0x00001FFFu;
  TimeClock clock{kClockRunning, 3, 1};
  NodeRestart(&node->base, &clock, 0);
  QT_EXPECT_EQ(helper->state, 0x00001345u);
  // Another type leaves the word alone.
  helper->state = 0xABCDE111u;
  NodeAttachToContext(&NewNode(5, x)->base, context);
  QT_EXPECT_EQ(helper->state, 0xABCDE111u);
  // The real type-6 context started through its node ends with the property's low 12 bits.
  qt::ObjectInstance o = qt::NewObjectInstance(6, nullptr, list);
  NodeAttachToContext(&NewNode(6, o.agent)->base, o.context);
  // Only the low 12 bits are compared, since the real context's start may write the others.
  QT_EXPECT_EQ(reinterpret_cast<InstanceCreationHelper*>(o.helper)->state & 0xFFFu, 0x345u);
}

QT_TEST(InstanceNodes, PropertyOne) {
  struct Case {
    s32 value;
    bool one;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    const s32 ints[] = {c.value};
    qt::ObjectInstance o = qt::NewObjectInstance(4, nullptr, qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1}));
    QT_EXPECT_EQ(IsInstanceNodePropertyOne(NewNode(4, o.agent)), c.one);
  }
  // A node without an object context has no property to read and answers false.
  QT_EXPECT_TRUE(!IsInstanceNodePropertyOne(NewNode(4, nullptr)));
}
