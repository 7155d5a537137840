// The attachment, spring, release and force-volume commands: dropping and throwing what the agent
// holds, the unsupport over the focus, the request to be let go, turning with the holder, springs
// taken off, agent reference 2 released, and the force volume the agent stands in switched. A
// drop or throw by an agent whose context holds nothing does nothing; a throw with no horizontal
// distance or no speed lets the object go with no horizontal velocity (no division).
#include "game/agents/focus.h"
#include "game/agents/mover.h"
#include "game/agents/target_designator.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/object_instance_context.h"
#include "game/agents/agent_body.h"
#include "game/agents/node_effects.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/physics_world.h"
#include "game/platform/float.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/particle_helpers.h"
#include "game/script/tagged_value.h"
#include "game/world/placement_query.h"

namespace {

using spatial::Position;

// Links objects to agents and parts them again, and runs a few commands that act on the holder, on
// the surroundings or on a force volume. Each Execute function takes its agent from the runner,
// unpacks bit fields from the raw payload and works on instance contexts. A link is mirrored in
// shared state: the object has its attachment_parent and the attached flag, the holder a flag
// saying that it has attachments. Attaching sets these only once the link exists. Dropping and
// throwing undo the link first, then the marks, and only then give the object motion or send the
// event.
constexpr u32 kContextBusy = 0x100u;
constexpr u32 kContextReleaseNotice = 0x8000u;
constexpr u32 kContextUnsupported = 0x200u;
constexpr u32 kForceVolumeNodeClass = 7;
constexpr u32 kForceVolumeKindMask = 0x80u;
// Room for the results of a placement query, which is the size of the arrays handed to
// InitGatherQuery.
constexpr u32 kVolumeRoom = 32;
constexpr u16 kNoEvent = 0xFFFF;
// Horizontal distances up to this count as none, which keeps ArcVelocity from dividing by almost
// nothing.
constexpr f32 kFlatEps = 5e-5f;

// Takes a bit number, not a mask: Set(w, 3) tests 0x8.
bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }

// Callers test linked_record for 0 before they use the result.
void* RecordOf(Agent* node) { return GuestPointer<void>(node->prototype.linked_record); }

void Launch(Agent* node, Vector4* velocity, f32 gravity) {
  CallClassTableAt(node, GameNode::kTableWord, agent_slot::kLaunch, velocity, gravity);
}

// The trigger event `id` from `sender` to `receiver`; nothing for 0xFFFF or a full heap.
void SendTriggerEvent(u16 id, InstanceContext* sender, InstanceContext* receiver) {
  if (id == kNoEvent || receiver == nullptr) return;
  TriggerEventCaller* e = NewTriggerEvent(id, sender, kInstanceNodeClasses);
  if (e == nullptr) return;
  // The cutscene note needs both contexts. An event without a sender is still posted.
  if (sender != nullptr) NoteCutsceneAgent(sender, receiver);
  PostEvent(&e->head, receiver);
}

// The object let go by the holder's node: the unslotted link for slot 255, else the slot's.
InstanceContext* DropFrom(InstanceContext* holder, u32 slot) {
  AttachmentNode* n = AttachmentsOfContext(holder);
  if (n == nullptr) return nullptr;
  return slot == kNoSlot ? DropUnslottedObject(n) : DropObjectInSlot(n, slot, 0);
}

// Clears the object's side only. The holder's attachments flag is left to the caller, and the busy
// flag goes only when the command asks for it.
void Unhold(InstanceContext* o, bool busy_too) {
  o->attachment_parent = nullptr;
  o->flags &= ~(kContextAttached | (busy_too ? kContextBusy : 0u));
}

