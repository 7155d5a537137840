// The agents' motion block (136 bytes): the motion record a node follows, which also carries the
// sticky state of the title's sticky commands (objects that touch a sticky agent stay attached to
// it). Made, made normal and stopped by the agents' code. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct GameNode;

struct MotionBlock {
  u16 type;            // bits 0-4 the motion's type
  u8 bytes_2[106];
  u32 flags;           // +108: kMotionBlockSticky
  u32 class_mask;      // +112 node classes that stick
  u32 word_116;        // sticky parameter
  u32 word_120;
  u32 word_124;        // sticky parameter
  s16 word_128;        // sticky parameter
  u16 unused_130;
  GameNode* owner;     // +132 the node the block belongs to
};
static_assert(offsetof(MotionBlock, flags) == 108);
static_assert(offsetof(MotionBlock, class_mask) == 112);
static_assert(offsetof(MotionBlock, word_124) == 124);
static_assert(offsetof(MotionBlock, word_128) == 128);
static_assert(offsetof(MotionBlock, owner) == 132);
static_assert(sizeof(MotionBlock) == 136);
inline constexpr u32 kMotionBlockSticky = 1u << 13;

// A motion block in `memory` (136 bytes) with its two flags `a` and `b`.
// Also known as `FUN_0023f2c0`.
MotionBlock* ConstructMotionBlock(void* memory, u32 a, u32 b);
// Releases the links of the owner instance's attachment node that carry bit 1.
// Also known as `FUN_0023f9e0`.
void MakeMotionBlockNormal(MotionBlock* block);
// Unless `keep`, the same release; then the sticky parameters (+112, +116, +124, +128) and the
// sticky bit are cleared. Also known as `FUN_0023fa10`.
void StopMotionBlockSticking(MotionBlock* block, u32 keep);

struct InstanceNodeType0;
struct TimeClock;
// Makes the node's trajectory (272 bytes) on first use and starts following `block` (which must
// outlive it) unless it is already the trajectory's current block (+224).
// Also known as `ObjectNode::FollowMotionBlock` and `FUN_0023e308`.
void FollowMotionBlock(InstanceNodeType0* node, MotionBlock* block, TimeClock* clock);

struct InstanceContext;
// Whether `instance` may ride on the block's owner: the block's rider id (+128) against the low 15
// bits of the instance's object id, else its class mask (+112) against the instance's class bits.
// Also known as `RiderQualifies`.
bool FUN_00236a48(MotionBlock* block, InstanceContext* instance);
// Attaches `rider` to the block's owner and sends it the block's message (+124) when it has one.
// Also known as `AttachRider`.
void FUN_002368b0(MotionBlock* block, InstanceContext* rider);
