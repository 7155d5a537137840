// What other subsystems use of a spring rig (a spring body bound to an owner instance: free and
// pinned points joined by damped springs) and of the chains of points in it: the record's size and
// its class table word, and the operations that build, lay out, pin, step and release it. The
// physics gives them their behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct TimeClock;

struct SpringRig {
  u32 table;        // class table; a derived class sets its own after construction
  u32 flags;
  u32 words_08[6];
  u8 body[64];      // +32 the simulation: its point list
  u32 owner;        // +96 counted reference to the owner
  u8 rest[172];
};
static_assert(offsetof(SpringRig, body) == 32);
static_assert(offsetof(SpringRig, owner) == 96);
static_assert(sizeof(SpringRig) == 272);

// A 32-byte chain of points of a rig's point list; its word at +28 points to the chain's settings
// record, whose first float is the chain's weight.
struct SpringChain {
  u32 words[7];
  u32 settings;
};
static_assert(sizeof(SpringChain) == 32);

inline void* SpringPointList(SpringRig* rig) { return rig->body; }

// The rig constructor: `iterations` substeps, bound to `owner`.
SpringRig* InitSpringRig(SpringRig* rig, u32 iterations, InstanceContext* owner);
// The rig destructor: the owner released, the point data freed, the rig freed on bit 0 of `flags`.
void DestroySpringRig(SpringRig* rig, u32 flags);
// Detaches the rig from its owner's animation; 1 when it was attached.
s32 DetachSpringRig(SpringRig* rig);
// A chain of `count` points over the point list, in `block`.
SpringChain* InitSpringPointList(SpringChain* block, u32 count, void* list);
void AppendSpringPoint(void* list, SpringChain* chain);
// The per-link value of every link of the list.
void SetSpringLinkValue(void* list, f32 value);
void SetSpringPointVector(SpringChain* chain, f32 stiffness, f32 damping);
// Lays the chain's points out evenly towards `point`; `out` receives the far end.
void LayOutSpringPoints(SpringChain* chain, const Vector4* point, Vector4* out);
// Pins the chain's anchor at `out` (null releases it).
void PinSpringAnchor(SpringChain* chain, const Vector4* out);
// Steps the points of the list under `gravity` for the clock's frame.
void StepSpringBody(void* list, TimeClock* clock, u32 zero, const Vector4* gravity);
// Moves the rig's pinned end with its owner for the clock's frame.
void FollowSpringOwner(SpringRig* rig, TimeClock* clock);
void ReleaseSpringOwner(SpringRig* rig, u32 value);
// The chain's first and last points, in world space.
void SpringChainEnds(const SpringChain* chain, Vector4* first, Vector4* last);
