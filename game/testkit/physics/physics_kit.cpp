/*
 * Builds physics set-ups for tests and fills class tables with functions that report each call
 * through NeighbourCall, so a test can read back which entry ran and with what arguments. The
 * larger builders chain the smaller ones: a context gets a node and a collision box, its place
 * matrix is brought up to date, and the world box is computed from that matrix. Shared state lives
 * in guest words, namely the physics world, the clock controller and the two body class tables. No
 * function here frees what it allocates.
 */
#include "game/testkit/physics/physics_kit.h"

#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"
#include "game/world/body_register.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_response.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace qt {
namespace {

// The fallback is 0, so the contact operation answers 0 unless the test queued or set another
// answer under this name.
s32 ContactFirst(DynamicBody* body) {
  return static_cast<s32>(NeighbourCall("BodyContactFirst", 0, body));
}
s32 ContactSecond(DynamicBody* body) {
  return static_cast<s32>(NeighbourCall("BodyContactSecond", 0, body));
}
// Slot 17: the vector a body is given, recorded as its x, y, z and w.
void TakeVector(DynamicBody* body, const f32* v) {
  NeighbourCall("BodyTakesVector", 0, body, __builtin_bit_cast(u32, v[0]), __builtin_bit_cast(u32, v[1]),
                __builtin_bit_cast(u32, v[2]), __builtin_bit_cast(u32, v[3]));
}
// NewBodyOwner and OwnerNode look the node up by this same constant, so the answer and the lookups
// must stay equal.
u32 ObjectNodeKind(GameNode*) { return kObjectNodeClass; }
u32 ForceVolumeKind(GameNode*) { return 7; }
void Quiet(GameNode* node) { NeighbourCall("ObjectNodeQuiet", 0, node); }
s32 Stuck(GameNode* node) { return static_cast<s32>(NeighbourCall("ObjectNodeStuck", 0, node)); }
// Indexes onward from x, so it relies on x, y, z and w lying one after another. The bits travel as
// u32, which NeighbourCall sign-extends: 1.0f is recorded as 0x3F800000, but -1.0f as
// 0xFFFFFFFFBF800000.
u32 W(const Vector4* v, u32 i) { return __builtin_bit_cast(u32, (&v->x)[i]); }
// The contact events: the node, the first argument, then x, y, z of the point and of the vector.
s32 Event(const char* name, u64 fallback, GameNode* node, u32 first, const Vector4* q,
          const Vector4* v) {
  // Argument numbers for CallArg: 0 is the node, 1 the first argument, 2 to 4 the point and 5 to 7
  // the vector, so the vector's y is argument 6. The w of both is not recorded.
  return static_cast<s32>(NeighbourCall(name, fallback, node, first, W(q, 0), W(q, 1), W(q, 2),
                                        W(v, 0), W(v, 1), W(v, 2)));
}
s32 Touched(GameNode* n, u32 other, const Vector4* q, const Vector4* i) {
  return Event("ObjectNodeTouched", 1, n, other, q, i);
}
s32 Landed(GameNode* n, u32 s, const Vector4* q, const Vector4* v) {
  return Event("ObjectNodeLanded", 1, n, s, q, v);
}
s32 Hard(GameNode* n, u32 s, const Vector4* q, const Vector4* v) {
  return Event("ObjectNodeHardContact", 1, n, s, q, v);
}
s32 Scraped(GameNode* n, u32 s, const Vector4* q, const Vector4* v) {
  return Event("ObjectNodeScraped", 1, n, s, q, v);
}
// Here `v` takes the point's place in the record (arguments 2 to 4) and `i` the vector's (5 to 7).
// The event has no result, so an answer set for it is dropped.
void TouchedOther(GameNode* n, u32 other, const Vector4* v, const Vector4* i) {
  Event("ObjectNodeTouchedOther", 0, n, other, v, i);
}
s32 Notified(GameNode* n, u32 source, f32 strength) {
  return static_cast<s32>(
      NeighbourCall("ObjectNodeNotified", 0, n, source, __builtin_bit_cast(u32, strength)));
}

}  // namespace

