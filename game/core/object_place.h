// ObjectPlace: where a game object stands, as a matrix and as a position with a rotation
// quaternion at once, with staleness flags saying which form is newer. Writers of one form mark
// the other stale; readers refresh the stale form first.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct ObjectPlace {
  Matrix4x4 matrix;   // rotation rows 0 to 2, translation in row 3
  Vector4 position;
  Vector4 rotation;   // quaternion x, y, z, w
  u64 flags;          // staleness bits below; other bits kept
  u8 unused[8];       // allocated, not used

  // The position becomes v (all four words) and newer than the matrix; false, nothing changed,
  // when v's x, y and z equal the position's (w is not compared).
  bool MoveTo(const Vector4* v);
  // The quaternion becomes q as given (not normalised) and newer than the matrix; false, nothing
  // changed, when all four components equal the quaternion's.
  bool TurnTo(const Vector4* q);
};
static_assert(offsetof(ObjectPlace, position) == 64);
static_assert(offsetof(ObjectPlace, rotation) == 80);
static_assert(offsetof(ObjectPlace, flags) == 96);
static_assert(sizeof(ObjectPlace) == 112);

inline constexpr u64 kPlacePositionNewer = 1;  // the position is newer than the translation
inline constexpr u64 kPlaceRotationNewer = 2;  // the quaternion is newer than the matrix rotation
inline constexpr u64 kPlaceTranslationNewer = 4;
inline constexpr u64 kPlaceMatrixNewer = 8;

inline constexpr s32 kPlaceTypeId = 5383;
inline constexpr s32 kPlaceVectorTypeId = 5389;

void RotateAndTranslate(ObjectPlace* place);
ObjectPlace* FUN_0019ab68(ObjectPlace* place);
s32 SetPlaceMatrix(ObjectPlace* place, const Matrix4x4* m);
s32 FUN_0019abc0(ObjectPlace* place, const Vector4* v);
s32 FUN_0019af18(ObjectPlace* place, const s32* angle);
s32 FUN_0019afd0(ObjectPlace* place, const s32* angle);
s32 FUN_0019b088(ObjectPlace* place, const s32* angle);
void RotationFromPitch(Vector4* q, const s32* angle);
void RotationFromYaw(Vector4* q, const s32* angle);
void FUN_0018de40(Vector4* q, const s32* angle);
s32 Rotate(ObjectPlace* place, const Vector4* q);
void CopyObjectPlace(ObjectPlace* dst, const ObjectPlace* src);
void AssignObjectPlace(ObjectPlace* dst, const ObjectPlace* src);
void* FUN_0018d318(void* builder, s32 type_id);
// Constructs a place in `place`: identity matrix, the default origin (w 1), no turn, the
// staleness bits clear (the other flag bits kept). Answers the place.
ObjectPlace* ConstructTransGeoPoint(ObjectPlace* place);
void FUN_0018d2e8(void* builder, u32 flags);
