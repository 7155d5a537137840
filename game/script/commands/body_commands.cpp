// The collision and physics-body commands: the agent's rigid-body record made, tuned and removed
// (its modes, gravity, tuning values, mass and the bits the physics step reads), its logical
// radius, its instance's collision box and hull surfaces, the guarded body operations, the magnet
// settings, the motion records it queues for its trajectory and three small agent-node fields.
// Payloads come from script data: a box of zero height gives radius 0 (no division) and every
// record offset is a field of the class's own size.
#include "game/script/commands/body_commands.h"

#include "game/agents/agent_body.h"
#include "game/agents/focus.h"
#include "game/agents/steering.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/angles.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/libc/string.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/tagged_value.h"
#include "game/world/collision_information.h"

namespace {

constexpr u32 kPhysicsBodyNodeClass = 5;
constexpr u32 kSetup = 32;              // Cmd44's CollisionSetupBits
constexpr u32 kQueuedValue = 1u << 16;  // MotionRecord flags: the value at +120 applies
// Byte offsets counted from the start of a motion record, not from the start of the command that
// contains it.
constexpr u32 kMotionFlags = 108;
constexpr u32 kMotionValue = 120;
constexpr u32 kMotionOwner = 132;
// Queue sets this bit on the agent's context, and Cmd120 reads it to tell whether a record was
// ever handed over.
constexpr u32 kContextMotionHanded = 1u << 15;
constexpr u32 kAgentResetVelocity = 1u << 9;

// The offset is in bytes and is not checked, so it must be four-byte aligned and lie inside
// ObjectRigidBody. A write through the reference changes the record alone; nothing is passed on to
// the dynamic body.
f32& BodyFloat(ObjectRigidBody* body, u32 offset) {
  return *GuestPointer<f32>(GuestAddress(body) + offset);
}
// Callers test dynamic_body for zero first; the conversion itself makes no check.
DynamicBody* Dynamic(ObjectRigidBody* body) {
  return GuestPointer<DynamicBody>(body->dynamic_body);
}
// Asks the agent through its class table, so the answer depends on the agent's class; any non-zero
// result counts as yes. The agent must not be null.
bool MayAct(Agent* agent) {
  return CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAct) != 0;
}

// Half the box's extents (max - min) of the context's instance box, x, y and z.
void HalfExtents(InstanceContext* context, f32* half) {
  // The box is two groups of four floats, min at 0 to 2 and max at 4 to 6, which is why the index
  // jumps by four. A min of -1 and a max of 3 give a half extent of 2.
  const f32* box = GuestPointer<f32>(GuestAddress(context) + 64);
  for (u32 i = 0; i < 3; ++i) half[i] = (box[4 + i] - box[i]) * 0.5f;
}
// Half extents of 1, 3 and 2 give 3: the first test keeps the larger of x and y, the second
// compares it with z.
f32 HalfLargestExtent(InstanceContext* context) {
  f32 h[3];
  HalfExtents(context, h);
  f32 most = h[0] > h[1] ? h[0] : h[1];
  return most > h[2] ? most : h[2];
}

// A fresh record for the agent: zeroed, then the creation values (0 when the heap refuses it).
ObjectRigidBody* NewBody(Agent* agent) {
  auto* body =
      static_cast<ObjectRigidBody*>(QR_ALLOCATE(sizeof(ObjectRigidBody), "Cmd44_SetCollisions"));
  if (body == nullptr) return nullptr;
  memset(body, 0, sizeof(ObjectRigidBody));
  InitObjectRigidBody(body, agent);
  return body;
}
// Stores the new body as the agent's after the clear (which finds none).
void Adopt(Agent* agent, ObjectRigidBody* body) {
  // The clear must come before the store, because it acts on the body the agent holds at that
  // moment and would otherwise take the new one away.
  ClearCollisionBody(agent);
  agent->rigid_body = body;
}

