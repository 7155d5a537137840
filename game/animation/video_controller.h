// The cutscene player's record (`VideoController`, 5,552 bytes; G_VideoController points to it).
// Other subsystems read its state, flags and camera words directly, so the offsets are fixed.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/matrix.h"
#include "game/platform/module.h"

struct InstanceContext;

inline constexpr u32 kCutsceneAgentsMax = 15;  // registered agents; the 16th entry is never used

struct VideoController {
  u32 given;             // the address given at construction
  u32 flags;             // 0x0002 placed, 0x0080 next loaded, 0x0100 loaded, 0x0200 start waits,
                         // 0x0400 cancelled, 0x0800 started, 0x1000 sound only, 0x2000 accepted
  s32 state;             // 0 idle, 1 queued, 2 loaded, 3 playing, 4 held, 5 ended
  s32 saved_state;
  s32 late;              // frames a start or the next piece has been waited for
  u32 object;            // GameObject of the queuing instance
  u32 director;          // InstanceContext that queued the object video
  u32 unused_1c;
  Matrix4x4 placement;   // the director's matrix at queuing time
  u32 owner;             // context under which model-only instances are made
  u32 clock;             // the driving TimeClock
  GameString skip_caption;
  GameString error_caption;
  s16 agent_ids[16];     // registered agents' OGI ids
  u32 agents[16];        // registered agents' contexts
  u16 agent_count;
  u8 clock_number;       // given to model-only instances
  u8 unused_e3;
  u8 rest[5552 - 228];   // camera state, track slots, pieces, times
};
static_assert(offsetof(VideoController, state) == 8);
static_assert(offsetof(VideoController, object) == 20);
static_assert(offsetof(VideoController, placement) == 32);
static_assert(offsetof(VideoController, owner) == 96);
static_assert(offsetof(VideoController, skip_caption) == 104);
static_assert(offsetof(VideoController, error_caption) == 116);
static_assert(offsetof(VideoController, agent_ids) == 128);
static_assert(offsetof(VideoController, agents) == 160);
static_assert(offsetof(VideoController, agent_count) == 224);
static_assert(offsetof(VideoController, clock_number) == 226);
static_assert(sizeof(VideoController) == 5552);
