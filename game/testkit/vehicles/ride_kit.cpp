/*
 * Builds riders for the ride tests and records what the rides do to them. A rider is passed around
 * as the guest address of its agent; the agent's first word leads to its instance, and a character
 * node in that instance leads back to the agent. NewRider comes first, and the other rider
 * builders then add controls, a body, event starters or counting handlers to that agent. Events
 * are read from the instance's message queue, while touches and contacts land in two logs shared
 * by the whole test, which the matching builders reset.
 */
#include "game/testkit/vehicles/ride_kit.h"

#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/objects/game_object.h"
#include "game/script/script_events.h"
#include "game/sound/character_input.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/physics/physics_kit.h"

namespace {

constexpr u32 kAgentBytes = 784;
constexpr u32 kCharacterNode = 12;
constexpr u32 kNodeAgent = 24;

constexpr u32 kAgentBody = 16;  // the CharacterPart
constexpr u32 kAgentTable = 64;
constexpr u32 kEventSlots = 128;

u32 CharacterNodeKind(void*) { return kCharacterNode; }
u32 ControlsNodeKind(void*) { return 11; }

void RiderSurfaceMessage(u8* agent, u32 message, u32, u32) {
  qt::NeighbourCall("RiderSurfaceMessage", 0, agent, message);
}
void RiderTouched(u8* agent, InstanceContext* o, const Vector4*, const Vector4* reverse) {
  // The x of the reversed velocity is recorded as its bit pattern, so a test compares it with the
  // bits of a float; `reverse` must not be null.
  qt::NeighbourCall("RiderTouched", 0, agent, o, __builtin_bit_cast(u32, reverse->x));
}

// One table for every rider of a test (module data is fresh in every test: a filled entry shows
// the table is this test's).
u32 RiderTable() {
  static u32 table = 0;
  // Entries are 8 bytes wide and named by byte offset; the second word of entry 72 is nonzero once
  // the entry is filled.
  if (table == 0 || *GuestPointer<u32>(table + 72 + 4) == 0) {
    table =
        qt::ClassTable::New(12).Entry(64, &RiderTouched).Entry(72, &RiderSurfaceMessage).address();
  }
  return table;
}

constexpr u32 kTouchEntry = 64;
constexpr u32 kSurfaceEntry = 72;
// One set of counts serves all riders given the counting handlers, so touches of two riders add
// up; last_touched tells only which instance was touched.
qt::RiderContacts g_contacts;

void CountedTouch(void*, u32 touched, u32, u32) {
  g_contacts.touches += 1;
  g_contacts.last_touched = touched;
}
constexpr u32 kObjectNode = 1;
constexpr u32 kObjectContactEntry = 224;
qt::ObjectContactLog g_object_contacts;
u32 ObjectNodeKind(void*) { return kObjectNode; }
// The vectors are copied, so the log stays valid after the caller's are gone, but only the last
// contact is kept. The answer is read from the log on each call, so a test can change it between
// contacts through ObjectContactsOf.
s32 ObjectContact(void*, u32 toucher, const Vector4* point, const Vector4* velocity) {
  g_object_contacts.calls += 1;
  g_object_contacts.toucher = toucher;
  g_object_contacts.point = *point;
  g_object_contacts.velocity = *velocity;
  return g_object_contacts.answer;
}

void CountedSurfaceMessage(void*, u32, u32, u32) { g_contacts.surface_messages += 1; }

}  // namespace

// The agent and its instance are tied both ways: the node's word at +24 points to the agent, and
// the agent's word 0 points to the instance. RiderInstance and everything built on it depend on
// that first word.
u32 qt::NewRider(ChunkData* chunk, const Vector4& position) {
  u8* agent = NewBlock(kAgentBytes);
  InstanceContext* instance = NewBodyOwner();
  GameNode* node =
      NewKitNode(MemoryAllocate(32), 32, DefaultNodeClass(20, &CharacterNodeKind).address());
  FieldAt<u32>(node, kNodeAgent) = GuestAddress(agent);
  AddNodeToContext(instance, node);
  if (chunk != nullptr) PlaceInChunk(instance, chunk);
  instance->place->MoveTo(&position);
  RotateAndTranslate(instance->place);
  FieldAt<u32>(agent, 0) = GuestAddress(instance);
  FieldAt<u32>(agent, kAgentBody) = GuestAddress(
      CharacterPart_Construct(reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(
          NewBlock(sizeof(InstanceCreationHelperPlayableCharacter)))));
  // These are the recording handlers; GiveRiderHandlers later swaps this word for a counting
  // table, after which touches are no longer recorded by name.
  FieldAt<u32>(agent, kAgentTable) = RiderTable();
  return GuestAddress(agent);
}

// Each call adds another node to the instance, even if it already has controls; only the class
// table is shared.
GameNode* qt::GiveRiderControls(u32 agent) {
  constexpr u32 kControlsNodeBytes = 52;
  // One class for every controls node of a test: the kit's class tables are a bounded pool.
  static u32 table = 0;
  if (table == 0 || *GuestPointer<u32>(table + node_slot::kGetNodeIndex + 4) == 0)
    table = DefaultNodeClass(20, &ControlsNodeKind).address();
  GameNode* node = NewKitNode(MemoryAllocate(kControlsNodeBytes), kControlsNodeBytes, table);
  AddNodeToContext(RiderInstance(agent), node);
  return node;
}