// The velocity that lands at `t` from `p` at horizontal speed `s` under gravity `g` (the arc's
// height from `g`); no horizontal distance or no speed gives (0, 0, 0, t.w).
Vector4 ArcVelocity(const Vector4& t, const Vector4& p, f32 s, f32 g) {
  const f32 dx = t.x - p.x;
  const f32 dz = t.z - p.z;
  const f32 d = gm::Sqrt(dx * dx + dz * dz);
  // The comparisons are negated so that a NaN distance or speed also ends here and never reaches
  // the divisions.
  if (!(d > kFlatEps) || !(s > 0.0f)) return Vector4{0.0f, 0.0f, 0.0f, t.w};
  // The flight time follows from the horizontal path, and the vertical speed is chosen to fit it.
  // With dx 6, dz 8, a rise of 1, speed 5 and gravity 10, d is 10 and the time 2, so the result is
  // (3, (2 * 10 + 1) / 2 = 10.5, 4). Check: 10.5 * 2 - 5 * 4 = 1.
  const f32 time = d / s;
  return Vector4{dx * (s / d), (time * (g * (time * 0.5f)) + (t.y - p.y)) / time, dz * (s / d),
                 t.w};
}

// The holder and the object of an attach (none: 0 for both).
void ChooseAttach(ScriptCommand* command, Agent* agent, InstanceContext** h, InstanceContext** o) {
  const u32 w = Payload<u32>(command, 12);
  InstanceContext* self = AgentContext(agent);
  *h = *o = nullptr;
  // Bits 17-20 pick an object the agent already has linked, and 15 means that bits 0-2 choose
  // instead. The index is checked against both the live count and the array size.
  const u32 entry = (w >> 17) & 0xFu;
  if (entry != 15) {
    AttachmentNode* n = AttachmentsOfContext(self);
    if (n == nullptr || entry >= LinkedCount(n) || entry >= kMaxLinked) return;
    *h = self;
    *o = n->linked[entry];
    return;
  }
  // In mode 0 bit 23 swaps the roles, so the agent itself is attached to its focus. Values above 2
  // leave both pointers null, and the attach command then stops.
  switch (w & 7u) {
    case 0: {
      InstanceContext* f = FocusObject(agent);
      *h = Set(w, 23) ? f : self;
      *o = Set(w, 23) ? self : f;
      return;
    }
    case 1:
      *h = self;
      *o = AgentRef1(agent);
      return;
    case 2:
      *h = self;
      *o = AgentRef2(agent, true);
      return;
    default:
      return;
  }
}

// The object leaves its own physics and motion: no dynamic body, modes of 9 and above made 1.
void TakeOffOwnMotion(Agent* node) {
  GameNode* base = &node->prototype.base;
  auto* record = base->owner != nullptr
                     ? AsObjectNode(base)->rigid_body
                     : nullptr;
  if (record != nullptr) {
    if (record->dynamic_body != 0) {
      // The body can be taken out of the table only while there is a physics world, but the
      // record's reference is cleared either way.
      if (PhysicsWorld* world = GamePhysicsWorld()) {
        RemoveBodyFromTable(world, GuestPointer<DynamicBody>(record->dynamic_body));
      }
      record->dynamic_body = 0;
    }
    u32 f = record->flags_f;
    // The body mode is compared in place, the collider mode after a shift by 4. A collider mode of
    // 10 is therefore written back as 0x10, which is mode 1.
    if ((f & kBodyModeMask) >= 9) f = (f & ~kBodyModeMask) | 1u;
    if (((f & kColliderModeMask) >> 4) >= 9) f = (f & ~kColliderModeMask) | 0x10u;
    record->flags_f = f;
    auto* owner = GuestPointer<Agent>(record->owner_node);
    // Tested before ClearQueuedMotion below, so an owner with motion still queued at this point
    // keeps its release notice.
    if (owner != nullptr && owner->queued_motion == 0 && AgentContext(owner) != nullptr) {
      AgentContext(owner)->flags &= ~kContextReleaseNotice;
    }
  }
  ClearNodeTrajectory(node);
  ClearQueuedMotion(node);
}

}  // namespace

