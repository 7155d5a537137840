// The stencil shadows of row 21. The game draws each shadow caster's volume between
// `orve_graphics_begin_shadows` and `orve_graphics_end_shadows`: the begin records a full-frame
// clear quad (stencil kind 4), every `orve_graphics_draw_shadow_mesh` the caster's volume faces
// built from its shadow packets (kinds 1 and 2 by winding colour, no colour writes), and the end
// a full-frame composite quad (kind 3) that darkens every channel by 33 where the stencil counted
// a volume. Faces are built at once or as shadow jobs on the build pool. The begin also writes
// the shadows' clip and screen matrices into the guest for the module's chunk shadow drawing.
//
// Guest records are used only when they lie in guest memory; nothing here reports to the game.
// Game thread; shadow jobs write only their own deferred build and two atomics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gs/draw_ir.h"
#include "engine/orve/draw.h"
#include "game/platform/types.h"

namespace qr::gfx {

// The per-channel darkening of a covered pixel: grey 132 at FIX 32 (132 x 32 / 128).
inline constexpr uint8_t kShadowGrey = 132;
inline constexpr uint8_t kShadowFix = 32;

struct DeferredBuild;

// The screen box of the faces recorded (the diagnostic line's).
struct ShadowBox {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

// Records built volume draws in row 21 (runs of 3 records or more, whole triangles): volume state
// 2 for winding colour 248, else state 1, each vertex in its run's colour with the depth counted
// down from 2^32. `odd` counts the runs whose colour is neither 8 nor 248. Returns the triangles.
uint64_t RecordShadowFaces(const std::vector<orvo::gs::DrawIr>& draws, ShadowBox* box,
                           size_t* odd);
// The same for a shadow job's output into its deferred build: one run (and its state byte: 1 =
// the alternative state, for colour 248) per run of 3 records or more.
uint64_t AppendShadowRuns(DeferredBuild& slot, const orvo::gs::VertexRec* vertices,
                          const std::vector<uint32_t>& ends, size_t* odd);

// The two volume states (face kinds 1 and 2) as the last begin, or a draw outside one, set them.
const orve_draw_state& ShadowVolumeState(int kind);
// The clear and composite quads' states.
orve_draw_state ShadowClearState();
orve_draw_state ShadowCompositeState();

namespace testing {
// Forgets the pass, the switches read and the log-line counts.
void ResetShadows();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_graphics_set_up_shadow_pass();
void orve_graphics_begin_shadows();
void orve_graphics_draw_shadow_mesh(u32 rigid, u32 screen, u32 clip, u32 unused);
void orve_graphics_end_shadows();

}  // namespace qr
