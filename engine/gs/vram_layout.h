// `VramLayout`: addresses of buffers that a caller knows about in the GS local memory (the scene
// accumulation buffer, a movie blit, fog lanes, the scanout buffer, pages readers need, and the
// CLUTs exempt from healing). 0 means "not set" for every value. A plain record with queries.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo::gs {

struct VramLayout {
  uint32_t scene_accum_base = 0;
  uint32_t movie_blit_first = 0;
  uint32_t movie_blit_second = 0;
  uint32_t reserved = 0;  // only Empty looks at it
  uint32_t fog_lane_a = 0;
  uint32_t fog_lane_b = 0;
  uint32_t scanout_base = 0;
  uint32_t scanout_width = 0;
  uint8_t scanout_mode = 0;
  std::vector<uint16_t> reader_band_pages;
  uint32_t heal_exempt_low = 0;
  uint32_t heal_exempt_high = 0;  // 0 turns the exemption off
  uint32_t heal_exempt_mask = 0;
  uint32_t heal_exempt_value = 0;

  bool Empty() const;
  bool IsSceneAccum(uint32_t base) const;
  bool IsFogLane(uint32_t base) const;
  bool IsFmvBlitSignature(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) const;
  bool IsNativeScanout(uint32_t base, uint32_t width, uint8_t mode) const;
  bool IsClutHealExempt(uint32_t key) const;
  bool IsReaderBandPage(uint32_t page) const;
};

}  // namespace orvo::gs
