/*
 * Keeps an object's matrix and its position with quaternion in step lazily: a writer changes one
 * form and sets a flag bit, and the conversion waits until it is needed. RotateAndTranslate
 * carries a pending position and quaternion into the matrix, FUN_0019ab68 carries a newer
 * translation into the position, and TakeRotation carries a newer matrix into the quaternion
 * before a turn. Code that reads the matrix or position directly must call the matching refresh
 * first. Position and rotation have separate bits, so one can be pending while the other is
 * settled.
 */
#include "game/core/object_place.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/platform/platform_math.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

Vector4* Translation(ObjectPlace* place) {
  return reinterpret_cast<Vector4*>(&place->matrix.m[12]);
}

// Normalises the quaternion with 1/sqrt of its squared length from the host (the largest float
// when the length is 0) and rebuilds the matrix rotation from it.
void RebuildMatrixRotation(ObjectPlace* place) {
  // A reference, so the scaled quaternion stays in the place: (0, 0, 0, 2) has n = 4 and k = 0.5
  // and is stored as (0, 0, 0, 1). TurnTo relies on this, since it stores its argument unscaled.
  Vector4& q = place->rotation;
  const f32 n = ((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w;
  const f32 k = Platform::Math::DivideBySquareRoot(1.0f, n);
  q.x = q.x * k;
  q.y = q.y * k;
  q.z = q.z * k;
  q.w = q.w * k;
  Rotate_(&place->matrix, &q);
}

// The quaternion of a turn about one axis (0 X, 1 Y, 2 Z) by a stored angle.
void AxisQuaternion(Vector4* q, const s32* angle, int axis) {
  f32 v[3] = {0.0f, 0.0f, 0.0f};
  f32 w = 1.0f;
  if (*angle != 0) {
    f32 sc[2];
    // A quaternion holds the sine and cosine of half the turn: 16,384 units are 90 degrees, so
    // both come out near 0.7071.
    SinCosRadians(sc, static_cast<f32>(*angle) * kUnitsToRadians * 0.5f);
    v[axis] = sc[0];
    w = sc[1];
  }
  q->x = v[0];
  q->y = v[1];
  q->z = v[2];
  q->w = w;
}

// Before the quaternion changes: bring it up to date from a newer matrix; then mark it newer.
void TakeRotation(ObjectPlace* place) {
  if (place->flags & kPlaceMatrixNewer) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
}

s32 TurnAbout(ObjectPlace* place, const s32* angle, int axis) {
  if (*angle == 0) return 0;
  TakeRotation(place);
  Vector4 turn;
  AxisQuaternion(&turn, angle, axis);
  // The turn is the second operand here but the first in Rotate; quaternion products depend on
  // order, so the two are not interchangeable.
  RotateVecByVec(&place->rotation, &place->rotation, &turn);
  return 1;
}

bool Small(f32 v) { return Abs(v) <= kZeroComponent; }

}  // namespace

void RotateAndTranslate(ObjectPlace* place) {
  if (place->flags & kPlaceRotationNewer) {
    RebuildMatrixRotation(place);
    place->flags &= ~kPlaceRotationNewer;
  }
  if (place->flags & kPlacePositionNewer) {
    Copy4(Translation(place), &place->position);
    place->flags &= ~kPlacePositionNewer;
  }
}

ObjectPlace* FUN_0019ab68(ObjectPlace* place) {
  if (place->flags & kPlaceTranslationNewer) {
    Copy4(&place->position, Translation(place));
    place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
  }
  return place;
}

s32 SetPlaceMatrix(ObjectPlace* place, const Matrix4x4* m) {
  CopyMatrix(&place->matrix, m);
  // Sets the translation and matrix bits (4 + 8) and drops any pending position or quaternion,
  // which would otherwise overwrite the new matrix at the next RotateAndTranslate.
  place->flags = (place->flags & ~u64{15}) | 12;
  return 1;
}

// Moves the place along its own axes: v is weighted by the matrix rows, so with row 0 at (0, 1, 0)
// a v of (2, 0, 0) adds 2 to y. A step with all three components within 5e-5 is dropped, not
// accumulated.
s32 FUN_0019abc0(ObjectPlace* place, const Vector4* v) {
  if (Small(v->x) && Small(v->y) && Small(v->z)) return 0;
  RotateAndTranslate(place);  // the matrix first brought up to date
  if (place->flags & kPlaceTranslationNewer) Copy4(&place->position, Translation(place));
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  const f32* m = place->matrix.m;
  const f32 vx = v->x, vy = v->y, vz = v->z;
  place->position.x = place->position.x + ((m[0] * vx + m[4] * vy) + m[8] * vz);
  place->position.y = place->position.y + ((m[1] * vx + m[5] * vy) + m[9] * vz);
  place->position.z = place->position.z + ((m[2] * vx + m[6] * vy) + m[10] * vz);
  return 1;
}

s32 FUN_0019af18(ObjectPlace* place, const s32* angle) { return TurnAbout(place, angle, 0); }
s32 FUN_0019afd0(ObjectPlace* place, const s32* angle) { return TurnAbout(place, angle, 1); }
s32 FUN_0019b088(ObjectPlace* place, const s32* angle) { return TurnAbout(place, angle, 2); }

void RotationFromPitch(Vector4* q, const s32* angle) { AxisQuaternion(q, angle, 0); }
void RotationFromYaw(Vector4* q, const s32* angle) { AxisQuaternion(q, angle, 1); }
void FUN_0018de40(Vector4* q, const s32* angle) { AxisQuaternion(q, angle, 2); }

s32 Rotate(ObjectPlace* place, const Vector4* q) {
  // q and -q are the same rotation, so w near 1 and w near -1 both count as no turn.
  if (Small(q->x) && Small(q->y) && Small(q->z) &&
      (Abs(q->w - 1.0f) <= kZeroComponent || Abs(q->w + 1.0f) <= kZeroComponent)) {
    return 0;
  }
  TakeRotation(place);
  RotateVecByVec(&place->rotation, q, &place->rotation);
  Vector4& r = place->rotation;
  const f32 k = FUN_0011c028_n32(&r, 0.0f, kLengthEps);
  r.x = r.x * k;
  r.y = r.y * k;
  r.z = r.z * k;
  r.w = r.w * k;
  return 1;
}

// Copies all 28 words, flags included, so a form that is stale in src is equally stale in dst and
// can still be refreshed there.
void CopyObjectPlace(ObjectPlace* dst, const ObjectPlace* src) {
  const u32* from = reinterpret_cast<const u32*>(src);
  u32* to = reinterpret_cast<u32*>(dst);
  for (u32 i = 0; i < sizeof(ObjectPlace) / 4; ++i) to[i] = from[i];
}

void AssignObjectPlace(ObjectPlace* dst, const ObjectPlace* src) { CopyObjectPlace(dst, src); }

void* FUN_0018d318(void* builder, s32 type_id) {
  if (type_id == kPlaceVectorTypeId) return QR_ALLOCATE(16, "FUN_0018d318");
  if (type_id != kPlaceTypeId) return nullptr;
  ObjectPlace* place = QR_NEW(ObjectPlace, "FUN_0018d318");
  if (place == nullptr) return nullptr;  // heap exhausted: nothing to set up
  return ConstructTransGeoPoint(place);
}

ObjectPlace* ConstructTransGeoPoint(ObjectPlace* place) {
  InitIdentityMatrix(&place->matrix);
  Copy4(&place->position, reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox()));
  place->position.w = 1.0f;
  place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // With the four bits clear, position and matrix count as agreeing, and neither is refreshed
  // until a writer sets a bit.
  place->flags &= ~u64{15};
  return place;
}
QR_RETAIL_PORT(0x0018B5D0, ConstructTransGeoPoint);

