// Spring bodies and spring rigs. A SpringBody is a small point-mass simulation: free and pinned
// points joined by damped springs (SpringLinks, grouped in SpringChains), integrated in fixed
// substeps. A SpringRig binds one to an owner instance: a counted reference to the owner, a holder
// object of the owner's node of kind 3 that it registers with, the owner's frame every frame, a
// weight faded in and out over time, and joints of a skeleton posed from the points. Records come
// from the game heap; a refused allocation leaves the point, link or chain out. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct InstanceContext;
struct ReferenceRecord;
struct TimeClock;

struct SpringPoint {
  f32 mass;     // 1.0 when created
  f32 damping;  // per second
  u8 pinned;
  u8 unused_09[7];
  Vector4 position;
  Vector4 velocity;
  Vector4 force;  // of the current substep
};
static_assert(offsetof(SpringPoint, position) == 16);
static_assert(sizeof(SpringPoint) == 64);

struct SpringLink {
  SpringPoint* a;
  SpringPoint* b;
  f32 rest;
  f32 stiffness;
  f32 damping;
};
static_assert(sizeof(SpringLink) == 20);

// A growable list of links with a class table (slot 1 the deleting destructor), its first and
// last point.
struct SpringChain {
  static constexpr u32 kTableWord = 16;

  SpringLink** links;
  u32 count;
  u32 capacity;
  u32 growth;    // 10
  u32 table;     // SpringChainMethods
  u32 segments;  // n
  SpringPoint* first;
  SpringPoint* last;
};
static_assert(offsetof(SpringChain, table) == SpringChain::kTableWord);
static_assert(sizeof(SpringChain) == 32);

struct SpringBody {
  u32 iterations;  // substeps per 1/50 s
  u8 unused_04[12];
  Vector4 normal;  // velocity along it is removed; ignored when x, y, z are all tiny
  SpringPoint** points;
  u32 point_count;
  u32 point_capacity;
  u32 point_growth;  // 10
  SpringChain** chains;
  u32 chain_count;
  u32 chain_capacity;
  u32 chain_growth;  // 10
};
static_assert(offsetof(SpringBody, normal) == 16);
static_assert(offsetof(SpringBody, points) == 32);
static_assert(offsetof(SpringBody, chains) == 48);
static_assert(sizeof(SpringBody) == 64);

// Bits of SpringRig::flags; the state (0 off, 1 fading in, 2 on, 3 fading out) in bits 3-6 and the
// requested state (4 none) in bits 7-10.
inline constexpr u32 kRigRegistered = 0x1;
inline constexpr u32 kRigReferenceInUse = 0x2;
inline constexpr u32 kRigReferenceLocal = 0x4;

struct SpringRig {
  u32 table;          // a derived class sets its own after construction; slots 2 and 3 attach
  u32 flags;          // and detach it to a holder
  f32 weight;         // +8 of the rig's influence, 0 to 1
  s32 fade_start;     // +12 clock ticks
  s32 fade_duration;  // +16 clock ticks
  u8 unused_14[12];
  SpringBody body;         // +32
  ReferenceRecord* owner;  // +96 counted
  u8 unused_64[12];
  Matrix4x4 owner_matrix;   // +112 of this frame
  Matrix4x4 owner_inverse;  // +176
  Vector4 reference;        // +240 in world space
  Vector4 reference_local;  // +256 in the owner's frame
};
static_assert(offsetof(SpringRig, weight) == 8);
static_assert(offsetof(SpringRig, body) == 32);
static_assert(offsetof(SpringRig, owner) == 96);
static_assert(offsetof(SpringRig, owner_matrix) == 112);
static_assert(offsetof(SpringRig, reference) == 240);
static_assert(sizeof(SpringRig) == 272);
// The rig's entries (its table word at +0): attaching to and detaching from its holder object.
namespace spring_rig_slot {
inline constexpr ClassSlot<2 * 8, void(u32)> kAttach{};  // (holder)
inline constexpr ClassSlot<3 * 8, void(u32)> kDetach{};
}  // namespace spring_rig_slot

inline SpringBody* SpringPointList(SpringRig* rig) { return &rig->body; }

// The simulation (spring_body.cpp).
SpringPoint* AddPoint(SpringBody* body, const Vector4* position);  // null when refused
// Appends a chain to the body.
void AppendSpringPoint(SpringBody* body, SpringChain* chain);
// The damping of every point.
void SetSpringLinkValue(SpringBody* body, f32 damping);
// A chain of n links hanging 1 down from the origin, its points added to the body.
SpringChain* InitSpringPointList(SpringChain* chain, u32 n, SpringBody* body);
void FUN_00190b90(SpringChain* chain, const Vector4* span, const Vector4* start, SpringBody* body);
// Stiffness and damping of every link.
void SetSpringPointVector(SpringChain* chain, f32 stiffness, f32 damping);
// Pins the first point at the position (velocity and force cleared), or frees it for null.
void PinSpringAnchor(SpringChain* chain, const Vector4* position);
// The chain laid out evenly from p0 to p1, at rest.
void LayOutSpringPoints(SpringChain* chain, const Vector4* p0, const Vector4* p1);
// One frame for the clock (nothing while it is stopped): (dt > 0.02 ? int(dt * 50) : 1) x the
// iteration count substeps of forces, springs and integration.
void StepSpringBody(SpringBody* body, TimeClock* clock, const Vector4* force,
                    const Vector4* gravity);
void FUN_0018fc88(SpringBody* body, const Vector4* force, const Vector4* gravity);
void FUN_0018f8c8(SpringChain* chain);
void FUN_0018f960(SpringLink* link);
void FUN_0018fe08_n32(SpringBody* body, f32 h);
void FUN_0018fb18_n32(SpringPoint* point, const Vector4* normal, f32 h);
// Deletes the points, destroys the chains through their tables, frees the arrays; bit 0 frees the
// body.
void FUN_0018ff28(SpringBody* body, u32 flags);
void FUN_00191b90(SpringChain* chain, u32 flags);  // the chain's deleting destructor
void FUN_0018f7d8(SpringChain* list, u32 flags);   // its twin on the same base list class
// The chain's first and last points (the origin for a missing one).
void SpringChainEnds(const SpringChain* chain, Vector4* first, Vector4* last);

// The rig (spring_rig.cpp).
// `iterations` substeps, bound to `owner` (none for null). Also known as `InitSpringRig`.
SpringRig* FUN_00190a18(SpringRig* rig, u32 iterations, InstanceContext* owner);
// The owner released, the body destroyed; bit 0 frees the rig. Also known as `DestroySpringRig`.
void FUN_001919d0(SpringRig* rig, u32 flags);
s32 FUN_00190280(SpringRig* rig);  // registers with the owner's holder: 1 when it did
// Unregisters: 1 when it did. Also known as `DetachSpringRig`.
s32 FUN_00190328(SpringRig* rig);
// Registers and requests on (d = 0) or a fade-in over d ticks; a registered rig is left as it is.
void ReleaseSpringOwner(SpringRig* rig, s32 d);
// The per-frame update: the requested state, the weight, the owner's frame.
void FollowSpringOwner(SpringRig* rig, TimeClock* clock);
// Poses the joint from point a (b = 255) or from points a and b; the floats have no effect.
void FUN_00191900(SpringRig* rig, u32 a, u32 b, u32 joint, f32 x, f32 y, f32 z);
void FUN_001903e0(SpringRig* rig, u32 a, u32 b, u32 joint);
