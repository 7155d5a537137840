// Turning an instance toward a point (with pitch, or about the vertical with banking), rolling a
// node along its travel, and the small rotation operations of the motion code.
#include "game/agents/steering.h"

#include "game/agents/place_sync.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kAlreadyFacing{0x3F7FFF58u};  // 0.99999
constexpr gm::FloatConstant kLeastTravel{0x3A83126Fu};    // 0.001
constexpr u32 kUnitsDegrees = 1;
constexpr u32 kUnitsRadians = 0;

// x, y and z scaled to unit length; a vector whose squared length is not above 2.4999998e-9 becomes
// 0.
Vector4 Normalised(Vector4 v) {
  // The factor covers x, y and z only; w passes through as given, so a w of 1 or 0 set by the
  // caller survives.
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  v.x = v.x * k;
  v.y = v.y * k;
  v.z = v.z * k;
  return v;
}

// Each row is four consecutive floats. The turning code reads row 1 as the up axis and row 2 as
// the forward axis.
Vector4 Row(const Matrix4x4& m, u32 row) {
  return Vector4{m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2], m.m[4 * row + 3]};
}

void SetRow(Matrix4x4* m, u32 row, const Vector4& v, f32 w) {
  m->m[4 * row] = v.x;
  m->m[4 * row + 1] = v.y;
  m->m[4 * row + 2] = v.z;
  m->m[4 * row + 3] = w;
}

// The rotation rows X, Y, Z with the translation row (0, 0, 0, 1).
Matrix4x4 Rows(const Vector4& x, const Vector4& y, const Vector4& z) {
  Matrix4x4 m;
  SetRow(&m, 0, x, 0.0f);
  SetRow(&m, 1, y, 0.0f);
  SetRow(&m, 2, z, 0.0f);
  SetRow(&m, 3, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
  return m;
}

// The wanted matrix's quaternion as the instance's new rotation.
void TakeMatrixRotation(InstanceContext* instance, const Matrix4x4* m) {
  // The quaternion is synced before it is replaced, and the wanted matrix itself is never stored:
  // only its rotation reaches the instance, so the position cannot change here.
  SyncPlaceRotation(instance->place);
  Vector4 q;
  GetRotationVec_(&q, m);
  StoreInstanceRotation(instance, &q);
}

// The place's quaternion turned by `angle` units about its own Z axis; the instance is moved.
void RollAboutForward(InstanceContext* instance, s32 angle) {
  ObjectPlace* place = instance->place;
  // The sync has to come before the flags change. Once kPlaceMatrixNewer is cleared, nothing
  // records that the matrix held a later rotation than the quaternion.
  SyncPlaceRotation(place);
  place->flags = (place->flags | kPlaceRotationNewer) & ~kPlaceMatrixNewer;
  Vector4 roll;
  FUN_0018de40(&roll, &angle);
  // The old rotation is copied out because place->rotation is also the output of the product;
  // reading it while it is being written would mix old and new components.
  const Vector4 current = place->rotation;
  RotateVecByVec(&place->rotation, &current, &roll);
  CreateContextRef(instance);
}

}  // namespace

