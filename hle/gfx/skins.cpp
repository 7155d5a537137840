// The skin store and the blend-skin store: loads, the cache, releases, dumps of refused packets and
// the savestate sources (the draws are skin_draws.cpp).
#include "hle/gfx/skins.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/scene.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

constexpr uint32_t kCacheSlots = 16;
constexpr int32_t kMaxParts = 4096;
constexpr uint32_t kFailureLines = 16, kSuccessLines = 64;

// A direct-mapped entry in front of the skin map. An id of 0 marks it empty, which is why FindSkin
// does not take a hit for skin 0.
struct CacheEntry {
  uint32_t id = 0;
  SkinModel* model = nullptr;
};

// The maps own all decoded geometry, and jobs and cache entries point into it. Adding a skin or
// packet does not move existing values, but erasing or reloading frees what they point at, hence
// the drain ahead of each such change.
struct Store {
  std::unordered_map<uint32_t, SkinModel> skins;
  CacheEntry cache[kCacheSlots];
  std::unordered_map<uint32_t, std::unordered_map<uint32_t, BlendPartGeo>> blend;
  uint32_t failure_lines = 0;
};

Store& S() {
  static Store store;
  return store;
}

// Mixes two shifts of the address into 0 to 15. For 0x1230 that is 0x123 ^ 0x9 = 0x12A, so slot
// 10. Two skins may share a slot, so the id has to be compared as well.
uint32_t Slot(uint32_t id) { return ((id >> 4) ^ (id >> 9)) & (kCacheSlots - 1); }

void NoteDecoded(uint32_t skin, int32_t index, int32_t count, const SkinPart& part) {
  // Blend parts raise this counter too, so they use up some of the 64 lines.
  const uint64_t decoded = ++State().counters.skins_decoded;
  if (!LogEnabled() || decoded > kSuccessLines) return;
  orvo::notice::Printf("[qr.gfx] skin %#x submodel %d/%d: %zu batches, %u vertices (declared %d)\n",
                       skin, index, count, part.geometry.batches.size(),
                       part.geometry.vertex_count, int32_t(part.declared));
}

void NoteRefused(uint32_t skin, int32_t index, int32_t count, int code, int32_t size,
                 int32_t declared, const std::vector<uint8_t>& source) {
  ++State().counters.skins_refused;
  if (S().failure_lines < kFailureLines) {
    ++S().failure_lines;
    orvo::notice::Printf(
        "[qr.gfx] skin %#x submodel %d/%d: packet not decoded (%d; %d bytes, %d vertices)\n", skin,
        index, count, code, size, declared);
  }
  char name[64];
  std::snprintf(name, sizeof name, "skin_%08x_%d.bin", skin, index);
  DumpRefusedPacket(name, source.data(), source.size());
}

}  // namespace

// Does nothing unless the environment names a folder. A size of 0 still creates an empty file, and
// `bytes` may then be null.
void DumpRefusedPacket(const char* name, const uint8_t* bytes, size_t size) {
  const std::optional<std::string> folder = orvo::env::Text("QR_GFX_SKIN_DUMP");
  if (!folder) return;
  char path[512];
  std::snprintf(path, sizeof path, "%s/%s", folder->c_str(), name);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  if (size > 0) std::fwrite(bytes, 1, size, f);
  std::fclose(f);
}

// Stores a copy of the packet and decodes from that copy, so the caller's bytes are not needed
// afterwards. A refused packet keeps its source and is therefore saved and replayed like a good
// one. An index or count out of range is ignored without being counted.
void LoadSkinPart(uint32_t skin, int32_t index, int32_t count, const uint8_t* bytes, int32_t size,
                  int32_t declared) {
  if (index < 0 || count < 1 || index >= count || count > kMaxParts) return;
  // Waiting jobs may point at this part's geometry, so they have to finish before it is reset or
  // the vector is resized.
  DrainBuilds();
  SkinModel& model = S().skins[skin];
  // A changed count discards all parts of the skin: going from 3 to 4 leaves four undecoded parts
  // until each is loaded again.
  if (model.parts.size() != size_t(count)) {
    model.parts.clear();
    model.parts.resize(size_t(count));
  }
  SkinPart& part = model.parts[size_t(index)];
  part = SkinPart{};
  part.declared = uint32_t(declared);
  if (bytes != nullptr && size >= 1) part.source.assign(bytes, bytes + size);
  int code = int(title::SkinGeometry::Result::Malformed);
  if (!part.source.empty()) {
    code = int(title::SkinGeometry::Decode(part.source.data(), part.source.size(),
                                           uint32_t(declared), part.geometry));
  }
  if (code == 0) {
    part.decoded = true;
    NoteDecoded(skin, index, count, part);
    return;
  }
  NoteRefused(skin, index, count, code, size, declared, part.source);
}

