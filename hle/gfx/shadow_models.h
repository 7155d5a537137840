// The shadow-model store: the stencil shadows' decoded shadow packets, keyed by the model id of
// the model store (model_parts.h). The model store's release and replay clear it with their own.
// Game thread.
//
// The store comes with the stencil shadows; until then it holds nothing (shadow_models_pending.cpp)
// and these find nothing to remove.
#pragma once

#include <cstdint>
#include <memory>

#include "hle/gfx/build_pool.h"

namespace qr::gfx {

// Removes the model's entry without destroying it (null when there is none): the caller retires it
// until the frames that may still read it are gone.
std::unique_ptr<RetiredStorage> TakeShadowModel(uint32_t model);
// Removes and destroys the model's entry.
void EraseShadowModel(uint32_t model);
// Empties the store.
void ClearShadowModels();

}  // namespace qr::gfx