// Bits 8 and 9 say whether the body mode (bits 0 to 3) and the collider mode (bits 4 to 7) were
// given. With no body yet, 0x321 makes one in mode 1 and then sets collider mode 2 on it. A
// non-zero body mode leaves the mode of an existing body as it is.
void ApplyModes(Agent* agent, u32 f) {
  const u32 mode = f & 0xFu;
  if ((f & (1u << 8)) != 0) {
    if (mode != 0 && agent->rigid_body == nullptr) {
      if (ObjectRigidBody* body = NewBody(agent)) {
        SetBodyMode(body, mode);
        Adopt(agent, body);
      }
    } else if (mode == 0 && agent->rigid_body != nullptr) {
      SetBodyMode(agent->rigid_body, 0);
    }
  }
  const u32 collider = (f >> 4) & 0xFu;
  // A collider mode of 0 is still applied to an existing body, but no body is allocated just to
  // hold a zero.
  if ((f & (1u << 9)) == 0 || (collider == 0 && agent->rigid_body == nullptr)) return;
  if (agent->rigid_body == nullptr) {
    ObjectRigidBody* body = NewBody(agent);
    // After a failed allocation the agent still has no body, and Cmd44 stops at its own null test.
    if (body == nullptr) return;
    Adopt(agent, body);
  }
  SetColliderMode(agent->rigid_body, collider);
}

// The gravity bits of the body and of the agent node are always changed together here. When bit 11
// is absent, g stays 0 and both bits are cleared, yet the value stored at +164 is left alone.
void SetGravity(ScriptCommand* command, Agent* agent, ObjectRigidBody* body, u32 f) {
  f32 g = 0.0f;
  if ((f & (1u << 11)) != 0) {
    // This payload word is a tagged value resolved against the agent's properties, unlike the
    // plain floats around it, so it must be read through GetTaggedFloat.
    g = GetTaggedFloat(&Payload<u32>(command, 72), PacketProperties(&agent->prototype.base));
    BodyFloat(body, 164) = g;
  }
  if (g != 0.0f) {
    body->flags_f |= kBodyGravity;
    agent->prototype.flags |= kAgentGravity;
  } else {
    body->flags_f &= ~kBodyGravity;
    agent->prototype.flags &= ~kAgentGravity;
  }
}

// Takes a mask, not a bit number, and writes in both cases: a false condition clears the bit
// instead of leaving it.
void SetBit(u32* word, u32 bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

}  // namespace

// The physics's own tuning setters: the damping, the friction and the restitution.
void SetTuning1(ObjectRigidBody* body, f32 v) { FUN_002542e0_n32(body, v); }
void SetTuning3(ObjectRigidBody* body, f32 v) { FUN_00254340_n32(body, v); }
void SetTuning4(ObjectRigidBody* body, f32 v) { FUN_002542a0_n32(body, v); }