// Null means the skin is unknown. Misses are not cached, so a skin loaded later is found at once.
SkinModel* FindSkin(uint32_t skin) {
  Store& s = S();
  CacheEntry& entry = s.cache[Slot(skin)];
  if (skin != 0 && entry.id == skin) return entry.model;
  const auto it = s.skins.find(skin);
  if (it == s.skins.end()) return nullptr;
  entry = {skin, &it->second};
  return &it->second;
}

void ReleaseSkin(uint32_t skin) {
  DrainBuilds();
  Store& s = S();
  s.skins.erase(skin);
  CacheEntry& entry = s.cache[Slot(skin)];
  // The slot may belong to another skin by now; only an entry for this one is cleared, as its
  // model pointer has just become invalid.
  if (entry.id == skin) entry = {};
}

// Creates an empty map for a record not seen before. The reference stays valid until that record
// is released or the store is cleared.
std::unordered_map<uint32_t, BlendPartGeo>& BlendSkinParts(uint32_t record) {
  return S().blend[record];
}

void ReleaseBlendSkin(uint32_t record) {
  DrainBuilds();
  S().blend.erase(record);
}

std::vector<ModelSource> SkinSources() {
  std::vector<ModelSource> out;
  for (const auto& [id, model] : S().skins) {
    for (size_t i = 0; i < model.parts.size(); ++i) {
      const SkinPart& part = model.parts[i];
      // Gaps need no entry: if part 1 of 3 has no source, parts 0 and 2 still carry the count 3,
      // and the replay leaves part 1 undecoded.
      if (part.source.empty()) continue;
      out.push_back({id, uint32_t(i), uint32_t(model.parts.size()), part.declared, part.source});
    }
  }
  return out;
}

// Empties the store and rebuilds the skins through the normal load path. Blend parts are not in
// the sources; they decode again when next drawn.
void ReplaySkinSources(const std::vector<ModelSource>& sources) {
  DrainBuilds();
  Store& s = S();
  s.skins.clear();
  for (CacheEntry& e : s.cache) e = {};
  s.blend.clear();
  SummaryCounters& c = State().counters;
  // The replay's loads raise these counters, so the values are put back afterwards and a restored
  // state does not count as new decoding.
  const uint64_t decoded = c.skins_decoded, refused = c.skins_refused;
  for (const ModelSource& src : sources) {
    LoadSkinPart(src.model, int32_t(src.part), int32_t(src.count), src.bytes.data(),
                 int32_t(src.bytes.size()), int32_t(src.declared));
  }
  c.skins_decoded = decoded;
  c.skins_refused = refused;
}

void SetGpuSkins(bool) {}
void SetGpuBlend(bool) {}
void SetChunkedNative(bool) {}
std::string ChunkCensusLine() { return {}; }
std::string BuildersCensusLine() { return {}; }
std::string SkinPathCensusLine() { return "\n"; }

namespace testing {
void ResetSkins() {
  DrainBuilds();
  Store& s = S();
  s.skins.clear();
  for (CacheEntry& e : s.cache) e = {};
  s.blend.clear();
  s.failure_lines = 0;
}
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

void orve_gfx2_skin_loaded(u32 skin, u32 index, u32 count, u32 packet, u32 bytes, u32 declared) {
  const int32_t n = int32_t(bytes);
  // A size above 0x7fffffff turns negative here and gets no data, so the part is recorded as
  // refused rather than read.
  const uint8_t* data = n > 0 ? GuestRange(packet, uint64_t(n)) : nullptr;
  gfx::LoadSkinPart(skin, int32_t(index), int32_t(count), data, n, int32_t(declared));
}

void orve_gfx2_skin_released(u32 skin) { gfx::ReleaseSkin(skin); }

void orve_gfx2_blend_skin_released(u32 record) { gfx::ReleaseBlendSkin(record); }

}  // namespace qr
