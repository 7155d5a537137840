// Texture decoding: a game texture is a 96-byte header and the DMA chain the console would send to
// upload it (CNT/RET/END tags carrying VIF DIRECT runs of GIF packets that set the GS transfer
// registers and stream the texels and the CLUT into GS memory). DecodeTextureResource replays the
// chain into the calling thread's own GS memory image and reads level 0 and up to six mip levels
// back as RGBA8 texels.
//
// Header and chain come from disc, mods and savestates: every count in the chain (QWC, the DIRECT
// immediate, NLOOP, NREG) is consumed quadword by quadword and nothing is read past a tag's data
// or the chain's end. Reentrant: each thread keeps its own GS memory image (4 MiB, made at its
// first decode, freed when the thread ends); header and data are only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gs/texture_decoder.h"
#include "engine/gs/vram_image.h"

namespace qr::gfx {

inline constexpr uint32_t kTextureHeaderBytes = 96;
inline constexpr uint32_t kTextureLevels = 7;  // level 0 and six mip levels at most

// The fields of the guest qr_gfx_texture_header the host reads.
struct TextureHeader {
  uint16_t log2_width = 0, log2_height = 0;  // of level 0, valid 0..10
  uint8_t levels = 0;                        // level 0 included
  uint8_t psm = 0, upload_psm = 0;           // the texture's and the transfer's GS formats
  uint8_t tcc = 0, tfx = 0;
  uint32_t tbp[kTextureLevels] = {};         // level bases in 256-byte blocks, 0..0x3FFF
  uint32_t tbw[kTextureLevels] = {};         // level buffer widths in 64-pixel units, 0..63
  uint32_t cbp = 0;                          // CLUT base in 256-byte blocks, 0..0x3FFF

  // Reads the 96 bytes at `bytes` (little-endian), the GS fields cut to their registers' widths
  // (formats 6 bits, bases 14, widths 6); the size powers are bounded where a texture is
  // decoded.
  static TextureHeader Read(const uint8_t* bytes);
  // 1 << log2 width and height with the power taken modulo 32, for sizes and log lines (a bad
  // log2 field never shifts by 32 or more).
  uint32_t Width() const { return 1u << (log2_width & 31); }
  uint32_t Height() const { return 1u << (log2_height & 31); }
};

struct DecodedTexture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> texels;              // level 0, RGBA8 with red in the low byte
  std::vector<std::vector<uint32_t>> mips;   // level 1 first
  uint32_t transfers = 0;                    // A+D writes to TRXDIR
  uint32_t bytes = 0;                        // image bytes written to GS memory

  // The bytes of every decoded level.
  uint64_t LevelBytes() const;
};

// Decodes one level of a texture from GS memory into `out` (the texture model's decoder unless a
// test gives its own).
using LevelDecoder = void (*)(const orvo::gs::VramImage& memory,
                              const orvo::gs::TexReadView& view, std::vector<uint32_t>& out);

// Replays `data` (n bytes) into the thread's GS memory image and decodes the texture of `header`.
// On failure returns false, leaves `out` untouched and puts one of "texture size power out of
// range", "DMA tag with an absolute address (NEXT/REF/REFS/CALL/REFE) inside a texture chain",
// "DMA tag's data runs past the packet", "texture chain's local copies move more than 4,194,304
// pixels" or "decoder produced the wrong texel count" in `error` (may be null). A mip level of
// the wrong size ends the mip chain without failing.
[[nodiscard]] bool DecodeTextureResource(const TextureHeader& header, const uint8_t* data,
                                         size_t n, DecodedTexture* out, std::string* error,
                                         LevelDecoder decode = nullptr);

}  // namespace qr::gfx
