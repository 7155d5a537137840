// `ClutHealCache`: remembers palettes that read back well (mostly opaque) by their CLUT base and
// puts one back when the same CLUT later reads as all zeros. Owned by whoever creates it; not
// locked, one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/gs/vram_layout.h"

namespace orvo::gs {

class ClutHealCache {
 public:
  using Palette = std::array<uint32_t, 256>;  // colours on the GS alpha scale

  static constexpr uint32_t kHighAlphaEntries = 200;  // entries of alpha 0x64 or more to keep one

  // True when `palette` (all zeros) was replaced by the one remembered under `key` (the CBP
  // byte address). A palette with enough high-alpha entries is remembered instead. Keys the
  // layout exempts are left alone.
  bool Heal(uint32_t key, Palette& palette, const VramLayout* layout);
  size_t size() const { return palettes_.size(); }

 private:
  std::unordered_map<uint32_t, Palette> palettes_;
};

}  // namespace orvo::gs
