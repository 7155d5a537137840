// The object node's touch, its queued contact response, the launch set-up and the push away.
#include "game/agents/object_node_touch.h"

#include "game/agents/agent_body.h"
#include "game/agents/motion_block.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/script_events.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"

namespace {

constexpr u32 kAttachesRiders = 1u << 13;       // motion record flags (+108): byte +109 bit 5
constexpr u32 kStartsOnTouch = 1u << 14;        // byte +109 bit 6
constexpr u32 kSendsTouchMessage = 1u << 16;    // byte +110 bit 0
constexpr u32 kContextRides = 1u << 4;          // the other instance's flags: it may ride
constexpr u32 kFullVelocityMotion = 2u << 8;    // rigid body flags (+140) bits 8-9: physics mode 2
constexpr u32 kPhysicsModeMask = 3u << 8;
// Compared with the squared speed, so no root is needed: 10.0 is a speed of about 3.16.
constexpr f32 kNoiseSpeedSquared = 10.0f;
constexpr f32 kNoiseRange = 12.0f;
constexpr f32 kDefaultLaunchGravity = 30.0f;
constexpr f32 kPushSoftening = 4.0f;
constexpr gm::FloatConstant kStrikeSpeedSquared{0x358637BEu};  // 1.0000001e-6

MotionBlock* Queued(InstanceNodeType0* node) {
  return GuestPointer<MotionBlock>(node->queued_motion);
}

// Compares addresses, so only this very record counts. Callers rule out a null record first, since
// null would match a trajectory with no active motion.
bool Runs(const InstanceNodeType0* node, const MotionBlock* record) {
  const auto* pose = reinterpret_cast<const TrajectoryPose*>(node->trajectory);
  return pose != nullptr &&
         pose->active_motion == reinterpret_cast<const TrajectoryMotion*>(record);
}

DynamicBody* WorldBody(const InstanceNodeType0* node) {
  return node->rigid_body != nullptr ? GuestPointer<DynamicBody>(node->rigid_body->dynamic_body)
                                     : nullptr;
}

f32 SpeedSquared(const Vector4* v) { return gm::LengthSquared3(v); }

Vector4 PositionOf(InstanceContext* instance) {
  SyncPlacePosition(instance->place);
  return instance->place->position;
}

// A queued record that starts on touch starts on the node's trajectory (made on first use).
void StartOnTouch(InstanceNodeType0* node, MotionBlock* record) {
  if ((record->flags & kStartsOnTouch) != 0) {
    ObjectNodeFollowMotionBlock(node, record, GetContextClock(AgentContext(node)));
  }
}

}  // namespace

s32 FUN_0023d970(InstanceNodeType0* node, InstanceContext* other, const Vector4* point,
                 const Vector4* velocity) {
  // The response runs first, so its effects stand whatever the linked record answers below.
  if (other != nullptr) FUN_0023dcb0(node, other, point, velocity);
  // The collider pass's notice gives neither a point nor a velocity: no impact.
  const f32 s = velocity != nullptr && point != nullptr ? SpeedSquared(velocity) : 0.0f;
  if (WorldBody(node) != nullptr && s > kNoiseSpeedSquared) {
    // s is above 10 here, so 3 x s is above 30 and the cap sets the loudness to 1.0.
    const f32 loudness = 3.0f * s;
    MakeNoise(AgentContext(node), point, kNoiseRange, loudness < 1.0f ? loudness : 1.0f);
  }
  const u32 record = node->prototype.linked_record;
  if (record == 0) return 0;
  return CallClassTableAt(GuestPointer<void>(record), ObjectInstanceContextBase::kTableWord,
                          agent_op::kImpact, other, point, velocity);
}

void FUN_0023dcb0(InstanceNodeType0* node, InstanceContext* other, const Vector4* point,
                  const Vector4* velocity) {
  MotionBlock* record = Queued(node);
  if (record == nullptr) return;
  if (Runs(node, record)) {
    DynamicBody* body = WorldBody(node);
    // Only a frozen body takes the strike; one already moving goes straight to the end of the
    // response. The wake comes before the push, so the push acts on a body no longer frozen.
    // Without a velocity or a point the body is woken and nothing more.
    if (body != nullptr && (body->rigid.flags & kBodyFrozen) != 0) {
      FUN_00291b60(&body->rigid);
      if (velocity != nullptr && point != nullptr && SpeedSquared(velocity) > kStrikeSpeedSquared)
        PushRigidBody(node->rigid_body, velocity, point);
    }
  } else {
    StartOnTouch(node, record);
  }
  FUN_0023bd30(node, other);
}

