// Textures of the draw device: handles from one atomic counter, RGBA8 surfaces with GS alpha
// turned into GPU alpha on upload, mip levels, byte counts for the memory census, and the movie
// picture rings (which need CPU-visible surfaces the OpenGL back end does not offer).
#include <algorithm>
#include <cstring>

#include "engine/gl/orve_draw_device.h"
#include "engine/gs/pixel_convert.h"

namespace orvo::orve {

namespace {

constexpr int32_t kMaxTextureSide = 4096;
constexpr int32_t kMaxMipLevels = 6;

bool SideOk(int32_t side) { return side >= 1 && side <= kMaxTextureSide; }

// `v` must be positive: a negative one would convert to a huge value and the loop would not end.
// 640 gives 1024, and 512 stays 512.
uint64_t NextPow2(int32_t v) {
  uint64_t p = 1;
  while (p < uint64_t(v)) p <<= 1;
  return p;
}

// Takes the texture's old share out of the totals before adding the new one, so it can run again
// on the same texture.
void CountTextureBytes(orve_draw& d, orve_draw::Texture& t, int32_t levels) {
  const uint64_t held = HeldTextureBytes(t.width, t.height, levels);
  const uint64_t compact = LuskTextureBytes(t.width, t.height, levels);
  d.held_bytes = d.held_bytes - t.held_bytes + held;
  d.compact_bytes = d.compact_bytes - t.compact_bytes + compact;
  t.held_bytes = held, t.compact_bytes = compact;
  d.peak_compact = std::max(d.peak_compact, d.compact_bytes);
}

bool MakeTextureAt(orve_draw& d, uint32_t handle, int32_t w, int32_t h, const void* pixels) {
  render::SurfaceDesc desc;
  desc.width = uint32_t(w), desc.height = uint32_t(h);
  desc.format = render::kSurfaceRgba8, desc.scale = 1;
  // The new surface is made before an old one is touched, so a failure leaves the handle's present
  // texture as it was.
  const render::SurfaceId s = pixels ? d.backend->CreateTextureWithData(desc, pixels)
                                     : d.backend->CreateSurface(desc);
  if (s == 0) return false;
  auto old = d.textures.find(handle);
  if (old != d.textures.end()) {
    // Replaced in place: its surface and bytes go.
    d.backend->DestroySurface(old->second.surface);
    d.held_bytes -= old->second.held_bytes, d.compact_bytes -= old->second.compact_bytes;
    --d.textures_alive;
  }
  orve_draw::Texture& t = d.textures[handle];
  t = orve_draw::Texture{};
  t.surface = s, t.width = w, t.height = h;
  t.held_bytes = HeldTextureBytes(w, h, 0);
  t.compact_bytes = LuskTextureBytes(w, h, 0);
  ++d.textures_alive;
  d.held_bytes += t.held_bytes, d.compact_bytes += t.compact_bytes;
  d.peak_compact = std::max(d.peak_compact, d.compact_bytes);
  ++d.created;
  d.created_bytes += t.compact_bytes;
  return true;
}

uint32_t CreateTexture(orve_draw* device, int32_t w, int32_t h, const void* pixels,
                       bool gpu_alpha) {
  if (device == nullptr || !device->backend || !SideOk(w) || !SideOk(h)) return 0;
  orve_draw& d = *device;
  const uint32_t handle = d.next_texture.fetch_add(1);
  // Pixels with GS alpha cannot go straight into the surface: it is created without data, and
  // orve_draw_texture_upload fills it below after converting alpha.
  if (!MakeTextureAt(d, handle, w, h, gpu_alpha ? pixels : nullptr)) {
    // The handle goes back only if no other was taken since: when 7 fails, the counter must still
    // be 8 to return to 7. If another caller has made it 9, it stays and 7 is left unused.
    uint32_t expected = handle + 1;
    d.next_texture.compare_exchange_strong(expected, handle);
    return 0;
  }
  if (!gpu_alpha && pixels != nullptr)
    orve_draw_texture_upload(device, handle, 0, 0, w, h, pixels, uint64_t(w) * 4);
  return handle;
}

}  // namespace

// `levels` counts the levels past the base, and a side does not fall below 1: 8 by 2 with three
// levels is 64 + 16 + 8 + 4 = 92 bytes.
uint64_t HeldTextureBytes(int32_t w, int32_t h, int32_t levels) {
  uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
  for (int32_t i = 1; i <= levels; ++i)
    bytes += uint64_t(std::max(1, w >> i)) * uint64_t(std::max(1, h >> i)) * 4;
  return bytes;
}

// Without mips, rows are padded to a multiple of 8 texels: 10 by 4 takes 16 * 4 * 4 = 256 bytes.
// With mips, the sides go up to powers of two and the chain runs until the shorter side is 1,
// whatever number `levels` gives. 8 by 4 then counts 8x4, 4x2 and 2x1 with rows of at least 8
// texels: 128 + 64 + 32 = 224.
uint64_t LuskTextureBytes(int32_t w, int32_t h, int32_t levels) {
  if (levels < 1) return uint64_t(h) * ((uint64_t(w) + 7) / 8 * 8) * 4;
  uint64_t W = NextPow2(w), H = NextPow2(h);
  auto level = [](uint64_t lw, uint64_t lh) { return lh * std::max<uint64_t>(lw, 8) * 4; };
  if (W < 2 || H < 2) return level(W, H);
  uint64_t bytes = 0;
  for (;;) {
    bytes += level(W, H);
    const bool more = W >= 4 && H >= 4;
    W /= 2, H /= 2;
    if (!more) break;
  }
  return bytes + level(W, H);
}

}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

