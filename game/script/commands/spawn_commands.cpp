// The commands that create instances while the level runs: the resident agent spawned from a
// script (placed and turned as its spawn word asks, then tied to its spawner), the destroying of
// spawned attachments, and the spring whose agent end may be a spawned body. Every spawn, made or
// not, leaves the factory's persistent-slot request cleared and its spawn value 0xFF. A key point
// that is missing makes no spring.
#include "game/agents/focus.h"
#include "game/agents/key_points.h"
#include "game/agents/target_designator.h"
#include "game/animation/model_joints.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/slot_table.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/chunk_table.h"
#include "game/objects/instance_factory.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/key_path.h"
#include "game/script/tagged_value.h"

namespace {

using spatial::Position;

// Cleared on a spring's body when bit 23 of the spring word is set.
constexpr u32 kContextCollidable = 0x10u;
// Spawn word bit 49 sets this flag on the new instance and bit 50 clears it.
constexpr u32 kContextPicked = 0x100u;
constexpr u32 kNoObject = 0xFFFF;
// An event id of 0xFFFF in the low half of the spawn word posts nothing.
constexpr u16 kNoEvent = 0xFFFF;

bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }
// The one being shifted is 64 bits wide because the spawn word's options run past bit 31, where a
// 32-bit shift is undefined.
bool Set64(u64 word, u32 bit) { return (word & (u64{1} << bit)) != 0; }

// The anchor W; false when the focus object it needs is missing or is the agent.
bool Anchor(ScriptCommand* command, BehaviourRunner* runner, Vector4* w, InstanceContext** t) {
  Agent* agent = AgentOf(runner);
  const u32 bits = Payload<u32>(command, 48);
  const Vector4* offset = &Payload<Vector4>(command, 32);
  *t = nullptr;
  // With bit 21 clear the low four bits name the space, and *t stays null, which tells the caller
  // that W is a fixed point and not tied to an instance.
  if (!Set(bits, 21)) {
    DesignatedPosition(w, bits & 0xFu, runner, offset, kNoDesignator, kNoDesignator);
    return true;
  }
  InstanceContext* focus = FocusObject(agent);
  if (focus == nullptr || focus == AgentContext(agent)) return false;
  // This call comes first because the next line reads the place's matrix.
  RotateAndTranslate(focus->place);
  MultiplyMatrixByVector(&focus->place->matrix, offset, w);
  *t = focus;
  // W is the world position of the offset here. The caller needs that form only to measure the
  // rest length and then swaps in the local offset.
  return true;
}

// The agent's end E; false when its key point is missing.
bool AgentEnd(ScriptCommand* command, InstanceContext* self, Vector4* e) {
  const u32 bits = Payload<u32>(command, 48);
  const u8 slot = Payload<u8>(command, 53);
  // A null offset means bit 20 is clear, and E is then the bare key point or the bare agent
  // position.
  const Vector4* offset = Set(bits, 20) ? &Payload<Vector4>(command, 16) : nullptr;
  if (slot != kNoSlot) return KeyPointPosition(self, slot, e, offset);
  *e = Position(self);
  if (offset != nullptr) {
    RotateAndTranslate(self->place);
    // Only the rotation rows are applied, because E already holds the agent's position. An offset
    // of (1, 0, 0) adds (m[0], m[1], m[2]).
    const f32* m = self->place->matrix.m;
    e->x = e->x + (offset->x * m[0] + offset->y * m[4] + offset->z * m[8]);
    e->y = e->y + (offset->x * m[1] + offset->y * m[5] + offset->z * m[9]);
    e->z = e->z + (offset->x * m[2] + offset->y * m[6] + offset->z * m[10]);
  }
  return true;
}

