// The game controller's own two camera rigs and their parts. GameCameraRig (608 bytes, embedded at
// +544 of the game controller) is the camera the cutscene-camera script commands drive: two point
// followers, a ScriptedCameraTarget whose look-at point travels from a start to an end point and a
// ScriptedCameraPositioner that travels from a start to an end position (field of view changing
// with it) while it looks at the target's point; each move runs along a line or a path, linearly
// or by smoothstep, and the positioner's can keep its distance to the target or run a ramp. The rig
// also keeps an aim frame between two aim points (objects or fixed points). CutsceneCameraRig (128
// bytes, at +1152) has a positioner only, which the cutscene player places. Times are clock ticks,
// 9,000 a second. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/camera_rig.h"
#include "game/core/virtual_call.h"

struct InstanceContext;
struct LayoutPath;

// Bits of a scripted move's flag word.
namespace scripted_flag {
inline constexpr u32 kTargetRunning = 1u << 0;  // target: bits 1-3 the curve
inline constexpr u32 kTargetCurveShift = 1;
inline constexpr u32 kRampA = 1u << 0;          // positioner: bits 2-4 the curve
inline constexpr u32 kRampB = 1u << 1;
inline constexpr u32 kPositionerCurveShift = 2;
inline constexpr u32 kKeepDistance = 1u << 5;
inline constexpr u32 kSmoothstep = 2;           // the curve value
}  // namespace scripted_flag

struct ScriptedCameraTarget {
  CameraTarget base;   // +32 the point, +97 changed, +100 table
  u32 words_68[2];
  u32 move_flags;      // +112
  u32 words_74[3];
  Vector4 start;       // +128
  Vector4 end;         // +144
  s32 start_time;      // +160
  s32 duration;        // +164 below 1: no move
  LayoutPath* path;    // +168 0: a straight line
  u32 reserved;

  // The move ends where the point is: start and end at the point, no time, move bits 0-3
  // cleared (retail 0x0027CCF0).
  static void Stop(ScriptedCameraTarget* target);
};
static_assert(offsetof(ScriptedCameraTarget, move_flags) == 112);
static_assert(offsetof(ScriptedCameraTarget, start) == 128);
static_assert(offsetof(ScriptedCameraTarget, start_time) == 160);
static_assert(offsetof(ScriptedCameraTarget, path) == 168);
static_assert(sizeof(ScriptedCameraTarget) == 176);
// The scripted target's entry after the target's own (rig_parts.h): the share of the move done.
namespace scripted_target_slot {
inline constexpr ClassSlot<48, f32(const TimeClock*)> kMoveShare{};
}  // namespace scripted_target_slot

struct ScriptedCameraPositioner {
  CameraPositioner base;
  u32 words_38[2];
  u32 move_flags;      // +64 scripted_flag bits, higher bits kept
  f32 command_value;   // +68 set by the move command
  u32 words_48[2];
  Vector4 start;       // +80
  Vector4 end;         // +96
  s32 start_view;      // +112
  s32 end_view;        // +116
  s32 start_time;      // +120 0: not begun
  s32 duration;        // +124 below 1: no move
  s32 ramp_start;      // +128 0: not begun
  s32 ramp_ticks;      // +132
  LayoutPath* path;    // +136 0: a straight line
  u32 reserved;

  // The move ends where the camera is: start x, y, z 0, no time, end at the position, the view
  // at its end view, move bits 0-5 cleared (retail 0x0027CB48).
  static void Stop(ScriptedCameraPositioner* positioner);
};
static_assert(offsetof(ScriptedCameraPositioner, move_flags) == 64);
static_assert(offsetof(ScriptedCameraPositioner, start) == 80);
static_assert(offsetof(ScriptedCameraPositioner, start_view) == 112);
static_assert(offsetof(ScriptedCameraPositioner, ramp_ticks) == 132);
static_assert(sizeof(ScriptedCameraPositioner) == 144);

// Aim flag bits of the game camera rig (+64).
namespace aim_flag {
inline constexpr u32 kMirror = 1u << 3;
inline constexpr u32 kAimAlways = 1u << 4;
inline constexpr u32 kAimOnce = 1u << 5;
inline constexpr u32 kFirstFixed = 1u << 6;
inline constexpr u32 kSecondFixed = 1u << 7;
inline constexpr u32 kWorldUp = 1u << 8;
}  // namespace aim_flag

