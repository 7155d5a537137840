/*
 * Writes default tuning values to fixed guest addresses at start-up and supplies small frustum,
 * rotation and time helpers. Both initialisers pass the same gate, then turn angles given in
 * degrees or radians into integer words through AngleFrom. The values go straight into guest
 * memory, so another call with the start-up pair puts the defaults back over whatever was changed
 * since. The helpers at the end keep no state and work only on their arguments.
 */
#include "game/camera/camera_tuning.h"

#include "game/camera/camera_shake.h"
#include "game/core/colour.h"
#include "game/core/math/angles.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

constexpr s32 kRadians = 0;
constexpr s32 kDegrees = 1;
constexpr f32 kQuarterTurnHalf = 0.7853982f;  // pi / 4 radians

bool Initialising(s32 initialise, s32 priority) { return initialise == 1 && priority == 0xFFFF; }

void Degrees(s32* word, f32 degrees) { AngleFrom(word, kDegrees, degrees); }

f32* GlobalFloat(u32 address) { return reinterpret_cast<f32*>(CameraTuningWord(address)); }

void SetVector(u32 index, f32 x, f32 y, f32 z) {
  GuestPointer<Vector4>(qr::guest::kCameraTuningVectors)[index] = Vector4{x, y, z, 1.0f};
}

}  // namespace

s32* CameraTuningAngle(u32 k) { return GuestPointer<s32>(qr::guest::kCameraTuningAngles + 8 * k); }
s32* CameraTuningWord(u32 address) { return GuestPointer<s32>(address); }

void InitCameraTuningAngles(s32 initialise, s32 priority) {
  if (!Initialising(initialise, priority)) return;
  InitCameraShake(TheCameraShake());
  static const f32 kDegreesOf[25] = {0.0f,   0.1f,   135.0f, -135.0f, 90.0f,  10.0f,  0.0f,
                                     15.0f,  720.0f, 90.0f,  5.0f,    360.0f, 90.0f,  5.0f,
                                     720.0f, 180.0f, 180.0f, 180.0f,  60.0f,  120.0f, -45.0f,
                                     75.0f,  7.0f,   180.0f, 90.0f};
  // Entry 0 is given in radians (pi / 4, 45 degrees), so the loop starts at 1. The table's leading
  // 0.0 is not read and only keeps the index in step with k.
  AngleFrom(CameraTuningAngle(0), kRadians, kQuarterTurnHalf);
  for (u32 k = 1; k < 25; ++k) Degrees(CameraTuningAngle(k), kDegreesOf[k]);
  *GuestPointer<Vector4>(qr::guest::kCameraAheadVector) = Vector4{0.0f, 0.0f, -1.0f, 1.0f};
}

