// The physics world's bodies: DynamicBody (a RigidBody that knows its owner instance, its slot in
// the world's table, its contact tuning and its per-frame contact bookkeeping) and its two object
// kinds, the hull body (copies of its owner's collision hulls) and the sized body (a sphere or an
// ellipsoid). The world's body adder makes them; after every step the world puts the owner where
// its body is. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/physics/rigid_body.h"

struct BoundingBox;
struct CollisionHull;
struct ContactList;
struct InstanceContext;
struct PhysicsWorld;

// Bits of DynamicBody::bits.
inline constexpr u32 kBodyPlacesOwner = 0x1;  // the step puts the owner at the body
inline constexpr u32 kBodyNoWorldContacts = 0x2;
inline constexpr u32 kBodyReportLanding = 0x4;  // with the next contact impulse
inline constexpr u32 kBodyLanded = 0x8;         // events accepted this frame
inline constexpr u32 kBodyHardContact = 0x10;
inline constexpr u32 kBodyScraped = 0x20;
inline constexpr u32 kBodyPositionOnly = 0x40;  // the owner follows the position, not the turn

// Class-table slots of the body classes the world calls.
namespace body_slot {
// The world step's two contact passes, called in each substep in this order; their answers are
// not used.
inline constexpr ClassSlot<13 * 8, s32()> kFirstContact{};
inline constexpr ClassSlot<12 * 8, s32()> kSecondContact{};
inline constexpr ClassSlot<15 * 8, s32()> kSizedQuery{};  // non-zero: a sized body
// (three floats), the body command's bit 19
inline constexpr ClassSlot<17 * 8, void(const f32*)> kTakeVector{};
// (the other instance's body node): the pair's contacts; the answer is not used
inline constexpr ClassSlot<14 * 8, s32(GameNode*)> kPair{};
inline constexpr ClassSlot<11 * 8, void(f32)> kBuoyancy{};  // (the water level)
}  // namespace body_slot

// 896 bytes; class table 0x305570.
struct DynamicBody {
  RigidBody rigid;
  u32 bits;                // +736 kBody* bits above
  InstanceContext* owner;  // +740 set by the attach hook
  u8 unused_2e8[8];
  Vector4 centre_offset;  // +752 the body's centre from the owner's origin, in body axes
  u32 contact_list;       // +768 made on first use
  u8 quiet_frames;        // +772 frames without a hard contact or scrape
  u8 unused_305[3];
  f32 restitution;       // +776
  f32 softening;         // +780 restitution softening, a squared speed
  f32 friction;          // +784
  f32 spin_friction;     // +788
  f32 rolling_friction;  // +792
  f32 damping;           // +796 rate per 1/60 s
  f32 drag;              // +800 contact drag
  f32 buoyancy;          // +804 below 0: none
  s16 slot;              // +808 in the world's table
  u16 unused_32a;
  f32 reserved;        // +812 1.0 when made, not read by the physics
  u32 placement_mask;  // +816 placement kinds of the instance queries
  u8 unused_334[12];
  Vector4 push;           // +832 accumulated this frame
  Vector4 push_out_sum;   // +848
  f32 push_out_length;    // +864
  u32 static_touch;       // +868 function-table index, 0 none
  u32 static_touch_user;  // +872
  u32 touch;              // +876 function-table index, 0 none
  u32 touch_user;         // +880
  u8 unused_374[12];
};
static_assert(offsetof(DynamicBody, bits) == 736);
static_assert(offsetof(DynamicBody, owner) == 740);
static_assert(offsetof(DynamicBody, centre_offset) == 752);
static_assert(offsetof(DynamicBody, quiet_frames) == 772);
static_assert(offsetof(DynamicBody, restitution) == 776);
static_assert(offsetof(DynamicBody, buoyancy) == 804);
static_assert(offsetof(DynamicBody, slot) == 808);
static_assert(offsetof(DynamicBody, placement_mask) == 816);
static_assert(offsetof(DynamicBody, push) == 832);
static_assert(offsetof(DynamicBody, push_out_length) == 864);
static_assert(offsetof(DynamicBody, touch_user) == 880);
static_assert(sizeof(DynamicBody) == 896);

// 912 bytes; class table 0x305440.
struct HullBody {
  DynamicBody base;
  CollisionHull* hulls;  // +896 32-byte copies; the element count 16 bytes before the array
  s32 hull_count;        // +900
  u8 unused_388[8];
};
static_assert(offsetof(HullBody, hulls) == 896);
static_assert(sizeof(HullBody) == 912);

