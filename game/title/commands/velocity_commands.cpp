// The velocity, circling and warp commands. Floats are computed in the order of the game's code.
#include "game/title/commands/velocity_commands.h"

#include "game/agents/packet_node.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_contexts.h"
#include "game/platform/eabi.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_link.h"
#include "game/world/load_wall.h"
#include "game/world/placement_query.h"

namespace {

namespace cs = character_slots;
namespace tc = title_conditions;

// Velocities are handed to the agent itself (526), to one receiver or whatever a ray hits (523),
// or to the body its character holds (580). 523 and 526 share a payload layout and end in
// ApplyVelocity, which works out the velocity from the giver's properties and delivers it through
// the receiver's class table. Parsing collects marks in word +40, and 523 reads them to choose
// between one receiver and a sweep. 578 steps a counter by how the lead character moves around the
// agent, and 600 puts the agent at the load wall of a link to the player's chunk.
constexpr u16 kKeyword = 0xFFFF;
constexpr u32 kAgentTable = 64;         // an Agent's class table
constexpr u32 kTakeVelocitySlot = 21;   // (velocity, giver) with the gravity as float argument
constexpr u32 kPropsWord = 12;          // an Agent's property holder
constexpr f32 kStill = 5e-5f;
constexpr u32 kVelocityGiven = 1u, kDisplacementGiven = 2u, kExtraGiven = 4u, kSweep = 8u;
constexpr u32 kSweepRoom = 32;
constexpr u32 kSweepNodeClasses = 0x0010B000u;  // classes 12, 13, 15 and 20
constexpr u32 kCounters = 1000;
constexpr u32 kObjectRecord = 132;      // agent node: the record of the per-object counters
constexpr u32 kObjectCounters = 24;
constexpr u32 kObjectCounterBytes = 40;  // the record's counter bytes, +24 to +63
constexpr u32 kLinkWarps = 4u;           // link byte +2: bit 2
constexpr u32 kHeldBody = 300;           // object node: its body
constexpr u32 kLinkTarget = 176;         // agent node: f32 x, y, z, w of the warp target

f32 Abs(f32 v) { return v < 0.0f ? -v : v; }

// The Agent of the instance's main object node, 0 without one.
u32 MainAgent(InstanceContext* instance) {
  GameNode* node = instance != nullptr ? AgentNodeOf(instance) : nullptr;
  return node != nullptr ? tc::Word(GuestAddress(node), cs::kMainAgent) : 0;
}

Vector4* Position(InstanceContext* instance) { return &FUN_0019ab68(instance->place)->position; }

f32 Value(ScriptCommand* command, u32 offset, const InstancePropsHolderBase* holder) {
  return GetTaggedFloat(&Payload<TaggedValue>(command, offset), holder);
}

// Calls slot 21 of the receiver's class table. Entries are 8 bytes, so this one is at table + 168,
// and its signed adjust is added to the agent's address to form the object argument. The registers
// are cleared first, so those not filled here are passed as 0.
void TakeVelocity(u32 agent, const Vector4* v, InstanceContext* giver, f32 gravity) {
  const u32 table = tc::Word(agent, kAgentTable);
  const ClassEntry* entry = GuestPointer<const ClassEntry>(table + 8 * kTakeVelocitySlot);
  EabiRegisters regs;
  memset(&regs, 0, sizeof regs);
  regs.floats[0] = gravity;
  regs.ints[0] = agent + static_cast<u32>(static_cast<s32>(entry->adjust));
  regs.ints[1] = GuestAddress(v);
  regs.ints[2] = GuestAddress(giver);
  CallEabiTrampoline(entry->function, GuestAddress(regs.ints), GuestAddress(regs.floats));
}

void ParseTagged(ScriptCommand* command, const ScriptToken* t, u32 offset, u32 mark) {
  ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, offset));
  Payload<u32>(command, 40) |= mark;
}

}  // namespace

