/*
 * Turns texels in GS local memory into 32-bit colours. Decoding works row by row: each row is cut
 * into runs that stay within one page, a run's raw elements are gathered through the mode's page
 * table, and each element is then converted to a colour. The per-pixel decoder computes every
 * address separately but shares the same conversion, so the two can differ only in how they find
 * and read elements. Palettes are read beforehand by a separate call and passed in as plain
 * arrays. The page tables are the only shared state, and the last two functions compute which
 * memory a texture covers without reading it.
 */
#include "engine/gs/block_decode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "engine/base/bytes.h"
#include "engine/gs/clut_layout.h"

namespace orvo::gs {

namespace {

// The flag guards the building of the table; once built, the table is never replaced, so readers
// need no lock.
struct LutSlot {
  std::once_flag once;
  std::unique_ptr<uint16_t[]> table;
};

std::array<LutSlot, PsmLayout::kModes>& LutSlots() {
  static std::array<LutSlot, PsmLayout::kModes> slots;
  return slots;
}

// The texel table, shared by both decoders.
inline uint32_t Texel(Psm psm, uint32_t element, const TexaExpand::Texa& texa,
                      const uint32_t* palette) {
  switch (psm) {
    case kPsmCt32:
    case kPsmZ32:
      return element;
    case kPsmCt24:
      return TexaExpand::ApplyTexa24(element, texa);
    case kPsmCt16:
    case kPsmCt16S:
      return TexaExpand::ApplyTexa16(element & 0xFFFF, texa);
    case kPsmT8:
    case kPsmT4:
    case kPsmT8H:
    case kPsmT4HL:
    case kPsmT4HH:
      // An indexed texel without a palette gives 0 instead of reading through null.
      return palette ? palette[PixelConvert::UnpackIndex(psm, element)] : 0;
    case kPsmZ24:
      // The top byte is not part of a 24-bit depth value, so it is cleared and the result has
      // alpha 0.
      return element & 0x00FFFFFF;
    case kPsmZ16:
    case kPsmZ16S:
      return TexaExpand::Expand16To32(element & 0xFFFF);
    default:
      return 0;
  }
}

// Reads `count` elements at page-relative offsets from `page_first`, wrapped to the memory.
template <int kBits>
void Gather(const uint8_t* m, uint32_t page_first, const uint16_t* lut_row, uint32_t x0,
            uint32_t count, uint32_t mask, uint32_t* raw) {
  for (uint32_t k = 0; k < count; ++k) {
    // The mask is applied to each element, not just to the page start, because a texture base can
    // lie on any block and its page can then run past the end of memory. With 2^20 elements, start
    // 1048512 plus offset 100 wraps to 36.
    uint32_t element = (page_first + lut_row[x0 + k]) & mask;
    if constexpr (kBits == 32) {
      raw[k] = bytes::Load32(m + (element << 2));
    } else if constexpr (kBits == 16) {
      raw[k] = bytes::Load16(m + (element << 1));
    } else if constexpr (kBits == 8) {
      raw[k] = m[element];
    } else {
      // Two elements share a byte, the even one in the low half. Element 5 is in byte 2, shifted
      // down by 4.
      raw[k] = (m[element >> 1] >> ((element & 1) * 4)) & 0xF;
    }
  }
}

}  // namespace

uint32_t BlockDecode::PaletteEntries(Psm psm) {
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  if (PsmLayout::IndexOf(psm) < 0 || !d.is_indexed) return 0;
  return d.index_bits == 8 ? 256 : 16;
}

const uint16_t* BlockDecode::PageLut(Psm psm) {
  // An unknown mode has a negative index and gets the table of slot 0, so the result is never
  // null.
  int index = std::max(PsmLayout::IndexOf(psm), 0);
  LutSlot& slot = LutSlots()[index];
  // Concurrent first callers wait here until the table is complete. If the allocation throws, the
  // flag stays unset and the next call tries again.
  std::call_once(slot.once, [&slot, index] {
    const PsmDescriptor& d = PsmLayout::Table()[index];
    auto table = std::make_unique<uint16_t[]>(size_t(d.page_width) * d.page_height);
    for (uint32_t y = 0; y < d.page_height; ++y) {
      for (uint32_t x = 0; x < d.page_width; ++x) {
        table[y * d.page_width + x] = uint16_t(PsmLayout::ElementInPage(d.code, x, y));
      }
    }
    slot.table = std::move(table);
  });
  return slot.table.get();
}

uint32_t BlockDecode::TexelValue(Psm psm, uint32_t element, const TexaExpand::Texa& texa,
                                 const uint32_t* palette) {
  return Texel(psm, element, texa, palette);
}

void BlockDecode::ReadPalette(const VramImage& memory, const Palette& palette, uint32_t count,
                              const TexaExpand::Texa& texa, uint32_t* out) {
  // The CLUT's own format decides this, not the texture's. `count` is also passed on to the CLUT
  // look-up, so it is the palette's size as well as the number of words written to `out`.
  bool wide = PsmLayout::Describe(palette.cpsm).bits == 32;
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = wide ? ClutLayout::ReadClut32(memory, palette.cbp, palette.csm2, count, i)
                  : TexaExpand::ApplyTexa16(
                        ClutLayout::ReadClut16(memory, palette.cpsm, palette.cbp, palette.csm2,
                                               count, i),
                        texa);
  }
}

