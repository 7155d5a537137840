// Game materials to draw state: views of the guest "QRMT" material and "QRSH" shader records
// (read in place, never copied), the native handle of a material's texture through a two-way
// cache, and the orve_draw_state a view's settings word gives. Records outside guest memory or
// with a wrong magic are absent. Game thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/ee/main_memory.h"
#include "engine/gl/orve_draw.h"

namespace qr::gfx {

// Texture guest address -> native handle (the texture loader's map).
using TextureMap = std::unordered_map<uint32_t, uint32_t>;

struct MaterialView {
  const uint8_t* material = nullptr;  // the "QRMT" record, or null
  const uint8_t* shader = nullptr;    // the chosen pass's "QRSH" record, or null
  const uint8_t* texture = nullptr;   // the GameTexture record, or null
  uint32_t handle = 0;                // native texture handle, 0 none
  uint32_t row = 24;                  // bucket row
};

// 512 sets of two ways from texture address to handle; the most recent hit is the first way.
class TextureHandleCache {
 public:
  static uint32_t SetOf(uint32_t address) { return ((address >> 4) ^ (address >> 13)) & 511; }
  // The handle of `address` (0 for address 0 or a texture the map does not hold).
  uint32_t Lookup(uint32_t address, const TextureMap& map);
  // Forgets `address` (its handle changed).
  void Forget(uint32_t address);

 private:
  struct Way {
    uint32_t address = 0, handle = 0;
  };
  Way ways_[512][2] = {};
};

class Materials {
 public:
  Materials(const MainMemory& memory, const TextureMap& textures)
      : memory_(memory), textures_(textures) {}
  // Pass 0 of the material at `address`.
  MaterialView ReadMaterial(uint32_t address);
  // Pass `index` of the same material.
  MaterialView ShaderView(const MaterialView& view, uint32_t index);
  uint32_t TextureHandleAt(uint32_t address) { return cache_.Lookup(address, textures_); }
  TextureHandleCache& cache() { return cache_; }
  const MainMemory& memory() const { return memory_; }

 private:
  void TakeShader(MaterialView* view, uint32_t shader_address);

  const MainMemory& memory_;
  const TextureMap& textures_;
  TextureHandleCache cache_;
};

// The draw state of a view (the default without a shader: gouraud, z test 1, TCC 1).
orve_draw_state StateOf(const MaterialView& view);

}  // namespace qr::gfx