// Resolves the point a throw aims at: bits 8-11 name the target, and bits 20-27 and 12-19 go along
// to the lookup. Offset and noise may both be null, and noise is added last, to the finished
// position.
Vector4 ArcTarget(BehaviourRunner* runner, u32 word, const Vector4* offset, const f32* noise) {
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  DesignatedPosition(&t, (word >> 8) & 0xFu, runner, offset, (word >> 20) & 0xFFu,
               (word >> 12) & 0xFFu);
  if (noise != nullptr) AddVectorNoise(&t, *noise, 1.0f, 1.0f, 1.0f);
  return t;
}

void Cmd47_AttachFocusObject_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* h = nullptr;
  InstanceContext* o = nullptr;
  ChooseAttach(command, agent, &h, &o);
  Agent* holder = ObjectNodeOf(h);
  Agent* object = ObjectNodeOf(o);
  // An object that is already attached is refused here, before any of its motion is touched.
  if (holder == nullptr || object == nullptr || (o->flags & kContextAttached) != 0) return;
  if (holder->prototype.linked_record == 0) return;
  // Done before the link is tried, so the object's own motion stays off even if the attach below
  // fails.
  if (AgentMayAct(object)) TakeOffOwnMotion(object);
  const u32 w = Payload<u32>(command, 12);
  Matrix4x4 transform;
  Matrix4x4* given = nullptr;
  // Bit 16 gives angles and a translation, bit 15 a translation alone. With neither, the attach
  // gets a null transform.
  if (Set(w, 15) || Set(w, 16)) {
    if (Set(w, 16)) {
      MatrixFromAngles(&transform, &Payload<s32>(command, 32), &Payload<s32>(command, 36),
                       &Payload<s32>(command, 40));
    } else {
      InitIdentityMatrix(&transform);
    }
    // The translation fills the last four matrix elements. It has to come after the matrix is
    // built, which would otherwise overwrite it.
    for (u32 i = 0; i < 4; ++i) transform.m[12 + i] = Payload<f32>(command, 16 + 4 * i);
    given = &transform;
  }
  auto* x = GuestPointer<ObjectInstanceContextBase>(holder->prototype.linked_record);
  if (AttachToObjectContext(x, o, 1, (w >> 3) & 0xFFu, given) == 0) return;
  h->flags |= kContextHasAttachments;
  // Each side names the other as its skip partner. A context has one such field, so a further
  // attach replaces the holder's earlier partner.
  o->collision.skip_partner = GuestAddress(h);
  h->collision.skip_partner = GuestAddress(o);
  o->attachment_parent = h;
  o->flags |= kContextAttached | (Set(w, 22) ? kContextBusy : 0u);
  // Kind 0 leaves the new link as the attach made it. The steps below work on the last link
  // created, so no other link may be made between the attach and here.
  const u32 kind = (w >> 11) & 0xFu;
  if (kind == 0 || AttachmentsOfContext(h) == nullptr) return;
  if (kind == 2) {
    auto* last = GuestPointer<AttachmentLink>(qr::guest::LastCreatedLink());
    if (last != nullptr) last->flags &= ~kLinkKindMask;
  }
  SetLastLinkMode(kind);
}
QR_COMMAND_CLASS_TABLE(Cmd47_AttachFocusObject, Cmd47_AttachFocusObject_Execute);

