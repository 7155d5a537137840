// Dynamic bodies and the two object kinds: construction, the world's body adder, the destructors,
// the attach hook, the contact list made on first use, the tuning setters and putting the owner
// instance at the body (dynamic_body.h).
#include "game/physics/dynamic_body.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_list.h"
#include "game/physics/physics_world.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/node_registration.h"
#include "game/world/placement_query.h"

namespace {

// Builds, tunes, places and destroys physics bodies. The adder takes a free slot from the world,
// allocates and constructs the chosen kind, registers its node with the owner and then lists it in
// the world's table. The class-table address in the node doubles as the type tag, so constructors
// and destructors write it in a fixed order. CreateObjectBody carries the instance's place to the
// new body, and PlaceInstanceAtCenter carries the body's place back to the instance. Destructors
// run from the derived kind to the base, handing back the slot and the contact list on the way.
constexpr gm::FloatConstant kRestitution{0x3E99999Au};    // 0.3
constexpr gm::FloatConstant kSmallFriction{0x3C23D70Au};  // 0.01
constexpr gm::FloatConstant kDamping{0x3A83126Fu};        // 0.001, also the contact drag
// This and kSizedInverse are reciprocals (their product is 1), so a change to one needs the
// matching change to the other.
constexpr gm::FloatConstant kSizedInertia{0x3E90369Cu};   // 0.28166664
constexpr gm::FloatConstant kSizedInverse{0x4063380Eu};   // 3.5502963
constexpr u32 kBodyContactMask = 80;  // the surface mask of a body's contact list when it is made

// The DynamicBody fields as its constructor sets them (the class table apart); the four bits the
// constructor owns are set, the others keep what the memory held until the first step clears them.
void InitDynamicFields(DynamicBody* body) {
  body->bits = (body->bits & ~(kBodyNoWorldContacts | kBodyPositionOnly)) | kBodyPlacesOwner |
               kBodyReportLanding;
  body->owner = nullptr;
  body->centre_offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->contact_list = 0;
  body->quiet_frames = 0;
  body->restitution = kRestitution;
  // The value is a squared speed, so 4 matches a call of FUN_00292380_n32 with 2.
  body->softening = 4.0f;
  body->friction = 0.5f;
  body->spin_friction = kSmallFriction;
  body->rolling_friction = kSmallFriction;
  body->damping = kDamping;
  body->drag = kDamping;
  body->buoyancy = -1.0f;
  body->reserved = 1.0f;
  body->placement_mask = 0;
  body->push = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->push_out_sum = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->push_out_length = 0.0f;
  body->static_touch = 0;
  body->touch = 0;
  body->rigid.word_200 = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

// The steps of FUN_0028be00 with the hull table written in place of the dynamic one. The body
// starts without hulls because no owner is attached yet. The base is the first member, so the
// returned pointer has the address of the whole object.
DynamicBody* MakeHullBody(void* memory) {
  auto* body = static_cast<HullBody*>(memory);
  FUN_002898e8(&body->base.rigid);
  InitDynamicFields(&body->base);
  body->hulls = nullptr;
  body->hull_count = 0;
  body->base.rigid.node.table = qr::guest::kHullBodyMethods;
  return &body->base;
}

// Starts as a sphere of radius 0.5 with unit mass. Mass and inertia are each stored with their
// inverse, and inverse_inertia_base must begin as a copy of inverse_inertia.
DynamicBody* MakeSizedBody(void* memory) {
  auto* body = static_cast<SizedBody*>(memory);
  RigidBody* rigid = &body->base.rigid;
  FUN_002898e8(rigid);
  InitDynamicFields(&body->base);
  rigid->node.table = qr::guest::kSphereBodyMethods;
  rigid->mass = 1.0f;
  rigid->inverse_mass = 1.0f;
  rigid->inertia = Vector4{kSizedInertia, kSizedInertia, kSizedInertia, 1.0f};
  rigid->inverse_inertia = Vector4{kSizedInverse, kSizedInverse, kSizedInverse, 1.0f};
  rigid->inverse_inertia_base = rigid->inverse_inertia;
  FUN_00289368(rigid);
  body->ellipsoid = 0;
  body->size = 0.5f;
  body->proportions[0] = body->proportions[1] = body->proportions[2] = 1.0f;
  return &body->base;
}

// Tells the kind from the class-table address alone. Once FUN_00292300 has put the base table in,
// a sized body no longer answers true.
bool IsSizedBody(const DynamicBody* body) {
  return body->rigid.node.table == qr::guest::kSphereBodyMethods;
}

}  // namespace

// Leaves slot unset, as InitDynamicFields does not write it; the adder fills it in after
// registration.
DynamicBody* FUN_0028be00(DynamicBody* body) {
  FUN_002898e8(&body->rigid);
  body->rigid.node.table = qr::guest::kDynamicBodyMethods;
  InitDynamicFields(body);
  return body;
}

// The slot is looked up first but claimed last: live and the table change only after the
// allocation has succeeded, so a refused allocation leaves the world's bookkeeping as it was.
DynamicBody* FUN_00290880(PhysicsWorld* world, InstanceContext* owner, u32 kind) {
  const s32 slot = NextFreeSlot(world);
  if (slot < 0) {
    // A body past the slots would overrun the free-slot stack: callers take 0 as "no body". The
    // line says what the world holds: its slots all taken, or none (its tables were refused).
    const s32 room = world->slots < world->stack_entries ? world->slots : world->stack_entries;
    // Separate flags, so that a report of a world without slots does not silence a later report of
    // a full one.
    static bool said_full = false, said_none = false;
    if (room > 0) {
      if (!said_full) {
        said_full = true;
        SayLine()
            .Text("[quillrun] FUN_00290880: the physics world holds ")
            .Decimal(static_cast<u32>(room))
            .Text(" bodies; no body made")
            .Say();
      }
    } else {
      SayOnce("[quillrun] FUN_00290880: the physics world has no slots; no body made\n",
              &said_none);
    }
    return nullptr;
  }
  DynamicBody* body;
  if (kind == 0) {
    void* memory = QR_ALLOCATE(sizeof(HullBody), "FUN_00290880");
    if (memory == nullptr) return nullptr;
    body = MakeHullBody(memory);
  } else {
    void* memory = QR_ALLOCATE(sizeof(SizedBody), "FUN_00290880");
    if (memory == nullptr) return nullptr;
    body = MakeSizedBody(memory);
  }
  // Registration must follow construction, because InitDynamicFields clears the owner that the
  // attach hook sets.
  RegisterNode(owner, 1, &body->rigid.node);
  body->slot = static_cast<s16>(slot);
  world->table[slot] = body;
  // The entries of free_slots below live are spent. With live at 3, this marks entry 3 as -1 and
  // live becomes 4; destroying the body in slot 1 then brings live back to 3 and writes 1 into
  // entry 3.
  world->free_slots[world->live] = -1;
  world->live = world->live + 1;
  return body;
}

// Puts the base table back first, so that calls through the table during the teardown reach the
// DynamicBody entries and not those of a derived part already released.
void FUN_00292300(DynamicBody* body, u32 flags) {
  body->rigid.node.table = qr::guest::kDynamicBodyMethods;
  PhysicsWorld* world = GamePhysicsWorld();
  const s32 slot = body->slot;
  // A body made by the constructor alone has no meaningful slot. The range test guards the table
  // read, and the comparison keeps such a body from freeing a slot that belongs to another.
  if (world != nullptr && slot >= 0 && slot < world->slots && world->table[slot] == body) {
    world->table[slot] = nullptr;
    world->live = world->live - 1;
    world->free_slots[world->live] = static_cast<s16>(slot);
  }
  if (body->contact_list != 0) FUN_00292f70(GuestPointer<ContactList>(body->contact_list), 3);
  // The rigid part goes last with the caller's flags unchanged; nothing here touches the body
  // afterwards.
  FUN_00291ab0(&body->rigid, flags);
}

// The hulls must go before the base destructor, which ends the object they hang from.
void FUN_00292c28(HullBody* body, u32 flags) {
  body->base.rigid.node.table = qr::guest::kHullBodyMethods;
  FreeHullBodyHulls(body);
  FUN_00292300(&body->base, flags);
}

// A sized body holds no memory of its own, so the base destructor does all the work, including the
// table change.
void FUN_00292a68(SizedBody* body, u32 flags) { FUN_00292300(&body->base, flags); }

// Each call replaces owner, while the node's context goes through SetContextIfNone. A contact list
// made earlier is not rebuilt for the new owner.
void FUN_00292240(DynamicBody* body, InstanceContext* owner) {
  body->owner = owner;
  SetContextIfNone(&body->rigid.node, owner);
}

void FUN_00292238(DynamicBody*) {}

s32 FUN_00292de0(DynamicBody* body, const BoundingBox* box) {
  InstanceContext* owner = body->owner;
  return owner != nullptr && BoxesOverlap(WorldBox(&owner->collision), box) ? 1 : 0;
}
QR_RETAIL_PORT(0x00292DE0, FUN_00292de0);

// The list is built for the owner at the time of the first call, so attach the body before asking
// for it. After a refused allocation contact_list stays 0 and the next call tries again.
ContactList* DynamicBodyCache(DynamicBody* body) {
  if (body->contact_list != 0) return GuestPointer<ContactList>(body->contact_list);
  auto* list = static_cast<ContactList*>(QR_ALLOCATE(sizeof(ContactList), "DynamicBodyCache"));
  if (list == nullptr) return nullptr;
  ConstructCollisionCache(list, body->owner, kBodyContactMask);
  body->contact_list = GuestAddress(list);
  return list;
}

// If the list is refused the mask is lost, and a list made by a later call starts with
// kBodyContactMask.
void DynamicBodySetCacheMask(DynamicBody* body, u32 mask) {
  if (ContactList* list = DynamicBodyCache(body)) list->mask = mask;
}

void SetColliderTuning1(DynamicBody* body, f32 restitution) { body->restitution = restitution; }
void FUN_00292380_n32(DynamicBody* body, f32 speed) { body->softening = speed * speed; }
void FUN_00292390_n32(DynamicBody* body, f32 friction) { body->friction = friction; }
void FUN_00292398_n32(DynamicBody* body, f32 spin, f32 rolling) {
  body->spin_friction = spin;
  body->rolling_friction = rolling;
}

// The longest axis becomes the size and the proportions are fractions of it: 1, 2, 4 gives size 4
// and proportions 0.25, 0.5, 1. The longest axis is the divisor, so it must not be zero. Mass and
// inertia stay as they were.
void FUN_00292ba0_n32(SizedBody* body, f32 a, f32 b, f32 c) {
  body->ellipsoid = 1;
  f32 size = a;
  if (size < b) size = b;
  if (size < c) size = c;
  body->size = size;
  body->proportions[0] = a / size;
  body->proportions[1] = b / size;
  body->proportions[2] = c / size;
}

void FUN_002923b8(DynamicBody* body, const Vector4* point) {
  Vector4* x = RigidBodyPosition(&body->rigid);
  x->x = point->x + body->centre_offset.x;
  x->y = point->y + body->centre_offset.y;
  x->z = point->z + body->centre_offset.z;
  x->w = point->w;
  // The inverse transform depends on the position, so it is rebuilt after the last write.
  RebuildWorldToBody(&body->rigid);
}

// The offset is in body axes and has to be turned before it is subtracted. With the centre at (10,
// 5, 0) and offset (0, 1, 0), an upright body puts the owner at (10, 4, 0); a quarter turn that
// takes y to -x puts it at (11, 5, 0). The body must have an owner.
void PlaceInstanceAtCenter(DynamicBody* body) {
  Matrix4x4 m = body->rigid.body_to_world;
  const Vector4 o = physics::Turned(&m, body->centre_offset);
  m.m[12] = m.m[12] - o.x;
  m.m[13] = m.m[13] - o.y;
  m.m[14] = m.m[14] - o.z;
  InstanceContext* owner = body->owner;
  ObjectPlace* place = owner->place;
  if ((body->bits & kBodyPositionOnly) == 0) {
    if (SetPlaceMatrix(place, &m) != 0) CreateContextRef(owner);
    return;
  }
  // When the matrix holds the newer translation, the stored position is stale. It is refreshed
  // first, so that the comparison below is with where the instance really stands.
  if ((place->flags & kPlaceTranslationNewer) != 0) {
    place->position =
        Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14], place->matrix.m[15]};
    place->flags &= ~(kPlaceTranslationNewer | kPlacePositionNewer);
  }
  Vector4& p = place->position;
  // An exact comparison: a resting body leaves the place untouched and makes no context reference.
  if (m.m[12] == p.x && m.m[13] == p.y && m.m[14] == p.z) return;
  p.x = m.m[12];
  p.y = m.m[13];
  // Marks the matrix translation as the older of the two now that only the position is written.
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  p.z = m.m[14];
  p.w = m.m[15];
  CreateContextRef(owner);
}

