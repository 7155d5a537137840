#include "hle/gfx/frame_hooks.h"

#include <algorithm>
#include <mutex>

namespace qr::gfx {

void PrepareShadowRegions(orve_draw*, Bucket*) {}
void SetShadowPassRegion(orve_draw*, const Draw&) {}

void SkyBeginPicture() {}
void SkyCheckRow0(const Draw* const*, uint32_t) {}
bool SkyHeld(uint32_t) { return false; }
bool SkyFlushBefore(const Draw&) { return false; }
void SkyFlush(orve_draw*, int) {}
bool SkyStillHeld() { return false; }

namespace {
std::mutex g_sky_mutex;
SkyStatistics g_sky;  // nothing counts until the sky is held back
}  // namespace

SkyStatistics TakeSkyStatistics() {
  std::lock_guard<std::mutex> lock(g_sky_mutex);
  const SkyStatistics taken = g_sky;
  g_sky = SkyStatistics{};
  return taken;
}

const char* SkyFlushReasonText(int reason) {
  static const char* const kTexts[kSkyFlushReasons] = {
      "the frame's end",      "a screen copy",     "a stencil draw",
      "a depth-only draw",    "a blended draw",    "another depth test",
      "no depth write",       "an alpha test writing its failures",
      "a destination alpha test", "a skin",        "a mesh not wholly in front",
      "a depth near the far value"};
  return kTexts[std::clamp(reason, 0, kSkyFlushReasons - 1)];
}

}  // namespace qr::gfx
