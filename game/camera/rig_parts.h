// The calls a camera rig makes on its parts, through their class tables (so that derived parts
// answer): point followers (table word +0), targets (+100), positioners (+52), rigs (+48).
// Game fiber only.
#pragma once

#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"

// Gives typed calls into the class tables of camera parts. Each kind of part keeps its table word
// at its own byte offset, and each slot constant ties a table offset to a signature. An inline
// wrapper joins the two and passes them to CallClassTableAt, so the function that runs is the one
// in the object's own table. For a point follower, FollowerAdvance reaches PointFollowerAdvance
// through the table set by InitCameraPointFollower. An object must therefore be constructed, with
// its table word written, before a wrapper is used on it. Forward declarations suffice here
// because parts are handled only by pointer.
struct CameraNode;
struct CameraPointFollower;
struct CameraPositioner;
struct CameraSubtypeBase;
struct CameraTarget;
struct InstanceContext;
struct LinkView;
struct Matrix4x4;

// Byte offsets of the table word inside each kind of part. They must follow the record layouts: a
// wrong one makes the call read some other field as a table.
inline constexpr u32 kFollowerTableWord = 0;
inline constexpr u32 kTargetTableWord = 100;
inline constexpr u32 kPositionerTableWord = 52;
inline constexpr u32 kRigTableWord = 48;

// The parts' class-table entries the rigs call, with their methods' signatures after the part.
namespace follower_slot {
// Offsets grow by 8 per entry, so 16 is entry 2 and 64 is entry 8. The signature leaves out the
// part itself, which CallClassTableAt receives separately.
inline constexpr ClassSlot<16, void(const Vector4*, Vector4*)> kSnap{};  // (first, goal)
inline constexpr ClassSlot<24, void()> kResetMode{};
inline constexpr ClassSlot<32, void(const TimeClock*, const Vector4*, Vector4*)> kAdvance{};
inline constexpr ClassSlot<40, void(const CameraSubtypeBase*)> kSetMode{};
inline constexpr ClassSlot<48, void(f32)> kSetRate{};
inline constexpr ClassSlot<56, void(u32)> kSetLocked{};
// Relocate sits at a different offset by kind: 64 for followers, 40 for targets and positioners,
// 32 for rigs. A slot constant must not be used with another kind of part.
inline constexpr ClassSlot<64, bool(u32, LinkView*)> kRelocate{};
}  // namespace follower_slot
namespace target_slot {
// Targets use the same offsets as other parts for different calls: 32 sets the camera node here
// but advances a follower. The offset means something only together with kTargetTableWord.
inline constexpr ClassSlot<16, void()> kStart{};
inline constexpr ClassSlot<24, void(const TimeClock*)> kUpdate{};
inline constexpr ClassSlot<32, f32(CameraNode*)> kSetCameraNode{};
inline constexpr ClassSlot<40, bool(u32, LinkView*)> kRelocate{};
}  // namespace target_slot
namespace positioner_slot {
inline constexpr ClassSlot<16, void(InstanceContext*, CameraTarget*)> kStart{};  // (camera, target)
inline constexpr ClassSlot<24, void(const TimeClock*, CameraTarget*)> kUpdate{};
inline constexpr ClassSlot<32, void(CameraNode*, CameraTarget*, f32)>
    kAdjust{};  // (subject, target, measure)
inline constexpr ClassSlot<40, bool(u32, LinkView*)> kRelocate{};
inline constexpr ClassSlot<48, bool()> kHoldsOrientation{};
// This slot has no wrapper below, so a caller has to pair it with kPositionerTableWord itself.
inline constexpr ClassSlot<56, void(const Vector4*, const Vector4*)>
    kAfterPlacement{};  // (position, orientation)
}  // namespace positioner_slot
// The rig's own entries (entry 1, the destructor, is kDestructorSlot).
namespace rig_slot {
// The rig entries have no wrappers in this header either; they go with kRigTableWord. The
// numbering skips from 40 to 56, so entries cannot be counted off from this list.
inline constexpr ClassSlot<16, void(InstanceContext*)> kStart{};  // (camera)
inline constexpr ClassSlot<24, void(const TimeClock*)> kUpdate{};
inline constexpr ClassSlot<32, bool(u32, LinkView*)> kRelocate{};
inline constexpr ClassSlot<40, s32(const Matrix4x4*, Vector4*, Vector4*)>
    kGetView{};  // (matrix, orientation, position)
inline constexpr ClassSlot<56, void()> kRelinkParts{};
}  // namespace rig_slot