// The place may hold a position newer than its matrix, so RotateAndTranslate goes before the
// matrix is read. A new body has a zero centre offset, so the owner's matrix serves unchanged as
// the body's.
DynamicBody* CreateObjectBody(PhysicsWorld* world, InstanceContext* context, u32 kind) {
  DynamicBody* body = FUN_00290880(world, context, kind);
  if (body == nullptr) return nullptr;
  RotateAndTranslate(context->place);
  PlaceBodyAtMatrix(&body->rigid, &context->place->matrix);
  FUN_00289368(&body->rigid);
  return body;
}

void SetBodyLimits(DynamicBody* body, f32 speed, f32 angular_speed) {
  body->rigid.speed_limit = speed;
  body->rigid.angular_speed_limit = angular_speed;
}

// The proportions are kept: after semi-axes 1, 2, 4, a size of 8 gives 2, 4, 8.
void SetBodyCollider(DynamicBody* body, f32 size, u8 ellipsoid) {
  if (!IsSizedBody(body)) return;  // a hull body has its hulls there
  auto* sized = reinterpret_cast<SizedBody*>(body);
  sized->size = size;
  sized->ellipsoid = ellipsoid;
}

void ApplyImpulseAt(DynamicBody* body, const Vector4* impulse, const Vector4* point) {
  // The arm is measured from the body's centre in body axes, so a point at the centre gives a zero
  // arm; the impulse is passed on as given.
  const Vector4 arm = physics::Transformed(&body->rigid.world_to_body, *point);
  FUN_0028a518(&body->rigid, impulse, &arm);
  FUN_00291b60(&body->rigid);
}