// 928 bytes; class table 0x3054D8.
struct SizedBody {
  DynamicBody base;
  f32 size;            // +896 sphere radius
  f32 proportions[3];  // +900 semi-axes = size x proportion
  u8 ellipsoid;        // +912 0 sphere
  u8 unused_391[15];
};
static_assert(offsetof(SizedBody, proportions) == 900);
static_assert(offsetof(SizedBody, ellipsoid) == 912);
static_assert(sizeof(SizedBody) == 928);

struct CollisionInformation;
// The hull body's hulls built again from its owner's (the old array freed first, every record's
// data block before the array): each owner hull placed by its joint matrix and moved by the centre
// offset into the body's frame. An owner without hulls gives an empty array; a refused array
// leaves none. The hulls are read from the owner's record whatever `info` names.
s32 FUN_0028f590(HullBody* body, CollisionInformation* info);
// A new centre offset with the owner kept in place (the body moved by the turned difference), then
// the hulls built again.
s32 FUN_00292d08(HullBody* body, const Vector4* offset);
// The hull array freed, records last first (the destructor's and the builder's release).
void FreeHullBodyHulls(HullBody* body);

DynamicBody* FUN_0028be00(DynamicBody* body);  // constructor
// The body adder: a hull body for kind 0, a sized body otherwise, added to the owner's node table
// and given the next free slot. 0, nothing made, when the world is full or the heap refuses.
// Also known as `CreateObjectBody`.
DynamicBody* FUN_00290880(PhysicsWorld* world, InstanceContext* owner, u32 kind);
void FUN_00292300(DynamicBody* body,
                  u32 flags);                  // destructor; takes a listed body out of the table
void FUN_00292c28(HullBody* body, u32 flags);  // hull body destructor: its hulls, last first
void FUN_00292a68(SizedBody* body, u32 flags);
void FUN_00292240(DynamicBody* body, InstanceContext* owner);  // attach hook
void FUN_00292238(DynamicBody* body);                          // does nothing
// 1 when the owner instance's world box overlaps `box`, else 0 (0 without an owner).
s32 FUN_00292de0(DynamicBody* body, const BoundingBox* box);
// Tuning setters. FUN_00292380_n32 (the softening from a speed, stored squared) is also known as
// `SetColliderTuning2`.
void SetColliderTuning1(DynamicBody* body, f32 restitution);
void FUN_00292380_n32(DynamicBody* body, f32 speed);
void FUN_00292390_n32(DynamicBody* body, f32 friction);
void FUN_00292398_n32(DynamicBody* body, f32 spin, f32 rolling);
void FUN_00292ba0_n32(SizedBody* body, f32 a, f32 b, f32 c);  // an ellipsoid of these semi-axes
// The body's contact list, made on first use: 80 bytes for the owner instance with the surface
// mask 80, kept at +768 (0, nothing kept, when the heap refuses).
ContactList* DynamicBodyCache(DynamicBody* body);
// The contact list (made on first use as DynamicBodyCache does) given the surface mask; a refused
// list takes nothing.
void DynamicBodySetCacheMask(DynamicBody* body, u32 mask);
// Position x, y, z = the point + the centre offset as stored (not turned by the orientation, unlike
// PlaceInstanceAtCenter: the retail behaviour); world-to-body rebuilt.
void FUN_002923b8(DynamicBody* body, const Vector4* point);
// Puts the owner instance at the body: its matrix less the turned centre offset, or only the
// position when kBodyPositionOnly is set.
void PlaceInstanceAtCenter(DynamicBody* body);

// A body of `kind` for the context from the adder, placed where the context stands (the adder
// leaves a new body at the origin, where the first step would otherwise put its owner). 0 when none
// was made.
DynamicBody* CreateObjectBody(PhysicsWorld* world, InstanceContext* context, u32 kind);
// The title's pickup's settings: the two speed limits (compared squared by the refresh), and a
// sized body's radius with its ellipsoid byte.
void SetBodyLimits(DynamicBody* body, f32 speed, f32 angular_speed);
void SetBodyCollider(DynamicBody* body, f32 size, u8 ellipsoid);
// An impulse at a world point (taken into the body's frame for FUN_0028a518), then the body woken.
void ApplyImpulseAt(DynamicBody* body, const Vector4* impulse, const Vector4* point);
inline Vector4* DynamicBodyPosition(DynamicBody* body) { return RigidBodyPosition(&body->rigid); }
inline Vector4* DynamicBodyVelocity(DynamicBody* body) { return &body->rigid.velocity; }
// The frame force sum (x, y, z).
inline f32* DynamicBodyForce(DynamicBody* body) { return &body->rigid.frame_force.x; }
