// The agent's body services that stand on the record alone: making the record, its gravity and
// collider-motion bits, the user-message state and the two ballistic launch velocities. Velocities
// from script data never come out non-finite: a degenerate flight gives zero speeds.
#include "game/agents/agent_body.h"

#include "game/agents/steering.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kNear = 5e-5f;
constexpr f32 kUnitEps = 2.4999998e-9f;

// Infinity minus infinity and NaN minus NaN are both NaN, which does not equal zero. A build that
// assumes finite math could fold this test to true.
bool Finite(f32 v) { return v - v == 0.0f; }
bool PositiveFinite(f32 v) { return v > 0.0f && Finite(v); }
f32 FiniteOrZero(f32 v) { return Finite(v) ? v : 0.0f; }
f32& BodyGravity(ObjectRigidBody* r) { return *GuestPointer<f32>(GuestAddress(r) + 164); }

}  // namespace

ObjectRigidBody* GetOrCreateBody(InstanceNodeType0* agent) {
  if (agent->rigid_body != nullptr) return agent->rigid_body;
  auto* body =
      static_cast<ObjectRigidBody*>(QR_ALLOCATE(sizeof(ObjectRigidBody), "GetOrCreateBody"));
  if (body == nullptr) return nullptr;
  memset(body, 0, sizeof(ObjectRigidBody));
  // The node's pointer is set only after initialisation, so during this call the agent still has
  // no record.
  InitObjectRigidBody(body, agent);
  agent->rigid_body = body;
  return body;
}
QR_RETAIL_PORT(0x0023E608, GetOrCreateBody);

void ClearCollisionBody(InstanceNodeType0* agent) {
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  FUN_00254030(body, 3);
  // With the pointer cleared, a later GetOrCreateBody builds a new record instead of returning the
  // released one.
  agent->rigid_body = nullptr;
}
QR_RETAIL_PORT(0x23E668, ClearCollisionBody);

void FUN_0023de38_n32(InstanceNodeType0* node, f32 x) {
  u32 add = 0;
  if (x > 6.4e-11f) {
    add = 4;
  } else if (x > 1.6e-11f) {
    add = 3;
  } else if (x > 4e-12f) {
    add = 2;
  } else if (x > 1e-12f) {
    add = 1;
  }
  const u32 count = (node->sense_word & 0xFFu) + add;
  // An overflowing sum is dropped, not capped: 251 + 4 stores 255, while 253 + 4 leaves the byte
  // at 253. A NaN x fails all the comparisons above and so adds nothing.
  if (add == 0 || count > 255) return;
  node->sense_word = (node->sense_word & ~0xFFu) | count;
}
QR_RETAIL_PORT(0x23DE38, FUN_0023de38_n32);

void SetBodyGravityScale(ObjectRigidBody* record, f32 g) {
  // The value is stored even when the record has no owner; only the node's flag is skipped then.
  BodyGravity(record) = g;
  auto* owner = GuestPointer<InstanceNodeType0>(record->owner_node);
  if (g != 0.0f) {
    record->flags_f |= kBodyGravity;
    if (owner != nullptr) owner->prototype.flags |= kAgentGravity;
  } else {
    record->flags_f &= ~kBodyGravity;
    if (owner != nullptr) owner->prototype.flags &= ~kAgentGravity;
  }
}

QR_RETAIL_PORT(0x2541E0, SetBodyGravityScale);

void ClearColliderMotionBits(ObjectRigidBody* record) {
  record->flags_f &= ~(kBodyColliderMotion | kBodyColliderMotionKeep);
}
QR_RETAIL_PORT(0x2546A0, ClearColliderMotionBits);

void ClearUserMessageState(InstanceNodeType0* agent) {
  agent->prototype.user_message = -1;
  agent->prototype.user_message_data = 0;
  agent->prototype.user_message_tick = 0;
}
QR_RETAIL_PORT(0x0023D328, ClearUserMessageState);

