// The targeting cone a playable character's targeting part carries (embedded at +96 of the part):
// a tapered convex hull in front of the character, the rules that decide which instances may be
// targeted, counted references to the current target and to the marker instance that shows it.
// The character code sizes the cone, adds rules, searches the hull and keeps the target; these are
// the cone's own operations. Rule data comes from the character code; the rule count is a 4-bit
// field and every rule's node class is bounded by the node table. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/world/collision_hull.h"

struct InstanceContext;
struct ReferenceRecord;

inline constexpr u32 kConeRuleShift = 8;   // bits 8-11 of cone_flags: the rule count
inline constexpr u32 kConeRuleMask = 0xF;
inline constexpr u32 kConeAnyState = 0x1000;  // bit 12: skip the targetable-state test
inline constexpr u32 kConeRules = 15;
inline constexpr u32 kMarkerShown = 0x400;    // bit 10 of the marker's flags word

struct ConeRule {
  u8 node_class;  // the candidate must hold a node of this class
  s8 verdict;     // above 0: may be targeted
};

struct TargetLock {
  u32 cone_flags;              // +0
  u32 words_4[7];
  f32 cone_length;             // +32 far end along local z
  f32 near_half_size;          // +36 half size of the square near end
  f32 far_half_width;          // +40 half width of the far end
  ConeRule rules[kConeRules];  // +44
  u8 unused_74[18];
  u32 target_value;            // +92 the character code's
  ReferenceRecord* target;     // +96 the current target's instance
  ReferenceRecord* marker;     // +100 the marker's instance
  u32 words_104[2];
  Matrix4x4 target_frame;      // +112 the target's placement, its translation the box centre
  u32 words_176[16];
  CollisionHull cone_hull;     // +240
};
static_assert(offsetof(TargetLock, cone_length) == 32);
static_assert(offsetof(TargetLock, rules) == 44);
static_assert(offsetof(TargetLock, target_value) == 92);
static_assert(offsetof(TargetLock, target) == 96);
static_assert(offsetof(TargetLock, marker) == 100);
static_assert(offsetof(TargetLock, target_frame) == 112);
static_assert(offsetof(TargetLock, cone_hull) == 240);
static_assert(sizeof(TargetLock) == 272);

// Builds the cone's hull from its three sizes (flat along the bottom when `flat_bottom`), in place
// of the hull it had; a build the hull builder refuses leaves the hull empty. Also known as
// `FUN_0015cd88` (the character's barrel blocks: form 1 and 0).
void TargetLockMakeHull(TargetLock* cone, s32 flat_bottom);
// 1 when the candidate may be targeted: alive, in a targetable state (unless kConeAnyState) and
// accepted by the first rule whose node class it holds; 0 when no rule matches.
s32 TargetLockCanTarget(TargetLock* cone, InstanceContext* candidate);
// Keeps the marker on the line from the viewer's camera to the target, 2 short of the target's box
// centre; hides it without a target. Nothing moves while the viewer's camera has no anchor. Also
// known as `FUN_0015c9d0` (the barrel block upkeep of the character's target search).
void TargetLockPlaceMarker(TargetLock* cone, InstanceContext* viewer,
                           InstanceContext* marker_source);
