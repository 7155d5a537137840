// The head-tracking controller (the agent's word +268): what the agent looks at and, through the
// same record, what it heard last. The fields that hearing and the script code use; the agents'
// issue adds the look step, the joint spring and the constructors. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;
struct ReferenceRecord;

// The settings record (in the data of the command that made the controller); read only.
struct HeadTrackingSettings {
  u32 words_0[2];
  f32 stiffness;       // +8
  s32 lower_limit;     // +12 16-bit angle units
  s32 upper_limit;     // +16
  s32 side_limit;      // +20
  u32 words_18[9];
  u32 joints_mode;     // +60 joints in bits 0-23; byte 63: bits 0-1 look mode, bit 2 deaf
  f32 damping;         // +64
  s32 range;           // +68
};
static_assert(offsetof(HeadTrackingSettings, joints_mode) == 60);
static_assert(sizeof(HeadTrackingSettings) == 72);

inline constexpr u8 kHeadSettingsDeaf = 1u << 2;  // in byte 63: the agent does not hear

// Bits of `joints` (+160) that hearing touches.
inline constexpr u32 kHeadRelaxing = 1u << 29;
inline constexpr u32 kHeadBound = 1u << 30;

// Bits of `state` (+208).
inline constexpr u64 kHeadActive = 1u << 1;
inline constexpr u64 kHeadStopRequested = 1u << 2;
inline constexpr u64 kHeadLookingMask = 3u << 2;  // bits 2-3: 2 after a noise was heard
inline constexpr u64 kHeadHeard = 2u << 2;
inline constexpr u64 kHeadStartCleared = 1u << 5;

struct HeadTrackingController {
  u32 table;                       // +0
  u32 owner;                       // +4 the object node it was made for (0: none)
  f32 angles[2];                   // +8 A and B, radians
  f32 speeds[2];
  f32 limits[3];
  s32 angle_units[2];              // +36
  u32 words_2c[5];
  f32 head_matrix[16];             // +64
  f32 look_direction[4];           // +128
  f32 words_90[4];
  u32 joints;                      // +160 joint ids and the kHead* bits
  f32 stiffness;                   // +164
  f32 damping;                     // +168
  u32 unused_ac;
  ReferenceRecord* target;         // +176 the current target (what was heard), counted
  ReferenceRecord* requested;      // +180 counted
  ReferenceRecord* last_target;    // +184 counted
  const HeadTrackingSettings* settings;  // +188
  f32 target_time;                 // +192 the clock time at which the target was taken
  f32 random_value;                // +196
  f32 interest;                    // +200 the loudness of the noise held
  f32 requested_interest;          // +204
  u64 state;                       // +208 kHead* bits
};
static_assert(offsetof(HeadTrackingController, joints) == 160);
static_assert(offsetof(HeadTrackingController, target) == 176);
static_assert(offsetof(HeadTrackingController, last_target) == 184);
static_assert(offsetof(HeadTrackingController, settings) == 188);
static_assert(offsetof(HeadTrackingController, target_time) == 192);
static_assert(offsetof(HeadTrackingController, interest) == 200);
static_assert(offsetof(HeadTrackingController, state) == 208);
static_assert(sizeof(HeadTrackingController) == 216);

// Starts tracking: with look mode 0 an unbound controller binds its head joints (as listeners of
// the agent's animator, unless its object forbids it) and stops relaxing; always active again,
// with no stop requested. Also known as `FUN_00237cc0`.
void StartHeadTracking(HeadTrackingController* controller, InstanceNodeType0* agent);
// Drops the current target and lets the joints relax; bit 0 of `stop` requests the stop that the
// relaxed joints complete.
void FUN_00237a70(HeadTrackingController* controller, u32 stop);
// Marks tracking as stopping and relaxes the head joints (FUN_00237a70 with a stop).
void StopHeadTracker(HeadTrackingController* controller);
// Stops and frees the agent's head tracker (+268) and clears the word; nothing without one.
void FreeHeadTracker(InstanceNodeType0* agent);
// References `target` (0 none) as the tracker's current and last target with interest `rate` at
// the target's clock time, and restarts tracking; with `second` it also becomes the requested
// target with that interest. Also known as `FUN_00237db0_n32`.
void SetHeadTrackerTarget(HeadTrackingController* controller, InstanceContext* target,
                          InstanceNodeType0* agent, u32 second, f32 rate);
