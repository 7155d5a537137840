// GS packets as the host forms of the game's VU1 programs kick them (a GIF tag and PACKED register
// data) lowered to screen-space triangles, the particle filter that drops triangles the draw's
// alpha test would reject whole, and the particle census. The packets are built from guest data:
// every length is checked against the tag before anything is read. The lowering and the filter
// work only on the lists they are given and may run on several threads at once; the counters are
// atomics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"

namespace qr::gfx {

// Appends the packet's triangles (three vertices each, x and y minus the origin, texture
// coordinates normalised when `textured`) to `out`. False, nothing appended, when the packet is
// shorter than its tag, is not PACKED, or holds less data than the tag declares.
[[nodiscard]] bool LowerPackedPacket(const uint8_t* packet, size_t size, float origin_x,
                                     float origin_y, float texture_width, float texture_height,
                                     bool textured, std::vector<orve_draw_vertex>* out);

// Filters one particle block in place: with a threshold of 0 or more, triangles whose three
// alphas are all at most the threshold are dropped; trailing vertices that make no whole
// triangle go too. With a negative threshold and the census (QR_GFX_PARTICLE_CENSUS=1) off,
// nothing changes. The census clips each triangle to the screen and adds up the areas.
void FilterBlock(std::vector<orve_draw_vertex>* vertices, int32_t cull_threshold, bool additive,
                 int32_t screen_width, int32_t screen_height);

// QR_GFX_PARTICLE_CULL for this present: on unless "0..."; "ab[N]" alternates every N presents.
bool CullOn();

// Additive particle blending: (source - 0) * alpha-or-FIX + destination, without depth writes,
// stencil roles, colour masks or the frame copy.
bool AdditiveParticleState(const orve_draw_state& state);

// The census text since the last line, per present; empty when nothing was counted.
std::string ParticleFillLine(int32_t frame_width, int32_t frame_height, int32_t scale,
                             uint64_t presents);

namespace testing {
// Forgets the counters and the switches read.
void ResetParticleCensus();
}  // namespace testing

}  // namespace qr::gfx
