// Casting a shadow level into the instance's chunk shadow table (shadows.h): one 96-byte entry per
// circle, capsule and plain shape while the table has room.
#include "game/animation/model_joints.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/render/shadows.h"

namespace {

constexpr u32 kSkeletonNodeClass = 3;
constexpr u32 kAnimatorOffset = 36;
constexpr u32 kShadowDirectionOffset = 0x80;  // in the lighting constants: 0x003B0760
constexpr gm::FloatConstant kLeastLength{0x3851B717u};  // 5e-5
// The cosine of about 5 degrees, the smallest angle allowed between a capsule's axis and the
// direction to the shadow point.
constexpr gm::FloatConstant kMostCosine{0x3F7EF9DBu};   // 0.996

const Vector4* ShadowDirection() {
  return reinterpret_cast<const Vector4*>(qr::guest::LightingConstants() + kShadowDirectionOffset);
}

// Row 3, the floats 12 to 14, holds the position, which is how joints and placements are located
// below.
const Vector4* Row(const Matrix4x4* m, u32 row) {
  return reinterpret_cast<const Vector4*>(&m->m[4 * row]);
}


// The fourth float comes from `w`, not from v.w, because the entry's rows carry separate values
// there.
void SetRow(Matrix4x4* m, u32 row, const Vector4& v, f32 w) {
  m->m[4 * row] = v.x;
  m->m[4 * row + 1] = v.y;
  m->m[4 * row + 2] = v.z;
  m->m[4 * row + 3] = w;
}

// The one capsule's entry; false when it is too short or points at the shadow point.
bool CastCapsule(const ShadowCapsule* capsule, const Vector4* point, const Matrix4x4* joints,
                 ChunkShadows* table) {
  // The joint numbers are stored bytes, so they are checked before they index the array of
  // kShadowJoints matrices.
  if (capsule->first_joint >= kShadowJoints || capsule->second_joint >= kShadowJoints) return false;
  const Matrix4x4* wa = &joints[capsule->first_joint];
  const Matrix4x4* wb = &joints[capsule->second_joint];
  const Vector4* a = Row(wa, 3);
  const Vector4* b = Row(wb, 3);
  const f32 l = gm::Distance3(b, a);
  // Both joints at nearly the same point give no axis, and the divisions by l below would blow up.
  if (l <= kLeastLength) return false;
  const Vector4 mid{(a->x + b->x) * 0.5f, (a->y + b->y) * 0.5f, (a->z + b->z) * 0.5f, 0.0f};
  // Unit axis from the first joint to the second. Joints at (0,0,0) and (0,2,0) give l = 2, mid
  // (0,1,0) and u (0,1,0); a shadow point at (3,1,0) then gives s = 3, t (1,0,0) and a cosine of
  // 0.
  const Vector4 u{(b->x - a->x) / l, (b->y - a->y) / l, (b->z - a->z) / l, 0.0f};
  const f32 s = gm::Distance3(point, &mid);
  // A shadow point on the mid point gives no direction (and would put NaNs into the entry).
  if (s <= kLeastLength) return false;
  const Vector4 t{(point->x - mid.x) / s, (point->y - mid.y) / s, (point->z - mid.z) / s, 0.0f};
  const f32 cosine = u.x * t.x + u.y * t.y + u.z * t.z;
  // Close to parallel, the cross product of u and t shrinks towards zero and leaves the entry
  // without a usable side direction. The test covers both ends of the axis.
  if (cosine < -kMostCosine || cosine > kMostCosine) return false;
  ShadowEntry* e = ChunkShadows::Add(table, capsule->kind, capsule->offset[0], capsule->offset[1],
                                     capsule->offset[2], capsule->radius, s, l * 0.5f);
  if (e == nullptr) return false;
  // Not normalised: its length is the sine of the angle between u and t, from about 0.09 up to 1.
  const Vector4 side = gm::Cross3(u, t, 0.0f);
  SetRow(&e->frame, 0, side, 1.0f);
  SetRow(&e->frame, 1, gm::Cross3(side, u, 0.0f), 1.0f);
  // The last floats of rows 2 and 3 come from the second and the first joint's matrix, while rows
  // 0 and 1 carry 1.
  SetRow(&e->frame, 2, u, wb->m[15]);
  SetRow(&e->frame, 3, mid, wa->m[15]);
  return true;
}

// Shared by circles and plain shapes. `s0` and `s2` are the shape's two sizes, with the distance
// from the shadow point to the matrix's position passed between them. The matrix is copied into
// the entry, since the joint matrices live on CastShadow's stack. A full table drops the shape.
void CastEntry(const ShadowHead* head, f32 s0, f32 s2, const Vector4* point, const Matrix4x4* m,
               ChunkShadows* table) {
  ShadowEntry* e = ChunkShadows::Add(table, head->kind, head->offset[0], head->offset[1],
                                     head->offset[2], s0, gm::Distance3(point, Row(m, 3)), s2);
  if (e != nullptr) e->frame = *m;
}

// The world matrices of the joints the level's mask names (the placement matrix for the others);
// false without a skeleton node or animator.
bool JointMatrices(const ShadowShapes* level, InstanceContext* c, const Matrix4x4* place,
                   Matrix4x4* joints) {
  GameNode* skeleton = GetGameNode_(&c->nodes, kSkeletonNodeClass);
  if (skeleton == nullptr) return false;
  const u32 animator = *GuestPointer<u32>(GuestAddress(skeleton) + kAnimatorOffset);
  if (animator == 0) return false;
  for (u32 j = 0; j < kShadowJoints; ++j) {
    // The shift binds before the `&`, so bit j stands for joint j: a mask of 5 asks the animator
    // for joints 0 and 2, and joint 1 gets the placement matrix. A joint for which the animator
    // returns null gets it too, so the array is filled throughout.
    Matrix4x4* joint =
        (level->joint_mask >> j & 1u) != 0 ? AnimatorJointMatrix(animator, j) : nullptr;
    if (joint != nullptr) {
      MultiplyMatrices(joint, place, &joints[j]);
    } else {
      joints[j] = *place;
    }
  }
  return true;
}

}  // namespace

