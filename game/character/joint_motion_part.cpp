/*
 * Moves some of a character's joints in code, in two passes that share one JointMotionPart.
 * FUN_0014b640 is the update: it links the part to the animator once, then advances the swing and
 * tilt entries, the four foot probes and the scale spring by the frame's time. FUN_0014b7d0 runs
 * for a joint being built, finds the entry that drives it and turns the stored values into a
 * change of the joint's rotation or matrix. Posing leaves the stored values alone, so a joint
 * shows what the last update left.
 */
#include "game/character/joint_motion_part.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_node.h"
#include "game/character/character_shared.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/physics/contact_list.h"
#include "game/character/coop_link.h"
#include "game/world/collision_data.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

// Swing and tilt entries carry their own state and are stepped one by one. Leg and scale entries
// read values kept on the part itself, so several joints can share one height, slope or scale.
enum : s32 { kSwing = 1, kLeg = 2, kTilt = 3, kScale = 4 };
constexpr u32 kCrouchingOrCrawling = 0x201;
constexpr u32 kFootKinds = 0x5A010;
constexpr u32 kAnimatorNodeWord = 36;
constexpr u32 kJointIdByte = 80;

inline constexpr gm::FloatConstant kCorner{0x3E99999Au};      // 0.3
inline constexpr gm::FloatConstant kFootSide{0x3E6B851Fu};    // 0.23
inline constexpr gm::FloatConstant kFootFront{0x3E19999Au};   // 0.15
inline constexpr gm::FloatConstant kHeightSlope{0x3F555555u}; // 0.8333333
inline constexpr gm::FloatConstant kHighFoot{0x3F400000u};    // 0.75
inline constexpr gm::FloatConstant kSlopeGain{0x40CCCCCDu};   // 6.4
inline constexpr gm::FloatConstant kSwingTurn{0xBF400000u};   // -0.75

Vector4 Up() { return Vector4{0.0f, 1.0f, 0.0f, 1.0f}; }
Vector4 Row(const Matrix4x4& m, s32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]};
}
// An index other than 1 or 2 reads x, so an out-of-range index behaves like 0.
f32 Component(const Vector4& v, s32 i) { return i == 1 ? v.y : i == 2 ? v.z : v.x; }
f32 Clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }
s32 Units(f32 radians) { return FloatToInt(radians * gm::kRadiansToUnits); }
f32 Dt(const TimeClock* clock) { return static_cast<f32>(clock->delta) * qr::guest::TimeToTicks(); }

// Callers get the place after RotateAndTranslate has run on it; reading owner->place directly
// would skip that step.
ObjectPlace* PlaceOf(PlayableCharacterContext* c) {
  ObjectPlace* place = c->common.base.owner->place;
  RotateAndTranslate(place);
  return place;
}

// The animator of the character's animation node; 0 without one.
u32 AnimatorOf(PlayableCharacterContext* c) {
  GameNode* node = GetGameNode_(&c->common.base.owner->nodes, kModelNodeClass);
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + kAnimatorNodeWord) : 0;
}

// The matrix `m` with its translation taken out.
Matrix4x4 RotationOf(const Matrix4x4& m) {
  Matrix4x4 r = m;
  r.m[12] = r.m[13] = r.m[14] = 0.0f;
  r.m[15] = 1.0f;
  return r;
}
// The rotation rows of `matrix` become those of `r`; its translation stays.
void TakeRotation(Matrix4x4* matrix, const Matrix4x4& r) {
  // Elements 0 to 11 are the three axis rows; 12 to 15 hold the translation and keep their values.
  for (s32 i = 0; i < 12; ++i) matrix->m[i] = r.m[i];
}