// Issues a handle with no surface behind it. orve_draw_texture_create_reserved_gpu_alpha can fill
// it, and a draw that meets it while empty asks the resolver.
uint32_t orve_draw_texture_reserve(orve_draw* device) {
  return device ? device->next_texture.fetch_add(1) : 0;
}

uint32_t orve_draw_texture_create(orve_draw* device, int32_t width, int32_t height,
                                  const void* pixels) {
  return CreateTexture(device, width, height, pixels, false);
}

uint32_t orve_draw_texture_create_gpu_alpha(orve_draw* device, int32_t width, int32_t height,
                                            const void* pixels) {
  return CreateTexture(device, width, height, pixels, true);
}

int32_t orve_draw_texture_create_reserved_gpu_alpha(orve_draw* device, uint32_t handle,
                                                    int32_t width, int32_t height,
                                                    const void* pixels) {
  if (device == nullptr || !device->backend || handle == 0 || !SideOk(width) || !SideOk(height))
    return 0;
  // Only handles the counter has issued are taken, and only while empty: a second call for a
  // filled one returns 0 and changes nothing.
  if (handle >= device->next_texture.load(std::memory_order_acquire)) return 0;
  if (device->textures.count(handle)) return 0;
  return MakeTextureAt(*device, handle, width, height, pixels) ? 1 : 0;
}

int32_t orve_draw_texture_upload(orve_draw* device, uint32_t handle, int32_t x, int32_t y,
                                 int32_t width, int32_t height, const void* pixels,
                                 uint64_t pitch) {
  if (device == nullptr || pixels == nullptr || width < 1 || height < 1) return 0;
  auto it = device->textures.find(handle);
  if (it == device->textures.end()) return 0;
  const orve_draw::Texture& t = it->second;
  // The sums are made in 64 bits, so a large x plus width cannot overflow into a value that
  // passes.
  if (x < 0 || y < 0 || int64_t(x) + width > t.width || int64_t(y) + height > t.height) return 0;
  const uint64_t row = uint64_t(width) * 4;
  if (pitch == 0) pitch = row;
  if (pitch < row) return 0;  // rows would overlap and the last would read past the caller's
  std::vector<uint8_t>& stage = device->staging;
  stage.resize(size_t(row) * size_t(height));
  const auto* src = static_cast<const uint8_t*>(pixels);
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* in = src + uint64_t(r) * pitch;
    uint8_t* out = stage.data() + uint64_t(r) * row;
    for (int32_t i = 0; i < width; ++i) {
      out[4 * i] = in[4 * i], out[4 * i + 1] = in[4 * i + 1], out[4 * i + 2] = in[4 * i + 2];
      // The GS reads alpha 0x80 as 1.0 where an RGBA8 surface needs 255, so alpha alone is
      // converted.
      out[4 * i + 3] = orvo::gs::PixelConvert::ScaleAlphaPs2ToGpu(in[4 * i + 3]);
    }
  }
  device->backend->Upload(t.surface, orvo::render::Rect{x, y, width, height}, stage.data(),
                          size_t(row));
  return 1;
}

