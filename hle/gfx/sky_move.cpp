/*
 * Decides whether a submission's sky can wait until the opaque scene is drawn, and draws it then.
 * SkyCheck fills a SkyMove from row 0, SkyHoldTest judges the later draws against it, and FlushSky
 * draws the held layers once and ends the hold. The move keeps pointers to the draws, which must
 * therefore stay in place until the flush. Counts go into one mutex-guarded object that
 * TakeSkyStatistics empties, while SkyDiag only observes and prints.
 */
#include "hle/gfx/sky_move.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/diag/prof.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/screen_copies.h"

namespace qr::gfx {
namespace {

std::mutex g_sky_mutex;
SkyStatistics g_sky;

// Runs `change` on the statistics under the lock. The mutex is not recursive, so `change` must not
// call Count or TakeSkyStatistics.
template <typename F>
void Count(F change) {
  std::lock_guard<std::mutex> lock(g_sky_mutex);
  change(g_sky);
}

// Only the all-zero rectangle means no scissor; one that spans the whole frame still counts as a
// scissor.
bool NoScissor(const orve_draw_state& s) {
  return s.scissor_x0 == 0 && s.scissor_y0 == 0 && s.scissor_x1 == 0 && s.scissor_y1 == 0;
}

// Whether six vertices are two triangles over the corners of a box reaching from at most (0, 0)
// to at least (width, height), all four corners covered and a diagonal shared.
bool CoversTheFrame(const orve_draw_vertex* v, int32_t width, int32_t height) {
  float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
  for (int i = 1; i < 6; ++i) {
    x0 = std::min(x0, v[i].x);
    y0 = std::min(y0, v[i].y);
    x1 = std::max(x1, v[i].x);
    y1 = std::max(y1, v[i].y);
  }
  // Written as a negation so that a NaN in the first vertex fails; a NaN in a later one matches no
  // edge below.
  if (!(x0 <= 0 && y0 <= 0 && x1 >= float(width) && y1 >= float(height))) return false;
  int corner[6];
  for (int i = 0; i < 6; ++i) {
    const bool left = v[i].x == x0, right = v[i].x == x1, top = v[i].y == y0, bottom = v[i].y == y1;
    if (!(left || right) || !(top || bottom)) return false;
    // Corners are numbered 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    corner[i] = (right ? 1 : 0) + 2 * (bottom ? 1 : 0);
  }
  // One bit per corner and triangle. Corners 0 1 2, 1 3 2 give the sets 0x7 and 0xE: together 0xF,
  // shared 0x6, accepted. Corners 0 1 2, 0 1 3 also reach 0xF but share the edge 0x3, which leaves
  // part of the box uncovered, so they are refused.
  unsigned sets[2] = {0, 0};
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 3; ++k) sets[t] |= 1u << corner[3 * t + k];
    // Fewer than three distinct corners is a triangle without area.
    if (__builtin_popcount(sets[t]) != 3) return false;
  }
  if ((sets[0] | sets[1]) != 0xF) return false;
  const unsigned shared = sets[0] & sets[1];
  return shared == 0x6 || shared == 0x9;  // corners 1 and 2, or 0 and 3
}

// The vertex count is tested before the vertices are read, since the loop and CoversTheFrame both
// index six of them.
bool ResetQuad(const Draw& d, int32_t width, int32_t height) {
  uint32_t n = 0;
  const orve_draw_vertex* v = DrawVertices(d, &n);
  const orve_draw_state& s = d.state;
  if (d.mesh_id != 0 || d.copy != 0 || n != 6 || s.no_colour == 0 || s.depth_test != 1 ||
      s.depth_write == 0 || s.stencil_role != 0 || !NoScissor(s)) {
    return false;
  }
  for (uint32_t i = 0; i < 6; ++i) {
    if (v[i].z != 0) return false;
  }
  return CoversTheFrame(v, width, height);
}

bool SkyLayer(const Draw& d) {
  uint32_t n = 0;
  DrawVertices(d, &n);
  return d.mesh_id == 0 && d.copy == 0 && n >= 3 && d.state.depth_test == 1 &&
         d.state.depth_write == 0 && d.state.stencil_role == 0;
}