// The joint reacts to changes of motion, not to motion itself. The movement since the last step is
// smoothed once into steps[0] and again into steps[1], and their difference drives the angles. At
// a steady pace both settle on the same value and the swing dies out.
void StepSwing(JointEntry* e, PlayableCharacterContext* c, f32 dt) {
  Matrix4x4 m;
  Vector4 p;
  // A source of -1 follows the character's own place, another value a joint of its animator. When
  // that joint has no matrix the step ends here and the entry keeps its sample and angles.
  if (e->source != -1) {
    Matrix4x4* world = CharacterJointMatrix(c, static_cast<u32>(e->source) & 0xFFu);
    if (world == nullptr) return;
    m = *world;
    p = Row(m, 3);
  } else {
    ObjectPlace* place = PlaceOf(c);
    m = place->matrix;
    p = place->position;
  }
  // The first step has no earlier sample, so it measures from the current point. The movement is
  // then zero, and the joint does not kick by the distance from an unset position.
  Vector4 q = p;
  if (e->sampled != 0) {
    q = e->sample;
  } else {
    e->sampled = 1;
  }
  e->sample = p;
  // Both results are the share of the old value that is kept. With a = b = 0.5 and a movement
  // going from 0 to 1 per step, steps[0] runs 0.5, 0.75, 0.875 and steps[1] 0.25, 0.5, 0.6875: the
  // difference is 0.25, 0.25, 0.1875 and fades from there.
  const f32 a = FUN_0018d090(e->values[0], dt);
  const f32 b = FUN_0018d090(e->values[1], dt);
  Vector4& s1 = e->steps[0];
  Vector4& s2 = e->steps[1];
  s1 = Vector4{(p.x - q.x) * (1.0f - a) + a * s1.x, (p.y - q.y) * (1.0f - a) + a * s1.y,
               (p.z - q.z) * (1.0f - a) + a * s1.z, 1.0f};
  s2 = Vector4{(1.0f - b) * s1.x + b * s2.x, (1.0f - b) * s1.y + b * s2.y,
               (1.0f - b) * s1.z + b * s2.z, 1.0f};
  const Vector4 d{s1.x - s2.x, s1.y - s2.y, s1.z - s2.z, 1.0f};
  // The difference is measured in world axes. The inverse of the source's matrix brings it into
  // the source's own axes, which the entry's component numbers refer to.
  Matrix4x4 inverse = m;
  VuInvertRigidInPlace(&inverse);
  Vector4 local{};
  TransformVector_(&inverse, &d, &local);
  // During a co-op link the difference is also turned about Y, by -0.75 times the link's blend, so
  // the turn grows as the blend does.
  if (const auto* link = static_cast<const CoopLink*>(c->coop_link)) {
    s32 turn = 0;
    AngleFrom(&turn, 0, kSwingTurn * link->blend);
    Matrix4x4 about_y;
    MatrixAboutY(&about_y, &turn);
    const Vector4 unturned = local;
    TransformVector_(&about_y, &unturned, &local);
  }
  // The two angles have separate gains and limits, and the first takes the opposite sign of its
  // component. Clamping comes before smoothing, so a sudden burst of motion still eases toward a
  // bounded target.
  const f32 first =
      Clamp(-e->values[2] * Component(local, e->components[0]), -e->values[5], e->values[5]);
  const f32 second =
      Clamp(e->values[3] * Component(local, e->components[1]), -e->values[6], e->values[6]);
  const s32 slots[2] = {e->slots[0], e->slots[1]};
  const f32 targets[2] = {first, second};
  for (s32 i = 0; i < 2; ++i) {
    if (slots[i] < 0 || slots[i] > 2) continue;  // table data names slots 0 to 2 only
    s32& out = e->rotation[slots[i]];
    // The kept share and the new share are converted to integer units separately, using the same
    // weight as the first smoothing.
    out = FloatToInt(static_cast<f32>(out) * a) + Units((1.0f - a) * targets[i]);
  }
  // The sum of the two driven slots tells which axis is left over: 0 + 1 leaves 2, 0 + 2 leaves 1
  // and 1 + 2 leaves 0. That axis is held at zero.
  const s32 sum = slots[0] + slots[1];
  e->rotation[sum == 1 ? 2 : sum == 2 ? 1 : 0] = 0;
}

void StepTilt(JointEntry* e, PlayableCharacterContext* c, f32 dt) {
  // Leaving the crouch or crawl resets the direction at once, without easing; easing applies only
  // while one of the two bits is set.
  if ((CharacterBody(c)->requests & kCrouchingOrCrawling) == 0) {
    e->direction = Up();
    return;
  }
  Vector4 target{};
  if (FUN_00138348(c, &target) == 0) target = Up();
  Vector4 d{target.x - e->direction.x, target.y - e->direction.y, target.z - e->direction.z, 0.0f};
  const f32 length = gm::Sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  const f32 most = e->speed * dt;
  // The direction moves by at most speed * dt, so with speed 2 and dt 0.02 a step covers 0.04. A
  // shorter remaining distance is taken whole, which lands on the target without overshoot. The
  // result is not brought back to unit length.
  if (length > most) {
    const f32 k = most / length;
    d = Vector4{d.x * k, d.y * k, d.z * k, 0.0f};
  }
  e->direction.x += d.x;
  e->direction.y += d.y;
  e->direction.z += d.z;
}