void FUN_0023bd30(InstanceNodeType0* node, InstanceContext* other) {
  MotionBlock* record = Queued(node);
  // The push away can get here with no other instance, and then there is nothing to attach or
  // notify.
  if (record == nullptr || other == nullptr) return;
  if ((record->flags & kAttachesRiders) != 0 && (other->flags & kContextRides) != 0 &&
      FUN_00236a48(record, other)) {
    FUN_002368b0(record, other);
  }
  if ((record->flags & kSendsTouchMessage) != 0) {
    const u16 message = static_cast<u16>(record->touch_message);
    TriggerEventCaller* event = NewTriggerEvent(message, AgentContext(node), kInstanceNodeClasses);
    if (event != nullptr) PostEvent(&event->head, other);
  }
}

void FUN_0022f440_n32(InstanceNodeType0* node, const Vector4* velocity, f32 gravity) {
  // Zero counts as a given gravity and is kept: 0.0 stays 0.0, while -1.0 selects 30.0.
  const f32 g = gravity >= 0.0f ? gravity : kDefaultLaunchGravity;
  ObjectRigidBody* body = node->rigid_body;
  // SetBodyMode, SetColliderMode and the radius are for a new body alone; one the node already has
  // gets the gravity scale and, below, the physics mode.
  if (body != nullptr) {
    SetBodyGravityScale(body, g);
  } else {
    body = static_cast<ObjectRigidBody*>(QR_ALLOCATE(sizeof(ObjectRigidBody), "FUN_0022f440_n32"));
    // When the allocation fails the node stays without a body, yet the Mover below still takes the
    // launch velocity.
    if (body != nullptr) {
      memset(body, 0, sizeof(ObjectRigidBody));
      InitObjectRigidBody(body, node);
      node->rigid_body = body;
      SetBodyGravityScale(body, g);
      SetBodyMode(body, 1);
      SetColliderMode(body, 1);
      InstanceContext* instance = AgentContext(node);
      if (const CollisionHull* hull = GetCollisionModel(&instance->collision, 0)) {
        BoundingBox box;
        GetBBFromModelColData(hull, &box);
        node->radius = GetMaxCoordDistInBB(&box);
      }
    }
  }
  // Both mode bits are cleared before the new mode goes in, since OR alone would turn mode 1 into
  // 3: 0x100 | 0x200 is 0x300.
  if (body != nullptr) body->flags_f = (body->flags_f & ~kPhysicsModeMask) | kFullVelocityMotion;
  if (Mover* mover = node->mover) {
    // Saved before the overwrite, otherwise the velocity before the launch would be lost.
    mover->previous_velocity = mover->velocity;
    mover->velocity = *velocity;
  }
}

void FUN_00230428_n32(InstanceNodeType0* node, InstanceContext* other, f32 strength) {
  if (MotionBlock* record = Queued(node)) {
    if (Runs(node, record)) {
      // The body is woken without testing kBodyFrozen and is not struck here; the push comes at
      // the end.
      if (DynamicBody* body = WorldBody(node)) FUN_00291b60(&body->rigid);
    } else {
      StartOnTouch(node, record);
    }
    FUN_0023bd30(node, other);
  }
  // The record's response above has already happened when this returns. Written as a negated
  // comparison, the test also turns away a NaN strength.
  if (!(strength > 0.0f) || node->rigid_body == nullptr || other == nullptr) return;
  const Vector4 p = PositionOf(AgentContext(node));
  const Vector4 o = PositionOf(other);
  const Vector4 d{p.x - o.x, p.y - o.y, p.z - o.z, 1.0f};
  // k is the size of the push and n the reciprocal length. With strength 29 and d = (0, 3, 4), the
  // squared distance is 25, k is 116 / 29 = 4 and n about 0.2, so the change is about (0, 2.4,
  // 3.2). The added 4.0 keeps the divisor above zero when both stand at one place, where k equals
  // the strength.
  const f32 k = 4.0f * strength / (SpeedSquared(&d) + kPushSoftening);
  const f32 n = RSQRT_n32(&d, gm::kNormaliseEps);
  const Vector4 change{k * (d.x * n), k * (d.y * n), k * (d.z * n), 1.0f};
  // The push is applied at the other instance's position, not at the node's own.
  PushRigidBody(node->rigid_body, &change, &o);
}

QR_RETAIL_PORT(0x0023D970, FUN_0023d970);
QR_RETAIL_PORT(0x0023DCB0, FUN_0023dcb0);
QR_RETAIL_PORT(0x0023BD30, FUN_0023bd30);
QR_RETAIL_PORT(0x0022F440, FUN_0022f440_n32);
QR_RETAIL_PORT(0x00230428, FUN_00230428_n32);
