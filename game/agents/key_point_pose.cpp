// The key points of an instance's animated model: a key point's world position (moved in its
// joint's frame) and its pose (translation and facing) for the looking and seeing conditions.
#include "game/agents/key_points.h"

#include "game/animation/model_joints.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kMostKeyPoint = 62;  // 63 names the instance itself, which has no joint pose

Vector4 Row(const Matrix4x4* m, u32 i) {
  return Vector4{m->m[4 * i], m->m[4 * i + 1], m->m[4 * i + 2], m->m[4 * i + 3]};
}

}  // namespace

bool GetKeyPointPose(InstanceContext* instance, u32 index, Vector4* position, Vector4* direction) {
  const u32 k = index & 0xFFu;
  if (k > kMostKeyPoint) return false;
  const u32 joint = ModelJointForSlot(instance, k);
  if (joint == 0) return false;
  const Matrix4x4* m = JointWorldMatrix(joint);
  if (m == nullptr) return false;
  *position = Row(m, 3);
  *direction = Row(m, 2);
  return true;
}

bool KeyPointPosition(InstanceContext* instance, u32 index, Vector4* out, const Vector4* offset) {
  if (index > kMostKeyPoint) return false;
  const u32 joint = ModelJointForSlot(instance, index);
  if (joint == 0) return false;
  const Matrix4x4* m = JointWorldMatrix(joint);
  if (m == nullptr) return false;
  Vector4 p = Row(m, 3);
  if (offset != nullptr) {
    const f32* r = m->m;
    p.x += offset->x * r[0] + offset->y * r[4] + offset->z * r[8];
    p.y += offset->x * r[1] + offset->y * r[5] + offset->z * r[9];
    p.z += offset->x * r[2] + offset->y * r[6] + offset->z * r[10];
  }
  *out = p;
  return true;
}

QR_RETAIL_PORT(0x0023D090, GetKeyPointPose);
QR_RETAIL_PORT(0x0022E190, KeyPointPosition);
