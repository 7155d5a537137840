// Stand-ins of the graphics services until they are built: no draw device unless a test gives one.
#include "hle/gfx/movie_graphics.h"

namespace qr::gfx {

static MovieGraphics* g_graphics = nullptr;  // the device a test gave

void SetMovieGraphicsForTesting(MovieGraphics* graphics) { g_graphics = graphics; }

}  // namespace qr::gfx

// The device pointer is the test's graphics object itself; nothing else makes one.
orve_draw* qr_graphics_device() { return reinterpret_cast<orve_draw*>(qr::gfx::g_graphics); }

void qr_graphics_on_render(void (*function)(void*), void* data) {
  if (function != nullptr) function(data);
}

void qr_graphics_record_movie_quad(uint32_t texture, float left, float top, float right,
                                   float bottom, float u_left, float v_top, float u_right,
                                   float v_bottom) {
  if (qr::gfx::g_graphics == nullptr) return;
  const float screen[4] = {left, top, right, bottom}, uv[4] = {u_left, v_top, u_right, v_bottom};
  qr::gfx::g_graphics->RecordMovieQuad(texture, screen, uv);
}

namespace {
qr::gfx::MovieGraphics* Graphics(orve_draw* device) {
  return reinterpret_cast<qr::gfx::MovieGraphics*>(device);
}
}  // namespace

uint32_t orve_draw_texture_create(orve_draw* device, int32_t width, int32_t height,
                                  const uint8_t* pixels) {
  if (device == nullptr || width < 1 || width > 4096 || height < 1 || height > 4096) return 0;
  return Graphics(device)->TextureCreate(width, height, pixels);
}

uint32_t orve_draw_texture_upload(orve_draw* device, uint32_t texture, int32_t x, int32_t y,
                                  int32_t width, int32_t height, const uint8_t* pixels,
                                  int32_t stride) {
  if (device == nullptr || pixels == nullptr || width < 1 || height < 1) return 0;
  return Graphics(device)->TextureUpload(texture, x, y, width, height, pixels, stride) ? 1 : 0;
}

void orve_draw_texture_destroy(orve_draw* device, uint32_t texture) {
  if (device != nullptr) Graphics(device)->TextureDestroy(texture);
}
