/*
 * Unpacks the game's flow states from one 64-bit word in guest memory and gives state numbers
 * printable names. The context pointer is followed afresh on each call and nothing is kept, so a
 * caller that wants changes must compare readings itself.
 */
#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "hle/diag/harness.h"
#include "hle/module/guest_memory.h"

namespace qr::harness {

bool ReadGameState(uint32_t* state, uint32_t* second, uint32_t* third) {
  const uint8_t* p = qr::GuestRange(guest::kGameContext, 4);
  if (!p) return false;
  const uint32_t context = orvo::bytes::Load32(p);
  // The upper bound keeps context + 8 from wrapping past 2^32 into low memory.
  if (context == 0 || context > UINT32_MAX - 8) return false;
  const uint8_t* w = qr::GuestRange(context + 8, 8);
  if (!w) return false;
  const uint64_t word = orvo::bytes::Load64(w);
  if (state) *state = uint32_t(word >> 44) & 0x3F;
  if (second) *second = uint32_t(word >> 38) & 0x3F;
  if (third) *third = uint32_t(word >> 50) & 0x3F;
  return true;
}

const char* StateName(uint32_t state) {
  static const char* const kNames[] = {
      "WaitingForLoader", "Starting",    "WaitingForPad", "CheckingCard",    "MallowbyLogo",
      "QuorrelLogo",      "LoadingTitle", "Title",        "MainMenu",        "LoadingLevel",
      "NewGame",          "StartingPlay", "Playing",      "Watching",        "Movie",
      "Paused",           "Gallery",      "Waiting",      "GameOver",        "Credits",
      "RestartingTitle",  "FadingOut",    "Restarting",   "?23",             "NoState",
  };
  // A six-bit state can reach 63, beyond the table's end.
  return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "?";
}

}  // namespace qr::harness
