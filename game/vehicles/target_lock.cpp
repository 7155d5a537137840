// The targeting cone's hull, filter and marker.
#include "game/vehicles/target_lock.h"

#include "game/camera/follow_node.h"
#include "game/core/object_place.h"
#include "game/flow/character_switch.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/platform/ports.h"
#include "game/world/hull_builder.h"

namespace {

// Shapes the tapered hull used to look for targets, decides whether a found instance may be
// targeted, and keeps a marker in front of the chosen one. The functions do not call each other
// but share one TargetLock record: its sizes feed the hull, its flags and rules the filter, its
// counted references the marker. The marker shows only after the character code has stored a
// target.
constexpr u8 kTargetableState = 0x2;  // bit 1 of byte +17 of the agent's state record
constexpr f32 kMarkerShort = 2.0f;

InstanceContext* Held(ReferenceRecord* const* holder) {
  return static_cast<InstanceContext*>(HolderTarget(holder));
}

}  // namespace

void TargetLockMakeHull(TargetLock* cone, s32 flat_bottom) {
  const f32 f = cone->cone_length, e = cone->near_half_size, d = cone->far_half_width;
  // z1 is halfway between the near end at -0.5 and the far end at f, and m is the half width
  // there, so the sides run straight. The far end is d wide but only m high. With e 1, d 3 and f
  // 10, m is 2 and z1 is 4.75; the bottom lies at -2, or at -1 when flat.
  const f32 m = (d + e) * 0.5f, z1 = f * 0.5f - 0.25f, b = flat_bottom != 0 ? -e : -m;
  const Vector4 corners[12] = {{-e, -e, -0.5f, 1.0f}, {e, -e, -0.5f, 1.0f}, {e, e, -0.5f, 1.0f},
                               {-e, e, -0.5f, 1.0f},  {-m, b, z1, 1.0f},    {m, b, z1, 1.0f},
                               {m, m, z1, 1.0f},      {-m, m, z1, 1.0f},    {-d, b, f, 1.0f},
                               {d, b, f, 1.0f},       {d, m, f, 1.0f},      {-d, m, f, 1.0f}};
  // Near cap, four sides of each section, far cap. Every quad is wound so that its right-hand
  // normal points into the hull; a new face must keep that order.
  static constexpr u8 kFaces[10][4] = {{0, 1, 2, 3}, {0, 4, 5, 1},  {1, 5, 6, 2},  {3, 2, 6, 7},
                                       {3, 7, 4, 0}, {4, 8, 9, 5},  {5, 9, 10, 6}, {7, 6, 10, 11},
                                       {7, 11, 8, 4}, {9, 8, 11, 10}};
  // A cone sized again gets a new hull: the old block is freed first.
  HullDestroy(&cone->cone_hull, 2);
  InitHull(&cone->cone_hull);
  BeginHullBuild();
  u32 index[12];
  for (u32 i = 0; i < 12; ++i) index[i] = AddHullPoint(&corners[i]);
  EndHullPoints();
  for (const auto& q : kFaces) AddHullQuadFace(index[q[0]], index[q[1]], index[q[2]], index[q[3]]);
  FinishHullBuild(&cone->cone_hull);
}

s32 TargetLockCanTarget(TargetLock* cone, InstanceContext* candidate) {
  if (candidate == nullptr || (candidate->flags & 1u) != 0) return 0;
  if ((cone->cone_flags & kConeAnyState) == 0) {
    // A candidate without a mode node is not expected; it is not targeted.
    GameNode* node = AgentNodeOf2(candidate);
    if (node == nullptr) return 0;
    const u32 agent = *GuestPointer<u32>(GuestAddress(node) + 24);
    const u32 state = agent == 0 ? 0 : *GuestPointer<u32>(agent + 16);
    if (state == 0 || (*GuestPointer<u8>(state + 17) & kTargetableState) == 0) return 0;
  }
  const u32 rules = (cone->cone_flags >> kConeRuleShift) & kConeRuleMask;
  // The first rule whose class the candidate holds decides, even when it refuses, so order
  // matters: a refusing rule ahead of an accepting one wins if both match. The mask and kConeRules
  // keep j inside the array.
  for (u32 j = 0; j < rules && j < kConeRules; ++j) {
    if (GetGameNode_(&candidate->nodes, cone->rules[j].node_class) != nullptr)
      return cone->rules[j].verdict > 0 ? 1 : 0;
  }
  return 0;
}

void TargetLockPlaceMarker(TargetLock* cone, InstanceContext* viewer,
                           InstanceContext* marker_source) {
  if (Held(&cone->marker) == nullptr && marker_source != nullptr) {
    GameNode* node = GetGameNode_(&marker_source->nodes, kAttachmentNodeClass);
    if (node != nullptr && (*GuestPointer<u8>(GuestAddress(node) + 24) & 0x1Fu) != 0) {
      InstanceContext* shown =
          GuestPointer<InstanceContext>(*GuestPointer<u32>(GuestAddress(node) + 32));
      if (Held(&cone->marker) != shown) {
        // A record still in the slot is given back before the slot is overwritten, or its
        // reference would be lost.
        if (cone->marker != nullptr) RemoveReference(&cone->marker);
        cone->marker = shown != nullptr ? AddReference(shown) : nullptr;
      }
    }
  }
  InstanceContext* marker = Held(&cone->marker);
  if (marker == nullptr) return;
  InstanceContext* target = Held(&cone->target);
  if (target == nullptr) {
    // Only the shown bit goes; the reference stays, so the next target needs no new lookup.
    marker->flags &= ~kMarkerShown;
    return;
  }
  auto* follow = reinterpret_cast<FollowNode*>(
      viewer == nullptr ? nullptr : GetGameNode_(&viewer->nodes, kFollowNodeClass));
  InstanceContext* camera = follow == nullptr ? nullptr : Held(&follow->anchor);
  if (camera == nullptr) return;
  RotateAndTranslate(camera->place);
  // The copy keeps the camera's rotation and only its translation is replaced below, so the marker
  // is turned like the camera.
  Matrix4x4 m = camera->place->matrix;
  RotateAndTranslate(target->place);
  cone->target_frame = target->place->matrix;
  const Vector4* box = GuestPointer<Vector4>(GuestAddress(target) + 64);
  const Vector4 mid{(box[0].x + box[1].x) * 0.5f, (box[0].y + box[1].y) * 0.5f,
                    (box[0].z + box[1].z) * 0.5f, *GuestPointer<f32>(GuestAddress(target) + 92)};
  f32* t = &cone->target_frame.m[12];
  t[0] = mid.x, t[1] = mid.y, t[2] = mid.z, t[3] = mid.w;
  const Vector4 v{mid.x - m.m[12], mid.y - m.m[13], mid.z - m.m[14], 0.0f};
  const f32 length = gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  Vector4 at = mid;
  if (length > kMarkerShort) {
    // At distance 10, k is 0.8, which puts the marker 8 from the camera. At 2 or less it sits on
    // the centre itself, which also keeps a zero length out of the division.
    const f32 k = (length - kMarkerShort) / length;
    at = Vector4{m.m[12] + v.x * k, m.m[13] + v.y * k, m.m[14] + v.z * k, 0.0f};
  }
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z;
  marker->flags |= kMarkerShown;
  if (SetPlaceMatrix(marker->place, &m) != 0) CreateContextRef(marker);
}

QR_RETAIL_PORT(0x0015CD88, TargetLockMakeHull);
QR_RETAIL_PORT(0x0015C9D0, TargetLockPlaceMarker);
