/*
 * Decodes a model's shadow packets once and keeps the meshes under the model's address.
 * ShadowModelOf fills the entry on first use and later returns it without looking at the model
 * again, so a changed model is decoded anew only after its entry was taken or erased. The entries
 * are held by pointer, which lets TakeShadowModel hand one over without moving the meshes that
 * build jobs may be reading.
 */
#include "hle/gfx/shadow_models.h"

#include <atomic>
#include <unordered_map>

#include "engine/base/notice.h"
#include "hle/gfx/model_parts.h"

namespace qr::gfx {
namespace {

constexpr int kRefusalLines = 8;

std::unordered_map<uint32_t, std::unique_ptr<ShadowModel>>& Store() {
  static std::unordered_map<uint32_t, std::unique_ptr<ShadowModel>> store;
  return store;
}
std::atomic<int> g_refusals{0};

void Decode(uint32_t address, const Model& model, ShadowModel& entry) {
  const size_t sources = model.sources.size();
  entry.meshes.assign(sources, {});
  entry.decoded.assign(sources, 0);
  for (size_t i = 0; i < sources; ++i) {
    const PartSource& source = model.sources[i];
    // An empty or refused source keeps its slot with the bit at 0, so mesh indexes still match the
    // part sources.
    if (source.bytes.empty()) continue;
    const title::ShadowGeometry::Result r = title::ShadowGeometry::Decode(
        source.bytes.data(), source.bytes.size(), source.declared, entry.meshes[i]);
    if (r == title::ShadowGeometry::Result::Ok) {
      entry.decoded[i] = 1;
    } else if (g_refusals.fetch_add(1, std::memory_order_relaxed) < kRefusalLines) {
      orvo::notice::Printf("[qr.gfx] shadow model %#x part %zu: ShadowGeometry refused the packet (%d)\n",
                           address, i, int(r));
    }
  }
  entry.built = true;
}

}  // namespace

const ShadowModel& ShadowModelOf(uint32_t address, const Model& model) {
  std::unique_ptr<ShadowModel>& entry = Store()[address];
  if (entry == nullptr) entry = std::make_unique<ShadowModel>();
  if (!entry->built) Decode(address, model, *entry);
  return *entry;
}

std::unique_ptr<RetiredStorage> TakeShadowModel(uint32_t model) {
  auto it = Store().find(model);
  if (it == Store().end()) return nullptr;
  // Moved out before the erase, which would otherwise destroy the entry.
  std::unique_ptr<RetiredStorage> taken = std::move(it->second);
  Store().erase(it);
  return taken;
}

void EraseShadowModel(uint32_t model) { Store().erase(model); }

void ClearShadowModels() { Store().clear(); }

namespace testing {
void ResetShadowModels() {
  Store().clear();
  g_refusals = 0;
}
}  // namespace testing

}  // namespace qr::gfx
