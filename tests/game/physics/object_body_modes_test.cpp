// The object rigid body's modes: the chunk register's two lists entered and left, the body made for
// modes 9 to 15 and dropped when neither mode asks for it, the context's own-touch flag, full lists,
// instances in no chunk, the size scale, activation and the frame's end.
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/core/heap.h"
#include "game/instances/movement_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"

namespace {

constexpr u32 kOwnTouches = 0x8000;

struct Object {
  PhysicsWorld* world;
  InstanceContext* context;
  InstanceNodeType0* node;
  ObjectRigidBody* record;
};

// An object node of radius 0.75 with a fresh record, its instance in a chunk (or none).
Object NewObject(bool in_chunk = true) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qr::guest::BodyPlacementKindMask() = 0x52000;
  Object o{};
  o.world = qt::NewPhysicsWorld();
  o.context = qt::NewBodyOwner();
  if (in_chunk) qt::PlaceInChunk(o.context, qt::NewTestChunk());
  o.node = qt::OwnerNode(o.context);
  o.node->radius = 0.75f;
  o.record = qt::NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(o.record, o.node);
  o.node->rigid_body = o.record;
  return o;
}

ChunkBodyRegister* Register(const Object& o) {
  return o.context->chunk != nullptr && o.context->chunk->body_register != 0
             ? GuestPointer<ChunkBodyRegister>(o.context->chunk->body_register)
             : nullptr;
}

bool Near(f32 a, f32 b) { return __builtin_fabsf(a - b) <= 1e-5f; }

DynamicBody* Body(const Object& o) {
  return o.record->dynamic_body != 0 ? GuestPointer<DynamicBody>(o.record->dynamic_body) : nullptr;
}

}  // namespace

QT_TEST(ObjectBodyModes, ContactModeNineAndBackToOne) {
  Object o = NewObject();
  SetBodyMode(o.record, 1);
  ChunkBodyRegister* block = Register(o);
  QT_ASSERT_NE(block, nullptr);
  QT_EXPECT_EQ(block->first_count, 1u);
  QT_EXPECT_EQ(o.record->first_index, 0u);
  QT_EXPECT_EQ(o.record->register_, block);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, kBodyInContactList);
  SetBodyMode(o.record, 9);
  DynamicBody* body = Body(o);
  QT_ASSERT_NE(body, nullptr);
  QT_EXPECT_EQ(block->first_count, 0u);
  QT_EXPECT_EQ(o.record->first_index, kBodyNotInFirst);
  QT_EXPECT_EQ(o.record->flags_f & (kBodyInContactList | kBodyModeMask), 9u);
  QT_EXPECT_EQ(o.world->live, 1);
  QT_EXPECT_EQ(body->rigid.node.table, qr::guest::kSphereBodyMethods);
  QT_EXPECT_EQ(reinterpret_cast<SizedBody*>(body)->size, 0.75f);
  QT_EXPECT_EQ(body->restitution, 0.3f);
  QT_EXPECT_EQ(body->friction, 0.8f);
  QT_EXPECT_EQ(body->placement_mask, 0x52030u);
  QT_EXPECT_EQ(body->bits & kBodyPlacesOwner, kBodyPlacesOwner);
  QT_EXPECT_EQ(o.context->flags & kOwnTouches, kOwnTouches);
  SetBodyMode(o.record, 1);
  QT_EXPECT_EQ(Body(o), nullptr);
  QT_EXPECT_EQ(o.world->live, 0);
  QT_EXPECT_EQ(block->first_count, 1u);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, kBodyInContactList);
  QT_EXPECT_EQ(o.context->flags & kOwnTouches, 0u);
  // A hull body for the higher modes.
  SetBodyMode(o.record, 12);
  QT_ASSERT_NE(Body(o), nullptr);
  QT_EXPECT_EQ(Body(o)->rigid.node.table, qr::guest::kHullBodyMethods);
}

