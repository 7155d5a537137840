// The trajectory's physics-body kinds: their starts (the rigid body, its physics modes, mass and
// inertia, the block's body parameters; the anchored body's saved placement), the free and sized
// bodies' stick-to-contact step with the path-point link by which a stuck body hangs on what it
// touched, and the anchored body's four corner springs.
#include "game/agents/agent_body.h"
#include "game/agents/motion_block.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/props_holder.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kBodyOutOfLists = 1u << 3;   // block +92: out of the chunk collider lists
constexpr u32 kBodyRelease = 1u << 16;     // block +92: the dynamic body's flag 0x20
constexpr u32 kBodyHeld = 1u << 17;        // block +92: the dynamic body's flag 0x40
constexpr u32 kBodyDriveSpeed = 1u << 18;  // block +92: the drive speed from +100
constexpr u32 kBodyBuoyancy = 1u << 19;    // block +92: the dynamic body's +804 from +36
constexpr u32 kBlockVector = 1u << 8;      // block +108: the vector +48 goes to the body
constexpr u32 kDynamicOutOfLists = 0x02u;  // dynamic body +736
constexpr u32 kDynamicDriveAllAxes = 0x40u;
// Context flags bit 0: the instance is marked removed (the designators read it alike).
constexpr u32 kContextMarkedGone = 1u << 0;
constexpr u32 kBlockLinkOwnSide = 0x800u;      // block +108: the agent owns the path-point link
constexpr u32 kBlockLinkRemembered =
    0x1000u;                               // block +108: it owns it toward the remembered instance
constexpr u32 kAgentLaunched = 1u << 14;   // node flags: the stick-to-contact step runs
constexpr u32 kAgentAnchored = 1u << 18;
// The node classes an anchored body keeps its held flags for (0x9000 once the game has started).
constexpr u32 kAnchorKeepClassesAddress = 0x0030A120u;
constexpr f32 kUnitEps = 2.4999998e-9f;

DynamicBody* DynamicOf(ObjectRigidBody* record) {
  return record != nullptr && record->dynamic_body != 0
             ? GuestPointer<DynamicBody>(record->dynamic_body)
             : nullptr;
}
f32 Word(u32 bits) { return __builtin_bit_cast(f32, bits); }
Vector4 Row(const Matrix4x4& m, u32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]};
}

// The node's mass: float property 0 of its property block.
f32 NodeMass(InstanceNodeType0* node) {
  return GetFloatPropAtIndex(PacketProperties(&node->prototype.base), 0);
}

// The common start: a new rigid body in its two physics modes (the second skipped, and the body
// taken out of the collider lists, when the block asks), null when the heap has no room.
ObjectRigidBody* NewBody(InstanceNodeType0* node, const MotionBlock* block, u32 first, u32 second) {
  ClearCollisionBody(node);
  ObjectRigidBody* record = GetOrCreateBody(node);
  if (record == nullptr) return nullptr;
  SetBodyMode(record, first);
  if (second == 10 && (block->response_word & kBodyOutOfLists) != 0) {
    FUN_002544f8(record);
    if (DynamicBody* d = DynamicOf(record)) d->bits |= kDynamicOutOfLists;
  } else {
    SetColliderMode(record, second);
  }
  return record;
}

// A drive axis in the body's frame.
void DriveAxis(DynamicBody* d, f32 x, f32 y, f32 z) {
  const Vector4 axis{x, y, z, 1.0f};
  FUN_002918c0(&d->rigid.constraint, &axis);
}

}  // namespace