void InitCameraTuningGlobals(s32 initialise, s32 priority) {
  if (!Initialising(initialise, priority)) return;
  AngleFrom(CameraTuningWord(0x30A528), kRadians, kQuarterTurnHalf);
  *GlobalFloat(0x30A530) = 0.01f;
  *GlobalFloat(0x30A534) = 0.01f;
  ColourSet(reinterpret_cast<u32*>(CameraTuningWord(0x30A538)), 0.0f, 0.0f, 0.0f, 0.5f);
  *CameraTuningWord(0x30A540) = 0;
  struct Angle {
    u32 address;
    f32 degrees;
  };
  static const Angle kAngles[] = {{0x30A548, 180.0f}, {0x30A550, 180.0f}, {0x30A558, 60.0f},
                                  {0x30A560, 120.0f}, {0x30A568, -45.0f}, {0x30A570, 75.0f},
                                  {0x30A578, 7.0f},   {0x30A580, 180.0f}, {0x30A588, 90.0f},
                                  {0x30A590, 10.0f},  {0x30A598, 50.0f},  {0x30A5A0, 25.0f},
                                  {0x30A5A8, 200.0f}};
  // The word written after the loop is the difference of two words the loop fills, 200 and 25
  // degrees, so it has to stay behind the loop.
  for (const Angle& a : kAngles) Degrees(CameraTuningWord(a.address), a.degrees);
  *CameraTuningWord(0x30A5B0) = *CameraTuningWord(0x30A5A8) - *CameraTuningWord(0x30A5A0);
  Degrees(CameraTuningWord(0x30A5B8), 180.0f);
  Degrees(CameraTuningWord(0x30A5C0), 75.0f);
  Degrees(CameraTuningWord(0x30A5C8), 60.0f);
  Degrees(CameraTuningWord(0x30A5D0), 40.0f);
  qr::guest::CameraViewWord() = 8192;
  SetVector(0, 0.0f, 1.0f, 0.0f);
  SetVector(1, 0.0f, 1.5f, 0.0f);
  SetVector(2, 0.0f, 3.5f, 0.0f);
  SetVector(3, 0.0f, 0.0f, -1.0f);
  SetVector(4, 0.0f, 11.0f, 0.0f);
  SetVector(5, 0.0f, 1.0f, 0.0f);
  SetVector(6, 0.0f, 0.9f, 0.0f);
  SetVector(7, 0.0f, -4.8f, 14.4f);
  SetVector(8, 0.0f, 0.9f, 0.0f);
  SetVector(9, 0.0f, 0.9f, 0.0f);
  SetVector(10, 0.0f, 5.0f, 5.0f);
  SetVector(11, 0.0f, 0.9f, 0.0f);
  u32* slots = GuestPointer<u32>(qr::guest::kCharacterSortedSlots);
  // Each entry is two words; only the first is cleared and the second keeps its value.
  for (u32 k = 0; k < qr::guest::kCharacterSortedSlotsSize / 8; ++k) slots[2 * k] = 0;
}

void ViewFrustumPlanes(f32 n, f32 f, f32 aspect, f32 widen, Vector4* planes,
                       const s32* field_of_view) {
  // With a 90 degree view the half angle's tangent is 1, so n = 2, aspect 1.5 and widen 1 put the
  // corners at y = 2 and x = 3 either way.
  const s32 half = FloatToInt(static_cast<f32>(*field_of_view) * 0.5f);
  const f32 t = TanOfAngle(&half);
  const f32 y = t * n * widen;
  const f32 x = t * n * aspect * widen;
  const Vector4 a{x, y, n, 1.0f}, b{-x, y, n, 1.0f}, c{x, -y, n, 1.0f}, d{-x, -y, n, 1.0f};
  const Vector4 eye{0.0f, 0.0f, 0.0f, 1.0f};
  PlaneFromTriangle(&planes[0], &a, &d, &c);
  // The far plane is derived from plane 0, shifted by f - n along z and then negated to face the
  // other way, so plane 0 must be filled first.
  const Vector4 depth{0.0f, 0.0f, f - n, 1.0f};
  FUN_0018da50(&planes[0], &depth, &planes[5]);
  planes[5] = Vector4{-planes[5].x, -planes[5].y, -planes[5].z, -planes[5].w};
  // Each side plane runs through the eye and two near corners, in the order +x, -x, +y, -y.
  // Widening therefore tilts the sides and leaves near and far alone.
  PlaneFromTriangle(&planes[1], &eye, &c, &a);
  PlaneFromTriangle(&planes[2], &eye, &b, &d);
  PlaneFromTriangle(&planes[3], &eye, &a, &b);
  PlaneFromTriangle(&planes[4], &eye, &d, &c);
}

void InvertRotation(Vector4* q) {
  // The factor is taken before any component changes. A unit quaternion (0, 0.6, 0, 0.8) becomes
  // (0, -0.6, 0, 0.8).
  const f32 k = FUN_0011c028_n32(q, 0.0f, 1e-10f);
  q->w = q->w * k;
  q->x = -q->x * k;
  q->y = -q->y * k;
  q->z = -q->z * k;
}

bool TimeReached(s32 a, const void* record, s32 b, s32 c) {
  const s64 e = *reinterpret_cast<const s32*>(static_cast<const u8*>(record) + 8);
  // With e = 20, c = 3 and b = 100 the quotient is 6, so the time is reached from a = 94 on; e =
  // -20 moves that to 106.
  const s64 quotient = c == 0 ? 0 : e / c;
  return static_cast<s64>(a) >= static_cast<s64>(b) - quotient;
}