// The slot takes a writable goal, although PointFollowerSnap only reads it; a derived follower may
// differ.
inline void FollowerSnap(CameraPointFollower* f, const Vector4* first, Vector4* goal) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kSnap, first, goal);
}
inline void FollowerResetMode(CameraPointFollower* f) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kResetMode);
}
// `goal` works both ways: it brings in the wanted point and, after a clock step, holds the eased
// one. Callers that still need the raw goal must copy it first.
inline void FollowerAdvance(CameraPointFollower* f, const TimeClock* clock, const Vector4* first,
                            Vector4* goal) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kAdvance, clock, first, goal);
}
// With PointFollowerSetMode behind the slot, a null subtype is allowed and selects the default
// curve and rate.
inline void FollowerSetMode(CameraPointFollower* f, const CameraSubtypeBase* subtype) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kSetMode, subtype);
}
// With PointFollowerSetRate behind the slot, a negative rate means jump to the goal, and a locked
// follower takes the curve but keeps its rate.
inline void FollowerSetRate(CameraPointFollower* f, f32 rate) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kSetRate, rate);
}
inline void FollowerSetLocked(CameraPointFollower* f, u32 locked) {
  CallClassTableAt(f, kFollowerTableWord, follower_slot::kSetLocked, locked);
}
// For a CameraPointFollower, false means that the link does not pass attached instances and the
// point stayed where it was.
inline bool FollowerRelocate(CameraPointFollower* f, u32 argument, LinkView* link) {
  return CallClassTableAt(f, kFollowerTableWord, follower_slot::kRelocate, argument, link);
}

inline void TargetStart(CameraTarget* t) {
  CallClassTableAt(t, kTargetTableWord, target_slot::kStart);
}
inline void TargetUpdate(CameraTarget* t, const TimeClock* clock) {
  CallClassTableAt(t, kTargetTableWord, target_slot::kUpdate, clock);
}
// Unlike the other target calls this one answers a number, which the target's own table entry
// decides.
inline f32 TargetSetCameraNode(CameraTarget* t, CameraNode* node) {
  return CallClassTableAt(t, kTargetTableWord, target_slot::kSetCameraNode, node);
}
inline bool TargetRelocate(CameraTarget* t, u32 argument, LinkView* link) {
  return CallClassTableAt(t, kTargetTableWord, target_slot::kRelocate, argument, link);
}

inline void PositionerStart(CameraPositioner* p, InstanceContext* camera, CameraTarget* target) {
  CallClassTableAt(p, kPositionerTableWord, positioner_slot::kStart, camera, target);
}
inline void PositionerUpdate(CameraPositioner* p, const TimeClock* clock, CameraTarget* target) {
  CallClassTableAt(p, kPositionerTableWord, positioner_slot::kUpdate, clock, target);
}
// `measure` is handed on unchanged; its use is up to the positioner's own entry.
inline void PositionerAdjust(CameraPositioner* p, CameraNode* subject, CameraTarget* target,
                             f32 measure) {
  CallClassTableAt(p, kPositionerTableWord, positioner_slot::kAdjust, subject, target, measure);
}
inline bool PositionerRelocate(CameraPositioner* p, u32 argument, LinkView* link) {
  return CallClassTableAt(p, kPositionerTableWord, positioner_slot::kRelocate, argument, link);
}
inline bool PositionerHoldsOrientation(CameraPositioner* p) {
  return CallClassTableAt(p, kPositionerTableWord, positioner_slot::kHoldsOrientation);
}