QT_TEST(ObjectBodyModes, TheBodyStaysWhileEitherModeAsksForIt) {
  const struct {
    const char* label;
    u32 launch_record;
    u32 own_touches_after;
  } cases[] = {{"no launch record", 0, 0}, {"a launch record keeps the flag", 1, kOwnTouches}};
  for (const auto& c : cases) {
    Object o = NewObject();
    SetBodyMode(o.record, 9);
    SetColliderMode(o.record, 3);
    SetColliderMode(o.record, 0);
    if (Body(o) == nullptr) QT_FAIL(c.label);
    if (c.launch_record != 0) o.node->queued_motion = GuestAddress(qt::NewRecord<u32[32]>());
    SetBodyMode(o.record, 0);
    if (Body(o) != nullptr || o.world->live != 0) QT_FAIL(c.label);
    if ((o.context->flags & kOwnTouches) != c.own_touches_after) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, WhoKeepsTheBody) {
  // The contact mode leaving 9, or set to a list mode, leaves the body of motion mode 9.
  const u32 contact_modes[] = {0, 1, 8};
  for (const u32 m : contact_modes) {
    Object o = NewObject();
    SetColliderMode(o.record, 9);
    SetBodyMode(o.record, 9);
    DynamicBody* body = Body(o);
    QT_ASSERT_NE(body, nullptr);
    SetBodyMode(o.record, m);
    QT_EXPECT_EQ(Body(o), body);
    QT_EXPECT_EQ(o.world->live, 1);
  }
  // With the contact mode below 9, motion mode 0 or a list mode drops it (mode 0 clears the
  // motion mode too); with contact mode 9 neither does.
  const struct {
    const char* label;
    u32 contact, motion;
    bool kept;
  } leaves[] = {{"motion 0", 0, 0, false},
                {"motion 2", 0, 2, false},
                {"motion 2, contact 1", 1, 2, false},
                {"motion 0, contact 9", 9, 0, true},
                {"motion 2, contact 9", 9, 2, true}};
  for (const auto& c : leaves) {
    Object o = NewObject();
    SetColliderMode(o.record, 9);
    SetBodyMode(o.record, c.contact);
    SetColliderMode(o.record, c.motion);
    if ((Body(o) != nullptr) != c.kept || o.world->live != (c.kept ? 1 : 0)) QT_FAIL(c.label);
    if ((o.record->flags_f & kColliderModeMask) >> 4 != c.motion) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, BothListsEnteredAndLeft) {
  Object o = NewObject();
  SetBodyMode(o.record, 1);
  SetColliderMode(o.record, 2);
  ChunkBodyRegister* block = Register(o);
  QT_ASSERT_NE(block, nullptr);
  QT_EXPECT_EQ(o.record->second_index, 0u);
  QT_EXPECT_EQ(block->second_count, 1u);
  QT_ASSERT_NE(o.record->contact_list, 0u);
  QT_EXPECT_EQ(GuestPointer<ContactList>(o.record->contact_list)->margin, 1.0f);
  QT_EXPECT_EQ(GuestPointer<ContactList>(o.record->contact_list)->mask, 80u);  // the surface mask
  QT_EXPECT_EQ(GuestPointer<ContactList>(o.record->contact_list)->owner, GuestAddress(o.context));
  SetBodyMode(o.record, 0);
  QT_EXPECT_EQ(o.record->flags_f & 0xFFu, 0x20u);  // contact mode 0, motion mode 2
  QT_EXPECT_EQ(o.record->first_index, kBodyNotInFirst);
  QT_EXPECT_EQ(o.record->register_, block);  // still in the motion list
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, 0u);
  SetColliderMode(o.record, 0);
  QT_EXPECT_EQ(o.record->second_index, kBodyNotInSecond);
  QT_EXPECT_EQ(o.record->register_, nullptr);
  QT_EXPECT_EQ(o.record->contact_list, 0u);
  QT_EXPECT_EQ(block->first_count + block->second_count, 0u);
  // Motion modes above 8 list the record and give it a body, no contact list.
  SetColliderMode(o.record, 10);
  QT_EXPECT_EQ(o.record->second_index, 0u);
  QT_EXPECT_EQ(o.record->contact_list, 0u);
  QT_EXPECT_NE(Body(o), nullptr);
}

QT_TEST(ObjectBodyModes, FullListOrNoChunk) {
  Object o = NewObject();
  SetColliderMode(o.record, 1);  // makes the register
  ChunkBodyRegister* block = Register(o);
  QT_ASSERT_NE(block, nullptr);
  block->first_count = kBodyRegisterRoom;
  SetBodyMode(o.record, 2);
  QT_EXPECT_EQ(o.record->first_index, kBodyNotInFirst);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, kBodyInContactList);
  QT_EXPECT_EQ(block->first_count, kBodyRegisterRoom);
  // Marked though unlisted: mode 0, and a body mode, clear the mark all the same.
  SetBodyMode(o.record, 0);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, 0u);
  SetBodyMode(o.record, 2);
  SetBodyMode(o.record, 9);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, 0u);

  Object away = NewObject(false);
  SetBodyMode(away.record, 3);
  SetColliderMode(away.record, 4);
  QT_EXPECT_EQ(away.record->flags_f & 0xFFu, 0x43u);
  QT_EXPECT_EQ(away.record->register_, nullptr);
  QT_EXPECT_EQ(away.record->first_index, kBodyNotInFirst);
  QT_EXPECT_EQ(away.record->second_index, kBodyNotInSecond);
}