// The spring's body: object `id` at E in the agent's chunk, made through the instance factory with
// the spawn request options; 0 when none was made.
InstanceContext* SpringBody(Agent* agent, u32 id, const Vector4& e) {
  GameResourceManager* factory = GameFactory();
  if (factory == nullptr) return nullptr;
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  // An agent without a linked record searches with chunk id 0xFFFF. The chunk that results may be
  // null and is handed to the factory as it is.
  const u16 chunk_id = agent->prototype.linked_record != 0
                           ? *GuestPointer<u16>(agent->prototype.linked_record + 20)
                           : 0xFFFF;
  ChunkEntry* chunk = table != nullptr ? FindChunkEntryById(table, chunk_id) : nullptr;
  // The factory keeps these options between calls, so they are set before CreateInstance and not
  // left to whatever an earlier spawn asked for.
  UseRecordProperties(factory);
  ClearRequestBit1(factory);
  RequestSpawnedSlot(factory);
  CancelPersistentFlagSlots(factory);
  factory->set_mask = 0;
  const s32 angles[3] = {0, 0, 0};
  return CreateInstance(factory, chunk, static_cast<u16>(id), &e, angles);
}


// Accepts a null node, so callers can pass a lookup's result straight in and test only the record.
ObjectInstanceContextBase* RecordOfNode(Agent* node) {
  return node != nullptr ? GuestPointer<ObjectInstanceContextBase>(node->prototype.linked_record)
                         : nullptr;
}

// The spawn's three Euler angles by bit 35 and the space.
void SpawnAngles(Agent* agent, u64 word, s32* a) {
  a[0] = a[1] = a[2] = 0;
  // Five bits, 24 to 28, the same field Place reads for the position's space.
  const u32 space = static_cast<u32>(word >> 24) & 0x1Fu;
  // With bit 35 set, space 1 reads the current placement's rotation. Space 1 without a placement
  // keeps the zeros, as does any other space but 2. Space 2, or bit 35 clear, falls through to the
  // agent's own rotation.
  if (Set64(word, 35) && space != 2) {
    CharacterPlacement* spawn = agent->prototype.current_placement;
    if (space == 1 && spawn != nullptr) FUN_0018ded0(&spawn->rotation, &a[0], &a[1], &a[2]);
    return;
  }
  ObjectPlace* place = AgentContext(agent)->place;
  // When the matrix is the newer form, the rotation is stale and is rebuilt from it before being
  // read. Both flags are then cleared because the two forms agree again.
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  FUN_0018ded0(&place->rotation, &a[0], &a[1], &a[2]);
}

void SpawnOptions(GameResourceManager* f, u64 word, u32 variant) {
  UseRecordProperties(f);
  ClearRequestBit1(f);
  RequestSpawnedSlot(f);
  // Both branches write the request, so an earlier spawn's choice can't leak into this one.
  if (Set64(word, 39)) {
    RequestPersistentFlagSlots(f);
  } else {
    CancelPersistentFlagSlots(f);
  }
  f->set_mask = 0;
  // Without bit 47 the spawn value is not touched here. Execute puts it back to kNoSpawnValue
  // after its spawn, which is what the next one starts from.
  if (Set64(word, 47)) SetSpawnValue(f, variant);
}

// Carries one spawn from Execute, which picks the chunk, template, id and angles, to Place, which
// may still replace the angles with a joint's.
struct Spawn {
  GameResourceManager* factory;
  ChunkEntry* chunk;
  InstanceContext* source;  // the template, 0 none
  u16 id;
  s32 angles[3];
};