struct GameCameraRig {
  CameraRig rig;
  u32 aim_flags;                  // +64
  InstanceContext* first_object;  // +68 not a counted reference
  InstanceContext* second_object; // +72
  u32 reserved_4c;
  Vector4 first_point;            // +80
  Vector4 second_point;           // +96
  Matrix4x4 aim_frame;            // +112 columns right, up, direction, (0, 0, 0, 1)
  u32 reserved_b0;
  LayoutPath* first_path;         // +180 handed to the target's move
  LayoutPath* second_path;        // +184 handed to the positioner's move
  u32 reserved_bc;
  CameraPointFollower look_follower;      // +192
  CameraPointFollower position_follower;  // +240
  ScriptedCameraTarget target;            // +288
  ScriptedCameraPositioner positioner;    // +464

  // Retail 0x0027AD50.
  static GameCameraRig* Construct(GameCameraRig* rig);
};
static_assert(offsetof(GameCameraRig, aim_flags) == 64);
static_assert(offsetof(GameCameraRig, aim_frame) == 112);
static_assert(offsetof(GameCameraRig, first_path) == 180);
static_assert(offsetof(GameCameraRig, look_follower) == 192);
static_assert(offsetof(GameCameraRig, target) == 288);
static_assert(offsetof(GameCameraRig, positioner) == 464);
static_assert(sizeof(GameCameraRig) == 608);

struct CutsceneCameraRig {
  CameraRig rig;
  CameraPositioner positioner;  // +64 a CutscenePositioner
  u32 words_78[2];

  // Retail 0x0027E7A0.
  static CutsceneCameraRig* Construct(CutsceneCameraRig* rig);
};
static_assert(offsetof(CutsceneCameraRig, positioner) == 64);
static_assert(sizeof(CutsceneCameraRig) == 128);

// The scripted target: construction (its origin points, changed 1), one frame of its move, the
// move's progress and Reset (origin points, no path); Stop is the target's own.
ScriptedCameraTarget* ConstructScriptedCameraTarget(ScriptedCameraTarget* target);
void UpdateScriptedCameraTarget(ScriptedCameraTarget* target, const TimeClock* clock);
f32 ScriptedCameraTargetMoveShare(ScriptedCameraTarget* target, const TimeClock* clock);
void ResetScriptedCameraTarget(ScriptedCameraTarget* target);

// The scripted positioner: construction, one frame of its move toward the target's point (then it
// looks at the point), the move's progress (starting it), the plain and ramp progress, Reset and
// the look-at turn; Stop is the positioner's own.
ScriptedCameraPositioner* ConstructScriptedCameraPositioner(ScriptedCameraPositioner* positioner);
void UpdateScriptedCameraPositioner(ScriptedCameraPositioner* positioner, const TimeClock* clock,
                                    CameraTarget* target);
f32 ScriptedCameraPositionerMoveShare(ScriptedCameraPositioner* positioner, const TimeClock* clock);
f32 ScriptedCameraPositionerLinearShare(ScriptedCameraPositioner* positioner,
                                        const TimeClock* clock);
f32 ScriptedCameraPositionerEaseShare(ScriptedCameraPositioner* positioner, const TimeClock* clock);
void ResetScriptedCameraPositioner(ScriptedCameraPositioner* positioner);
// `orientation` := the rotation looking from `eye` toward `look` with the world up.
void ScriptedCameraPositionerLookAt(ScriptedCameraPositioner* positioner, const Vector4* look,
                                    Vector4* orientation, const Vector4* eye);
// A time ratio e / d: both in seconds, truncated to whole ticks of a second.
f32 CameraTimeRatio(s32 e, s32 d);

void DestroyGameCameraRig(GameCameraRig* rig, u32 flags);
// The aim points refreshed from their objects and the aim frame rebuilt (aim flags 4 or 5).
void GameCameraRigMakeFrame(GameCameraRig* rig);
void GameCameraRigResetScript(GameCameraRig* rig);
void GameCameraRigClearFirstPlace(GameCameraRig* rig);
void GameCameraRigClearSecondPlace(GameCameraRig* rig);
// Both followers' default rate 6; look curve 3, position curve 1.
void GameCameraRigPrepare(GameCameraRig* rig);
// The game rig's entries 6 and 8 (the follow rig's holds its defaults' restore at 6); the cutscene
// rig's entry 6 relinks its parts.
namespace game_rig_slot {
inline constexpr ClassSlot<48, void()> kPrepare{};
inline constexpr ClassSlot<64, void()> kNothing{};
}  // namespace game_rig_slot
void GameCameraRigRelinkParts(GameCameraRig* rig);

void DestroyCutsceneCameraRig(CutsceneCameraRig* rig, u32 flags);
void CutsceneCameraRigRelinkParts(CutsceneCameraRig* rig);
