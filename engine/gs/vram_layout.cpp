/*
 * Compares addresses, page numbers and keys with the fields of the record and changes nothing. The
 * field that marks a query's entry as set is tested for non-zero first, so an argument of 0 does
 * not match an unset entry.
 */
#include "engine/gs/vram_layout.h"

#include <algorithm>

namespace orvo::gs {

bool VramLayout::Empty() const {
  return scene_accum_base == 0 && movie_blit_first == 0 && movie_blit_second == 0 &&
         reserved == 0 && fog_lane_a == 0 && fog_lane_b == 0 && scanout_base == 0 &&
         scanout_width == 0 && reader_band_pages.empty() && heal_exempt_high == 0;
}

bool VramLayout::IsSceneAccum(uint32_t base) const {
  return scene_accum_base != 0 && scene_accum_base == base;
}

bool VramLayout::IsFogLane(uint32_t base) const {
  return (fog_lane_a != 0 && fog_lane_a == base) || (fog_lane_b != 0 && fog_lane_b == base);
}

bool VramLayout::IsFmvBlitSignature(uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                                    uint32_t e) const {
  return movie_blit_second != 0 && movie_blit_second == b && movie_blit_first == a && c == 0 &&
         d == 10 && e == 10;
}

// The width marks the entry as set, not the base, so a scanout buffer at base 0 can still match.
bool VramLayout::IsNativeScanout(uint32_t base, uint32_t width, uint8_t mode) const {
  return scanout_width != 0 && scanout_width == width && scanout_base == base &&
         scanout_mode == mode;
}

// Both range ends are inclusive. With range 0x100 to 0x1FF, mask 0x0F and value 0x04, key 0x134 is
// exempt and 0x135 is not.
bool VramLayout::IsClutHealExempt(uint32_t key) const {
  return heal_exempt_high != 0 && heal_exempt_low <= key && key <= heal_exempt_high &&
         (key & heal_exempt_mask) == heal_exempt_value;
}

bool VramLayout::IsReaderBandPage(uint32_t page) const {
  return std::find(reader_band_pages.begin(), reader_band_pages.end(), page) !=
         reader_band_pages.end();
}

}  // namespace orvo::gs
