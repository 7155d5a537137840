// The test whether a point lies in a sound zone.
#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/objects/model_instances.h"
#include "game/sound/sound_core.h"
#include "game/platform/ports.h"

// Rejects a point by its squared distance from the volume's position before paying for the matrix
// product; what remains is taken through the inverse and held against minimum and maximum on each
// axis.
s32 SoundBox_Contains(const TriggerVolume* box, const Vector4* point) {
  const f32 dx = point->x - box->position.x;
  const f32 dy = point->y - box->position.y;
  const f32 dz = point->z - box->position.z;
  if (dx * dx + dy * dy + dz * dz > box->radius_squared) return 0;
  Vector4 local;
  // The inverse takes the point itself, not the differences above.
  MultiplyMatrixByVector(&box->inverse, point, &local);
  const Vector4& lo = box->minimum;
  const Vector4& hi = box->maximum;
  return local.x >= lo.x && local.y >= lo.y && local.z >= lo.z && local.x <= hi.x &&
                 local.y <= hi.y && local.z <= hi.z
             ? 1
             : 0;
}
QR_RETAIL_PORT(0x001E5370, SoundBox_Contains);