// Works in a fixed order: radius, modes, flag bits, the test that may drop the body, then tuning
// and the dynamic body. The radius steps come before the body test, so they also take effect for
// an agent without a body.
void Cmd44_SetCollisions_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  const u32 f = Payload<u32>(command, kSetup);
  if ((f & (1u << 10)) != 0) agent->radius = Payload<f32>(command, 36);
  // The box-derived radius replaces the explicit one set by bit 10, and bit 27 wins over bit 28.
  if ((f & (1u << 27)) != 0) {
    agent->radius = HalfLargestExtent(context);
  } else if ((f & (1u << 28)) != 0) {
    f32 h[3];
    HalfExtents(context, h);
    agent->radius = h[1];
    // Half extents of 1, 2 and 3 give radius 2 and a ratio of 3 * 0.5 = 1.5. The ratio overwrites
    // the command's own payload and reaches the body at +160 further down, so this step must stay
    // ahead of that copy. With zero height the payload keeps its earlier value.
    if (h[1] != 0.0f) Payload<f32>(command, 64) = (h[2] > h[0] ? h[2] : h[0]) * (1.0f / h[1]);
  }
  ApplyModes(agent, f);
  // Read only after ApplyModes, which may just have created the body.
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  if ((f & (1u << 31)) != 0) body->flags_g |= 0x800000u;
  SetGravity(command, agent, body, f);
  // Bits 12, 25 and 26 are mirrored, so leaving them out clears the body's bit. Bits 20 and 31 can
  // only switch theirs on.
  SetBit(&body->flags_f, 1u << 23, (f & (1u << 12)) != 0);
  if ((f & (1u << 20)) != 0) body->flags_f |= 1u << 27;
  SetBit(&body->flags_g, 1u << 2, (f & (1u << 25)) != 0);
  SetBit(&body->flags_g, 1u << 3, (f & (1u << 26)) != 0);
  BodyFloat(body, 160) = Payload<f32>(command, 64);
  BodyFloat(body, 188) = Payload<f32>(command, 68);
  if ((f & (1u << 29)) != 0) {
    body->flags_g |= 0x200000u;
  } else if ((f & (1u << 30)) != 0) {
    body->flags_g |= 0x400000u;
  }
  // A body whose low flag byte has come to zero is removed. The return is needed because the local
  // pointer must not be used after the clear.
  if ((body->flags_f & 0xFFu) == 0) {
    ClearCollisionBody(agent);
    return;
  }
  if ((f & (1u << 13)) != 0) SetTuning1(body, Payload<f32>(command, 40));
  if ((f & (1u << 24)) != 0) {
    BodyFloat(body, 172) = Payload<f32>(command, 44);
    body->flags_f |= 1u << 30;
    if (body->dynamic_body != 0) Dynamic(body)->drag = BodyFloat(body, 168);
  } else if (Payload<f32>(command, 44) < 0.0f) {
    body->flags_g |= 0x2000000u;
  }
  if ((f & (1u << 14)) != 0) SetTuning3(body, Payload<f32>(command, 48));
  if ((f & (1u << 15)) != 0) {
    SetTuning4(body, Payload<f32>(command, 52));
  } else if ((f & (1u << 22)) != 0) {
    // Bit 15 goes through the setter, which also informs the dynamic body. This path, taken only
    // without bit 15, stores the number and raises a different flag, with no forwarding.
    BodyFloat(body, 180) = Payload<f32>(command, 52);
    body->flags_f |= 1u << 29;
  }
  // The mass follows the same pattern: bit 16 uses SetBodyMass, while bit 21 alone stores the
  // number at +184 with its own flag.
  if ((f & (1u << 16)) != 0) {
    SetBodyMass(body, Payload<f32>(command, 56));
  } else if ((f & (1u << 21)) != 0) {
    BodyFloat(body, 184) = Payload<f32>(command, 56);
    body->flags_f |= 1u << 28;
  }
  if (body->dynamic_body != 0) {
    const f32 pair = Payload<f32>(command, 60);
    // The single payload value is passed for both arguments.
    if ((f & (1u << 23)) != 0) FUN_00292398_n32(Dynamic(body), pair, pair);
    if ((f & (1u << 19)) != 0) {
      CallClassTableAt(Dynamic(body), GameNode::kTableWord, body_slot::kTakeVector,
                       &Payload<f32>(command, 16));
    }
  } else {
    // Without a dynamic body, the two bits 17 and 18 are kept in bits 8 and 9 of flags_f. For f =
    // 0x40000 the field is 2 and the body gets 0x200; the old field is masked out first so the
    // values do not mix.
    body->flags_f = (body->flags_f & ~0x300u) | (((f >> 17) & 3u) << 8);
  }
  body->flags_f &= ~kBodyColliderMotionKeep;
  body->flags_g |= kBodyContactBits;
}
QR_RETAIL_PORT(0x243F60, Cmd44_SetCollisions_Execute);
QR_COMMAND_CLASS_TABLE(Cmd44_SetCollisions, Cmd44_SetCollisions_Execute);

// Bit 0 rewrites the record's own radius first, whatever the agent check then answers. The
// physics body node takes the radius only when its own slot 15 answers (a sized body).
void Cmd40_SetLogicalRadius_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  if ((Payload<u32>(command, 12) & 1u) != 0) Payload<f32>(command, 16) = HalfLargestExtent(context);
  if (!MayAct(agent)) return;
  const f32 radius = Payload<f32>(command, 16);
  // Set before the node lookup, so an agent without a sized physics node still gets its new
  // radius.
  agent->radius = radius;
  GameNode* node = GetGameNode_(&context->nodes, kPhysicsBodyNodeClass);
  if (node == nullptr || CallClassTableAt(node, GameNode::kTableWord, body_slot::kSizedQuery) == 0)
    return;
  // The cast is valid only because the query above answered non-zero.
  auto* sized = reinterpret_cast<SizedBody*>(node);
  sized->ellipsoid = 0;
  sized->size = radius;
}
QR_RETAIL_PORT(0x243E38, Cmd40_SetLogicalRadius_Execute);
QR_COMMAND_CLASS_TABLE(Cmd40_SetLogicalRadius, Cmd40_SetLogicalRadius_Execute);

