// Operations of the instance node prototype that the script commands, the physics and the class
// tables call: the sound proxy id, the active object node of an instance, the agent launch, the
// joint-following emitter, and the body turns and contact notice.
#include "game/agents/agent_body.h"
#include "game/agents/motion_block.h"
#include "game/agents/node_effects.h"
#include "game/agents/node_operations.h"
#include "game/agents/packet_node.h"
#include "game/agents/particle_set.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"

namespace {

namespace def = particle_definition;

constexpr u32 kAgentLaunched = 1u << 14;       // node flags
constexpr u32 kContextHearsTouches = 1u << 15; // context flags
constexpr u32 kBlockLevelAtLaunch = 0x400u;    // block +108
constexpr f32 kUnitEps = 2.4999998e-9f;

// Copies the bytes out, so a field can be read at any offset of a raw record without alignment or
// aliasing trouble.
template <typename T>
T Load(const u8* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The dynamic body is optional at two levels, the rigid body record and the address in it; callers
// must handle null.
RigidBody* DynamicOf(InstanceNodeType0* node) {
  ObjectRigidBody* r = node->rigid_body;
  return r != nullptr && r->dynamic_body != 0 ? GuestPointer<RigidBody>(r->dynamic_body) : nullptr;
}

}  // namespace

// The value is the word at +4, and only its low 16 bits are kept: 0x12345 is stored as 0x2345.
void SetSoundObject(GameNode* node, const void* tagged_value) {
  const u32 value = Load<u32>(static_cast<const u8*>(tagged_value) + 4);
  reinterpret_cast<InstanceNodePrototype*>(node)->resource_index = static_cast<u16>(value);
}

// An object node whose class table answers 0 in the may-act slot is treated like a missing one, so
// callers have a single null to test.
GameNode* PacketNodeOf(InstanceContext* instance) {
  GameNode* node = GetGameNode_(&instance->nodes, kObjectNodeClass);
  if (node == nullptr) return nullptr;
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) != 0 ? node : nullptr;
}

// Tells the touched instance's object node which instance the body belongs to. A body without an
// owner node still sends the notice, with a null instance.
s32 FUN_00254730(ObjectRigidBody* body, InstanceContext* instance) {
  GameNode* node = instance != nullptr ? GetGameNode_(&instance->nodes, kObjectNodeClass) : nullptr;
  if (node == nullptr) return 0;
  auto* owner = GuestPointer<GameNode>(body->owner_node);
  InstanceContext* from = owner != nullptr ? owner->owner : nullptr;
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kNotifyDamage, GuestAddress(from),
                          0.0f);
}

s32 FUN_0023d490(InstanceNodePrototype* node, u32 a, u32 b, u32 c) {
  void* linked = GuestPointer<void>(node->linked_record);
  if (linked == nullptr) return 0;
  return CallClassTableAt(linked, ObjectInstanceContextBase::kTableWord,
                          linked_record_slot::kHandle, a, b, c);
}

// A wanted id of -1 matches any surface.
u32 FUN_0023f1a8(const void* filter, const InstanceNodeType0* node) {
  const s32 wanted = Load<s32>(static_cast<const u8*>(filter) + 8);
  return wanted == -1 || wanted == node->surface_id ? 1u : 0u;
}

void FUN_00240948_n32(u32, InstanceNodeType0* node, u32 axis, f32 angle) {
  RigidBody* body = DynamicOf(node);
  if (body == nullptr) return;
  // Axes 0 and 1 share the first turn, and an axis above 3 turns nothing.
  if (axis <= 1) FUN_00291f38_n32(body, angle, angle);
  if (axis == 2) FUN_00291fd0_n32(body, angle, angle);
  if (axis == 3) FUN_00292068_n32(body, angle, angle);
}

