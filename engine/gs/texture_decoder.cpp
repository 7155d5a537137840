/*
 * Decodes textures, palettes and display buffers from an image of GS memory into 32-bit colours.
 * The decoding methods check the sizes and the mode, read the palette if the mode is indexed, hand
 * the pixels to BlockDecode and then fix up the alpha. Bases and widths arrive in bytes and pixels
 * and are divided back to 256-byte blocks and 64-pixel units for BlockDecode. ParseDispfb yields
 * its base and width in the units that DecodeScanoutBuffer takes.
 */
#include "engine/gs/texture_decoder.h"

#include <algorithm>

#include "engine/gs/block_decode.h"
#include "engine/gs/pixel_convert.h"

namespace orvo::gs {

namespace {

TexaExpand::Texa TexaOf(const TexReadView& view) {
  return TexaExpand::Texa{view.ta0, view.ta1, view.aem};
}

// 2^log2, or a size past every bound for a logarithm the GS has no texture for.
uint32_t Side(uint32_t log2) { return log2 <= 11 ? 1u << log2 : TextureDecoder::kMaxSide + 1; }

void RescaleAlpha(std::vector<uint32_t>& out) {
  for (uint32_t& c : out) c = TextureDecoder::GpuAlpha(c);
}

// Reads the palette of an indexed mode into `palette`; false for a direct mode.
bool PaletteFor(const VramImage& memory, const TexReadView& view, Psm psm, ClutHealCache* cache,
                const VramLayout* layout, ClutHealCache::Palette& palette) {
  uint32_t entries = BlockDecode::PaletteEntries(psm);
  if (entries == 0) return false;
  // Cleared first because a 4-bit mode has fewer entries than the array, and ReadPalette copies
  // out the whole of it.
  palette.fill(0);
  Psm cpsm = kPsmCt32;
  if (!PsmLayout::FromField(view.cpsm, &cpsm)) cpsm = kPsmCt32;
  BlockDecode::Palette clut{cpsm, view.cbp / 256, view.csm != 0};
  BlockDecode::ReadPalette(memory, clut, entries, TexaOf(view), palette.data());
  if (cache != nullptr && layout != nullptr && entries == 256) cache->Heal(view.cbp, palette, layout);
  return true;
}

}  // namespace

uint32_t TextureDecoder::GpuAlpha(uint32_t colour) {
  // GS alpha 0x40 becomes 128 and 0x80 becomes 255; red, green and blue pass through.
  return (colour & 0x00FFFFFF) | (uint32_t(PixelConvert::ScaleAlphaPs2ToGpu(colour >> 24)) << 24);
}

void TextureDecoder::Decode(const VramImage& memory, const TexReadView& view,
                            ClutHealCache* cache, const VramLayout* layout,
                            std::vector<uint32_t>& out) {
  DecodeLevel(memory, view, view.tbp, view.tbw, Side(view.tw), Side(view.th), cache, layout, out);
}

void TextureDecoder::DecodeLevel(const VramImage& memory, const TexReadView& view, uint32_t tbp,
                                 uint32_t tbw, uint32_t width, uint32_t height,
                                 ClutHealCache* cache, const VramLayout* layout,
                                 std::vector<uint32_t>& out) {
  out.clear();
  // The output is cleared before the size check and filled with zeros before the mode check, so a
  // refused size gives an empty result and an unknown mode a zeroed one of the right size.
  if (width > kMaxSide || height > kMaxSide) return;
  out.assign(size_t(width) * height, 0);
  Psm psm;
  if (!PsmLayout::FromField(view.psm, &psm)) return;
  BlockDecode::Texture texture{psm, tbp / 256, tbw / 64, width, height};
  ClutHealCache::Palette palette;
  bool indexed = PaletteFor(memory, view, psm, cache, layout, palette);
  BlockDecode::Decode(memory, texture, TexaOf(view), indexed ? palette.data() : nullptr,
                      out.data());
  // Texels, palette entries and TEXA alphas stay on the GS scale until this one pass. A second
  // pass would spoil the result: 0x40 would go to 128 and then to 255.
  RescaleAlpha(out);
}

void TextureDecoder::DecodeRect(const VramImage& memory, const TexReadView& view, int32_t x,
                                int32_t y, int32_t width, int32_t height, ClutHealCache* cache,
                                const VramLayout* layout, std::vector<uint32_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0) return;
  if (uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide) return;
  out.assign(size_t(width) * size_t(height), 0);
  Psm psm;
  if (!PsmLayout::FromField(view.psm, &psm)) return;
  BlockDecode::Texture texture{psm, view.tbp / 256, view.tbw / 64, Side(view.tw), Side(view.th)};
  BlockDecode::Rect rect{uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)};
  ClutHealCache::Palette palette;
  bool indexed = PaletteFor(memory, view, psm, cache, layout, palette);
  BlockDecode::Decode(memory, texture, rect, TexaOf(view), indexed ? palette.data() : nullptr,
                      out.data());
  RescaleAlpha(out);
}

