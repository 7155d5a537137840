// The orientation step of an agent's trajectory, and the per-axis rotation step its facing mode 3
// uses.
#include "game/agents/motion_block.h"
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/instances/instance_node.h"
#include "game/objects/attachment_node.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kOffsetEps = 5e-5f;
// One full turn is 65536 units: 65536 / 360 is about 182.0444, so 90 degrees come to 16384.
constexpr f32 kDegreesToUnits = 182.04445f;
constexpr u32 kModeRotation = 1u << 12;
constexpr u32 kModeFacing = 0x0C008000u;  // heading (bit 15) or a facing mode (bits 26-27)
constexpr u32 kFlagsAbsoluteStep = 1u << 6;
constexpr u32 kFlagsTurnToStored = 1u << 9;
constexpr u8 kNoKeyPoint = 255;

f32 Abs(f32 v) { return v < 0.0f ? -v : v; }

void MarkPositionNewer(ObjectPlace* place) {
  // Callers sync the position before they change it; clearing the translation's flag then keeps
  // the older translation from being taken over the edit.
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
}

// Facing: the travel since the last step turns the object; the position is remembered for the next.
void Face(Trajectory* t, InstanceNodeType0* node, const MotionBlock* block) {
  InstanceContext* c = AgentContext(node);
  ObjectPlace* place = c->place;
  SyncPlacePosition(place);
  const Vector4& p = place->position;
  const Vector4& last = t->pose.last_position;
  const Vector4 d{p.x - last.x, p.y - last.y, p.z - last.z, p.w - last.w};
  switch ((block->mode >> 26) & 3u) {
    case 2: FUN_0022ea88_n32(node, &d, t->pose.measure); break;
    case 1: FUN_0022e8c8_n32(node, &d, t->pose.measure); break;
    case 3:
      FUN_0022ec40_n32(node, &d, block->flags & kFlagsAbsoluteStep, 0.0f, block->kind_parameter);
      break;
    default: {
      s32 heading = 0;
      FUN_0018cfc0(&heading, &d);
      SyncPlaceRotation(place);
      s32 x = 0, y = 0, z = 0;
      // The rotation is taken apart into three angles and rebuilt with only the middle one
      // replaced by the heading, so the turns about x and z survive.
      FUN_0018ded0(&place->rotation, &x, &y, &z);
      GetRotationXYZ(&place->rotation, &x, &heading, &z);
      place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
      CreateContextRef(c);
      break;
    }
  }
  // The position is read again after the turn, and storing it makes the next step measure only the
  // travel made since this one.
  SyncPlacePosition(place);
  t->pose.last_position = place->position;
}

void MovePosition(Trajectory* t, InstanceNodeType0* node, const MotionBlock* block) {
  InstanceContext* c = AgentContext(node);
  const Vector4& o = t->pose.cycle_offset;
  // One component beyond 5e-5 is enough to apply all three; (0.00004, 0, 0) moves nothing and
  // makes no context reference.
  if (Abs(o.x) > kOffsetEps || Abs(o.y) > kOffsetEps || Abs(o.z) > kOffsetEps) {
    ObjectPlace* place = c->place;
    SyncPlacePosition(place);
    place->position.x += o.x;
    place->position.y += o.y;
    place->position.z += o.z;
    MarkPositionNewer(place);
    CreateContextRef(c);
  }
  // Facing runs even when no offset was added, because it works from the distance to the last
  // stored position, not from this step's offset.
  if ((block->mode & kModeFacing) != 0) Face(t, node, block);
}

// Frame mode 1 on an attached instance: the link's matrix is its captured one turned by the three
// angles, and the instance takes the world transform that gives under its parent.
void TurnOnLink(Trajectory* t, InstanceContext* c) {
  AttachmentLink* link = AttachmentOf(c->attachment_parent, c);
  if (link == nullptr) return;
  Vector4 q;
  GetRotationXYZ(&q, &t->pose.cycle_angles[0], &t->pose.cycle_angles[1], &t->pose.cycle_angles[2]);
  // The captured matrix turned in place (the turn multiplies the matrix it is given).
  gm::CopyMatrix(&link->relative_matrix, &link->captured_matrix);
  // Each step starts from the captured matrix, so the angles are measured from there and do not
  // build up: an angle of 10 and then 20 ends at 20, not 30.
  FUN_0018d7b0(&link->relative_matrix, &q);
  ObjectPlace* parent = c->attachment_parent->place;
  RotateAndTranslate(parent);
  Matrix4x4 world;
  MultiplyMatrices(&link->relative_matrix, &parent->matrix, &world);
  ObjectPlace* place = c->place;
  SyncPlacePosition(place);
  const f32* row = &world.m[12];
  if (row[0] != place->position.x || row[1] != place->position.y || row[2] != place->position.z) {
    place->position = Vector4{row[0], row[1], row[2], row[3]};
    MarkPositionNewer(place);
    CreateContextRef(c);
  }
  Vector4 r;
  GetRotationVec_(&r, &world);
  StoreInstanceRotation(c, &r);
}