// The state tests before the depth test, in order; -1 when the draw passes them all.
int StateReason(const Draw& d) {
  // The first matching test names the reason: a blended draw that also writes no depth is reported
  // as blended.
  const orve_draw_state& s = d.state;
  if (d.copy != 0) return kSkyScreenCopy;
  if (s.stencil_role != 0) return kSkyStencil;
  if (s.no_colour != 0) return kSkyDepthOnly;
  if (s.blend != 0) return kSkyBlended;
  // Test 2 goes on to the depth question in SkyHoldTest; test 3 passes without it.
  if (s.depth_test != 2 && s.depth_test != 3) return kSkyOtherDepthTest;
  // Without a depth write the draw leaves the depth at 0, and the sky drawn later would cover it.
  if (s.depth_write == 0) return kSkyNoDepthWrite;
  if (s.alpha_test != 0 && s.alpha_fail != 0) return kSkyAlphaFailWrites;
  if (s.receivers_only != 0) return kSkyDestinationAlpha;
  return -1;
}

// A greater-or-equal draw: whether all of it lies nearer than the far limit.
int DepthReason(orve_draw* device, const Draw& d, int32_t* above) {
  if (d.mesh_id != 0 && d.joints != 0) {
    // Needs 12 floats for each joint and no extra vectors; otherwise the far depth is not asked
    // for and the sky is flushed.
    if (d.extra_vectors != 0 || d.skin.size() < size_t(d.joints) * 12) return kSkySkin;
    float far = 0;
    if (orve_draw_skin_depth_far(device, d.mesh_id, &far) == 0) return kSkySkin;
    return far >= kSkyMinZ ? -1 : kSkyNearFar;
  }
  if (d.mesh_id != 0) {
    const orve_draw_mesh_params* params =
        d.external_mesh_params != nullptr ? d.external_mesh_params : &d.mesh_params;
    *above = orve_draw_mesh_depth_far_above(device, d.mesh_id, params, kSkyMinZ);
    // A negative answer and a zero both stop the sky but give different reasons; a positive one
    // lets the mesh through.
    if (*above < 0) return kSkyMeshNotInFront;
    return *above == 0 ? kSkyNearFar : -1;
  }
  uint32_t n = 0;
  const orve_draw_vertex* v = DrawVertices(d, &n);
  for (uint32_t i = 0; i < n; ++i) {
    // A z of 1024 passes and 1023.5 does not; the negated comparison also stops a NaN.
    if (!(v[i].z >= kSkyMinZ)) return kSkyNearFar;
  }
  return -1;
}

// QR_GFX_SKY_DIAG, read once.
struct DiagSwitch {
  std::mutex mutex;
  bool read = false;
  int64_t first = -1, last = -1, every = 1;
};
DiagSwitch& Switch() {
  static DiagSwitch s;
  return s;
}

// The caller holds the mutex. "100,200,10" selects pictures 100, 110 and so on to 200; "100"
// selects picture 100 alone.
void ReadSwitch(DiagSwitch& s) {
  // Set before the lookup, so an unset variable is not looked up again.
  s.read = true;
  const std::string text = orvo::env::Text("QR_GFX_SKY_DIAG").value_or("");
  if (text.empty()) return;
  char* end = nullptr;
  s.first = std::strtoll(text.c_str(), &end, 10);
  s.last = s.first;
  if (end != nullptr && *end == ',') {
    s.last = std::strtoll(end + 1, &end, 10);
    if (end != nullptr && *end == ',') s.every = std::strtoll(end + 1, nullptr, 10);
  }
  // Keeps `every` at 1 or more, because Begin divides by it.
  if (s.every < 2) s.every = 1;
}

}  // namespace

bool SkyCheck(SkyMove& move, const Draw* const* draws, uint32_t count, int32_t width,
              int32_t height) {
  move = SkyMove{};
  // An empty row returns true with the move inactive and is not counted as examined.
  if (count == 0) return true;
  // The count is bounded first: the last draw is read only when there are at least two, and the
  // layers fit the array of kMostSkyLayers.
  bool pattern = count >= 2 && count <= kMostSkyLayers + 1 &&
                 ResetQuad(*draws[count - 1], width, height);
  for (uint32_t i = 0; pattern && i + 1 < count; ++i) pattern = SkyLayer(*draws[i]);
  Count([&](SkyStatistics& s) {
    ++s.examined;
    if (!pattern) ++s.without_pattern;
  });
  if (!pattern) return false;
  move.active = true;
  move.count = count - 1;
  for (uint32_t i = 0; i < move.count; ++i) move.layers[i] = draws[i];
  return true;
}

