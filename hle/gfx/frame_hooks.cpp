/*
 * Answers camera queries with an empty camera and word zero, skipping null pointers.
 */
#include "hle/gfx/frame_hooks.h"

namespace qr::gfx {

void CurrentCamera(orvo::orve::InterpCamera* camera, uint32_t* word) {
  if (camera != nullptr) *camera = {};
  if (word != nullptr) *word = 0;
}

void ResetDrawOrdinals() {}

}  // namespace qr::gfx
