/*
 * Turns stored GS elements into 32-bit colours, depths or palette indices and back, choosing the
 * bits by storage mode. The mode's geometry comes from PsmLayout, and 16-bit colours go through
 * TexaExpand, which also supplies the alpha that 16-bit and 24-bit texels lack.
 */
#include "engine/gs/pixel_convert.h"

namespace orvo::gs {

uint32_t PixelConvert::StorageBitsPerPixel(Psm psm) { return PsmLayout::Describe(psm).bits; }

uint32_t PixelConvert::BytesPerPixel(Psm psm) { return StorageBitsPerPixel(psm) / 8; }

uint32_t PixelConvert::StreamBitsPerPixel(Psm psm) {
  return psm == kPsmCt24 || psm == kPsmZ24 ? 24 : StorageBitsPerPixel(psm);
}

bool PixelConvert::IsColor(Psm psm) {
  return psm == kPsmCt32 || psm == kPsmCt24 || psm == kPsmCt16 || psm == kPsmCt16S;
}

bool PixelConvert::IsZ(Psm psm) { return PsmLayout::Describe(psm).is_depth; }

bool PixelConvert::IsIndexed(Psm psm) { return PsmLayout::Describe(psm).is_indexed; }

uint32_t PixelConvert::ElementPixelMask(Psm psm) {
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  if (d.is_indexed) return ((1u << d.index_bits) - 1) << d.index_shift;
  // The 24-bit modes sit in 32-bit elements, so this test has to come before the one on d.bits.
  // The 32-bit case returns a constant because shifting 1u by 32 is undefined.
  if (psm == kPsmCt24 || psm == kPsmZ24) return 0x00FFFFFF;
  if (d.bits == 32) return 0xFFFFFFFF;
  return (1u << d.bits) - 1;
}

uint32_t PixelConvert::UnpackColor(Psm psm, uint32_t element) {
  switch (psm) {
    case kPsmCt32:
      return element;
    case kPsmCt24:
      return element & 0x00FFFFFF;
    case kPsmCt16:
    case kPsmCt16S:
      return TexaExpand::Expand16To32(element & 0xFFFF);
    default:
      return 0;
  }
}

uint32_t PixelConvert::PackColor(Psm psm, uint32_t rgba) {
  switch (psm) {
    case kPsmCt32:
      return rgba;
    case kPsmCt24:
      return rgba & 0x00FFFFFF;
    case kPsmCt16:
    case kPsmCt16S:
      return TexaExpand::Truncate32To16(rgba);
    default:
      return 0;
  }
}

uint32_t PixelConvert::UnpackZ(Psm psm, uint32_t value) { return value & ElementPixelMask(psm); }

uint32_t PixelConvert::PackZ(Psm psm, uint32_t value) { return value & ElementPixelMask(psm); }

uint32_t PixelConvert::UnpackIndex(Psm psm, uint32_t element) {
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  return (element >> d.index_shift) & ((1u << d.index_bits) - 1);
}

uint32_t PixelConvert::PackIndex(Psm psm, uint32_t element, uint32_t index) {
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  uint32_t mask = ElementPixelMask(psm);
  // For PSMT4HL the mask is 0x0F000000, so index 0xA put into 0x12345678 gives 0x1A345678. Index
  // bits that don't fit the mode are cut off by the mask and cannot spill into the bits around it.
  return (element & ~mask) | ((index << d.index_shift) & mask);
}

uint32_t TexaExpand::DecodeTexaRegister(uint64_t texa) {
  uint32_t ta0 = uint32_t(texa & 0xFF);
  uint32_t ta1 = uint32_t((texa >> 32) & 0xFF);
  uint32_t aem = uint32_t((texa >> 15) & 1);
  return ta0 | (ta1 << 8) | (aem << 16);
}

uint32_t TexaExpand::Expand16To32(uint32_t v) {
  // Copying the top three bits into the low ones makes the range reach both ends: 31 becomes 248 |
  // 7 = 255 and 16 becomes 132.
  uint32_t r = Replicate5To8(v & 0x1F);
  uint32_t g = Replicate5To8((v >> 5) & 0x1F);
  uint32_t b = Replicate5To8((v >> 10) & 0x1F);
  uint32_t a = (v & 0x8000) ? 0xFF : 0;
  return r | (g << 8) | (b << 16) | (a << 24);
}

uint32_t TexaExpand::Truncate32To16(uint32_t rgba) {
  // Truncate8To5 keeps just the low byte of its argument, so the shifted words need no mask. Alpha
  // shrinks to its top bit: 0x80 and above set bit 15, 0x7F clears it.
  return Truncate8To5(rgba) | (uint32_t(Truncate8To5(rgba >> 8)) << 5) |
         (uint32_t(Truncate8To5(rgba >> 16)) << 10) | ((rgba >> 31) << 15);
}

uint8_t TexaExpand::Alpha16(bool alpha_bit, bool colour_zero, const Texa& texa) {
  // The alpha bit is tested before AEM, so 0x8000, black with bit 15 set, takes TA1 even when AEM
  // is on. ApplyTexa16 relies on this order, because its v == 0 test includes bit 15.
  if (alpha_bit) return texa.ta1;
  return texa.aem && colour_zero ? 0 : texa.ta0;
}

uint8_t TexaExpand::Alpha24(bool colour_zero, const Texa& texa) {
  return texa.aem && colour_zero ? 0 : texa.ta0;
}

uint32_t TexaExpand::ApplyTexa16(uint32_t v, const Texa& texa) {
  v &= 0xFFFF;
  uint32_t alpha = Alpha16((v & 0x8000) != 0, v == 0, texa);
  return (Expand16To32(v) & 0x00FFFFFF) | (alpha << 24);
}

uint32_t TexaExpand::ApplyTexa24(uint32_t v, const Texa& texa) {
  v &= 0x00FFFFFF;
  return v | (uint32_t(Alpha24(v == 0, texa)) << 24);
}

}  // namespace orvo::gs