bool ObjectPlace::MoveTo(const Vector4* v) {
  if (v->x == position.x && v->y == position.y && v->z == position.z) return false;
  // Clearing the translation bit matters: left set, it would make FUN_0019ab68 replace the new
  // position with the old translation.
  flags = (flags | kPlacePositionNewer) & ~kPlaceTranslationNewer;
  Copy4(&position, v);
  return true;
}

bool ObjectPlace::TurnTo(const Vector4* q) {
  const Vector4& r = rotation;
  if (q->x == r.x && q->y == r.y && q->z == r.z && q->w == r.w) return false;
  // The old quaternion is replaced whole, so a newer matrix needs no conversion first, and
  // clearing its bit stops TakeRotation from overwriting q later.
  flags = (flags | kPlaceRotationNewer) & ~kPlaceMatrixNewer;
  Copy4(&rotation, q);
  return true;
}

void FUN_0018d2e8(void* builder, u32 flags) {
  *static_cast<u32*>(builder) = qr::guest::kBuilderBaseFunctions;
  // Bit 0 alone decides the release: flags 3 frees the builder, 2 leaves its memory allocated.
  if (flags & 1u) MemoryDeallocate2_(builder);
}

QR_RETAIL_PORT(0x0018B660, CopyObjectPlace);
QR_RETAIL_PORT(0x0018B698, AssignObjectPlace);
QR_RETAIL_PORT(0x0018B6D0, SetPlaceMatrix);
QR_RETAIL_PORT(0x0018B738, RotateAndTranslate);
QR_RETAIL_PORT(0x0018D2E8, FUN_0018d2e8);
QR_RETAIL_PORT(0x0018D318, FUN_0018d318);
QR_RETAIL_PORT(0x0018DD20, RotationFromPitch);
QR_RETAIL_PORT(0x0018DDB0, RotationFromYaw);
QR_RETAIL_PORT(0x0018DE40, FUN_0018de40);
QR_RETAIL_PORT(0x0019AB68, FUN_0019ab68);
QR_RETAIL_PORT(0x0019ABC0, FUN_0019abc0);
QR_RETAIL_PORT(0x0019AD48, Rotate);
QR_RETAIL_PORT(0x0019AF18, FUN_0019af18);
QR_RETAIL_PORT(0x0019AFD0, FUN_0019afd0);
QR_RETAIL_PORT(0x0019B088, FUN_0019b088);
