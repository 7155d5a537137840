// The ray and collision imports: each checks every guest range (in 64 bits) before it reads or
// writes, keeps what the console kept in VU0's registers between the paired calls in the
// process-wide records of math_state.h, and computes through the console-exact `title::RayMath`
// and `title::CollisionMath`.
#include <cmath>
#include <vector>

#include "engine/base/env.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/collision_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"
#include "hle/diag/prof.h"
#include "hle/gfx/scene_options.h"
#include "hle/math/math_imports.h"
#include "hle/math/math_state.h"
#include "hle/math/ray_micro.h"

namespace qr {
namespace {

using math::LoadGuest;
using math::StoreGuest;
using title::CollisionMath;
using title::Mat4;
using title::RayMath;
using title::Vec4;
using Seam = prof::SeamScope;

// Bounds the points of one set and the groups of one range call. It also bounds the work: two full
// sets make 1024 * 1024 differences of 16 bytes, 16 MiB.
constexpr int32_t kMostPoints = 1024;

bool RaysStubbed() { return math::StubSwitches().rays; }
bool CollisionStubbed() { return math::StubSwitches().collision; }

bool LegacyRays() {
  math::RayRecords& r = math::Rays();
  // The mode is fixed at the first cast that asks for it, so start and finish agree on the form as
  // long as the records are not reset.
  if (!r.mode_read) {
    r.mode_read = true;
    r.legacy = orvo::env::Text("QR_MATH_RAY").value_or("") == "legacy";
  }
  return r.legacy;
}

bool Crosses(float a, float b) {
  // Two values fail to cross only when both lie beyond the tolerance on the same side: (0.2, 3)
  // does not cross, (0.00005, 3) and (-1, 3) do. A NaN makes the comparisons false and so counts
  // as crossing.
  const float e = title::BitsFloat(0x38D1B717u);  // 0.0001
  return !((a > e && b > e) || (a < -e && b < -e));
}

// The test the port used before the retail-exact one (QR_MATH_RAY=legacy): the kept edge set-up
// decides the crossing and the edges, the plane the parameter, in host fused arithmetic.
bool LegacyRayTest(const math::RayRecords& r, Vec4& hit) {
  const CollisionMath::EdgeSetup& setup = r.setup;
  // The two side values must have opposite signs and a product of -0.0001 or less: 2 and -3 give
  // -6 and go on, 0.005 and -0.01 give -0.00005 and are refused.
  if (setup.s_p * setup.s_q > -title::BitsFloat(0x38D1B717u)) return false;
  const CollisionMath::EdgeSums sums = CollisionMath::EvaluateFinishEdges(setup);
  for (int k = 0; k < 6; k += 2) {
    // The six sums are taken in pairs (0, 1), (2, 3) and (4, 5); one pair that does not cross ends
    // the test.
    if (!Crosses(sums.sums[k], sums.sums[k + 1])) return false;
  }
  const Vec4 plane = title::MathLibrary::EvaluateTrianglePlane(r.triangle[0], r.triangle[1], r.triangle[2],
                                                               Vec4{0, 0, 0, 1})
                         .plane;
  const Vec4& s = r.ray.start;
  const Vec4& e = r.ray.end;
  const float along = std::fmaf(plane[2], s[2], std::fmaf(plane[0], s[0], s[1] * plane[1]));
  const float across = std::fmaf(plane[2], e[2] - s[2], std::fmaf(plane[0], e[0] - s[0], (e[1] - s[1]) * plane[1]));
  // Solves plane . (start + t * (end - start)) = 0. With plane (0, 0, 1, -5), start z 0 and end z
  // 10, along is 0, across is 10 and t is 0.5, half way down the ray.
  const float t = -(plane[3] + along) / across;
  // Written as a negated "less than" so that a NaN parameter is refused as well; a hit exactly as
  // far as the nearest one is also refused.
  if (!(t < r.nearest[3])) return false;
  for (int i = 0; i < 3; ++i) hit[i] = std::fmaf(e[i] - s[i], t, s[i]);
  // The parameter goes into w, the same place where nearest holds the one to beat.
  hit[3] = t;
  return true;
}

// The least and greatest projection of n groups onto the axis, met in order with strict
// comparisons.
void GroupsRange(uint32_t groups, int32_t n, uint32_t axis, uint32_t dst) {
  if (n < 1 || n > kMostPoints) return;
  // A packed group takes 48 bytes and holds four points.
  const uint8_t* p = GuestRange(groups, uint64_t(n) * 48);
  Vec4 v;
  if (p == nullptr || !LoadGuest(axis, v) || GuestRange(dst, 8) == nullptr) return;
  // The infinities let the first projection set both ends. NaN projections fail both comparisons
  // and leave the range alone.
  float lo = INFINITY, hi = -INFINITY;
  for (int32_t g = 0; g < n; ++g) {
    CollisionMath::PointGroup group;
    std::memcpy(&group, p + 48 * size_t(g), 48);
    for (const float x : CollisionMath::ProjectGroup(group, v).projection) {
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
  }
  StoreGuest(dst, std::array<float, 2>{lo, hi});
}

}  // namespace

void orve_math_set_ray(uint32_t start, uint32_t end) {
  Seam seam(prof::kSeamRays);
  if (RaysStubbed()) return;
  RayMath::Ray ray;
  // Both ends are read into a local first, so a bad address leaves the earlier ray whole and still
  // in force.
  if (!LoadGuest(start, ray.start) || !LoadGuest(end, ray.end)) return;
  math::RayRecords& r = math::Rays();
  r.ray = ray;
  r.ray_set = true;
}

void orve_math_start_ray_triangle(uint32_t triangle, uint32_t nearest) {
  Seam seam(prof::kSeamRays);
  ++gfx::g_seamCalls[gfx::kStartRayTriangle];
  if (RaysStubbed()) return;
  math::RayRecords& r = math::Rays();
  RayMath::Triangle tri;
  Vec4 extra;
  if (!r.ray_set || !LoadGuest(triangle, tri) || !LoadGuest(nearest, extra)) {
    // Drops an earlier start that was never finished; otherwise the next finish would answer for
    // the wrong triangle.
    r.pending = false;
    return;
  }
  // Start keeps copies, so the game may reuse its triangle and nearest memory before the finish.
  // The ray is not copied here: finish uses the one set at that time, so it must not change
  // between the pair.
  r.triangle = tri;
  r.nearest = extra;
  r.pending = true;
  if (LegacyRays()) {
    r.setup = CollisionMath::EvaluateStartEdges(r.ray.start, r.ray.end, tri);
    r.setup_present = true;
  }
}

uint32_t orve_math_finish_ray_triangle(uint32_t hit) {
  Seam seam(prof::kSeamRays);
  ++gfx::g_seamCalls[gfx::kFinishRayTriangle];
  if (RaysStubbed()) return 0;
  math::RayRecords& r = math::Rays();
  if (!r.pending) return 0;
  // Each start gives one answer; a second finish without a new start returns 0.
  r.pending = false;
  Vec4 point{};
  bool found = LegacyRays() && r.setup_present ? LegacyRayTest(r, point)
                                               : RayMath::Nearer(r.ray, r.triangle, r.nearest, point);
  math::RayMicro& micro = math::RayMicro::Instance();
  // Read has to come before armed(), which stays false until the switches have been looked at.
  // OnFinish may then replace both the verdict and the point.
  micro.Read();
  if (micro.armed()) found = micro.OnFinish(r.ray, r.triangle, r.nearest, found, point);
  if (!found) return 0;
  StoreGuest(hit, point);
  return 1;
}

void orve_vu0_start_triangle_edge_tests(uint32_t start, uint32_t end, uint32_t triangle, uint32_t dst) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  Vec4 p, q;
  std::array<Vec4, 3> t;
  // The output range is checked before the set-up is replaced, so a refused call leaves the
  // earlier set-up for the finish call.
  if (!LoadGuest(start, p) || !LoadGuest(end, q) || !LoadGuest(triangle, t) || GuestRange(dst, 8) == nullptr) {
    return;
  }
  math::CollisionRecords& c = math::Collision();
  c.setup = CollisionMath::EvaluateStartEdges(p, q, t);
  c.setup_present = true;
  StoreGuest(dst, std::array<float, 2>{c.setup.s_p, c.setup.s_q});
}

void orve_vu0_finish_triangle_edge_tests(uint32_t dst) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  const math::CollisionRecords& c = math::Collision();
  // The set-up is not used up: finish may be called again and gives the same six floats until
  // another start replaces it.
  if (!c.setup_present || GuestRange(dst, 24) == nullptr) return;
  StoreGuest(dst, CollisionMath::EvaluateFinishEdges(c.setup).sums);
}

