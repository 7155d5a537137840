/*
 * Keeps a character's limbs out of walls and objects by bending its horizontal move. Each step
 * drops the object kept from the step before, casts from the character's vertical axis to each
 * probe point on the skeleton, and adds the weighted pushes to the body's vectors[0]. Smooth then
 * blends that sum into vectors[1], which steers the move. An object hit also hears of the touch,
 * becomes the reference in third_holder and causes an extra smoothing inside the probe loop, so
 * the order of the probes matters.
 */
#include "game/character/limb_push_out.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/character/ground_touches.h"
#include "game/character/walk_controller.h"
#include "game/character/movement_update.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_list.h"
#include "game/platform/ports.h"
#include "game/world/collision_data.h"
#include "game/world/collision_hull.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

constexpr u32 kPlacementKinds = 0x5A010;
constexpr u16 kQueryRoom = 20;  // the query's capacity word (0x00140000)
constexpr s32 kSquashProbe = 3;
constexpr u32 kProbeRoom = 8;  // the profile's offsets and weights
constexpr u32 kKeyPointPlace = offsetof(KeyPointTransform, place);
static_assert(kKeyPointPlace == 68);

Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
f32 Length(const Vector4& v) { return gm::Sqrt(gm::LengthSquared3(&v)); }
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, 1.0f}; }
void AddTo(Vector4* v, const Vector4& d) {
  v->x += d.x;
  v->y += d.y;
  v->z += d.z;
}

// The plane normal of a triangle (x, y, z of its plane).
Vector4 Normal(const CollisionTriangle& t) {
  Vector4 plane;
  PlaneThroughTriangle(&plane, &t.points[0], &t.points[1], &t.points[2]);
  return Vector4{plane.x, plane.y, plane.z, 1.0f};
}
// True for a surface whose normal lies within about 45 degrees of the horizontal, facing either
// way. Floors and ceilings give no push, so a raised hand under a low roof does not shove the
// character sideways.
bool Wall(const Vector4& n) {
  const f32 steep = Exact(0.707f);
  return n.y < steep && n.y > -steep;
}

// s = (s + g) / 2 by halves; a push shorter than 0.1 is dropped.
void Smooth(InstanceCreationHelperPlayableCharacter* body) {
  Vector4& s = body->vectors[1];
  const Vector4& g = body->vectors[0];
  // With g steady at 0.4 and s at 0, successive calls give 0.2, 0.3, 0.35; once g is 0 the push
  // halves on each call until the 0.1 cut ends it.
  s = Vector4{0.5f * s.x + 0.5f * g.x, 0.5f * s.y + 0.5f * g.y, 0.5f * s.z + 0.5f * g.z, 1.0f};
  if (Length(s) < Exact(0.1f)) s = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
}

// The probe's point: on its joint, or at the reference point when the joint is not placed.
Vector4 ProbePoint(PlayableCharacterContext* a, const CharacterCollisionProfile* profile, u32 i,
                   const Vector4& r) {
  const u32 joint = ModelJointForSlot(a->common.base.owner, profile->probe_joints[i] & 0xFFu);
  // Answering r here means no push at all: ProbePush wants a point strictly above r.
  if (joint == 0 || *GuestPointer<u32>(joint + kKeyPointPlace) == 0) return r;
  const Matrix4x4* m = JointWorldMatrix(joint);
  Vector4 offset;
  TransformVector_(m, &profile->probe_offsets[i], &offset);
  return Vector4{m->m[12] + offset.x, m->m[13] + offset.y, m->m[14] + offset.z, 1.0f};
}

bool Listed(InstanceContext* self, InstanceContext* k) {
  auto* node = reinterpret_cast<AttachmentNode*>(GetGameNode_(&self->nodes, kAttachmentNodeClass));
  if (node == nullptr) return false;
  u32 count = LinkedCount(node);
  // The clamp keeps the loop inside the linked array whatever count the node reports.
  if (count > kMaxLinked) count = kMaxLinked;
  for (u32 i = 0; i < count; ++i) {
    if (node->linked[i] == k) return true;
  }
  return false;
}

// Whether the character's collision bit lets it through the object (its mask lacks the bit); bit 0
// lets it through nothing.
bool Passable(PlayableCharacterContext* a, InstanceContext* k) {
  const u32 bit = FUN_00132fe8(a);
  u32 mask = 0;
  // An object without a mask word counts as solid. For example, bit 3 against mask 0x7 finds bit 3
  // clear, so the character passes; against 0xF it is stopped. The range test also keeps the shift
  // below 32.
  if (bit == 0 || bit >= 32 || !ObjectMaskWord(k, &mask)) return false;
  return ((mask >> bit) & 1u) == 0;
}