void Cmd53_ClearCollisions_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  ClearCollisionBody(AgentOf(runner));
}
QR_RETAIL_PORT(0x253908, Cmd53_ClearCollisions_Execute);
QR_COMMAND_CLASS_TABLE(Cmd53_ClearCollisions, Cmd53_ClearCollisions_Execute);

void Cmd198_SetCollisionBoxSize_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  InstanceContext* context = AgentContext(AgentOf(runner));
  // The payload holds full sizes and the collision box takes half sizes, so 2, 4 and 6 become 1, 2
  // and 3.
  const Vector4 half{Payload<f32>(command, 12) * 0.5f, Payload<f32>(command, 16) * 0.5f,
                     Payload<f32>(command, 20) * 0.5f, 1.0f};
  SetCentredCollisionBox(&context->collision, &half, 1, 0);
  // Runs after the box has been replaced, so the step works with the new size.
  StepObjectCollision(&context->collision);
}
QR_RETAIL_PORT(0x221898, Cmd198_SetCollisionBoxSize_Execute);
QR_COMMAND_CLASS_TABLE(Cmd198_SetCollisionBoxSize, Cmd198_SetCollisionBoxSize_Execute);

void Cmd167_SetSurface_ExecuteOn(ScriptCommand* command, GameNode* node) {
  InstanceContext* context = node->owner;
  if (context == nullptr) return;
  // The low 16 bits are the surface, bit 16 selects all hulls, and bits 17 to 24 are the hull
  // index. 0x10007 puts surface 7 on every hull; 0x60007 addresses hull 3.
  const u32 w = Payload<u32>(command, 12);
  if ((w & (1u << 16)) != 0) {
    SetAllHullSurfaces(&context->collision, static_cast<u16>(w));
  } else {
    SetHullSurface(&context->collision, (w >> 17) & 0xFFu, w);
  }
}
QR_RETAIL_PORT(0x2538B0, Cmd167_SetSurface_ExecuteOn);
// Its own retail Execute: slot 4 with the agent node.
void Cmd167_SetSurface_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x252F70, Cmd167_SetSurface_Execute);
namespace {
// This class fills the ExecuteOn slot as well, so its table is spelled out instead of using the
// shorter macro of its neighbours.
const ClassTableSlot kCmd167Slots[] = {
    QR_SLOT_METHOD(kCommandDestroySlot, 0, &Cmd167_SetSurface_Dtor),
    QR_SLOT_METHOD(kCommandExecuteSlot, 0, &Cmd167_SetSurface_Execute),
    QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, &Cmd167_SetSurface_ExecuteOn),
    QR_SLOT_METHOD(kCommandGetSizeSlot, 0, &Cmd167_SetSurface_GetSize),
};
}  // namespace
QR_CLASS_TABLE(Cmd167_SetSurface, qr::guest::kCmd167_SetSurfaceMethods, kCmd167Slots);

namespace {

// The guarded operations: nothing unless the agent check answers (and, for the body ones, a body).
template <typename F>
void WithCheckedBody(BehaviourRunner* runner, F each) {
  Agent* agent = AgentOf(runner);
  // The agent check runs first, even when there is no body. The callback runs at most once and can
  // rely on a non-null body.
  if (MayAct(agent) && agent->rigid_body != nullptr) each(agent->rigid_body);
}

// Null means that nothing is queued, and callers use it as that test. Otherwise the pointer leads
// into the payload of the command that queued the record.
u32* QueuedFlags(Agent* agent) {
  return agent->queued_motion != 0 ? GuestPointer<u32>(agent->queued_motion + kMotionFlags)
                                   : nullptr;
}

// The agent queues the record at `offset` of the command (its owner the agent, the context marked).
void Queue(ScriptCommand* command, Agent* agent, u32 offset) {
  // The record is not copied: the agent keeps an address inside the command, so the command must
  // outlive that use. With offset 12 the record's flags lie at command +120 and its owner at
  // command +144.
  const u32 record = GuestAddress(command) + offset;
  agent->queued_motion = record;
  AgentContext(agent)->flags |= kContextMotionHanded;
  *GuestPointer<u32>(record + kMotionOwner) = GuestAddress(agent);
}

}  // namespace