// The height factor of a leg for ground `h` above its foot (none: 1).
f32 Height(bool hit, f32 h) {
  if (!hit) return 1.0f;
  // Higher ground shortens the leg and lower ground lengthens it: h = 0.12 gives 0.9, and anything
  // below -0.3 counts as -0.3 and gives 1.25.
  if (h > kCorner) return kHighFoot;
  const f32 lowest = -kCorner;
  return 1.0f - kHeightSlope * (h < lowest ? lowest : h);
}
f32 Slope(bool hit_back, f32 back, bool hit_front, f32 front) {
  // Without ground under both the foot and the point ahead there is no slope to measure, and the
  // foot is eased back to level.
  if (!hit_back || !hit_front) return 0.0f;
  // The limit is reached at a height difference of about 0.039 (0.25 / 6.4). Ground 0.02 higher in
  // front gives -0.128.
  const f32 limit = Exact(0.25f);
  return Clamp(kSlopeGain * (back - front), -limit, limit);
}

}  // namespace

Matrix4x4* CharacterJointMatrix(PlayableCharacterContext* c, u32 entry) {
  const u32 animator = AnimatorOf(c);
  if (animator == 0) return nullptr;
  return JointWorldMatrix(TableEntry(GuestPointer<OgiAnimator>(animator)->key_points, entry));
}

u32 CharacterAnimator(PlayableCharacterContext* c) { return AnimatorOf(c); }

s32 FUN_00138348(PlayableCharacterContext* c, Vector4* out) {
  *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ObjectPlace* place = PlaceOf(c);
  const Vector4 x = Row(place->matrix, 0), y = Row(place->matrix, 1), z = Row(place->matrix, 2);
  const Vector4 pos = place->position;
  s32 hits = 0;
  for (s32 i = 0; i < 4; ++i) {
    // Bit 0 of i picks the side along x and i < 2 the side along z, giving the four corners 0.3
    // from the centre on both axes. The cast runs 0.3 down the character's own y axis, so it tilts
    // with the character.
    const f32 a = (i & 1) == 0 ? -kCorner : kCorner;
    const f32 b = i < 2 ? -kCorner : kCorner;
    const Vector4 start{pos.x + a * x.x + b * z.x, pos.y + a * x.y + b * z.y,
                        pos.z + a * x.z + b * z.z, 1.0f};
    const Vector4 end{start.x - kCorner * y.x, start.y - kCorner * y.y, start.z - kCorner * y.z,
                      1.0f};
    f32 parameter = 0.0f;
    Vector4 point{};
    CollisionTriangle triangle{};
    if (FUN_00293140(&c->contacts, &start, &end, &parameter, &point, &triangle) == 0) continue;
    Vector4 plane{};
    PlaneThroughTriangle(&plane, &triangle.points[0], &triangle.points[1], &triangle.points[2]);
    // A triangle's winding may give a normal on either side. Turning each one downward first keeps
    // opposite windings from cancelling in the sum; the division below flips the average upward.
    if (plane.y > 0.0f) plane = Vector4{-plane.x, -plane.y, -plane.z, plane.w};
    out->x += plane.x;
    out->y += plane.y;
    out->z += plane.z;
    ++hits;
  }
  if (hits == 0) return 0;
  const f32 n = static_cast<f32>(hits);
  out->x = -out->x / n;
  out->y = -out->y / n;
  out->z = -out->z / n;
  return 1;
}

