// The particle-view imports: a table of 64 views (one per chunk view index) that the game loads
// from its view records, the camera distance of a point, and the view of one particle block
// through the console-exact `title::ParticleViewMath::BlockView` (or, with
// QR_PARTICLE_VIEW=legacy, the port's earlier host form). Every guest range is checked in 64 bits
// before use; an index of 64 or more, or a view never loaded, makes a call do nothing.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/particle_view_math.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
#include "hle/gfx/scene_options.h"
#include "hle/math/math_imports.h"
#include "hle/math/math_state.h"

namespace qr {
namespace {

using math::LoadGuest;
using math::ParticleView;
using math::StoreGuest;
using title::Mat4;
using title::ParticleViewMath;
using title::Vec4;
using Seam = prof::SeamScope;

// Counts accepted loads, not printed ones: the counter also moves on while the diagnostics are
// off, so only the first 64 loads can be printed.
constexpr uint64_t kLoadDiagCalls = 64;
constexpr uint64_t kBlockDiagLines = 400;
constexpr float kFar = 10000000.0f;  // 0x4B189680: the distance of anything without a view

// The game's plane n carried into the frame of chunk matrix m (m's rows 0 to 2 turn it, row 3
// moves it).
Vec4 ChunkPlane(const Mat4& m, const Vec4& n) {
  // The normal is carried as a row vector, which suits a plane only while rows 0 to 2 are
  // orthonormal. The constant then loses the new normal's dot product with the translation: with
  // no turn and row 3 at (10, 0, 0), plane (1, 0, 0, -4) becomes (1, 0, 0, -14), so a point and
  // the plane move together.
  Vec4 r;
  for (int c = 0; c < 3; ++c) r[c] = std::fmaf(n[2], m[2][c], std::fmaf(n[0], m[0][c], m[1][c] * n[1]));
  r[3] = n[3] - std::fmaf(r[2], m[3][2], std::fmaf(r[0], m[3][0], m[3][1] * r[1]));
  return r;
}

void PrintLoad(uint32_t index, const Mat4& m, const std::array<Vec4, 6>& game, const ParticleView& v) {
  orvo::notice::Diag("qr.math.diag",
                     "particle view %d chunk matrix rows (%.2f %.2f %.2f %.2f) (%.2f %.2f %.2f %.2f) (%.2f "
                     "%.2f %.2f %.2f) (%.2f %.2f %.2f %.2f)",
                     int(index), m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
                     m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]);
  for (int k = 0; k < 5; ++k) {
    const Vec4& g = game[k];
    const Vec4& p = v.planes[k];
    orvo::notice::Diag("qr.math.diag", "  g_ViewPlanes[%d] (%.3f %.3f %.3f %.2f) -> chunk (%.3f %.3f %.3f %.2f)", k,
                       g[0], g[1], g[2], g[3], p[0], p[1], p[2], p[3]);
  }
}

// Looks at the environment once and keeps the answers in the records, so a later change of a
// variable has no effect while switches_read is set.
void ReadBlockSwitches(math::ParticleViewRecords& pv) {
  if (pv.switches_read) return;
  pv.switches_read = true;
  pv.no_cull = orvo::env::Text("QR_PARTICLE_NOCULL").has_value();
  pv.legacy = orvo::env::Text("QR_PARTICLE_VIEW").value_or("") == "legacy";
  if (const auto diag = orvo::env::Text("QR_PARTICLE_DIAG")) {
    const long long n = std::strtoll(diag->c_str(), nullptr, 10);
    // Numbers below 2, and text with no leading number (which parses as 0), mean the default: "1"
    // gives 400 blocks, "25" gives 25.
    pv.diag_lines_left = n < 2 ? kBlockDiagLines : uint64_t(n);
  }
}

ParticleViewMath::View ConsoleView(const ParticleView& v) {
  ParticleViewMath::View view{};
  for (int k = 0; k < 6; ++k) {
    // Each plane becomes one lane: planes 0 to 3 fill group0, planes 4 and 5 take lanes 0 and 1 of
    // group1, whose other two lanes keep their initial value. Rows 0 to 2 hold the absolute
    // normal, rows 3 to 5 the signed one and row 6 the constant.
    ParticleViewMath::PlaneGroup& g = k < 4 ? view.group0 : view.group1;
    const int lane = k % 4;
    for (int c = 0; c < 3; ++c) {
      g[c][lane] = std::fabs(v.planes[k][c]);
      g[3 + c][lane] = v.planes[k][c];
    }
    g[6][lane] = v.planes[k][3];
  }
  view.camera = {v.position[0], v.position[1], v.position[2], 1.0f};
  view.m = v.kept;
  return view;
}

// n.w + n . place and |n| . extents.
float Centre(const Vec4& n, const Vec4& p) { return std::fmaf(n[2], p[2], std::fmaf(n[1], p[1], std::fmaf(n[0], p[0], n[3]))); }
// How far a box with half-sizes e reaches along n: normal (0.6, -0.8, 0) and extents (10, 5, 2)
// give 6 + 4 + 0 = 10.
float Radius(const Vec4& n, const Vec4& e) {
  return std::fmaf(std::fabs(n[2]), e[2], std::fmaf(std::fabs(n[1]), e[1], std::fabs(n[0]) * e[0]));
}

// The port's earlier form in host fused arithmetic: the place blended toward the camera by the
// scale as a fraction.
ParticleViewMath::BlockResult LegacyView(const ParticleView& v, const Vec4& e, const Mat4& a, const Vec4& p,
                                         float scale, bool keep) {
  ParticleViewMath::BlockResult r{};
  for (int k = 0; k < 6; ++k) {
    // The box is out when even its corner farthest along the normal lies behind the plane: centre
    // -12 with radius 10 gives -2 and sets bit k, while centre -10 gives 0 and stays in. The loop
    // does not stop at the first hit, so cull names each plane that rejects the block.
    if (Centre(v.planes[k], p) + Radius(v.planes[k], e) < 0) r.cull |= 1u << k;
  }
  const float dx = p[0] - v.position[0], dy = p[1] - v.position[1], dz = p[2] - v.position[2];
  r.distance = std::sqrt(std::fmaf(dz, dz, std::fmaf(dy, dy, dx * dx)));
  const Mat4& m = v.kept;
  auto carry = [&m](float x, float y, float z, float w) {
    Vec4 row;
    for (int c = 0; c < 4; ++c) row[c] = std::fmaf(w, m[3][c], std::fmaf(z, m[2][c], std::fmaf(y, m[1][c], x * m[0][c])));
    return row;
  };
  for (int i = 0; i < 3; ++i) r.matrix[i] = carry(a[i][0], a[i][1], a[i][2], a[i][3]);
  float q[3];
  for (int c = 0; c < 3; ++c) {
    // Scale 1 leaves the place where it is and 0 puts it on the camera: place 100, camera 20 and
    // scale 0.25 give 0.75 * 20 + 25 = 40. With keep, the block's own translation is added after
    // the blend and so is not scaled.
    q[c] = std::fmaf(1.0f - scale, v.position[c], p[c] * scale);
    if (keep) q[c] += a[3][c];
  }
  r.matrix[3] = carry(q[0], q[1], q[2], 1.0f);
  return r;
}

void PrintBlock(uint32_t index, uint32_t keep, const ParticleView& v, const Vec4& e, const Vec4& p, float scale,
                const ParticleViewMath::BlockResult& r, bool out) {
  const Vec4& t = r.matrix[3];
  const float w = t[3] == 0.0f ? 1.0f : t[3];
  const Vec4& n = v.planes[0];
  orvo::notice::Diag("qr.math.diag",
                     "particle block view %d keep %d place (%.1f %.1f %.1f) extents (%.1f %.1f %.1f) scale %g "
                     "far %.1f cam (%.1f %.1f %.1f) centre -> (%.1f %.1f %.1f w %.1f) planes0 (%.2f %.2f "
                     "%.2f %.1f) -> %s",
                     int(index), int(keep), p[0], p[1], p[2], e[0], e[1], e[2], scale, r.distance, v.position[0],
                     v.position[1], v.position[2], t[0] / w, t[1] / w, t[2] / w, t[3], n[0], n[1], n[2], n[3],
                     out ? "OUT" : "in");
  if (!out) return;
  std::string line = "  planes (centre / radius):";
  for (int k = 0; k < 6; ++k) {
    // Worked out again in host arithmetic, so very close to a plane these figures can differ from
    // the console form's verdict.
    const float c = Centre(v.planes[k], p), rad = Radius(v.planes[k], e);
    char part[64];
    std::snprintf(part, sizeof part, " %d: %.1f / %.1f%s", k, c, rad, c + rad < 0 ? " OUT" : "");
    line += part;
  }
  orvo::notice::Diag("qr.math.diag", "%s", line.c_str());
}

}  // namespace

