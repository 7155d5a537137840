// The words of a behaviour runner (96 bytes, one per occupied runner slot of an agent) that the
// motion steps read. The runner's own code is the script system's. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ControlPacket;
struct GameNode;

struct BehaviourRunner {
  u32 flags;
  GameNode* agent;          // the agent node that owns the runner
  ControlPacket* packet;    // current control packet, 0 none
  ControlPacket* previous;
  f32 arrival_distance;     // squared; 0 = none
  u32 words_14[14];
  s32 catch_up;             // bit 31: replay skipped frames; bits 0-30 frames stepped
  u32 words_50[4];
};
static_assert(offsetof(BehaviourRunner, agent) == 4);
static_assert(offsetof(BehaviourRunner, packet) == 8);
static_assert(offsetof(BehaviourRunner, arrival_distance) == 16);
static_assert(offsetof(BehaviourRunner, catch_up) == 76);
static_assert(sizeof(BehaviourRunner) == 96);

// Bits of a control packet's mode word read by the motion steps.
inline constexpr u32 kPacketMotionKindShift = 3;
inline constexpr u32 kPacketMotionKindMask = 0xFu << kPacketMotionKindShift;
inline constexpr u32 kPacketEaseMask = 0x1800u;    // 0x1000: eased (3t² - 2t³)
inline constexpr u32 kPacketEased = 0x1000u;
inline constexpr u32 kPacketTranslates = 1u << 13;
