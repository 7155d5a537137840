// The part blocks of a playable character (the slots +152..+192 of its PlayableCharacterContext):
// their layouts as far as their constructors and resets set them, the constructors, resets and
// destructors, the barrel block the gun and the sub-state part are built from, and the per-type
// tables of the collision profile and the joint-motion part. Blocks are zero-filled when made, so a
// field no constructor writes reads 0. The per-frame behaviour belongs to the parts' own files.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/platform/module.h"
#include "game/vehicles/target_lock.h"
#include "game/world/collision_hull.h"

struct PlayableCharacterContext;

// 272 bytes: four in the gun, one in the sub-state part.
struct BarrelBlock {
  u32 flags;          // bits 8-11 the number of pairs; a reset keeps bits 8-12
  u32 blocking_classes;  // classes that block the aim: such a first candidate leaves no target
  u32 words_8[2];
  Vector4 offset;     // +16 where the block's volume sits
  f32 dimensions[3];  // +32 a, b, c of the volume
  u8 pairs[16][2];    // +44
  u32 words_76[4];
  u32 target_time;          // +92 tick the current target was last confirmed
  ReferenceRecord* target;  // +96 the chosen target
  ReferenceRecord* marker;  // +100
  u32 words_104[2];
  u8 matrix[48];            // +112
  Vector4 aim_point;        // +160
  u8 words_176[64];
  CollisionHull hull;       // +240 the volume
};
static_assert(offsetof(BarrelBlock, dimensions) == 32);
static_assert(offsetof(BarrelBlock, pairs) == 44);
static_assert(offsetof(BarrelBlock, target_time) == 92);
static_assert(offsetof(BarrelBlock, target) == 96);
static_assert(offsetof(BarrelBlock, aim_point) == 160);
static_assert(offsetof(BarrelBlock, hull) == 240);
static_assert(sizeof(BarrelBlock) == 272);

// A barrel block is the rides' targeting cone seen from the character's side: its dimensions are
// the cone's three sizes, its slot pairs the cone's rules, and the rides' code builds its hull and
// keeps its marker.
static_assert(offsetof(BarrelBlock, dimensions) == offsetof(TargetLock, cone_length));
static_assert(offsetof(BarrelBlock, pairs) == offsetof(TargetLock, rules));
static_assert(offsetof(BarrelBlock, target) == offsetof(TargetLock, target));
static_assert(offsetof(BarrelBlock, marker) == offsetof(TargetLock, marker));
static_assert(offsetof(BarrelBlock, matrix) == offsetof(TargetLock, target_frame));
static_assert(offsetof(BarrelBlock, hull) == offsetof(TargetLock, cone_hull));
static_assert(sizeof(BarrelBlock) == sizeof(TargetLock));
inline TargetLock* AsTargetLock(BarrelBlock* b) { return reinterpret_cast<TargetLock*>(b); }

struct CrouchPart {  // 64 bytes, types 0, 1, 2
  u32 state;           // low byte the state (crouch_part.h), bits 0x200, 0x400, 0x800
  f32 cooldown;        // +4 seconds before a press counts again
  s32 stamp;           // +8 tick of the last state change
  s32 duration;        // +12 ticks of the current state
  f32 speed_factor;    // +16 a slide's speed factor
  u32 words_20[3];
  Vector4 direction;   // +32 a slide's direction (x, y, z)
  f32 strength;        // +48 a slide's strength, 1.0
  PlayableCharacterContext* owner;
  u32 words_56[2];
};
static_assert(offsetof(CrouchPart, direction) == 32);
static_assert(offsetof(CrouchPart, strength) == 48);
static_assert(offsetof(CrouchPart, owner) == 52);
static_assert(sizeof(CrouchPart) == 64);

