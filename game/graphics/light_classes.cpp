/*
 * Gives the light classes their destruction, copying, bounds and evaluation, and fills their class
 * tables with these methods. Every light starts with the common Light record, so the kinds share
 * DestroyLight and, for copying, the AssignBase entry reached through the table. Bounds are
 * derived from position and intensity, so they have to be computed again after either changes.
 * Evaluation returns a vector and a strength for a point, and SpotLightFrom takes the position and
 * axis as arguments so that attached lights can supply their own.
 */
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {

using gm::FloatConstant;
constexpr f32 kAmbientReach = 100000.0f;
constexpr FloatConstant kDirectionalReach{0x47C34FFFu};  // 99,999.9921875, one step below 100,000
constexpr f32 kPointReach = 100.0f;
constexpr u32 kAttenuationOffset = 12;  // in the lighting constants

// The table word goes back to the base class first; the memory is freed only on bit 0, so lights
// inside an array are destroyed with flags 0.
void DestroyLight(Light* l, u32 flags) {
  l->table = qr::guest::kLightBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(l);
}

// Goes through the table of l, not of from, so the class of the target decides which copy runs.
void AssignThroughTable(Light* l, const Light* from) {
  CallClassTableAt(l, kLightTableWord, light_slot::kAssignBase, from);
}

// The box of a light whose reach is the same every way: position ± intensity × reach.
void CubeBounds(Light* l, f32 reach) {
  // With intensity 2, reach 100 and position x = 10, s is 200 and the box runs from -190 to 210 in
  // x.
  const f32 s = l->intensity * reach;
  l->box_min = Vector4{l->position.x - s, l->position.y - s, l->position.z - s, 1.0f};
  l->box_max = Vector4{l->position.x + s, l->position.y + s, l->position.z + s, 1.0f};
}

f32 Max(f32 a, f32 b) { return a > b ? a : b; }
f32 Min(f32 a, f32 b) { return a < b ? a : b; }

// A cone angle in 16-bit units, through radians and back.
s32 ConeUnits(s32 angle) {
  s32 units = 0;
  AngleFrom(&units, 0, static_cast<f32>(angle) * gm::kUnitsToRadians);
  return units;
}

}  // namespace

void FUN_001cb420(Light* l, u32 flags) { DestroyLight(l, flags); }
void FUN_001cb4a0(Light* l) { Light::SetKind(l, kPlainLightKind); }
void FUN_001cb4c0(Light*) {}
void Light::Enable(Light* l) { l->kind |= kLightOn; }
void Light::Disable(Light* l) { l->kind &= ~kLightOn; }
// kind is not masked before it is merged, so it must lie within kLightKindMask or it would set
// other bits as well.
void Light::SetKind(Light* l, u8 kind) { l->kind = (l->kind & ~kLightKindMask) | kind; }

// The table word is not copied, so l keeps its class, while the kind byte is taken over whole,
// including the on bit.
Light* Light::AssignBase(Light* l, const Light* from) {
  l->kind = from->kind;
  l->intensity = from->intensity;
  // Copies four vectors in one go starting at colour, so this relies on them lying next to each
  // other in Light; a member put between them would break the copy.
  memcpy(&l->colour, &from->colour, 4 * sizeof(Vector4));
  return l;
}

void FUN_001cb4c8(AmbientLight* l, u32 flags) { DestroyLight(&l->base, flags); }
void FUN_001cb4f8(AmbientLight* l) { Light::SetKind(&l->base, kAmbientLightKind); }
AmbientLight* FUN_001cb508(AmbientLight* l, const AmbientLight* from) {
  AssignThroughTable(&l->base, &from->base);
  return l;
}
// Writes neither vector nor strength, so a caller that evaluates an ambient light keeps whatever
// it had in them.
void FUN_001cb500(const AmbientLight*, const Vector4*, Vector4*, f32*, const Vector4*,
                  const Vector4*) {}

