// The shadow-model store: the stencil shadows' decoded shadow packets, keyed by the model id of
// the model store (model_parts.h). Each model's entry holds one decoded mesh per part source (the
// packets the game handed over with the model) and a bit per source that it decoded; it is made
// when the model first casts a shadow. The model store's release and replay clear it with their
// own. Game thread; build jobs read an entry's meshes until the frame they were posted for is
// shown, so a released entry is retired, not destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"
#include "hle/gfx/build_pool.h"

namespace qr::gfx {

struct Model;

struct ShadowModel : RetiredStorage {
  std::vector<title::ShadowGeometry::Mesh> meshes;  // one per part source
  std::vector<uint8_t> decoded;                     // per source: 1 when its mesh decoded
  bool built = false;
};

// The model's entry, decoded from `model`'s part sources on first use (the first 8 refusals of
// the process are logged). Stays valid until the entry is taken or erased.
const ShadowModel& ShadowModelOf(uint32_t address, const Model& model);
// Removes the model's entry without destroying it (null when there is none): the caller retires it
// until the frames that may still read it are gone.
std::unique_ptr<RetiredStorage> TakeShadowModel(uint32_t model);
// Removes and destroys the model's entry.
void EraseShadowModel(uint32_t model);
// Empties the store.
void ClearShadowModels();

namespace testing {
// Empties the store and forgets the refusal lines printed.
void ResetShadowModels();
}  // namespace testing

}  // namespace qr::gfx
