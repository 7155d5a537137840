#include "game/testkit/vehicles/ride_kit.h"

#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/objects/game_object.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"

namespace {

constexpr u32 kAgentBytes = 784;
constexpr u32 kCharacterNode = 12;
constexpr u32 kNodeAgent = 24;

constexpr u32 kAgentTable = 64;
constexpr u32 kEventSlots = 128;

u32 CharacterNodeKind(void*) { return kCharacterNode; }

s32 RiderSurfaceMessage(u8* agent, u32 message, u32, u32) {
  return static_cast<s32>(qt::NeighbourCall("RiderSurfaceMessage", 0, agent, message));
}
void RiderTouched(u8* agent, InstanceContext* o, const Vector4*, const Vector4* reverse) {
  qt::NeighbourCall("RiderTouched", 0, agent, o, __builtin_bit_cast(u32, reverse->x));
}

// One table for every rider of a test (module data is fresh in every test: a filled entry shows
// the table is this test's).
u32 RiderTable() {
  static u32 table = 0;
  if (table == 0 || *GuestPointer<u32>(table + 72 + 4) == 0) {
    table = qt::ClassTable::New(12).Entry(64, &RiderTouched).Entry(72, &RiderSurfaceMessage).address();
  }
  return table;
}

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
  FieldAt<u32>(agent, kAgentTable) = RiderTable();
  return GuestAddress(agent);
}

void qt::GiveRiderEvents(u32 agent) {
  auto* object = NewRecord<GameObject>();
  auto* starters = static_cast<u16*>(MemoryAllocate(2 * kEventSlots));
  for (u32 i = 0; i < kEventSlots; ++i) starters[i] = static_cast<u16>(i);
  object->scripts = ObjectArray<u16>{GuestAddress(starters), kEventSlots};
  FieldAt<u32>(GuestPointer<void>(agent), 8) = GuestAddress(object);
}

u32 qt::RiderEvents(u32 agent, u32* events, u32 max) {
  const MessageLink* oldest = RiderInstance(agent)->pending_messages;
  u32 n = 0;
  while (oldest != nullptr && oldest->next != nullptr) oldest = oldest->next;
  for (const MessageLink* l = oldest; l != nullptr; l = l->previous, ++n) {
    if (n < max) events[n] = static_cast<const ScriptEventCaller*>(HolderTarget(&l->event))->starter;
  }
  return n;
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
