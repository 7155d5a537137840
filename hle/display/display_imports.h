// The game's display page imports (orve_graphics_display_setting_* and the widescreen aspect):
// rows, choices and buffer sizes cross as signed 32-bit values; a negative row or choice reads
// "" or 0 and changes nothing. Labels go into a guest buffer only when it lies whole inside guest
// memory: at most size - 1 bytes and a NUL. Game thread only.
#pragma once

#include <cstdint>

namespace qr {

uint32_t orve_graphics_display_setting_count();
uint32_t orve_graphics_display_setting_choices(uint32_t row);
void orve_graphics_display_setting_label(uint32_t row, uint32_t buffer, uint32_t size);
void orve_graphics_display_setting_choice_label(uint32_t row, uint32_t choice, uint32_t buffer,
                                                uint32_t size);
// Stamps the page as read.
uint32_t orve_graphics_display_setting_value(uint32_t row);
void orve_graphics_set_display_setting(uint32_t row, uint32_t choice);
float orve_graphics_widescreen_aspect();

}  // namespace qr
