// The model store: the host's decoded copy of every rigid model part the game announced. For each
// part (submodel) the game hands over its mesh packet (the DMA chain of VIF codes its vertex
// program would consume); the host decodes it once into strips (DecodePacket), prepares them for
// per-draw building (title::MeshGeometry::Prepare), keeps the packet bytes as the part's source
// for savestates, and draws the part from its own form from then on. Models are keyed by the
// guest address of their `qr_gfx_model` record.
//
// Packets come from guest memory (disc, mods, savestates): every count is bounded by the packet,
// nothing past it is read, a refused packet leaves its part not drawable with its source kept.
//
// Threads: everything here runs on the game thread (imports, savestate restore). Build workers
// read parts of earlier draws and the render thread draws frames that reference them: a part is
// replaced only after the builds are drained (always with QR_GFX_MODEL_DRAIN on, else when
// drawable geometry is replaced), and a release without draining retires the model's storage
// until the frames in flight are shown. Store nodes keep their address while the map grows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "game/platform/types.h"

namespace qr::gfx {

struct PartPrep;    // the load-time mesh preparation (part_meshes.h)
struct FloorSplit;  // the floor split the draws make and use

// The guest `qr_gfx_model` record as the draws read it.
inline constexpr uint32_t kModelRecordBytes = 28;
inline constexpr uint32_t kModelPartCountOffset = 8;
inline constexpr int32_t kMaxModelParts = 4096;

// One decoded part. A fresh Part has every flag, count and bound 0, empty lists, no prep.
struct Part {
  uint8_t drawable = 0;     // decoded into at least one strip and prepared; draws skip it at 0
  uint8_t mesh_state = 0;   // native mesh: 0 none asked, 1 queued, 3 requested, 2 settled
  uint32_t mesh_id = 0;     // the back end's mesh, 0 none
  title::MeshGeometry::Mesh strips;
  title::MeshGeometry::Prepared prepared;
  std::vector<std::vector<std::array<float, 3>>> normals;  // per strip; empty unless one a vertex
  std::vector<std::vector<uint32_t>> colours;              // per strip, RGBA8; same rule
  uint32_t vertex_count = 0;  // decoded vertices of all strips
  uint64_t triangles = 0;     // over strips of 3 or more: vertices - 2
  float bounds[6] = {};       // the native mesh's model-space box (min x, y, z, max x, y, z)
  std::shared_ptr<PartPrep> prep;
  std::shared_ptr<FloorSplit> floors;
};

struct PartSource {
  uint32_t declared = 0;       // the vertex count the game declared
  std::vector<uint8_t> bytes;  // the packet as last received
};

struct Model {
  std::vector<Part> parts;          // as long as the latest load's part count
  std::vector<PartSource> sources;  // the same length
};

// One kept source, as the graphics savestate section writes it.
struct ModelSource {
  uint32_t model = 0;
  uint32_t part = 0;
  uint32_t count = 0;
  uint32_t declared = 0;
  std::vector<uint8_t> bytes;
};

using ModelStore = std::unordered_map<uint32_t, Model>;

// The store (game thread).
ModelStore& Models();

// Stores, decodes and prepares one part (also the savestate replay's loader). Ignored unless
// 0 <= part < count <= 4096; a null packet is a failed decode with an empty reason.
void LoadModelPart(uint32_t model, int32_t part, int32_t count, const uint8_t* packet,
                   int32_t bytes, int32_t declared);
// Decodes a packet into `part` (strips, normals, colours, counts, drawable). False with `reason`
// (may be null) set to "size", "tag overruns", "vif code", "unpack format", "unpack overruns"
// or "no strips".
bool DecodePacket(const uint8_t* packet, int32_t bytes, Part& part, std::string* reason);
// The model through the 512-slot cache of two entries (most recent first); null when absent.
Model* FindModel(uint32_t model);
// Releases the model: its meshes retired, its storage destroyed (QR_GFX_MODEL_DRAIN on, after the
// builds are drained) or retired with the frame being built (off). An unknown id changes nothing.
void ReleaseModel(uint32_t model);

// Every kept source: models in store order, parts in index order.
std::vector<ModelSource> ModelSources();
// Rebuilds the whole store from a saved list; the decoded and failed counters stay as they were.
void ReplayModelSources(const std::vector<ModelSource>& sources);

namespace testing {
// Empties the store and the cache, forgets the log-line counts and the drain switch.
void ResetModels();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_gfx2_model_loaded(u32 model, u32 part, u32 count, u32 packet, u32 bytes, u32 declared);
void orve_gfx2_model_released(u32 model);
void orve_gfx2_resources_changed();

}  // namespace qr