// Tagged values are resolved with the giver's property holder, also when the receiver is another
// instance. If either side has no main agent nothing happens, which covers null instances too.
void ApplyVelocity(ScriptCommand* command, InstanceContext* giver, InstanceContext* receiver) {
  const u32 giver_agent = MainAgent(giver);
  const u32 receiver_agent = MainAgent(receiver);
  if (giver_agent == 0 || receiver_agent == 0) return;
  const auto* holder =
      GuestPointer<const InstancePropsHolderBase>(tc::Word(giver_agent, kPropsWord));
  const f32 s = Value(command, 12, holder);
  const f32 dx = Value(command, 28, holder), dy = Value(command, 32, holder),
            dz = Value(command, 36, holder);
  Vector4 v;
  const bool still = Abs(dx) <= kStill && Abs(dy) <= kStill && Abs(dz) <= kStill;
  // The arc needs positive gravity and an upward displacement, or the root could be of a negative
  // number and the divisions by zero. Otherwise the plain velocity at +16 to +24 is used.
  if (still || !(s > 0.0f && dy > 0.0f)) {
    v = Vector4{Value(command, 16, holder), Value(command, 20, holder), Value(command, 24, holder),
                1.0f};
  } else {
    // Aims the top of the arc at the displacement: vy is the launch speed that rises dy under
    // gravity s, and t is the time to get there. For s 10, dy 20 and dx 4, vy is 20, t is 2 and
    // the x speed is 2.
    const f32 vy = __builtin_sqrtf(2.0f * s * dy);
    const f32 t = vy / s;
    v = Vector4{dx / t, vy, dz / t, 1.0f};
  }
  v.w = 1.0f;
  TakeVelocity(receiver_agent, &v, giver, s);
}
QR_RETAIL_PORT(0x10C570, ApplyVelocity);

// Keys 73 to 75 fill the velocity at +16 to +24, keys 76 to 78 the displacement at +28 to +36, and
// 106 the gravity at +12, which leaves no mark.
void ApplyVelocityToSelfCommand_ParseToken(ScriptCommand* command, const ScriptToken* t) {
  if (t->key >= 73 && t->key <= 75)
    ParseTagged(command, t, 16 + 4 * (t->key - 73u), kVelocityGiven);
  if (t->key >= 76 && t->key <= 78)
    ParseTagged(command, t, 28 + 4 * (t->key - 76u), kDisplacementGiven);
  if (t->key == 106) ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 12));
  if (t->key == kKeyword && t->value == 172) Payload<u32>(command, 40) |= kSweep;
}
QR_RETAIL_PORT(0x10C758, ApplyVelocityToSelfCommand_ParseToken);

// Handles the receiver (+56) and keys 70 to 72 (+44 to +52) itself and hands the rest to the
// parser of the self command, so a change there affects both commands.
void ApplyVelocityCommand_ParseToken(ScriptCommand* command, const ScriptToken* t) {
  if (t->key == 6) {
    Payload<u32>(command, 56) = t->value;
  } else if (t->key >= 70 && t->key <= 72) {
    ParseTagged(command, t, 44 + 4 * (t->key - 70u), kExtraGiven);
  } else {
    ApplyVelocityToSelfCommand_ParseToken(command, t);
  }
}
QR_RETAIL_PORT(0x11EFB8, ApplyVelocityCommand_ParseToken);

void Cmd526_ApplyVelocityToSelf_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  InstanceContext* agent = cs::AgentInstance(runner);
  ApplyVelocity(command, agent, agent);
}

void Cmd523_ApplyVelocity_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  InstanceContext* agent = cs::AgentInstance(runner);
  if (agent == nullptr) return;
  // With neither mark there is a single receiver, looked up from the word at +56.
  if ((Payload<u32>(command, 40) & (kExtraGiven | kSweep)) == 0) {
    InstanceContext* receiver = BehaviourRunner::InstanceOf(runner, Payload<u32>(command, 56));
    if (receiver != nullptr) {
      ApplyVelocity(command, agent, receiver);
    }
    return;
  }
  if (agent->chunk == nullptr) return;
  const InstancePropsHolderBase* holder = PacketProperties(runner->agent);
  const Vector4 p = *Position(agent);
  // The displacement serves as the ray here, starting at the agent, and ApplyVelocity reads it
  // again as the arc for each instance hit.
  const Vector4 segment[2] = {
      p, Vector4{p.x + Value(command, 28, holder), p.y + Value(command, 32, holder),
                 p.z + Value(command, 36, holder), p.w}};
  u32 results[kSweepRoom];
  PlacementQuery query;
  InitGatherQuery(&query, results, kSweepRoom);
  // Keeps the agent out of its own results; the query has to be initialised first.
  SkipInQuery(&query, agent);
  if (ChunkInstancesRayCast(agent->chunk, segment, kSweepNodeClasses, &query, nullptr) == 0.0f)
    return;
  // Cut to the size of the results array, so the loop cannot read past its 32 entries.
  const u32 count = query.count < kSweepRoom ? query.count : kSweepRoom;
  for (u32 i = 0; i < count; ++i) {
    ApplyVelocity(command, agent, GuestPointer<InstanceContext>(results[i]));
  }
}

