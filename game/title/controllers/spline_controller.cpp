// SplineController::Frame: the node follows its path, turned along it, at the speed that keeps its
// path distance from the player.
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/camera/paths.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/key_path.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/title/controllers/title_controllers.h"

namespace {

// Moves a node one frame along the layout path named by its path-follow record. The nearest path
// points to the player and to the node are found first: the node's gives the path parameter, the
// direction and the aim point, and the distance between the two sets the speed. The node is turned
// before it is moved, and it moves along its own forward axis, so the turn is what steers it.
// Without a player, a mover or a path the frame changes nothing.
constexpr f32 kAimAhead = 6.0f;
constexpr f32 kLevelTurnShare = 0.3f;
constexpr u32 kBodyHoldsStep =
    140;  // u8 of the body record: steps are clamped to the collision radius
constexpr u32 kBodyFreeVertical = 1u
                                  << 24;  // body control word (+144): the node moves vertically too
constexpr u32 kNodeMovedByController = 0x10u;  // node flags (+136), set every frame

Vector4 PositionOf(InstanceContext* instance) {
  SyncPlacePosition(instance->place);
  return instance->place->position;
}

// The path the node's path-follow record names (its word +16 addresses the word that holds it).
LayoutPath* FollowedPath(const KeyPath* follow) {
  if (follow == nullptr || follow->sub_paths == 0) return nullptr;
  const u32 path = *GuestPointer<u32>(follow->sub_paths);
  return path != 0 ? GuestPointer<LayoutPath>(path) : nullptr;
}

}  // namespace

void SplineController_Frame(SplineController* c, u32) {
  auto* node = GuestPointer<InstanceNodeType0>(c->head.owner);
  InstanceContext* player = title_conditions::PlayerByReference();
  if (node == nullptr || player == nullptr || node->mover == nullptr) return;
  LayoutPath* path = FollowedPath(node->key_path);
  InstanceContext* self = AgentContext(node);
  if (path == nullptr || self == nullptr) return;
  KeyPath* follow = node->key_path;
  Mover* mover = node->mover;
  ObjectRigidBody* body = node->rigid_body;
  const bool free_vertical = body != nullptr && (body->flags_g & kBodyFreeVertical) != 0;
  const f32 dt = static_cast<f32>(GetContextClock(self)->delta) * qr::guest::TimeToTicks();

  const Vector4 p = PositionOf(player);
  const Vector4 q = PositionOf(self);
  Vector4 np{}, nq{};
  // Only the point is needed for the player; the returned parameter is used for the node alone.
  NearestPointOnPath(path, &p, &np);
  // The parameter is held to 0-1 before it is used for the direction and stored in the follow
  // record.
  const f32 t = ClampFloat(NearestPointOnPath(path, &q, &nq), 0.0f, 1.0f);
  Vector4 tangent{};
  PathDirectionAt(path, &tangent, t);
  follow->parameter = t;
  follow->direction = tangent;

  Vector4 v = tangent;
  // The drop is applied before normalising, so the aim point stays 6 units from the path point and
  // only its direction tilts.
  v.y -= c->tangent_drop;
  const f32 inverse = RSQRT_n32(&v, gm::kNormaliseEps);
  const Vector4 aim{nq.x + kAimAhead * (v.x * inverse), nq.y + kAimAhead * (v.y * inverse),
                    nq.z + kAimAhead * (v.z * inverse), 1.0f};
  // A node that does not move vertically turns at 0.3 of the rate: with dt 0.05 and a turn rate of
  // 2, that is 0.03 instead of 0.1.
  const f32 rate = free_vertical ? dt * c->turn_rate : (kLevelTurnShare * dt) * c->turn_rate;
  OrientTowardsPoint(self, &aim, 1, rate, 0.0f);

  ObjectPlace* place = self->place;
  // The turn changed the rotation, so the matrix is rebuilt before its up axis is read.
  RotateAndTranslate(place);
  if (body != nullptr) {
    Vector4 up{place->matrix.m[4], place->matrix.m[5], place->matrix.m[6], place->matrix.m[7]};
    RightRigidBody(body, &up, dt);
  }
  // Rebuilt again because righting the body may have turned the node, and the forward axis below
  // must include that.
  RotateAndTranslate(place);
  const Vector4 z{place->matrix.m[8], place->matrix.m[9], place->matrix.m[10], place->matrix.m[11]};
  // Saved before the velocity is overwritten.
  mover->previous_velocity = mover->velocity;
  // A gap above `values[2]` adds speed and a smaller one takes it away. With mover speed 10, dt
  // times gain 0.1, a gap of 12 and a value of 8, the result is 10.4. It is not written back to
  // the mover's speed, so the correction does not build up over frames.
  const f32 speed = mover->speed + (dt * c->speed_gain) * (gm::Distance3(nq, np) - c->values[2]);
  mover->velocity.x = z.x * speed;
  mover->velocity.z = z.z * speed;
  // Otherwise the mover's y and w keep the values they had.
  if (free_vertical) {
    mover->velocity.y = z.y * speed;
    mover->velocity.w = z.w;
  }
  Vector4 step{dt * (z.x * speed), dt * (z.y * speed), dt * (z.z * speed), 0.0f};
  if (body != nullptr && *(reinterpret_cast<const u8*>(body) + kBodyHoldsStep) != 0) {
    // May change `step` through the pointer, so it has to run before the test and the move below.
    HoldRigidBodyMove(body, &step);
  }
  const f32 still = gm::kZeroComponent;
  if (gm::Abs(step.x) > still || gm::Abs(step.y) > still || gm::Abs(step.z) > still) {
    // Starts from the position read at the top of the frame.
    const Vector4 moved{q.x + step.x, q.y + step.y, q.z + step.z, q.w};
    StoreInstancePosition(self, &moved);
  }
  // Set even when the step was too small to store, but not when the function returned early.
  node->prototype.flags |= kNodeMovedByController;
}
QR_RETAIL_PORT(0x118DB8, SplineController_Frame);