// The new instance placed by the spawn word (0 when none was made).
InstanceContext* Place(ScriptCommand* command, BehaviourRunner* runner, Spawn* s) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  const u64 word = Payload<u64>(command, 40);
  const u32 key = static_cast<u32>(word >> 16) & 0xFFu;
  Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
  // Bit 31 spawns at the agent's position and ties the instance to the agent's record under the
  // key. This path returns early, so the designator, the offset, the template and bit 32 play no
  // part in it.
  if (Set64(word, 31)) {
    p = Position(self);
    InstanceContext* made = CreateInstance(s->factory, s->chunk, s->id, &p, s->angles);
    if (made == nullptr) return nullptr;
    if (ObjectInstanceContextBase* x = RecordOfNode(agent)) {
      AttachToObjectContext(x, made, 1, key, nullptr);
    }
    // Each context holds its own partner field, so the pair is written in both directions.
    made->collision.skip_partner = GuestAddress(self);
    self->collision.skip_partner = GuestAddress(made);
    return made;
  }
  // The first set bit wins in the order 34, 33, 48. A word with 33 and 48 both set gives 252, and
  // with none set the record's byte is used.
  const u32 designator = Set64(word, 34)   ? 251u
                         : Set64(word, 33) ? 252u
                         : Set64(word, 48) ? 246u
                                           : Payload<u8>(command, 38);
  const Vector4* offset = Set64(word, 30) ? &Payload<Vector4>(command, 16) : nullptr;
  if (key == kNoSlot) {
    DesignatedPosition(&p, static_cast<u32>(word >> 24) & 0x1Fu, runner, offset, designator,
                 kNoDesignator);
  } else {
    // A key point's joint, when it has a matrix, overrides the angles SpawnAngles chose. Without a
    // joint those angles stand.
    const u32 joint = ModelJointForSlot(self, key);
    Matrix4x4* m = joint != 0 ? JointWorldMatrix(joint) : nullptr;
    if (m != nullptr) FUN_00185910(m, &s->angles[0], &s->angles[1], &s->angles[2]);
    KeyPointPosition(self, key, &p, offset);
  }
  // Bits 36 and 40 go through the template spawn. The rest use a plain create with the same chunk,
  // id, position and angles.
  InstanceContext* made =
      s->source != nullptr || Set64(word, 36) || Set64(word, 40)
          ? SpawnFromTemplateContext(s->factory, s->chunk, s->source, s->id, &p, s->angles, 0)
          : CreateInstance(s->factory, s->chunk, s->id, &p, s->angles);
  if (made != nullptr && Set64(word, 32)) {
    if (AttachmentNode* n = AttachmentsOf(self)) AddLinkedInstance(n, made, 0);
  }
  return made;
}

// The ties of step 11 that need the new agent node.
void TieAgents(ScriptCommand* command, Agent* agent, Agent* made) {
  const u64 word = Payload<u64>(command, 40);
  const u8 update = Payload<u8>(command, 39);
  // A zero byte keeps the allowance the new agent was made with.
  if (update != 0) made->prototype.base.activity_allowance = SquaredByte(update);
  if (Set64(word, 42)) made->agent_ref1 = AgentRef1(agent);
  if (Set64(word, 43)) made->agent_ref2 = AgentRef2(agent, true);
  if (Set64(word, 44)) {
    // The focus and the bit that tells its kind travel together. The old kind bits are cleared
    // first, so the new agent never keeps a kind that belongs to another focus. If the spawner has
    // both bits, the instance kind wins.
    made->prototype.focus = agent->prototype.focus;
    const u32 f = agent->prototype.flags;
    const u32 bit = (f & kAgentFocusInstance) != 0 ? kAgentFocusInstance
                    : (f & kAgentFocusPosition) != 0 ? kAgentFocusPosition
                                                     : 0u;
    made->prototype.flags = (made->prototype.flags & ~kAgentFocusBits) | bit;
  }
  if (Set64(word, 45) && HasFocusPosition(agent)) StoreFocusPosition(made, agent->player_position);
}

// Bits 51 and 52: a new agent that passes the agent check takes the spawner's keys (with the key
// window and its flags) and its sub-paths (with the path direction and parameter). Either side
// without a key path copies nothing.
void CopyKeyPathSettings(u64 word, Agent* agent, Agent* made) {
  if (!Set64(word, 51) && !Set64(word, 52)) return;
  if (ObjectNodeMotionActive(&made->prototype.base) == 0) return;
  // Checked once for both bits, since either copy needs a path on each side.
  if (made->key_path == nullptr || agent->key_path == nullptr) return;
  if (Set64(word, 51)) CopyKeys(made->key_path, agent->key_path);
  if (Set64(word, 52)) CopySubPaths(made->key_path, agent->key_path);
}

}  // namespace

