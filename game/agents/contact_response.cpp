/*
 * Packs contact-response settings into a motion block held as an array of words, changing only the
 * bits or words that belong to the setting so that neighbouring fields keep their values.
 */
#include "game/agents/contact_response.h"

#include "game/platform/ports.h"

namespace {
constexpr u32 kVector = 19;
constexpr u32 kResponseWord = 23;
constexpr u32 kModeWord = 26;
}  // namespace

void SetContactResponseKind(u32* block, u32 kind, const u32* words) {
  switch (kind) {
    case 2:
    case 3:
      for (u32 i = 0; i < 4; ++i) block[kVector + i] = words[i];
      [[fallthrough]];
    case 1:
    case 7:
      block[kResponseWord] = (block[kResponseWord] & ~(0xFu << 6)) | ((kind & 0xFu) << 6);
      break;
    case 4:
    case 5:
    case 6:
      // These kinds accumulate: 4 and then 6 leaves bits 0 and 2 set, since nothing here clears
      // them.
      block[kResponseWord] |= 1u << (kind - 4);
      break;
    default:
      break;
  }
}

void SetContactResponseSelector(u32* block, u32 value) {
  block[kModeWord] = (block[kModeWord] & ~(7u << 28)) | ((value & 7u) << 28);
}

QR_RETAIL_PORT(0x0023F570, SetContactResponseKind);
QR_RETAIL_PORT(0x0023FA70, SetContactResponseSelector);