// Only the two move values are written; the rest of the input record is left alone.
void qt::SetRiderStick(u32 agent, f32 x, f32 z) {
  CharacterInput* input = CharacterInputOf(agent);
  input->move_x = x;
  input->move_z = z;
}

void qt::GiveRiderEvents(u32 agent) {
  auto* object = NewRecord<GameObject>();
  auto* starters = static_cast<u16*>(MemoryAllocate(2 * kEventSlots));
  // Slot and starter number are equal, so RiderEvents hands back event numbers without any
  // conversion.
  for (u32 i = 0; i < kEventSlots; ++i) starters[i] = static_cast<u16>(i);
  object->scripts = ObjectArray<u16>{GuestAddress(starters), kEventSlots};
  FieldAt<u32>(GuestPointer<void>(agent), 8) = GuestAddress(object);
}

// Reads the queue without emptying it, so a second call reports the same events again. Passing 0
// as `max` only counts them.
u32 qt::RiderEvents(u32 agent, u32* events, u32 max) {
  // The instance points at the newest message and `next` leads to older ones, so the walk goes to
  // the end first and then comes back along `previous`.
  const MessageLink* oldest = RiderInstance(agent)->pending_messages;
  u32 n = 0;
  while (oldest != nullptr && oldest->next != nullptr) oldest = oldest->next;
  for (const MessageLink* l = oldest; l != nullptr; l = l->previous, ++n) {
    // The count runs on past `max`: with 5 events queued and room for 3, the 3 oldest are written
    // and 5 is returned.
    if (n < max)
      events[n] = static_cast<const ScriptEventCaller*>(HolderTarget(&l->event))->starter;
  }
  return n;
}

InstanceContext* qt::RiderInstance(u32 agent) {
  return GuestPointer<InstanceContext>(*GuestPointer<u32>(agent));
}

DynamicBody* qt::GiveRiderBody(u32 agent) {
  PhysicsWorld* world = GamePhysicsWorld();
  if (world == nullptr) world = NewPhysicsWorld();
  InstanceContext* instance = RiderInstance(agent);
  DynamicBody* body = FUN_00290880(world, instance, 1);
  // The pose is taken from the instance here, so the rider should stand in its place before this
  // is called.
  PlaceBodyAtMatrix(&body->rigid, &instance->place->matrix);
  return body;
}

void qt::GiveRiderStarters(u32 agent) {
  auto* object = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  memset(object, 0, sizeof(GameObject));
  auto* ids = static_cast<u16*>(MemoryAllocate(2 * kRiderEventSlots));
  // Slot 5 gets starter 0x205. The offset tells these starters from plain slot numbers, and
  // TakeRiderEvents subtracts it again, so that function belongs with this builder and not with
  // GiveRiderEvents.
  for (u32 i = 0; i < kRiderEventSlots; ++i) ids[i] = static_cast<u16>(kRiderEventStarter + i);
  object->scripts.items = GuestAddress(ids);
  object->scripts.count = kRiderEventSlots;
  FieldAt<u32>(GuestPointer<void>(agent), offsetof(ObjectInstanceContextBase, object)) =
      GuestAddress(object);
}

u32 qt::TakeRiderEvents(u32 agent, u32* out, u32 max) {
  InstanceContext* instance = RiderInstance(agent);
  QueuedStarter queued[kRiderEventSlots];
  const u32 n = QueuedStarters(instance, queued, kRiderEventSlots);
  u32 kept = 0;
  // Three limits apply: the number queued, the room in the local array and the caller's `max`.
  for (u32 i = 0; i < n && i < kRiderEventSlots && kept < max; ++i)
    out[kept++] = queued[i].id - kRiderEventStarter;
  // Everything queued goes, including events that did not fit: with 5 queued and `max` 3, the
  // answer is 3 and the next call starts from an empty queue.
  DropMessages(instance);
  return kept;
}

void qt::GiveRiderHandlers(u32 agent) {
  // Clears the shared counts, so giving handlers to a second rider also wipes what the first has
  // counted.
  g_contacts = RiderContacts{};
  const u32 table = ClassTable::New(12)
                        .Entry(kTouchEntry, &CountedTouch)
                        .Entry(kSurfaceEntry, &CountedSurfaceMessage)
                        .address();
  FieldAt<u32>(GuestPointer<void>(agent), kAgentTable) = table;
}

qt::RiderContacts& qt::RiderContactsOf() { return g_contacts; }

// The log and its answer are shared: making a second node clears the first one's record and
// replaces the answer for both. The node is not in any instance yet; the caller adds it.
GameNode* qt::NewTouchableNode(s32 answer) {
  g_object_contacts = ObjectContactLog{};
  g_object_contacts.answer = answer;
  // The table must reach the contact entry: 224 / 8 + 1 = 29 entries, which makes offset 224 the
  // last one.
  const u32 table = DefaultNodeClass(kObjectContactEntry / 8 + 1, &ObjectNodeKind)
                        .Entry(kObjectContactEntry, &ObjectContact)
                        .address();
  return NewKitNode(MemoryAllocate(32), 32, table);
}

qt::ObjectContactLog& qt::ObjectContactsOf() { return g_object_contacts; }