// level_pixels[0] is level 1, half the base size, and its bytes are handed on as given, without
// the alpha conversion of orve_draw_texture_upload. Zero levels ends mipmapping for the texture,
// since SetTexture wants at least one.
int32_t orve_draw_texture_set_mips(orve_draw* device, uint32_t handle, int32_t levels,
                                   const void* const* level_pixels) {
  if (device == nullptr || levels > kMaxMipLevels || levels < 0 ||
      (levels > 0 && level_pixels == nullptr))
    return 0;
  auto it = device->textures.find(handle);
  if (it == device->textures.end()) return 0;
  orve_draw::Texture& t = it->second;
  for (int32_t i = 1; i <= levels; ++i) {
    // mip_levels and the byte counts change only after the loop, so a null level leaves them at
    // their old values although earlier levels are already uploaded.
    if (level_pixels[i - 1] == nullptr) return 0;
    device->backend->UploadLevel(t.surface, i, std::max(1, t.width >> i),
                                 std::max(1, t.height >> i), level_pixels[i - 1]);
  }
  device->backend->FinishMipChain(t.surface, levels, false);
  t.mip_levels = levels;
  const uint64_t before = t.compact_bytes;
  CountTextureBytes(*device, t, levels);
  // The difference is negative when mips are dropped; unsigned arithmetic wraps and the sum still
  // comes out right. An 8 by 4 texture going from no mips to one level adds 224 - 128 = 96, and
  // going back takes 96 off.
  device->created_bytes += t.compact_bytes - before;
  return 1;
}

void orve_draw_texture_destroy(orve_draw* device, uint32_t handle) {
  if (device == nullptr || !device->backend) return;
  orve_draw& d = *device;
  if ((handle & 0xC0000000u) == 0x40000000u) {
    auto m = d.movies.find(handle);
    if (m == d.movies.end()) return;
    for (orvo::render::SurfaceId s : m->second.surfaces) d.backend->DestroySurface(s);
    d.movies.erase(m);
    return;
  }
  auto it = d.textures.find(handle);
  if (it == d.textures.end()) return;
  d.backend->DestroySurface(it->second.surface);
  const int slot = int(handle % orve_draw::kTextureSlots);
  // FindTexture returns a matching slot's pointer without asking the map, so the slot must be
  // emptied before the erase frees the element.
  if (d.texture_slot_id[slot] == handle) d.texture_slot_id[slot] = 0, d.texture_slot[slot] = nullptr;
  d.held_bytes -= it->second.held_bytes;
  d.compact_bytes -= it->second.compact_bytes;
  ++d.destroyed;
  d.destroyed_bytes += it->second.compact_bytes;
  // The handle still counts as issued, so a later draw with it asks the resolver, if one is set.
  d.textures.erase(it);
  --d.textures_alive;
}

void orve_draw_set_texture_resolver(orve_draw* device, orve_draw_texture_resolver resolver,
                                    void* user) {
  if (device == nullptr) return;
  // The resolver runs inside a draw's texture lookup. When it returns non-zero it should have
  // created the handle's texture, since FindTexture then searches the map again.
  device->resolver = resolver;
  device->resolver_user = resolver ? user : nullptr;
}

