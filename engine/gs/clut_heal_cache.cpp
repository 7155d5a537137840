/*
 * Counts one palette's non-zero and high-alpha entries in a single pass, then restores, remembers
 * or ignores it.
 */
#include "engine/gs/clut_heal_cache.h"

namespace orvo::gs {

bool ClutHealCache::Heal(uint32_t key, Palette& palette, const VramLayout* layout) {
  if (layout != nullptr && layout->IsClutHealExempt(key)) return false;
  uint32_t nonzero = 0, high_alpha = 0;
  for (uint32_t colour : palette) {
    nonzero += colour != 0;
    // Alpha is the top byte: 0x64000000 counts, 0x63FFFFFF does not.
    high_alpha += colour > 0x63FFFFFF;
  }
  if (nonzero == 0) {
    auto it = palettes_.find(key);
    if (it == palettes_.end()) return false;
    palette = it->second;
    return true;
  }
  if (high_alpha >= kHighAlphaEntries) palettes_[key] = palette;
  return false;
}

}  // namespace orvo::gs
