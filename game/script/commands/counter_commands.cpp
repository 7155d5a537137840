// The counter commands: set or add to a global script counter (the chunk manager's 1,000 words)
// or a byte counter of an Agent record (the agent's, a designated instance's or every linked
// object's). Counter numbers come raw from script data: a global counter of 1,000 or more and a
// byte counter reaching the Agent record's class-table word (40 or more) are ignored.
#include "game/core/math/random.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/counter_commands.h"
#include "game/script/tagged_value.h"

namespace {

constexpr u32 kByteCounter = 1u << 24;
constexpr u32 kRandomOrEveryLinked = 1u << 25;  // id 68: random value; id 69: every linked object
constexpr u32 kEveryLinked68 = 1u << 26;
constexpr u16 kNoFilter = 0xFFFF;
constexpr u32 kObjectIdBits = 0x7FFFu;

u32 CounterWord(ScriptCommand* c) { return GuestPointer<u32>(GuestAddress(c) + 12)[0]; }
TaggedValue* ValueWord(ScriptCommand* c) { return GuestPointer<TaggedValue>(GuestAddress(c) + 16); }
u16 Filter(ScriptCommand* c) { return *GuestPointer<u16>(GuestAddress(c) + 20); }

s32 TaggedValueOf(ScriptCommand* c, BehaviourRunner* runner) {
  return GetTaggedInt(ValueWord(c), PacketProperties(runner->agent));
}

ChunkTable* Counters() { return GuestPointer<ChunkTable>(qr::guest::ChunkManager()); }

u8 Clamped(u8 old, s32 delta) {
  const s64 sum = static_cast<s64>(old) + delta;
  return static_cast<u8>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

u16 ObjectId(Agent* node) {
  auto* record = GuestPointer<ObjectInstanceContextBase>(node->prototype.linked_record);
  return record != nullptr ? static_cast<u16>(record->object_id & kObjectIdBits) : 0xFFFF;
}

// The instance whose bytes are used: the designated one's object node, else the agent itself (a
// designated instance without an object node has no bytes: null).
Agent* ByteOwner(Agent* agent, u32 word) {
  const u32 code = (word >> 16) & 0xFFu;
  if (code == kNoDesignator) return agent;
  InstanceContext* target = Designated(agent, code);
  return target != nullptr ? ObjectNodeOf(target) : agent;
}

}  // namespace

void Cmd68_SetCounter_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  const u32 word = CounterWord(command);
  const u32 n = word & 0xFFFFu;
  s32 v = TaggedValueOf(command, runner);
  if ((word & kRandomOrEveryLinked) != 0) v = static_cast<s32>(GetRandom(v));
  if ((word & kByteCounter) == 0) {
    if (ChunkTable* table = Counters()) SetGameCounter(table, static_cast<s32>(n), v);
    return;
  }
  Agent* agent = AgentOf(runner);
  if ((word & kEveryLinked68) == 0) {
    if (u8* byte = AgentByteCounter(ByteOwner(agent, word), n)) *byte = static_cast<u8>(v);
    return;
  }
  InstanceContext* const* linked = nullptr;
  const u32 count = LinkedObjects(agent, &linked);
  for (u32 i = 0; i < count; ++i) {
    if (u8* byte = AgentByteCounter(ObjectNodeOf(linked[i]), n)) *byte = static_cast<u8>(v);
  }
}
QR_RETAIL_PORT(0x212988, Cmd68_SetCounter_Execute);
QR_COMMAND_CLASS_TABLE(Cmd68_SetCounter, Cmd68_SetCounter_Execute);

void Cmd69_ModifyCounter_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  const u32 word = CounterWord(command);
  const u32 n = word & 0xFFFFu;
  const s32 d = TaggedValueOf(command, runner);
  if ((word & kByteCounter) == 0) {
    if (ChunkTable* table = Counters()) AddToGameCounter(table, static_cast<s32>(n), d);
    return;
  }
  Agent* agent = AgentOf(runner);
  if ((word & kRandomOrEveryLinked) == 0) {
    if (u8* byte = AgentByteCounter(ByteOwner(agent, word), n)) *byte = Clamped(*byte, d);
    return;
  }
  const u16 filter = Filter(command);
  InstanceContext* const* linked = nullptr;
  const u32 count = LinkedObjects(agent, &linked);
  for (u32 i = 0; i < count; ++i) {
    Agent* node = ObjectNodeOf(linked[i]);
    if (node == nullptr || (filter != kNoFilter && ObjectId(node) != filter)) continue;
    if (u8* byte = AgentByteCounter(node, n)) *byte = Clamped(*byte, d);
  }
}
QR_RETAIL_PORT(0x212CB8, Cmd69_ModifyCounter_Execute);
QR_COMMAND_CLASS_TABLE(Cmd69_ModifyCounter, Cmd69_ModifyCounter_Execute);

namespace {

// The tokens both classes know; answers false for a token left to the class.
bool ParseCounterToken(ScriptCommand* command, const ScriptToken* t) {
  u32* word = GuestPointer<u32>(GuestAddress(command) + 12);
  *word = (*word & ~0x00FF0000u) | ((TokenDesignator(t, (*word >> 16) & 0xFFu) & 0xFFu) << 16);
  if (t->key == 110 || t->key == 245 || t->key == 178 || t->key == 246) {
    *word = (*word & ~0xFFFFu) | (t->value & 0xFFFFu);
    if (t->key == 178 || t->key == 246) *word |= kByteCounter;
    return true;
  }
  if (t->key == 195 || (t->key == kTokenDesignatorKey && t->kind == 1)) {
    *ValueWord(command) &= ~6u;  // the type bits: an integer or a property
    ParseTaggedValueRecord(t, ValueWord(command));
    return true;
  }
  return false;
}

}  // namespace

void Cmd68_SetCounter_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (ParseCounterToken(command, t)) return;
    u32* word = GuestPointer<u32>(GuestAddress(command) + 12);
    if (IsKeyword(t, 230)) *word |= kEveryLinked68;
    if (t->key == 271) {
      *word |= kRandomOrEveryLinked;
      *ValueWord(command) &= ~6u;
      ParseTaggedValueRecord(t, ValueWord(command));
    }
  });
}
QR_RETAIL_PORT(0x2127D0, Cmd68_SetCounter_ParseTokens);

void Cmd69_ModifyCounter_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (ParseCounterToken(command, t)) return;
    if (IsKeyword(t, 230)) *GuestPointer<u32>(GuestAddress(command) + 12) |= kRandomOrEveryLinked;
    if (t->key == 16) *GuestPointer<u16>(GuestAddress(command) + 20) = static_cast<u16>(t->value);
  });
}
QR_RETAIL_PORT(0x212B18, Cmd69_ModifyCounter_ParseTokens);