f32 FUN_0014add0_n32(JointMotionPart* p, f32 dt) {
  PlayableCharacterContext* c = p->owner;
  ObjectPlace* place = PlaceOf(c);
  const Vector4 pos = place->position;
  const Vector4 x = Row(place->matrix, 0), z = Row(place->matrix, 2);
  // Probes 0 and 1 are under the feet at -X and +X; 2 and 3 are the same sides 0.15 ahead. A
  // foot's slope therefore compares probe n with n + 2.
  const f32 sides[4] = {-kFootSide, kFootSide, -kFootSide, kFootSide};
  const f32 fronts[4] = {0.0f, 0.0f, kFootFront, kFootFront};
  bool hit[4];
  f32 h[4];
  InstanceContext* self = c->common.base.owner;
  for (s32 i = 0; i < 4; ++i) {
    const Vector4 base{pos.x + sides[i] * x.x + fronts[i] * z.x,
                       pos.y + sides[i] * x.y + fronts[i] * z.y,
                       pos.z + sides[i] * x.z + fronts[i] * z.z, 1.0f};
    // These casts are vertical in the world and start half a unit above the foot level, so ground
    // higher than the foot is found too.
    const Vector4 from{base.x, base.y + 0.5f, base.z, 1.0f};
    const Vector4 to{base.x, base.y - 0.5f, base.z, 1.0f};
    u32 results[kInstanceQueryRoom];
    PlacementQuery query;
    InitInstanceQuery(&query, results);
    // The character's own instance is left out of the search, or a probe could report the
    // character itself as ground.
    SkipInQuery(&query, self);
    f32 fraction = 0.0f;
    Vector4 point{};
    CollisionTriangle triangle{};
    hit[i] = SegmentHitsTrianglesOrInstances(self->chunk, &c->contacts, &from, &to, &query,
                                             kFootKinds, &fraction, &point, &triangle) != 0;
    h[i] = hit[i] ? point.y - base.y : 0.0f;
  }
  // The weight is capped at 1 so a long frame lands on the target instead of passing it. At dt
  // 0.02 heights move 10% of the way and slopes 28%.
  const f32 five = 5.0f * dt;
  const f32 k = five < 1.0f ? five : 1.0f;
  p->leg_heights[0] = k * Height(hit[0], h[0]) + (1.0f - k) * p->leg_heights[0];
  p->leg_heights[1] = k * Height(hit[1], h[1]) + (1.0f - k) * p->leg_heights[1];
  const f32 fourteen = 14.0f * dt;
  const f32 j = fourteen < 1.0f ? fourteen : 1.0f;
  p->foot_slopes[0] = (1.0f - j) * p->foot_slopes[0] + j * Slope(hit[0], h[0], hit[2], h[2]);
  p->foot_slopes[1] = (1.0f - j) * p->foot_slopes[1] + j * Slope(hit[1], h[1], hit[3], h[3]);
  return p->foot_slopes[1];
}

void FUN_0014bdc0_n32(JointEntry* e, PlayableCharacterContext* c, f32 dt) {
  if (e->kind == kSwing) {
    StepSwing(e, c, dt);
  } else if (e->kind == kTilt) {
    StepTilt(e, c, dt);
  }
}

void FUN_0014b640(JointMotionPart* p, TimeClock* clock) {
  const f32 dt = Dt(clock);
  PlayableCharacterContext* c = p->owner;
  // Linking happens once, before the first stepping, and the flag keeps later updates from
  // repeating it.
  if (p->registered == 0) {
    NotifyAnimatorLinked(GuestAddress(p), c->common.base.owner);
    p->registered = 1;
  }
  // A missing animator or one without controllers stops the entries only; the foot probes and the
  // spring below still run.
  const u32 animator = AnimatorOf(c);
  if (animator != 0 && GuestPointer<OgiAnimator>(animator)->controllers != 0 && p->count > 0 &&
      p->entries != nullptr) {
    for (s32 i = 0; i < p->count; ++i) FUN_0014bdc0_n32(&p->entries[i], c, dt);
  }
  if (p->foot_probes != 0) FUN_0014add0_n32(p, dt);
  if (p->scale_spring != 0) {
    // A damped spring around 1 with stiffness 300 and damping 9. Both lines use the old scale and
    // rate: from scale 0.5 at rest with dt 0.02, the first step leaves 0.5 and sets the rate to 3,
    // the next gives 0.56. The clamp limits the scale but not the rate.
    const f32 s = p->scale, v = p->scale_rate;
    p->scale = s + v * dt;
    p->scale_rate = v + dt * ((s - 1.0f) * -300.0f - 9.0f * v);
    p->scale = Clamp(p->scale, 0.5f, Exact(1.3f));
  }
}

