// Shadow regions: the stencil shadows of row 21 are drawn as passes (a full-frame clear quad of
// stencil kind 4, the volume faces of kinds 1 and 2, a full-frame composite quad of kind 3). Before
// row 6 the submission looks ahead into row 21, works out for each pass the screen rectangles its
// volumes can touch (16-pixel tiles, widened by 2 pixels), and marks the casters early within
// their union; in row 21 each pass's clear quad first sets that pass's rectangles in the back end.
// Anything that cannot be bounded (a mesh with a stencil kind, volumes or a composite outside a
// pass, a coordinate that is not a number) gives up: the casters are marked over the whole frame
// and no region is set. Drawing thread only (thread-local state).
#pragma once

#include <cstdint>
#include <vector>

#include "hle/gfx/draw_buckets.h"

struct orve_draw;

namespace qr::gfx {

// x0, y0, x1, y1 in frame pixels; the right and bottom edges excluded.
struct ShadowRect {
  int32_t x0, y0, x1, y1;
  bool operator==(const ShadowRect& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};
static_assert(sizeof(ShadowRect) == 16, "rectangles are handed to the back end as int32 words");

struct ShadowRegions {
  bool ready = false;
  std::vector<std::vector<ShadowRect>> regions;  // per pass, in pass order
  std::vector<ShadowRect> all;                   // the union
};

// Turns a tile mask (one byte per 16 x 16 tile, `columns` a row, `rows` rows) into rectangles:
// each row's runs of set tiles, merged downward with the rectangle above of the same columns.
void TilesToRects(const uint8_t* tiles, int32_t columns, int32_t rows, int32_t width,
                  int32_t height, std::vector<ShadowRect>& out);

// Works out the passes' regions of row 21's draws for a `width` x `height` frame (both at least
// 1); `regions` is not ready when the computation gave up.
void ComputeShadowRegions(const Draw* const* draws, uint32_t count, int32_t width,
                          int32_t height, ShadowRegions& regions);

// Before the first draw of row 6 when row 21 holds draws: with `on` (the switch on, not the
// diagnostic picture) expands row 21 and computes its regions; in every case marks the casters,
// within the union when the regions are ready, else over the whole frame.
void PrepareShadowRegions(orve_draw* device, Bucket* rows, int32_t width, int32_t height, bool on,
                          bool timers);
// Row 21, before a stencil-kind-4 draw: sets the next pass's region when the regions are ready.
void SetShadowPassRegion(orve_draw* device, const Draw& draw);

}  // namespace qr::gfx