void Cmd127_PhysicsSetGravity_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  WithCheckedBody(runner,
                  [&](ObjectRigidBody* b) { SetBodyGravityScale(b, Payload<f32>(command, 12)); });
}
QR_RETAIL_PORT(0x253850, Cmd127_PhysicsSetGravity_Execute);
QR_COMMAND_CLASS_TABLE(Cmd127_PhysicsSetGravity, Cmd127_PhysicsSetGravity_Execute);

void Cmd128_PhysicsBodyReset_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  WithCheckedBody(runner, [](ObjectRigidBody* b) { ResetBody(b); });
}
QR_RETAIL_PORT(0x253B18, Cmd128_PhysicsBodyReset_Execute);
QR_COMMAND_CLASS_TABLE(Cmd128_PhysicsBodyReset, Cmd128_PhysicsBodyReset_Execute);

void Cmd129_PhysicsBodyActivate_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  WithCheckedBody(runner, [](ObjectRigidBody* b) { ActivateBody(b); });
}
QR_RETAIL_PORT(0x253B68, Cmd129_PhysicsBodyActivate_Execute);
QR_COMMAND_CLASS_TABLE(Cmd129_PhysicsBodyActivate, Cmd129_PhysicsBodyActivate_Execute);

void Cmd84_ClearContactResponse_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // Needs the agent's consent but no rigid body, so it does not go through WithCheckedBody.
  if (MayAct(agent)) ClearQueuedMotion(agent);
}
QR_RETAIL_PORT(0x253AD0, Cmd84_ClearContactResponse_Execute);
QR_COMMAND_CLASS_TABLE(Cmd84_ClearContactResponse, Cmd84_ClearContactResponse_Execute);

void Cmd130_SetPhysicsSizes_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (agent == nullptr) return;
  // Unlike the guarded operations, this one creates a missing body and does not ask MayAct.
  ObjectRigidBody* body = GetOrCreateBody(agent);
  if (body == nullptr) return;
  BodyFloat(body, 152) = Payload<f32>(command, 12);
  BodyFloat(body, 156) = Payload<f32>(command, 16);
  const u32 kind = Payload<u32>(command, 24) & 3u;
  const u32 direction = Payload<u32>(command, 20) & 3u;
  // Clears bits 6 to 9 before filling them, so no old setting survives. Kind 2 and direction 1
  // give 0x80 | 0x100 = 0x180.
  body->flags_g = (body->flags_g & ~0x3C0u) | (kind << 6) | (direction << 8);
}
QR_RETAIL_PORT(0x253BD8, Cmd130_SetPhysicsSizes_Execute);
QR_COMMAND_CLASS_TABLE(Cmd130_SetPhysicsSizes, Cmd130_SetPhysicsSizes_Execute);

// Replaces any record queued before.
void Cmd82_SetContactSpringy_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Queue(command, AgentOf(runner), 12);
}
QR_RETAIL_PORT(0x253AA8, Cmd82_SetContactSpringy_Execute);
QR_COMMAND_CLASS_TABLE(Cmd82_SetContactSpringy, Cmd82_SetContactSpringy_Execute);

// A record already queued stays; the value goes into whichever record is queued.
void Cmd158_AttachMotionBlock_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // The record starts at 16 because word 12 holds the separate value. After this line a record is
  // certain to be queued, so the writes below need no null test.
  if (agent->queued_motion == 0) Queue(command, agent, 16);
  const u32 value = Payload<u32>(command, 12);
  // Zero means no value was supplied: the queued record keeps the value and flag it has. Cmd159 is
  // the command that clears them.
  if (value == 0) return;
  *GuestPointer<u32>(agent->queued_motion + kMotionValue) = value;
  *QueuedFlags(agent) |= kQueuedValue;
}
QR_RETAIL_PORT(0x253CF0, Cmd158_AttachMotionBlock_Execute);
QR_COMMAND_CLASS_TABLE(Cmd158_AttachMotionBlock, Cmd158_AttachMotionBlock_Execute);