void TurnRotation(Trajectory* t, InstanceNodeType0* node, const MotionBlock* block) {
  InstanceContext* c = AgentContext(node);
  ObjectPlace* place = c->place;
  bool changed = false;
  switch (block->mode & 7u) {
    case 2:
      changed = TurnAboutAxes(place, t->pose.cycle_angles) != 0;
      break;
    case 7:
      // The saved rotation is the base the angles turn from; without a saved place this mode does
      // the same as the default.
      if (ObjectPlace* saved = node->saved_place) {
        SyncPlaceRotation(saved);
        changed = place->TurnTo(&saved->rotation);
        // The turn stays on the left of the || so that it runs even when TurnTo already reported a
        // change; the other way round it would be skipped. The same holds for frame mode 1 below.
        changed = TurnAboutAxes(place, t->pose.cycle_angles) != 0 || changed;
        break;
      }
      changed = Rotate(place, &t->pose.cycle_rotation) != 0;
      break;
    case 1:
      // TurnOnLink stores the instance's position and rotation itself, so this path returns past
      // the shared update at the end.
      if (c->attachment_parent != nullptr) {
        TurnOnLink(t, c);
        return;
      }
      changed = place->TurnTo(&node->prototype.current_placement->rotation);
      changed = TurnAboutAxes(place, t->pose.cycle_angles) != 0 || changed;
      break;
    default:
      changed = Rotate(place, &t->pose.cycle_rotation) != 0;
      break;
  }
  if (changed) CreateContextRef(c);
}

}  // namespace

void StepAgentOrientation(Trajectory* trajectory, InstanceNodeType0* agent) {
  const MotionBlock* block = CurrentBlock(trajectory);
  if (block == nullptr || MotionBlockKind(block) != 0) return;
  // With a key point set, the block neither moves nor rotates the agent here: at most it turns the
  // agent towards the tracked target.
  if (block->key_point != kNoKeyPoint) {
    InstanceContext* stored = agent->tracked_target;
    if ((block->flags & kFlagsTurnToStored) == 0 || stored == nullptr) return;
    SyncPlacePosition(stored->place);
    const Vector4 point = stored->place->position;
    TurnTowardsPoint(AgentContext(agent), &point, 1.0f, 0.0f, 90.0f);
    return;
  }
  if ((block->mode & kModeRotation) == 0) {
    MovePosition(trajectory, agent, block);
  } else {
    TurnRotation(trajectory, agent, block);
  }
}

void FUN_0022ec40_n32(InstanceNodeType0* node, const Vector4* axes, u32 absolute, f32,
                      f32 degrees) {
  const s32 units = FloatToInt(degrees * kDegreesToUnits);
  u32 axis = 0;
  // The first component that is not zero, tried in the order x, y, z, gives both the axis and the
  // amount; (0, 2, 5) turns about y by 2 and ignores the 5.
  f32 c = axes->x;
  if (c == 0.0f) {
    axis = 1;
    c = axes->y;
  }
  if (c == 0.0f) {
    axis = 2;
    c = axes->z;
  }
  if (c == 0.0f) return;
  if (absolute != 0) c = Abs(c);
  // The degrees are per unit of travel: with degrees 90, units is 16384 and a component of -0.5
  // gives -8192, or 8192 when absolute is set.
  const s32 angle = FloatToInt(c * static_cast<f32>(units));
  if (angle == 0) return;
  InstanceContext* instance = AgentContext(node);
  ObjectPlace* place = instance->place;
  SyncPlaceRotation(place);
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  Vector4 turn;
  if (axis == 0) {
    RotationFromPitch(&turn, &angle);
  } else if (axis == 1) {
    RotationFromYaw(&turn, &angle);
  } else {
    FUN_0018de40(&turn, &angle);
  }
  RotateVecByVec(&place->rotation, &place->rotation, &turn);
  CreateContextRef(instance);
}

QR_RETAIL_PORT(0x0023AE68, StepAgentOrientation);
QR_RETAIL_PORT(0x0022EC40, FUN_0022ec40_n32);