void BlockDecode::Decode(const VramImage& memory, const Texture& texture, const Rect& rect,
                         const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out) {
  DecodeScalar(memory, texture, rect, texa, palette, out);
}

void BlockDecode::Decode(const VramImage& memory, const Texture& texture,
                         const TexaExpand::Texa& texa, const uint32_t* palette, uint32_t* out) {
  DecodeScalar(memory, texture, Rect{0, 0, texture.width, texture.height}, texa, palette, out);
}

void BlockDecode::DecodeScalar(const VramImage& memory, const Texture& texture, const Rect& rect,
                               const TexaExpand::Texa& texa, const uint32_t* palette,
                               uint32_t* out) {
  if (rect.width == 0 || rect.height == 0) return;
  const Psm psm = texture.psm;
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  const uint16_t* lut = PageLut(psm);
  const uint32_t pages_per_row = PsmLayout::PagesPerRow(psm, texture.tbw);
  const uint32_t per_page = PsmLayout::ElementsPerPage(psm);
  const uint32_t base = texture.tbp * PsmLayout::ElementsPerBlock(psm);
  // Works as a wrap only because the element count is a power of two.
  const uint32_t mask = PsmLayout::MemoryElements(psm) - 1;
  const uint8_t* m = memory.memory();
  // Holds one run, which is never longer than a page is wide; 128 is the page width of the 8-bit
  // and 4-bit modes. A mode with wider pages would need a larger buffer.
  uint32_t raw[128];
  for (uint32_t r = 0; r < rect.height; ++r) {
    const uint32_t y = rect.y + r;
    // With 64x32 pages, ten to a row, the pixel (70, 40) has row_page 10 and lies in page 11, at
    // column 6 and row 8 of that page.
    const uint32_t row_page = (y / d.page_height) * pages_per_row;
    const uint16_t* lut_row = lut + (y % d.page_height) * d.page_width;
    uint32_t* row_out = out + size_t(r) * rect.width;
    uint32_t x = rect.x;
    const uint32_t end = rect.x + rect.width;
    // Tested with != because rect.x + rect.width can wrap past 2^32. For x = 0xFFFFFFF0 and width
    // 32, end is 0x10; a < test would skip the row, while the unsigned end - x still gives 32.
    while (x != end) {
      // A run ends at the next page boundary or at the rectangle's end.
      const uint32_t in_page = x % d.page_width;
      const uint32_t run = std::min(d.page_width - in_page, end - x);
      const uint32_t page_first = base + (row_page + x / d.page_width) * per_page;
      switch (d.bits) {
        case 32:
          Gather<32>(m, page_first, lut_row, in_page, run, mask, raw);
          break;
        case 16:
          Gather<16>(m, page_first, lut_row, in_page, run, mask, raw);
          break;
        case 8:
          Gather<8>(m, page_first, lut_row, in_page, run, mask, raw);
          break;
        default:
          Gather<4>(m, page_first, lut_row, in_page, run, mask, raw);
          break;
      }
      uint32_t* o = row_out + (x - rect.x);
      for (uint32_t k = 0; k < run; ++k) o[k] = Texel(psm, raw[k], texa, palette);
      x += run;
    }
  }
}