void Cmd48_DropAttachedObject_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  InstanceContext* h = AgentContext(AgentOf(runner));
  const u32 w = Payload<u32>(command, 12);
  const u32 mode = (w >> 24) & 7u;
  // An unknown mode ends the command before the drop, so the object stays attached.
  if ((h->flags & kContextHasAttachments) == 0 || mode > 3) return;
  InstanceContext* o = DropFrom(h, (w >> 16) & 0xFFu);
  if (o == nullptr) return;
  AttachmentNode* n = AttachmentsOfContext(h);
  // The holder keeps its flag until its last link is gone, because the object just dropped may not
  // have been the only one.
  if (n != nullptr && LinkedCount(n) == 0) h->flags &= ~kContextHasAttachments;
  Unhold(o, Set(w, 29));
  if (Agent* node = ObjectNodeOf(o)) {
    if ((o->flags & kContextReleaseNotice) != 0) {
      CallClassTableAt(node, GameNode::kTableWord, agent_slot::kNotifyDamage, GuestAddress(h),
                       0.1f);
    }
    // Modes 1 and 3 hand on the object's own velocity (zero without a mover).
    Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (ObjectNodeMover(&node->prototype.base) != nullptr) {
      GetMoverVelocity(&node->prototype.base, &v);
    }
    void* record = node->prototype.linked_record != 0 ? RecordOf(node) : nullptr;
    if (mode == 1) Launch(node, &v, -1.0f);
    if (mode == 2 && record != nullptr)
      CallClassTableAt(record, ObjectInstanceContextBase::kTableWord, agent_op::kUnsupport);
    // Mode 3 asks the object's record first: a non-zero answer leads to the unsupport call, while
    // a zero answer or a missing record launches the object as mode 1 does.
    if (mode == 3) {
      if (record != nullptr &&
          CallClassTableAt(record, ObjectInstanceContextBase::kTableWord, agent_op::kQuery) != 0) {
        CallClassTableAt(record, ObjectInstanceContextBase::kTableWord, agent_op::kUnsupport);
      } else {
        Launch(node, &v, -1.0f);
      }
    }
  }
  // The low 16 bits are the event id. The event goes out in every mode, even for an object without
  // a node.
  SendTriggerEvent(static_cast<u16>(w), h, o);
}
QR_COMMAND_CLASS_TABLE(Cmd48_DropAttachedObject, Cmd48_DropAttachedObject_Execute);

// A negative gravity word arcs with 30 and is handed on as read.
void Cmd49_ThrowAttachedObject_Execute(ScriptCommand* command, TimeClock*,
                                       BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* h = AgentContext(agent);
  const u32 w = Payload<u32>(command, 12);
  if ((h->flags & kContextHasAttachments) == 0) return;
  InstanceContext* o = DropFrom(h, w & 0xFFu);
  if (o == nullptr) return;
  h->flags &= ~kContextHasAttachments;
  Unhold(o, Set(w, 31));
  Agent* node = ObjectNodeOf(o);
  if (node == nullptr) return;
  InstancePropsHolderBase* props = PacketProperties(&agent->prototype.base);
  const f32 g = GetTaggedFloat(&Payload<u32>(command, 32), props);
  // The low byte of the word is the slot, so the target fields start at bit 8. Bits 29 and 30 say
  // whether the offset at +16 and the noise at +40 are given.
  const Vector4 t = ArcTarget(runner, w, Set(w, 29) ? &Payload<Vector4>(command, 16) : nullptr,
                              Set(w, 30) ? &Payload<f32>(command, 40) : nullptr);
  const Vector4 p = Position(o);
  const f32 s = GetTaggedFloat(&Payload<u32>(command, 36), props);
  // Gravity 0 passes the test and gives a straight path, as the vertical speed is then just the
  // height difference over the flight time.
  Vector4 v = ArcVelocity(t, p, s, g >= 0.0f ? g : 30.0f);
  Launch(node, &v, g);
}
QR_COMMAND_CLASS_TABLE(Cmd49_ThrowAttachedObject, Cmd49_ThrowAttachedObject_Execute);

void Cmd50_UnsupportOverFocus_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (agent->prototype.linked_record == 0) return;
  CallClassTableAt(RecordOf(agent), ObjectInstanceContextBase::kTableWord,
                   agent_op::kUnsupportOverFocus);
}
QR_COMMAND_CLASS_TABLE(Cmd50_UnsupportOverFocus, Cmd50_UnsupportOverFocus_Execute);