bool TextureDecoder::ReadPalette(const VramImage& memory, const TexReadView& view,
                                 ClutHealCache* cache, const VramLayout* layout, uint32_t* out) {
  Psm psm;
  if (!PsmLayout::FromField(view.psm, &psm)) return false;
  ClutHealCache::Palette palette;
  if (!PaletteFor(memory, view, psm, cache, layout, palette)) return false;
  // The whole array is copied, so `out` needs room for 256 colours even for a 4-bit mode. This
  // method does not rescale their alpha.
  std::copy(palette.begin(), palette.end(), out);
  return true;
}

bool TextureDecoder::DecodeScanoutBuffer(const VramImage& memory, uint32_t fbp, uint32_t fbw,
                                         uint32_t psm_field, int32_t width, int32_t height,
                                         std::vector<uint32_t>& out) {
  Psm psm;
  // Refusing a mode comes before the clear, so `out` keeps its old contents then; a side above
  // kMaxSide also returns false but leaves it empty.
  if (!PsmLayout::FromField(psm_field, &psm) || !PixelConvert::IsColor(psm)) return false;
  out.clear();
  if (width <= 0 || height <= 0) return true;
  if (uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide) return false;
  out.assign(size_t(width) * size_t(height), 0);
  BlockDecode::Texture texture{psm, fbp / 256, fbw / 64, uint32_t(width), uint32_t(height)};
  BlockDecode::Decode(memory, texture, TexaExpand::Texa{0x80, 0x80, 0}, nullptr, out.data());
  // Alpha is forced to 255 whatever the mode decoded to, so the rescaling pass isn't needed.
  for (uint32_t& c : out) c |= 0xFF000000u;
  return true;
}

DispfbFields TextureDecoder::ParseDispfb(uint64_t v) {
  DispfbFields f;
  f.fbp = uint32_t(v & 0x1FF) * 8192;
  f.fbw = uint32_t((v >> 9) & 0x3F) * 64;
  f.psm = uint32_t((v >> 15) & 0x1F);
  f.dbx = uint32_t((v >> 32) & 0x7FF);
  f.dby = uint32_t((v >> 43) & 0x7FF);
  return f;
}

DisplayFields TextureDecoder::ParseDisplay(uint64_t v) {
  DisplayFields f;
  f.dx = uint32_t(v & 0xFFF);
  f.dy = uint32_t((v >> 12) & 0x7FF);
  f.magh = uint32_t((v >> 23) & 0xF);
  f.magv = uint32_t((v >> 27) & 0x3);
  f.dw = uint32_t((v >> 32) & 0xFFF);
  f.dh = uint32_t((v >> 44) & 0x7FF);
  // DW 2559 with MAGH 3 gives 2560 / 4 = 640 pixels. The fields hold one less than the value, so
  // the divisor is at least 1.
  f.width = (f.dw + 1) / (f.magh + 1);
  f.height = (f.dh + 1) / (f.magv + 1);
  return f;
}

}  // namespace orvo::gs
