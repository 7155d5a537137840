// The maths benchmark's workload over the game-core maths: every call of the entry builds 256 axis
// rotations, inverts, transposes and composes them, turns them into quaternions and angles and back,
// and takes differences and triple products of quaternions and points, reading and writing records in one block of the game heap. It calls no
// host import, so the module and the native build of the same sources do the same work.
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kItems = 256;

struct Item {
  Matrix4x4 rotation;
  Matrix4x4 inverse;
  Matrix4x4 transposed;
  Vector4 axis;
  Vector4 quaternion;
  Vector4 blended;
  Vector4 point;
  s32 angles[4];
  f32 values[4];
};

Item* g_items;
u32 g_round;

// A unit axis and the sine and cosine of an angle, from the item's index and the round, without
// the host's sine (numbers of the right shape are all the workload needs).
void Seed(Item* item, u32 i, u32 round) {
  const f32 t = static_cast<f32>((i * 37u + round) % 997u) * 0.001f;
  item->axis = {1.0f - t, 0.5f * t, 0.25f + t, 1.0f};
  const f32 len = 1.0f / (item->axis.x * item->axis.x + item->axis.y * item->axis.y +
                          item->axis.z * item->axis.z);
  item->axis.x *= len;
  item->axis.y *= len;
  item->axis.z *= len;
  item->point = {t * 10.0f, 2.0f - t, 0.5f, 1.0f};
  item->values[0] = t;                 // sine
  item->values[1] = 1.0f - 0.5f * t * t;  // cosine
}

}  // namespace

QR_EXPORT("maths") void MathsWorkload() {
  if (g_items == nullptr) g_items = static_cast<Item*>(MemoryAllocate(sizeof(Item) * kItems));
  const u32 round = g_round++;
  for (u32 i = 0; i < kItems; ++i) {
    Item* item = g_items + i;
    Seed(item, i, round);
    FUN_001857e8_n32(&item->rotation, &item->axis, 0, item->values[0], item->values[1]);
    FillPosition(&item->rotation, &item->point);
    FUN_00183b60(&item->rotation, 4, &item->inverse);
    item->values[2] = FUN_00183e48(&item->inverse, 5);
    FUN_0018c588(&item->inverse, 4, &item->transposed);
    FUN_0018d4e8_n32(&item->transposed, 1, 0.5f);
    GetRotationVec_(&item->quaternion, &item->rotation);
    const Item* other = g_items + (i + 1) % kItems;
    FUN_002c6fd8(&item->blended, &item->quaternion, &other->quaternion);
    item->values[1] = FUN_0018e288(&item->blended, &item->axis, &other->point, &item->blended);
    FUN_00185910(&item->inverse, &item->angles[0], &item->angles[1], &item->angles[3]);
    TransformPoint(&item->point, &item->point, &item->transposed);
    item->values[3] = FUN_001a0058(&item->point, &item->axis) + RSQRT_n32(&item->point, 1e-6f);
    item->angles[3] += gm::AcosUnits(ClampFloat(item->values[2], -1.0f, 1.0f));
  }
}
