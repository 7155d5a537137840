// The model store: loads, the cache, releases and the savestate sources (the packet walker is
// model_packet.cpp).
#include "hle/gfx/model_parts.h"

#include <utility>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/shadow_models.h"
#include "hle/imports/seam.h"
#include "hle/load/load_accounting.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

constexpr uint32_t kCacheSlots = 512;
constexpr uint32_t kFailureLines = 16, kSuccessLines = 64;

// Id 0 marks an empty entry. The pointer leads into the store's map node, so it has to be
// forgotten when that node leaves the store.
struct CacheEntry {
  uint32_t id = 0;
  Model* model = nullptr;
};

struct Store {
  ModelStore models;
  CacheEntry cache[kCacheSlots][2];
  uint32_t not_decoded_lines = 0, refused_lines = 0;
  int drain = -1;  // QR_GFX_MODEL_DRAIN: -1 not read yet
};

Store& S() {
  static Store store;
  return store;
}

bool DrainOn() {
  Store& s = S();
  if (s.drain < 0) s.drain = orvo::env::DefaultOn("QR_GFX_MODEL_DRAIN") ? 1 : 0;
  return s.drain == 1;
}

// Drops the four low bits and folds higher ones in: 0x345670 gives (0x34567 ^ 0x1A2) & 0x1FF =
// 0xC5, slot 197. The mask needs kCacheSlots to be a power of two.
uint32_t Slot(uint32_t id) { return ((id >> 4) ^ (id >> 13)) & (kCacheSlots - 1); }

void ForgetCached(uint32_t id) {
  for (CacheEntry& e : S().cache[Slot(id)]) {
    if (e.id == id) e = {};
  }
}

void WaitForReaders() {
  DrainBuilds();
  ResolveMeshBatches();
}

// Whether replacing this part (or, with a new part count, any part) replaces drawable geometry.
bool ReplacesDrawable(const Model& m, int32_t part, int32_t count) {
  // A changed count makes LoadModelPart rebuild the whole part list, so a drawable part at any
  // index matters.
  if (m.parts.size() != size_t(count)) {
    for (const Part& p : m.parts) {
      if (p.drawable) return true;
    }
    return false;
  }
  return m.parts[size_t(part)].drawable != 0;
}

void ReleaseMeshes(Model& m) {
  for (Part& p : m.parts) ReleasePartMesh(p);
}

// The model store's and the shadow store's entries of one released model, destroyed once the
// frames that may still read them are gone.
struct RetiredModel final : RetiredStorage {
  // The extracted map node keeps the Model at its address, so pointers taken earlier stay good
  // until this object is destroyed.
  ModelStore::node_type model;
  std::unique_ptr<RetiredStorage> shadow;
};

// The counter takes every failure, while the log stops after kFailureLines. NoteRefusal has a line
// budget of its own, so neither kind can use up the other's.
void NoteFailure(uint32_t model, int32_t part, int32_t count, const std::string& reason,
                 int32_t bytes, int32_t declared) {
  ++State().counters.models_refused;
  if (S().not_decoded_lines >= kFailureLines) return;
  ++S().not_decoded_lines;
  orvo::notice::Printf(
      "[qr.gfx] model %#x submodel %d/%d: packet not decoded (%s; %d bytes, %d vertices)\n",
      model, part, count, reason.c_str(), bytes, declared);
}

void NoteRefusal(uint32_t model, int32_t part, int32_t count, int result, const Part& p) {
  ++State().counters.models_refused;
  if (S().refused_lines >= kFailureLines) return;
  ++S().refused_lines;
  orvo::notice::Printf(
      "[qr.gfx] model %#x submodel %d/%d: geometry refused by the engine (%d; %zu strips, %u "
      "vertices)\n",
      model, part, count, result, p.strips.size(), p.vertex_count);
}

