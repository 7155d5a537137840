// The pose of a key point of an instance's animated model: its joint's world translation and
// facing, for the looking and seeing conditions.
#include "game/agents/key_points.h"

#include "game/animation/model_joints.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kMostKeyPoint = 62;  // 63 names the instance itself, which has no joint pose

Vector4 Row(const Matrix4x4* m, u32 i) { return Vector4{m->m[4 * i], m->m[4 * i + 1], m->m[4 * i + 2], m->m[4 * i + 3]}; }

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

QR_RETAIL_PORT(0x0023D090, GetKeyPointPose);
