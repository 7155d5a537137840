#include "game/testkit/vehicles/ride_kit.h"

#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"

namespace {

constexpr u32 kAgentBytes = 784;
constexpr u32 kCharacterNode = 12;
constexpr u32 kNodeAgent = 24;

u32 CharacterNodeKind(void*) { return kCharacterNode; }

}  // namespace

u32 qt::NewRider(ChunkData* chunk, const Vector4& position) {
  u8* agent = NewBlock(kAgentBytes);
  InstanceContext* instance = NewBodyOwner();
  GameNode* node = NewKitNode(MemoryAllocate(32), 32, DefaultNodeClass(20, &CharacterNodeKind).address());
  FieldAt<u32>(node, kNodeAgent) = GuestAddress(agent);
  AddNodeToContext(instance, node);
  if (chunk != nullptr) PlaceInChunk(instance, chunk);
  instance->place->MoveTo(&position);
  RotateAndTranslate(instance->place);
  FieldAt<u32>(agent, 0) = GuestAddress(instance);
  return GuestAddress(agent);
}

InstanceContext* qt::RiderInstance(u32 agent) { return GuestPointer<InstanceContext>(*GuestPointer<u32>(agent)); }

DynamicBody* qt::GiveRiderBody(u32 agent) {
  PhysicsWorld* world = GamePhysicsWorld();
  if (world == nullptr) world = NewPhysicsWorld();
  InstanceContext* instance = RiderInstance(agent);
  DynamicBody* body = FUN_00290880(world, instance, 1);
  FUN_00291cb8(&body->rigid, &instance->place->matrix);
  return body;
}