uint32_t orve_graphics_load_particle_view(uint32_t record, uint32_t index) {
  Seam seam(prof::kSeamParticleViews);
  math::ParticleViewRecords& pv = math::ParticleViews();
  struct {
    Mat4 chunk;
    Mat4 kept;
  } rec;
  if (index >= math::kParticleViews || !LoadGuest(record, rec)) return 0;
  std::array<Vec4, 6> game{};  // without the game's planes every plane is a zero one carried
  LoadGuest(guest::kViewPlanes, game);
  ParticleView& v = pv.views[index];
  // Row 3 of the chunk matrix serves as the camera position for the distances and the legacy
  // blend.
  v.position = rec.chunk[3];
  v.kept = rec.kept;
  for (int k = 0; k < 6; ++k) v.planes[k] = ChunkPlane(rec.chunk, game[k]);
  v.loaded = true;
  if (pv.loads++ < kLoadDiagCalls && orvo::env::Text("QR_PARTICLE_DIAG")) PrintLoad(index, rec.chunk, game, v);
  return 0;
}

float orve_math_view_distance(uint32_t index, uint32_t point) {
  Seam seam(prof::kSeamParticleViews);
  std::array<float, 3> p;
  if (index >= math::kParticleViews || !LoadGuest(point, p)) return kFar;
  const ParticleView& v = math::ParticleViews().views[index];
  if (!v.loaded) return kFar;
  const float dx = p[0] - v.position[0], dy = p[1] - v.position[1], dz = p[2] - v.position[2];
  // Here y is squared and rounded first, while LegacyView starts from x, so the two can differ in
  // the last bit for the same point.
  return std::sqrt(std::fmaf(dz, dz, std::fmaf(dx, dx, dy * dy)));
}