ChunkShadows* ChunkShadowTable(ChunkData* chunk) {
  return chunk != nullptr ? GuestPointer<ChunkShadows>(chunk->world_objects[3]) : nullptr;
}

void CastCircleShadows(ShadowCircle* first, const Vector4* point, const Matrix4x4* joints,
                       ChunkShadows* table) {
  for (ShadowCircle* c = first; c != nullptr; c = GuestPointer<ShadowCircle>(c->next)) {
    // A circle with a joint number out of range is skipped and the rest of the list goes on.
    if (c->joint >= kShadowJoints) continue;
    CastEntry(reinterpret_cast<const ShadowHead*>(c), c->radius, c->second_size, point,
              &joints[c->joint], table);
  }
}

void CastCapsuleShadows(ShadowCapsule* first, const Vector4* point, const Matrix4x4* joints,
                        ChunkShadows* table) {
  for (ShadowCapsule* c = first; c != nullptr; c = GuestPointer<ShadowCapsule>(c->next)) {
    // The result is dropped on purpose of the loop: a capsule that cannot be cast does not stop
    // those after it.
    CastCapsule(c, point, joints, table);
  }
}

void CastPlainShadow(ShadowPlain* plain, const Vector4* point, const Matrix4x4* m,
                     ChunkShadows* table) {
  CastEntry(reinterpret_cast<const ShadowHead*>(plain), plain->width, plain->depth, point, m,
            table);
}

// Casts one level: the shadow point is set first, then joint shapes go through the joint matrices
// and the plain shape through the placement. Nothing happens without a shadow table or a
// placement.
void CastShadow(ShadowShapes* level, InstanceContext* c, f32 cast_length) {
  ChunkShadows* table = ChunkShadowTable(c->chunk);
  if (table == nullptr || c->place == nullptr) return;
  RotateAndTranslate(c->place);
  const Matrix4x4* place = &c->place->matrix;
  const Vector4* at = Row(place, 3);
  const Vector4* d = ShadowDirection();
  // The placement's position moved along the shadow direction by cast_length: from (10,0,5) with
  // direction (0,-1,0) and length 2 it is (10,-2,5).
  const Vector4 point{at->x + cast_length * d->x, at->y + cast_length * d->y,
                      at->z + cast_length * d->z, at->w};
  if (level->joint_mask != 0) {
    Matrix4x4 joints[kShadowJoints];
    // Without a skeleton node or animator the circles and capsules are left out, but the plain
    // shape below is still cast.
    if (JointMatrices(level, c, place, joints)) {
      CastCircleShadows(GuestPointer<ShadowCircle>(level->circles), &point, joints, table);
      CastCapsuleShadows(GuestPointer<ShadowCapsule>(level->capsules), &point, joints, table);
    }
  }
  if (level->plain != 0)
    CastPlainShadow(GuestPointer<ShadowPlain>(level->plain), &point, place, table);
}