QT_TEST(ObjectBodyModes, ActivationOfSuspendedRecords) {
  Object o = NewObject();
  SetColliderMode(o.record, 1);
  ChunkBodyRegister* block = Register(o);
  QT_ASSERT_NE(block, nullptr);
  BodyRegisterRemoveSecond(block, o.record);
  ActivateBody(o.record);  // not suspended: nothing
  QT_EXPECT_EQ(block->second_count, 0u);
  o.record->flags_g |= 1u << 10;
  ActivateBody(o.record);
  QT_EXPECT_EQ(o.record->flags_g & (1u << 10), 0u);
  QT_EXPECT_EQ(block->second_count, 1u);
  QT_EXPECT_EQ(block->first_count, 1u);
  QT_EXPECT_EQ(o.record->flags_f & kBodyInContactList, kBodyInContactList);
  // Contact mode 9 without a body: activation makes it, once, and lists nothing in the contact list.
  Object b = NewObject();
  b.record->flags_f |= 9u;
  b.record->flags_g |= 1u << 10;
  ActivateBody(b.record);
  DynamicBody* body = Body(b);
  QT_ASSERT_NE(body, nullptr);
  QT_EXPECT_EQ(body->rigid.node.table, qr::guest::kSphereBodyMethods);
  QT_EXPECT_EQ(b.record->first_index, kBodyNotInFirst);
  b.record->flags_g |= 1u << 10;
  ActivateBody(b.record);
  QT_EXPECT_EQ(Body(b), body);
  QT_EXPECT_EQ(b.world->live, 1);
}

