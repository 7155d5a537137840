// The rows of the game's mods page: the registry's mods whose switch takes effect at once (the
// built-ins; disc mods take effect only when the disc volume is made at start-up, so they never
// appear), in registration order. Built afresh from the registry on every call. Game thread only.
#pragma once

#include <cstdint>
#include <string>

namespace qr::mods::page {

inline constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

uint32_t Count();
// The registry index of the row, or kNoEntry.
uint32_t Entry(uint32_t row);
// The row's mod is on; false out of range.
bool Shown(uint32_t row);
// Switches the row's mod with SetEnabled(index, on, persist true); nothing out of range.
void Choose(uint32_t row, bool on);
// The row's mod's name; "" out of range.
std::string Label(uint32_t row);

}  // namespace qr::mods::page