void LaunchByHeight(const Vector4* from, const Vector4* to, Vector4* velocity, f32 g, f32 h) {
  // With g = 10, h = 5 and a target 3.2 higher, vy is 10, the fall speed is sqrt(2 * 10 * 1.8) = 6
  // and the flight lasts 1.6. A horizontal distance of 8 then needs a speed of 5.
  const f32 vy = gm::Sqrt(__builtin_fabsf(2.0f * g * h));
  const Vector4 d{to->x - from->x, 0.0f, to->z - from->z, 0.0f};
  const f32 k = RSQRT_n32(&d, kUnitEps);
  const f32 distance = gm::Sqrt(d.x * d.x + d.z * d.z);
  const f32 dy = to->y - from->y;
  // The absolute value keeps the root real when the target lies above the requested peak.
  const f32 fall = gm::Sqrt(__builtin_fabsf(2.0f * g * (h - dy)));
  const f32 t = (vy + fall) / g;
  velocity->x = 0.0f;
  velocity->z = 0.0f;
  // With g = 0 the time is 0 / 0, a NaN, and a negative g makes it negative or zero; both fail
  // here and keep the zeros just stored.
  if (distance > kNear && PositiveFinite(t)) {
    velocity->x = FiniteOrZero(d.x * k * distance / t);
    velocity->z = FiniteOrZero(d.z * k * distance / t);
  }
  velocity->y = FiniteOrZero(vy);
  velocity->w = 1.0f;
}
QR_RETAIL_PORT(0x22C870, LaunchByHeight);

void LaunchByTime(const Vector4* from, const Vector4* to, Vector4* velocity, f32 g, f32 t) {
  // Written as a negation so that a NaN time takes this exit too.
  if (!(t > 0.0f)) {
    *velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const f32 dx = to->x - from->x;
  const f32 dz = to->z - from->z;
  const f32 distance = gm::Sqrt(dx * dx + dz * dz);
  // The result is built in a local and stored last, so velocity may point to the same vector as
  // from or to.
  Vector4 v{};
  if (!(distance > kNear) || !Finite(t)) {
    const f32* zero = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
    v.x = zero[0];
    v.z = zero[2];
    v.w = 1.0f;
  } else {
    // This equals 1 / t apart from rounding, so simplifying it can change the last bits of the
    // speeds.
    const f32 s = distance / t / distance;
    v.x = FiniteOrZero(dx * s);
    v.z = FiniteOrZero(dz * s);
    v.w = to->w;
  }
  // With g = 10, t = 2 and a rise of 4 this gives (20 + 4) / 2 = 12. An infinite t with a non-zero
  // g ends as infinity over infinity, which FiniteOrZero turns into 0.
  v.y = FiniteOrZero((0.5f * t * g * t + (to->y - from->y)) / t);
  *velocity = v;
}
QR_RETAIL_PORT(0x22C9A0, LaunchByTime);

namespace {
// A missing record and a record without a dynamic body both come back as null, so callers need one
// check.
RigidBody* DynamicBodyOf(InstanceNodeType0* agent) {
  ObjectRigidBody* record = agent->rigid_body;
  return record != nullptr && record->dynamic_body != 0
             ? GuestPointer<RigidBody>(record->dynamic_body)
             : nullptr;
}
}  // namespace

// spin_y comes before spin_x in the parameter list, and swapping the two would still compile.
void LaunchBody(InstanceNodeType0* agent, const Vector4* velocity, f32 spin_y, f32 spin_x) {
  RigidBody* body = DynamicBodyOf(agent);
  if (body == nullptr) return;
  FUN_00291c40(body);
  SetLinearVelocity(body, velocity);
  ObjectPlace* place = AgentContext(agent)->place;
  // The place is updated before its matrix is read, because the spin axes below are rows of that
  // matrix.
  RotateAndTranslate(place);
  const f32* m = place->matrix.m;
  // The two spins are never combined: with spin_x = 3 and spin_y = 2, only 3 times row 0 is
  // applied. When both are zero, no angular velocity is set here.
  if (spin_x != 0.0f) {
    const Vector4 w{m[0] * spin_x, m[1] * spin_x, m[2] * spin_x, m[3] * spin_x};
    FUN_00289d80(body, &w);
  } else if (spin_y != 0.0f) {
    const Vector4 w{m[4] * spin_y, m[5] * spin_y, m[6] * spin_y, m[7] * spin_y};
    FUN_00289d80(body, &w);
  }
}
QR_RETAIL_PORT(0x00233D68, LaunchBody);

void StopNodeMovement(InstanceNodeType0* agent) {
  // The mover and the dynamic body are stopped independently, as an agent may have either one
  // without the other.
  if (agent->mover != nullptr) StopMover(agent->mover);
  if (RigidBody* body = DynamicBodyOf(agent)) FUN_00291bf0(body);
}
QR_RETAIL_PORT(0x0023E6D8, StopNodeMovement);
