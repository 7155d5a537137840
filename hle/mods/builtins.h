#pragma once
// The built-in mods' registrations, called in this order by RegisterBuiltins (registry.h):
// level_select (no switch: on for the session once its list opens), speedrun and infinite_lives.
// Each registers its Mod with the id, name and version of its manifest row (manifests.h).
// level_select and infinite_lives are tweaks.cpp, speedrun is speedrun.cpp.

namespace qr::mods {

void RegisterLevelSelect();
void RegisterSpeedrun();
void RegisterInfiniteLives();

}  // namespace qr::mods
