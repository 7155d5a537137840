/*
 * Measures how far an interpolation at fraction 1.0 lands from the newer picture's own vertices,
 * then formats that result and other interpolation figures as log text. CheckReprojection hands on
 * the worst vertex only as an item index and a vertex index, and ReprojectionLine looks both up
 * again, so it must be given the same, unchanged newer scene. The functions keep no state between
 * calls; each grows a local string piece by piece through Append and returns it.
 */
#include "hle/gfx/interp_diag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qr::gfx {

namespace {

using orvo::orve::InterpItem;
using orvo::orve::InterpOutput;
using orvo::orve::InterpScene;
using orvo::orve::SceneInterpolator;
using U = unsigned long long;

void ToDouble(const float* m, double* out) {
  for (int i = 0; i < 16; ++i) out[i] = double(m[i]);
}

// A NaN difference fails the comparison inside std::max and leaves the running maximum as it was.
double LargestDifference(const double* a, const double* b) {
  double most = 0.0;
  for (int i = 0; i < 16; ++i) most = std::max(most, std::fabs(a[i] - b[i]));
  return most;
}

template <typename... Args>
void Append(std::string* out, const char* format, Args... args) {
  // Each call adds at most 511 characters and anything longer is cut, so the long lines are built
  // from several calls.
  char piece[512];
  std::snprintf(piece, sizeof piece, format, args...);
  *out += piece;
}

// The worst vertex's screen position (screen-matrix units) taken back through the inverse of
// the item's screen matrix: the homogeneous w and the model position.
void ScreenInverse(const InterpScene& scene, const InterpItem& item, uint32_t vertex,
                   std::string* out) {
  double s[16], inverse[16];
  ToDouble(item.matrices + 16, s);
  const orve_draw_vertex& v = item.vertices[vertex];
  const double k = scene.scale > 0.0f ? double(scene.scale) : 1.0;
  // Undoes the origin and scale of the stored vertex: with origin 100, scale 2 and x 50, the
  // screen-matrix x is (50 + 100) * 2 = 300. A scale of zero or less counts as 1.
  const double p[4] = {(double(v.x) + scene.origin_x) * k, (double(v.y) + scene.origin_y) * k,
                       double(v.z), 1.0};
  // Row vector times inverse. If the matrix has no inverse, this stays zero and the line shows w 0
  // and model (0 0 0), the divisor falling back to 1.
  double m[4] = {};
  if (SceneInterpolator::Invert4(s, inverse)) {
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) m[c] += p[r] * inverse[r * 4 + c];
    }
  }
  const double w = m[3] != 0.0 ? m[3] : 1.0;
  Append(out, " | S^-1 -> w %.5f model (%.3f %.3f %.3f); tag %llx count %u", m[3], m[0] / w,
         m[1] / w, m[2] / w, U(item.tag.id), item.count);
}

void WorldRows(const InterpItem& item, std::string* out) {
  double world[16];
  ToDouble(item.matrices, world);
  double t[3] = {}, q[4] = {}, s[3] = {}, round[16] = {};
  // A real error is never negative, so a printed -1 can't be mistaken for a measured one.
  double err = -1.0;  // the matrix does not decompose
  if (SceneInterpolator::DecomposeTrs(world, t, q, s)) {
    SceneInterpolator::ComposeTrs(t, q, s, round);
    err = LargestDifference(world, round);
  }
  *out += " | world rows";
  for (int r = 0; r < 4; ++r) {
    Append(out, " (%.4g %.4g %.4g %.4g)", world[r * 4], world[r * 4 + 1], world[r * 4 + 2],
           world[r * 4 + 3]);
  }
  Append(out, " TRS round trip err %.4g scale (%.3g %.3g %.3g)", err, s[0], s[1], s[2]);
}

// Rebuilds the screen matrix as world * view * projection, in row-vector order, and prints its
// largest element difference from the one drawn with. The sum is done even for an invalid camera,
// so read the error together with the printed flag.
void CameraAgainstDrawn(const InterpScene& scene, const InterpItem& item, std::string* out) {
  double world[16], view[16], projection[16], drawn[16], wv[16], wvp[16];
  ToDouble(item.matrices, world);
  ToDouble(item.matrices + 16, drawn);
  ToDouble(scene.camera.view, view);
  ToDouble(scene.camera.projection, projection);
  SceneInterpolator::Multiply4(world, view, wv);
  SceneInterpolator::Multiply4(wv, projection, wvp);
  Append(out, " | world.cam.c2s vs drawn S err %.4g (camera valid %d)",
         LargestDifference(wvp, drawn), scene.camera.valid ? 1 : 0);
}

}  // namespace