void Cmd159_ResetNode120_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // Both the value and its flag go, and the change is made in the queuing command's own payload,
  // so it stays there until something writes it again.
  if (u32* flags = QueuedFlags(agent)) {
    *GuestPointer<u32>(agent->queued_motion + kMotionValue) = 0;
    *flags &= ~kQueuedValue;
  }
}
QR_RETAIL_PORT(0x253D50, Cmd159_ResetNode120_Execute);
QR_COMMAND_CLASS_TABLE(Cmd159_ResetNode120, Cmd159_ResetNode120_Execute);

// Drops only the flag; the value stays in the record, so Cmd161 can bring it back into force.
void Cmd160_ClearMotionBlockFlag16_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                           ExecutionState*) {
  if (u32* flags = QueuedFlags(AgentOf(runner))) *flags &= ~kQueuedValue;
}
QR_RETAIL_PORT(0x253D80, Cmd160_ClearMotionBlockFlag16_Execute);
QR_COMMAND_CLASS_TABLE(Cmd160_ClearMotionBlockFlag16, Cmd160_ClearMotionBlockFlag16_Execute);

// Does not look at the value, so after Cmd159 it makes a value of 0 apply.
void Cmd161_SetMotionBlockFlag16_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                         ExecutionState*) {
  if (u32* flags = QueuedFlags(AgentOf(runner))) *flags |= kQueuedValue;
}
QR_RETAIL_PORT(0x253DB0, Cmd161_SetMotionBlockFlag16_Execute);
QR_COMMAND_CLASS_TABLE(Cmd161_SetMotionBlockFlag16, Cmd161_SetMotionBlockFlag16_Execute);

// Nothing, not even the node bit, for an agent never handed a motion record.
void Cmd120_PhysicsResetVelocity_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                         ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if ((AgentContext(agent)->flags & kContextMotionHanded) == 0) return;
  FollowOwnMotionBlock(agent);
  agent->prototype.flags |= kAgentResetVelocity;
}
QR_RETAIL_PORT(0x253938, Cmd120_PhysicsResetVelocity_Execute);
QR_COMMAND_CLASS_TABLE(Cmd120_PhysicsResetVelocity, Cmd120_PhysicsResetVelocity_Execute);

void Cmd119_ClearNodeByte154_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  // Clears the low eight bits only; the field Cmd156 keeps from bit 10 upwards is untouched. For
  // example 0xABCDEF becomes 0xABCD00.
  AgentOf(runner)->sense_word &= ~0xFFu;
}
QR_RETAIL_PORT(0x253928, Cmd119_ClearNodeByte154_Execute);
QR_COMMAND_CLASS_TABLE(Cmd119_ClearNodeByte154, Cmd119_ClearNodeByte154_Execute);

void Cmd156_SetNode150Fields_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // A reference, so the bit added below is also written back into the command's payload.
  u32& w = Payload<u32>(command, 12);
  // 0xFFFF means no number was given: the field in bits 10 to 25 is kept and the trigger follows
  // bit 16 alone. A real number implies the trigger: w = 5 becomes 0x10005, the field holds 5
  // (0x1400) and the trigger is set.
  if ((w & 0xFFFFu) != 0xFFFFu) {
    w |= 1u << 16;
    agent->sense_word = (agent->sense_word & ~(0xFFFFu << 10)) | ((w & 0xFFFFu) << 10);
  }
  SetBit(&agent->sense_word, kAgentNoiseTrigger, (w & (1u << 16)) != 0);
}
QR_RETAIL_PORT(0x2553A0, Cmd156_SetNode150Fields_Execute);
QR_COMMAND_CLASS_TABLE(Cmd156_SetNode150Fields, Cmd156_SetNode150Fields_Execute);

void Cmd208_SetNodeByte8c_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const s32 group =
      GetTaggedInt(&Payload<u32>(command, 12), PacketProperties(&agent->prototype.base));
  // Only the low eight bits are kept, so 256 is stored as 0 and -1 as 255.
  agent->prototype.byte_8c = static_cast<u8>(group);
}
QR_RETAIL_PORT(0x220EA0, Cmd208_SetNodeByte8c_Execute);
QR_COMMAND_CLASS_TABLE(Cmd208_SetNodeByte8c, Cmd208_SetNodeByte8c_Execute);