PhysicsWorld* NewPhysicsWorld() {
  auto* world = static_cast<PhysicsWorld*>(MemoryAllocate(sizeof(PhysicsWorld)));
  ConstructPhysicsWorld(world);
  // The word is set only after construction, so it does not name a half-built world. A second call
  // points it at the new world.
  qr::guest::PhysicsWorld() = GuestAddress(world);
  return world;
}

namespace {
// The node operations of a body class that the physics does not define, as GameNode's defaults.
void FillNodeDefaults(u32 table) {
  ClassTable(table)
      .Entry(node_slot::kCanChangeChunk, &NodeAgreesToChange)
      .Entry(node_slot::kLeaveChunk, &NodeIgnoresFlag)
      .Entry(node_slot::kRestart, &NodeIgnoresRestart)
      .Entry(node_slot::kUpdate, &UpdateNode)
      .Entry(node_slot::kOnUnlisted, &NodeIgnoresUnlisted);
}
}  // namespace

// Both classes get the same recorders; only the sized-body query differs between them.
void InstallBodyClassSlots() {
  FillNodeDefaults(qr::guest::kHullBodyMethods);
  FillNodeDefaults(qr::guest::kSphereBodyMethods);
  ClassTable(qr::guest::kHullBodyMethods)
      .Entry(body_slot::kFirstContact, &ContactFirst)
      .Entry(body_slot::kSecondContact, &ContactSecond)
      .Entry(body_slot::kSizedQuery, &FUN_002924c8)
      .Entry(body_slot::kTakeVector, &TakeVector);
  ClassTable(qr::guest::kSphereBodyMethods)
      .Entry(body_slot::kFirstContact, &ContactFirst)
      .Entry(body_slot::kSecondContact, &ContactSecond)
      .Entry(body_slot::kSizedQuery, &FUN_002924c0)
      .Entry(body_slot::kTakeVector, &TakeVector);
}

// Unlike InstallBodyClassSlots, this sets no kTakeVector entry, so it does not install the
// "BodyTakesVector" recorder. Entry takes a byte offset at 8 bytes a slot: slot 11 is 88 and slot
// 14 is 112.
void InstallBodyClassPorts() {
  FillNodeDefaults(qr::guest::kHullBodyMethods);
  FillNodeDefaults(qr::guest::kSphereBodyMethods);
  ClassTable(qr::guest::kHullBodyMethods)
      .Entry(11 * 8, &FUN_0028fb00_n32)
      .Entry(body_slot::kFirstContact, &FUN_0028f728)
      .Entry(body_slot::kSecondContact, &FUN_0028fc50)
      .Entry(14 * 8, &FUN_00292d40)
      .Entry(body_slot::kSizedQuery, &FUN_002924c8);
  ClassTable(qr::guest::kSphereBodyMethods)
      .Entry(body_slot::kFirstContact, &FUN_0028e140)
      .Entry(body_slot::kSecondContact, &FUN_0028efd8)
      .Entry(14 * 8, &FUN_00292ae0)
      .Entry(body_slot::kSizedQuery, &FUN_002924c0);
}