namespace {
// The body classes' node operations: destroy (slot 2), attach hook (3) and node kind (5). The
// contact operations and the sized-body query are the classes' retail entries.
const ClassTableSlot kRigidBodySlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &FUN_00291ab0),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &FUN_00291878)};
// The three dynamic tables differ only in their destroy entry. Shared entries are listed again in
// each, so a change to one of them has to be made in all three.
const ClassTableSlot kDynamicBodySlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &FUN_00292300),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &FUN_00292240),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &FUN_00291878)};
const ClassTableSlot kHullBodySlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &FUN_00292c28),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &FUN_00292240),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &FUN_00291878)};
const ClassTableSlot kSizedBodySlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &FUN_00292a68),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &FUN_00292240),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &FUN_00291878)};
}  // namespace
// The addresses bound here are the ones the constructors write into node.table.
QR_CLASS_TABLE(RigidBody, qr::guest::kRigidBodyMethods, kRigidBodySlots);
QR_CLASS_TABLE(DynamicBody, qr::guest::kDynamicBodyMethods, kDynamicBodySlots);
QR_CLASS_TABLE(HullBody, qr::guest::kHullBodyMethods, kHullBodySlots);
QR_CLASS_TABLE(SizedBody, qr::guest::kSphereBodyMethods, kSizedBodySlots);

QR_RETAIL_PORT(0x0028BE00, FUN_0028be00);
QR_RETAIL_PORT(0x00290880, FUN_00290880);
QR_RETAIL_PORT(0x00292300, FUN_00292300);
QR_RETAIL_PORT(0x00292C28, FUN_00292c28);
QR_RETAIL_PORT(0x00292A68, FUN_00292a68);
QR_RETAIL_PORT(0x00292240, FUN_00292240);
QR_RETAIL_PORT(0x002922A0, DynamicBodyCache);
QR_RETAIL_PORT(0x00292468, DynamicBodySetCacheMask);
QR_RETAIL_PORT(0x00292238, FUN_00292238);
QR_RETAIL_PORT(0x00292378, SetColliderTuning1);
QR_RETAIL_PORT(0x00292380, FUN_00292380_n32);
QR_RETAIL_PORT(0x00292390, FUN_00292390_n32);
QR_RETAIL_PORT(0x00292398, FUN_00292398_n32);
QR_RETAIL_PORT(0x00292BA0, FUN_00292ba0_n32);
QR_RETAIL_PORT(0x002923B8, FUN_002923b8);