void FUN_001cb578(DirectionalLight* l, u32 flags) { DestroyLight(&l->base, flags); }
void FUN_001cb5b0(DirectionalLight* l) { Light::SetKind(&l->base, kDirectionalLightKind); }
// The fields of this kind are copied here and the common ones through the table; a field added to
// the class has to be added here too, as AssignBase knows nothing of it.
DirectionalLight* FUN_001cb5c0(DirectionalLight* l, const DirectionalLight* from) {
  l->direction = from->direction;
  l->kept_half = from->kept_half;
  AssignThroughTable(&l->base, &from->base);
  return l;
}

void FUN_001cb698(PointLight* l, u32 flags) { DestroyLight(&l->base, flags); }
void FUN_001cb6d0(PointLight* l) { Light::SetKind(&l->base, kPointLightKind); }
PointLight* FUN_001cb968(PointLight* l, const PointLight* from) {
  l->falloff = from->falloff;
  AssignThroughTable(&l->base, &from->base);
  return l;
}

void FUN_001cb6e0(SpotLight* l, u32 flags) { DestroyLight(&l->base, flags); }
void FUN_001cb738(SpotLight* l) { Light::SetKind(&l->base, kSpotLightKind); }
SpotLight* FUN_001cbca0(SpotLight* l, const SpotLight* from) {
  l->axis = from->axis;
  l->angle_a = from->angle_a;
  l->angle_b = from->angle_b;
  l->falloff = from->falloff;
  l->cone = from->cone;
  l->inner = from->inner;
  l->outer = from->outer;
  AssignThroughTable(&l->base, &from->base);
  return l;
}

void ComputeAmbientLightBounds(AmbientLight* l) { CubeBounds(&l->base, kAmbientReach); }
void ComputeDirectionalLightBounds(DirectionalLight* l) {
  CubeBounds(&l->base, kDirectionalReach);
}
void ComputePointLightBounds(PointLight* l) { CubeBounds(&l->base, kPointReach); }

// The box holds the apex and the disc of radius R·tan(cone) around the point R·axis from it.
void ComputeSpotLightBounds(SpotLight* l) {
  // For intensity 1, axis (0, 0, 1) and a cone whose tangent is 0.5, reach is 100 and the disc
  // radius 50. In x and y the box is the position ± 50; in z it runs from the position to 100
  // beyond it.
  const f32 reach = l->base.intensity * kPointReach;
  // The two angles are added, so the box covers the cone out to their sum.
  const s32 cone = ConeUnits(l->angle_a) + ConeUnits(l->angle_b);
  const f32 t = TanOfAngle(&cone);
  const Vector4 a = l->axis;
  Vector4 u{};
  PerpendicularOf(&a, &u);
  // v is the cross product of axis and u, which makes u and v span the plane of the disc. It is
  // taken before u is scaled and gets its own inverse length below.
  Vector4 v{a.y * u.z - a.z * u.y, a.z * u.x - a.x * u.z, a.x * u.y - a.y * u.x, 1.0f};
  const f32 inverse_u = RSQRT_n32(&u, gm::kNormaliseEps);
  u = Vector4{u.x * inverse_u, u.y * inverse_u, u.z * inverse_u, u.w * inverse_u};
  const f32 m = RSQRT_n32(&v, gm::kNormaliseEps);
  l->base.box_min.w = 0.0f;
  l->base.box_max.w = 0.0f;
  const f32 r = reach * t;
  // Walks z, y, x by indexing from the x member, so those three must be consecutive floats; w was
  // set above and is not touched.
  for (s32 i = 2; i >= 0; --i) {
    const f32 ui = (&u.x)[i];
    const f32 mv = m * (&v.x)[i];
    // With u and v at unit length, a circle of radius r in their plane reaches r × e along this
    // coordinate: e is 1 when the coordinate lies in the plane and 0 when it is perpendicular to
    // it.
    const f32 e = gm::Sqrt(ui * ui + mv * mv);
    const f32 c = reach * (&a.x)[i];
    // hi and lo are the disc's ends relative to the light. The 0 in the Max and Min below stands
    // for the apex, which keeps the light's own position inside the box.
    const f32 hi = c + r * e;
    const f32 lo = c - r * e;
    const f32 p = (&l->base.position.x)[i];
    (&l->base.box_max.x)[i] = p + Max(hi, Max(lo, 0.0f));
    (&l->base.box_min.x)[i] = p + Min(hi, Min(lo, 0.0f));
  }
}