// The handle is the state between calls: the caller passes back the last answer, and a negative
// one means there is no emitter yet. An effect id of 0xFFFF ends the effect, freeing the emitter
// if there is one.
s32 FUN_0023f088(const void* descriptor, GameNode* node, s32 handle) {
  const u8* d = static_cast<const u8*>(descriptor);
  const u16 kind = Load<u16>(d + def::kEffectId);
  if (kind == 0xFFFFu) return handle < 0 ? -1 : FreeInstanceParticleEmitter(handle);
  InstanceContext* instance = node->owner;
  const bool looping = (d[def::kAttachByte] & 0x20u) != 0;
  // The emitter is made only once, at the instance's own position; the code below then moves a new
  // or an existing one to the joint.
  if (handle < 0) {
    SyncPlacePosition(instance->place);
    const Vector4 position = instance->place->position;
    handle = looping ? CreateInstanceParticleEmitter(instance, kind, 0, &position)
                     : SpawnInstanceParticles(instance, kind, 0, &position);
    if (handle < 0) return handle;
  }
  // A copy, because the orienting below changes the matrix in place and the joint's own must stay
  // as it is.
  Matrix4x4 m = *GetJointWorldMatrix(instance, d[def::kKeyPoint]);
  const u32 low = Load<u32>(d + def::kFlags);
  // The flags are read as two 32-bit words, so bit 37 is bit 5 of the second one.
  const bool offset = (Load<u32>(d + def::kFlags + 4) & (1u << 5)) != 0;  // bit 37
  // Bit 18 is passed on as a switch and bits 19 to 22 as a number: flags of 0x280000 give 0 and 5.
  OrientEmissionMatrix((low >> 18) & 1u, (low >> 19) & 0xFu,
                       offset ? reinterpret_cast<const Vector4*>(d + def::kOffset) : nullptr, &m);
  if (looping) {
    AttachParticleEmitter(handle, &m);
  } else {
    AttachParticleEmitterRotated(handle, &m);
  }
  return handle;
}

// Replaces the agent's body, motion and trajectory, then sets its velocity, optional levelling and
// spin. The motion block must be valid, as its owner and flags are used untested; the body may be
// missing, and the steps that need it are then skipped.
void LaunchAgent(InstanceNodeType0* agent, void* motion, const Vector4* velocity, f32 first,
                 f32 second) {
  ClearCollisionBody(agent);
  GetOrCreateBody(agent);  // none on a full heap: the launch runs without a body
  agent->prototype.flags |= kAgentLaunched;
  // The old motion and trajectory go before the new block is followed and stored in queued_motion,
  // so the clearing cannot take the new one with it.
  ClearQueuedMotion(agent);
  ClearNodeTrajectory(agent);
  auto* block = static_cast<MotionBlock*>(motion);
  InstanceContext* c = AgentContext(agent);
  ObjectNodeFollowMotionBlock(agent, block, GetContextClock(c));
  agent->queued_motion = GuestAddress(block);
  block->owner = &agent->prototype.base;
  c->flags |= kContextHearsTouches;
  RigidBody* body = DynamicOf(agent);
  if (body != nullptr) SetLinearVelocity(body, velocity);
  ObjectPlace* place = c->place;
  // The matrix is copied after this call; both the levelling and the spin axes are taken from the
  // copy.
  RotateAndTranslate(place);
  Matrix4x4 m = place->matrix;
  if ((block->flags & kBlockLevelAtLaunch) != 0) {
    // Row 2 is the facing. It is made unit, m is rebuilt from it, and the instance's quaternion is
    // then taken from the rebuilt matrix.
    Vector4 forward{m.m[8], m.m[9], m.m[10], 0.0f};
    const f32 k = RSQRT_n32(&forward, kUnitEps);
    forward = Vector4{forward.x * k, forward.y * k, forward.z * k, 0.0f};
    FUN_001861d0(&m, &forward);
    Vector4 q;
    GetRotationVec_(&q, &m);
    // StoreInstanceRotation compares q with the place's quaternion, so that must be current first;
    // a stale one could hide a change or report a false one.
    SyncPlaceRotation(place);
    StoreInstanceRotation(c, &q);
  }
  if (body != nullptr) {
    // One spin at most is applied, and second wins when both are nonzero. It scales row 0 and
    // first scales row 1, after any levelling: a row 0 of (1, 0, 0, 0) with a second of 0.5 gives
    // (0.5, 0, 0, 0). With both at 0 no spin is set here.
    if (second != 0.0f) {
      const Vector4 w{m.m[0] * second, m.m[1] * second, m.m[2] * second, m.m[3] * second};
      FUN_00289d80(body, &w);
    } else if (first != 0.0f) {
      const Vector4 w{m.m[4] * first, m.m[5] * first, m.m[6] * first, m.m[7] * first};
      FUN_00289d80(body, &w);
    }
    // The launching agent's remembered instance is the one the body makes no contact response
    // against (the dynamic body's word +164; the rigid-body record's +164 is its gravity scale).
    if (agent->agent_ref1 != nullptr) body->no_response = GuestAddress(agent->agent_ref1);
  }
}

QR_RETAIL_PORT(0x0023D390, SetSoundObject);
QR_RETAIL_PORT(0x0023E918, PacketNodeOf);
QR_RETAIL_PORT(0x00254730, FUN_00254730);
QR_RETAIL_PORT(0x00240948, FUN_00240948_n32);
QR_RETAIL_PORT(0x0023F088, FUN_0023f088);
QR_RETAIL_PORT(0x0023D490, FUN_0023d490);
QR_RETAIL_PORT(0x0023F1A8, FUN_0023f1a8);
QR_RETAIL_PORT(0x00233988, LaunchAgent);
