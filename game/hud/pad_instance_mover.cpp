/*
 * Moves and turns a game instance from pad input, one step per frame. The frame method brings the
 * instance's matrix up to date, reads the bound controls, shifts the position along the matrix
 * rows and then applies pitch and yaw. Position, rotation and matrix are separate forms of one
 * placement, and its flags tell which form is newer, so each edit starts from the newer form and
 * marks the one it wrote. After each edit CreateContextRef is called on the instance.
 */
#include "game/hud/pad_instance_mover.h"

#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/sound/button_bindings.h"

namespace {
// Largest offset per axis, in one step, that still counts as no movement.
inline constexpr f32 kStill = __builtin_bit_cast(f32, 0x3851B717u);  // 0.00005
inline constexpr f32 kSlideSpeed = 20.0f;
inline constexpr f32 kPushSpeed = 40.0f;
// The context's entry 4 (context_slot::kRemove, which its other callers call with no argument and
// read an s32 from), as the mover's destruction calls it: with the mover's flags, no answer read.
inline constexpr ClassSlot<32, void(u32)> kContextSlot4{};
inline constexpr s32 kRadians = 0;

f32 Abs(f32 v) { return v < 0.0f ? -v : v; }

InstanceContext* InstanceOf(const PadInstanceMover* mover) {
  return GuestPointer<InstanceContext>(mover->instance);
}

// Moves the instance's position by `o` from its newer form; nothing for an offset at rest.
void MoveBy(PadInstanceMover* mover, f32 x, f32 y, f32 z) {
  // All three axes must be at rest to skip; then the flags and the reference stay untouched too.
  if (Abs(x) <= kStill && Abs(y) <= kStill && Abs(z) <= kStill) return;
  InstanceContext* instance = InstanceOf(mover);
  ObjectPlace* place = instance->place;
  // If the matrix holds the newer translation, its elements 12 to 14 are the start point; using
  // the stored position would throw that movement away.
  const f32* base =
      (place->flags & kPlaceTranslationNewer) ? &place->matrix.m[12] : &place->position.x;
  const f32 bx = base[0], by = base[1], bz = base[2];
  place->position.x = bx + x;
  place->position.y = by + y;
  place->position.z = bz + z;
  // Position becomes the newer form, so a second move in the same frame adds to this one instead
  // of starting from the old matrix translation.
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  CreateContextRef(instance);
}

void MoveAlongRow(PadInstanceMover* mover, const f32* row, f32 amount, f32 dt) {
  // The row is used at its own length, so a scaled row scales the step. With a unit row, amount 20
  // and dt 0.05 the instance moves 1 unit.
  const f32 k = amount * dt;
  MoveBy(mover, row[0] * k, row[1] * k, row[2] * k);
}

// Turns the instance by `angle` (units) about an axis built by `rotation`.
void Turn(PadInstanceMover* mover, s32 angle, void (*rotation)(Vector4*, const s32*)) {
  if (angle == 0) return;
  InstanceContext* instance = InstanceOf(mover);
  ObjectPlace* place = instance->place;
  if (place->flags & kPlaceMatrixNewer) {
    // The rotation has to be taken from a newer matrix first, or the turn would be applied to an
    // outdated orientation.
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  Vector4 turn;
  rotation(&turn, &angle);
  RotateVecByVec(&place->rotation, &turn, &place->rotation);
  CreateContextRef(instance);
}

// The axis's radians in angle units, scaled by dt (truncated).
s32 ScaledAngle(f32 radians, f32 dt) {
  s32 angle = 0;
  AngleFrom(&angle, kRadians, radians);
  // Converts to whole units before scaling by time, so a small turn can vanish: 30 units at a dt
  // of 1/60 is 0.5, which becomes 0, and Turn then does nothing.
  return FloatToInt(static_cast<f32>(angle) * dt);
}
}  // namespace

// Needs a mover with an instance; unlike Destroy, it doesn't test for null.
void PadInstanceMover::Frame(PadInstanceMover* mover, s32 pad_address, f32 dt) {
  InstanceContext* instance = InstanceOf(mover);
  // Comes first because the moves below take their directions from the matrix rows.
  RotateAndTranslate(instance->place);
  const auto* b = GuestPointer<const ButtonBindings>(mover->bindings);
  const auto* pad = GuestPointer<const GamePad>(static_cast<u32>(pad_address));
  const f32 p0 = ButtonBindings::Pressure(b, pad, mover_binding::kForward);
  const f32 p1 = ButtonBindings::Pressure(b, pad, mover_binding::kBackward);
  const f32 a9 = ButtonBindings::AxisValue(b, pad, mover_binding::kSideways);
  const f32 a10 = ButtonBindings::AxisValue(b, pad, mover_binding::kUp);
  const f32 pitch = ButtonBindings::AxisValue(b, pad, mover_binding::kPitch);
  const f32 yaw = ButtonBindings::AxisValue(b, pad, mover_binding::kYaw);
  const Matrix4x4& m = instance->place->matrix;
  if (a9 * kSlideSpeed != 0.0f) MoveAlongRow(mover, &m.m[0], a9 * kSlideSpeed, dt);
  if (a10 * kSlideSpeed != 0.0f) MoveAlongRow(mover, &m.m[4], a10 * kSlideSpeed, dt);
  // Opposite pressures cancel: 0.75 forward and 0.25 backward give 0.5 * 40 = 20.
  const f32 push = (p0 - p1) * kPushSpeed;
  if (push != 0.0f) MoveAlongRow(mover, &m.m[8], push, dt);
  // Turning after moving keeps this frame's steps on the orientation it began with. Yaw is then
  // applied to the rotation that pitch left behind.
  Turn(mover, ScaledAngle(pitch, dt), &RotationFromPitch);
  Turn(mover, ScaledAngle(yaw, dt), &RotationFromYaw);
}
QR_RETAIL_PORT(0x00259420, PadInstanceMover::Frame);

void PadInstanceMover::MoveAlong(PadInstanceMover* mover, const f32* axis, f32 amount, f32 dt) {
  MoveAlongRow(mover, axis, amount, dt);
}
QR_RETAIL_PORT(0x002592D8, PadInstanceMover::MoveAlong);

void PadInstanceMover::Destroy(PadInstanceMover* mover, u32 flags) {
  mover->table = qr::guest::kPadInstanceMoverMethods;
  InstanceContext* instance = InstanceOf(mover);
  if (instance != nullptr) {
    // The instance goes first, while the mover that holds its address still exists, and receives
    // the same flags.
    CallClassTableAt(instance, InstanceContext::kTableWord, kContextSlot4, flags);
  }
  // Bit 0 of the flags asks for the mover's own memory to be freed; without it the memory stays
  // with the caller.
  if ((flags & 1u) != 0) MemoryDeallocate2_(mover);
}
QR_RETAIL_PORT(0x0025CC00, PadInstanceMover::Destroy);

// Does all that Destroy does, freeing included, so a mover must go through one of the two, not
// both.
void PadInstanceMover::BaseDestroy(PadInstanceMover* mover, u32 flags) { Destroy(mover, flags); }
QR_RETAIL_PORT(0x0025CC30, PadInstanceMover::BaseDestroy);
