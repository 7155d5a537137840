// What the movie player asks of the graphics services: the draw device, work on the render thread
// and the movie quad of the frame being built (the C surface of host_hooks.h), and the device's
// texture calls as the player makes them. A test may put a recording device in place of the draw
// device; the texture calls and the movie quad then reach it instead. Game thread.
#pragma once

#include <cstdint>

#include "hle/gfx/host_hooks.h"

namespace qr::gfx {

// The draw device's texture calls as the movie player makes them (orve_draw_texture_create,
// _upload with rows of width x 4 bytes, _destroy).
uint32_t MovieTextureCreate(orve_draw* device, int32_t width, int32_t height);
bool MovieTextureUpload(orve_draw* device, uint32_t texture, int32_t width, int32_t height,
                        const uint8_t* rgba);
void MovieTextureDestroy(orve_draw* device, uint32_t texture);

// A recording device a test puts in place of the draw device.
class MovieGraphics {
 public:
  virtual ~MovieGraphics() = default;
  virtual uint32_t TextureCreate(int32_t width, int32_t height, const uint8_t* pixels) = 0;
  virtual bool TextureUpload(uint32_t texture, int32_t x, int32_t y, int32_t width,
                             int32_t height, const uint8_t* pixels, int32_t stride) = 0;
  virtual void TextureDestroy(uint32_t texture) = 0;
  virtual void RecordMovieQuad(uint32_t texture, const float screen[4], const float uv[4]) = 0;
};

// null puts the draw device back.
void SetMovieGraphicsForTesting(MovieGraphics* graphics);

}  // namespace qr::gfx
