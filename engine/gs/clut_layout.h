// Where the entries of a colour look-up table (CLUT) lie in the GS local memory, and reading
// them. The GS keeps a CLUT as a small picture at CBP (CSM1, with the bit-3/bit-4 exchange for
// 256 entries) or, in CSM2, as a plain run of 16-bit entries. Every address is wrapped to the
// memory. Pure functions over a memory image; thread-safe for readers.
#pragma once

#include <cstdint>

#include "engine/gs/psm_layout.h"
#include "engine/gs/vram_image.h"

namespace orvo::gs {

class ClutLayout {
 public:
  // Bits 3 and 4 exchanged: 8-15 become 16-23 and back, in every group of 32.
  static uint32_t Csm1Index(uint32_t index) {
    return (index & ~0x18u) | ((index & 0x08u) << 1) | ((index & 0x10u) >> 1);
  }
  static uint32_t Csm2Index(uint32_t index) { return index; }
  // The entry's pixel in the CSM1 picture (8 x 2 for up to 16 entries, 16 x 16 beyond).
  static void Csm1Position(uint32_t index, uint32_t entries, uint32_t* x, uint32_t* y);
  // The entry's element address in the memory (in units of the mode used to read it).
  static uint32_t EntryAddress(Psm cpsm, uint32_t cbp, bool csm2, uint32_t entries,
                               uint32_t index);
  static uint32_t ReadClut32(const VramImage& memory, uint32_t cbp, bool csm2, uint32_t entries,
                             uint32_t index);
  static uint16_t ReadClut16(const VramImage& memory, Psm cpsm, uint32_t cbp, bool csm2,
                             uint32_t entries, uint32_t index);
  // All `entries` entries, raw: 32-bit words for a 32-bit CLUT mode, else 16-bit elements.
  static void ReadClut(const VramImage& memory, Psm cpsm, uint32_t cbp, bool csm2,
                       uint32_t entries, uint32_t* out);

  // One element at an element address, read by the mode's storage bits (a 4-bit element is the
  // low nibble of its byte for an even address, the high one for an odd one).
  static uint32_t ReadElement(const VramImage& memory, Psm psm, uint32_t element);
};

}  // namespace orvo::gs
