#include "hle/gfx/frame_hooks.h"

namespace qr::gfx {

void CurrentCamera(orvo::orve::InterpCamera* camera, uint32_t* word) {
  if (camera != nullptr) *camera = {};
  if (word != nullptr) *word = 0;
}

void ResetDrawOrdinals() {}

void PrepareShadowRegions(orve_draw*, Bucket*) {}
void SetShadowPassRegion(orve_draw*, const Draw&) {}

void SkyBeginPicture() {}
void SkyCheckRow0(const Draw* const*, uint32_t) {}
bool SkyHeld(uint32_t) { return false; }
bool SkyFlushBefore(const Draw&) { return false; }
void SkyFlush(orve_draw*, int) {}
bool SkyStillHeld() { return false; }

}  // namespace qr::gfx
