/*
 * Makes lights follow an instance. The follow methods bring the instance's placement up to date
 * and carry the light's own position, and its direction or axis where it has one, into separate
 * world fields; the light's own values stay unchanged, so repeated updates do not add up. The spot
 * light is then evaluated from those world fields. Destruction is passed on to the plain light
 * classes.
 */
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/graphics/lights.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

// The placement of the followed instance, brought up to date; null when the light follows none.
const Matrix4x4* FollowedMatrix(u32 instance) {
  if (instance == 0) return nullptr;
  ObjectPlace* place = GuestPointer<InstanceContext>(instance)->place;
  // The matrix is read only after this call, which rebuilds it from the placement; without it the
  // light could trail behind the instance.
  RotateAndTranslate(place);
  return &place->matrix;
}

// Without an instance the world fields keep their previous values. A light with no direction
// passes null for own, and world_direction is then not touched.
void FollowPosition(u32 instance, const Light* l, Vector4* world_position, const Vector4* own,
                    Vector4* world_direction) {
  const Matrix4x4* m = FollowedMatrix(instance);
  if (m == nullptr) return;
  MultiplyMatrixByVector(m, &l->position, world_position);
  if (own != nullptr) TransformVector_(m, own, world_direction);
}

}  // namespace

// The plain destructor frees the address it is given when bit 0 is set. That address is l->light,
// so light has to stay the first member of the attached record; the same holds for the other three
// kinds.
void FUN_001cb7a0(AttachedAmbientLight* l, u32 flags) { FUN_001cb4c8(&l->light, flags); }
void FUN_001cb7e0(AttachedAmbientLight*) {}
void FUN_001cb9f0(AttachedAmbientLight* l) {
  FollowPosition(l->instance, &l->light.base, &l->world_position, nullptr, nullptr);
}
u32 FUN_001cb7e8(AttachedAmbientLight*) { return 0; }

void FUN_001cb7f8(AttachedDirectionalLight* l, u32 flags) { FUN_001cb578(&l->light, flags); }
void FUN_001cb838(AttachedDirectionalLight*) {}
void FUN_001cbaf0(AttachedDirectionalLight* l) {
  FollowPosition(l->instance, &l->light.base, &l->world_position, &l->light.direction,
                 &l->world_direction);
}
u32 FUN_001cb840(AttachedDirectionalLight*) { return 0; }

void FUN_001cb748(AttachedPointLight* l, u32 flags) { FUN_001cb698(&l->light, flags); }
void FUN_001cb788(AttachedPointLight*) {}
void FUN_001cbbf0(AttachedPointLight* l) {
  FollowPosition(l->instance, &l->light.base, &l->world_position, nullptr, nullptr);
}
u32 FUN_001cb790(AttachedPointLight*) { return 0; }

void FUN_001cb850(AttachedSpotLight* l, u32 flags) { FUN_001cb6e0(&l->light, flags); }
// Replaces just the bits under kLightKindMask; the rest of the kind byte is kept.
void FUN_001cb880(AttachedSpotLight* l) { Light::SetKind(&l->light.base, kAttachedSpotLightKind); }
void FUN_001cb890(AttachedSpotLight*) {}
void FUN_001cbc40(AttachedSpotLight* l) {
  FollowPosition(l->instance, &l->light.base, &l->world_position, &l->light.axis,
                 &l->world_axis);
}
u32 FUN_001cb898(AttachedSpotLight*) { return 0; }

// The position and axis passed by the caller are ignored in favour of the world fields. These are
// as recent as the last FUN_001cbc40, so that update has to come before the light is evaluated.
void FUN_001c89a8(const AttachedSpotLight* l, const Vector4* point, Vector4* vector, f32* strength,
                  const Vector4*, const Vector4*) {
  SpotLightFrom(&l->light, point, vector, strength, &l->world_position, &l->world_axis);
}

QR_RETAIL_PORT(0x001CB7A0, FUN_001cb7a0);
QR_RETAIL_PORT(0x001CB7E0, FUN_001cb7e0);
QR_RETAIL_PORT(0x001CB9F0, FUN_001cb9f0);
QR_RETAIL_PORT(0x001CB7E8, FUN_001cb7e8);
QR_RETAIL_PORT(0x001CB7F8, FUN_001cb7f8);
QR_RETAIL_PORT(0x001CB838, FUN_001cb838);
QR_RETAIL_PORT(0x001CBAF0, FUN_001cbaf0);
QR_RETAIL_PORT(0x001CB840, FUN_001cb840);
QR_RETAIL_PORT(0x001CB748, FUN_001cb748);
QR_RETAIL_PORT(0x001CB788, FUN_001cb788);
QR_RETAIL_PORT(0x001CBBF0, FUN_001cbbf0);
QR_RETAIL_PORT(0x001CB790, FUN_001cb790);
QR_RETAIL_PORT(0x001CB850, FUN_001cb850);
QR_RETAIL_PORT(0x001CB880, FUN_001cb880);
QR_RETAIL_PORT(0x001CB890, FUN_001cb890);
QR_RETAIL_PORT(0x001CBC40, FUN_001cbc40);
QR_RETAIL_PORT(0x001CB898, FUN_001cb898);
QR_RETAIL_PORT(0x001C89A8, FUN_001c89a8);
