// The material slot cache: a material's view and draw state kept per guest material address and
// revalidated cheaply instead of derived again for every model part drawn. A slot holds copies of
// the guest words the derivation read (the material's first 32 bytes, its first shader's first 32
// bytes, the texture header's words at 20 and 24) and three stamps: the guest memory base, the
// crossing counter qr_seam_epoch when the words were last confirmed (no crossing since means
// guest memory cannot have changed) and g_texture_epoch when the texture handle was last
// confirmed.
//
// 512 direct-mapped slots; a colliding material replaces the slot's content. Slots are filled on
// misses and never emptied. Game thread only, no locks.
#pragma once

#include <cstdint>

#include "engine/orve/draw.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/scene.h"

namespace qr::gfx {

struct MaterialSlot {
  uint32_t key = 0;               // guest address of the material, 0 empty
  uint64_t texture_stamp = 0;     // g_texture_epoch when the handle was confirmed
  uint32_t seam_stamp = 0;        // qr_seam_epoch when the guest words were confirmed
  const uint8_t* memory_base = nullptr;
  uint8_t row = 0;                // the view's bucket row (only rows up to 255 take the fast path)
  uint8_t single_pass_native = 0; // placed models may take their short native path
  uint8_t blended = 0;            // the state blends
  uint32_t shader_address = 0, texture_address = 0, texture_handle = 0;
  const uint8_t* shader = nullptr;   // the first shader's record in guest memory, or null
  const uint8_t* texture = nullptr;  // its texture header in guest memory, or null
  uint8_t material_words[32] = {};
  uint8_t shader_words[32] = {};
  uint32_t texture_word20 = 0, texture_word24 = 0;
  MaterialView view;
  orve_draw_state state{};
};

struct SlotLookup {
  MaterialView view;
  orve_draw_state state{};
  const MaterialSlot* slot = nullptr;  // the slot holding this material after the lookup, or null
};

struct ShortLookup {
  MaterialSlot* slot = nullptr;      // null: take the slow path
  const uint8_t* record = nullptr;   // the material's 96 bytes, null when not readable
};

class MaterialSlots {
 public:
  static constexpr uint32_t kSlots = 512;
  static uint32_t SlotOf(uint32_t address) { return ((address >> 13) ^ (address >> 4)) & 511; }

  // `lean`: trust the seam and texture stamps (QR_LUSK_SEAM_LEAN); else compare every time.
  // Hits, misses and StillSame's full comparisons are counted into `counts`' materials_cached,
  // materials_read and material_slots_compared (the seams census line).
  MaterialSlots(bool lean, Scene& counts) : lean_(lean), counts_(counts) {}

  // The view and state of the material at `address` through `materials` (its guest memory and
  // texture handles): from the slot on a hit, else derived afresh and the slot refilled.
  SlotLookup Lookup(Materials& materials, uint32_t address);
  // The slot's guest words still match (true at once when no crossing happened since they were
  // confirmed); confirms the seam stamp when they do.
  bool StillSame(MaterialSlot& slot, const uint8_t* material);
  // The slot's texture handle is still the texture's handle; confirms the texture stamp.
  bool HandleStill(MaterialSlot& slot, Materials& materials);
  // The placed models' fast path: the slot of `address` when it is current for the guest memory
  // at `base` (`size` bytes), its texture stamp is the current epoch and its words still match.
  // Never confirms a texture handle: a moved epoch always takes the slow path.
  ShortLookup ShortSlot(const uint8_t* base, uint64_t size, uint32_t address);

  const Scene& counts() const { return counts_; }
  MaterialSlot& slot(uint32_t index) { return slots_[index & 511]; }

 private:
  void Fill(MaterialSlot& slot, Materials& materials, uint32_t address, const uint8_t* record,
            const MaterialView& view, const orve_draw_state& state);
  bool FullHit(const MaterialSlot& slot, Materials& materials, const uint8_t* record);

  bool lean_;
  Scene& counts_;
  MaterialSlot slots_[kSlots];
};

// The process's cache (lean mode from QR_LUSK_SEAM_LEAN, read on first use), counting into
// TheScene().
MaterialSlots& FrontSlots();

}  // namespace qr::gfx
