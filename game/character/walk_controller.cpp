// The walking part. The state word keeps the walk state in bits 0-3 and a requested one in bits
// 4-7 (0 none), which the next walk step makes current, stamping its time (+12).
#include "game/character/walk_controller.h"

#include "game/character/character_blocks.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kBlendBits = 0x6F0;  // the pending state and the blend's two mode bits
constexpr u32 kTimedBlend = 0x490;  // pending 9, timed, speed mode
constexpr u32 kUntimedBlend = 0x90;

f32& Word(WalkController* w, u32 offset) { return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(w) + offset); }

}  // namespace

void FUN_00160420_n32(WalkController* w, s32 ticks, f32 start, f32 end) {
  Word(w, 88) = end;
  Word(w, 84) = start;
  *reinterpret_cast<s32*>(&w->words_8[0]) = ticks;
  w->state = (w->state & ~kBlendBits) | (ticks != 0 ? kTimedBlend : kUntimedBlend);
}

QR_RETAIL_PORT(0x00160420, FUN_00160420_n32);
