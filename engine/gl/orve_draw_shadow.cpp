// The stencil shadow pass: the pass start prepares the stencil (whole, or inside the shadow
// region), protects casters through bits 5 and 6, the first composite is split over the region,
// and the stencil probe prints histograms for diagnosis.
#include <algorithm>
#include <cinttypes>
#include <string>
#include <vector>

#include "engine/base/notice.h"
#include "engine/gl/orve_draw_device.h"

namespace orvo::orve {

using render::Rect;
using render::StencilState;

namespace {

// The pass start's quad when casters were marked early: stencil 15 in bits 0-5, bit 6 kept.
StencilState EarlyCasterQuad() {
  // The quad changes only the bits under 0x3F, so bits 6 and 7 survive: an early-marked pixel
  // holding 64 becomes 79, an unmarked 0 becomes 15. Bit 5 is reset as well, so marks in it have
  // to come after this quad.
  StencilState s;
  s.enabled = 1, s.func = 0, s.ref = 0x0F, s.read_mask = 0xFF, s.write_mask = 0x3F;
  s.pass_op = render::kStencilReplace, s.depth_fail_op = render::kStencilKeep;
  return s;
}

Rect WholeTarget(const orve_draw& d) {
  return Rect{0, 0, d.frame_width * d.factor, d.frame_height * d.factor};
}

// The most frequent values in turn (ties to the lower value), at most `n`.
std::vector<int> Top(std::vector<uint64_t> counts, int n) {
  // `counts` is this function's own copy, so zeroing each winner to find the next leaves the
  // caller's histogram whole; StencilProbe still reads it afterwards. With fewer than `n` values
  // present the list ends early.
  std::vector<int> out;
  for (int k = 0; k < n; ++k) {
    int best = -1;
    for (int v = 0; v < int(counts.size()); ++v)
      if (counts[size_t(v)] > 0 && (best < 0 || counts[size_t(v)] > counts[size_t(best)]))
        best = v;
    if (best < 0) break;
    out.push_back(best);
    counts[size_t(best)] = 0;
  }
  return out;
}

}  // namespace

// Turns corners x0, y0, x1, y1 (the last two exclusive, in frame pixels) into position and size in
// target pixels: 10, 20, 30, 40 at factor 2 becomes 20, 40, 40, 40 with area 1600. Null `rects` or
// `n` below 1 gives an empty list and area 0; overlaps count twice.
std::vector<Rect> PhysicalRects(const int32_t* rects, int32_t n, int32_t fw, int32_t fh,
                                int32_t f, double* area) {
  std::vector<Rect> out;
  double sum = 0;
  for (int32_t i = 0; rects != nullptr && i < n; ++i) {
    const int32_t* r = rects + 4 * i;
    const int32_t x0 = std::clamp(r[0], 0, fw), y0 = std::clamp(r[1], 0, fh);
    const int32_t x1 = std::clamp(r[2], 0, fw), y1 = std::clamp(r[3], 0, fh);
    if (x0 >= x1 || y0 >= y1) continue;
    out.push_back(Rect{x0 * f, y0 * f, (x1 - x0) * f, (y1 - y0) * f});
    sum += double(out.back().width) * out.back().height;
  }
  if (area) *area = sum;
  return out;
}

void StencilProbe(orve_draw& d, const char* name) {
  if (!d.stencil_diagnostics || !d.backend) return;
  const Rect whole = WholeTarget(d);
  const size_t n = size_t(whole.width) * size_t(whole.height);
  if (n == 0) return;
  const unsigned long long present = d.frames_presented;
  std::vector<uint8_t> stencil(n, 0xEE);
  if (!d.backend->ReadbackStencil(d.depth, whole, stencil.data())) {
    notice::Printf("[orve.stencil] present %llu %s: no stencil readback\n", present, name);
    return;
  }
  std::vector<uint64_t> counts(256, 0);
  uint64_t inside = 0, origin = 0, casters = 0;
  for (uint8_t v : stencil) {
    ++counts[v];
    // Bit 4 is on once the volume count has risen above its start of 15. `origin` wants the exact
    // byte 15, so a pixel that also carries bit 5 or 6 is not in it, and `casters` looks at bit 5
    // alone.
    inside += (v & 16) != 0, origin += v == 15, casters += (v & 32) != 0;
  }
  const double N = double(n);
  std::string line = "[orve.stencil] present " + std::to_string(present) + " " + name + ":";
  char buf[64];
  std::snprintf(buf, sizeof buf, " inside %.3f origin %.3f top:", inside / N, origin / N);
  line += buf;
  for (int v : Top(counts, 4)) {
    std::snprintf(buf, sizeof buf, " %d:%.3f", v, counts[size_t(v)] / N);
    line += buf;
  }
  std::snprintf(buf, sizeof buf, " casters %.3f\n", casters / N);
  line += buf;
  notice::Printf("%s", line.c_str());

  std::vector<uint8_t> rgba(n * 4);
  if (!d.backend->Readback(d.colour, whole, rgba.data(), size_t(whole.width) * 4)) return;
  std::vector<uint64_t> alphas(256, 0);
  line = "[orve.stencil] present " + std::to_string(present) + " " + name +
         ": frame alpha 0xff per band";
  uint64_t opaque = 0;
  for (int32_t band = 0; band < whole.height; band += 64) {
    const int32_t rows = std::min(64, whole.height - band);
    uint64_t in_band = 0;
    for (int32_t y = band; y < band + rows; ++y)
      for (int32_t x = 0; x < whole.width; ++x)
        in_band += rgba[(size_t(y) * size_t(whole.width) + size_t(x)) * 4 + 3] == 255;
    std::snprintf(buf, sizeof buf, " %.2f", double(in_band) / (double(rows) * whole.width));
    line += buf;
  }
  for (size_t i = 0; i < n; ++i) {
    ++alphas[rgba[4 * i + 3]];
    opaque += rgba[4 * i + 3] == 255;
  }
  std::snprintf(buf, sizeof buf, " (all %.3f) alpha top:", opaque / N);
  line += buf;
  for (int v : Top(alphas, 6)) {
    std::snprintf(buf, sizeof buf, " %#x:%.3f", v, alphas[size_t(v)] / N);
    line += buf;
  }
  notice::Printf("%s\n", line.c_str());
}

// Runs for stencil role 4. A region serves one pass start: it moves from pending to active here,
// and FirstComposite reads the active copy. Without a new orve_draw_shadow_region the next start
// prepares the whole target, as diagnostics also do because the probes read all of it.
int32_t ShadowPassStart(orve_draw& d) {
  render::Backend& b = *d.backend;
  MarkPhase(d, kPhaseComposite);
  d.region_active = d.region_given && !d.stencil_diagnostics;
  std::swap(d.active_region, d.pending_region);
  d.pending_region.clear();
  d.region_given = false;
  if (d.region_active) {
    double area = 0;
    const std::vector<Rect> rects =
        PhysicalRects(d.active_region.data(), int32_t(d.active_region.size() / 4), d.frame_width,
                      d.frame_height, d.factor, &area);
    NoteFill(d, kPhaseComposite, area);
    // A plain clear to 15 would lose the early marks in bit 6, so after early marking the value is
    // written by a masked quad instead.
    if (d.casters_early) {
      for (const Rect& r : rects) b.DrawConstQuad(0, d.depth, r, 0, false, EarlyCasterQuad());
    } else {
      b.ClearStencilIn(d.depth, 15, rects.data(), int32_t(rects.size()));
    }
    // Bit 5 goes on last because both ways of writing 15 reset it. Volume draws with
    // receivers_only then compare bits 5 and 6 with 0, and their write mask 0x1F leaves the marks
    // alone.
    b.MarkStencilWhereOpaqueIn(d.colour, d.depth, 32, rects.data(), int32_t(rects.size()));
  } else {
    const Rect whole = WholeTarget(d);
    NoteFill(d, kPhaseComposite, double(whole.width) * whole.height);
    StencilProbe(d, "before-clear");
    if (d.casters_early)
      b.DrawConstQuad(0, d.depth, whole, 0, false, EarlyCasterQuad());
    else
      b.ClearStencil(d.depth, 15);
    b.MarkStencilWhereOpaque(d.colour, d.depth, 32);
    StencilProbe(d, "after-clear");
  }
  ++d.draws_issued;
  return 0;
}

// Splits the composite into one draw per region rectangle and returns the number of draws
// accepted, not of triangles. The rectangles should not overlap, as a shared pixel would be
// composited twice.
int32_t FirstComposite(orve_draw& d, const orve_draw_state& state, const orve_draw_vertex* v,
                       int32_t count) {
  // Cleared first, so only the first role 3 draw after a pass start is split; later ones go to
  // SubmitTriangles with their own scissor.
  d.region_active = false;
  MarkPhase(d, kPhaseComposite);
  if (d.active_region.size() < 4) return 0;
  const bool whole = state.scissor_x0 == 0 && state.scissor_y0 == 0 && state.scissor_x1 == 0 &&
                     state.scissor_y1 == 0;
  int32_t drawn = 0;
  for (size_t i = 0; i + 4 <= d.active_region.size(); i += 4) {
    const int32_t* r = &d.active_region[i];
    orve_draw_state s = state;
    // Scissors are inclusive while region corners end exclusively, hence the `- 1`: a region from
    // 100 to 200 without a state scissor gives columns 100 to 199, and the fill adds the 1 back
    // for 100 columns.
    s.scissor_x0 = std::max(r[0], whole ? 0 : state.scissor_x0);
    s.scissor_y0 = std::max(r[1], whole ? 0 : state.scissor_y0);
    s.scissor_x1 = std::min(whole ? d.frame_width - 1 : state.scissor_x1, r[2] - 1);
    s.scissor_y1 = std::min(whole ? d.frame_height - 1 : state.scissor_y1, r[3] - 1);
    if (s.scissor_x1 < s.scissor_x0 || s.scissor_y1 < s.scissor_y0) continue;
    NoteFill(d, kPhaseComposite,
             double(s.scissor_x1 - s.scissor_x0 + 1) * d.factor *
                 double(s.scissor_y1 - s.scissor_y0 + 1) * d.factor);
    if (SubmitTriangles(d, s, v, count) >= 0) ++drawn;
  }
  return drawn;
}

}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