struct SubStatePart {  // 368 bytes, type 3 (sub_state_part.h)
  u32 state;         // bits 0-3 state, 4-7 requested (14 none), 8-10 mode, 0x1000 and 0x2000 held
  s32 stamp;         // +4 tick the state began
  s32 duration;      // +8 ticks of the state
  s32 pressed_at;    // +12 tick of the last press of action 2
  PlayableCharacterContext* owner;
  ReferenceRecord* grabbed;  // +20 the hand tool
  s32 target_yaw;    // +24 16-bit units, unwrapped against +28
  s32 facing_yaw;    // +28 at the start of the reach
  Vector4 hand;      // +32 where the hand joint is, or must be brought
  Vector4 aim;       // +48
  Vector4 start;     // +64 the hand point at the start of the reach
  Vector4 reach;     // +80
  BarrelBlock block;         // +96
};
static_assert(offsetof(SubStatePart, grabbed) == 20);
static_assert(offsetof(SubStatePart, hand) == 32);
static_assert(offsetof(SubStatePart, reach) == 80);
static_assert(offsetof(SubStatePart, block) == 96);
static_assert(sizeof(SubStatePart) == 368);

struct JumpController {  // 48 bytes
  u32 state;
  f32 gravity;  // float property 1
  u32 speed_bits;  // f32 bits: the jump's speed
  f32 air_speed;   // float property 15; taken by the walk when leaving the ground
  s32 air_turn_limit;  // flag property 6; 16-bit angle units a second
  u32 ledge_time;      // tick the character walked off a ledge, 0 on the ground
  u32 words_24[4];
  u32 words_40;
  PlayableCharacterContext* owner;
};
static_assert(offsetof(JumpController, owner) == 44);
static_assert(sizeof(JumpController) == 48);

struct Gun {  // 1120 bytes, types 1 and 5
  PlayableCharacterContext* owner;
  ReferenceRecord* reference;  // +4
  u32 counters;                // +8 bits 13-19 ammunition, 9-12 the second counter
  u32 state_ticks;             // +12 ticks the current state lasts
  u32 state_start;             // +16 tick the current state began
  u32 stamp;      // +20 tick of the last stamping
  f32 strength;   // +24 -1.0 after a reset
  u32 reserved;
  BarrelBlock barrels[4];  // +32
};
static_assert(offsetof(Gun, stamp) == 20);
static_assert(offsetof(Gun, barrels) == 32);
static_assert(sizeof(Gun) == 1120);

struct SpinPart {  // 20 bytes
  u32 state;     // bits 0-3 state, 4-7 pending (4 none), 0x100 the drive was held
  s32 stamp;     // +4 tick of the state's start
  s32 duration;  // +8 ticks
  u32 angle;     // +12 the probe ring's angle (16-bit units)
  PlayableCharacterContext* owner;
};
static_assert(sizeof(SpinPart) == 20);

struct WalkController {  // 160 bytes
  u32 state;  // byte 0 the walk state
  u32 reserved;
  u32 words_8[14];
  Vector4 vector_64;
  PlayableCharacterContext* owner;  // +80
  u32 words_84[2];
  u32 words_92[2];
  u32 words_100[3];
  Vector4 vector_112;
  Vector4 vector_128;
  u32 words_144[2];
  u32 words_152[2];
};
static_assert(offsetof(WalkController, owner) == 80);
static_assert(offsetof(WalkController, vector_112) == 112);
static_assert(offsetof(WalkController, words_144) == 144);
static_assert(sizeof(WalkController) == 160);

struct JointEntry {  // 144 bytes
  Vector4 sample;     // +0 last sampled position (swing joints)
  Vector4 steps[2];   // +16, +32 the two smoothed steps
  s32 rotation[3];    // +48 output rotation (16-bit angle units)
  u32 reserved;
  Vector4 direction;  // +64 followed direction (tilt joints)
  s32 kind;           // +80 1 swing, 2 leg, 3 tilt, 4 scale
  f32 speed;          // +84 follow speed (tilt joints)
  s32 source;         // +88 -1 the character's own placement
  s32 driven;         // +92
  f32 values[7];      // +96 half-lives, gains, +112, limits
  s32 components[2];  // +124
  s32 slots[2];       // +132
  u8 sampled;         // +140
  u8 pad[3];
};
static_assert(offsetof(JointEntry, rotation) == 48);
static_assert(offsetof(JointEntry, kind) == 80);
static_assert(offsetof(JointEntry, values) == 96);
static_assert(offsetof(JointEntry, components) == 124);
static_assert(offsetof(JointEntry, sampled) == 140);
static_assert(sizeof(JointEntry) == 144);

