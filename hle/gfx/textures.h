// Game textures as native GPU textures: the texture map (texture address -> handle) behind the
// materials' handle cache, the kept texture sources, and the two ways a loaded texture is made.
//
// - Eager (the default): the load reserves a handle at once and copies header and data; a build
//   worker decodes (a background job, or at once without workers) and the render thread makes
//   the texture between pictures or, at the latest, at its first draw through the device's
//   texture resolver. A failed decode is reported by the game thread's next sweep, which forgets
//   the mapping; its draws get no texture meanwhile.
// - At load (QR_GFX_EAGER_TEXTURES "0", QR_GFX_DUMP_TEXTURES, or a log2 size above 10): the game
//   thread decodes and waits for the render thread to make the texture.
//
// Header and data come from guest memory (disc, mods, savestates): the ranges are checked before
// anything is copied; a refused load returns handle 0 and changes nothing.
//
// Threads: load, release, the sweep, the map, the sources, the handle cache and g_texture_epoch
// belong to the game thread; decodes run on build workers (or the thread that first needs them);
// making textures, first-draw resolution and destruction run on the render thread. The eager
// state's mutex guards its pending map, ready queue and failure list, never held while a texture
// is decoded or made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/platform/types.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/texture_decode.h"

struct orve_draw;

namespace qr::gfx {

// Raised whenever the handle of a texture address may have changed (load, reload, release, a
// failed decode forgotten); caches keyed by texture address compare it to revalidate. Game thread.
extern uint64_t g_texture_epoch;

// A loaded texture's header and data, kept from load to release for the graphics savestate.
struct TextureSource {
  std::array<uint8_t, kTextureHeaderBytes> header{};
  std::shared_ptr<const std::vector<uint8_t>> data;  // never null for a kept source
};

// Texture address -> handle of every loaded texture.
const TextureMap& TextureHandles();
// Texture address -> source, in address order.
const std::map<uint32_t, TextureSource>& TextureSources();
// The front's materials over the bound guest memory and the texture map, with the one handle
// cache; null while no guest memory is bound. Remade (with an empty cache) when the bound memory
// changes.
Materials* FrontMaterials();

// orve_gfx2_texture_loaded: the handle of the texture at `texture` (its header at `header`, n
// data bytes at `data`), 0 when refused or when its decode failed at load.
uint32_t LoadTexture(uint32_t texture, uint32_t header, uint32_t data, int32_t n);
// orve_gfx2_texture_released.
void ReleaseTexture(uint32_t texture);

// The graphics savestate's restore (game thread): drops the pending eager work and destroys every
// mapped texture on the render thread, then empties the map, the handle cache and the sources.
void ForgetAllTextures();
// Decodes a saved source at once and makes it on the render thread; once made, `t` maps to it
// and the source is kept. False, with the decoder's message in `error`, when it does not decode;
// without a device nothing is made (true).
bool RestoreTexture(uint32_t t, const uint8_t* header,
                    std::shared_ptr<const std::vector<uint8_t>> data, std::string* error);

// Whether textures are decoded ahead (read on the first call, its line printed then).
bool EagerTexturesOn();
// Reports the failed eager decodes and forgets their mappings (game thread).
void SweepTextureFailures();
// Makes decoded textures on the render thread until none is ready or `interrupt` (may be empty)
// answers true; true when ready textures are left.
bool MakeReadyTextures(const std::function<bool()>& interrupt);
// Makes `device` ask for textures at their first draw, and the render loop make them between
// pictures; nothing with eager textures off.
void InstallTextureResolver(orve_draw* device);
// Forgets the cached handle of `texture` and raises g_texture_epoch.
void TextureChanged(uint32_t texture);

// The eager textures' counters since the last read.
struct EagerTextureCounts {
  uint64_t queued = 0, decoded_ahead = 0, decoded_at_draw = 0, draw_waits = 0;
  uint64_t draw_wait_us = 0, made_between = 0, made_at_draw = 0, dropped = 0;
  uint64_t failures_swept = 0, decode_us = 0, make_us = 0, age_us = 0, made = 0;
  uint64_t pending = 0;  // textures not made yet (not cleared by reading)
};
EagerTextureCounts ReadEagerTextureCounts(bool clear);
// "[qr.load] textures ahead of their use ..." from the counters (read and cleared); empty with
// eager textures off or when no counter moved.
std::string EagerTextureCensusLine();

namespace testing {
// Forgets every texture (handles are not destroyed), the eager state and its switch (read again
// on next use) and the pending work; decodes still running finish into the forgotten state.
void ResetTextures();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

// The handle of the game's texture record `texture` (header and `length` data bytes at their
// addresses); 0 when refused or when a decode at load failed.
u32 orve_gfx2_texture_loaded(u32 texture, u32 header, u32 data, u32 length);
void orve_gfx2_texture_released(u32 texture);

}  // namespace qr
