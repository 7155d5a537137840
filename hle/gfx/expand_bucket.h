// Bucket expansion: before a row is submitted, each deferred draw is replaced by the concrete
// draws its build produced, and neighbouring draws of one state are merged, so that the back end
// sees as few draws as the game's order allows. Runs on the render thread (or the thread that
// draws a frame inline); the row belongs to that thread meanwhile. The scratch rows are
// thread-local and keep their storage, so a steady picture allocates nothing.
#pragma once

#include <cstdint>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/draw_buckets.h"

namespace qr::gfx {

struct MergeRules {
  bool join_blended = false;   // draws with blending on may merge
  bool interpolating = false;  // draws of different tags stay apart
};

// Expands `row` (row number `index`, which picks the scratch row) in place, waiting for each
// deferred build on `pool`. A row without deferred draws is left as it is.
void ExpandBucket(Bucket& row, uint32_t index, const MergeRules& rules, BuildPool& pool);
// The same with the process's rules (QR_GFX_JOIN_BLENDED, the presenter's interpolating flag)
// and pool.
void ExpandBucket(Bucket& row, uint32_t index);

// Appends n vertices to `last`: when they directly follow its external vertices only the
// external count grows; otherwise external vertices are first copied into its own list.
void AppendVertices(Draw& last, const orve_draw_vertex* vertices, uint32_t n);

}  // namespace qr::gfx
