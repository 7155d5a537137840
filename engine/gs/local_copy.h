// `CopyLocal`: one local-to-local transfer (TRXDIR 2) over a `VramImage`. The rectangle's pixels
// are read in the source mode's 32- or 16-bit arrangement and written in the destination's, in
// the GS's order (rows bottom-up and columns right-to-left as TRXPOS's direction bits say).
//
// Most copies move whole 256-byte blocks: when both sides share an arrangement and an offset
// inside the block, and every destination block is distinct and meets no source block, the
// order of the writes cannot change the result. Every other copy (onto itself, wrapping round
// the memory, across arrangements) goes pixel by pixel in the GS's order, straight into the
// image's bytes. With an observer attached to the image each pixel goes through WriteStream, so
// the observer sees every write. Registers are outside input; every address wraps to the memory.
#pragma once

#include <cstdint>

#include "engine/gs/psm_layout.h"
#include "engine/gs/vram_image.h"

namespace orvo::gs {

struct LocalCopyRect {
  uint32_t sbp = 0, sbw = 0, dbp = 0, dbw = 0;  // bytes, pixels
  Psm spsm = 0, dpsm = 0;
  uint32_t ssax = 0, ssay = 0, dsax = 0, dsay = 0;
  uint8_t dir = 0;  // bit 0 rows bottom-up, bit 1 columns right-to-left
  uint32_t rrw = 0, rrh = 0;
};

// The 16-bit colour and depth modes (PSMCT16, PSMCT16S, PSMZ16, PSMZ16S).
bool Is16BitMode(Psm psm);

enum class LocalCopyPath { kBlocks, kPixels, kObserved };

// Copies the rectangle and answers the path taken. The image's writes are noted, not settled.
LocalCopyPath CopyLocal(VramImage& image, const LocalCopyRect& rect);

}  // namespace orvo::gs