// The nearest instance found just above the designated point is told it lost its support (its
// Agent record's slot 4) and marked unsupported (flags bit 9).
void Cmd51_UnsupportAbove_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  InstanceContext* self = AgentContext(AgentOf(runner));
  const u32 w = Payload<u32>(command, 12);
  Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4* offset = Set(w, 21) ? &Payload<Vector4>(command, 16) : nullptr;
  DesignatedPosition(&p, (w >> 16) & 0xFu, runner, offset, (w >> 8) & 0xFFu, w & 0xFFu);
  if (self->chunk == nullptr) return;
  // The ray goes straight up from the point, 4 units long.
  const Vector4 segment[2] = {p, {p.x, p.y + 4.0f, p.z, p.w}};
  u32 found[kVolumeRoom] = {};
  PlacementQuery query;
  InitGatherQuery(&query, found, kVolumeRoom);
  query.words_12[1] = 16;
  // Leaves the agent out, since it would otherwise win as the nearest instance if the ray met it.
  SkipInQuery(&query, self);
  ChunkInstancesRayCast(self->chunk, segment, 2, &query, nullptr);
  // The count is capped to the array's room before it bounds the loop.
  const u32 n = query.count < kVolumeRoom ? query.count : kVolumeRoom;
  const Vector4 me = Position(self);
  InstanceContext* nearest = nullptr;
  f32 best = 1e30f;
  for (u32 i = 0; i < n; ++i) {
    auto* c = GuestPointer<InstanceContext>(found[i]);
    if (c == nullptr) continue;
    // Distances are measured from the agent, not from the designated point. Squares are enough
    // because they are only compared.
    const f32 d = gm::DistanceSquared3(Position(c), me);
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  if (nearest == nullptr) return;
  Agent* node = ObjectNodeOf(nearest);
  if (node != nullptr && node->prototype.linked_record != 0) {
    CallClassTableAt(RecordOf(node), ObjectInstanceContextBase::kTableWord, agent_op::kUnsupport);
  }
  // The flag is set even when the instance has no node or record to be told.
  nearest->flags |= kContextUnsupported;
}
QR_COMMAND_CLASS_TABLE(Cmd51_UnsupportAbove, Cmd51_UnsupportAbove_Execute);

// Only the object's mark goes: the link and the holder's flags stay.
void Cmd77_RequestDetach_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  // With the mark gone, the attach command no longer refuses this object.
  AgentContext(AgentOf(runner))->flags &= ~kContextAttached;
}
QR_COMMAND_CLASS_TABLE(Cmd77_RequestDetach, Cmd77_RequestDetach_Execute);

void Cmd149_RotateWithLinked_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  InstanceContext* h = self->attachment_parent;
  if (h == nullptr) return;
  Agent* holder = ObjectNodeOf(h);
  Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
  if (holder != nullptr && ObjectNodeMover(&holder->prototype.base) != nullptr) {
    GetMoverVelocity(&holder->prototype.base, &v);
  }
  const u32 axes = Payload<u32>(command, 16);
  Vector4 r{0.0f, 0.0f, 0.0f, 0.0f};
  // Bits 3-5 choose a row of the holder's matrix as the axis: bit 3 row 0, bit 4 row 1, otherwise
  // row 2, the lowest set bit winning. With none of them the axis stays zero, and so does the
  // product below.
  if ((axes & 0x38u) != 0) {
    RotateAndTranslate(h->place);
    const f32* m = h->place->matrix.m;
    const u32 row = Set(axes, 3) ? 0 : (Set(axes, 4) ? 1 : 2);
    r = Vector4{m[row * 4], m[row * 4 + 1], m[row * 4 + 2], 0.0f};
    // Scales the row to unit length, so that a scaled holder does not change the turning speed.
    const f32 k = RSQRT_n32(&r, gm::Bits(0x312BCC76u));
    r = Vector4{r.x * k, r.y * k, r.z * k, 0.0f};
  }
  const f32 dt = AgentStepSeconds(agent, clock);
  s32 a = 0;
  // The turn is the holder's speed along the axis times the command's factor and the step. A speed
  // of 3, a factor of 0.5 and a step of 0.02 give 0.03.
  AngleFrom(&a, 1, (v.x * r.x + v.y * r.y + v.z * r.z) * Payload<f32>(command, 12) * dt);
  const u32 spin = axes & 7u;
  if (spin == 0 || a == 0) return;
  Vector4 q{0.0f, 0.0f, 0.0f, 1.0f};
  // One rotation is applied per run: bit 0 wins over bit 1, and bit 2 counts only when both are
  // clear.
  if ((spin & 1u) != 0) {
    RotationFromPitch(&q, &a);
  } else if ((spin & 2u) != 0) {
    RotationFromYaw(&q, &a);
  } else {
    FUN_0018de40(&q, &a);
  }
  ObjectPlace* place = self->place;
  // If the matrix was changed last, the rotation is first read back from it. Otherwise the turn
  // would be added to an outdated rotation and the newer matrix lost.
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  // Marks the rotation as the newer of the two, so the matrix counts as out of date after the
  // turn.
  place->flags = (place->flags | kPlaceRotationNewer) & ~kPlaceMatrixNewer;
  RotateVecByVec(&place->rotation, &place->rotation, &q);
  CreateContextRef(self);
}
QR_COMMAND_CLASS_TABLE(Cmd149_RotateWithLinked, Cmd149_RotateWithLinked_Execute);

