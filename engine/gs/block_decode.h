// Reading a rectangle of texels out of the GS local memory and turning each into a 32-bit colour
// (red in bits 0-7, GS alpha with 128 as opaque in 24-31) through the CLUT or the TEXA rules.
// `DecodeScalar` turns in-page positions into element numbers with one page look-up table per
// mode (built once, under a guard, on first use); `DecodeGeneric` is the per-pixel reference
// through `PixelAddress`. Both give the same colours. Every address wraps to the memory; nothing
// is read outside the image or written outside `out`.
//
// Thread-safe: the operations only read the memory and their arguments.
#pragma once

#include <cstdint>

#include "engine/gs/pixel_convert.h"
#include "engine/gs/psm_layout.h"
#include "engine/gs/vram_image.h"

namespace orvo::gs {

class BlockDecode {
 public:
  struct Texture {
    Psm psm = kPsmCt32;
    uint32_t tbp = 0;     // base in 256-byte blocks
    uint32_t tbw = 0;     // buffer width in 64-pixel units
    uint32_t width = 0;   // pixels
    uint32_t height = 0;
  };
  struct Rect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
  };
  struct Palette {
    Psm cpsm = kPsmCt32;
    uint32_t cbp = 0;   // CLUT base in 256-byte blocks
    bool csm2 = false;  // false: CSM1
  };

  // 256 for 8-bit indexed modes, 16 for 4-bit ones, 0 for direct modes.
  static uint32_t PaletteEntries(Psm psm);
  // ElementInPage of every pixel of a page, row by row (built on first use).
  static const uint16_t* PageLut(Psm psm);
  // `palette` holds PaletteEntries(psm) colours for an indexed mode (may be null otherwise).
  static uint32_t TexelValue(Psm psm, uint32_t element, const TexaExpand::Texa& texa,
                             const uint32_t* palette);
  // `count` colours: 32-bit CLUT words as they are, 16-bit entries through TEXA.
  static void ReadPalette(const VramImage& memory, const Palette& palette, uint32_t count,
                          const TexaExpand::Texa& texa, uint32_t* out);

  // `out` receives rect.width x rect.height colours, row after row.
  static void Decode(const VramImage& memory, const Texture& texture, const Rect& rect,
                     const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out);
  static void Decode(const VramImage& memory, const Texture& texture,
                     const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out);
  static void DecodeScalar(const VramImage& memory, const Texture& texture, const Rect& rect,
                           const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out);
  static void DecodeGeneric(const VramImage& memory, const Texture& texture, const Rect& rect,
                            const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out);
  static bool SimdEnabled() { return false; }

  // The memory the whole texture can touch.
  static VramImage::Span DecodeFootprint(const Texture& texture);
  // The pages rows [first, end) touch, counted from the texture's base.
  static VramImage::Span DecodeRowBand(const Texture& texture, uint32_t first, uint32_t end);
};

}  // namespace orvo::gs
