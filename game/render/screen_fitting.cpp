// FitPlaceToScreen and FitSizeToScreen (render_view.h).
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"

namespace {

// The host's aspect when the widescreen flag is set, else 0.
f32 HostAspect() {
  return qr::guest::WidescreenOn() != 0 ? Platform::Graphics::WidescreenAspect() : 0.0f;
}

// What widths given for 4:3 are divided by: the aspect over 4:3, or 4:3 with the flag and no host
// aspect, else 1.
f32 WidthDivisor(f32 aspect) {
  if (aspect > 0.0f) return aspect * 0.75f;
  return qr::guest::WidescreenOn() != 0 ? f32{kAspect4x3} : 1.0f;
}

void ToPixels(Vector2* v) {
  v->x = v->x * static_cast<f32>(qr::guest::FitScreenWidth());
  v->y = v->y * static_cast<f32>(qr::guest::FitScreenHeight());
}

}  // namespace

f32 CurrentAspect() {
  f32 a = 0.0f;
  f32 fallback = kAspect4x3;
  if (qr::guest::WidescreenOn() != 0) {
    a = Platform::Graphics::WidescreenAspect();
    if (qr::guest::WidescreenOn() != 0) fallback = kAspect16x9;
  }
  return a > 0.0f ? a : fallback;
}

void FitPlaceToScreen(bool to_pixels, const f32* anchor, Vector2* point) {
  const f32 b = *anchor;
  const f32 a = HostAspect();
  const f32 wide = kAspect16x9;
  const f32 c = a > wide ? wide / a * (b - 0.5f) + 0.5f : b;
  point->x = c + (point->x - b) / WidthDivisor(a);
  if (to_pixels) ToPixels(point);
}
QR_RETAIL_PORT(0x001A0730, FitPlaceToScreen);

void FitSizeToScreen(bool to_pixels, Vector2* size) {
  size->x = size->x / WidthDivisor(HostAspect());
  if (to_pixels) ToPixels(size);
}
QR_RETAIL_PORT(0x001A07C0, FitSizeToScreen);
