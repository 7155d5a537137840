// PadInstanceMover: moves and turns one placed instance from a pad's bound actions (two axes
// slide it sideways and up, two pressures push it forward or back, two axes turn it). Nothing is
// drawn; the class is reached through its class table only. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct GamePad;
struct InstanceContext;

struct PadInstanceMover {
  u32 bindings;  // ButtonBindings read for the pad
  u32 instance;  // InstanceContext moved
  u32 table;     // class table

  // Moves and turns the instance for one frame of `dt` seconds. `pad` is the guest address of the
  // GamePad whose bound actions are read.
  static void Frame(PadInstanceMover* mover, s32 pad, f32 dt);
  // Moves the instance by amount x dt x axis (3 x f32).
  static void MoveAlong(PadInstanceMover* mover, const f32* axis, f32 amount, f32 dt);
  // Class word again, the instance context's slot 4 with the flags; bit 0 frees the mover.
  static void Destroy(PadInstanceMover* mover, u32 flags);
  static void BaseDestroy(PadInstanceMover* mover, u32 flags);
};
static_assert(offsetof(PadInstanceMover, table) == 8);
static_assert(sizeof(PadInstanceMover) == 12);

// The bound entries the mover reads: pressures 0 and 1 (forward, back), axes 9 and 10 (sideways,
// up), axes 6 and 7 (pitch, yaw, in radians).
namespace mover_binding {
inline constexpr u32 kForward = 0;
inline constexpr u32 kBackward = 1;
inline constexpr u32 kPitch = 6;
inline constexpr u32 kYaw = 7;
inline constexpr u32 kSideways = 9;
inline constexpr u32 kUp = 10;
}  // namespace mover_binding
