// Stand-ins for the built-in mods whose behaviour is not built yet: each is registered under its
// manifest's id, name and version with its switch, and does nothing when switched on but say so,
// once.
#include <cstdio>
#include <memory>

#include "hle/mods/builtins.h"
#include "hle/mods/registry.h"

namespace qr::mods {
namespace {

void RegisterPending(const char* function, const char* id, const char* name, bool has_switch) {
  Mod mod;
  mod.id = id;
  mod.name = name;
  mod.version = "1.0.0";
  mod.has_switch = has_switch;
  auto said = std::make_shared<bool>(false);
  mod.on_switch = [function, said](bool on) {
    if (!on || *said) return;
    *said = true;
    std::fprintf(stderr, "[quillrun] %s: not built yet\n", function);
  };
  Register(mod);
}

}  // namespace

void RegisterLevelSelect() {
  RegisterPending("qr::mods::RegisterLevelSelect", "level_select", "level select", false);
}

void RegisterSpeedrun() {
  RegisterPending("qr::mods::RegisterSpeedrun", "speedrun", "speedrun mode", true);
}

void RegisterInfiniteLives() {
  RegisterPending("qr::mods::RegisterInfiniteLives", "infinite_lives", "infinite lives", true);
}

}  // namespace qr::mods