// The constructors for the object node at guest address `value` (0: none): FUN_00236d00 without,
// FUN_00237288 with the targets, settings, time, interest and state bits 0 and 2-5 cleared; joint
// ids 255, the pose cleared.
HeadTrackingController* FUN_00236d00(HeadTrackingController* controller, u32 value);
HeadTrackingController* FUN_00237288(HeadTrackingController* controller, u32 value);
// The pose reset: angles, speeds and units 0, the head matrix the identity.
void FUN_0023fb80(HeadTrackingController* controller);
// The destructor: the three references dropped (last, requested, current), the base class table;
// bit 0 of `flags` frees the controller.
void FUN_0023fcd0(HeadTrackingController* controller, u32 flags);
// The joint hooks' base destructor: the base class table; bit 0 of `flags` frees the controller.
void DestroyJointHook(HeadTrackingController* controller, u32 flags);
// Adds the controller as the animator's listener of the head joint and, unless it is 255, the
// second joint, and sets the bound bit; `UnbindHeadJoints` removes both and clears the bit.
void BindHeadJoints(HeadTrackingController* controller, u32 animator);
void UnbindHeadJoints(HeadTrackingController* controller, u32 animator);
// A method of the controller's class table that answers 0.
s32 FUN_00237a60(HeadTrackingController* controller);
// Unbinds the head joints from the agent's animator when bound.
void FUN_0023fd38(HeadTrackingController* controller, InstanceNodeType0* agent);
struct TimeClock;
// Set-up from `settings` (which must outlive the controller) at the clock's time, then start.
void FUN_002372f8(HeadTrackingController* controller, const HeadTrackingSettings* settings,
                  TimeClock* clock, InstanceNodeType0* agent);
struct Vector4;
// One spring step of the head angles toward `target` (relaxing: toward 0) over the instance
// clock's last step, within the limits (the limit bits set for this step only); answers 0.
s32 FUN_00236de8(HeadTrackingController* controller, InstanceContext* instance,
                 const Vector4* target);
// The per-frame look step: the interest decays, a requested target takes over once it is the
// more interesting, a target whose instance may be looked at (flags bit 0x400) with interest of
// 0.05 or more is looked at (the head joints spring toward it, or the node turns in the turning
// modes), else the target is dropped and the joints relax; asleep out of range (a range of 255
// never sleeps).
void FUN_00237448(HeadTrackingController* controller, TimeClock* clock, InstanceNodeType0* agent);
// Where to look at an instance: its object's answer when it has an object node with a linked
// object record, else the centre of its world box (w the maximum's).
void LookPosition(InstanceContext* instance, Vector4* out);

struct JointAnimator;
struct Matrix4x4;
// The joint operation (class-table slot 4) the owner's animator calls for a bound head joint while
// it poses it: the head matrix becomes the joint's world matrix before the head's own turn (the
// joint's matrix by the owner's place, or with a reference joint that key point's world matrix),
// then the joint takes the turn of the angles in units as its rotation offset. `out` is not
// written. Answers 1.
s32 FUN_00237138(HeadTrackingController* controller, JointAnimator* joint, Matrix4x4* out);

struct TimeClock;
// Releases the node's head tracker (unbound from the skeleton, its three references dropped,
// freed) and makes and starts a new one (224 bytes) from `settings`, which must outlive it.
// Also known as `FUN_0023e398`.
void CreateHeadTracking(InstanceNodeType0* node, const HeadTrackingSettings* settings,
                        TimeClock* clock);
