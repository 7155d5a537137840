#include "hle/module/guest_memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hle/module/game_fiber.h"
#include "hle/module/guard_pages.h"

extern "C" {
GameModuleEnv* qr_diag_env = nullptr;

GameModule* qr_env_instance(GameModuleEnv* env) { return env->instance; }
wasm_rt_memory_t* qr_env_memory(GameModuleEnv* env) { return &env->memory; }
// The module's memory import.
wasm_rt_memory_t* Z_envZ_memory(struct Z_env_instance_t* env) { return &env->memory; }
}

bool GameModule::Global(const char* name, uint32_t* value) const {
  for (uint32_t i = 0; i < desc->global_count; ++i) {
    if (std::strcmp(desc->globals[i].name, name) == 0) {
      std::memcpy(value, static_cast<const char*>(instance) + desc->globals[i].offset, 4);
      return true;
    }
  }
  return false;
}

bool GameModule::SetGlobal(const char* name, uint32_t value) {
  for (uint32_t i = 0; i < desc->global_count; ++i) {
    if (std::strcmp(desc->globals[i].name, name) == 0) {
      std::memcpy(static_cast<char*>(instance) + desc->globals[i].offset, &value, 4);
      return true;
    }
  }
  return false;
}

namespace qr {
namespace {
GameModuleEnv g_env;
int g_exit_status = -1;
void (*g_before_process_exit)() = nullptr;

void CallModuleEntry(GameModule* module, uint32_t) { module->desc->entry(module->instance); }
}  // namespace

GameModuleEnv& Env() { return g_env; }

void BindMainMemory(GameModuleEnv& env, MainMemory& memory) {
  env.main = &memory;
  env.memory.data = memory.begin();
  env.memory_end = memory.end();
  env.page_size = 65536;
  env.memory.pages = 512;
  env.memory.max_pages = 512;
  env.memory.size = MainMemory::kSize;
  if (guard::kEnabled && memory.guarded()) guard::Watch(memory.end(), memory.guard_end());
}

namespace {
// The first instance record lives in the executable's own storage when it fits: its address is then
// the same in every process of this build run without address-space randomisation, as a savestate's
// game stack, which holds it, needs. Later or larger ones go on the heap. Either is aligned as the
// call context of module functions needs (module_abi.h).
constexpr size_t kInstanceStore = 16384;
alignas(QR_INSTANCE_ALIGN) unsigned char g_instance_store[kInstanceStore];
bool g_instance_store_used = false;
}  // namespace

static_assert(MainMemory::kModuleBase == QR_GUEST_BASE, "the module's memory base is one address");

void InstantiateModule(const QrModuleDesc& desc, GameModuleEnv& env, GameModule& module) {
  // Unchecked module accesses are safe only over a memory followed by its guard pages.
  // Its address sums past 2^32 read the memory's mirror (MainMemory::kMirror).
  if (guard::kEnabled && (env.main == nullptr || !env.main->guarded() ||
                          env.memory.data != env.main->begin() ||
                          (env.main->at_module_base() && !env.main->mirrored()))) {
    std::fputs("[quillrun] fatal: the game module needs a bound guest memory with guard pages "
               "and its mirror\n",
               stderr);
    std::abort();
  }
  // Module code addresses its memory at the constant base.
  if (env.main == nullptr || !env.main->at_module_base() || env.memory.data != env.main->begin()) {
    std::fprintf(stderr,
                 "[quillrun] fatal: the game module needs its guest memory at 0x%llx (another "
                 "guest memory holds that address, or none is bound)\n",
                 static_cast<unsigned long long>(QR_GUEST_BASE));
    std::abort();
  }
  if (!wasm_rt_is_initialized()) wasm_rt_init();
  desc.init_module();
  module.desc = &desc;
  module.env = &env;
  if (!g_instance_store_used && desc.instance_size <= kInstanceStore) {
    g_instance_store_used = true;
    module.instance = g_instance_store;
  } else {
    module.instance = ::operator new(desc.instance_size, std::align_val_t(QR_INSTANCE_ALIGN));
  }
  std::memset(module.instance, 0, desc.instance_size);
  module.entry = desc.entry != nullptr ? CallModuleEntry : nullptr;
  module.entry_argument = 0;
  desc.instantiate(module.instance, &env);
  if (desc.call_ctors != nullptr) desc.call_ctors(module.instance);
  env.instance = &module;
  qr_diag_env = &env;
}

void InstallClassTables(GameModule& module) {
  if (module.desc != nullptr && module.desc->install_class_tables != nullptr) {
    module.desc->install_class_tables(module.instance);
  }
}

void FreeModule(GameModule& module) {
  if (module.instance == nullptr) return;
  module.desc->free_instance(module.instance);
  if (module.instance == g_instance_store) g_instance_store_used = false;
  else ::operator delete(module.instance, std::align_val_t(QR_INSTANCE_ALIGN));
  module.instance = nullptr;
  if (module.env != nullptr && module.env->instance == &module) module.env->instance = nullptr;
}

uint8_t* GuestMemory() { return g_env.main != nullptr ? g_env.memory.data : nullptr; }

uint64_t GuestMemorySize() { return g_env.main != nullptr ? g_env.memory.size : 0; }

const char* GuestString(uint32_t address, uint64_t max_length) {
  uint8_t* base = GuestMemory();
  uint64_t size = GuestMemorySize();
  if (base == nullptr || address >= size || max_length == 0) return nullptr;
  uint64_t span = size - address < max_length ? size - address : max_length;
  const void* nul = std::memchr(base + address, 0, span);
  return nul != nullptr ? reinterpret_cast<const char*>(base + address) : nullptr;
}

uint8_t* GuestRange(uint32_t address, uint64_t length) {
  uint8_t* base = GuestMemory();
  if (base == nullptr || uint64_t(address) + length > GuestMemorySize()) return nullptr;
  return base + address;
}

void RequestExit(int status) {
  g_exit_status = status;
  game::ExitFromGame(status);
  // Off the game fiber there is no run loop to return to.
  if (g_before_process_exit != nullptr) g_before_process_exit();
  std::fflush(nullptr);
  std::exit(status);
}

void SetBeforeProcessExit(void (*hook)()) { g_before_process_exit = hook; }

int ExitStatus() { return g_exit_status; }
void SetExitStatus(int status) { g_exit_status = status; }

}  // namespace qr