// `n` must be at most 255, because the record keeps the hull count in one byte: 256 would be
// stored as 0. The record holds the addresses of the hull and joint arrays, so both must live as
// long as the instance uses them.
void GiveModelHulls(InstanceContext* instance, const BoundingBox* boxes, u32 n, u16 surface) {
  auto* hulls = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull) * n));
  auto* joints = static_cast<s8*>(MemoryAllocate(n));
  for (u32 i = 0; i < n; ++i) {
    BuildBoxHull(InitHull(&hulls[i]), &boxes[i].min, &boxes[i].max);
    hulls[i].surface = surface;
    joints[i] = -1;
  }
  // The block ends right after the joints address, and fields not set below read as 0. Code that
  // needs a model record field beyond that offset needs a larger block here.
  auto* record = static_cast<u8*>(MemoryAllocate(kModelRecordJoints + 4));
  memset(record, 0, kModelRecordJoints + 4);
  record[kModelRecordHullCount] = static_cast<u8>(n);
  *reinterpret_cast<u32*>(record + kModelRecordHulls) = GuestAddress(hulls);
  *reinterpret_cast<u32*>(record + kModelRecordJoints) = GuestAddress(joints);
  CollisionInformation* info = &instance->collision;
  info->model_record = GuestAddress(record);
  MakeJointMatrices(info);
  // The bounds are computed from the place's matrix, so the matrix is refreshed first; otherwise
  // the world box would follow an outdated placement.
  RotateAndTranslate(instance->place);
  GetInstanceHullBounds(info, &instance->place->matrix, WorldBox(info));
}

namespace {
// The class table of the kit's object nodes.
u32 ObjectNodeTable() {
  return DefaultNodeClass(46, &ObjectNodeKind)
      .Entry(15 * 8, &Stuck)
      .Entry(agent_slot::kNotifyDamage, &Notified)
      .Entry(28 * 8, &Touched)
      .Entry(29 * 8, &Landed)
      .Entry(30 * 8, &Hard)
      .Entry(31 * 8, &Scraped)
      .Entry(32 * 8, &TouchedOther)
      .Entry(44 * 8, &Quiet)
      .address();
}
GameNode* NewObjectNode(u32 table) {
  return NewKitNode(MemoryAllocate(sizeof(InstanceNodeType0)), sizeof(InstanceNodeType0), table);
}
}  // namespace

// `like` must already hold an object node, since its table is read straight from the lookup's
// result. An answer is set by name, not by table, so owners with separate tables still share it.
InstanceContext* NewBodyOwner(InstanceContext* like) {
  const u32 table =
      like != nullptr ? GetGameNode_(&like->nodes, kObjectNodeClass)->table : ObjectNodeTable();
  GameNode* node = NewObjectNode(table);
  InstanceContext* owner = NewContext(nullptr);
  AddNodeToContext(owner, node);
  return owner;
}

InstanceNodeType0* GiveObjectNode(InstanceContext* owner) {
  GameNode* node = NewObjectNode(ObjectNodeTable());
  AddNodeToContext(owner, node);
  return reinterpret_cast<InstanceNodeType0*>(node);
}

// The cast fits the kit's own nodes because NewObjectNode allocates a full InstanceNodeType0 for
// each.
InstanceNodeType0* OwnerNode(InstanceContext* owner) {
  return reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&owner->nodes, kObjectNodeClass));
}

namespace {
// `out` is left unwritten; the 0 answer tells the caller to use another velocity.
s32 WaterVelocityAsked(void* handler, Vector4* out) {
  qt::NeighbourCall("WaterVelocityAsked", 0, handler, out);
  return 0;
}
s32 WaterEffectsAsked(void* handler) {
  qt::NeighbourCall("WaterEffectsAsked", 0, handler);
  return 1;
}
}  // namespace

void WatchWaterReactions(InstanceNodeType0* node) {
  u8* handler = NewBlock(80);
  // The handler's class table address sits at byte 64 of the handler. The entries are byte
  // offsets, so 88 and 96 are slots 11 and 12.
  FieldAt<u32>(handler, 64) =
      ClassTable::New(16).Entry(88, &WaterVelocityAsked).Entry(96, &WaterEffectsAsked).address();
  node->prototype.linked_record = GuestAddress(handler);
}

// The clock controller's word must be set before this is called; GiveChunkMovingObject makes a
// controller when the word is 0.
TimeClock* GameClock() {
  return &GuestPointer<GameClockController>(qr::guest::GameClockController())->clocks[0];
}

// Overwrites the whole flags word, not just the running bit, and puts the time back to 0 unless
// `time` is given.
void SetGameClock(s32 step_ticks, bool running, s32 time) {
  TimeClock* clock = GameClock();
  clock->flags = running ? kClockRunning : 0;
  clock->delta = step_ticks;
  clock->time = time;
}

