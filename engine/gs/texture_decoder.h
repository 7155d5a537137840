// `TextureDecoder`: the entry point of the GS texture model. Given an image of the GS local memory
// and a texture's GS parameters it produces the texture as rows of 32-bit colours ready for a GPU
// upload (red in bits 0-7), with the GS alpha (128 = 1.0) rescaled to 0-255.
//
// The parameters come from texture registers replayed out of disc data, mods and savestates: a
// mode field without a storage mode decodes to zeros, and a side above kMaxSide pixels (a TW or TH
// above 11) is refused with an empty result, so no parameter can ask for more than 16 MiB of
// output. Stateless; decodes on different images may run at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gs/clut_heal_cache.h"
#include "engine/gs/vram_image.h"
#include "engine/gs/vram_layout.h"

namespace orvo::gs {

// A texture's GS parameters in the order of the TEX0 register; the decoder reads those marked.
struct TexReadView {
  uint32_t tbp = 0;   // read: base as a byte address (block pointer x 256)
  uint32_t tbw = 0;   // read: buffer width in pixels (GS width x 64)
  uint32_t psm = 0;   // read: storage mode field (low 6 bits)
  uint32_t tw = 0;    // read: log2 of the width
  uint32_t th = 0;    // read: log2 of the height
  uint32_t tcc = 0;
  uint32_t tfx = 0;
  uint32_t cbp = 0;   // read: CLUT base as a byte address; also the heal cache's key
  uint32_t cpsm = 0;  // read: CLUT storage mode field
  uint32_t csm = 0;   // read: non-zero selects CSM2
  uint32_t csa = 0;
  uint32_t cld = 0;
  uint8_t ta0 = 0;    // read: TEXA
  uint8_t ta1 = 0;
  uint8_t aem = 0;
};

struct DispfbFields {
  uint32_t fbp = 0;  // frame base in bytes
  uint32_t fbw = 0;  // buffer width in pixels
  uint32_t psm = 0;
  uint32_t dbx = 0, dby = 0;
};

struct DisplayFields {
  uint32_t dx = 0, dy = 0, magh = 0, magv = 0, dw = 0, dh = 0;
  uint32_t width = 0, height = 0;  // the picture's size: (DW + 1) / (MAGH + 1) by (DH + 1) / (MAGV + 1)
};

class TextureDecoder {
 public:
  static constexpr uint32_t kMaxSide = 2048;  // the GS's coordinate range

  // The base level: 2^TW x 2^TH colours into `out`.
  static void Decode(const VramImage& memory, const TexReadView& view, ClutHealCache* cache,
                     const VramLayout* layout, std::vector<uint32_t>& out);
  // One level whose base (bytes) and buffer width (pixels) are given apart from the view.
  static void DecodeLevel(const VramImage& memory, const TexReadView& view, uint32_t tbp,
                          uint32_t tbw, uint32_t width, uint32_t height, ClutHealCache* cache,
                          const VramLayout* layout, std::vector<uint32_t>& out);
  // A rectangle of the base level.
  static void DecodeRect(const VramImage& memory, const TexReadView& view, int32_t x, int32_t y,
                         int32_t width, int32_t height, ClutHealCache* cache,
                         const VramLayout* layout, std::vector<uint32_t>& out);
  // The view's palette (256 entries, the unused ones zero); false for a direct mode or a mode
  // field without a storage mode.
  static bool ReadPalette(const VramImage& memory, const TexReadView& view, ClutHealCache* cache,
                          const VramLayout* layout, uint32_t* out);
  // A frame buffer as opaque colours; false for a mode other than the four colour modes.
  static bool DecodeScanoutBuffer(const VramImage& memory, uint32_t fbp, uint32_t fbw,
                                  uint32_t psm_field, int32_t width, int32_t height,
                                  std::vector<uint32_t>& out);
  static DispfbFields ParseDispfb(uint64_t dispfb);
  static DisplayFields ParseDisplay(uint64_t display);
  static uint32_t GpuAlpha(uint32_t colour);
};

}  // namespace orvo::gs