// This only judges the draw. The hold lasts until the caller passes the reason to FlushSky.
int SkyHoldTest(SkyMove& move, orve_draw* device, const Draw& draw, int32_t* above) {
  *above = -2;
  int reason = StateReason(draw);
  if (reason < 0 && draw.state.depth_test == 2) reason = DepthReason(device, draw, above);
  if (reason < 0) ++move.scene_draws;
  return reason;
}

void FlushSky(SkyMove& move, orve_draw* device, int reason, uint64_t& triangles) {
  if (!move.active) return;
  // Cleared at once, so a second flush in the same submission does nothing.
  move.active = false;
  CopiesDirtyAll();
  {
    static const uint16_t section = prof::Register("rt the sky after the opaque scene");
    prof::SectionScope mark(section);
    // Switched off again after the loop, so no path may leave the loop early.
    orve_draw_set_far_background(device, 1);
    std::vector<orve_draw_vertex> vertices;
    for (uint32_t i = 0; i < move.count; ++i) {
      const Draw& layer = *move.layers[i];
      uint32_t n = 0;
      const orve_draw_vertex* v = DrawVertices(layer, &n);
      // Works on a copy, because the held draws are const and keep their own depths.
      vertices.assign(v, v + n);
      for (orve_draw_vertex& x : vertices) x.z = 0;
      orve_draw_state state = layer.state;
      // At z 0 under greater-or-equal a layer shades only pixels whose depth is still 0 from the
      // reset; over a stored 5000 it fails.
      state.depth_test = 2;
      // A failed submission is counted and the remaining layers still go out; its triangles are
      // added all the same.
      if (orve_draw_submit(device, &state, vertices.data(), int32_t(n)) < 0) {
        AddSubmissionFailure();
      }
      triangles += n / 3;
    }
    orve_draw_set_far_background(device, 0);
  }
  Count([&](SkyStatistics& s) {
    ++s.moved;
    s.layers += move.count;
    s.scene_draws += move.scene_draws;
    ++s.reasons[std::clamp(reason, 0, kSkyFlushReasons - 1)];
  });
}

bool SkyDiag::Begin(bool counted, uint64_t picture) {
  DiagSwitch& s = Switch();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.read) ReadSwitch(s);
  }
  const int64_t p = int64_t(picture);
  // With first 100, last 200 and every 10, picture 110 is selected and 115 is not.
  on_ = counted && s.first >= 0 && p >= s.first && p <= s.last && (p - s.first) % s.every == 0;
  picture_ = picture;
  row_.clear();
  far_z_ = 1e30f;
  far_row_ = -1;
  far_index_ = -1;
  return on_;
}

void SkyDiag::Note(const Draw& draw, uint32_t row, uint32_t index, char mark, int reason,
                   int32_t above) {
  if (!on_) return;
  // Keeps the draw's pointer until EndRow, so the draws of a row must outlive it.
  row_.push_back({&draw, index, mark, reason, above});
  // Only let-through draws with their own vertices can lower the far depth; meshes are left out.
  if (mark != 'O' || draw.mesh_id != 0) return;
  uint32_t n = 0;
  const orve_draw_vertex* v = DrawVertices(draw, &n);
  for (uint32_t i = 0; i < n; ++i) {
    if (v[i].z < far_z_) {
      far_z_ = v[i].z;
      far_row_ = int32_t(row);
      far_index_ = int64_t(index);
    }
  }
}

void SkyDiag::NoPattern(uint32_t draws) {
  if (!on_) return;
  orvo::notice::Printf(
      "[qr.gfx.sky] picture %ld: no sky + depth reset pattern (bucket 0: %lu draws)\n",
      long(picture_), static_cast<unsigned long>(draws));
}