// The point plays no part: strength is the plain intensity at any distance. A given direction,
// such as an attached light's world direction, replaces the light's own.
void DirectionalLightAt(const DirectionalLight* l, const Vector4*, Vector4* vector, f32* strength,
                        const Vector4*, const Vector4* direction) {
  *vector = direction != nullptr ? *direction : l->direction;
  *strength = l->base.intensity;
}

namespace {

// c to the power of the cone exponent's low 8 bits, by square-and-multiply from bit 7 down.
f32 ConePower(f32 c, u32 exponent) {
  f32 t = 1.0f;
  // For exponent 5 (binary 101) the leading zero bits leave t at 1, then t becomes c, c² and c² ×
  // c² × c = c⁵. Exponent 0 gives 1 whatever c is.
  for (s32 bit = 7; bit >= 0; --bit) t = t * (t * (((exponent >> bit) & 1u) != 0 ? c : 1.0f));
  return t;
}

}  // namespace

// position may be null and then falls back to the light's own, but axis has no such fallback and
// must point to a vector.
void SpotLightFrom(const SpotLight* l, const Vector4* point, Vector4* vector, f32* strength,
                   const Vector4* position, const Vector4* axis) {
  const Vector4& from = position != nullptr ? *position : l->base.position;
  const f32 dx = from.x - point->x;
  const f32 dy = from.y - point->y;
  const f32 dz = from.z - point->z;
  const f32 d2 = dx * dx + dy * dy + dz * dz;
  f32 attenuation = 0.0f;
  memcpy(&attenuation, qr::guest::LightingConstants() + kAttenuationOffset, 4);
  // k is 1 at the light itself and one half where the squared distance equals the attenuation
  // constant, then goes on falling towards 0.
  const f32 k = attenuation / (attenuation + d2);
  *vector = Vector4{dx * k, dy * k, dz * k, 1.0f};
  f32 s = l->base.intensity;
  // Multiplies by k once per falloff step: intensity 2, falloff 2 and k = 0.5 give 0.5. A falloff
  // of 0 leaves the intensity undimmed.
  for (s32 n = 0; n < l->falloff; ++n) s = s * k;
  // The vector runs from the point to the light, so the dot product is negated to make c positive
  // for points on the side the axis faces.
  const f32 c = -(vector->x * axis->x + vector->y * axis->y + vector->z * axis->z);
  // Outside the outer limit the strength is 0, but vector has already been written.
  if (c < l->outer) {
    *strength = 0.0f;
    return;
  }
  if (c < l->inner) {
    // Rises linearly from 0 at outer to 1 at inner: with outer 0.5 and inner 0.9, c = 0.7 gives
    // 0.5. The divisor cannot be 0, because this branch needs outer <= c < inner.
    f32 blend = (c - l->outer) / (l->inner - l->outer);
    blend = gm::Clamp01(blend);
    s = s * blend;
  }
  *strength = s * ConePower(c, l->cone & 0xFFu);
}

QR_RETAIL_PORT(0x001CB420, FUN_001cb420);
QR_RETAIL_PORT(0x001CB4A0, FUN_001cb4a0);
QR_RETAIL_PORT(0x001CB4C0, FUN_001cb4c0);
QR_RETAIL_PORT(0x001CB470, Light::Enable);
QR_RETAIL_PORT(0x001CB488, Light::Disable);
QR_RETAIL_PORT(0x001CB4B0, Light::SetKind);
QR_RETAIL_PORT(0x001CB540, Light::AssignBase);
QR_RETAIL_PORT(0x001CB4C8, FUN_001cb4c8);
QR_RETAIL_PORT(0x001CB4F8, FUN_001cb4f8);
QR_RETAIL_PORT(0x001CB508, FUN_001cb508);
QR_RETAIL_PORT(0x001CB500, FUN_001cb500);
QR_RETAIL_PORT(0x001CB578, FUN_001cb578);
QR_RETAIL_PORT(0x001CB5B0, FUN_001cb5b0);
QR_RETAIL_PORT(0x001CB5C0, FUN_001cb5c0);
QR_RETAIL_PORT(0x001CB698, FUN_001cb698);
QR_RETAIL_PORT(0x001CB6D0, FUN_001cb6d0);
QR_RETAIL_PORT(0x001CB968, FUN_001cb968);
QR_RETAIL_PORT(0x001CB6E0, FUN_001cb6e0);
QR_RETAIL_PORT(0x001CB738, FUN_001cb738);
QR_RETAIL_PORT(0x001CBCA0, FUN_001cbca0);

