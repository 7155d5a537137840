/*
 * Turns guest material and shader records into the state a draw is made with. ReadMaterial and
 * ShaderView check a record's range and magic, TakeShader adds the pass's shader, texture header
 * and native handle, and StateOf unpacks the shader's 64-bit settings word from that view alone. A
 * failed check leaves fields at their defaults, so StateOf has to cope with a null shader or
 * texture. Views point into guest memory and reflect whatever the guest writes there later.
 */
#include "hle/gfx/materials.h"

#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/gfx/draw_buckets.h"

namespace qr::gfx {
namespace {

constexpr uint64_t kMaterialBytes = 96, kShaderBytes = 120, kTextureBytes = 108;

// `count` must stay below 64, or the mask's shift is undefined. Bits(s, 9, 8) moves bit 9 down to
// bit 0 and masks with 255, giving bits 9 to 16.
uint32_t Bits(uint64_t s, int low, int count) {
  return uint32_t((s >> low) & ((uint64_t(1) << count) - 1));
}

bool MipShaderType(uint32_t type) {
  switch (type) {
    case 1: case 2: case 4: case 13: case 20: case 21: case 22: case 23: case 25: case 26:
    case 27: case 30: case 31: case 32:
      return true;
    default:
      return false;
  }
}

void LogShaderOnce(const MaterialView& v, const orve_draw_state& st) {
  static const bool on = orvo::env::IsSet("QR_GFX_DIAG_FBA");
  if (!on) return;
  const uint64_t s = orvo::bytes::Load64(v.shader + 8);
  const int tcc = v.texture ? (v.texture[23] != 0) : 255;
  orvo::notice::Once(
      "[qr.gfx] shader %p type %#x settings %#llx: fba %d blends %d preset %llu date %llu/%llu "
      "textured %d tcc %d\n",
      static_cast<const void*>(v.shader), orvo::bytes::Load32(v.shader + 4),
      static_cast<unsigned long long>(s), st.frame_alpha, st.blend,
      static_cast<unsigned long long>(Bits(s, 1, 4)),
      static_cast<unsigned long long>(Bits(s, 19, 1)),
      static_cast<unsigned long long>(Bits(s, 20, 1)), int(Bits(s, 27, 1)), tcc);
}

}  // namespace

// Addresses 0x10 and 0x2000 both give set 1 and can stay cached side by side; a third address
// there pushes out the less recently used one. A cached handle is returned without a look at the
// map, so Forget has to be called when a map entry changes.
uint32_t TextureHandleCache::Lookup(uint32_t a, const TextureMap& map) {
  if (a == 0) return 0;
  Way* set = ways_[SetOf(a)];
  if (set[0].address == a) return set[0].handle;
  if (set[1].address == a) {
    std::swap(set[0], set[1]);
    return set[0].handle;
  }
  auto it = map.find(a);
  // The miss is not stored, so a texture added to the map later is found by the next lookup.
  if (it == map.end()) return 0;
  set[1] = set[0];
  set[0] = Way{a, it->second};
  return it->second;
}

void TextureHandleCache::Forget(uint32_t a) {
  for (Way& w : ways_[SetOf(a)])
    if (w.address == a) w = Way{};
}

void Materials::TakeShader(MaterialView* v, uint32_t address) {
  if (address == 0) return;
  const uint8_t* sh = memory_.Pointer(address, kShaderBytes);
  if (sh == nullptr || std::memcmp(sh, "QRSH", 4) != 0) return;
  v->shader = sh;
  const uint32_t tex = orvo::bytes::Load32(sh + 20);
  if (tex == 0) return;
  v->texture = memory_.Pointer(tex, kTextureBytes);
  // Looked up even when the header is not readable, so a view can carry a handle with a null
  // texture.
  v->handle = cache_.Lookup(tex, textures_);
}

MaterialView Materials::ReadMaterial(uint32_t address) {
  MaterialView v;
  const uint8_t* m = memory_.Pointer(address, kMaterialBytes);
  if (m == nullptr || std::memcmp(m, "QRMT", 4) != 0) return v;
  v.material = m;
  // Taken before the pass count is tested, so a material without passes still has its own row next
  // to a null shader.
  v.row = Buckets::Row(orvo::bytes::Load32(m + 8));
  if (orvo::bytes::Load32(m + 12) == 0) return v;
  TakeShader(&v, orvo::bytes::Load32(m + 16));
  return v;
}

MaterialView Materials::ShaderView(const MaterialView& view, uint32_t index) {
  MaterialView v;
  v.material = view.material;
  v.row = view.row;
  // Shader addresses are read at bytes 16, 20, 24 and 28, so the index stops at 3 whatever pass
  // count the record claims.
  if (v.material == nullptr || index > 3 || index >= orvo::bytes::Load32(v.material + 12)) return v;
  TakeShader(&v, orvo::bytes::Load32(v.material + 16 + 4 * index));
  return v;
}

orve_draw_state StateOf(const MaterialView& v) {
  orve_draw_state st{};
  st.gouraud = 1, st.depth_test = 1, st.texture_alpha = 1;
  if (v.shader == nullptr) return st;
  const uint64_t s = orvo::bytes::Load64(v.shader + 8);
  st.gouraud = int32_t(Bits(s, 26, 1));
  st.depth_test = int32_t(Bits(s, 21, 2));
  st.depth_write = 1 - int32_t(Bits(s, 59, 1));
  st.blend = int32_t(Bits(s, 0, 1));
  st.alpha_test = int32_t(Bits(s, 5, 1));
  st.alpha_method = int32_t(Bits(s, 6, 3));
  st.alpha_ref = uint8_t(Bits(s, 9, 8));
  st.alpha_fail = int32_t(Bits(s, 17, 2));
  st.linear_filter = int32_t(Bits(s, 55, 1));
  st.frame_alpha = 1 - int32_t(Bits(s, 56, 1));
  if (st.blend) {
    if (Bits(s, 38, 1)) {
      st.blend_a = uint8_t(Bits(s, 39, 2)), st.blend_b = uint8_t(Bits(s, 41, 2));
      st.blend_c = uint8_t(Bits(s, 43, 2)), st.blend_d = uint8_t(Bits(s, 45, 2));
      st.blend_fixed = uint8_t(Bits(s, 47, 8));
    } else {
      // Preset 1 gives factors 0, 2, 0, 1 with fixed value 0; the 4-bit field can also hold 6 to
      // 15, which lie past the table and take `other`.
      static const uint8_t presets[6][5] = {{0, 1, 0, 1, 0}, {0, 2, 0, 1, 0}, {2, 0, 0, 1, 0},
                                            {1, 2, 0, 1, 0}, {2, 1, 0, 1, 0}, {1, 2, 0, 2, 0}};
      static const uint8_t other[5] = {0, 2, 2, 2, 128};
      const uint32_t preset = Bits(s, 1, 4);
      const uint8_t* p = preset < 6 ? presets[preset] : other;
      st.blend_a = p[0], st.blend_b = p[1], st.blend_c = p[2], st.blend_d = p[3];
      st.blend_fixed = p[4];
    }
  }
  if (Bits(s, 27, 1) && v.handle != 0) {
    st.texture = int32_t(v.handle);
    st.texture_function = 0, st.texture_alpha = 1;
    if (v.texture != nullptr) {
      st.texture_function = v.texture[25] & 3;
      st.texture_alpha = v.texture[23] != 0;
      const uint32_t levels = v.texture[20];
      const uint32_t type = orvo::bytes::Load32(v.shader + 4);
      if (levels > 1 && MipShaderType(type)) {
        // Eight levels give a highest level of 7. The two LOD values are signed 16-bit, so 0xFFF0
        // is read as -16.
        st.mip_max_level = int32_t(levels - 1);
        st.lod_k = int16_t(orvo::bytes::Load16(v.shader + 32));
        st.lod_l = int16_t(orvo::bytes::Load16(v.shader + 34));
        st.minify_filter = 4;
        if (type == 13) st.linear_filter = 1;
      }
    }
  }
  LogShaderOnce(v, st);
  return st;
}

}  // namespace qr::gfx
