/*
 * Keeps a single camera shake as a damped offset in camera space and sends matching rumble to the
 * pad. The two push functions turn a world point into an impulse and add it to `pending`;
 * StepCameraShake folds the sum into the motion once per call. The step also refreshes
 * `to_camera`, which the pushes use until the next step. Without a camera placement, pushes and
 * steps do nothing.
 */
#include "game/camera/camera_shake.h"

#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/sound/game_pads.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kNoFalloff = 0.0001f;
constexpr f32 kNormaliseEpsilon = 2.5e-9f;  // bits 0x312BCC76
constexpr f32 kScatter = 0.2f;
constexpr f32 kRumbleSeconds = 0.4f;


// The camera instance's placement with its position brought up to date, or null without a camera.
ObjectPlace* CameraPlace(CameraShake* shake) {
  auto* camera = static_cast<InstanceContext*>(HolderTarget(&shake->camera));
  if (camera == nullptr || camera->place == nullptr) return nullptr;
  ObjectPlace* place = camera->place;
  // The matrix holds the newer translation here, so it is copied out before `position` is read,
  // and both flags are cleared because the two now agree.
  if ((place->flags & kPlaceTranslationNewer) != 0) {
    place->position =
        Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14], place->matrix.m[15]};
    place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
  }
  return place;
}

// Steps 1 and 2 of both impulses: camera position minus the point, turned into camera space.
bool CameraSpaceDirection(CameraShake* shake, const Vector4* point, Vector4* d) {
  ObjectPlace* place = CameraPlace(shake);
  if (place == nullptr) return false;
  *d = Vector4{place->position.x - point->x, place->position.y - point->y,
               place->position.z - point->z, place->position.w};
  TransformVector_(&shake->to_camera, d, d);
  return true;
}

void Normalise(Vector4* d) {
  const f32 inverse = RSQRT_n32(d, kNormaliseEpsilon);
  d->x *= inverse;
  d->y *= inverse;
  d->z *= inverse;
}

// A component of exactly 0 counts as negative.
f32 Signed(f32 strength, f32 component) { return component > 0.0f ? strength : -strength; }
f32 Largest(f32 a, f32 b, f32 c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

void AddPending(CameraShake* shake, const Vector4& impulse) {
  shake->pending.x += impulse.x;
  shake->pending.y += impulse.y;
  shake->pending.z += impulse.z;
}

}  // namespace

CameraShake* TheCameraShake() { return GuestPointer<CameraShake>(qr::guest::kCameraShake); }

CameraShake* InitCameraShake(CameraShake* shake) {
  shake->offset = shake->previous = shake->pending = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  shake->camera = nullptr;
  InitIdentityMatrix(&shake->to_camera);
  shake->max_offset = 1.0f;
  shake->spare_scale = 1.0f;
  shake->damping = 0.1f;
  return shake;
}

void PushCameraShake(CameraShake* shake, const Vector4* point, f32 strength, f32 falloff) {
  Vector4 d;
  if (!CameraSpaceDirection(shake, point, &d)) return;
  f32 s = strength;
  // Must run before Normalise, which destroys the distance. With strength 1, falloff 0.01 and
  // distance 10, the divisor is 100 * 0.01 + 1 = 2, so s is 0.5.
  if (falloff > kNoFalloff) s = strength / (gm::LengthSquared3(&d) * falloff + 1.0f);
  Normalise(&d);
  // The scatter is added to the unit direction before scaling, so weak shakes are jittered less
  // than strong ones.
  d.x += GetRandFloat_(kScatter);
  d.y += GetRandFloat_(kScatter);
  d.z += GetRandFloat_(kScatter);
  AddPending(shake, Vector4{s * d.x, s * d.y, s * d.z, 0.0f});
  VibrateForShake(s);
}
QR_RETAIL_PORT(0x0026FE40, PushCameraShake);

void PushCameraShakeAxes(CameraShake* shake, const Vector4* point, f32 x, f32 y, f32 z,
                         f32 falloff) {
  Vector4 d;
  if (!CameraSpaceDirection(shake, point, &d)) return;
  Vector4 impulse;
  f32 rumble;
  if (falloff > kNoFalloff) {
    const f32 f = 1.0f / (gm::LengthSquared3(&d) * falloff + 1.0f);
    // With falloff the direction gives only the signs, and each axis keeps its full reduced
    // strength; without it, the normalised direction weights the axes.
    impulse = Vector4{Signed(f * x, d.x), Signed(f * y, d.y), Signed(f * z, d.z), 0.0f};
    rumble = Largest(f * x, f * y, f * z);
  } else {
    Normalise(&d);
    impulse = Vector4{d.x * x, d.y * y, d.z * z, 0.0f};
    // Taken from the axis strengths, not the impulse, so the rumble does not depend on where the
    // point lies.
    rumble = Largest(x, y, z);
  }
  AddPending(shake, impulse);
  VibrateForShake(rumble);
}
QR_RETAIL_PORT(0x00270040, PushCameraShakeAxes);

void StepCameraShake(CameraShake* shake) {
  ObjectPlace* place = CameraPlace(shake);
  if (place == nullptr) return;
  RotateAndTranslate(place);
  shake->to_camera = place->matrix;
  VuInvertRigidInPlace(&shake->to_camera);
  const Vector4 c{shake->offset.x + shake->pending.x, shake->offset.y + shake->pending.y,
                  shake->offset.z + shake->pending.z, shake->offset.w};
  // Cleared once merged into `c`, so an impulse is counted in one step only.
  shake->pending = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 p = shake->previous;
  shake->previous = c;
  const f32 keep = 1.0f - shake->damping;
  // Velocity is implied by the last two positions, and the damping shrinks position and velocity
  // together. From rest with damping 0.1, a pending x of 0.5 gives (0.5 + 0.5) * 0.9 = 0.9; the
  // next step gives (0.9 + 0.4) * 0.9 = 1.17, which the limit of 1 cuts back.
  Vector4 n{(c.x + (c.x - p.x)) * keep, (c.y + (c.y - p.y)) * keep, (c.z + (c.z - p.z)) * keep,
            c.w};
  const f32 length_squared = gm::LengthSquared3(&n);
  if (length_squared > shake->max_offset * shake->max_offset) {
    // Scaling all three axes by one factor keeps the direction, and the strict comparison above
    // rules out a zero length.
    const f32 k = shake->max_offset / gm::Sqrt(length_squared);
    n.x *= k;
    n.y *= k;
    n.z *= k;
  }
  shake->offset = n;
}

void VibrateForShake(f32 strength) {
  const VibrationRequest request{RumbleLevel(strength) * 128 + 33, kRumbleSeconds};
  RequestVibration(&request);
}

u32 RumbleLevel(f32 strength) {
  const s32 level = FloatToInt(strength * 1024.0f);
  // Strength 0.1 gives 102 and 0.25 gives 256, capped to 255. Zero or negative strength still
  // yields 20, so a push that finds a camera always requests some rumble.
  return level < 20 ? 20u : level > 255 ? 255u : static_cast<u32>(level);
}