void orve_vu0_make_vertex_differences(uint32_t parameters) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  // Mirrors the guest's parameter block of eight 32-bit words in this order; the matrix and point
  // fields are guest addresses.
  struct {
    uint32_t matrix_a, points_a, count_a, matrix_b, points_b, count_b, differences, transformed;
  } block;
  Mat4 ma, mb;
  if (!LoadGuest(parameters, block) || !LoadGuest(block.matrix_a, ma) || !LoadGuest(block.matrix_b, mb)) return;
  const int32_t na = int32_t(block.count_a), nb = int32_t(block.count_b);
  // The counts are taken as signed, so 0xFFFFFFFF becomes -1 and is refused here, before it can
  // size a range or the vector.
  if (na < 1 || na > kMostPoints || nb < 1 || nb > kMostPoints) return;
  const uint8_t* in_a = GuestRange(block.points_a, uint64_t(na) * 16);
  const uint8_t* in_b = GuestRange(block.points_b, uint64_t(nb) * 16);
  uint8_t* diffs = GuestRange(block.differences, uint64_t(na) * uint64_t(nb) * 16);
  uint8_t* moved = GuestRange(block.transformed, uint64_t(na + nb) * 16);
  if (in_a == nullptr || in_b == nullptr || diffs == nullptr || moved == nullptr) return;
  // Every point is transformed into host memory before anything is written, so the outputs may
  // overlap the input points. Set A comes first, then set B from index na.
  std::vector<Vec4> t(static_cast<size_t>(na + nb));
  for (int32_t i = 0; i < na + nb; ++i) {
    Vec4 p;
    std::memcpy(&p, i < na ? in_a + 16 * size_t(i) : in_b + 16 * size_t(i - na), 16);
    t[size_t(i)] = title::MathLibrary::EvaluateTransformVector(i < na ? ma : mb, p).out;
  }
  std::memcpy(moved, t.data(), t.size() * 16);
  for (int32_t i = 0; i < na; ++i) {
    const Vec4& a = t[size_t(i)];
    for (int32_t j = 0; j < nb; ++j) {
      const Vec4& b = t[size_t(na + j)];
      // The fourth float is no difference but element (2, 3) of matrix A, the same for the whole
      // table. Rows run over A: with nb = 6, the pair i = 2, j = 1 is entry 13, at byte 208.
      const Vec4 d{a[0] - b[0], a[1] - b[1], a[2] - b[2], ma[2][3]};
      std::memcpy(diffs + 16 * (size_t(i) * size_t(nb) + size_t(j)), &d, 16);
    }
  }
}

