// The key evaluation of cutscene track playback: a cursor (`AnimationData`) pointed at a frame of a
// track's key block, the channels read from it (constant or interpolated, angles the short way
// round), and the switch and cut rules of the players. Key blocks come from disc or mods: rows
// past the block are clamped to its last row, a block without keys is never read, and no channel
// is read outside its block. Game fiber only.
#pragma once

#include "game/animation/animation_data.h"
#include "game/platform/module.h"

inline constexpr u32 kCutsceneFinish = 0xFFFF;  // the frame that plays the end blocks
inline constexpr f32 kRadiansToAngle = 10430.378f;

// Points `cursor` over `info` at frame f and f + 1 (the finish: row 0 twice), values of
// `value_bytes` (4 float, 2 16-bit fixed point). False, the cursor's key words 0, when the block
// has no keys.
bool PointCutsceneCursor(AnimationData* cursor, const AnimationDataInformation* info, u32 f,
                         u32 value_bytes);

// Reads the channels of a pointed cursor's first group, in channel order.
class CutsceneChannels {
 public:
  CutsceneChannels(const AnimationData* cursor, f32 fraction, u32 value_bytes);
  // The next channel: its constant, or row B x fraction + row A x (1 - fraction); 0 past the block.
  f32 Value();
  // The next channel as an angle in 16-bit units (65,536 a turn): radians converted and truncated,
  // row A brought within half a turn of row B, interpolated and truncated.
  s32 Angle();

 private:
  bool Pair(f32* a, f32* b);
  f32 At(u32 address) const;
  u32 end_ = 0;  // the block's end, 0 for none
  u32 mask_ = 0;
  u32 channel_ = 0;
  u32 constant_ = 0, row_a_ = 0, row_b_ = 0;
  u32 value_bytes_;
  f32 fraction_;
};

// A switch channel: above 0.5 sets `bit` in `flags`, below 0.5 clears it, exactly 0.5 keeps it.
u32 ApplyCutsceneSwitch(u32 flags, f32 value, u32 bit);
// The cut channel's rule: a positive value cuts once (answers true and sets `*cut`) until the
// channel has been 0 or below for a frame (which clears `*cut`).
bool CutsceneCuts(u8* cut, f32 value);