s32 FUN_0014b7d0(JointMotionPart* p, JointAnimator* ja, Matrix4x4* matrix) {
  auto* node = GuestPointer<JointNode>(ja->node);
  if (node == nullptr || node->joint == 0 || p->entries == nullptr) return 1;
  const s32 id = *GuestPointer<u8>(node->joint + kJointIdByte);
  JointEntry* e = nullptr;
  for (s32 i = 0; i < p->count && e == nullptr; ++i) {
    // The search ends at the first match, so a later entry for the same joint id has no effect on
    // the pose.
    if (p->entries[i].driven == id) e = &p->entries[i];
  }
  if (e == nullptr) return 1;
  const auto* parent = GuestPointer<const JointNode>(node->parent);
  switch (e->kind) {
    case kSwing: {
      Vector4 q{};
      GetRotationXYZ(&q, &e->rotation[0], &e->rotation[1], &e->rotation[2]);
      OffsetJointRotation(ja, &q);
      break;
    }
    case kLeg: {
      // The matrix is built here before it is adjusted, since the adjustment multiplies the
      // joint's finished rotation.
      CreateJointTransform(ja, parent, true, matrix);
      Matrix4x4 adjust;
      InitIdentityMatrix(&adjust);
      if (id == 6) adjust.m[5] = p->leg_heights[0];
      if (id == 9) adjust.m[5] = p->leg_heights[1];
      // Joints 8 and 11 take the reciprocal of the factor given to 6 and 9, so that where it is
      // carried down the two cancel (0.75 * 1.3333 = 1). The factor must not be zero; Height
      // yields 0.75 to 1.25. Element 9 adds a shear of z into y from the slope.
      if (id == 8) {
        adjust.m[5] = 1.0f / p->leg_heights[0];
        adjust.m[9] = -p->foot_slopes[0];
      }
      if (id == 11) {
        adjust.m[5] = 1.0f / p->leg_heights[1];
        adjust.m[9] = -p->foot_slopes[1];
      }
      const Matrix4x4 r = RotationOf(*matrix);
      Matrix4x4 posed;
      MultiplyMatrices(&r, &adjust, &posed);
      TakeRotation(matrix, posed);
      break;
    }
    case kTilt: {
      const Vector4 v = e->direction;
      // This is the world up axis crossed with the direction: a horizontal axis about which a turn
      // carries up toward the ground normal. Close to upright it has almost no length and gives no
      // usable axis, so the matrix stays as it came.
      const Vector4 axis{v.z, 0.0f, -v.x, 1.0f};
      if (gm::Sqrt(axis.x * axis.x + axis.z * axis.z) <= Exact(0.001f)) break;
      s32 angle = 0;
      FUN_0018bec8_n32(&angle, v.y);
      Vector4 q{};
      FUN_0018df28(&q, &axis, &angle, 0);
      Matrix4x4 tilt;
      Rotate_(&tilt, &q);
      tilt.m[12] = tilt.m[13] = tilt.m[14] = 0.0f;
      tilt.m[15] = 1.0f;
      // The tilt turns about a world axis. Combining it with the placement's rotation and then
      // with the inverse expresses the same lean in the character's axes before it meets the
      // joint's matrix.
      const Matrix4x4 placement = RotationOf(PlaceOf(p->owner)->matrix);
      Matrix4x4 inverse = placement;
      VuInvertRigidInPlace(&inverse);
      FUN_0018d5b8(&tilt, &placement);
      MultiplyMatByMat(&tilt, &inverse);
      const Matrix4x4 r = RotationOf(*matrix);
      Matrix4x4 posed;
      MultiplyMatrices(&r, &tilt, &posed);
      TakeRotation(matrix, posed);
      break;
    }
    case kScale: {
      CreateJointTransform(ja, parent, true, matrix);
      Matrix4x4 scale;
      InitIdentityMatrix(&scale);
      scale.m[10] = p->scale;
      const Matrix4x4 r = RotationOf(*matrix);
      Matrix4x4 posed;
      // The operands stand the other way round than in the leg case. Scale and rotation do not
      // commute, so swapping them would stretch the joint along a different axis.
      MultiplyMatrices(&scale, &r, &posed);
      TakeRotation(matrix, posed);
      break;
    }
    default:
      break;
  }
  return 1;
}

void ProceduralJoints_SetSquash(JointMotionPart* p, f32 scale) {
  // The value is not limited here. The spring step brings it into 0.5 to 1.3, and while
  // scale_spring is 0 it stays as set.
  p->scale_rate = 0.0f;
  p->scale = scale;
}

QR_RETAIL_PORT(0x0014B640, FUN_0014b640);
QR_RETAIL_PORT(0x0015F2F8, ProceduralJoints_SetSquash);
QR_RETAIL_PORT(0x0014BDC0, FUN_0014bdc0_n32);
QR_RETAIL_PORT(0x00138348, FUN_00138348);
QR_RETAIL_PORT(0x0014ADD0, FUN_0014add0_n32);
QR_RETAIL_PORT(0x0014B7D0, FUN_0014b7d0);
