// The game flow's hooks for the host's harness: the test requests taken while the game is
// Playing, and the per-frame record the render step keeps (frame count, random state, game-flow
// state changes) for memory dumps and savestates. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Carries out every test request the host has queued (teleport, message, counter, instance counter,
// hit points) against `progress` (the game controller's progress record, controller +1280); the
// flow step calls it in Playing before the state's handler. Answers the host's last answer (0).
s32 ApplyTestRequests(u8* progress);

// The per-frame record DebugFrameRendered keeps (game/flow/frame_hooks.h).
inline constexpr u32 kRandomRingSize = 4096;
inline constexpr u32 kStateLogSize = 64;
struct DebugFrameRecord {
  u32 frame;                         // frames rendered
  u32 random[kRandomRingSize];       // the C library's random state of frame n at n mod 4,096
  u32 state_log[kStateLogSize];      // (frame << 8) | game-flow state, at each change
  u32 state_log_count;
};
DebugFrameRecord& DebugFrames();