// Copies n * 4 integers, so the caller's array may go after the call. A second call before the
// pass start replaces the first.
void orve_draw_shadow_region(orve_draw* device, const int32_t* rectangles, int32_t n) {
  if (device == nullptr) return;
  device->pending_region.clear();
  if (rectangles != nullptr && n > 0)
    device->pending_region.assign(rectangles, rectangles + size_t(n) * 4);
  // Set even for an empty list: a region given but empty composites nothing, while no region at
  // all means the whole target.
  device->region_given = true;
}

int32_t orve_draw_mark_casters_early(orve_draw* device) {
  if (device == nullptr || !device->frame_begun || !device->backend) return 0;
  orve_draw& d = *device;
  ClosePass(d);
  MarkPhase(d, kPhaseComposite);
  const Rect whole = WholeTarget(d);
  NoteFill(d, kPhaseComposite, double(whole.width) * whole.height);
  d.backend->ClearStencil(d.depth, 0);
  // Marks what is opaque in the colour target at this moment; later draws carry no early mark. On
  // failure casters_early becomes false and the pass start uses its plain clear.
  d.casters_early = d.backend->MarkStencilWhereOpaque(d.colour, d.depth, 64);
  RestorePhase(d);
  return d.casters_early ? 1 : 0;
}

int32_t orve_draw_mark_casters_early_in(orve_draw* device, const int32_t* rectangles, int32_t n) {
  if (device == nullptr || !device->frame_begun || !device->backend) return 0;
  orve_draw& d = *device;
  if (d.stencil_diagnostics) return orve_draw_mark_casters_early(device);
  ClosePass(d);
  d.mesh_repeatable = false;
  // Reset ahead of the early returns: with no visible rectangle there are no marks to keep, and
  // the pass start may clear normally.
  d.casters_early = false;
  if (n <= 0) return 0;
  double area = 0;
  const std::vector<Rect> rects =
      PhysicalRects(rectangles, n, d.frame_width, d.frame_height, d.factor, &area);
  if (rects.empty()) return 0;
  MarkPhase(d, kPhaseComposite);
  NoteFill(d, kPhaseComposite, area);
  d.backend->ClearStencilIn(d.depth, 0, rects.data(), int32_t(rects.size()));
  d.casters_early =
      d.backend->MarkStencilWhereOpaqueIn(d.colour, d.depth, 64, rects.data(), int32_t(rects.size()));
  RestorePhase(d);
  return d.casters_early ? 1 : 0;
}

// Hooks of other devices; nothing to do in this one.
void orve_draw_set_far_background(orve_draw*, int32_t) {}
void orve_draw_set_volume_boxes_given(orve_draw*, int32_t) {}
void orve_draw_note_volume_box(orve_draw*, const float*) {}
void orve_draw_set_retained_vertices(orve_draw*, int32_t) {}
void orve_draw_note_volume_rect(orve_draw*, const int32_t*) {}
int32_t orve_draw_state_caster(const orve_draw_state*) { return 0; }
int32_t orve_draw_caster_room(orve_draw*) { return 0; }
// Zeroes the six counters, so a caller that reads them gets defined values.
void orve_draw_restamp_census(orve_draw*, uint64_t out[6]) {
  if (out) std::fill(out, out + 6, 0);
}
