// The agents' motion block (136 bytes): the motion record a node follows (a wave cycle, a physics
// body or a vantage search, by its kind), which also carries the sticky state of the title's sticky
// commands (objects that touch a sticky agent stay attached to it) and the contact response that
// the launch and springy-contact commands parse. Blocks come from script data or are made by the
// sticky command. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;

struct MotionBlock {
  union {
    u16 type;        // bits 0-4 the record's type tag (1: a vantage search)
    f32 rate[3];     // +0 cycle channel rates, radians a second; body kinds: damping, spin, mass
  };
  f32 amplitude[3];  // +12 cycle channel amplitudes; body kinds: gravity scale, body values
  f32 phase[3];      // +24 cycle start phases, radians; body kinds: body values, spring damping
  f32 kind_parameter;  // +36 the kind's value: cycle step degrees, spring stiffness, buoyancy
  f32 fade_rate;     // +40 cycle: amplitude lost a second; spring rest length
  f32 duration;      // +44 cycle: seconds of the fade or ramp
  u8 key_point;      // +48 cycle: 255 none
  u8 bytes_49[11];
  u32 contact[2];    // +60 body kinds: the stick-to-contact values
  f32 impact_scale;  // +68 1.0 when made; the body's impact scale
  f32 turn_rate;     // +72 body kinds: turn toward the focus, 0 off
  u32 response[4];   // +76 the contact-response vector (body kinds: the drive vector)
  u32 response_word; // +92 contact-response flags (bits 0-2) and kind (bits 6-9); body flags
  u32 reserved;      // +96 0 when made, not read
  f32 drive_speed;   // +100
  u32 mode;          // +104 kMotionMode* and the cycle's frame mode, waves and facing
  u32 flags;         // +108: kMotionBlockSticky and the cycle's channel and reference bits
  u32 class_mask;    // +112 node classes that stick; the flags each next block inherits
  u32 sticky_separation;  // sticky parameter (f32 bits): the owner's attachment-node separation
  u32 touch_message;      // +120 the message a touch sends (low 16 bits)
  u32 sticky_message;     // sticky parameter: the message sent to an attaching rider (low 16 bits)
  s16 sticky_rider;       // sticky parameter: the one qualifying rider's id, 0 the class mask
  u16 unused_130;
  GameNode* owner;   // +132 the node the block belongs to
};
static_assert(offsetof(MotionBlock, amplitude) == 12);
static_assert(offsetof(MotionBlock, phase) == 24);
static_assert(offsetof(MotionBlock, key_point) == 48);
static_assert(offsetof(MotionBlock, contact) == 60);
static_assert(offsetof(MotionBlock, impact_scale) == 68);
static_assert(offsetof(MotionBlock, response) == 76);
static_assert(offsetof(MotionBlock, response_word) == 92);
static_assert(offsetof(MotionBlock, mode) == 104);
static_assert(offsetof(MotionBlock, flags) == 108);
static_assert(offsetof(MotionBlock, class_mask) == 112);
static_assert(offsetof(MotionBlock, sticky_message) == 124);
static_assert(offsetof(MotionBlock, sticky_rider) == 128);
static_assert(offsetof(MotionBlock, owner) == 132);
static_assert(sizeof(MotionBlock) == 136);
// The trajectory's active motion record (game/agents/trajectory.h) is this block read by the pose
// step: its key point is the pose owner, its mode word the pose flags.
inline constexpr u32 kMotionBlockSticky = 1u << 13;  // +108: the sticky links are active
inline constexpr u32 kMotionBlockStickyState = 1u << 15;
inline constexpr u32 kMotionModeKept = 1u << 31;     // +104: survives every reset
inline constexpr u32 kMotionKindShift = 28;          // +104 bits 28-30: the block's kind
inline constexpr u32 kMotionKindSticky = 4;
inline u32 MotionBlockKind(const MotionBlock* block) {
  return (block->mode >> kMotionKindShift) & 7u;
}

// A motion block in `memory` (136 bytes): `full` non-zero the full reset, else the partial clear
// and then the sticky state (`sticky` non-zero) or the normal state.
// Also known as `FUN_0023f2c0`.
MotionBlock* ConstructMotionBlock(void* memory, u32 full, u32 sticky);
// The full reset: every parameter cleared, the contact response 0x800, +68 and +88 1.0, the mode
// only its bit 31, +108 its sticky-state bit and the bits outside 0-2 and 6-15. Answers the block.
// Also known as `FUN_00236bd0`.
MotionBlock* ResetMotionBlock(MotionBlock* block);
// The partial clear: the sticky parameters (+112 to +127, +128), +108 bits 0-2 and 6-14, the mode
// but bit 31. Also known as `FUN_00236ab8`.
void ClearMotionBlock(MotionBlock* block);
// The partial clear, then the sticky state: +108 bit 15, kind 4, the type tag's low bits cleared.
// Also known as `FUN_0023fb20`.
void MakeMotionBlockSticky(MotionBlock* block);
// The partial clear, then the normal state: the first 48 bytes and +60 cleared, no key point (255),
// +108 bits 15 and 16 cleared. Also known as `FUN_0023fa98`.
void MakeMotionBlockPlain(MotionBlock* block);
// The deleting destructor: frees the block when bit 0 of `flags` is set.
// Also known as `FUN_0023f318`.
void DestroyMotionBlock(MotionBlock* block, u32 flags);
// Releases the links of the owner instance's attachment node that carry bit 1 (the riders).
// Also known as `FUN_0023f9e0`.
void MakeMotionBlockNormal(MotionBlock* block);
// Unless `keep`, the same release; then the sticky parameters (+112, +116, +124, +128) and the
// sticky bit are cleared. Also known as `FUN_0023fa10`.
void StopMotionBlockSticking(MotionBlock* block, u32 keep);

struct InstanceNodeType0;
struct TimeClock;
// Makes the node's trajectory (272 bytes) on first use and starts following `block` (which must
// outlive it) unless it is already the trajectory's current block (+224).
// Also known as `FUN_0023e308`.
void ObjectNodeFollowMotionBlock(InstanceNodeType0* node, MotionBlock* block, TimeClock* clock);

struct InstanceContext;
// Whether `instance` may ride on the block's owner: the block's rider id (+128) against the low 15
// bits of the id at +6 of the instance's handler object (its object node's +132), else its class
// mask (+112) against the instance's node classes. Also known as `RiderQualifies`.
bool FUN_00236a48(MotionBlock* block, InstanceContext* instance);
// Attaches `rider` to the owner's instance (link flags 9: captured and marked), the owner's
// attachment node given +116 as its separation; a non-zero message (+124) is queued to the rider
// from the owner. Also known as `AttachRider`.
void FUN_002368b0(MotionBlock* block, InstanceContext* rider);