void FUN_00238aa8(Trajectory* t, ObjectRigidBody* record) {
  const MotionBlock* b = CurrentBlock(t);
  if (b == nullptr || record == nullptr) return;
  if (b->rate[0] != 0.0f) FUN_002542e0_n32(record, b->rate[0]);
  if (b->amplitude[0] != 0.0f) SetBodyGravityScale(record, b->amplitude[0]);
  if (b->rate[2] != 0.0f) SetBodyMass(record, b->rate[2]);
  if (b->amplitude[1] != 0.0f) FUN_00254340_n32(record, b->amplitude[1]);
  if (b->phase[0] != 0.0f) FUN_002542a0_n32(record, b->phase[0]);
  DynamicBody* d = DynamicOf(record);
  if (b->amplitude[2] != 0.0f && d != nullptr)
    FUN_00292398_n32(d, b->amplitude[2], b->amplitude[2]);
  if (b->phase[1] != 0.0f) FUN_00254310_n32(record, b->phase[1]);
  if ((b->flags & kBlockVector) != 0) {
    // The body's slot 17 takes the address of the vector (+48, +52, +56, 1.0).
    const f32* v = reinterpret_cast<const f32*>(&b->key_point);
    const Vector4 vector{v[0], v[1], v[2], 1.0f};
    FUN_002546f0(record, GuestAddress(&vector));
  }
  if (d == nullptr) return;
  d->rigid.impact_scale = b->impact_scale;
  d->rigid.substeps = static_cast<s32>((b->response_word >> 11) & 7u);
  const u32 w = b->response_word;
  if ((w & kBodyBuoyancy) != 0 && b->kind_parameter > 0.0f) d->buoyancy = b->kind_parameter;
  if ((w & kBodyRelease) != 0) d->rigid.flags |= 0x20u;
  if ((w & kBodyHeld) != 0) d->rigid.flags |= 0x40u;
  const u32 drive = (w >> 6) & 0xFu;
  if (drive != 0) {
    ObjectPlace* place = AgentContext(t->pose.node)->place;
    RotateAndTranslate(place);
    const Vector4 local{Word(b->response[0]), Word(b->response[1]), Word(b->response[2]), 0.0f};
    const Matrix4x4& m = place->matrix;
    Vector4 world{local.x * m.m[0] + local.y * m.m[4] + local.z * m.m[8],
                  local.x * m.m[1] + local.y * m.m[5] + local.z * m.m[9],
                  local.x * m.m[2] + local.y * m.m[6] + local.z * m.m[10], Word(b->response[3])};
    BodyConstraint* c = &d->rigid.constraint;
    if (drive == 1) FUN_00291960(c);
    if (drive == 2) FUN_002919a0(c, &world);
    if (drive == 3) FUN_00291a38(c, &world);
  }
  const u32 axes = w & 7u;
  if (axes == 7u) {
    d->bits |= kDynamicDriveAllAxes;
  } else if (axes != 0) {
    if ((axes & 1u) != 0) DriveAxis(d, 1.0f, 0.0f, 0.0f);
    if ((axes & 2u) != 0) DriveAxis(d, 0.0f, 1.0f, 0.0f);
    if ((axes & 4u) != 0) DriveAxis(d, 0.0f, 0.0f, 1.0f);
    if ((w & kBodyDriveSpeed) != 0) FUN_00291910_n32(&d->rigid.constraint, b->drive_speed);
  }
  if ((w & kBodyOutOfLists) != 0) {
    FUN_002544f8(record);
    d->bits |= kDynamicOutOfLists;
  }
}

void FUN_00240880(Trajectory* t, InstanceNodeType0* node) {
  ObjectRigidBody* record = NewBody(node, CurrentBlock(t), 9, 9);
  if (record == nullptr) return;
  if (DynamicBody* d = DynamicOf(record))
    FUN_00289e88_n32(&d->rigid, NodeMass(node), 1.0f, 1.0f, 1.0f);
  FUN_00238aa8(t, record);
  node->sense_word &= ~0xFFu;
}

void FUN_00240790(Trajectory* t, InstanceNodeType0* node) {
  ObjectRigidBody* record = NewBody(node, CurrentBlock(t), 10, 10);
  if (record == nullptr) return;
  FUN_002543a8_n32(record, NodeMass(node));
  FUN_00238aa8(t, record);
  node->sense_word &= ~0xFFu;
}

void FUN_00238850(Trajectory* t, InstanceNodeType0* node) {
  const MotionBlock* block = CurrentBlock(t);
  InstanceContext* c = AgentContext(node);
  ObjectPlace* place = c->place;
  SyncPlaceRotation(place);
  t->pose.rotation = place->rotation;
  const Vector4* corner = reinterpret_cast<const Vector4*>(c->collision.local_box + 16);
  t->pose.box_corner = *corner;
  const f32 length =
      gm::Sqrt((corner->x * corner->x + corner->y * corner->y) + corner->z * corner->z);
  t->pose.measure = (2.0f * length) * (2.0f * length);
  RotateAndTranslate(place);
  t->pose.axes[0] = Row(place->matrix, 0);
  t->pose.axes[1] = Row(place->matrix, 2);
  t->pose.axes[2] = Row(place->matrix, 1);
  ObjectRigidBody* record = NewBody(node, block, 10, 10);
  if (record == nullptr) return;
  FUN_002542e0_n32(record, block->rate[0]);
  FUN_002543a8_n32(record, NodeMass(node));
  FUN_00238aa8(t, record);
  node->prototype.flags |= kAgentAnchored;
  SaveSpaceRecord(node, place);
  if ((c->nodes.classes & *GuestPointer<u32>(kAnchorKeepClassesAddress)) == 0) FUN_00254260(record);
}

