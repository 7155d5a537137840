/*
 * Keeps retired textures in a vector, each with its fence and a rising stamp, until a request for
 * the same size or an eviction takes them out. Retire adds an entry and then trims; Acquire
 * removes the entry it returns, so the caller owns that texture again. An entry's fence is deleted
 * when the entry leaves.
 */
#include "engine/gl/gl_texture_pool.h"

#include "engine/gl/gpu_lifetime.h"

namespace orvo::render {
namespace {

// Widens before multiplying: 65535 x 65535 x 4 is about 17 billion and does not fit 32 bits.
uint64_t EntryBytes(uint32_t w, uint32_t h) { return uint64_t(w) * h * 4; }

}  // namespace

// Fills the gap with the last entry, so the order of entries says nothing about age. Texture and
// fence remain the caller's to release.
void GlTexturePool::Remove(size_t index) {
  bytes_ -= EntryBytes(entries_[index].width, entries_[index].height);
  entries_[index] = entries_.back();
  entries_.pop_back();
}

uint32_t GlTexturePool::Acquire(int32_t width, int32_t height, bool* ready) {
  *ready = false;
  if (width < 1 || height < 1 || entries_.empty()) return 0;
  const uint16_t w = uint16_t(width), h = uint16_t(height);
  size_t chosen = entries_.size(), busy = entries_.size();
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.width != w || e.height != h) continue;
    // A null fence counts as passed. The first ready match ends the search; the first busy one is
    // only remembered as a fallback.
    if (e.fence == nullptr || Sync().FencePassed(e.fence)) {
      if (e.fence != nullptr) Sync().DeleteFence(e.fence);
      e.fence = nullptr;
      *ready = true;
      chosen = i;
      break;
    }
    if (busy == entries_.size()) busy = i;
  }
  if (chosen == entries_.size()) chosen = busy;
  if (chosen == entries_.size()) return 0;
  // Copied, because Remove overwrites the slot.
  const Entry taken = entries_[chosen];
  if (taken.fence != nullptr) Sync().DeleteFence(taken.fence);
  Remove(chosen);
  return taken.texture;
}

void GlTexturePool::Retire(uint32_t texture, int32_t width, int32_t height, GlStateCache& cache) {
  if (texture == 0) return;
  if (width < 1 || height < 1 || width > 65535 || height > 65535) {
    cache.DeleteTextures(1, &texture);
    return;
  }
  ++retired_;
  entries_.push_back(
      Entry{texture, uint16_t(width), uint16_t(height), Sync().InsertFence(), retired_});
  bytes_ += EntryBytes(uint32_t(width), uint32_t(height));
  // The new entry can itself be evicted: a lone 8192 x 8192 texture takes 256 MiB and goes at
  // once.
  while (entries_.size() > kMaxEntries || bytes_ > kMaxBytes) {
    size_t oldest = 0;
    for (size_t i = 1; i < entries_.size(); ++i)
      if (entries_[i].stamp < entries_[oldest].stamp) oldest = i;
    Entry& e = entries_[oldest];
    if (e.fence != nullptr) Sync().DeleteFence(e.fence);
    gpu_lifetime::Texture(e.texture, e.width, e.height, gpu_lifetime::kFreed,
                          "the pool's eviction");
    cache.DeleteTextures(1, &e.texture);
    Remove(oldest);
  }
}

void GlTexturePool::DropAll(GlStateCache& cache) {
  for (Entry& e : entries_) {
    if (e.fence != nullptr) Sync().DeleteFence(e.fence);
    gpu_lifetime::Texture(e.texture, e.width, e.height, gpu_lifetime::kFreed, "the pool emptied");
    cache.DeleteTextures(1, &e.texture);
  }
  entries_.clear();
  bytes_ = 0;
}

// Needs tightly packed rows and sizes of at least 1; source must not point into *out, which is
// overwritten first. A 5x3 image gives 2x1.
void GlTexturePool::BoxHalve(const uint8_t* source, int32_t width, int32_t height,
                             std::vector<uint8_t>* out, int32_t* out_width,
                             int32_t* out_height) {
  const int32_t ow = width > 1 ? width / 2 : 1;
  const int32_t oh = height > 1 ? height / 2 : 1;
  out->assign(size_t(ow) * size_t(oh) * 4, 0);
  const int32_t nx = width > 1 ? 2 : 1, ny = height > 1 ? 2 : 1;
  const uint32_t n = uint32_t(nx * ny);
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y < oh; ++y) {
    for (int32_t x = 0; x < ow; ++x) {
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (int32_t j = 0; j < ny; ++j)
          for (int32_t i = 0; i < nx; ++i)
            sum += source[size_t(2 * y + j) * row + size_t(2 * x + i) * 4 + size_t(c)];
        (*out)[(size_t(y) * size_t(ow) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + n / 2) / n);
      }
    }
  }
  *out_width = ow;
  *out_height = oh;
}

}  // namespace orvo::render
