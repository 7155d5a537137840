// An object node for the object operations' tests: the instance framework and the body classes
// set up, a fresh physics world, an owner instance with the kit's object node, a mover at rest and
// the node's rigid-body record with its creation values.
#pragma once

#include "game/agents/agent_body.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"

namespace ort {

struct Rig {
  PhysicsWorld* world;
  InstanceContext* context;
  InstanceNodeType0* node;
  ObjectRigidBody* record;
  Mover* mover;
};

// The framework, the body classes and a new world (the word PhysicsWorld).
inline PhysicsWorld* Start() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  return qt::NewPhysicsWorld();
}

// Another object in the same world, its instance in `chunk` (none: in no chunk).
inline Rig AddRig(PhysicsWorld* world, ChunkData* chunk = nullptr) {
  Rig r{};
  r.world = world;
  r.context = qt::NewBodyOwner();
  if (chunk != nullptr) qt::PlaceInChunk(r.context, chunk);
  r.node = qt::OwnerNode(r.context);
  r.mover = qt::NewRecord<Mover>();
  r.mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  r.node->mover = r.mover;
  r.record = GetOrCreateBody(r.node);
  return r;
}

// One object in a fresh world.
inline Rig NewRig(ChunkData* chunk = nullptr) { return AddRig(Start(), chunk); }

inline f32& FloatAt(void* record, u32 offset) { return *GuestPointer<f32>(GuestAddress(record) + offset); }
inline bool Near(f32 a, f32 b, f32 e = 1e-5f) { return __builtin_fabsf(a - b) <= e; }
inline Vector4 Position(const Rig& r) { return FUN_0019ab68(r.context->place)->position; }

}  // namespace ort