void orve_draw_texture_memory_census(orve_draw* device, uint64_t out[8], int32_t reset) {
  if (out == nullptr) return;
  std::fill(out, out + 8, 0);
  if (device == nullptr) return;
  orve_draw& d = *device;
  out[0] = d.textures.size(), out[1] = d.held_bytes, out[2] = d.compact_bytes;
  out[3] = d.peak_compact, out[4] = d.created, out[5] = d.created_bytes;
  out[6] = d.destroyed, out[7] = d.destroyed_bytes;
  // A reset restarts the peak from what is held now, not from 0; the created and destroyed totals
  // run on.
  if (reset) d.peak_compact = d.compact_bytes;
}

uint32_t orve_draw_movie_create(orve_draw* device, int32_t width, int32_t height, int32_t format,
                                int32_t pictures) {
  if (device == nullptr || !device->backend || (format != 0 && format != 1) || pictures < 1 ||
      pictures > 64 || !SideOk(width) || !SideOk(height))
    return 0;
  orve_draw& d = *device;
  orve_draw::Movie m;
  m.width = width, m.height = height, m.format = format, m.pictures = pictures;
  m.planes = format == 1 ? 3 : 1;
  const size_t texel = format == 1 ? 1 : 4;
  for (int32_t p = 0; p < pictures; ++p) {
    for (int32_t k = 0; k < m.planes; ++k) {
      orvo::render::SurfaceDesc desc;
      // Format 1 has one full plane and two of half size, rounded up: at 641 by 481 the second and
      // third are 321 by 241.
      desc.width = uint32_t(k == 0 ? width : (width + 1) / 2);
      desc.height = uint32_t(k == 0 ? height : (height + 1) / 2);
      desc.format = format == 1 ? orvo::render::kSurfaceR8 : orvo::render::kSurfaceRgba8;
      desc.scale = 1, desc.exclusive = 1;
      const orvo::render::SurfaceId s = d.backend->CreateSurface(desc);
      size_t pitch = 0;
      const bool ok = s != 0 && d.backend->SurfaceMemory(s, &pitch) &&
                      pitch >= size_t(desc.width) * texel;
      // Stored before the check, so a surface that exists but has no usable CPU memory is
      // destroyed with the rest.
      if (s) m.surfaces.push_back(s);
      if (!ok) {
        for (orvo::render::SurfaceId made : m.surfaces) d.backend->DestroySurface(made);
        return 0;
      }
    }
  }
  ++d.movie_counter;
  const uint32_t handle = (d.movie_counter & 0x3FFFFFFFu) | 0x40000000u;
  d.movies[handle] = std::move(m);
  return handle;
}

void* orve_draw_movie_plane(orve_draw* device, uint32_t handle, int32_t picture, int32_t plane,
                            uint64_t* pitch) {
  if (pitch) *pitch = 0;
  if (device == nullptr) return nullptr;
  auto it = device->movies.find(handle);
  if (it == device->movies.end()) return nullptr;
  const orve_draw::Movie& m = it->second;
  if (picture < 0 || picture >= m.pictures || plane < 0 || plane >= m.planes) return nullptr;
  size_t p = 0;
  // The index follows the order of creation, all planes of one picture before the next, and
  // DrawMovie reads them the same way.
  const orvo::render::SurfaceId s = m.surfaces[size_t(picture) * size_t(m.planes) + size_t(plane)];
  // The interface answers whether the surface has CPU memory; no back end here maps one.
  if (!device->backend->SurfaceMemory(s, &p)) return nullptr;
  if (pitch) *pitch = p;
  return nullptr;
}

void orve_draw_movie_show(orve_draw* device, uint32_t handle, int32_t picture) {
  if (device == nullptr) return;
  auto it = device->movies.find(handle);
  if (it == device->movies.end()) return;
  // A picture out of range hides the movie: DrawMovie then draws nothing and counts the draw in
  // movie_refused.
  it->second.shown = (picture >= 0 && picture < it->second.pictures) ? picture : -1;
}

void orve_draw_movie_counts(const orve_draw* device, uint64_t* drawn, uint64_t* refused) {
  if (drawn) *drawn = device ? device->movie_drawn : 0;
  // The refused count includes draws with no picture shown, but not those with an unknown handle.
  if (refused) *refused = device ? device->movie_refused : 0;
}
