/*
 * Sets up agents with consistent places and boxes, so that spatial conditions can be checked
 * against known geometry. NewSpatialScene makes the chunk first, since both agents are tied to it,
 * and each agent passes through NewSpatialAgent and PlaceInstance. CheckSpatial then runs a
 * condition for the scene's first agent. The kind masks, game context and controller are globals,
 * so the helpers that write them affect the whole test.
 */
#include "game/testkit/script/spatial_kit.h"

#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_information.h"

namespace qt {

namespace {
constexpr u32 kControllerBytes = 2304;
constexpr u32 kNoCharacter = 6;
constexpr u32 kDynamicBodyBytes = 352;  // as far as the velocities
constexpr u32 kBodyAngularVelocity = 320;
constexpr u32 kBodyLinearVelocity = 336;
}  // namespace

void PlaceInstance(InstanceContext* instance, const Vector4& position, f32 fx, f32 fz, f32 half) {
  ObjectPlace* place = instance->place;
  // The rows are right, up, forward and translation, with right being up × forward. Facing +X (fx
  // 1, fz 0) gives right (0, 0, -1) and forward (1, 0, 0).
  const f32 rows[16] = {fz, 0.0f, -fx, 0.0f, 0.0f,       1.0f,       0.0f,       0.0f,
                        fx, 0.0f, fz,  0.0f, position.x, position.y, position.z, 1.0f};
  for (u32 k = 0; k < 16; ++k) place->matrix.m[k] = rows[k];
  place->position = Vector4{position.x, position.y, position.z, 1.0f};
  // Clears the low four bits, so that neither the matrix nor the position counts as newer than the
  // other.
  place->flags &= ~u64{15};
  BoundingBox* world = WorldBox(&instance->collision);
  // The box stays aligned to the axes whatever the facing: half 0.5 at x = 2 spans 1.5 to 2.5.
  world->min = Vector4{position.x - half, position.y - half, position.z - half, 1.0f};
  world->max = Vector4{position.x + half, position.y + half, position.z + half, 1.0f};
  BoundingBox* local = LocalBox(&instance->collision);
  local->min = Vector4{-half, -half, -half, 1.0f};
  local->max = Vector4{half, half, half, 1.0f};
}

InstanceNodeType0* NewSpatialAgent(ChunkData* chunk, const Vector4& position, f32 half) {
  // Every new agent resets both masks, so a test that wants other masks must set them after making
  // its agents.
  qr::guest::SightKindMask() = kGameStartSightKinds;
  qr::guest::VisibilityKindMask() = kGameStartVisibilityKinds;
  InstanceNodeType0* agent = NewBehaviourAgent();
  Instance(agent)->chunk = chunk;
  PlaceInstance(Instance(agent), position, 0.0f, 1.0f, half);
  return agent;
}

SpatialScene NewSpatialScene(const Vector4& other) {
  ClearCalls();
  SpatialScene s{};
  s.chunk = NewTestChunk();
  AddWorldBox(s.chunk, Vector4{-1.0f, -1000.0f, -1.0f, 1.0f}, Vector4{1.0f, -999.0f, 1.0f, 1.0f},
              0);
  s.agent = NewSpatialAgent(s.chunk, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
  s.other = NewSpatialAgent(s.chunk, other);
  return s;
}

f32 CheckSpatial(SpatialScene& s, u32 id, f32 threshold, u32 parameter) {
  // The parameter goes before the threshold here, the reverse of this function's own order.
  return CheckFactoryCondition(s.agent, id, parameter, threshold);
}

void GiveDynamicBody(InstanceNodeType0* agent, const Vector4& linear, const Vector4& angular) {
  agent->rigid_body = static_cast<ObjectRigidBody*>(MemoryAllocate(sizeof(ObjectRigidBody)));
  memset(agent->rigid_body, 0, sizeof(ObjectRigidBody));
  // The block ends right behind the linear velocity: 336 + 16 = 352 bytes.
  auto* body = static_cast<u8*>(MemoryAllocate(kDynamicBodyBytes));
  memset(body, 0, kDynamicBodyBytes);
  *reinterpret_cast<Vector4*>(body + kBodyAngularVelocity) = angular;
  *reinterpret_cast<Vector4*>(body + kBodyLinearVelocity) = linear;
  agent->rigid_body->dynamic_body = GuestAddress(body);
}

// Each call makes a fresh zeroed controller and publishes it as the game context too, so whatever
// a test wrote into an earlier one no longer counts.
void SetActivePlayer(InstanceContext* player) {
  auto* controller = static_cast<u8*>(MemoryAllocate(kControllerBytes));
  memset(controller, 0, kControllerBytes);
  qr::guest::GameContext() = GuestAddress(controller);
  qr::guest::GameController() = GuestAddress(controller);
  auto* mode = reinterpret_cast<u32*>(controller + game_controller::kModeWord);
  // The active slot number sits from bit 8 of the mode word. With no player it becomes 6 (6 << 8 =
  // 1536); otherwise the word stays 0, which selects slot 0.
  if (player == nullptr) {
    *mode = kNoCharacter << 8;
    return;
  }
  // The slot holds the address of a reference, not of the instance, so readers go through one more
  // step.
  auto* reference = static_cast<u32*>(MemoryAllocate(8));
  reference[0] = GuestAddress(player);
  reference[1] = 0;
  *reinterpret_cast<u32*>(controller + game_controller::kCharacterSlots) = GuestAddress(reference);
}

}  // namespace qt