struct JointMotionPart {  // 48 bytes, class table at +0
  u32 table;
  PlayableCharacterContext* owner;
  s32 count;             // +8
  JointEntry* entries;   // +12 past a 16-byte count header
  u8 registered;         // +16 listening to the animation node
  u8 pad_17[3];
  f32 leg_heights[2];    // +20
  f32 foot_slopes[2];    // +28
  u8 foot_probes;        // +36
  u8 scale_spring;       // +37
  u8 pad_38[2];
  f32 scale;             // +40
  f32 scale_rate;        // +44
};
static_assert(offsetof(JointMotionPart, entries) == 12);
static_assert(offsetof(JointMotionPart, foot_probes) == 36);
static_assert(offsetof(JointMotionPart, scale) == 40);
static_assert(sizeof(JointMotionPart) == 48);
// The entries after the destructor (kDestructorSlot) of the character's joint listeners (the
// joint-motion part, the look controller): joining and leaving the animation as a listener of its
// joints, given the animator.
namespace joint_listener_slot {
inline constexpr ClassSlot<16, void(u32)> kListen{};
inline constexpr ClassSlot<24, void(u32)> kStopListening{};
}  // namespace joint_listener_slot

struct LookController {  // 208 bytes, class table at +0
  u32 table;
  PlayableCharacterContext* owner;
  u8 registered;  // +8
  u8 pad_9[3];
  f32 raised_yaw;    // +12 the yaw spring aims at -1.1 x it in the raised-look mode
  f32 raised_pitch;  // +16 accumulator of the raised look
  f32 raised_rate;   // +20
  u8 raised;         // +24 the raised-look mode
  u8 pad_25[7];
  Vector4 point;     // +32 the look point (world)
  u8 has_target;     // +48
  u8 pad_49[3];
  f32 inputs[2];     // +52 the camera's yaw and pitch input
  f32 limits[5];     // +60 pitch min, max, raised max, yaw min, max: -1.0, 0.5, 1.0, -1.0, 1.0
  f32 pitch;         // +80
  f32 yaw;           // +84
  f32 pitch_speed;   // +88 per second
  f32 yaw_speed;     // +92
  f32 hold;          // +96 seconds of relaxing left
  u32 words_100[3];
  Vector4 head;      // +112 the type-5 head's rotation (quaternion), the identity after a reset
  Vector4 fixed_point;  // +128 type 5's fixed look point
  u8 fixed;          // +144 the fixed point is in use
  u8 pad_145[3];
  s32 joints[5][3];  // +148 look joints 0-4: rotation x, y, z (16-bit units)
};
static_assert(offsetof(LookController, limits) == 60);
static_assert(offsetof(LookController, pitch) == 80);
static_assert(offsetof(LookController, hold) == 96);
static_assert(offsetof(LookController, head) == 112);
static_assert(offsetof(LookController, fixed_point) == 128);
static_assert(offsetof(LookController, fixed) == 144);
static_assert(offsetof(LookController, joints) == 148);
static_assert(sizeof(LookController) == 208);

