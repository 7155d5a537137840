// Guest memory: the 32 MiB MainMemory, the game module's import environment and instance, binding
// and instantiation, and the checked accessors through which host services reach guest data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ee/main_memory.h"
#include "hle/module/module_abi.h"

struct GameModule;

// The module's import environment (the generated code knows it as struct Z_env_instance_t).
struct Z_env_instance_t {
  GameModule* instance = nullptr;  // null until instantiation has finished
  wasm_rt_memory_t memory{};       // the descriptor the module's memory import resolves to
  uint8_t* memory_end = nullptr;   // host pointer one past the guest bytes
  uint32_t page_size = 0;
  MainMemory* main = nullptr;      // the MainMemory that was bound
};
using GameModuleEnv = Z_env_instance_t;

// A module instance as the host sees it: the generated instance behind the module's descriptor.
struct GameModule {
  const QrModuleDesc* desc = nullptr;
  void* instance = nullptr;  // the generated instance record
  GameModuleEnv* env = nullptr;
  // What the game fiber calls as the module's entry; the module's `entry` unless a test sets it.
  void (*entry)(GameModule* module, uint32_t argument) = nullptr;
  uint32_t entry_argument = 0;

  wasm_rt_funcref_table_t* table() const { return desc->table(instance); }
  // The value of the module's global `name` (exported globals and the stack pointer), or false.
  bool Global(const char* name, uint32_t* value) const;
  bool SetGlobal(const char* name, uint32_t value);
};

extern "C" {
GameModule* qr_env_instance(GameModuleEnv* env);
wasm_rt_memory_t* qr_env_memory(GameModuleEnv* env);
// The environment diagnostics and host callbacks use to reach the instance and memory.
extern GameModuleEnv* qr_diag_env;
}

namespace qr {

// The process's one module environment.
GameModuleEnv& Env();

// Records `memory` in `env` and points the memory descriptor at it (512 pages of 65,536 bytes).
void BindMainMemory(GameModuleEnv& env, MainMemory& memory);

// Instantiates `desc` against `env` (bound first): globals, table, data, the memory initialiser and
// the module's static constructors, all module code (a trap here with no landing aborts). Stores the
// instance in the environment and sets qr_diag_env.
void InstantiateModule(const QrModuleDesc& desc, GameModuleEnv& env, GameModule& module);
// Frees the instance's table and record; the environment forgets it.
void FreeModule(GameModule& module);
// Writes the module's ports into the retail class tables in guest memory (the module's
// qr_install_class_tables). Start-up runs it after the code-pointer patch and the vtable thunks;
// module tests after instantiation. A module without class tables does nothing.
void InstallClassTables(GameModule& module);

// Host pointer to guest address 0 of the process's environment; null before binding.
uint8_t* GuestMemory();
// Byte size of the bound memory; 0 before binding.
uint64_t GuestMemorySize();
// The NUL-terminated string at `address` within max_length bytes (and inside the memory), or null.
const char* GuestString(uint32_t address, uint64_t max_length);
// Host pointer to the guest range [address, address + length), or null when it does not fit.
uint8_t* GuestRange(uint32_t address, uint64_t length);

// Ends the game with `status`: stores it as the run's exit status and leaves the game fiber with
// reason stop; never returns (off the fiber the process exits with `status`, after the hook below).
[[noreturn]] void RequestExit(int status);
// Runs before RequestExit ends the process off the fiber, ahead of every exit handler: the drawing
// thread stops here, while the libraries it draws with are still whole (their static objects are
// destroyed by exit handlers registered after ours, which run first).
void SetBeforeProcessExit(void (*hook)());
// The exit status stored by RequestExit (or the run loop); -1 while none was stored.
int ExitStatus();
void SetExitStatus(int status);

}  // namespace qr
