// The crate commands. Payload counts and types come from script data: a count is at most 15 (four
// bits), every query list is bounded by its own room, and an item the factory does not make (or
// that has no class-1 node) is skipped.
#include "game/title/commands/crate_commands.h"

#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/flow/spawn_amount.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/instance_factory.h"
#include "game/objects/object_contexts.h"
#include "game/objects/pickup_node.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"
#include "game/world/placement_query.h"

namespace {

// Crate commands here spawn a crate's contents, set its remaining count, drop the crates stacked
// above it and send an event to the crates of its chunk. Each starts from the instance of the
// runner's agent and reaches crate state through that instance's class-13 node. The two group
// commands gather instances into a fixed local array through a placement query, then walk the
// array by the query's count.
constexpr u32 kCrateNode = 13;
constexpr u32 kItemNode = 1;
constexpr u32 kCrateClassMask = 0x2000u;  // placements with a class-13 node
constexpr u32 kCrateEvent = 13;
constexpr u32 kFalling = 0x200u;          // instance flag of a crate set off
constexpr u32 kDelayWord = 192;           // of an item's class-1 node, clock ticks
constexpr u32 kStackRoom = 32;
constexpr u32 kChunkRoom = 128;
// Drops the top bit of a 16-bit type: 0x8005 becomes 5.
constexpr u16 kTypeMask = 0x7FFF;
constexpr f32 kSpread = 0.8f;
constexpr f32 kDelayStep = 0.05f;

InstanceContext* ActingInstance(BehaviourRunner* runner) {
  return runner->agent != nullptr
             ? GuestPointer<InstanceContext>(*GuestPointer<u32>(GuestAddress(runner->agent)))
             : nullptr;
}

// The crate agent (word +24 of the class-13 node), null without the node.
ObjectInstanceContextType2* CrateAgent(InstanceContext* context) {
  GameNode* node = context != nullptr ? GetGameNode_(&context->nodes, kCrateNode) : nullptr;
  return node != nullptr
             ? GuestPointer<ObjectInstanceContextType2>(*GuestPointer<u32>(GuestAddress(node) + 24))
             : nullptr;
}

// The crate's status word (u32 at +20 of the agent's status record at +16), null without one.
u32* CrateStatus(InstanceContext* context) {
  ObjectInstanceContextType2* agent = CrateAgent(context);
  const u32 status = agent != nullptr ? *GuestPointer<u32>(GuestAddress(agent) + 16) : 0;
  return status != 0 ? GuestPointer<u32>(status + 20) : nullptr;
}

// Does not test the context or its place; callers check the acting instance first.
Vector4 Position(InstanceContext* context) { return FUN_0019ab68(context->place)->position; }


template <typename T>
T& Field(ScriptCommand* command, u32 offset) {
  return *GuestPointer<T>(GuestAddress(command) + offset);
}

}  // namespace

void FUN_0010d358(ScriptCommand* command, ObjectInstanceContextType2*, InstanceContext* context) {
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr) return;
  auto* chunks = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  if (chunks == nullptr) return;
  // A crate whose chunk has no entry in the chunk table has nowhere to put its items.
  ChunkEntry* chunk = GetChunkMetaFromInstanceContext(chunks, context);
  if (chunk == nullptr) return;
  // The factory's request state is set once here, ahead of the first creation, and serves both the
  // single item and the loop.
  UseRecordProperties(factory);
  ClearRequestBit1(factory);
  RequestSpawnedSlot(factory);
  CancelPersistentFlagSlots(factory);
  factory->set_mask = 0;
  const Vector4 at = Position(context);
  const s32 rotation[3] = {0, 0, 0};
  const s16 contents = Field<s16>(command, 12);
  const s16 single = Field<s16>(command, 14);
  // The -1 tests use the signed, unmasked values. After masking, -1 would be 0x7FFF and look like
  // an ordinary type.
  if (contents == -1) {
    if (single == -1) return;
    Vector4 above = at;
    above.y = at.y + 0.5f;
    CreateInstance(factory, chunk, static_cast<u16>(single) & kTypeMask, &above, rotation);
    return;
  }
  // The low four bits are the lower payload bound and the next four the upper: 0x52 passes 2 and
  // 5.
  const u32 bounds = Field<u32>(command, 16);
  const s32 n = GetInstanceAmountSpawn(0, static_cast<s32>(bounds & 0xFu),
                                       static_cast<s32>((bounds >> 4) & 0xFu));
  f32 delay = 0.0f;
  // Counting from 1 means that an amount of zero or less creates nothing.
  for (s32 i = 1; i <= n; ++i) {
    // The same two random offsets place the item and, doubled, give its sideways velocity, so each
    // item flies away from the crate's centre: an offset of 0.3 gives a speed of 0.6.
    const f32 rx = GetRandFloat_(kSpread);
    const f32 rz = GetRandFloat_(kSpread);
    const Vector4 position{at.x + rx, (at.y + 0.5f) - 0.15f, at.z + rz, at.w};
    // Item i leaves 0.05 s after item i - 1, whether or not that one was made.
    delay = delay + kDelayStep;
    InstanceContext* item =
        CreateInstance(factory, chunk, static_cast<u16>(contents) & kTypeMask, &position, rotation);
    GameNode* node = item != nullptr ? GetGameNode_(&item->nodes, kItemNode) : nullptr;
    // An item without the class-1 node gets no velocity and no delay, but its share of the delay
    // has already been added for the items after it.
    if (node == nullptr) continue;
    const Vector4 velocity{rx + rx, -0.3f, rz + rz, 1.0f};
    // The launch goes through the node's class table, so the node's own class decides how to apply
    // it. The delay is subtracted from the node's word afterwards; for the third item it is 0.15 s
    // in ticks.
    CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kSetLaunchVelocity, &velocity,
                     -1.0f);
    *GuestPointer<s32>(GuestAddress(node) + kDelayWord) -=
        FloatToInt(delay * qr::guest::TicksToTime());
  }
}
QR_RETAIL_PORT(0x10D358, FUN_0010d358);