ReprojectionCheck CheckReprojection(const InterpScene& older, const InterpScene& newer) {
  SceneInterpolator fresh;
  std::vector<InterpOutput> outputs;
  fresh.Interpolate(older, newer, 1.0, outputs);
  ReprojectionCheck check;
  // Index of the next newer item still to be paired. It advances only on a match, so the outputs
  // must keep newer's item order: for outputs A, X, B against items A, B, X is skipped and B still
  // meets item 1.
  uint64_t j = 0;
  for (const InterpOutput& o : outputs) {
    if (j >= newer.count) break;
    const InterpItem& item = newer.items[j];
    // Outputs carried from the older picture have no item of their own: skipped.
    if (o.state != item.state || o.count != item.count) continue;
    // An item without vertices on either side compares nothing but still uses up its place in the
    // order.
    for (uint32_t v = 0; v < item.count && o.vertices != nullptr && item.vertices != nullptr;
         ++v) {
      const double d = std::hypot(double(o.vertices[v].x) - item.vertices[v].x,
                                  double(o.vertices[v].y) - item.vertices[v].y);
      ++check.compared;
      // The first vertex is recorded even at distance 0, so the indices are meaningful whenever
      // found is set. On a tie the earlier vertex stays.
      if (!check.found || d > check.worst_px) {
        check.found = true;
        check.worst_px = d;
        check.item = j;
        check.vertex = v;
      }
    }
    ++j;
  }
  return check;
}

std::string ReprojectionLine(uint64_t picture, const InterpScene& newer,
                             const ReprojectionCheck& check) {
  std::string line;
  Append(&line,
         "[qr.gfx.interp] picture %llu fraction-1 check: %zu vertices re-projected, worst %.3f px "
         "(item %zu v %u",
         U(picture), size_t(check.compared), check.worst_px, size_t(check.item), check.vertex);
  if (check.found && check.item < newer.count) {
    const InterpItem& item = newer.items[check.item];
    // The matrices are 32 floats: the world matrix first, the screen matrix from element 16.
    if (item.matrices != nullptr) {
      ScreenInverse(newer, item, check.vertex, &line);
      WorldRows(item, &line);
      CameraAgainstDrawn(newer, item, &line);
    } else {
      Append(&line, " | no matrices; tag %llx count %u", U(item.tag.id), item.count);
    }
  }
  // Closes the parenthesis opened before the item number, whichever branch ran.
  line += ")\n";
  return line;
}

std::string ItemsLine(uint64_t picture, const std::vector<InterpItem>& items, bool splitting) {
  size_t rigid = 0, runs = 0, untagged = 0;
  for (const InterpItem& item : items) {
    // The id is tested first, so an item with id 0 is untagged whatever its kind. A tagged item of
    // a kind other than 1 or 2 is counted nowhere, and the three totals can then add up to less
    // than the list's size.
    if (item.tag.id == 0) {
      ++untagged;
    } else if (item.tag.kind == 1) {
      ++rigid;
    } else if (item.tag.kind == 2) {
      ++runs;
    }
  }
  std::string line;
  Append(&line, "[qr.gfx.interp] picture %llu items: rigid %zu vertex runs %zu untagged %zu "
                "(splitting %d)\n",
         U(picture), rigid, runs, untagged, splitting ? 1 : 0);
  return line;
}

std::string VertexRunLines(const std::vector<InterpItem>& items) {
  std::string lines;
  for (const InterpItem& item : items) {
    // The same test as the run count in ItemsLine, so for one list the number of lines equals that
    // count; without runs the result is empty.
    if (item.tag.id == 0 || item.tag.kind != 2) continue;
    Append(&lines, "[qr.gfx.interp]   vertex run %llx part %u count %u\n", U(item.tag.id),
           item.tag.family_or_part, item.count);
  }
  return lines;
}

std::string CountersLine(uint64_t picture, double fraction, bool interpolated,
                         const SceneInterpolator::Counters& k) {
  std::string line;
  Append(&line,
         "[qr.gfx.interp] picture %llu fraction %.3f %s: rigid %llu vertices %llu newest %llu "
         "unmatched %llu snaps %llu unprojectable %llu; displacement checks %llu violations "
         "%llu\n",
         U(picture), fraction, interpolated ? "interpolated" : "SNAPPED", U(k.rigid), U(k.runs),
         U(k.newest), U(k.unmatched), U(k.snaps), U(k.unprojectable), U(k.checks),
         U(k.violations));
  return line;
}

}  // namespace qr::gfx
