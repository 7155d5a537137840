// Joint chains: planar chains of rigid links bent by cyclic coordinate descent so that the free
// end reaches a target, with per-joint angle limits; angles are kept as unit (cosine, sine) pairs.
// A controller places a chain in the vertical plane through a base and a target point.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct JointLink {
  u32 next;       // guest address of the next link, 0 after the last
  u32 parent;     // the link before, 0 for the first
  f32 x;          // start in the chain plane
  f32 y;
  f32 length;
  f32 cos_local;  // angle relative to the parent
  f32 sin_local;
  f32 cos_acc;    // angle relative to the plane
  f32 sin_acc;
  u8 limits_on;
  u8 pad0[3];
  f32 cos_lower;
  f32 sin_lower;
  f32 cos_upper;
  f32 sin_upper;
  u8 step_scaling;
  u8 pad1[3];
  f32 step_factor;
  u32 vtable;
};
static_assert(offsetof(JointLink, cos_local) == 20 && offsetof(JointLink, cos_acc) == 28);
static_assert(offsetof(JointLink, limits_on) == 36 && offsetof(JointLink, cos_lower) == 40);
static_assert(offsetof(JointLink, sin_upper) == 52 && offsetof(JointLink, step_scaling) == 56);
static_assert(offsetof(JointLink, step_factor) == 60 && offsetof(JointLink, vtable) == 64);
static_assert(sizeof(JointLink) == 68);

struct JointChain {
  JointLink root;  // its next is the first link
  f32 end_x;       // end point of the last link after the last solve
  f32 end_y;
  s32 count;
  f32 target_x;
  f32 target_y;
  u32 vtable;      // the chain's second class table
};
static_assert(offsetof(JointChain, end_x) == 68 && offsetof(JointChain, count) == 76);
static_assert(offsetof(JointChain, target_x) == 80 && offsetof(JointChain, vtable) == 88);
static_assert(sizeof(JointChain) == 92);

struct JointChainController {
  Vector4 base;
  Vector4 target;
  Vector4 direction;  // unit horizontal direction from base to target (y = 0, w of the target)
  JointChain chain;
  u8 pad[4];
};
static_assert(offsetof(JointChainController, chain) == 48);
static_assert(offsetof(JointChainController, chain) + offsetof(JointChain, target_x) == 128);
static_assert(sizeof(JointChainController) == 144);

JointChain* FUN_0018bd30(JointChain* chain);
void FUN_001828e0(JointChain* chain, s32 count, const f32* lengths, const f32* rest_angles);
void FUN_0018b860(JointChainController* controller, s32 count, const f32* lengths,
                  const f32* rest_angles);
void FUN_001824b0(JointChainController* controller, s32 n, const f32* lower, const f32* upper);
void FUN_0018bcf8_n32(JointLink* link, f32 sine, f32 cosine);
void FUN_0018bd10_n32(JointLink* link, f32 sine, f32 cosine);
void FUN_0018b880(JointChainController* controller, const Vector4* a, const Vector4* b);
void FUN_0018b9b0(const JointChainController* controller, f32* horizontal, f32* height,
                  const Vector4* p);
s32 FUN_00182b08_n32(JointChain* chain, s32 max_sweeps, f32 tolerance);
s32 FUN_0018be70_n32(JointChain* chain, s32 max_sweeps, f32 tolerance);
s32 FUN_0018ba20_n32(JointChainController* controller, Vector4* points, s32 max_sweeps,
                     f32 tolerance);
void FUN_0018bb98(JointLink* link);
void FUN_0018ce00_n32(f32* sine, f32* cosine, f32 sine_step, f32 cosine_step, f32 tolerance);
void FUN_0018ccd8_n32(f32* x, f32* y, f32 tolerance);
void FUN_0018bc30_n32(JointLink* link, f32* sine, f32* cosine, f32 sine_step, f32 cosine_step);
void FUN_00182680_n32(const JointLink* link, f32* sine, f32* cosine, f32 tolerance);
void FUN_001847b0_n32(f32* sine, f32* cosine, s32 count, f32 k);
void FUN_00184660(f32* sine, f32* cosine, s32 n);
s32 FUN_0018be40(const JointLink* link);
void FUN_0018b820(JointLink* link, u32 flags);
void FUN_0018bda8(JointChain* chain, u32 flags);
void FUN_0018b960(JointChainController* controller, u32 flags);
