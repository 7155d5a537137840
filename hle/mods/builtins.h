#pragma once
// The built-in mods' registrations, called in this order by RegisterBuiltins (registry.h):
// level_select (no switch: on for the session once its list opens), speedrun and infinite_lives.
// Each registers its Mod with the id, name and version of its manifest row (manifests.h).
//
// The built-ins' own behaviour (the level list, the run timer, the kept lives) is not built yet:
// pending.cpp registers each with its id, name, version and switch only, and says so once when
// one is switched on.

namespace qr::mods {

void RegisterLevelSelect();
void RegisterSpeedrun();
void RegisterInfiniteLives();

}  // namespace qr::mods
