// The title command tests' own import: the built-in infinite-lives tweak switched on or off for
// the running program, as the mods menu does (the built-ins registered on first use). Linked into
// every program of the test module's group.
#include <cstdint>

#include "hle/mods/registry.h"

extern "C" uint32_t Z_envZ_kit_set_infinite_lives(struct Z_env_instance_t*, uint32_t on) {
  if (qr::mods::IndexOf("infinite_lives") < 0) qr::mods::RegisterBuiltins();
  const int32_t index = qr::mods::IndexOf("infinite_lives");
  if (index < 0) return 0;
  qr::mods::SetEnabled(static_cast<uint32_t>(index), on != 0, false);
  return 1;
}
