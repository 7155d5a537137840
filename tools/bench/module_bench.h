// A benchmark's game module: instantiated over a fresh MainMemory with its class tables installed,
// its entry run under the game thread's rounding toward zero.
#pragma once

#include <cfenv>
#include <cstdint>

#include "hle/module/guest_memory.h"

namespace qr::bench {

class ModuleBench {
 public:
  ModuleBench() {
    static MainMemory memory;
    memory.Clear();
    qr::BindMainMemory(qr::Env(), memory);
    qr::InstantiateModule(qr_game_module, qr::Env(), module_);
    qr::InstallClassTables(module_);
    mode_ = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
  }
  ~ModuleBench() {
    std::fesetround(mode_);
    qr::FreeModule(module_);
  }
  void RunEntry() { module_.entry(&module_, 0); }
  // Runs another export of the module: its generated function (extern "C" void
  // Z_gameZ_<name>(void* instance)).
  void Run(void (*exported)(void*)) { exported(module_.instance); }
  // The module instance, for an export that takes arguments (Z_gameZ_<name>(instance, ...)).
  void* Instance() { return module_.instance; }
  // The same for an export that answers a word.
  uint32_t Answer(uint32_t (*exported)(void*)) { return exported(module_.instance); }

 private:
  GameModule module_;
  int mode_ = 0;
};

}  // namespace qr::bench