// Prints far depth 1e30 and bucket -1 #-1 when no let-through draw supplied vertices.
void SkyDiag::StopLine(const SkyMove& move, int32_t row, int64_t index, int reason) {
  orvo::notice::Printf(
      "[qr.gfx.sky] picture %ld: the sky's %lu layers drawn before bucket %d #%ld (%s) after "
      "%llu scene draws; their smallest far depth GS z %.1f (bucket %d #%ld); kSkyMinZ %.0f\n",
      long(picture_), static_cast<unsigned long>(move.count), row, long(index),
      SkyFlushReasonText(reason), static_cast<unsigned long long>(move.scene_draws),
      double(far_z_), far_row_, long(far_index_), double(kSkyMinZ));
}

void SkyDiag::EndRow(const SkyMove& move, uint32_t row) {
  if (!on_) return;
  for (const Entry& e : row_) {
    const Draw& d = *e.draw;
    const orve_draw_state& s = d.state;
    uint32_t n = 0;
    const orve_draw_vertex* v = DrawVertices(d, &n);
    float box[4] = {0, 0, 0, 0}, z0 = 0, z1 = 0;
    for (uint32_t i = 0; i < n; ++i) {
      box[0] = i == 0 ? v[i].x : std::min(box[0], v[i].x);
      box[1] = i == 0 ? v[i].y : std::min(box[1], v[i].y);
      box[2] = i == 0 ? v[i].x : std::max(box[2], v[i].x);
      box[3] = i == 0 ? v[i].y : std::max(box[3], v[i].y);
      z0 = i == 0 ? v[i].z : std::min(z0, v[i].z);
      z1 = i == 0 ? v[i].z : std::max(z1, v[i].z);
    }
    char z[64] = "?";
    if (d.mesh_id == 0 && n > 0) std::snprintf(z, sizeof z, "%.1f..%.1f", double(z0), double(z1));
    const std::string reason =
        e.mark == 'S' ? std::string(" (") + SkyFlushReasonText(e.reason) + ")" : std::string();
    // K is a mesh with joints, M a mesh without, V a draw with its own vertices.
    const char kind = d.mesh_id != 0 ? (d.joints != 0 ? 'K' : 'M') : 'V';
    orvo::notice::Printf(
        "[qr.gfx.sky] picture %ld %c%s bucket %d #%lu %c mesh %u tex %u zt %d zw %d blend %d atest "
        "%d(m%d ref %d fail %d) date %d stencil %d nocol %d copy %d z %s above %d box (%.0f "
        "%.0f)-(%.0f %.0f) verts %lu\n",
        long(picture_), e.mark, reason.c_str(), int(row), static_cast<unsigned long>(e.index),
        kind, d.mesh_id, uint32_t(s.texture), s.depth_test, s.depth_write, s.blend, s.alpha_test,
        s.alpha_method, s.alpha_ref, s.alpha_fail, s.receivers_only, s.stencil_role, s.no_colour,
        int(d.copy), z, e.above, double(box[0]), double(box[1]), double(box[2]),
        double(box[3]), static_cast<unsigned long>(n));
    if (e.mark == 'S') StopLine(move, int32_t(row), int64_t(e.index), e.reason);
  }
  row_.clear();
}

// Must run before the final FlushSky, which clears `active` and would silence this line.
void SkyDiag::EndPicture(const SkyMove& move) {
  if (on_ && move.active) StopLine(move, 28, -1, kSkyFrameEnd);
}

// Copying and clearing under one lock loses no count made in between.
SkyStatistics TakeSkyStatistics() {
  std::lock_guard<std::mutex> lock(g_sky_mutex);
  const SkyStatistics taken = g_sky;
  g_sky = SkyStatistics{};
  return taken;
}

const char* SkyFlushReasonText(int reason) {
  // Indexed by SkyFlushReason, so the texts must keep the enum's order.
  static const char* const kTexts[kSkyFlushReasons] = {
      "the frame's end",      "a screen copy",     "a stencil draw",
      "a depth-only draw",    "a blended draw",    "another depth test",
      "no depth write",       "an alpha test writing its failures",
      "a destination alpha test", "a skin",        "a mesh not wholly in front",
      "a depth near the far value"};
  return kTexts[std::clamp(reason, 0, kSkyFlushReasons - 1)];
}

namespace testing {
void ResetSkyDiag() {
  DiagSwitch& s = Switch();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.read = false;
  s.first = s.last = -1;
  s.every = 1;
}
}  // namespace testing

}  // namespace qr::gfx
