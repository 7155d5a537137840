// The joint aim controller (a node controller of kind 0, 544 bytes) and its JointAimer part, a
// joint controller of the node's model animator: up to three weapon joints turned toward a target
// instance or point while the model is posed, at a set rate, and turned back to their animation
// when they stop aiming. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"

struct JointAnimator;

// Aim modes (+48).
inline constexpr u32 kAimAtPoint = 1;
inline constexpr u32 kAimAtInstance = 2;
inline constexpr u8 kNoAimedJoint = 255;

struct AimedWeapon {
  u32 node;           // the ObjectNode that bound it (its clock times the turning)
  u8 returning;       // turning back to the animated pose
  u8 free;            // the animation drives the joint
  u8 reset;           // take the orientation from the animated pose at the next posing
  u8 capture;         // store the inverse rest pose at the next posing
  f32 scale;          // joint scale, 1.0 none
  f32 turn_rate;      // x 20 a second
  u8 joint_id;        // kNoAimedJoint none
  u8 unused_11[15];
  Matrix4x4 orientation;   // +32 current
  Matrix4x4 inverse_rest;  // +96
};
static_assert(offsetof(AimedWeapon, scale) == 8);
static_assert(offsetof(AimedWeapon, joint_id) == 16);
static_assert(offsetof(AimedWeapon, orientation) == 32);
static_assert(sizeof(AimedWeapon) == 160);

inline constexpr u32 kAimedWeapons = 3;

struct JointAimer {
  u32 table;            // class table 0x002EE698
  u32 owner;            // the ObjectNode whose model it hooks, 0 not attached
  u32 target_instance;  // InstanceContext, aim mode 2
  u32 unused_0c;
  Vector4 target_point;  // world, aim mode 1
  u32 aim_mode;
  u32 unused_24[3];
  AimedWeapon weapons[kAimedWeapons];
};
static_assert(offsetof(JointAimer, target_point) == 16);
static_assert(offsetof(JointAimer, aim_mode) == 32);
static_assert(offsetof(JointAimer, weapons) == 48);

struct JointAimController {
  // Answers the controller (the create-node-controller command allocates it and passes kind 0).
  static JointAimController* Construct(JointAimController* c, u32 object_node, u32 kind);

  u8 kind;
  u8 pad[3];
  u32 node;   // the ObjectNode it aims
  u32 table;  // class table 0x002EE660
  u32 reserved;
  JointAimer aimer;  // +16
};
static_assert(offsetof(JointAimController, aimer) == 16);
static_assert(sizeof(JointAimController) == 544);

// The aimer's class-table entries (entry n at 8 * n).
inline constexpr ClassSlot<16, void(u32)> kJointAimerAttachSlot{};  // (this, animator)
inline constexpr ClassSlot<24, void(u32)> kJointAimerDetachSlot{};  // (this, animator)
inline constexpr ClassSlot<40, void()> kJointAimerDetachFromModelSlot{};

// Marks every weapon for reset and listens to each weapon's joint id on `animator`.
void JointAimer_Attach(JointAimer* aimer, u32 animator);
// Stops listening to the weapons' joint ids on `animator`.
void JointAimer_Detach(JointAimer* aimer, u32 animator);
// Detaches from the owner's model animator (the owner's model node +36) when attached.
void JointAimer_DetachFromModel(JointAimer* aimer);
// The animator's call for a listened joint: poses the first weapon on the joint toward the target
// into `out` (the joint's local matrix) and marks the joint built; answers 1, or 0 when no weapon
// is on the joint or nothing is aimed at (the joint keeps its animated matrix).
u32 JointAimer_PoseJoint(JointAimer* aimer, JointAnimator* joint, Matrix4x4* out);
// Puts back the joint hooks' base table; frees the aimer on bit 0 of `flags`.
void JointAimer_Destroy(JointAimer* aimer, u32 flags);