void Cmd580_ApplyVelocityToHeldBody_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* agent = cs::AgentInstance(runner);
  const u32 character = cs::CharacterAgent(agent);
  InstanceContext* held = tc::Target(tc::Word(character, tc::kCharacterHeld));
  GameNode* node = held != nullptr ? PacketNodeOf(held) : nullptr;
  if (node == nullptr) return;
  const u32 node_address = GuestAddress(node);
  auto* body = GuestPointer<ObjectRigidBody>(tc::Word(node_address, kHeldBody));
  if (body == nullptr) return;
  FollowNodeOwnMotionBlock(node);
  // The payload vector is given in the agent's own axes and goes through its place matrix.
  // RotateAndTranslate works on that place, so it has to come before the matrix is used.
  const Vector4 local = Payload<Vector4>(command, 16);
  RotateAndTranslate(agent->place);
  Vector4 v;
  TransformVector_(&agent->place->matrix, &local, &v);
  const Vector4 p{tc::Float(node_address, 32), tc::Float(node_address, 36),
                  tc::Float(node_address, 40), 1.0f};
  PushRigidBody(body, &v, &p);
}
void Cmd580_ApplyVelocityToHeldBody_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Defaults go in before the tokens, so an axis the script leaves out keeps its default. +28 is
  // the w of the vector at +16.
  Payload<Vector4>(command, 16) = *GuestPointer<Vector4>(qr::guest::kDefaultBbox);
  Payload<f32>(command, 28) = 1.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key >= 73 && t->key <= 75) Payload<u32>(command, 16 + 4 * (t->key - 73u)) = t->value;
  });
}

// Measures how the lead character circles the agent. The velocity is projected on a horizontal
// axis at right angles to the line from lead to agent, and the speed along it becomes a step of 1,
// 0 or -1 for one counter.
void Cmd578_CharacterOp578_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  InstanceContext* lead = cs::CharacterInSlot(cs::LeadIndex());
  InstanceContext* agent = cs::AgentInstance(runner);
  const u32 character = cs::CharacterAgent(lead);
  if (character == 0 || agent == nullptr) return;
  Vector4 u;
  // While the character has a ride, the ride's velocity is used in place of its own.
  if (const u32 ride = tc::Word(character, cs::kRide)) {
    CallClassTableAt(GuestPointer<void>(ride), tc::kRideTableWord, tc::kRideVelocitySlot, &u);
  } else {
    u = *GuestPointer<Vector4>(character + tc::kCharacterVelocity);
  }
  const Vector4 lp = *Position(lead);
  const Vector4 ap = *Position(agent);
  Vector4 n{ap.x - lp.x, 0.0f, ap.z - lp.z, 0.0f};
  const f32 r = RSQRT_n32(&n, gm::Bits(0x312BCC76u));  // 2.4999998e-9
  n = Vector4{n.x * r, n.y * r, n.z * r, n.w};
  const Vector4 g = GuestPointer<Vector4>(qr::guest::kUnitAxes)[1];  // the world's up axis
  const u32 payload = Payload<u32>(command, 12);
  // Swapping the operands of the cross product reverses its sign, so bit 17 selects the other
  // circling direction. With up (0, 1, 0) and n (0, 0, 1) the side axis is (1, 0, 0); with bit 17
  // set it is (-1, 0, 0).
  const Vector4& a = (payload & (1u << 17)) == 0 ? g : n;
  const Vector4& b = (payload & (1u << 17)) == 0 ? n : g;
  const Vector4 side{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
  const f32 m = (side.x * u.x + side.y * u.y) + side.z * u.z;
  // Speeds from 1 to 5 give no step. Below 1 the counter goes down, which includes standing still
  // and circling the other way: 6 gives 1, 3 gives 0 and -6 gives -1.
  const s32 step = m > 5.0f ? 1 : (m < 1.0f ? -1 : 0);
  const u32 counter = payload & 0xFFFFu;
  // Bit 16 chooses a byte counter in the agent's own object record, held within 0 to 255 instead
  // of wrapping. Otherwise the index names a game counter below 1000, reached through the chunk
  // table.
  if ((payload & (1u << 16)) != 0) {
    u8* byte = counter < kObjectCounterBytes
                   ? GuestPointer<u8>(tc::Word(GuestAddress(runner->agent), kObjectRecord))
                   : nullptr;
    if (byte == nullptr) return;
    byte += kObjectCounters + counter;
    const s32 sum = static_cast<s32>(*byte) + step;
    *byte = static_cast<u8>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
  } else if (counter < kCounters) {
    if (auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager())) {
      AddToGameCounter(table, static_cast<s32>(counter), step);
    }
  }
}
void Cmd578_CharacterOp578_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    u32& payload = Payload<u32>(command, 12);
    if (t->key == 178) payload = (payload & ~0xFFFFu) | (t->value & 0xFFFFu) | (1u << 16);
    if (t->key == 110) payload = (payload & ~0xFFFFu) | (t->value & 0xFFFFu);
    if (t->key == kKeyword && t->value == 163) payload |= 1u << 17;
    if (t->key == kKeyword && t->value == 164) payload &= ~(1u << 17);
  });
}