void NoteDecoded(uint32_t model, int32_t part, int32_t count, int32_t declared, const Part& p) {
  const uint64_t decoded = ++State().counters.models_decoded;
  if (!LogEnabled() || decoded > kSuccessLines) return;
  const auto yes = [](const auto& lists) {
    return !lists.empty() && !lists.front().empty() ? "yes" : "no";
  };
  orvo::notice::Printf(
      "[qr.gfx] model %#x submodel %d/%d: %zu strips, %u vertices (declared %d), %zu triangles, "
      "normals %s, colours %s\n",
      model, part, count, p.strips.size(), p.vertex_count, declared, size_t(p.triangles),
      yes(p.normals), yes(p.colours));
}

// Decodes and prepares the part from its packet; true when it became drawable.
bool DecodeAndPrepare(uint32_t model, int32_t index, int32_t count, const uint8_t* packet,
                      int32_t bytes, int32_t declared, Part& part) {
  std::string reason;
  if (packet == nullptr || !DecodePacket(packet, bytes, part, &reason)) {
    if (packet == nullptr) reason.clear();
    part.drawable = 0;
    NoteFailure(model, index, count, reason, bytes, declared);
    return false;
  }
  const auto result = title::MeshGeometry::Prepare(part.strips, part.prepared);
  if (result != title::MeshGeometry::Result::Ok) {
    // DecodePacket has already set drawable to 1, so a refusal by Prepare has to take it back.
    part.drawable = 0;
    NoteRefusal(model, index, count, int(result), part);
    return false;
  }
  // Counted after Prepare has accepted the strips, so a load that reaches this function adds to
  // exactly one of models_decoded and models_refused.
  NoteDecoded(model, index, count, declared, part);
  if (MeshAtLoad() && NativeMeshes()) QueuePartPrep(part);
  return true;
}

}  // namespace

ModelStore& Models() { return S().models; }

void LoadModelPart(uint32_t model, int32_t index, int32_t count, const uint8_t* packet,
                   int32_t bytes, int32_t declared) {
  if (index < 0 || count > kMaxModelParts || index >= count) return;
  Store& s = S();
  const auto it = s.models.find(model);
  // The wait comes before the store is touched. A new model, or a slot whose part was not
  // drawable, goes straight on unless draining is on.
  if (DrainOn() || (it != s.models.end() && ReplacesDrawable(it->second, index, count))) {
    load::Timed wait(load::Work::ModelPartWait);
    WaitForReaders();
  }
  load::Timed timed(load::Work::ModelPart);
  static const uint16_t section = prof::Register("model: decode + prepare (the packet -> strips)");
  prof::SectionScope mark(section);
  Model& m = s.models[model];
  // A different count discards the kept sources as well: a model held with 3 parts and then loaded
  // with a count of 5 has 5 blank parts, and the other four stay blank until their own loads.
  if (m.parts.size() != size_t(count)) {
    ReleaseMeshes(m);
    m.parts = std::vector<Part>(size_t(count));
    m.sources.assign(size_t(count), PartSource{});
  }
  PartSource& source = m.sources[size_t(index)];
  source.declared = uint32_t(declared);
  // A null or empty packet leaves the earlier bytes, while the declared count is replaced either
  // way.
  if (packet != nullptr && bytes > 0) source.bytes.assign(packet, packet + bytes);
  Part& part = m.parts[size_t(index)];
  // The mesh goes first because the reset below loses its id; the reset itself is needed since
  // DecodePacket appends to the lists.
  ReleasePartMesh(part);
  part = Part{};
  const bool drawable = DecodeAndPrepare(model, index, count, packet, bytes, declared, part);
  timed.count = drawable ? 1 : 0;
}

Model* FindModel(uint32_t id) {
  if (id == 0) return nullptr;
  CacheEntry* slot = S().cache[Slot(id)];
  if (slot[0].id == id) return slot[0].model;
  // A hit in the second entry is swapped to the front, so the next miss pushes out the one used
  // less recently.
  if (slot[1].id == id) {
    std::swap(slot[0], slot[1]);
    return slot[0].model;
  }
  const auto it = S().models.find(id);
  // Absent ids are not cached, so each lookup of one goes to the map.
  if (it == S().models.end()) return nullptr;
  slot[1] = slot[0];
  slot[0] = {id, &it->second};
  return &it->second;
}

