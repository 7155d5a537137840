#pragma once
// The host functions behind the game's mods page (orve_system_mod_* and
// orve_system_set_mod_enabled). A mod number is a row of the mods page (page.h), read as a signed
// 32-bit value, as are row numbers and capacities. Text answers go into a guest buffer only when
// the capacity is above 0 and the whole buffer lies inside guest memory: at most capacity - 1
// bytes of the text and a 0 byte after them, no other byte touched. Out-of-range numbers, missing
// functions and buffers outside guest memory give the neutral answer (0, 1 for the switch
// question, nothing written); the refused buffers are counted. Game thread only.

#include <cstdint>

namespace qr {

// Calls the menu_build hooks of the mods that are on, then answers the number of page rows.
uint32_t orve_system_mod_count();
void orve_system_mod_label(uint32_t mod, uint32_t buffer, uint32_t capacity);
uint32_t orve_system_mod_enabled(uint32_t mod);
uint32_t orve_system_mod_has_switch(uint32_t mod);
// Switches the row's mod and writes its setting (SetEnabled with persist).
void orve_system_set_mod_enabled(uint32_t mod, uint32_t on);
uint32_t orve_system_mod_page_rows(uint32_t mod);
void orve_system_mod_page_label(uint32_t mod, uint32_t buffer, uint32_t capacity);
void orve_system_mod_page_row_label(uint32_t mod, uint32_t row, uint32_t buffer, uint32_t capacity);
// The mod's row_chosen with the warp target reset first; logs the chosen row. 0 (None) for a mod
// that is off or has no row_chosen.
uint32_t orve_system_mod_page_row_chosen(uint32_t mod, uint32_t row);
// The latest warp target's chunk name into the buffer, and its start point as a u32 at
// `start_point` when those 4 bytes lie inside guest memory.
void orve_system_mod_warp_target(uint32_t buffer, uint32_t capacity, uint32_t start_point);

// Text buffers and start-point words refused because they lay outside guest memory.
uint64_t ModImportRefusals();
// Resets the latest warp target to an empty chunk and start point 6. Tests only.
void ResetModWarpTargetForTest();

}  // namespace qr