void Cmd600_WarpToChunkLinkTowardsPlayer_Execute(ScriptCommand*, TimeClock*,
                                                 BehaviourRunner* runner, ExecutionState*) {
  InstanceContext* agent = cs::AgentInstance(runner);
  InstanceContext* player = tc::PlayerByReference();
  if (cs::NodeOf(agent, cs::kCharacterNode) == nullptr || player == nullptr) return;
  Position(player);
  ChunkData* there = player->chunk;
  ChunkData* here = agent->chunk;
  if (there == here || here == nullptr) return;
  LinkView* link = FindLinkTo(here, there);
  if (link == nullptr || (tc::Byte(GuestAddress(link), 2) & kLinkWarps) == 0) return;
  const u32 wall = link->load_wall;
  Vector4 p;
  WallMiddle(GuestPointer<const LoadWall>(wall), &p);
  // Half of the wall's vector at +64 is added to its middle: a middle x of 10 and a vector x of 4
  // give 12.
  const Vector4 t{p.x + tc::Float(wall, 64) / 2.0f, p.y + tc::Float(wall, 68) / 2.0f,
                  p.z + tc::Float(wall, 72) / 2.0f, 1.0f};
  const Vector4* at = Position(agent);
  // The comparison is exact, so an agent already on the spot is not moved or flagged again. The
  // target is stored in its node at +176 in either case.
  if (at->x != t.x || at->y != t.y || at->z != t.z) {
    agent->place->position = t;
    agent->place->flags = (agent->place->flags & ~u64{5}) | kPlacePositionNewer;
    CreateContextRef(agent);
  }
  *GuestPointer<Vector4>(GuestAddress(runner->agent) + kLinkTarget) = t;
}

namespace {
// Slots for commands parsed one token at a time: ParseTokensByToken takes the whole-list slot and
// the command's own parser the single-token slot. Each set of arguments gets its own static table.
template <CommandDtor kDtor, CommandGetSize kGetSize, CommandExecute kExecute,
          CommandParseToken kParseToken>
struct ByTokenSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kCommandDestroySlot, 0, kDtor),
      QR_SLOT_METHOD(kCommandParseTokensSlot, 0, &ParseTokensByToken),
      QR_SLOT_METHOD(kCommandExecuteSlot, 0, kExecute),
      QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, &ScriptCommand_NoOp2),
      QR_SLOT_METHOD(kCommandGetSizeSlot, 0, kGetSize),
      QR_SLOT_METHOD(kCommandClassIdSlot, 0, &ScriptCommand_GetClassId_0x1806),
      QR_SLOT_METHOD(kCommandParseTokenSlot, 0, kParseToken),
  };
};
}  // namespace
QR_CLASS_TABLE(
    Cmd523_ApplyVelocity, qr::guest::kCmd523_ApplyVelocityMethods,
    (ByTokenSlots<&Cmd523_ApplyVelocity_Dtor, &Cmd523_ApplyVelocity_GetSize,
                  &Cmd523_ApplyVelocity_Execute, &ApplyVelocityCommand_ParseToken>::kSlots));
QR_CLASS_TABLE(Cmd526_ApplyVelocityToSelf, qr::guest::kCmd526_ApplyVelocityToSelfMethods,
               (ByTokenSlots<&Cmd526_ApplyVelocityToSelf_Dtor, &Cmd526_ApplyVelocityToSelf_GetSize,
                             &Cmd526_ApplyVelocityToSelf_Execute,
                             &ApplyVelocityToSelfCommand_ParseToken>::kSlots));
QR_TITLE_COMMAND_CLASS_TABLE(Cmd580_ApplyVelocityToHeldBody,
                             &Cmd580_ApplyVelocityToHeldBody_Execute,
                             &Cmd580_ApplyVelocityToHeldBody_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd578_CharacterOp578, &Cmd578_CharacterOp578_Execute,
                             &Cmd578_CharacterOp578_ParseTokens);
// No token parser is given, as the command reads nothing from its payload.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd600_WarpToChunkLinkTowardsPlayer,
                             &Cmd600_WarpToChunkLinkTowardsPlayer_Execute);