namespace {

// Entries 1 (Destroy), 6 (the type), 7 (AssignBase), 8 (LightAt) and 10 (the read) where this
// program has the method; the others are the retail tables'.
const ClassTableSlot kLightBaseSlots[] = {
    QR_SLOT_METHOD(light_slot::kDestroy, 0, &FUN_001cb420),
    QR_SLOT_METHOD(light_slot::kType, 0, &GetLightType),
    QR_SLOT_METHOD(light_slot::kAssignBase, 0, &Light::AssignBase)};
const ClassTableSlot kAmbientLightSlots[] = {
    QR_SLOT_METHOD(light_slot::kDestroy, 0, &FUN_001cb4c8),
    QR_SLOT_METHOD(light_slot::kType, 0, &GetLightType),
    QR_SLOT_METHOD(light_slot::kAssignBase, 0, &Light::AssignBase),
    QR_SLOT_METHOD(light_slot::kLightAt, 0, &FUN_001cb500),
    QR_SLOT_METHOD(light_slot::kRead, 0, &ReadBaseLight)};
const ClassTableSlot kDirectionalLightSlots[] = {
    QR_SLOT_METHOD(light_slot::kDestroy, 0, &FUN_001cb578),
    QR_SLOT_METHOD(light_slot::kType, 0, &GetLightType),
    QR_SLOT_METHOD(light_slot::kAssignBase, 0, &Light::AssignBase),
    QR_SLOT_METHOD(light_slot::kLightAt, 0, &DirectionalLightAt),
    QR_SLOT_METHOD(light_slot::kRead, 0, &ReadDirectionalLight)};
const ClassTableSlot kPointLightSlots[] = {
    QR_SLOT_METHOD(light_slot::kDestroy, 0, &FUN_001cb698),
    QR_SLOT_METHOD(light_slot::kType, 0, &GetLightType),
    QR_SLOT_METHOD(light_slot::kAssignBase, 0, &Light::AssignBase),
    QR_SLOT_METHOD(light_slot::kLightAt, 0, &PointLightAt),
    QR_SLOT_METHOD(light_slot::kRead, 0, &ReadPointLight)};
// These slots go into the table at kNegativeLightMethods, the same one the chunk light controller
// gives its spot lights.
const ClassTableSlot kSpotLightSlots[] = {
    QR_SLOT_METHOD(light_slot::kDestroy, 0, &FUN_001cb6e0),
    QR_SLOT_METHOD(light_slot::kType, 0, &GetLightType),
    QR_SLOT_METHOD(light_slot::kAssignBase, 0, &Light::AssignBase),
    QR_SLOT_METHOD(light_slot::kLightAt, 0, &SpotLightAt),
    QR_SLOT_METHOD(light_slot::kRead, 0, &ReadNegativeLight)};

}  // namespace

QR_CLASS_TABLE(LightBase, qr::guest::kLightBaseMethods, kLightBaseSlots);
QR_CLASS_TABLE(AmbientLight, qr::guest::kAmbientLightMethods, kAmbientLightSlots);
QR_CLASS_TABLE(DirectionalLight, qr::guest::kDirectionalLightMethods, kDirectionalLightSlots);
QR_CLASS_TABLE(PointLight, qr::guest::kPointLightMethods, kPointLightSlots);
QR_CLASS_TABLE(NegativeLight, qr::guest::kNegativeLightMethods, kSpotLightSlots);
