// Placements that act on an object without a hard contact: the force volumes whose world boxes
// overlap the object's, and the soft separation of contact mode 6 from the placements around it
// (object_rigid_body.h). Game fiber only.
#include "game/agents/packet_node.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

using physics::OwnerOf;

// Lets nearby placements act on an object in two ways. FUN_002480c0 gathers the instances
// overlapping the object's world box and, for each active force volume, applies a push through the
// rigid body. FUN_00248a68 instead takes a query its caller has already filled, has FUN_00248838
// turn it into a displacement and moves the instance directly. Both reach the instance through the
// rigid body's owner node and do nothing without one.
constexpr u32 kForceVolumeRoom = 32;
constexpr u32 kForceVolumeKinds = 128;
constexpr u32 kForceVolumeNodeKind = 7;
constexpr u32 kVolumeForce = 368;   // the node's force in the volume's own frame
constexpr u32 kVolumeFlags = 384;   // u16, bit 0 active
// Compared with a squared distance, so it stands for a distance of 5e-5.
constexpr f32 kUnitEps = 2.5e-9f;


}  // namespace

void FUN_002480c0(ObjectRigidBody* r) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = node != nullptr ? node->prototype.base.owner : nullptr;
  if (c == nullptr || c->chunk == nullptr) return;
  u32 found[kForceVolumeRoom];
  PlacementQuery query;
  InitGatherQuery(&query, found, kForceVolumeRoom);
  QueryChunkInstances(c->chunk, WorldBox(&c->collision), kForceVolumeKinds, &query);
  // Keeps the loop inside found if the query counts more than its room.
  const u32 count = query.count < kForceVolumeRoom ? query.count : kForceVolumeRoom;
  for (u32 i = 0; i < count; ++i) {
    auto* volume_context = GuestPointer<InstanceContext>(found[i]);
    GameNode* volume = GetGameNode_(&volume_context->nodes, kForceVolumeNodeKind);
    if (volume == nullptr || (*GuestPointer<u16>(GuestAddress(volume) + kVolumeFlags) & 1u) == 0)
      continue;
    if (r->dynamic_body != 0) FollowNodeOwnMotionBlock(&node->prototype.base);
    RotateAndTranslate(volume_context->place);
    // The force is stored in the volume's axes, so it turns with the volume: (0, 0, 5) becomes (5,
    // 0, 0) when the volume's z axis lies along world x.
    const Vector4 force =
        physics::Turned(&volume_context->place->matrix,
                        *GuestPointer<Vector4>(GuestAddress(volume) + kVolumeForce));
    const Vector4 point = FUN_0019ab68(c->place)->position;
    PushAtPoint(r, &force, &point);
  }
}

void FUN_00248838(ObjectRigidBody* r, Vector4* probe, const PlacementQuery* query, Vector4* out) {
  *out = *probe;
  const f32 radius = probe->w;
  const f32 strength = *GuestPointer<f32>(GuestAddress(r) + 176);
  const u32 count = QueryCount(query);
  const u32* found = GuestPointer<u32>(query->results);
  for (u32 i = 0; i < count; ++i) {
    auto* other = GuestPointer<InstanceContext>(found[i]);
    const BoundingBox* box = WorldBox(&other->collision);
    const Vector4 d{(box->min.x + box->max.x) * 0.5f - probe->x,
                    (box->min.y + box->max.y) * 0.5f - probe->y,
                    (box->min.z + box->max.z) * 0.5f - probe->z, 0.0f};
    const f32 e = GetMaxCoordDistInBB(box);
    const f32 q = gm::LengthSquared3(&d);
    f32 room = q - e * e;
    // Near or inside the box the difference can be tiny or negative; the floor keeps the step
    // positive and finite, and the cap below limits it to one radius per placement.
    if (!(room > 0.01f)) room = 0.01f;
    f32 s = radius * radius * strength / room;
    if (radius < s) s = radius;
    // A centre at the probe gives no direction, so it is skipped and the division avoided.
    if (q > kUnitEps) {
      const f32 k = s / gm::Sqrt(q);
      probe->x += d.x * k;
      probe->y += d.y * k;
      probe->z += d.z * k;
    }
  }
  out->x = out->x - probe->x;
  out->y = out->y - probe->y;
  out->z = out->z - probe->z;
  out->w = probe->w;
}

// The vector handed to MoveInstance is a displacement, with the probe's radius in w. Without an
// instance the probe is left unchanged.
void FUN_00248a68(ObjectRigidBody* r, Vector4* probe, const PlacementQuery* query) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = node != nullptr ? node->prototype.base.owner : nullptr;
  if (c == nullptr) return;
  Vector4 out;
  FUN_00248838(r, probe, query, &out);
  MoveInstance(c, &out);
}

QR_RETAIL_PORT(0x002480C0, FUN_002480c0);
QR_RETAIL_PORT(0x00248838, FUN_00248838);
QR_RETAIL_PORT(0x00248A68, FUN_00248a68);
