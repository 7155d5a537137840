// The follow camera's positioner (FollowCameraPositioner, 1,024 bytes, embedded at +752 of the
// follow camera's rig; class table word +52): an orbit around a pivot on the followed target,
// described by four blenders (pitch, field of view, yaw, distance), with a default camera record,
// a contact list for the camera's collision and its mode (+64) and state (+72) flags. Here: the
// record, construction and destruction, Start, Reset, the orbit placement (PlaceFor, PlaceBehind),
// the heading, Relocate and the small operations. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/camera_rig.h"
#include "game/camera/main_camera.h"
#include "game/camera/value_blenders.h"
#include "game/core/virtual_call.h"

struct CameraSubtypeBase;
struct ContactList;
struct FollowCameraTarget;

// Mode flag bits (+64) named where this code sets or reads them.
namespace follow_mode {
inline constexpr u64 Bit(u32 n) { return u64{1} << n; }
inline constexpr u64 kTransition = Bit(0);
inline constexpr u64 kDistanceFollowsPitch = Bit(1);
inline constexpr u64 kTilts = Bit(8);
inline constexpr u64 kHold = Bit(12);
inline constexpr u64 kKeepHeight = Bit(13);
inline constexpr u64 kNoFacingOnce = Bit(15);
inline constexpr u64 kIdleRate = Bit(17);
inline constexpr u64 kYawBias = Bit(21);
inline constexpr u64 kProbeSteeringOff = Bit(32);
inline constexpr u64 kContactsPushed = Bit(33);
inline constexpr u64 kTargetMoving = Bit(38);
inline constexpr u64 kProbeSteeringAllowed = Bit(46);
inline constexpr u64 kProbeSteeringRequested = Bit(47);
inline constexpr u64 kIdle = Bit(48);
}  // namespace follow_mode

// State flag bits (+72).
namespace follow_state {
inline constexpr u32 kStartTransition = 1u << 0;
inline constexpr u32 kTransitionRunning = 1u << 1;
inline constexpr u32 kSnap = 1u << 6;
inline constexpr u32 kPlaced = 1u << 7;
inline constexpr u32 kLongBlend = 1u << 8;
inline constexpr u32 kRatesRestorePending = 1u << 9;
inline constexpr u32 kRatesRestored = 1u << 10;
inline constexpr u32 kBlendFromStart = 1u << 11;
inline constexpr u32 kDefaultsClear = 0xF43u;  // bits 0, 1, 6 and 8-11
inline constexpr u32 kKeptByReset = 0xFFFF0000u;
}  // namespace follow_state

struct FollowCameraPositioner {
  CameraPositioner base;
  u32 words_38[2];
  u64 mode;                     // +64 follow_mode bits
  u32 state;                    // +72 follow_state bits
  InstanceContext* camera;      // +76 owner of the contacts and the collision queries
  FollowCameraTarget* target;   // +80
  AngleBlender pitch;           // +84
  AngleBlender view;            // +164 the field of view
  AngleBlender yaw;             // +244
  DistanceBlender distance;     // +324
  u32 words_194[3];
  Vector4 hint_point;           // +416
  Vector4 transition_start;     // +432
  s32 transition_start_time;    // +448
  s32 transition_ticks;         // +452
  f32 controller_tuning;        // +456
  s32 pitch_avoid_speed;        // +460
  s32 yaw_avoid_speed;          // +464
  u8 probe_bits;                // +468
  u8 bytes_1d5[3];
  f32 probe_tuning[16];         // +472
  u32 words_218[2];
  Vector4 probe_offsets[4];     // +544
  Vector4 probe_segments[8];    // +608
  s32 sway_pitch;               // +736
  s32 sway_yaw;                 // +740
  s32 last_heading;             // +744
  u32 hint_subject;             // +748
  MainCamera own_record;        // +752
  ContactList* contacts;        // +896
  u8 spare_byte;                // +900
  u8 bytes_385[3];
  f32 dt;                       // +904
  f32 idle_follow_rate;         // +908
  f32 follow_rate;              // +912
  f32 orientation_blend;        // +916
  f32 tuning_920;               // +920
  s32 occlusion_start;          // +924
  u32 words_3a0[4];
  f32 facing;                   // +944
  f32 side;                     // +948
  f32 pull_back;                // +952
  f32 sweep_radius;             // +956
  f32 clearance;                // +960
  f32 probe_height;             // +964
  s32 roll;                     // +968
  u8 frozen;                    // +972
  u8 bytes_3cd[3];
  s32 yaw_bias;                 // +976
  u32 words_3d4[3];
  Vector4 previous_position;    // +992
  u32 ignored_instance;         // +1008
  u32 words_3f4[3];
};
static_assert(offsetof(FollowCameraPositioner, mode) == 64);
static_assert(offsetof(FollowCameraPositioner, pitch) == 84);
static_assert(offsetof(FollowCameraPositioner, distance) == 324);
static_assert(offsetof(FollowCameraPositioner, hint_point) == 416);
static_assert(offsetof(FollowCameraPositioner, probe_tuning) == 472);
static_assert(offsetof(FollowCameraPositioner, probe_offsets) == 544);
static_assert(offsetof(FollowCameraPositioner, sway_pitch) == 736);
static_assert(offsetof(FollowCameraPositioner, own_record) == 752);
static_assert(offsetof(FollowCameraPositioner, contacts) == 896);
static_assert(offsetof(FollowCameraPositioner, facing) == 944);
static_assert(offsetof(FollowCameraPositioner, yaw_bias) == 976);
static_assert(offsetof(FollowCameraPositioner, previous_position) == 992);
static_assert(offsetof(FollowCameraPositioner, ignored_instance) == 1008);
static_assert(sizeof(FollowCameraPositioner) == 1024);
// The follow positioner's entry after the positioner's own (rig_parts.h).
namespace follow_positioner_slot {
inline constexpr ClassSlot<64, void()> kEndBlend{};
}  // namespace follow_positioner_slot