QT_TEST(ObjectBodyModes, SizeScaleGravityAndFrameEnd) {
  Object o = NewObject();
  auto* launch = qt::NewRecord<f32[32]>();
  (*launch)[24] = 3.0f;  // the launch record's mass (+96) before the object's property
  o.node->queued_motion = GuestAddress(launch);
  SetColliderMode(o.record, 9);
  DynamicBody* body = Body(o);
  QT_ASSERT_NE(body, nullptr);
  QT_EXPECT_EQ(body->rigid.mass, 3.0f);
  const f32 inertia = body->rigid.inertia.x;
  SetBodyMass(o.record, 2.0f);
  QT_EXPECT_EQ(*GuestPointer<f32>(GuestAddress(o.record) + 184), 2.0f);
  QT_EXPECT_EQ(o.record->flags_f & (1u << 16), 1u << 16);
  QT_EXPECT_NE(body->rigid.inertia.x, inertia);

  o.record->flags_f |= kBodyGravity;
  o.node->prototype.flags |= kAgentGravity;
  FUN_00254260(o.record);
  QT_EXPECT_EQ(o.record->flags_f & kBodyGravity, 0u);
  QT_EXPECT_EQ(o.node->prototype.flags & kAgentGravity, 0u);

  const struct {
    u32 frame_bits;
    u32 had_contact;
  } ends[] = {{1u << 19, 1u << 24}, {1u << 21, 0}};
  for (const auto& e : ends) {
    o.record->carrier = o.context;
    o.record->support = GuestAddress(o.node);
    o.record->flags_f |= e.frame_bits;
    o.record->flags_g |= (1u << 1) | (1u << 5) | (1u << 24);
    FUN_00254a10(o.record);
    QT_EXPECT_EQ(o.record->carrier, nullptr);
    QT_EXPECT_EQ(o.record->support, 0u);
    QT_EXPECT_EQ(o.record->flags_f & (7u << 19), 0u);
    QT_EXPECT_EQ(o.record->flags_g & ((1u << 1) | (1u << 5) | (1u << 24)), e.had_contact);
  }
}