// The push of an object the segment S to P meets: the object hears of the touch and is kept.
Vector4 ObjectPush(PlayableCharacterContext* a, const Vector4& s, const Vector4& p) {
  u32 scratch[kQueryRoom];
  PlacementQuery q{};
  q.results = GuestAddress(scratch);
  q.count = 0;
  q.capacity = kQueryRoom;
  q.distance = gm::kLargeFloat;
  q.words_12[0] = 2;
  q.words_12[1] = 16;
  q.words_12[2] = 1;
  q.hit = nullptr;
  InstanceContext* self = a->common.base.owner;
  Vector4 hit{};
  CollisionTriangle triangle{};
  const Vector4 none{0.0f, 0.0f, 0.0f, 1.0f};
  if (SegmentHitsInstances(self->chunk, &s, &p, &q, kPlacementKinds, nullptr, &hit, &triangle) == 0)
    return none;
  InstanceContext* k = q.hit;
  // Objects the character is already tied to, through second_holder or the attachment list, must
  // not push it, nor may those its collision bit lets it through. None of them hears operation 19.
  if (k == nullptr || k == HolderTarget(&a->second_holder) || Listed(self, k) || Passable(a, k))
    return none;
  const Vector4 n = Normal(triangle);
  if (!Wall(n)) return none;
  CallAgentOp(&a->common.base, agent_op::kOperation19, GuestAddress(k),
              GuestPointer<const Vector4>(qr::guest::kDefaultBbox));
  // Touching the same object with a second probe keeps the one reference; a different object
  // replaces it, and the old reference is released first so that its record is not lost.
  if (HolderTarget(&a->third_holder) != k) {
    RemoveReference(&a->third_holder);
    a->third_holder = AddReference(k);
  }
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  // This probe's own push is not in vectors[0] yet, as Probe adds it after the return. The
  // limb_push stored below therefore reflects the earlier probes and what the vectors already
  // held.
  Smooth(body);
  a->limb_push = body->vectors[1];
  return Scaled(n, Length(Sub(hit, p)));
}

// The push of probe point P above the reference point R.
Vector4 ProbePush(PlayableCharacterContext* a, const CharacterCollisionProfile* profile,
                  const Vector4& r, const Vector4& p) {
  Vector4 push{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 local = Sub(p, r);
  // Points at or below r are ignored, and so are points within the standing hull, which is tested
  // in coordinates relative to r.
  if (!(p.y - r.y > 0.0f) || IsPointInsideHull(&profile->standing, &local) != 0) return push;
  // The cast starts on the vertical axis through r at the probe's own height, so it runs level and
  // outwards and finds a surface between body and limb.
  const Vector4 s{r.x, p.y, r.z, 1.0f};
  Vector4 hit{};
  CollisionTriangle triangle{};
  if (FUN_00293140(&a->contacts, &s, &p, nullptr, &hit, &triangle) != 0) {
    Vector4 n = Normal(triangle);
    // The normal is turned to point outwards along the cast, whichever way the triangle is wound.
    // The minus sign below then sends the push back towards the axis, as long as the part of the
    // limb beyond the hit.
    if (gm::Dot3(n, Sub(p, s)) < 0.0f) n = Scaled(n, -1.0f);
    if (Wall(n)) push = Scaled(n, -Length(Sub(hit, p)));
  }
  AddTo(&push, ObjectPush(a, s, p));
  return push;
}

// A push of the fourth probe lowers the joint-motion part's weight to 1 - 5 |p|.
void Squash(PlayableCharacterContext* a, const Vector4& p) {
  auto* part = static_cast<JointMotionPart*>(a->joint_motion_part);
  const f32 length = Length(p);
  if (part == nullptr || !(length > Exact(0.01f))) return;
  // A push of 0.1 gives a limit of 0.5: a weight of 1 drops to 0.5 at once and scale_rate becomes
  // -10. A weight already at or below the limit is left alone.
  const f32 limit = 1.0f - 5.0f * length;
  if (!(part->scale > limit)) return;
  part->scale_rate = (limit - part->scale) * 20.0f;
  part->scale = limit;
}

void Probe(PlayableCharacterContext* a) {
  const auto* profile = static_cast<const CharacterCollisionProfile*>(a->collision_profile);
  if (profile == nullptr) return;
  Vector4 r;
  GetPlayerPosition(&a->common.base, &r);
  const u32 count = profile->probe_count > 0 ? static_cast<u32>(profile->probe_count) : 0;
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  for (u32 i = 0; i < count && i < kProbeRoom; ++i) {
    const Vector4 p = ProbePush(a, profile, r, ProbePoint(a, profile, i, r));
    // The sum is added to what vectors[0] already holds. The weight applies to the body push only;
    // Squash gets the unweighted one.
    AddTo(&body->vectors[0], Scaled(p, profile->probe_weights[i]));
    if (i == kSquashProbe) Squash(a, p);
  }
}

}  // namespace

void FUN_00138b00_n32(PlayableCharacterContext* a, const Vector4* move, Vector4* out, f32 dt) {
  // A reference whose object went is dropped too: nothing would release its record otherwise.
  if (a->third_holder != nullptr) {
    RemoveReference(&a->third_holder);
    a->third_holder = nullptr;
  }
  // Without probing, the smoothing below still runs, so a push left from earlier steps keeps
  // acting on the move.
  if (FUN_0013fc88(a) != 1) Probe(a);
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  Smooth(body);
  // Copied before out is written, so both pointers may name the same vector.
  const Vector4 m = *move;
  const Vector4& s = body->vectors[1];
  // A push with no horizontal part leaves the move as it is and would make the division by length
  // below fail.
  if (!(s.x * s.x + s.z * s.z > gm::kZeroComponent)) {
    *out = m;
    return;
  }
  const f32 step = 5.0f * dt;
  const Vector4 v{step * s.x, 0.0f, step * s.z, 1.0f};
  const f32 length = Length(v);
  const Vector4 u{v.x / length, 0.0f, v.z / length, 1.0f};
  const f32 k = gm::Dot3(u, m);
  Vector4 result = m;
  // For a move of x = -1, a push of x = 0.4 and dt = 0.02, v.x is 0.04 and k is -1: the move into
  // the wall is cancelled to 0, then 0.04 is added. A move along or away from the wall keeps its
  // full length.
  if (k < 0.0f) {
    result.x = m.x - u.x * k;
    result.z = m.z - u.z * k;
  }
  result.x += v.x;
  result.z += v.z;
  *out = result;
}

QR_RETAIL_PORT(0x00138B00, FUN_00138b00_n32);
