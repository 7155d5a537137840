// Skinned models on the host: the store of skin parts the game hands over at load time (one
// decoded packet per submodel, kept with its bytes for savestates), the blend-skin store (parts
// decoded from guest memory on their first draw), the per-draw inputs read from guest memory, and
// the skin imports.
//
// Packets come from disc, mods and savestates: each is decoded strictly (title::SkinGeometry) and
// refused whole; every guest address is tested against guest memory before use.
// Threads: game thread. Every operation that replaces or frees parts first waits for the posted
// builds (DrainBuilds), since build jobs read the parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/skin_geometry.h"
#include "game/platform/types.h"
#include "engine/orve/draw.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/model_parts.h"

namespace qr::gfx {

struct SkinPart {
  title::SkinGeometry::Part geometry;
  bool decoded = false;         // the geometry is usable
  uint32_t declared = 0;        // the vertex count the game declared
  std::vector<uint8_t> source;  // the packet as last received
};

struct SkinModel {
  std::vector<SkinPart> parts;  // in submodel order
};

// One blend part, keyed by its packet address; decoding is tried once.
struct BlendPartGeo {
  title::SkinGeometry::Part geometry;
  bool decoded = false;
  bool attempted = false;
};

// Stores and decodes one submodel's packet (also the savestate replay's loader). Ignored unless
// 0 <= index < count <= 4096; a null packet or a size below 1 is a failed decode (code 1).
void LoadSkinPart(uint32_t skin, int32_t index, int32_t count, const uint8_t* bytes, int32_t size,
                  int32_t declared);
// The skin through the 16-entry cache (id 0 never from the cache), filling it; null when absent.
SkinModel* FindSkin(uint32_t skin);
// Waits for the builds, erases the skin and its cache entry. An unknown id changes nothing.
void ReleaseSkin(uint32_t skin);

// The blend skin's parts by packet address, made on first use.
std::unordered_map<uint32_t, BlendPartGeo>& BlendSkinParts(uint32_t record);
// Waits for the builds and erases the blend skin's parts.
void ReleaseBlendSkin(uint32_t record);

// Writes a refused packet to "<QR_GFX_SKIN_DUMP>/<name>" (the path cut at 511 characters) when
// the switch names a folder; silently nothing when the file cannot be made. `name` is made by the
// caller from numbers only.
void DumpRefusedPacket(const char* name, const uint8_t* bytes, size_t size);

// Every kept source for the graphics savestate section: {skin id, submodel index, the skin's part
// count, declared vertices, bytes}, skins in store order, submodels in index order; parts with
// no bytes are left out.
std::vector<ModelSource> SkinSources();
// Waits for the builds, empties the skins, the cache and the blend skins, and loads every source
// in order; the decoded and refused counters stay as they were.
void ReplaySkinSources(const std::vector<ModelSource>& sources);

// The GPU skinning, GPU blend-skin and chunked native-mesh switches (QR_GFX_GPU_SKIN,
// QR_GFX_GPU_BLEND, QR_GFX_CHUNKED_NATIVE) name paths this front does not have: the setters change
// nothing, and every skin and blend skin is built on the CPU.
void SetGpuSkins(bool on);
void SetGpuBlend(bool on);
void SetChunkedNative(bool on);
// The census lines of those paths: empty (the skin path's is a bare line feed).
std::string ChunkCensusLine();
std::string BuildersCensusLine();
std::string SkinPathCensusLine();

// The inputs of one skin draw from guest memory: the bones (1..100 matrices, copied bit for bit),
// world x the renderer record's screen matrix, and when `flags` is not 1 (clipped) world x its
// clip matrix and its clip scale; the lights in the model's frame, or none with ambient
// (1, 1, 1, 1) when the lights record or a block of it is not readable. False (draw nothing) when
// the renderer record, the world matrix or the bones are not readable, or a product holds an
// infinity or a NaN.
bool SkinInputs(uint32_t bones, uint32_t bone_count, uint32_t world, uint32_t lights,
                uint32_t flags, title::SkinGeometry::Inputs& inputs);
// Submodel `index`'s material from a table of `count` MaterialResource addresses: its draw state,
// its bucket row (2 when the material record is not readable) and, when asked, its view.
void SkinMaterial(uint32_t table, uint32_t count, uint32_t index, orve_draw_state& state,
                  uint32_t& row, MaterialView* view);

namespace testing {
// Waits for the builds, empties both stores and the cache and forgets the log-line counts.
void ResetSkins();
// Forgets the draws' log-line counts and the jobs' triangle total.
void ResetSkinDraws();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_gfx2_skin_loaded(u32 skin, u32 index, u32 count, u32 packet, u32 bytes, u32 declared);
void orve_gfx2_skin_released(u32 skin);
void orve_gfx2_blend_skin_released(u32 record);
// Draws every decoded submodel of the skin whose Skin record is at `skin` with `bone_count` bone
// matrices, the world matrix and the lights; `flags` 1 draws unclipped.
void orve_graphics_draw_skin(u32 skin, u32 bones, u32 bone_count, u32 world, u32 lights,
                             u32 flags);
// Draws the blend skin at `record`, each part moved by the `entries` (0..64) weighted shapes.
void orve_graphics_draw_blend_skin(u32 record, u32 bones, u32 bone_count, u32 world, u32 lights,
                                   u32 weights, u32 indices, u32 entries, u32 flags);

}  // namespace qr
