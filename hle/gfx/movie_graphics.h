// What the movie player asks of the draw device and the renderer front: a draw device with RGBA
// textures, a way to run work on the render thread, and the movie quad of the frame being built.
// Those services are not built yet: graphics_pending.cpp answers "no draw device" (so nothing is
// uploaded and no quad is recorded), runs render jobs at once, and lets a test put a recording
// device in place. Game thread.
#pragma once

#include <cstdint>

// The draw device; opaque to its users.
struct orve_draw;

// The draw device, or null when there is none.
orve_draw* qr_graphics_device();
// Runs function(data) on the render thread and returns once it has run (at once here).
void qr_graphics_on_render(void (*function)(void*), void* data);
// Records the movie picture as one opaque textured quad in the last draw bucket of the frame.
void qr_graphics_record_movie_quad(uint32_t texture, float left, float top, float right,
                                   float bottom, float u_left, float v_top, float u_right,
                                   float v_bottom);
// An RGBA texture (pixels may be null); 0 when the size lies outside 1 to 4,096 or no device.
uint32_t orve_draw_texture_create(orve_draw* device, int32_t width, int32_t height,
                                  const uint8_t* pixels);
// Non-zero on success; a stride of 0 means width x 4.
uint32_t orve_draw_texture_upload(orve_draw* device, uint32_t texture, int32_t x, int32_t y,
                                  int32_t width, int32_t height, const uint8_t* pixels,
                                  int32_t stride);
void orve_draw_texture_destroy(orve_draw* device, uint32_t texture);

namespace qr::gfx {

// A device a test puts in place of the missing one (the kit's recording device).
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