// Bit 40 without an agent reference 2 spawns nothing; bit 35 with a space other than 0, 1 and 2
// turns by (0, 0, 0).
void Cmd8_SpawnResidentAgent_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  GameResourceManager* factory = GameFactory();
  // Nothing has been asked of the factory yet, so this exit has no request to undo.
  if (factory == nullptr) return;
  const u64 word = Payload<u64>(command, 40);
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManager());
  Spawn s{factory, table != nullptr ? GetChunkMetaFromInstanceContext(table, self) : nullptr,
          nullptr, Payload<u16>(command, 36), {0, 0, 0}};
  InstancePropsHolderBase* props = PacketProperties(&agent->prototype.base);
  // Read before the spawn and written to the new node as the last tie.
  const u8 group = agent->prototype.byte_8c;
  const s32 tagged = Set64(word, 47) ? GetTaggedInt(&Payload<u32>(command, 32), props) : 0;
  // Only the low byte survives: a tagged value of 300 becomes 44.
  const u32 variant = static_cast<u32>(tagged) & 0xFFu;
  bool go = true;
  // Bit 36 copies the agent itself and wins over bit 40, which copies agent reference 2. Both
  // replace the id from the record with the template's object id.
  if (Set64(word, 36)) {
    ObjectInstanceContextBase* x = RecordOfNode(agent);
    s.id = x != nullptr ? x->object_id : 0xFFFF;
    s.source = self;
  } else if (Set64(word, 40)) {
    s.source = AgentRef2(agent, true);
    ObjectInstanceContextBase* x = RecordOfNode(ObjectNodeOf(s.source));
    // Without a record there is no object id to spawn, so Place is skipped while the clean-up at
    // the end still runs.
    go = x != nullptr;
    if (go) s.id = x->object_id;
  }
  // Keeps 15 bits: 0x8005 becomes 5, and the 0xFFFF of an agent without a record becomes 0x7FFF.
  s.id &= 0x7FFFu;
  SpawnAngles(agent, word, s.angles);
  SpawnOptions(factory, word, variant);
  InstanceContext* made = go ? Place(command, runner, &s) : nullptr;
  if (made != nullptr) {
    auto* slots = GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable());
    // The slot is signed and can be -1, so both ends are checked before it indexes the table.
    if (made->slot >= 0 && made->slot < static_cast<s32>(kContextSlots) && slots != nullptr) {
      slots->entries[made->slot].word = GuestAddress(self);
    }
    // May be null. The ties below that write to the node test for it, while those on the context
    // go ahead without it.
    Agent* node = ObjectNodeOf(made);
    if (ObjectInstanceContextBase* x = RecordOfNode(node)) {
      // With bit 39 the new record shares the spawner's flag slot, stored before the default
      // starter is queued.
      if (Set64(word, 39)) {
        if (ObjectInstanceContextBase* own = RecordOfNode(agent)) x->flag_slot = own->flag_slot;
      }
      QueueDefaultStarter(x);
    }
    // The reverse of bit 32: here the agent goes into the new instance's links.
    if (Set64(word, 41)) {
      if (AttachmentNode* n = AttachmentsOf(made)) AddLinkedInstance(n, self, 0);
    }
    const u16 event = static_cast<u16>(word);
    if (event != kNoEvent) {
      if (TriggerEventCaller* e = NewTriggerEvent(event, self, kInstanceNodeClasses)) {
        PostEvent(&e->head, made);
      }
    }
    // Clears kContextCollidable (0x10) together with bit 0x08.
    if (Set64(word, 29)) made->flags &= ~0x18u;
    if (Set64(word, 49)) made->flags |= kContextPicked;
    // Tested after bit 49, so a word with both bits set ends with the flag clear.
    if (Set64(word, 50)) made->flags &= ~kContextPicked;
    // Must stay ahead of bits 37 and 38 below. They point the spawner's focus and reference 2 at
    // the new instance, and copying after that would make the new agent refer to itself.
    if (node != nullptr) TieAgents(command, agent, node);
    if (Set64(word, 37)) SetFocusObject(agent, made);
    if (Set64(word, 38)) agent->agent_ref2 = made;
    if (Set64(word, 46)) {
      AttachmentNode* own = AttachmentsOfContext(self);
      AttachmentNode* theirs = own != nullptr ? AttachmentsOf(made) : nullptr;
      if (theirs != nullptr) CopyLinkedInstances(theirs, own);
    }
    if (node != nullptr) CopyKeyPathSettings(word, agent, node);
    if (node != nullptr) node->prototype.byte_8c = group;
  }
  // SpawnOptions has changed the shared factory even when no instance came out, so the reset is
  // outside the test above.
  CancelPersistentFlagSlots(factory);
  SetSpawnValue(factory, kNoSpawnValue);
}
QR_RETAIL_PORT(0x21F830, Cmd8_SpawnResidentAgent_Execute);
QR_CLASS_TABLE(Cmd8_SpawnResidentAgent, qr::guest::kCmd8_SpawnResidentAgentMethods,
               (CommandSlots<&SpawnResidentAgentCommand_dtor, &Cmd8_SpawnResidentAgent_GetSize,
                             &Cmd8_SpawnResidentAgent_Execute>::kSlots));