void FUN_0023bb70(Trajectory* t, InstanceNodeType0* node) {
  const MotionBlock* block = CurrentBlock(t);
  ObjectRigidBody* record = node->rigid_body;
  DynamicBody* d = DynamicOf(record);
  if (block == nullptr || d == nullptr) return;
  const f32 first = Word(block->contact[0]);
  const f32 second = Word(block->contact[1]);
  InstanceContext* c = AgentContext(node);
  if ((d->rigid.flags & kBodyTouchedOther) != 0) {
    node->prototype.flags &= ~kAgentLaunched;
    auto* contact = GuestPointer<InstanceContext>(d->rigid.touched);
    if (node->agent_ref1 != nullptr && (node->agent_ref1->flags & kContextMarkedGone) != 0)
      node->agent_ref1 = nullptr;
    f32 value = 0.0f;
    // A contact with no instance sticks to nothing, even while no instance is remembered.
    if (second > 0.0f && contact != nullptr && contact == node->agent_ref1) {
      value = second;
    } else if (contact != nullptr && first > 0.0f) {
      value = first;
    }
    if (value == 0.0f) return;
    FUN_00240a78_n32(t, node, contact, value);
    SetBodyMass(record, 3.0f);
    FUN_002542e0_n32(record, 0.03f);
    FUN_00254310_n32(record, 0.01f);
  } else if ((d->rigid.flags & kBodyTouchedWorld) != 0) {
    if (c->collision.skip_partner != 0) *GuestPointer<f32>(c->collision.skip_partner + 40) = 0.0f;
    if (first > 0.0f) {
      node->prototype.flags &= ~kAgentLaunched;
      FUN_00240b68_n32(t, node, first);
    }
  } else {
    // Upright: the object's Z axis kept, its Y axis world up made perpendicular to it.
    ObjectPlace* place = c->place;
    RotateAndTranslate(place);
    Vector4 z = Row(place->matrix, 2);
    const f32 k = RSQRT_n32(&z, kUnitEps);
    z = Vector4{z.x * k, z.y * k, z.z * k, z.w};
    Matrix4x4 m;
    FUN_001861d0(&m, &z);
    FUN_00291de0(&d->rigid, &m);
  }
}

void AnchorBodySprings(Trajectory* t, InstanceNodeType0* node, RigidBody* body) {
  ObjectPlace* saved = node->saved_place;
  if (saved == nullptr) return;
  const MotionBlock* block = CurrentBlock(t);
  RotateAndTranslate(saved);
  t->pose.axes[0] = Row(saved->matrix, 0);
  t->pose.axes[1] = Row(saved->matrix, 2);
  t->pose.axes[2] = Row(saved->matrix, 1);
  SyncPlacePosition(saved);
  const Vector4 p = saved->position;
  const Vector4& x = t->pose.axes[0];
  const Vector4& z = t->pose.axes[1];
  const Vector4& y = t->pose.axes[2];
  const Vector4 c = t->pose.box_corner;
  const f32 corners[4][2] = {{c.x, c.z}, {c.x, -c.z}, {-c.x, -c.z}, {-c.x, c.z}};
  for (const auto& k : corners) {
    const f32 sx = k[0];
    const f32 sz = k[1];
    const Vector4 anchor{sx, c.y, sz, 1.0f};
    const Vector4 target{p.x + sx * x.x + c.y * y.x + sz * z.x,
                         p.y + sx * x.y + c.y * y.y + sz * z.y,
                         p.z + sx * x.z + c.y * y.z + sz * z.z, 1.0f};
    FUN_0028ad48_n32(body, &target, &anchor, block->kind_parameter, block->phase[2],
                     block->fade_rate);
  }
}

void FUN_00240a78_n32(Trajectory* t, InstanceNodeType0* node, InstanceContext* target, f32 x) {
  node->prototype.flags &= ~kAgentLaunched;
  const MotionBlock* block = CurrentBlock(t);
  InstanceContext* own = AgentContext(node);
  InstanceContext* owner = target;
  InstanceContext* other = own;
  if ((block->flags & kBlockLinkOwnSide) != 0) {
    owner = own;
    other = target;
  } else if ((block->flags & kBlockLinkRemembered) != 0) {
    if (node->agent_ref1 != nullptr && (node->agent_ref1->flags & kContextMarkedGone) != 0)
      node->agent_ref1 = nullptr;
    if (target == node->agent_ref1) {
      owner = own;
      other = target;
    }
  }
  if (owner == nullptr) return;
  AttachmentNode* links = AttachmentsOf(owner);
  if (links == nullptr) return;
  FUN_001968c0_n32(links, owner, other, x, block->kind_parameter);
}

void FUN_00240b68_n32(Trajectory* t, InstanceNodeType0* holder, f32 x) {
  InstanceContext* instance = AgentContext(holder);
  AttachmentNode* links = AttachmentsOf(instance);
  if (links == nullptr) return;
  FUN_00196958_n32(links, instance, x, CurrentBlock(t)->kind_parameter);
}

QR_RETAIL_PORT(0x00238AA8, FUN_00238aa8);
QR_RETAIL_PORT(0x00240880, FUN_00240880);
QR_RETAIL_PORT(0x00240790, FUN_00240790);
QR_RETAIL_PORT(0x00238850, FUN_00238850);
QR_RETAIL_PORT(0x0023BB70, FUN_0023bb70);
QR_RETAIL_PORT(0x00240A78, FUN_00240a78_n32);
QR_RETAIL_PORT(0x00240B68, FUN_00240b68_n32);
