#include "game/instances/agent_status.h"

#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kStatusRecord = 16;     // agent word: address of its flag record
constexpr u32 kStatusFlags = 16;      // flag record word
constexpr u32 kInvincible = 1u << 10;
constexpr u32 kStateWord = 112;       // agent word: bits 4-7 the invincibility state
constexpr u32 kStateField = 0xF0u;
constexpr u32 kStateStarted = 0x10u;
constexpr u32 kDuration = 120;        // agent s32: the invincibility's length in clock ticks

}  // namespace

void FUN_0013f9a0(u32 agent, u32 kind) {
  if (agent == 0) return;
  const u32 record = *GuestPointer<u32>(agent + kStatusRecord);
  if (record == 0) return;
  u32* flags = GuestPointer<u32>(record + kStatusFlags);
  if ((*flags & kInvincible) != 0) return;
  *flags |= kInvincible;
  u32* state = GuestPointer<u32>(agent + kStateWord);
  *state = (*state & ~kStateField) | kStateStarted;
  if (kind > 1) return;
  const f32 seconds = kind == 1 ? 8.0f : 2.0f;
  *GuestPointer<s32>(agent + kDuration) = FloatToInt(seconds * qr::guest::TicksToTime());
}

QR_RETAIL_PORT(0x0013F9A0, FUN_0013f9a0);