// Reads and writes one follow_mode bit of the positioner's +64 word.
inline bool HasFollowMode(u64 mode, u32 bit) { return (mode & follow_mode::Bit(bit)) != 0; }
inline void SetFollowMode(FollowCameraPositioner* p, u32 bit, bool on) {
  p->mode = on ? (p->mode | follow_mode::Bit(bit)) : (p->mode & ~follow_mode::Bit(bit));
}

// Constructs the positioner for the pitch home and the orbit distance, then resets it.
FollowCameraPositioner* ConstructFollowCameraPositioner(FollowCameraPositioner* p, const s32* pitch,
                                                        f32 distance);
// The contact list freed, the own record destroyed, the base table; bit 0 of `flags` frees it.
void DestroyFollowCameraPositioner(FollowCameraPositioner* p, u32 flags);
// Binds the camera instance and the target, makes a fresh contact list (none when the heap is
// full), then Reset.
void StartFollowCameraPositioner(FollowCameraPositioner* p, InstanceContext* camera,
                                 FollowCameraTarget* target);
// The four blenders' rates back to their saved rates.
void RestoreFollowCameraRates(FollowCameraPositioner* p);
void ResetFollowCameraPositioner(FollowCameraPositioner* p);
bool FollowCameraPositionerHoldsOrientation(FollowCameraPositioner* p);
bool FollowCameraPositionerRelocate(FollowCameraPositioner* p, u32 argument, LinkView* link);
// The orbit point of the blenders' angles and distance around `pivot`; `commit` makes them the
// targets.
void FollowCameraPositionerPlaceFor(FollowCameraPositioner* p, const Vector4* pivot, Vector4* out,
                                    u32 commit);
// The target's heading (from its motion while it rides, else its orientation), kept as the last.
void FollowCameraPositionerTargetYaw(FollowCameraPositioner* p, s32* out);
// Aims the orbit from where the camera stands, then moves it there.
void FollowCameraPositionerPlaceBehind(FollowCameraPositioner* p);
// The trigger cameras' values undone: the current limits from their saved copies, the override
// bits cleared, the blend fields reset.
void FUN_002749c8(FollowCameraPositioner* p);
void FollowCameraPositionerEndBlend(FollowCameraPositioner* p);
// The distance's limits and home := `distance`, then Reset (the pitch is not read).
void FollowCameraPositionerSetDistanceAndPitch(FollowCameraPositioner* p, const s32* pitch,
                                               f32 distance);
void FollowCameraPositionerSetTilts(FollowCameraPositioner* p, u32 on);
void FollowCameraPositionerResetTurnShare(FollowCameraPositioner* p);
void FollowCameraPositionerResetOwnRate(FollowCameraPositioner* p);
void FollowCameraPositionerClearProbes(FollowCameraPositioner* p);
void FollowCameraPositionerClearBlocked(FollowCameraPositioner* p);
void FollowCameraPositionerEaseBackOff(FollowCameraPositioner* p);
void FollowCameraPositionerCheckTargetStill(FollowCameraPositioner* p);
// A point follower's rate through its class table.
void CameraPointFollowerSetRateVirtual(CameraPointFollower* f, f32 rate);

