// The calls a camera rig makes on its parts, through their class tables (so that derived parts
// answer): point followers (table word +0), targets (+100), positioners (+52), rigs (+48).
// Game fiber only.
#pragma once

#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"

struct CameraNode;
struct CameraPointFollower;
struct CameraPositioner;
struct CameraSubtypeBase;
struct CameraTarget;
struct InstanceContext;
struct LinkView;

inline constexpr u32 kFollowerTableWord = 0;
inline constexpr u32 kTargetTableWord = 100;
inline constexpr u32 kPositionerTableWord = 52;
inline constexpr u32 kRigTableWord = 48;

inline void FollowerSnap(CameraPointFollower* f, const Vector4* first, Vector4* goal) {
  CallClassTableAt<void>(f, kFollowerTableWord, 16, first, goal);
}
inline void FollowerResetMode(CameraPointFollower* f) { CallClassTableAt<void>(f, kFollowerTableWord, 24); }
inline void FollowerAdvance(CameraPointFollower* f, const TimeClock* clock, const Vector4* first, Vector4* goal) {
  CallClassTableAt<void>(f, kFollowerTableWord, 32, clock, first, goal);
}
inline void FollowerSetMode(CameraPointFollower* f, const CameraSubtypeBase* subtype) {
  CallClassTableAt<void>(f, kFollowerTableWord, 40, subtype);
}
inline void FollowerSetRate(CameraPointFollower* f, f32 rate) {
  CallClassTableAt<void>(f, kFollowerTableWord, 48, rate);
}
inline void FollowerSetLocked(CameraPointFollower* f, u32 locked) {
  CallClassTableAt<void>(f, kFollowerTableWord, 56, locked);
}
inline bool FollowerRelocate(CameraPointFollower* f, u32 argument, LinkView* link) {
  return CallClassTableAt<bool>(f, kFollowerTableWord, 64, argument, link);
}

inline void TargetStart(CameraTarget* t) { CallClassTableAt<void>(t, kTargetTableWord, 16); }
inline void TargetUpdate(CameraTarget* t, const TimeClock* clock) {
  CallClassTableAt<void>(t, kTargetTableWord, 24, clock);
}
inline f32 TargetSetCameraNode(CameraTarget* t, CameraNode* node) {
  return CallClassTableAt<f32>(t, kTargetTableWord, 32, node);
}
inline bool TargetRelocate(CameraTarget* t, u32 argument, LinkView* link) {
  return CallClassTableAt<bool>(t, kTargetTableWord, 40, argument, link);
}

inline void PositionerStart(CameraPositioner* p, InstanceContext* camera, CameraTarget* target) {
  CallClassTableAt<void>(p, kPositionerTableWord, 16, camera, target);
}
inline void PositionerUpdate(CameraPositioner* p, const TimeClock* clock, CameraTarget* target) {
  CallClassTableAt<void>(p, kPositionerTableWord, 24, clock, target);
}
inline void PositionerAdjust(CameraPositioner* p, CameraNode* subject, CameraTarget* target, f32 measure) {
  CallClassTableAt<void>(p, kPositionerTableWord, 32, subject, target, measure);
}
inline bool PositionerRelocate(CameraPositioner* p, u32 argument, LinkView* link) {
  return CallClassTableAt<bool>(p, kPositionerTableWord, 40, argument, link);
}
inline bool PositionerHoldsOrientation(CameraPositioner* p) {
  return CallClassTableAt<bool>(p, kPositionerTableWord, 48);
}