inline constexpr u32 kMaxLimbProbes = 7;
struct CharacterCollisionProfile {  // 304 bytes
  PlayableCharacterContext* owner;
  f32 height;          // +4 standing
  f32 half_width;      // +8
  f32 low_height;      // +12
  f32 low_half_width;  // +16
  CollisionHull standing;  // +20
  CollisionHull low;       // +52
  u32 probe_joints[11];    // +84 joint-table entries (low byte used)
  Vector4 probe_offsets[8];  // +128 in the joint's frame
  f32 probe_weights[8];      // +256
  s32 probe_count;           // +288
  u32 words_292[3];
};
static_assert(offsetof(CharacterCollisionProfile, standing) == 20);
static_assert(offsetof(CharacterCollisionProfile, low) == 52);
static_assert(offsetof(CharacterCollisionProfile, probe_offsets) == 128);
static_assert(offsetof(CharacterCollisionProfile, probe_weights) == 256);
static_assert(offsetof(CharacterCollisionProfile, probe_count) == 288);
static_assert(sizeof(CharacterCollisionProfile) == 304);

// Barrel block.
BarrelBlock* FUN_0015d098(BarrelBlock* block);  // constructor
void FUN_0015d0e8(BarrelBlock* block);  // reset: flags but bits 8-12 cleared, targets dropped
// The volume's dimensions and its hull in the first (FUN_00161c68_n32) or second form.
void FUN_00161c68_n32(BarrelBlock* block, f32 a, f32 b, f32 c);
void FUN_00161c38_n32(BarrelBlock* block, f32 a, f32 b, f32 c);
// Appends a pair; the count wraps after 16 and overwrites from the start.
void FUN_00161d58(BarrelBlock* block, u32 first, u32 second);

CrouchPart* FUN_0015ea38(CrouchPart* part, PlayableCharacterContext* owner);
void FUN_0015ea90(CrouchPart* part);
void FUN_0015ea68(CrouchPart* part, u32 flags);
SubStatePart* FUN_001466b8(SubStatePart* part, PlayableCharacterContext* owner);
void FUN_00146740(SubStatePart* part);
JumpController* FUN_0015edf0(JumpController* part, PlayableCharacterContext* owner);
void FUN_00149780(JumpController* part);
void FUN_0015ee20(JumpController* part, u32 flags);
Gun* FUN_00149f28(Gun* gun, PlayableCharacterContext* owner);
SpinPart* FUN_0015fe60(SpinPart* part, PlayableCharacterContext* owner);
void FUN_0015feb8(SpinPart* part);
void FUN_0015fe90(SpinPart* part, u32 flags);
WalkController* FUN_001602b8(WalkController* part, PlayableCharacterContext* owner);

// Joint-motion part: constructor, per-type build (also its reset), the entry array replaced with
// `count` default entries (false and the part left without entries when the heap is full), and the
// destructor (unregisters from the animation node when registered).
JointMotionPart* FUN_0015f1a8(JointMotionPart* part, PlayableCharacterContext* owner);
void FUN_0014a940(JointMotionPart* part);
bool FUN_0015f0c8(JointMotionPart* part, s32 count);
void FUN_0015f1f8(JointMotionPart* part, u32 flags);

LookController* FUN_00147310(LookController* look, PlayableCharacterContext* owner);

// Collision profile: constructor (hulls, then the per-type set-up), destructor, the per-type
// values with both hulls built, and the type-0 and type-5 values alone.
CharacterCollisionProfile* FUN_0013fee0(CharacterCollisionProfile* profile,
                                        PlayableCharacterContext* owner);
void FUN_0013ff48(CharacterCollisionProfile* profile, u32 flags);
void FUN_0013c6c8(CharacterCollisionProfile* profile);
void FUN_0013c3c0(CharacterCollisionProfile* profile);
void FUN_0013c540(CharacterCollisionProfile* profile);

// A float constant carried as its exact bits (gm::Bits): decimal literals must not reach the
// translated code, whose host reads them under the game's rounding.
inline f32 Exact(f32 literal) { return gm::Bits(gm::BitsOf(literal)); }

// The zero vector of the character code: the first vector of G_DefaultBbox_ with w = 1.0.
inline Vector4 CharacterZeroVector() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}

// The character type of a part's owner (integer property 0).
s32 CharacterType(const PlayableCharacterContext* character);
