// The renderer front's services to the movie player: the draw device (made on first need) and the
// movie quad in the last row; a test may put a recording device in their place.
#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/movie_graphics.h"

namespace qr::gfx {
static MovieGraphics* g_graphics = nullptr;  // the device a test gave

namespace {

// The test's device, when `device` is it.
MovieGraphics* Fake(orve_draw* device) {
  return g_graphics != nullptr && device == reinterpret_cast<orve_draw*>(g_graphics) ? g_graphics
                                                                                     : nullptr;
}

}  // namespace

void SetMovieGraphicsForTesting(MovieGraphics* graphics) { g_graphics = graphics; }

// The graphics savestate section is not built yet: nothing to register.
void RegisterGraphicsSection() {}

uint32_t MovieTextureCreate(orve_draw* device, int32_t width, int32_t height) {
  if (device == nullptr) return 0;
  if (MovieGraphics* fake = Fake(device)) {
    if (width < 1 || width > 4096 || height < 1 || height > 4096) return 0;
    return fake->TextureCreate(width, height, nullptr);
  }
  return orve_draw_texture_create(device, width, height, nullptr);
}

bool MovieTextureUpload(orve_draw* device, uint32_t texture, int32_t width, int32_t height,
                        const uint8_t* rgba) {
  if (device == nullptr || rgba == nullptr) return false;
  if (MovieGraphics* fake = Fake(device)) {
    return fake->TextureUpload(texture, 0, 0, width, height, rgba, 0);
  }
  return orve_draw_texture_upload(device, texture, 0, 0, width, height, rgba, 0) > 0;
}

void MovieTextureDestroy(orve_draw* device, uint32_t texture) {
  if (device == nullptr) return;
  if (MovieGraphics* fake = Fake(device)) return fake->TextureDestroy(texture);
  orve_draw_texture_destroy(device, texture);
}

}  // namespace qr::gfx

orve_draw* qr_graphics_device() {
  if (qr::gfx::g_graphics != nullptr) return reinterpret_cast<orve_draw*>(qr::gfx::g_graphics);
  return qr::gfx::EnsureDevice() ? qr::gfx::State().device : nullptr;
}

void qr_graphics_on_render(void (*function)(void*), void* data) {
  if (function != nullptr) qr::gfx::OnRender([function, data] { function(data); });
}

void qr_graphics_post_render(void (*function)(void*), void* data) {
  if (function != nullptr) qr::gfx::PostRender([function, data] { function(data); });
}

void qr_graphics_record_movie_quad(uint32_t texture, float left, float top, float right,
                                   float bottom, float u_left, float v_top, float u_right,
                                   float v_bottom) {
  const float screen[4] = {left, top, right, bottom}, uv[4] = {u_left, v_top, u_right, v_bottom};
  if (qr::gfx::g_graphics != nullptr) return qr::gfx::g_graphics->RecordMovieQuad(texture, screen, uv);
  qr::gfx::RecordMovieQuad(qr::gfx::State().rows, texture, screen, uv);
  qr::gfx::Front().movie_picture = true;
}