// The links run from chunk to register to rigid body to contact list, and the object node points
// at the same rigid body. The two checks at the start keep a framework or clock controller that
// the test has already set up.
ContactList* GiveChunkMovingObject(ChunkData* chunk) {
  if (qr::guest::ContextSlotTable() == 0) InitInstanceFramework();
  if (qr::guest::GameClockController() == 0) {
    qr::guest::GameClockController() = GuestAddress(NewRecord<GameClockController>());
  }
  SetGameClock(1);
  InstanceContext* owner = NewBodyOwner();
  owner->flags |= 0x40;  // takes part in the collider pass
  const Vector4 lo{-1, -1, -1, 1}, hi{1, 1, 1, 1};
  SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
  RotateAndTranslate(owner->place);
  // Needs both the collision box and the refreshed matrix from the steps above.
  GetInstanceHullBounds(&owner->collision, &owner->place->matrix, WorldBox(&owner->collision));
  InstanceNodeType0* node = OwnerNode(owner);
  auto* record = NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(record, node);
  node->rigid_body = record;
  record->flags_f |= 0x400 | 0x800;  // no world triangle pass
  auto* list = NewRecord<ContactList>();
  ConstructCollisionCache(list, owner, 80);
  record->contact_list = GuestAddress(list);
  auto* reg = NewRecord<ChunkBodyRegister>();
  BodyRegisterInit(reg);
  BodyRegisterAddSecond(reg, record);
  // Replaces any register the chunk had, so bodies listed in the former one are no longer reached
  // through this chunk.
  chunk->body_register = GuestAddress(reg);
  return list;
}

// The mark is a non-zero region_max.x, which suits the kit's box reaching x = 1. After one pass
// the first call answers true and clears the region; a second call with no pass between answers
// false.
bool TakeColliderPassMark(ContactList* list) {
  const bool refreshed = list->region_max.x != 0.0f;
  list->region_min = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  list->region_max = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  return refreshed;
}

void LeaveWordsOnTheStack(u32 bits) {
  // Being volatile keeps the stores, which a compiler could otherwise drop because the array is
  // never read.
  volatile u32 words[1024];
  for (u32 k = 0; k < 1024; ++k) words[k] = bits;
}

InstanceContext* NewForceVolume(ChunkData* chunk, Vector4 at, Vector4 half, Vector4 force,
                                u16 flags) {
  constexpr u32 kVolumeBytes = 400;
  const u32 table = DefaultNodeClass(10, &ForceVolumeKind).address();
  InstanceContext* volume = NewContext(nullptr);
  // 128 is 1 << 7, matching the class 7 that ForceVolumeKind answers.
  volume->nodes.classes = 128;
  // A half of (2, 1, 3) gives a box from (-2, -1, -3) to (2, 1, 3); half.w is ignored.
  const Vector4 lo{-half.x, -half.y, -half.z, 1.0f}, hi{half.x, half.y, half.z, 1.0f};
  SetCollisionBox(&volume->collision, &lo, &hi, 0, 1);
  GameNode* node = NewKitNode(MemoryAllocate(kVolumeBytes), kVolumeBytes, table);
  // The force fills bytes 368 to 383 and the flags 384 to 385, so both fit in the 400-byte block.
  FieldAt<Vector4>(node, 368) = force;
  FieldAt<u16>(node, 384) = flags;
  AddNodeToContext(volume, node);
  // The order matters: move, rebuild the matrix, take the world box from it, and only then sort
  // into the chunk, so that sorting sees the final place and box.
  volume->place->MoveTo(&at);
  RotateAndTranslate(volume->place);
  GetInstanceHullBounds(&volume->collision, &volume->place->matrix, WorldBox(&volume->collision));
  SortIntoChunk(chunk, volume);
  return volume;
}

}  // namespace qt