void Cmd75_DestroySpawnedAttachment_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  AttachmentNode* n = AttachmentsOfContext(AgentContext(AgentOf(runner)));
  if (n == nullptr) return;
  const u32 w = Payload<u32>(command, 12);
  const u32 slot = w & 0xFFu;
  // No slot with bit 8 set destroys the spawned links as a group. Without bit 8 the same slot
  // value means one unslotted object.
  if (slot == kNoSlot && Set(w, 8)) {
    DestroySpawnedLinkedInstances(n, 1);
    return;
  }
  if (n->links == nullptr) return;
  InstanceContext* o =
      slot == kNoSlot ? GetUnslottedObject(n->links) : GetObjectInSlot(n->links, slot);
  // An instance with slot -1 is left alone, and so is its link, because this return comes before
  // the drop.
  if (o == nullptr || o->slot == -1) return;
  // Fetched before the instance is deactivated and used after it.
  Agent* node = ObjectNodeOf(o);
  // The link is dropped before the deactivate call, so the agent no longer lists the instance when
  // that call runs.
  if (slot == kNoSlot) {
    DropUnslottedObject(n);
  } else {
    DropObjectInSlot(n, slot, 0);
  }
  CallClassTableAt(o, offsetof(InstanceContext, table), context_slot::kDeactivate);
  if (node != nullptr) ObjectNodeRemoved(&node->prototype.base);
}
QR_RETAIL_PORT(0x2204D8, Cmd75_DestroySpawnedAttachment_Execute);
QR_COMMAND_CLASS_TABLE(Cmd75_DestroySpawnedAttachment, Cmd75_DestroySpawnedAttachment_Execute);

void Cmd80_AttachSpring_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  AttachmentNode* a = AttachmentsOf(self);
  if (a == nullptr) return;
  Vector4 w{0.0f, 0.0f, 0.0f, 1.0f};
  InstanceContext* t = nullptr;
  if (!Anchor(command, runner, &w, &t)) return;
  Vector4 e{0.0f, 0.0f, 0.0f, 1.0f};
  // Both ends are settled before SpringBody runs, so a missing point leaves no stray body behind.
  if (!AgentEnd(command, self, &e)) return;
  const u32 bits = Payload<u32>(command, 48);
  // Without bit 22 the spring starts at rest, at the present distance between its ends: E (0, 0,
  // 0) and W (3, 0, 4) give 5. This needs W in world space, so it comes before the swap below.
  const f32 rest = Set(bits, 22) ? Payload<f32>(command, 64)
                                 : gm::Sqrt(gm::DistanceSquared3(e, w));
  // With a focus instance the link takes the local offset and the instance, in place of the world
  // point.
  if (t != nullptr) w = Payload<Vector4>(command, 32);
  // Bits 4 to 19: a word of 0x12345 gives id 0x1234.
  const u32 id = (bits >> 4) & 0xFFFFu;
  InstanceContext* body = id != kNoObject ? SpringBody(agent, id, e) : nullptr;
  const Vector4* offset = Set(bits, 20) ? &Payload<Vector4>(command, 16) : nullptr;
  AttachSpringLink(a, self, &w, Payload<u8>(command, 53), offset, body, t,
                   Payload<f32>(command, 56), Payload<f32>(command, 60), rest,
                   Payload<u8>(command, 52));
  // Applied once the link is attached, and only to a spawned body, never to the agent.
  if (body != nullptr && Set(bits, 23)) body->flags &= ~kContextCollidable;
}
QR_COMMAND_CLASS_TABLE(Cmd80_AttachSpring, Cmd80_AttachSpring_Execute);