// Returns 1 minus the cosine of the angle turned by this call, for unit axes: 0 when the heading
// did not change, 0.5 after a turn of 60 degrees. Unlike TurnTowardsPoint, the direction keeps its
// y, so the instance also pitches.
f32 OrientTowardsPoint(InstanceContext* instance, const Vector4* point, u32 world_up, f32 fraction,
                       f32 lean) {
  ObjectPlace* place = instance->place;
  SyncPlacePosition(place);
  const Vector4& p = place->position;
  const Vector4 d = Normalised(Vector4{point->x - p.x, point->y - p.y, point->z - p.z, 1.0f});
  RotateAndTranslate(place);
  const Vector4 f0 = Row(place->matrix, 2);
  const Vector4 up = Row(place->matrix, 1);
  // Only the upper end is capped, so the turn does not overshoot the point. A fraction of 0 or
  // less goes through as given.
  if (fraction > 1.0f) fraction = 1.0f;
  Vector4 f1;
  FUN_00188a90_n32(&f1, &f0, &d, fraction);
  f1 = Normalised(f1);
  const f32 h = gm::Dot3(f0, f1);
  Matrix4x4 wanted;
  // A non-zero lean takes precedence: world_up is not looked at then.
  if (lean != 0.0f) {
    // The wanted up axis mixes the direction, the current up and world up. With up (0, 1, 0),
    // direction (0, 0, 1) and lean 1 the sum is (0, 2.75, 1), about 20 degrees off vertical. The
    // fixed 1.5 keeps pulling a tilted instance upright.
    const Vector4 u =
        Normalised(Vector4{lean * d.x + 1.25f * up.x, (lean * d.y + 1.25f * up.y) + 1.5f,
                           lean * d.z + 1.25f * up.z, 1.0f});
    // (f1 x u) x f1 is u without its part along f1, which keeps up perpendicular to forward. With
    // f1 (0, 0, 1) and u (0, 0.94, 0.34) it gives (0, 0.94, 0). The lean therefore shows only
    // while f1 still differs from the direction to the point.
    wanted = Rows(gm::Cross3(u, f1, 1.0f), gm::Cross3(gm::Cross3(f1, u, 1.0f), f1, 1.0f), f1);
  } else if (world_up != 0) {
    // This basis comes from f1 alone, so the instance's present roll is not carried over, as it is
    // in the branch below.
    FUN_001861d0(&wanted, &f1);
    SetRow(&wanted, 3, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
  } else {
    wanted = Rows(gm::Cross3(up, f1, 1.0f), gm::Cross3(gm::Cross3(f1, up, 1.0f), f1, 1.0f), f1);
  }
  TakeMatrixRotation(instance, &wanted);
  return 1.0f - h;
}

// Returns 1 minus the cosine of the turn made, or 0 when nothing was changed. The frame is rebuilt
// from the new heading alone, so bank does not pile up from call to call; it is added afresh in
// proportion to the turn just made.
f32 TurnTowardsPoint(InstanceContext* instance, const Vector4* point, f32 fraction, f32 bank_rate,
                     f32 bank_limit) {
  ObjectPlace* place = instance->place;
  SyncPlacePosition(place);
  const Vector4& p = place->position;
  // The height difference is dropped so that the turn is about the vertical only.
  const Vector4 d = Normalised(Vector4{point->x - p.x, 0.0f, point->z - p.z, 1.0f});
  // A point straight above or below, or at the instance itself, gives no heading to turn to.
  if (d.x == 0.0f && d.z == 0.0f) return 0.0f;
  RotateAndTranslate(place);
  Vector4 f0 = Row(place->matrix, 2);
  f0.y = 0.0f;
  // About 0.26 degrees for unit vectors. Returning here also leaves the present rotation, bank
  // included, untouched.
  if (gm::Dot3(f0, d) > kAlreadyFacing) return 0.0f;
  Vector4 f1;
  FUN_00188a90_n32(&f1, &f0, &d, fraction < 1.0f ? fraction : 1.0f);
  f1 = Normalised(f1);
  f32 side = 1.0f;
  // The y of f1 x d tells which side the point lies on: facing (0, 0, 1) with the point toward (1,
  // 0, 0) it is 1, so side becomes -1.
  if (bank_rate != 0.0f && gm::Cross3(f1, d, 1.0f).y > 0.0f) side = -1.0f;
  Vector4 x, y;
  FUN_00188160(&f1, &x, &y);
  const Matrix4x4 wanted = Rows(x, y, f1);
  TakeMatrixRotation(instance, &wanted);
  const f32 h = 1.0f - (f0.x * f1.x + f0.z * f1.z);
  if (bank_rate != 0.0f) {
    // The bank is in degrees. A turn of 10 degrees gives h of about 0.0152, so a bank_rate of 1000
    // asks for 15.2 degrees, and a bank_limit of 12 cuts that to 12.
    f32 bank = h * side * bank_rate;
    if (bank > bank_limit) bank = bank_limit;
    if (bank < -bank_limit) bank = -bank_limit;
    s32 angle;
    AngleFrom(&angle, kUnitsDegrees, bank);
    // The roll multiplies the rotation stored by TakeMatrixRotation, so it has to follow it. A
    // bank too small to make one angle unit is skipped.
    if (angle != 0) RollAboutForward(instance, angle);
  }
  return h;
}

void FUN_0022ea88_n32(InstanceNodeType0* node, const Vector4* travel, f32 radius) {
  InstanceContext* instance = AgentContext(node);
  Vector4 t = *travel;
  const f32 length = gm::Sqrt(gm::Dot3(t, t));
  t.x = t.x / length;
  t.y = t.y / length;
  t.z = t.z / length;
  s32 angle;
  // `radius` multiplies the distance, so it acts as radians per unit travelled: a travel of 2 with
  // 0.5 rolls by 1 radian.
  AngleFrom(&angle, kUnitsRadians, length * radius);
  RotateAndTranslate(instance->place);
  const Vector4 forward = Row(instance->place->matrix, 2);
  // The sign comes from the side the travel is on: with forward (0, 0, 1), travel toward +X gives
  // -1 and a negative roll, travel toward -X a positive one.
  if (forward.x * t.z - forward.z * t.x < 0.0f) angle = -angle;
  if (angle == 0) return;
  RollAboutForward(instance, angle);
}

void FUN_0022e8c8_n32(InstanceNodeType0* node, const Vector4* travel, f32 radius) {
  InstanceContext* instance = AgentContext(node);
  Vector4 t = *travel;
  const f32 length = gm::Sqrt(gm::Dot3(t, t));
  // Written as a negated test so that a length that is not a number also returns. It keeps the
  // divisions below away from zero.
  if (!(length > kLeastTravel)) return;
  t.x = t.x / length;
  t.z = t.z / length;
  s32 angle;
  AngleFrom(&angle, kUnitsRadians, length * radius);
  // The horizontal axis at right angles to the travel: moving along +Z turns about +X. The
  // travel's y counts in the length but not in the axis.
  const Vector4 axis{t.z, 0.0f, -t.x, 1.0f};
  Vector4 q;
  FUN_0018df28(&q, &axis, &angle, 0);
  if (Rotate(instance->place, &q) != 0) CreateContextRef(instance);
}

Vector4 UnitRotationOf(const Matrix4x4* matrix) {
  Vector4 q;
  GetRotationVec_(&q, matrix);
  // All four components are scaled here, whereas Normalised leaves w alone.
  const f32 k = FUN_0011c028_n32(&q, 0.0f, gm::kLengthEps);
  return Vector4{q.x * k, q.y * k, q.z * k, q.w * k};
}

s32 TurnAboutAxes(ObjectPlace* place, const s32* angles) {
  // The three results are stored before they are tested; joining the calls with || would skip the
  // later axes once one had answered non-zero.
  const s32 x = FUN_0019af18(place, &angles[0]);
  const s32 y = FUN_0019afd0(place, &angles[1]);
  const s32 z = FUN_0019b088(place, &angles[2]);
  return (x != 0 || y != 0 || z != 0) ? 1 : 0;
}

// The title's homing step: the forward axis turned toward the point by the turn factor, the up axis
// leaning toward it by the blend factor, both at most 1; world up is kept when the blend is 0.
void SteerToward(InstanceContext* context, const Vector4* point, f32 turn, f32 blend) {
  OrientTowardsPoint(context, point, 1, turn, blend < 1.0f ? blend : 1.0f);
}

// Blends the forward axis linearly, with `a` for x and z and `b` for y, so heading and pitch can
// close in at different speeds. Returns 1 minus the cosine of the turn, or 0 when it gives up.
f32 FUN_0022d0e0_n32(InstanceContext* instance, const Vector4* point, f32 a, f32 b) {
  ObjectPlace* place = instance->place;
  SyncPlacePosition(place);
  const Vector4& p = place->position;
  const Vector4 dir = Normalised(Vector4{point->x - p.x, point->y - p.y, point->z - p.z, 0.0f});
  RotateAndTranslate(place);
  Vector4 f = Row(place->matrix, 2);
  f.w = 1.0f;
  const Vector4 f0 = f;
  const f32 across = a < 1.0f ? a : 1.0f;
  const f32 up_down = b < 1.0f ? b : 1.0f;
  // With forward (0, 0, 1), direction (0.6, 0.8, 0), a 0.5 and b 0.25 the blend is (0.3, 0.2,
  // 0.5). It is about 0.62 long, hence the rescaling below, and the call returns about 0.19.
  f.y += up_down * (dir.y - f.y);
  f.z += across * (dir.z - f.z);
  f.x += across * (dir.x - f.x);
  // A blend with no horizontal part has no heading; the instance keeps its rotation.
  if (f.x == 0.0f && f.z == 0.0f) return 0.0f;
  f = Normalised(f);
  const Vector4 up = Row(place->matrix, 1);
  const Vector4 right = gm::Cross3(up, f, 1.0f);
  const Vector4 new_up = gm::Cross3(f, right, 1.0f);
  Matrix4x4 m = Rows(right, new_up, f);
  SyncPlaceRotation(place);
  Vector4 q;
  GetRotationVec_(&q, &m);
  StoreInstanceRotation(instance, &q);
  return 1.0f - ((f0.z * f.z + f0.x * f.x) + f0.y * f.y);
}

QR_RETAIL_PORT(0x0022CAC0, OrientTowardsPoint);
QR_RETAIL_PORT(0x0022D0E0, FUN_0022d0e0_n32);
QR_RETAIL_PORT(0x0022D4F8, TurnTowardsPoint);
QR_RETAIL_PORT(0x0022EA88, FUN_0022ea88_n32);
QR_RETAIL_PORT(0x0022E8C8, FUN_0022e8c8_n32);
