// Stand-in of the shadow-model store until the stencil shadows are built: the store is empty.
#include "hle/gfx/shadow_models.h"

namespace qr::gfx {

std::unique_ptr<RetiredStorage> TakeShadowModel(uint32_t) { return nullptr; }
void EraseShadowModel(uint32_t) {}
void ClearShadowModels() {}

}  // namespace qr::gfx