void Cmd512_CreateCrateContents_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  InstanceContext* context = ActingInstance(runner);
  // Without a crate agent there is no spawn, which also covers a runner without an agent.
  if (ObjectInstanceContextType2* crate = CrateAgent(context))
    FUN_0010d358(command, crate, context);
}
void Cmd512_CreateCrateContents_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Both bounds share this word, and each token replaces only its own four bits, so their order
    // in the list does not matter. Larger values keep their low four bits: 18 is stored as 2.
    u32& bounds = Field<u32>(command, 16);
    if (t->key == 513) {
      // Only the low 16 bits are kept, so a token value of 0xFFFF reads back as -1, meaning no
      // contents.
      Field<u16>(command, 12) = static_cast<u16>(t->value);
    } else if (t->key == 514) {
      Field<u16>(command, 14) = static_cast<u16>(t->value);
    } else if (t->key == 536) {
      bounds = (bounds & ~0xFu) | (t->value & 0xFu);
    } else if (t->key == 537) {
      bounds = (bounds & ~0xF0u) | ((t->value & 0xFu) << 4);
    }
  });
}

void Cmd518_SetCrate_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                             ExecutionState*) {
  const s32 count = Field<s32>(command, 16);
  // A negative count leaves the crate alone. Others go into the eight bits from bit 2, the field
  // the Mirlo pickup counts down, so 300 would be stored as 44.
  if (count < 0) return;
  if (u32* status = CrateStatus(ActingInstance(runner))) {
    *status = (*status & ~(0xFFu << 2)) | ((static_cast<u32>(count) & 0xFFu) << 2);
  }
}
void Cmd518_SetCrate_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 526) Field<u32>(command, 16) = t->value;
  });
}

void Cmd519_TriggerBalancedCrateFalling_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                                ExecutionState*) {
  InstanceContext* crate = ActingInstance(runner);
  if (crate == nullptr) return;
  const Vector4 p = Position(crate);
  // The segment runs straight up from 0.1 to 3.9 above the crate's position, so it meets what is
  // stacked on it.
  const Vector4 segment[2] = {{p.x, p.y + 0.1f, p.z, p.w}, {p.x, p.y + 3.9f, p.z, p.w}};
  u32 results[kStackRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kStackRoom);
  q.words_12[1] = 16;
  q.words_12[2] = 65;
  // Keeps the triggering crate out of its own results, so it is neither set falling nor taken as
  // the lowest one.
  SkipInQuery(&q, crate);
  const f32 fraction = ChunkInstancesRayCast(crate->chunk, segment, kCrateClassMask, &q, nullptr);
  // The fraction must lie on the segment and the list must be non-empty, because results[0] is
  // read next.
  if (fraction >= 0.0f && fraction <= 1.0f && QueryCount(&q) != 0) {
    const u16 found = QueryCount(&q);
    // The lowest crate is found in a full pass of its own, since the results are not assumed to be
    // sorted by height.
    f32 lowest = Position(GuestPointer<InstanceContext>(results[0])).y;
    for (u16 i = 1; i < found; ++i) {
      const f32 y = Position(GuestPointer<InstanceContext>(results[i])).y;
      if (y < lowest) lowest = y;
    }
    for (u16 i = 0; i < found; ++i) {
      auto* other = GuestPointer<InstanceContext>(results[i]);
      // Only crates less than 0.5 above the lowest are set off: with heights 1.0, 1.4 and 2.0 the
      // first two fall and the third is left.
      if (!(Position(other).y < lowest + 0.5f)) continue;
      // The instance flag below is set even when the crate has no agent to start falling.
      if (ObjectInstanceContextType2* agent = CrateAgent(other)) CrateStartFalling(agent);
      other->flags |= kFalling;
    }
  }
  // Runs even if nothing was found above. The agent is non-null here, because the acting instance
  // came from it.
  NotifyInstancesAround(runner->agent, 0.0f);
}

void Cmd522_TriggerAllFulmoCrates_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                          ExecutionState*) {
  InstanceContext* context = ActingInstance(runner);
  if (context == nullptr) return;
  u32 results[kChunkRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kChunkRoom);
  QueryChunkInstancesOfKinds(context->chunk, kCrateClassMask, &q);
  // The count is read once before any event is sent, so the loop bound stays fixed while the
  // crates react.
  const u16 found = QueryCount(&q);
  for (u16 i = 0; i < found; ++i) {
    ObjectInstanceContextType2* agent = CrateAgent(GuestPointer<InstanceContext>(results[i]));
    // The event carries no sender data; an instance matched by the mask but lacking an agent
    // record is passed over.
    if (agent != nullptr) ExecuteEvent(&agent->common.base, kCrateEvent, nullptr, 0, 0);
  }
}

// These commands register their own execute, because each needs the runner to find the acting
// instance; 519 and 522 take no tokens and so name no parser.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd512_CreateCrateContents, &Cmd512_CreateCrateContents_Execute,
                             &Cmd512_CreateCrateContents_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd518_SetCrate, &Cmd518_SetCrate_Execute,
                             &Cmd518_SetCrate_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd519_TriggerBalancedCrateFalling,
                             &Cmd519_TriggerBalancedCrateFalling_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd522_TriggerAllFulmoCrates, &Cmd522_TriggerAllFulmoCrates_Execute);
