/*
 * Maps a CLUT entry index to a picture position, that position to an element address and the
 * address to a raw value. ReadClut repeats this for each entry, and a 16-bit CSM2 table skips the
 * picture step. No state is kept between calls.
 */
#include "engine/gs/clut_layout.h"

#include "engine/base/bytes.h"

namespace orvo::gs {

namespace {

bool Is32(Psm psm) { return PsmLayout::Describe(psm).bits == 32; }
bool Is16(Psm psm) { return PsmLayout::Describe(psm).bits == 16; }

}  // namespace

void ClutLayout::Csm1Position(uint32_t index, uint32_t entries, uint32_t* x, uint32_t* y) {
  if (entries > 16) {
    // Index 8 becomes 16 and lands at x 0, y 1; index 16 becomes 8 and lands at x 8, y 0.
    uint32_t i = Csm1Index(index);
    *x = i & 15;
    *y = i >> 4;
  } else {
    *x = index & 7;
    *y = index >> 3;
  }
}

uint32_t ClutLayout::EntryAddress(Psm cpsm, uint32_t cbp, bool csm2, uint32_t entries,
                                  uint32_t index) {
  // cbp counts blocks, so it is scaled to elements before the index is added; the mask wraps at
  // 2,097,152 two-byte elements, 4 MiB.
  if (csm2 && Is16(cpsm)) return (index + cbp * PsmLayout::ElementsPerBlock(cpsm)) & 0x1FFFFF;
  uint32_t x, y;
  if (!csm2) {
    Csm1Position(index, entries, &x, &y);
  } else if (entries > 16) {
    // CSM2 with a CLUT mode that is not 16-bit still uses the picture, without the bit exchange.
    x = index & 15;
    y = index >> 4;
  } else {
    x = index & 7;
    y = index >> 3;
  }
  Psm mode = Is32(cpsm) ? Psm(kPsmCt32) : cpsm;
  return PsmLayout::PixelAddress(mode, x, y, cbp, 1);
}

uint32_t ClutLayout::ReadElement(const VramImage& memory, Psm psm, uint32_t element) {
  const uint8_t* m = memory.memory();
  switch (PsmLayout::Describe(psm).bits) {
    case 32:
      return bytes::Load32(m + ((element << 2) & VramImage::kAddressMask));
    case 16:
      return bytes::Load16(m + ((element << 1) & VramImage::kAddressMask));
    case 8:
      return m[element & VramImage::kAddressMask];
    default:
      // Element 5 is byte 2 shifted right by 4.
      return (m[(element >> 1) & VramImage::kAddressMask] >> ((element & 1) * 4)) & 0xF;
  }
}

uint32_t ClutLayout::ReadClut32(const VramImage& memory, uint32_t cbp, bool csm2,
                                uint32_t entries, uint32_t index) {
  return ReadElement(memory, kPsmCt32, EntryAddress(kPsmCt32, cbp, csm2, entries, index));
}

uint16_t ClutLayout::ReadClut16(const VramImage& memory, Psm cpsm, uint32_t cbp, bool csm2,
                                uint32_t entries, uint32_t index) {
  return uint16_t(ReadElement(memory, cpsm, EntryAddress(cpsm, cbp, csm2, entries, index)));
}

void ClutLayout::ReadClut(const VramImage& memory, Psm cpsm, uint32_t cbp, bool csm2,
                          uint32_t entries, uint32_t* out) {
  for (uint32_t i = 0; i < entries; ++i) {
    out[i] = Is32(cpsm) ? ReadClut32(memory, cbp, csm2, entries, i)
                        : ReadClut16(memory, cpsm, cbp, csm2, entries, i);
  }
}

}  // namespace orvo::gs
