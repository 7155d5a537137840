/*
 * Caches what was read and derived from a guest material, in slots chosen by its address, so that
 * repeated draws need not read it again. A slot keeps copies of the leading words of the material,
 * shader and texture records, and a hit requires the live records to match them still. In lean
 * mode two epoch stamps let Lookup skip those comparisons while nothing has moved on. A miss reads
 * the material afresh and Fill may replace the slot's content, while ShortSlot only consults the
 * cache and never fills it.
 */
#include "hle/gfx/material_slots.h"

#include <cstring>

#include "hle/display/display.h"
#include "hle/gfx/switches.h"
#include "hle/gfx/textures.h"
#include "hle/imports/seam.h"

namespace qr::gfx {
namespace {

constexpr uint64_t kMaterialBytes = 96, kShaderBytes = 120, kTextureBytes = 108;
// As an unsigned value this is 0xFFFFFFF0, to compare directly with the unsigned handles.
constexpr uint32_t kScreenCopyHandle = uint32_t(-16);

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

const uint8_t* Record(const MainMemory& memory, uint32_t address, uint64_t bytes) {
  return address == 0 ? nullptr : memory.Pointer(address, bytes);
}

// Whether a placed model's part with this material may be drawn as one native pass: never with
// more than one pass, the kinds 16 and 17 or a row past 255; else unless the floor split could
// want the part (shadows on crates, FBA, opaque, colour written), where only a stencil pass or
// the screen copy still qualifies.
uint8_t SinglePassNative(const MaterialView& view, const orve_draw_state& st, uint32_t handle) {
  // The row limit matches the slot's 8-bit row field.
  if (U32(view.material + 12) > 1 || view.row > 255) return 0;
  if (view.shader != nullptr) {
    const uint32_t kind = U32(view.shader + 4);
    if (kind == 16 || kind == 17) return 0;
  }
  // With crate shadows on, an opaque part that writes colour and frame alpha falls through to the
  // last test and gets 0 if it has no stencil role and an ordinary texture; the same part with
  // blending on gets 1 here.
  if (!display::Current().shadows_on_crates || st.frame_alpha == 0 || st.blend != 0 ||
      st.no_colour != 0)
    return 1;
  return st.stencil_role != 0 || handle == kScreenCopyHandle;
}

}  // namespace

// Compares at most once per seam epoch after a success; a mismatch leaves the stamp old. It reads
// through the saved shader and texture pointers, so the caller must first have checked the slot's
// key and memory base.
bool MaterialSlots::StillSame(MaterialSlot& s, const uint8_t* material) {
  if (s.seam_stamp == qr_seam_epoch) return true;
  ++counts_.material_slots_compared;
  if (std::memcmp(material, s.material_words, 32) != 0) return false;
  if (s.shader_address != 0 && std::memcmp(s.shader, s.shader_words, 32) != 0) return false;
  if (s.texture_address != 0 &&
      (U32(s.texture + 24) != s.texture_word24 || U32(s.texture + 20) != s.texture_word20))
    return false;
  s.seam_stamp = qr_seam_epoch;
  return true;
}

// A moved texture epoch need not concern this texture: if its address still gives the same handle,
// the slot is stamped current and kept.
bool MaterialSlots::HandleStill(MaterialSlot& s, Materials& materials) {
  if (materials.TextureHandleAt(s.texture_address) != s.texture_handle) return false;
  s.texture_stamp = g_texture_epoch;
  return true;
}

// The check without stamps: it resolves the shader and texture addresses anew each time and counts
// an unreadable record as a miss.
bool MaterialSlots::FullHit(const MaterialSlot& s, Materials& materials, const uint8_t* record) {
  if (std::memcmp(record, s.material_words, 32) != 0) return false;
  const MainMemory& memory = materials.memory();
  if (s.shader_address != 0) {
    const uint8_t* sh = memory.Pointer(s.shader_address, kShaderBytes);
    if (sh == nullptr || std::memcmp(sh, s.shader_words, 32) != 0) return false;
  }
  if (s.texture_address != 0) {
    const uint8_t* tex = memory.Pointer(s.texture_address, kTextureBytes);
    if (tex == nullptr || U32(tex + 20) != s.texture_word20 || U32(tex + 24) != s.texture_word24)
      return false;
  }
  return materials.TextureHandleAt(s.texture_address) == s.texture_handle;
}

SlotLookup MaterialSlots::Lookup(Materials& materials, uint32_t address) {
  const MainMemory& memory = materials.memory();
  const uint8_t* record = Record(memory, address, kMaterialBytes);
  MaterialSlot& s = slots_[SlotOf(address)];
  // The slot's view points into guest memory: a slot from another binding never hits.
  if (record != nullptr && s.key == address && s.memory_base == memory.begin()) {
    const bool hit = lean_ ? StillSame(s, record) &&
                                 (s.texture_stamp == g_texture_epoch || HandleStill(s, materials))
                           : FullHit(s, materials, record);
    if (hit) {
      ++counts_.materials_cached;
      return SlotLookup{s.view, s.state, &s};
    }
  }
  ++counts_.materials_read;
  SlotLookup fresh;
  fresh.view = materials.ReadMaterial(address);
  fresh.state = StateOf(fresh.view);
  if (record != nullptr && fresh.view.material != nullptr) {
    Fill(s, materials, address, record, fresh.view, fresh.state);
    // Fill can return early and leave another material in the slot, which must not be handed out
    // as this one's.
    if (s.key == address) fresh.slot = &s;
  }
  return fresh;
}

void MaterialSlots::Fill(MaterialSlot& s, Materials& materials, uint32_t address,
                         const uint8_t* record, const MaterialView& view,
                         const orve_draw_state& state) {
  const MainMemory& memory = materials.memory();
  uint32_t shader_address = 0, texture_address = 0;
  const uint8_t *shader = nullptr, *texture = nullptr;
  // With a zero word here the shader address stays 0, and later checks skip the shader.
  if (U32(record + 12) != 0) {
    shader_address = U32(record + 16);
    shader = Record(memory, shader_address, kShaderBytes);
    if (shader == nullptr) return;  // not readable: the fresh result is used, the slot kept
  }
  if (view.shader != nullptr && (texture_address = U32(view.shader + 20)) != 0) {
    texture = memory.Pointer(texture_address, kTextureBytes);
    if (texture == nullptr) return;
  }
  // Writing starts only once the needed records have resolved, so an early return can't leave a
  // mix of two materials.
  s.key = address;
  std::memcpy(s.material_words, record, 32);
  if (shader != nullptr) std::memcpy(s.shader_words, shader, 32);
  if (texture != nullptr) s.texture_word20 = U32(texture + 20), s.texture_word24 = U32(texture + 24);
  s.memory_base = memory.begin();
  s.shader_address = shader_address, s.texture_address = texture_address;
  s.shader = shader, s.texture = texture;
  s.texture_handle = materials.TextureHandleAt(texture_address);
  s.texture_stamp = g_texture_epoch;
  s.view = view;
  s.seam_stamp = qr_seam_epoch;
  s.state = state;
  s.single_pass_native = SinglePassNative(view, state, s.texture_handle);
  // A row of 300 would be stored as 44, but single_pass_native is already 0 for rows past 255.
  s.row = uint8_t(view.row);
  s.blended = state.blend != 0;
}

// The limit is tested by subtraction so that it can't wrap: with size 200 the highest accepted
// address is 104. A readable record without a current slot is returned alone, and a moved texture
// epoch counts as a miss here, with no attempt to renew the handle.
ShortLookup MaterialSlots::ShortSlot(const uint8_t* base, uint64_t size, uint32_t address) {
  if (address == 0 || base == nullptr || size < kMaterialBytes || address > size - kMaterialBytes)
    return {};
  ShortLookup out;
  out.record = base + address;
  MaterialSlot& s = slots_[SlotOf(address)];
  if (s.key != address || s.memory_base != base || s.texture_stamp != g_texture_epoch) return out;
  if (StillSame(s, out.record)) out.slot = &s;
  return out;
}

// Built on the first call and shared by all callers, so the lean switch is read once for the whole
// run.
MaterialSlots& FrontSlots() {
  static MaterialSlots slots(ReadSeamLean(), TheScene());
  return slots;
}

}  // namespace qr::gfx