// A new sized body's mass is the launch record's when it gives one above 0, else the object's
// first float property (its properties 2.5 and 7).
QT_TEST(ObjectBodyModes, TheMassFromTheLaunchOrTheFirstFloatProperty) {
  const struct {
    const char* label;
    bool launch;
    f32 launch_mass, mass;
  } cases[] = {{"no launch record", false, 0.0f, 2.5f},
               {"a launch record without a mass", true, 0.0f, 2.5f},
               {"a launch record's mass", true, 3.0f, 3.0f}};
  for (const auto& c : cases) {
    Object o = NewObject();
    const f32 floats[2] = {2.5f, 7.0f};
    o.node->prototype.property_block = GuestAddress(
        qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {floats, 2}, {nullptr, 0})));
    if (c.launch) {
      auto* launch = qt::NewRecord<f32[32]>();
      (*launch)[24] = c.launch_mass;  // +96
      o.node->queued_motion = GuestAddress(launch);
    }
    SetColliderMode(o.record, 9);
    DynamicBody* body = Body(o);
    if (body == nullptr || body->rigid.mass != c.mass) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, ModeEightIsTheLastListMode) {
  // Either mode's low four bits count: 8 (and 24) list the record without a body, 9 (and 25) make
  // one; a motion mode of 8 makes the contact list, 9 none.
  const struct {
    const char* label;
    bool motion;  // the motion mode, else the contact mode
    u32 mode;
    bool listed, body;
  } cases[] = {
      {"contact 8", false, 8, true, false},   {"contact 24", false, 24, true, false},
      {"contact 9", false, 9, false, true},   {"contact 25", false, 25, false, true},
      {"motion 8", true, 8, true, false},     {"motion 9", true, 9, true, true},
  };
  for (const auto& c : cases) {
    Object o = NewObject();
    if (c.motion) {
      SetColliderMode(o.record, c.mode);
      if ((o.record->flags_f & kColliderModeMask) >> 4 != (c.mode & 0xFu)) QT_FAIL(c.label);
      if ((o.record->contact_list != 0) == c.body) QT_FAIL(c.label);
      if ((o.record->second_index != kBodyNotInSecond) != c.listed) QT_FAIL(c.label);
    } else {
      SetBodyMode(o.record, c.mode);
      if ((o.record->flags_f & kBodyModeMask) != (c.mode & 0xFu)) QT_FAIL(c.label);
      if ((o.record->first_index != kBodyNotInFirst) != c.listed) QT_FAIL(c.label);
    }
    if ((Body(o) != nullptr) != c.body) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, AMadeBodyClearsTheMotionKind) {
  // The made body clears the motion kind (F bits 8-9); the list modes keep it.
  const u32 modes[] = {1, 9, 10};
  for (const u32 m : modes) {
    Object o = NewObject();
    o.record->flags_f |= 0x300u;
    SetBodyMode(o.record, m);
    QT_EXPECT_EQ(o.record->flags_f & 0x300u, m >= 9 ? 0u : 0x300u);
  }
}

QT_TEST(ObjectBodyModes, SizeScaleByMotionMode) {
  // Mass 12 (the launch record's), scale 0.5: motion mode 9 a box of sides 0.5, modes 10 and 11
  // the instance's box (4, 4, 6) scaled, other modes no change.
  const struct {
    const char* label;
    u32 mode;
    Vector4 inertia;  // of a box inertia m / 12 x (b^2 + c^2), ...; w 0: unchanged
  } cases[] = {
      {"sized", 9, {0.5f, 0.5f, 0.5f, 1.0f}},
      {"hull 10", 10, {13.0f, 13.0f, 8.0f, 1.0f}},
      {"hull 11", 11, {13.0f, 13.0f, 8.0f, 1.0f}},
      {"hull 12", 12, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    Object o = NewObject();
    auto* launch = qt::NewRecord<f32[32]>();
    (*launch)[24] = 12.0f;
    o.node->queued_motion = GuestAddress(launch);
    BoundingBox* box = LocalBox(&o.context->collision);
    box->min = Vector4{-2.0f, 0.0f, -3.0f, 1.0f};
    box->max = Vector4{2.0f, 4.0f, 3.0f, 1.0f};
    SetColliderMode(o.record, c.mode);
    DynamicBody* body = Body(o);
    QT_ASSERT_NE(body, nullptr);
    const Vector4 before = body->rigid.inertia;
    SetBodyMass(o.record, 0.5f);
    const Vector4 want = c.inertia.w != 0.0f ? c.inertia : before;
    const Vector4& got = body->rigid.inertia;
    if (!Near(got.x, want.x) || !Near(got.y, want.y) || !Near(got.z, want.z)) QT_FAIL(c.label);
    if (body->rigid.mass != (c.inertia.w != 0.0f ? 12.0f : body->rigid.mass)) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, FrameEndMarksAndTheBodysVector) {
  // G bit 24 tells whether F bit 19 or 20 was set; the owner node's touching flag (0x40) clears.
  const u32 frames[] = {1u << 19, 1u << 20, 0};
  for (const u32 f : frames) {
    Object o = NewObject();
    o.record->flags_f |= f;
    o.node->prototype.flags |= 0x40u | 0x4u;
    FUN_00254a10(o.record);
    QT_EXPECT_EQ(o.record->flags_g & (1u << 24), f != 0 ? 1u << 24 : 0u);
    QT_EXPECT_EQ(o.node->prototype.flags & (0x40u | 0x4u), 0x4u);
  }
  // The vector goes to the body's slot 17, with the body; none without one.
  Object o = NewObject();
  auto* vector = qt::NewRecord<f32[4]>();
  (*vector)[1] = 2.0f;
  qt::ClearCalls();
  FUN_002546f0(o.record, GuestAddress(vector));
  QT_EXPECT_EQ(qt::Calls("BodyTakesVector"), 0u);
  SetBodyMode(o.record, 10);
  FUN_002546f0(o.record, GuestAddress(vector));
  QT_ASSERT_EQ(qt::Calls("BodyTakesVector"), 1u);
  QT_EXPECT_EQ(qt::CallArg("BodyTakesVector", 0, 0), GuestAddress(Body(o)));
  QT_EXPECT_EQ(qt::CallArg("BodyTakesVector", 0, 2), __builtin_bit_cast(u32, 2.0f));
}

QT_TEST(ObjectBodyModes, DroppingTheBodyFallsBackToModeOne) {
  // Either mode from 9 up becomes 1; 8 and below stay.
  const struct {
    u32 modes, after;  // contact mode in bits 0-3, motion mode in 4-7
  } cases[] = {{0x89u, 0x81u}, {0x98u, 0x18u}, {0xF9u, 0x11u}, {0x11u, 0x11u}};
  for (const auto& c : cases) {
    Object o = NewObject();
    SetBodyMode(o.record, 9);
    QT_ASSERT_NE(Body(o), nullptr);
    o.record->flags_f = (o.record->flags_f & ~0xFFu) | c.modes;
    FUN_002545c8(o.record);
    QT_EXPECT_EQ(Body(o), nullptr);
    QT_EXPECT_EQ(o.record->flags_f & 0xFFu, c.after);
  }
}

QT_TEST(ObjectBodyModes, TheMadeBody) {
  // Made at the instance standing at (5, 0, 0), a sphere (not an ellipsoid) of the node's radius.
  {
    Object o = NewObject();
    o.context->place->position = Vector4{5.0f, 0.0f, 0.0f, 1.0f};
    o.context->place->flags |= kPlacePositionNewer;
    SetBodyMode(o.record, 9);
    QT_ASSERT_NE(Body(o), nullptr);
    QT_EXPECT_EQ(RigidBodyPosition(&Body(o)->rigid)->x, 5.0f);
    QT_EXPECT_EQ(reinterpret_cast<SizedBody*>(Body(o))->ellipsoid, 0u);
  }
  // The launch record's mass (+96) when above 0; else the object's float property 0, which the
  // kit's object has at 0: a launch mass of -0 is not above 0, so the body takes +0. The sized
  // body's inertia is a unit box's, mass / 12 x (1 + 1) on each axis.
  const struct {
    const char* label;
    bool launch;
    f32 launch_mass;
    u32 mass_bits;
  } cases[] = {{"no launch record", false, 0.0f, 0x00000000u},
               {"a launch mass of 0.5", true, 0.5f, 0x3F000000u},
               {"a launch mass of -0", true, -0.0f, 0x00000000u}};
  for (const auto& c : cases) {
    Object o = NewObject();
    if (c.launch) {
      auto* launch = qt::NewRecord<f32[32]>();
      (*launch)[24] = c.launch_mass;
      o.node->queued_motion = GuestAddress(launch);
    }
    SetBodyMode(o.record, 9);
    QT_ASSERT_NE(Body(o), nullptr);
    if (__builtin_bit_cast(u32, Body(o)->rigid.mass) != c.mass_bits) QT_FAIL(c.label);
    const Vector4& inertia = Body(o)->rigid.inertia;
    const f32 unit = Body(o)->rigid.mass / 6.0f;
    if (!Near(inertia.x, unit) || !Near(inertia.y, unit) || !Near(inertia.z, unit)) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectBodyModes, MotionModeZeroFreesTheContactList) {
  // The list freed whole: the next one made takes its room again.
  Object o = NewObject();
  SetColliderMode(o.record, 2);
  const u32 first = o.record->contact_list;
  QT_ASSERT_NE(first, 0u);
  SetColliderMode(o.record, 0);
  QT_EXPECT_EQ(o.record->contact_list, 0u);
  SetColliderMode(o.record, 2);
  QT_EXPECT_EQ(o.record->contact_list, first);
}

QT_TEST(ObjectBodyModes, TheMadeBodyTakesNoMotionFromTheInstance) {
  // The instance's movement node moved one unit along x this frame: the new body is placed at the
  // instance but starts at rest.
  Object o = NewObject();
  qr::guest::TimeToTicks() = 1.0f / 60.0f;
  GetContextClock(o.context)->delta = 1;
  auto* movement = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  qt::AddNodeToContext(o.context, &movement->base);
  RotateAndTranslate(o.context->place);
  movement->start = o.context->place->matrix;
  movement->current = o.context->place->matrix;
  movement->current.m[12] += 1.0f;
  movement->step = 1.0f / 60.0f;
  movement->flags |= kMovementCaptured;
  auto* launch = qt::NewRecord<f32[32]>();
  (*launch)[24] = 2.0f;
  o.node->queued_motion = GuestAddress(launch);
  SetBodyMode(o.record, 9);
  QT_ASSERT_NE(Body(o), nullptr);
  QT_EXPECT_EQ(Body(o)->rigid.velocity.x, 0.0f);
  QT_EXPECT_EQ(Body(o)->rigid.momentum.x, 0.0f);
}