void Cmd81_DetachAllSprings_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  AttachmentNode* n = AttachmentsOfContext(AgentContext(AgentOf(runner)));
  if (n != nullptr) DetachSpringLinks(n);
}
QR_COMMAND_CLASS_TABLE(Cmd81_DetachAllSprings, Cmd81_DetachAllSprings_Execute);

// Agent reference 2 keeps the released instance; its holder word and flags stay.
void Cmd95_ReleaseAgentRef2_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* h = AgentContext(agent);
  if ((h->flags & kContextHasAttachments) == 0) return;
  InstanceContext* r = AgentRef2(agent, true);
  if (r == nullptr) return;
  // The event below is sent whether or not this unlinks anything, since the result is not looked
  // at.
  if (AttachmentNode* n = AttachmentsOfContext(h)) UnlinkInstance(n, r, 0, 0);
  SendTriggerEvent(Payload<u16>(command, 12), h, r);
}
QR_COMMAND_CLASS_TABLE(Cmd95_ReleaseAgentRef2, Cmd95_ReleaseAgentRef2_Execute);

void Cmd165_ForceVolumeController_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* self = AgentContext(agent);
  InstancePropsHolderBase* props = PacketProperties(&agent->prototype.base);
  const Vector4 f{GetTaggedFloat(&Payload<u32>(command, 12), props),
                  GetTaggedFloat(&Payload<u32>(command, 16), props),
                  GetTaggedFloat(&Payload<u32>(command, 20), props), 1.0f};
  // The evaluated vector is written back into the command record before the chunk test, so the
  // record changes even when no volume is found.
  Payload<Vector4>(command, 32) = f;
  if (self->chunk == nullptr) return;
  u32 list[kVolumeRoom] = {};
  PlacementQuery query;
  InitGatherQuery(&query, list, kVolumeRoom);
  const auto* box = GuestPointer<BoundingBox>(GuestAddress(self) + 64);
  if (QueryChunkInstances(self->chunk, box, kForceVolumeKindMask, &query) == 0) return;
  // Only the first result is used. If that instance has no force volume node, the command ends
  // without trying the others.
  auto* first = GuestPointer<InstanceContext>(*GuestPointer<u32>(query.results));
  GameNode* v = first != nullptr ? GetGameNode_(&first->nodes, kForceVolumeNodeClass) : nullptr;
  if (v == nullptr) return;
  *GuestPointer<Vector4>(GuestAddress(v) + 368) = f;
  u16& state = *GuestPointer<u16>(GuestAddress(v) + 384);
  // Bit 0 switches the volume's low state bit on, bit 1 switches it off, and bit 0 wins when both
  // are set. With neither, the state stays but the vector has already been replaced.
  const u32 s = Payload<u32>(command, 48);
  if (Set(s, 0)) {
    state = static_cast<u16>(state | 1u);
  } else if (Set(s, 1)) {
    state = static_cast<u16>(state & ~1u);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd165_ForceVolumeController, Cmd165_ForceVolumeController_Execute);