void BlockDecode::DecodeGeneric(const VramImage& memory, const Texture& texture, const Rect& rect,
                                const TexaExpand::Texa& texa, const uint32_t* palette,
                                uint32_t* out) {
  for (uint32_t r = 0; r < rect.height; ++r) {
    for (uint32_t c = 0; c < rect.width; ++c) {
      // Nothing is carried over from one pixel to the next, which makes this slower but easy to
      // check the run-based decoder against.
      uint32_t element = PsmLayout::PixelAddress(texture.psm, rect.x + c, rect.y + r, texture.tbp,
                                                 texture.tbw);
      out[size_t(r) * rect.width + c] =
          Texel(texture.psm, ClutLayout::ReadElement(memory, texture.psm, element), texa, palette);
    }
  }
}

VramImage::Span BlockDecode::DecodeFootprint(const Texture& texture) {
  const PsmDescriptor& d = PsmLayout::Describe(texture.psm);
  const uint64_t per_row = PsmLayout::PagesPerRow(texture.psm, texture.tbw);
  const uint64_t width = std::max(texture.width, 1u), height = std::max(texture.height, 1u);
  // The page of the bottom right pixel is the highest one reached. For 256x224 with 64x32 pages,
  // four to a row, it is 6 * 4 + 3 = 27, so the span is 28 pages long. An empty texture counts as
  // one pixel and so covers one page.
  const uint64_t last = ((height - 1) / d.page_height) * per_row + (width - 1) / d.page_width;
  const uint64_t length = std::min<uint64_t>((last + 1) * kGsPageBytes, kGsMemoryBytes);
  // The base is wrapped to the 4 MB memory and stays on a 256-byte block.
  return VramImage::Span::Of((texture.tbp * 256) & 0x3FFF00, uint32_t(length));
}

VramImage::Span BlockDecode::DecodeRowBand(const Texture& texture, uint32_t first, uint32_t end) {
  const PsmDescriptor& d = PsmLayout::Describe(texture.psm);
  const int64_t per_row = PsmLayout::PagesPerRow(texture.psm, texture.tbw);
  // An empty or reversed range is treated as the single row `first`.
  if (end <= first) end = first + 1;
  // The band starts at the left edge of the first page row and ends at the texture's right edge in
  // the last. For rows 40 to 69 of that same layout, first_page is 4 and last is 2 * 4 + 3 = 11,
  // giving eight pages. The start does not include tbp, so a caller has to add the base itself.
  const int64_t first_page = int64_t(first / d.page_height) * per_row;
  const int64_t last = int64_t((end - 1) / d.page_height) * per_row +
                       (int64_t(std::max(texture.width, 1u)) - 1) / d.page_width;
  const uint64_t start = std::min<uint64_t>(uint64_t(first_page) * kGsPageBytes, kGsMemoryBytes);
  const uint64_t length = std::min<uint64_t>(
      uint64_t(std::max<int64_t>(last - first_page, 0) + 1) * kGsPageBytes, kGsMemoryBytes);
  return VramImage::Span::Of(uint32_t(start), uint32_t(length));
}

}  // namespace orvo::gs
