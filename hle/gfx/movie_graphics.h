// What the movie player asks of the graphics services: the draw device (engine/gl/orve_draw.h),
// a way to run work on the render thread, and the movie quad of the frame being built. Making the
// device is not built yet: graphics_pending.cpp answers "no draw device" (so nothing is uploaded
// and no quad is recorded). A test may put a recording device in place; the texture calls below
// then reach it instead of the GL device. Game thread. Render jobs go through the front's
// render-job queue (hle/gfx/gfx.h).
#pragma once

#include <cstdint>

struct orve_draw;

// The draw device, or null when there is none.
orve_draw* qr_graphics_device();
// Runs function(data) on the render thread and returns once it has run (inline without one).
void qr_graphics_on_render(void (*function)(void*), void* data);
// Queues function(data) for the render thread and returns at once (inline without one).
void qr_graphics_post_render(void (*function)(void*), void* data);
// Records the movie picture as one opaque textured quad in the last draw bucket of the frame.
void qr_graphics_record_movie_quad(uint32_t texture, float left, float top, float right,
                                   float bottom, float u_left, float v_top, float u_right,
                                   float v_bottom);

namespace qr::gfx {

// The draw device's texture calls as the movie player makes them (orve_draw_texture_create,
// _upload with rows of width x 4 bytes, _destroy).
uint32_t MovieTextureCreate(orve_draw* device, int32_t width, int32_t height);
bool MovieTextureUpload(orve_draw* device, uint32_t texture, int32_t width, int32_t height,
                        const uint8_t* rgba);
void MovieTextureDestroy(orve_draw* device, uint32_t texture);

// A device a test puts in place of the missing one.
class MovieGraphics {
 public:
  virtual ~MovieGraphics() = default;
  virtual uint32_t TextureCreate(int32_t width, int32_t height, const uint8_t* pixels) = 0;
  virtual bool TextureUpload(uint32_t texture, int32_t x, int32_t y, int32_t width,
                             int32_t height, const uint8_t* pixels, int32_t stride) = 0;
  virtual void TextureDestroy(uint32_t texture) = 0;
  virtual void RecordMovieQuad(uint32_t texture, const float screen[4], const float uv[4]) = 0;
};

// null puts "no draw device" back.
void SetMovieGraphicsForTesting(MovieGraphics* graphics);

}  // namespace qr::gfx
