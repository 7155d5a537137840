// Packing and unpacking of GS pixels by storage mode, and the TEXA rules that widen 16-bit and
// 24-bit colours to 32 bits. Colours are 32-bit words, red in bits 0-7 up to alpha in 24-31; the
// GS alpha scale has 128 as opaque. Pure functions; thread-safe.
#pragma once

#include <cstdint>

#include "engine/gs/psm_layout.h"

namespace orvo::gs {

class PixelConvert {
 public:
  static uint32_t StorageBitsPerPixel(Psm psm);
  static uint32_t BytesPerPixel(Psm psm);       // 0 for 4-bit modes
  static uint32_t StreamBitsPerPixel(Psm psm);  // 24 for the 24-bit modes
  static bool IsColor(Psm psm);                 // PSMCT32, PSMCT24, PSMCT16, PSMCT16S
  static bool IsZ(Psm psm);
  static bool IsIndexed(Psm psm);
  // The bits of a stored element that belong to the pixel.
  static uint32_t ElementPixelMask(Psm psm);

  static uint32_t UnpackColor(Psm psm, uint32_t element);
  static uint32_t PackColor(Psm psm, uint32_t rgba);
  static uint32_t UnpackZ(Psm psm, uint32_t value);
  static uint32_t PackZ(Psm psm, uint32_t value);
  static uint32_t DepthFromColorWord(uint32_t word) { return word; }
  static uint32_t UnpackIndex(Psm psm, uint32_t element);
  // The element with the pixel's bits replaced by `index`.
  static uint32_t PackIndex(Psm psm, uint32_t element, uint32_t index);

  // 128 and above are opaque on the GS scale.
  static uint8_t ScaleAlphaPs2ToGpu(uint32_t alpha) { return alpha >= 128 ? 255 : uint8_t(2 * alpha); }
  static uint8_t ScaleAlphaGpuToPs2(uint32_t alpha) {
    return alpha == 255 ? 128 : uint8_t((alpha & 0xFF) / 2);
  }
};

class TexaExpand {
 public:
  struct Texa {
    uint8_t ta0 = 0;  // alpha of 24-bit colours and of 16-bit ones with bit 15 clear
    uint8_t ta1 = 0;  // alpha of 16-bit colours with bit 15 set
    uint8_t aem = 0;  // 1: black (all colour bits zero) is transparent
  };

  // TA0 in the low byte, TA1 in the next, AEM in the third.
  static uint32_t DecodeTexaRegister(uint64_t texa);
  static uint8_t Replicate5To8(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
  static uint8_t Truncate8To5(uint32_t c) { return uint8_t((c & 0xFF) >> 3); }
  static uint32_t Expand16To32(uint32_t v);
  static uint32_t Truncate32To16(uint32_t rgba);
  static uint8_t Alpha16(bool alpha_bit, bool colour_zero, const Texa& texa);
  static uint8_t Alpha24(bool colour_zero, const Texa& texa);
  static uint32_t ApplyTexa16(uint32_t v, const Texa& texa);
  static uint32_t ApplyTexa24(uint32_t v, const Texa& texa);
};

}  // namespace orvo::gs
