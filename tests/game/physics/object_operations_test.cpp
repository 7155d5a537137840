// The object rigid body's operations: destruction and the physics reset over the chunk register,
// the tuning values, the saved space and the step clamp, the velocity change and the force by
// contact mode, the tilt relaxation and the two contact velocity responses.
#include "game/agents/agent_body.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/motion_records.h"
#include "game/loading/chunk_data.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"
#include "tests/game/physics/object_rig.h"

namespace {

constexpr u32 kSuspended = 1u << 10;

using ort::Near;
using ort::Rig;

// An object node of radius 1.5; its instance in a chunk unless `in_chunk` is false.
Rig NewRig(bool in_chunk = true) {
  PhysicsWorld* world = ort::Start();
  Rig r = ort::AddRig(world, in_chunk ? qt::NewTestChunk() : nullptr);
  r.node->radius = 1.5f;
  return r;
}

ChunkBodyRegister* Register(const Rig& r) {
  return GuestPointer<ChunkBodyRegister>(r.context->chunk->body_register);
}
DynamicBody* Body(const Rig& r) {
  return r.record->dynamic_body != 0 ? GuestPointer<DynamicBody>(r.record->dynamic_body) : nullptr;
}
f32& Float(ObjectRigidBody* r, u32 offset) { return ort::FloatAt(r, offset); }
// The instance's position, newer than its matrix.
void Stand(InstanceContext* c, f32 x, f32 y, f32 z) {
  c->place->position = Vector4{x, y, z, 1.0f};
  c->place->flags = (c->place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
}

// A record made for `owner` over 224 bytes of `fill`.
u8* Created(u8 fill, InstanceNodeType0* owner) {
  u8* block = qt::NewBlock(224);
  __builtin_memset(block, fill, 224);
  InitObjectRigidBody(reinterpret_cast<ObjectRigidBody*>(block), owner);
  return block;
}

}  // namespace

QT_TEST(ObjectOperations, CreationValuesOverEitherFill) {
  // Each word the creation writes, over a record filled with zeros and one filled with ones: the
  // flags keep only their named bits, the rest of a written word is the creation's own.
  const struct {
    const char* label;
    u32 offset, over_zeros, over_ones;
  } words[] = {
      {"up x", 64, 0, 0},
      {"up y", 68, 0x3F800000u, 0x3F800000u},
      {"up z", 72, 0, 0},
      {"up w", 76, 0x3F800000u, 0x3F800000u},
      {"carrier", 128, 0, 0},
      {"support", 132, 0, 0},
      {"+136", 136, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"flags: bits 16, 17, 21 and 31 kept", 140, 0, 0x80230000u},
      {"control: 0, 11-14 and 19 set, 1-2 and 26-31 kept", 144, 0x00087801u, 0xFC087807u},
      {"size value", 152, 0, 0},
      {"magnet strength", 156, 0, 0},
      {"+160", 160, 0x3F800000u, 0x3F800000u},
      {"damping", 168, 0x3F800000u, 0x3F800000u},
      {"friction", 176, 0x3F800000u, 0x3F800000u},
      {"restitution", 180, 0, 0},
      {"reaction limit", 188, 0x3F800000u, 0x3F800000u},
      {"+196", 196, 0, 0},
      {"+200", 200, 0, 0},
      {"the mover's y velocity", 204, 0x40E00000u, 0x40E00000u},
      {"contact list", 208, 0, 0},
      {"body", 212, 0, 0},
      {"register", 216, 0, 0},
      {"list slots", 220, 0x00FFFFFFu, 0xFFFFFFFFu},
  };
  const u8 fills[] = {0x00, 0xFF};
  for (const u8 fill : fills) {
    Rig r = NewRig();
    r.mover->velocity = Vector4{3.0f, 7.0f, 5.0f, 1.0f};
    u8* block = Created(fill, r.node);
    QT_EXPECT_EQ(qt::FieldAt<u32>(block, 148), GuestAddress(r.node));
    for (const auto& c : words) {
      const u32 seen = qt::FieldAt<u32>(block, c.offset);
      if (seen != (fill == 0 ? c.over_zeros : c.over_ones)) QT_FAIL(c.label);
    }
  }
  // No owner, or an owner without a mover: +204 is 0.
  Rig r = NewRig();
  r.node->mover = nullptr;
  QT_EXPECT_EQ(qt::FieldAt<u32>(Created(0xFF, nullptr), 204), 0u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(Created(0xFF, r.node), 204), 0u);
}

QT_TEST(ObjectOperations, DestroyLeavesListsAndWorld) {
  // Unlisted and bodiless: only the modes clear; bit 0 frees the record.
  {
    Rig r = NewRig();
    r.record->flags_f |= 0x33u;
    FUN_00254030(r.record, 0);
    QT_EXPECT_EQ(r.record->flags_f & 0xFFu, 0u);
    QT_EXPECT_EQ(r.record->first_index, kBodyNotInFirst);
    // Kept: the next record of its size takes other room; freed: its own.
    QT_EXPECT_NE(MemoryAllocate(sizeof(ObjectRigidBody)), static_cast<void*>(r.record));
    FUN_00254030(r.record, 1);
    QT_EXPECT_EQ(MemoryAllocate(sizeof(ObjectRigidBody)), static_cast<void*>(r.record));
    r.node->rigid_body = nullptr;
  }
  // Leaving the motion list frees the contact list: the next one made takes its room.
  {
    Rig r = NewRig();
    SetColliderMode(r.record, 2);
    const u32 list = r.record->contact_list;
    QT_ASSERT_NE(list, 0u);
    FUN_002544f8(r.record);
    QT_EXPECT_EQ(r.record->contact_list, 0u);
    QT_EXPECT_EQ(r.record->flags_f & 0xF0u, 0u);
    SetColliderMode(r.record, 2);
    QT_EXPECT_EQ(r.record->contact_list, list);
  }
  // Listed twice beside another member, with a body and a contact list: the other member takes
  // the freed slots, the body leaves the world.
  Rig r = NewRig();
  auto* other = qt::NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(other, nullptr);
  SetBodyMode(r.record, 1);
  SetColliderMode(r.record, 2);
  ChunkBodyRegister* block = Register(r);
  BodyRegisterAddFirst(block, other);
  BodyRegisterAddSecond(block, other);
  SetColliderMode(r.record, 9);
  QT_ASSERT_NE(Body(r), nullptr);
  QT_EXPECT_EQ(r.world->live, 1);
  ClearCollisionBody(r.node);
  QT_EXPECT_EQ(r.node->rigid_body, nullptr);
  QT_EXPECT_EQ(r.world->live, 0);
  QT_EXPECT_EQ(block->first_count, 1u);
  QT_EXPECT_EQ(block->second_count, 1u);
  QT_EXPECT_EQ(block->first[0], other);
  QT_EXPECT_EQ(other->first_index, 0u);
  QT_EXPECT_EQ(other->second_index, 0u);
  ClearCollisionBody(r.node);  // no record: nothing
}

QT_TEST(ObjectOperations, ResetSuspendsOnceAndActivationRelists) {
  Rig r = NewRig();
  SetBodyMode(r.record, 1);
  SetColliderMode(r.record, 2);
  ChunkBodyRegister* block = Register(r);
  ResetBody(r.record);
  QT_EXPECT_EQ(r.record->flags_g & kSuspended, kSuspended);
  QT_EXPECT_EQ(block->first_count + block->second_count, 0u);
  QT_EXPECT_EQ(r.record->flags_f & (0xFFu | kBodyInContactList), 0x21u);  // modes kept
  // A suspended record: a second reset changes nothing.
  BodyRegisterAddFirst(block, r.record);
  ResetBody(r.record);
  QT_EXPECT_EQ(block->first_count, 1u);
  BodyRegisterRemoveFirst(block, r.record);
  ActivateBody(r.record);
  QT_EXPECT_EQ(block->first_count, 1u);
  QT_EXPECT_EQ(block->second_count, 1u);
  QT_EXPECT_EQ(r.record->flags_g & kSuspended, 0u);
  // Marked in the contact list but left out of a full one: the reset clears the mark all the same.
  Rig f = NewRig();
  SetColliderMode(f.record, 1);
  Register(f)->first_count = kBodyRegisterRoom;
  SetBodyMode(f.record, 2);
  QT_ASSERT_EQ(f.record->flags_f & kBodyInContactList, kBodyInContactList);
  ResetBody(f.record);
  QT_EXPECT_EQ(f.record->flags_f & kBodyInContactList, 0u);
}

QT_TEST(ObjectOperations, GravityTuningAndBodyParameters) {
  const struct {
    const char* label;
    f32 g;
    bool on;
  } gravity[] = {{"zero", 0.0f, false}, {"negative zero", -0.0f, false}, {"two", 2.0f, true}};
  for (const auto& c : gravity) {
    Rig r = NewRig();
    r.record->flags_f |= kBodyGravity;
    r.node->prototype.flags |= kAgentGravity;
    SetBodyGravityScale(r.record, c.g);
    if (((r.record->flags_f & kBodyGravity) != 0) != c.on) QT_FAIL(c.label);
    if (((r.node->prototype.flags & kAgentGravity) != 0) != c.on) QT_FAIL(c.label);
  }
  const struct {
    const char* label;
    void (*set)(ObjectRigidBody*, f32);
    u32 offset, flag;
  } tuning[] = {{"restitution", FUN_002542a0_n32, 180, 1u << 15},
                {"damping", FUN_002542e0_n32, 168, 1u << 13},
                {"drag", FUN_00254310_n32, 172, 1u << 30},
                {"friction", FUN_00254340_n32, 176, 1u << 14}};
  for (const auto& c : tuning) {
    Rig r = NewRig();
    c.set(r.record, 0.25f);  // no body: the record only
    SetBodyMode(r.record, 9);
    DynamicBody* body = Body(r);
    QT_ASSERT_NE(body, nullptr);
    c.set(r.record, 0.5f);
    if (Float(r.record, c.offset) != 0.5f || (r.record->flags_f & c.flag) == 0) QT_FAIL(c.label);
    const f32 seen[] = {body->restitution, body->damping, body->drag, body->friction};
    if (seen[&c - tuning] != 0.5f) QT_FAIL(c.label);
  }
  Rig r = NewRig();
  FUN_002543a8_n32(r.record, 3.0f);  // no body: nothing
  FUN_00254380_n32(r.record, 0.25f);
  SetBodyMode(r.record, 10);
  QT_ASSERT_NE(Body(r), nullptr);
  FUN_002543a8_n32(r.record, 3.0f);
  QT_EXPECT_EQ(Body(r)->rigid.mass, 3.0f);
  // The box inertia of the instance's box (4, 4, 6): mass / 12 x (4^2 + 6^2), ...
  BoundingBox* box = LocalBox(&r.context->collision);
  box->min = Vector4{-2.0f, 0.0f, -3.0f, 1.0f};
  box->max = Vector4{2.0f, 4.0f, 3.0f, 1.0f};
  FUN_002543a8_n32(r.record, 12.0f);
  QT_EXPECT_NEAR(Body(r)->rigid.inertia.x, 52.0f, 1e-4f);
  QT_EXPECT_NEAR(Body(r)->rigid.inertia.y, 52.0f, 1e-4f);
  QT_EXPECT_NEAR(Body(r)->rigid.inertia.z, 32.0f, 1e-4f);
  // Spin and rolling friction, both one value.
  FUN_00254380_n32(r.record, 0.25f);
  QT_EXPECT_EQ(Body(r)->spin_friction, 0.25f);
  QT_EXPECT_EQ(Body(r)->rolling_friction, 0.25f);
  Body(r)->rigid.velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_002541b8(r.record);
  QT_EXPECT_EQ(Body(r)->rigid.velocity.x, 0.0f);
}

QT_TEST(ObjectOperations, SavedSpaceAndStepClamp) {
  Rig r = NewRig();
  Stand(r.context, 1.0f, 2.0f, 3.0f);
  Float(r.record, 192) = 0.7f;
  FUN_002549b8_n32(r.record, 0.75f);
  ObjectPlace* saved = r.node->saved_place;
  QT_ASSERT_NE(saved, nullptr);
  QT_EXPECT_EQ(saved->position.y, 2.0f);
  QT_EXPECT_EQ(Float(r.record, 192), 0.0f);  // the airborne time ends
  QT_EXPECT_EQ(Float(r.record, 196), 0.75f);
  QT_EXPECT_EQ(r.record->flags_f & (1u << 26), 1u << 26);
  Stand(r.context, 4.0f, 5.0f, 6.0f);
  FUN_002549b8_n32(r.record, 0.0f);
  QT_EXPECT_EQ(r.node->saved_place, saved);  // reused
  QT_EXPECT_EQ(saved->position.x, 4.0f);

  const struct {
    const char* label;
    f32 radius;
    Vector4 v, out;
  } clamps[] = {{"shorter than the radius", 1.5f, {0.3f, 0.4f, 0.0f, 7.0f}, {0.3f, 0.4f, 0.0f, 7.0f}},
                {"longer", 1.5f, {3.0f, 0.0f, 4.0f, 7.0f}, {0.9f, 0.0f, 1.2f, 7.0f}},
                {"radius 0", 0.0f, {3.0f, 0.0f, 4.0f, 7.0f}, {0.0f, 0.0f, 0.0f, 7.0f}}};
  for (const auto& c : clamps) {
    r.node->radius = c.radius;
    Vector4 v = c.v;
    HoldRigidBodyMove(r.record, &v);
    if (!Near(v.x, c.out.x) || !Near(v.y, c.out.y) || !Near(v.z, c.out.z) || v.w != c.out.w)
      QT_FAIL(c.label);
  }
}

QT_TEST(ObjectOperations, VelocityChangeAndForceByContactMode) {
  const struct {
    u32 mode;
    bool mover, body;
  } modes[] = {{0, false, false}, {1, true, false},  {5, true, false},  {6, false, false},
               {7, false, false}, {8, true, false},  {9, false, true},  {11, false, true},
               {12, false, false}, {15, false, false}};
  for (const auto& c : modes) {
    Rig r = NewRig();
    if (c.body) SetBodyMode(r.record, c.mode);
    r.record->flags_f = (r.record->flags_f & ~kBodyModeMask) | c.mode;
    const Vector4 change{1.0f, 2.0f, 3.0f, 0.0f};
    const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
    PushRigidBody(r.record, &change, &at);
    if ((r.mover->velocity.y == 2.0f) != c.mover) QT_FAIL("mover velocity by mode");
    if (c.body && !Near(Body(r)->rigid.momentum.y, 2.0f)) QT_FAIL("body impulse by mode");
  }
  // The force over the time since the node's last update; a node never updated takes none.
  Rig r = NewRig();
  r.record->flags_f |= 1u;
  qr::guest::TimeToTicks() = 0.01f;
  GetContextClock(r.context)->time = 150;
  const Vector4 force{10.0f, 0.0f, 0.0f, 0.0f};
  const Vector4 at{0.0f, 0.0f, 0.0f, 1.0f};
  r.node->prototype.base.stamp = 0;
  PushAtPoint(r.record, &force, &at);
  QT_EXPECT_EQ(r.mover->velocity.x, 0.0f);
  r.node->prototype.base.stamp = 100;
  PushAtPoint(r.record, &force, &at);
  QT_EXPECT_NEAR(r.mover->velocity.x, 5.0f, 1e-5f);
}

// The push (2, 4, 6) at the world point (5, 0, 2) on an instance standing at (5, 0, 0) turned a
// quarter about y, by contact mode: modes 1-5 and 8 add it to the mover's velocity (a force over the
// 0.5 s since the node's last update); modes 9-11 strike or push the body there, so its spin (or
// torque) is -(r x push) = (8, -4, 0) in the world whatever the turn; other modes, 12 with a body
// too, nothing.
namespace {
void PushByMode(bool force) {
  const struct {
    u32 mode;
    bool body, mover, acts;
  } modes[] = {{1, false, true, false},  {3, false, true, false},  {5, false, true, false},
               {6, false, false, false}, {8, false, true, false},  {9, true, false, true},
               {10, true, false, true},  {11, true, false, true},  {12, true, false, false}};
  for (const auto& c : modes) {
    Rig r = NewRig();
    Stand(r.context, 5.0f, 0.0f, 0.0f);
    s32 quarter = 16384;
    RotationFromYaw(&r.context->place->rotation, &quarter);
    r.context->place->flags |= kPlaceRotationNewer;
    if (c.body) {
      SetBodyMode(r.record, c.mode);
      FUN_00289368(&Body(r)->rigid);  // its matrices up to date, as after a world step
    }
    // The placement's matrix stale since: its quaternion and position are newer.
    ObjectPlace* place = r.context->place;
    for (u32 i = 0; i < 16; ++i) place->matrix.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    place->flags |= kPlaceRotationNewer | kPlacePositionNewer;
    r.record->flags_f = (r.record->flags_f & ~kBodyModeMask) | c.mode;
    qr::guest::TimeToTicks() = 0.01f;
    GetContextClock(r.context)->time = 150;
    r.node->prototype.base.stamp = 100;
    const Vector4 push{2.0f, 4.0f, 6.0f, 0.0f};
    const Vector4 at{5.0f, 0.0f, 2.0f, 1.0f};
    qt::LeaveWordsOnTheStack(0x7F000000u);  // a local left unset reads as huge
    if (force) {
      PushAtPoint(r.record, &push, &at);
    } else {
      PushRigidBody(r.record, &push, &at);
    }
    const f32 k = c.mover ? (force ? 0.5f : 1.0f) : 0.0f;
    const Vector4& v = r.mover->velocity;
    if (!Near(v.x, 2.0f * k) || !Near(v.y, 4.0f * k) || !Near(v.z, 6.0f * k)) QT_FAIL("the mover's velocity");
    if (!c.body) continue;
    const RigidBody& b = Body(r)->rigid;
    const Vector4 moved = force ? b.frame_force : b.momentum;
    const Vector4 spin = force ? b.frame_torque : b.angular_momentum;
    const f32 a = c.acts ? 1.0f : 0.0f;
    if (!Near(moved.x, 2.0f * a) || !Near(moved.y, 4.0f * a) || !Near(moved.z, 6.0f * a))
      QT_FAIL("the body's push");
    if (!Near(spin.x, 8.0f * a, 1e-4f) || !Near(spin.y, -4.0f * a, 1e-4f) || !Near(spin.z, 0.0f, 1e-4f))
      QT_FAIL("the body's spin");
  }
}
}  // namespace

QT_TEST(ObjectOperations, VelocityChangeAtAPointByMode) { PushByMode(false); }
QT_TEST(ObjectOperations, ForceAtAPointByMode) { PushByMode(true); }

QT_TEST(ObjectOperations, MagnetPull) {
  // The magnet stands at (1, 2, 3), turned by `yaw` about y; its strength is 2.
  const struct {
    const char* label;
    u32 kind, direction;
    Vector4 point;
    s32 yaw;
    Vector4 pull;
  } cases[] = {
      {"the point at the magnet", 0, 0, {1.0f, 2.0f, 3.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"toward the point", 3, 0, {1.0f, 2.0f, 7.0f, 1.0f}, 0, {0.0f, 0.0f, 2.0f, 1.0f}},
      {"toward it across x and y", 0, 0, {4.0f, 6.0f, 3.0f, 1.0f}, 0, {1.2f, 1.6f, 0.0f, 1.0f}},
      {"kind 1 pulls nothing", 1, 0, {1.0f, 2.0f, 7.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"kind 2 pulls nothing", 2, 1, {1.0f, 2.0f, 7.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"direction 2: none", 0, 2, {1.0f, 2.0f, 7.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"direction 3: none", 3, 3, {1.0f, 2.0f, 7.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"its own z, a half turn", 0, 1, {9.0f, 9.0f, 9.0f, 1.0f}, 32768, {0.0f, 0.0f, -2.0f, 1.0f}},
      {"its own z, a quarter", 0, 1, {9.0f, 9.0f, 9.0f, 1.0f}, 16384, {2.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    Rig r = NewRig();
    Stand(r.context, 1.0f, 2.0f, 3.0f);
    RotationFromYaw(&r.context->place->rotation, &c.yaw);
    r.context->place->flags |= kPlaceRotationNewer;
    Float(r.record, 156) = 2.0f;
    r.record->flags_g = (r.record->flags_g & ~0x3C0u) | (c.kind << 6) | (c.direction << 8);
    Vector4 out{};
    MagnetPull(r.record, &c.point, &out);
    if (!Near(out.x, c.pull.x) || !Near(out.y, c.pull.y) || !Near(out.z, c.pull.z) || out.w != 1.0f)
      QT_FAIL(c.label);
  }
  // A record whose owner is gone pulls nothing.
  Rig r = NewRig();
  Float(r.record, 156) = 2.0f;
  r.record->owner_node = 0;
  const Vector4 point{1.0f, 2.0f, 7.0f, 1.0f};
  Vector4 out{5.0f, 5.0f, 5.0f, 5.0f};
  MagnetPull(r.record, &point, &out);
  QT_EXPECT_EQ(out.z, 0.0f);
  QT_EXPECT_EQ(out.w, 1.0f);
}