void orve_vu0_group_points(uint32_t groups, uint32_t count) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  const int32_t n = int32_t(count);
  if (n < 1 || n > kMostPoints) return;
  uint8_t* p = GuestRange(groups, uint64_t(n) * 64);
  if (p == nullptr) return;
  std::vector<CollisionMath::PointGroup> packed(static_cast<size_t>(n));
  for (int32_t g = 0; g < n; ++g) {
    std::array<Vec4, 4> points;
    std::memcpy(&points, p + 64 * size_t(g), 64);
    packed[size_t(g)] = CollisionMath::PackPoints(points);
  }
  // Packs in place: each 64 bytes of four points shrink to a 48-byte group, and the groups close
  // up at the front. Four groups read 256 bytes and write 192; the last 64 keep their old
  // contents.
  std::memcpy(p, packed.data(), packed.size() * sizeof(CollisionMath::PointGroup));
}

void orve_vu0_groups_range(uint32_t groups, uint32_t count, uint32_t axis, uint32_t dst) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  GroupsRange(groups, int32_t(count), axis, dst);
}

void orve_vu0_sixteen_groups_range(uint32_t groups, uint32_t axis, uint32_t dst) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  // Sixteen groups are 768 bytes, or 64 points.
  GroupsRange(groups, 16, axis, dst);
}

void orve_vu0_load_triangle_hull_support(uint32_t triangle, uint32_t hull) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  std::array<Vec4, 3> t;
  std::array<Vec4, 8> h;
  if (!LoadGuest(triangle, t) || !LoadGuest(hull, h)) return;
  math::CollisionRecords& c = math::Collision();
  // The support is built once and then serves a range call for each axis. A load that fails leaves
  // the earlier support in use.
  c.support = CollisionMath::BuildHullSupport(t, h);
  c.support_loaded = true;
}

void orve_vu0_triangle_hull_support_range(uint32_t axis, uint32_t dst) {
  Seam seam(prof::kSeamCollision);
  if (CollisionStubbed()) return;
  const math::CollisionRecords& c = math::Collision();
  Vec4 v;
  if (!c.support_loaded || !LoadGuest(axis, v) || GuestRange(dst, 8) == nullptr) return;
  const CollisionMath::HullSupportRange range = CollisionMath::ProjectHullSupport(c.support, v);
  StoreGuest(dst, std::array<float, 2>{range.min, range.max});
}

}  // namespace qr