void ReleaseModel(uint32_t id) {
  static const uint16_t section =
      prof::Register("model: released (the builds drained, its meshes retired)");
  prof::SectionScope mark(section);
  load::Timed timed(load::Work::ModelRelease, 1);
  Store& s = S();
  if (DrainOn()) {
    WaitForReaders();
    const auto it = s.models.find(id);
    if (it != s.models.end()) {
      ReleaseMeshes(it->second);
      s.models.erase(it);
    }
    ForgetCached(id);
    EraseShadowModel(id);
    return;
  }
  // Without draining, the node is moved out of the map whole and handed to RetireStorage together
  // with the shadow entry. The meshes are released first, while the parts are still reachable
  // through the iterator.
  const auto it = s.models.find(id);
  if (it != s.models.end()) ReleaseMeshes(it->second);
  auto retired = std::make_unique<RetiredModel>();
  if (it != s.models.end()) retired->model = s.models.extract(it);
  retired->shadow = TakeShadowModel(id);
  ForgetCached(id);
  if (!retired->model.empty() || retired->shadow) RetireStorage(std::move(retired));
}

std::vector<ModelSource> ModelSources() {
  std::vector<ModelSource> out;
  for (const auto& [id, m] : S().models) {
    for (size_t i = 0; i < m.sources.size(); ++i) {
      // A part without bytes is left out, but count still gives the full length: 3 parts with
      // bytes in 0 and 2 yield two records of count 3, and a replay rebuilds part 1 blank.
      if (m.sources[i].bytes.empty()) continue;
      out.push_back({id, uint32_t(i), uint32_t(m.sources.size()), m.sources[i].declared,
                     m.sources[i].bytes});
    }
  }
  return out;
}

void ReplayModelSources(const std::vector<ModelSource>& sources) {
  ++qr_seam_epoch;
  // The map is cleared directly instead of being retired, so the readers must have finished; the
  // meshes are released before their ids vanish with the parts.
  WaitForReaders();
  Store& s = S();
  for (auto& [id, m] : s.models) ReleaseMeshes(m);
  s.models.clear();
  for (auto& slot : s.cache) slot[0] = slot[1] = {};
  ClearShadowModels();
  SummaryCounters& c = State().counters;
  // LoadModelPart counts each part again, so both totals are put back afterwards.
  const uint64_t decoded = c.models_decoded, refused = c.models_refused;
  for (const ModelSource& src : sources) {
    LoadModelPart(src.model, int32_t(src.part), int32_t(src.count), src.bytes.data(),
                  int32_t(src.bytes.size()), int32_t(src.declared));
  }
  c.models_decoded = decoded;
  c.models_refused = refused;
}

namespace testing {
// Neither waits for builds nor releases part meshes, so call it when nothing reads the store.
void ResetModels() {
  Store& s = S();
  s.models.clear();
  for (auto& slot : s.cache) slot[0] = slot[1] = {};
  s.not_decoded_lines = s.refused_lines = 0;
  s.drain = -1;
}
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

void orve_gfx2_model_loaded(u32 model, u32 part, u32 count, u32 packet, u32 bytes,
                            u32 declared) {
  // A size of 2^31 or more turns negative here, gets no guest range and reaches LoadModelPart as a
  // null packet.
  const int32_t n = int32_t(bytes);
  const uint8_t* data = n > 0 ? GuestRange(packet, uint64_t(n)) : nullptr;
  gfx::LoadModelPart(model, int32_t(part), int32_t(count), data, n, int32_t(declared));
}

void orve_gfx2_model_released(u32 model) { gfx::ReleaseModel(model); }

void orve_gfx2_resources_changed() { ++qr_seam_epoch; }

}  // namespace qr