// Shared by the record, the frame update and the avoidance.
// The pitch and yaw targets := the elevation and heading of direction `d`.
void FollowCameraAimAlong(FollowCameraPositioner* p, const Vector4& d);
// The heading and elevation of direction `d` (angle units, wrapped to 16 bits).
void FollowCameraHeadingOf(const Vector4& d, s32* heading, s32* elevation);
// The target's frame point one unit up (the occlusion ray's start); (0, 1, 0, 1) without a target.
Vector4 FollowCameraRaisedTarget(const FollowCameraPositioner* p);

// The frame update (class table +24): the blenders, the view check and the placement.
void FollowCameraPositionerUpdate(FollowCameraPositioner* p, const TimeClock* event,
                                  CameraTarget* target);
// Moves the four blenders for this frame (transition or normal mode); true when any moved.
bool FollowCameraStepBlenders(FollowCameraPositioner* p, const TimeClock* event);
// The facing (+944) and side (+948) amounts of the target against the camera.
void FollowCameraMeasureFacing(FollowCameraPositioner* p);
// Eases the camera toward `desired` on the orbit around `pivot` (or looks at it in the look modes);
// `keep_angles` places at the point itself rather than on the eased orbit.
void FollowCameraMoveToward(FollowCameraPositioner* p, const Vector4* pivot, const Vector4* desired,
                            u32 keep_angles);

// Obstacle avoidance. The occlusion ray from `from` to `to` (surface mask `mask`; `detailed` casts
// through the chunk's instances too, skipping the camera's and the ignored ones): true on a hit,
// with the hit point in `hit` when given.
bool FollowCameraCastView(FollowCameraPositioner* p, const Vector4* from, const Vector4* to,
                          u32 detailed, u32 mask, Vector4* hit = nullptr);
// A clear place near `position` seen from `pivot`, in `out`; false (nothing written) when none.
bool FollowCameraFindClearPlace(FollowCameraPositioner* p, const Vector4* position,
                                const Vector4* pivot, Vector4* out, u32 detailed);
bool FollowCameraViewBlocked(FollowCameraPositioner* p, const Vector4* point, const Vector4* pivot);
// The occlusion timer: mode bits 35 (over 0.2 s), 36 (running), 37 (over 0.7 s).
void FollowCameraTimeBlocked(FollowCameraPositioner* p, const Vector4* point, const Vector4* pivot,
                             const TimeClock* event);
// The four probe segments around the line of sight from `camera` to `pivot`: the probe bits
// (0-3 blocked, 5 boxed in, 6 pull in), also ORed into +468; `record` keeps them in mode bits
// 39-42.
u32 FollowCameraProbe(FollowCameraPositioner* p, const Vector4* pivot, const Vector4* camera,
                      u32 record);
u32 FollowCameraProbeRates(FollowCameraPositioner* p, const Vector4* pivot, s32* pitch_speed,
                           s32* yaw_speed, f32* distance_speed, u32 record);
u32 FollowCameraPushByProbes(FollowCameraPositioner* p, const TimeClock* event,
                             const Vector4* pivot);
// The sphere swept from `from` to `desired` and pushed out of nearby hulls, into `out`.
bool FollowCameraPushOutOfHulls(FollowCameraPositioner* p, const Vector4* desired,
                                const Vector4* from, Vector4* out);
// The clearance sphere at `point` pushed off the contact list's triangles, into `out`.
bool FollowCameraPushOffCollision(FollowCameraPositioner* p, const Vector4* point,
                                  const Vector4* pivot, Vector4* out);

// Record hints, flyby and sway.
// Class table +32: follows the current camera node's record (`subject` the node, 0 for none);
// `measure` is the target's answer to that node.
void FollowCameraPositionerAdjust(FollowCameraPositioner* p, CameraNode* subject,
                                  CameraTarget* target, f32 measure);
// Applies a camera record's limits, modes and camera point.
void FollowCameraTakeCamera(FollowCameraPositioner* p, const MainCamera* record,
                            CameraTarget* target, f32 measure);
// Schedules the return to the defaults after the record of `previous` stops applying.
void FollowCameraBlendBack(FollowCameraPositioner* p, CameraNode* previous, u32 schedule);
// The frozen camera follows a keyed flyby (a KeyedCamera) until its run ends.
void FollowCameraFollowKeyed(FollowCameraPositioner* p, CameraSubtypeBase* flyby);
// Tilts quaternion `q` by the sway angles, which follow the target's facing.
void FollowCameraTilt(FollowCameraPositioner* p, Vector4* q);