uint32_t orve_math_particle_block_view(uint32_t index, uint32_t keep, uint32_t extents, uint32_t block,
                                       uint32_t place, float scale, uint32_t dst_matrix, uint32_t dst_distance) {
  Seam seam(prof::kSeamParticleViews);
  ++gfx::g_seamCalls[gfx::kParticleBlockView];
  math::ParticleViewRecords& pv = math::ParticleViews();
  ReadBlockSwitches(pv);
  if (index >= math::kParticleViews || !pv.views[index].loaded) return 0;
  const ParticleView& v = pv.views[index];
  std::array<float, 3> e3, p3;
  Mat4 a;
  // The inputs are copied before the first store, so the outputs may overlap them. When one cannot
  // be read, both outputs keep what they held and the answer is 0, the same as for a visible
  // block.
  if (!LoadGuest(extents, e3) || !LoadGuest(block, a) || !LoadGuest(place, p3)) return 0;
  const Vec4 e{e3[0], e3[1], e3[2], 1.0f}, p{p3[0], p3[1], p3[2], 1.0f};
  const ParticleViewMath::BlockResult r =
      pv.legacy ? LegacyView(v, e, a, p, scale, keep != 0)
                : ParticleViewMath::BlockView(ConsoleView(v), e, a, p, scale, keep != 0);
  // Both results are stored for a culled block too.
  StoreGuest(dst_distance, r.distance);
  StoreGuest(dst_matrix, r.matrix);
  if (pv.diag_lines_left > 0) {
    --pv.diag_lines_left;
    PrintBlock(index, keep, v, e, p, scale, r, r.cull != 0);
  }
  // QR_PARTICLE_NOCULL changes just this answer: the planes are still tested and the diagnostics
  // still say OUT.
  return r.cull != 0 && !pv.no_cull ? 1 : 0;
}

}  // namespace qr
