/*
 * Computes the pieces of triangle, segment and hull collision tests with clamped arithmetic, first
 * as pure functions on vectors and then as entries that work on a saved processor state. The
 * entries read registers and guest memory, call the pure functions and put the results back where
 * later entries expect them. Two pairs depend on order: StartTriangleEdgeTests leaves its setup in
 * registers for FinishTriangleEdgeTests, and LoadTriangleHullSupport does so for
 * TriangleHullSupportRange. The entries also count their calls, which Counts and Census report.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/collision_math.h"

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using CM = CollisionMath;

// (A - B) by lane, w +0.
Vec4 Minus(const Vec4& a, const Vec4& b) {
  return {CM::Sub(a[0], b[0]), CM::Sub(a[1], b[1]), CM::Sub(a[2], b[2]), 0.0f};
}
// A o B by lane, w +0.
Vec4 Times(const Vec4& a, const Vec4& b) {
  return {CM::Mul(a[0], b[0]), CM::Mul(a[1], b[1]), CM::Mul(a[2], b[2]), 0.0f};
}
// Both products of a lane are clamped before the subtraction. Operand order sets the sign: (1,0,0)
// with (0,1,0) gives (0,0,1).
Vec4 Cross(const Vec4& a, const Vec4& b) {
  return {CM::Sub(CM::Mul(a[1], b[2]), CM::Mul(a[2], b[1])),
          CM::Sub(CM::Mul(a[2], b[0]), CM::Mul(a[0], b[2])),
          CM::Sub(CM::Mul(a[0], b[1]), CM::Mul(a[1], b[0])), 0.0f};
}
// Adds x and y first and then z; another order could round differently.
float Sum3(const Vec4& v) { return CM::Add(CM::Add(v[0], v[1]), v[2]); }

// The running value is replaced only by a strictly smaller (larger) candidate.
float Least(float run, float candidate) { return candidate < run ? candidate : run; }
// On a tie, such as +0 against -0, Least and Most both keep the running value, so the order of
// their arguments shows in the result bits.
float Most(float run, float candidate) { return candidate > run ? candidate : run; }

// Lanes 0 and 1 are compared, then 2 and 3, then the two winners: (4, 1, 3, 2) gives 1 and 2, then
// 1.
float PairedLeast(const Vec4& v) { return Least(Least(v[0], v[1]), Least(v[2], v[3])); }
float PairedMost(const Vec4& v) { return Most(Most(v[0], v[1]), Most(v[2], v[3])); }

// Indexed by entry number, the same index that calls_ and generated_bodies_ take, so the order
// here must follow theirs.
constexpr const char* kKeys[CollisionMath::kEntryCount] = {
    "start_edges", "finish_edges", "vertex_differences", "group_points", "groups_range",
    "sixteen_groups_range", "load_support", "support_range"};

// Where the processor-state form keeps what the paired entries hand over.
constexpr int kSetupFirst = 6;     // VF6..VF22: the setup's seventeen vectors
constexpr int kSetupSums = 23;     // VF23: (sP, sQ, 0, 0); the accumulator: c20's first products
constexpr int kSupportFirst = 8;   // VF8..VF25: the six support groups, three rows each
constexpr int kRangesFirst = 26;   // VF26..VF31: min6, max6, min3, max4, max5, group 4

using Setup = CollisionMath::EdgeSetup;
// The position in this table is the register offset from VF6: d sits in VF6, n in VF11 and q_n in
// VF22. The start entry writes and the finish entry reads through the same table, which keeps the
// two in step.
constexpr Vec4 Setup::*kSetupVectors[17] = {
    &Setup::d,      &Setup::e01,    &Setup::e12,  &Setup::e20,  &Setup::e02,  &Setup::n,
    &Setup::c01,    &Setup::c12,    &Setup::c20,  &Setup::t0_c01, &Setup::t2_c01, &Setup::t1_p,
    &Setup::t0_p,   &Setup::t2_p,   &Setup::t1_p_again, &Setup::p_n, &Setup::q_n};

// Rounds a register's address down to a 16-byte boundary, for example 0x1238 to 0x1230. The
// addresses for scalar results do not pass through here and are used as they are.
uint32_t Block(const CollisionMath::State& s, int r) { return s.Low(r) & ~15u; }
constexpr int kT(int i) { return orvo::ee::EmotionEngineState::kT0 + i; }

// Two results to the low words of t0 and t1 and to the guest words at `out` and `out + 4`.
void PutPair(CollisionMath::State& s, orvo::ipu::GuestMemory& memory, uint32_t out, float a, float b) {
  s.SetLow(CollisionMath::State::kT0, FloatBits(a));
  s.SetLow(CollisionMath::State::kT1, FloatBits(b));
  memory.Write32(out, FloatBits(a));
  memory.Write32(out + 4, FloatBits(b));
}

}  // namespace

float CollisionMath::Sub(float a, float b) { return vu::ClampedDifference(a, b); }
float CollisionMath::Mul(float a, float b) { return vu::ClampedProduct(a, b); }
float CollisionMath::Add(float a, float b) { return vu::ClampedSum(a, b); }

// s_p and s_q are the dot products of p - t0 and q - t0 with the triangle normal n, so opposite
// signs mean that the segment crosses the triangle's plane. With the triangle (0,0,0), (1,0,0),
// (0,1,0) the normal is (0,0,1); p at height 1 gives s_p = 1 and q at height -1 gives s_q = -1.
CollisionMath::EdgeSetup CollisionMath::EvaluateStartEdges(const Vec4& p, const Vec4& q,
                                                           const std::array<Vec4, 3>& t) {
  EdgeSetup s;
  s.d = Minus(q, p);
  s.e01 = Minus(t[1], t[0]);
  s.e12 = Minus(t[2], t[1]);
  s.e20 = Minus(t[0], t[2]);
  // The reverse of e20, kept apart because the normal needs both of its edges to start at t0.
  s.e02 = Minus(t[2], t[0]);
  s.n = Cross(s.e01, s.e02);
  s.c01 = Cross(s.d, s.e01);
  s.c12 = Cross(s.d, s.e12);
  s.c20 = Cross(s.d, s.e20);
  s.t1_p = Minus(t[1], p);
  s.t0_p = Minus(t[0], p);
  s.t2_p = Minus(t[2], p);
  // A second copy of the same vector, because the register layout holds it twice, in VF17 and
  // VF20.
  s.t1_p_again = s.t1_p;
  // The first two products of the finish step are formed here already; EvaluateFinishEdges just
  // takes them over.
  s.t0_c01 = Times(s.t0_p, s.c01);
  s.t2_c01 = Times(s.t2_p, s.c01);
  s.p_n = Times(Minus(p, t[0]), s.n);
  s.q_n = Times(Minus(q, t[0]), s.n);
  s.s_p = Sum3(s.p_n);
  s.s_q = Sum3(s.q_n);
  // The first product of each lane of Cross(d, e20), before the subtraction. The processor-state
  // form leaves it in the accumulator.
  s.c20_first = {Mul(s.d[1], s.e20[2]), Mul(s.d[2], s.e20[0]), Mul(s.d[0], s.e20[1]), 0.0f};
  return s;
}

// The sums come in pairs, one pair per edge: first a vertex on the edge, then the opposite vertex,
// both relative to p and dotted with d x edge. Opposite signs in a pair put the line through p and
// q on the inner side of that edge. With the triangle (0,0,0), (1,0,0), (0,1,0), p = (0.2, 0.2, 1)
// and q = (0.2, 0.2, -1), c01 is (0, -2, 0) and the first pair is 0.4 and -1.6.
CollisionMath::EdgeSums CollisionMath::EvaluateFinishEdges(const EdgeSetup& s) {
  EdgeSums r;
  r.products = {s.t0_c01,
                s.t2_c01,
                Times(s.t1_p, s.c12),
                Times(s.t0_p, s.c12),
                Times(s.t2_p, s.c20),
                Times(s.t1_p_again, s.c20)};
  for (int i = 0; i < 6; ++i) r.sums[i] = Sum3(r.products[i]);
  return r;
}

// Transposes four points into an x, a y and a z row, so that one lane belongs to one point: the y
// of point 2 lands in rows[1][2]. The w lanes are dropped.
CollisionMath::PointGroup CollisionMath::PackPoints(const std::array<Vec4, 4>& points) {
  PointGroup g;
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < 4; ++i) g.rows[axis][i] = points[i][axis];
  }
  return g;
}

// Takes four dot products with v at once, one per lane. The x and y part is returned too, because
// ProjectHullSupport passes on that of the sixth group.
CollisionMath::GroupProjection CollisionMath::ProjectGroup(const PointGroup& g, const Vec4& v) {
  GroupProjection r;
  for (int i = 0; i < 4; ++i) {
    r.partial[i] = Add(Mul(g.rows[0][i], v[0]), Mul(g.rows[1][i], v[1]));
    r.projection[i] = Add(r.partial[i], Mul(g.rows[2][i], v[2]));
  }
  return r;
}

// Forms all 24 differences of a triangle vertex and a hull vertex, four to a group. Group 2k + h
// holds t[k] minus hull vertices 4h to 4h + 3, so lane 2 of group 3 is t[1] - hull[6].
CollisionMath::HullSupportGroups CollisionMath::BuildHullSupport(const std::array<Vec4, 3>& t,
                                                                 const std::array<Vec4, 8>& hull) {
  HullSupportGroups groups;
  for (int k = 0; k < 3; ++k) {
    for (int h = 0; h < 2; ++h) {
      PointGroup& g = groups[2 * k + h];
      for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < 4; ++i) g.rows[axis][i] = Sub(t[k][axis], hull[4 * h + i][axis]);
      }
    }
  }
  return groups;
}

// Projects the 24 differences onto v and returns their least and greatest value. If min is above 0
// or max below 0, the axis v separates the triangle from the hull.
CollisionMath::HullSupportRange CollisionMath::ProjectHullSupport(const HullSupportGroups& g,
                                                                  const Vec4& v) {
  std::array<Vec4, 6> p;
  Vec4 partial5{};
  for (int j = 0; j < 6; ++j) {
    const GroupProjection r = ProjectGroup(g[j], v);
    p[j] = r.projection;
    if (j == 5) partial5 = r.partial;
  }
  HullSupportRange out;
  for (int i = 0; i < 4; ++i) {
    // The partial results are kept because the processor-state form publishes them in registers.
    // Each later one builds on an earlier one, so the order of the comparisons, and with it the
    // outcome of ties, is fixed.
    out.min3[i] = Least(Least(p[0][i], p[1][i]), p[2][i]);
    out.max4[i] = Most(Most(Most(p[0][i], p[1][i]), p[2][i]), p[3][i]);
    out.max5[i] = Most(out.max4[i], p[4][i]);
    out.min6[i] = Least(Least(Least(out.min3[i], p[3][i]), p[4][i]), p[5][i]);
    out.max6[i] = Most(out.max5[i], p[5][i]);
  }
  out.group4 = p[4];
  out.partial5 = partial5;
  out.min = PairedLeast(out.min6);
  out.max = PairedMost(out.max6);
  return out;
}

// ----- the processor-state form -----------------------------------------------------------------

const char* CollisionMath::EntryKey(int entry) {
  // An entry number out of range gives an empty text, not null.
  return entry >= 0 && entry < kEntryCount ? kKeys[entry] : "";
}

CollisionMath::CollisionMath(orvo::ipu::GuestMemory& memory)
    : memory_(memory),
      generated_continuations_(std::make_shared<std::atomic<uint64_t>>(0)),
      generated_bodies_(std::make_shared<std::array<std::atomic<uint64_t>, kEntryCount>>()) {
  for (auto& c : calls_) c.store(0);
  for (auto& c : *generated_bodies_) c.store(0);
}

CollisionMath::~CollisionMath() {
  // alive_ may be unset; if it is set, it turns false before the members go away.
  if (alive_) alive_->store(false);
}

bool CollisionMath::CanReplace(uint32_t address, const State& state) const {
  // Register 0 is the processor's constant zero, so a state with another value there is refused.
  if (state.Lo64(0) != 0) return false;
  switch (address) {
    case 0x292C04: {
      const uint32_t a0 = state.Low(State::kA0);
      // These are the words that MakeVertexDifferences takes as its two counts, w[2] and w[5].
      // Both must be positive, since that method does no vector work for a count of 0 or less.
      return int32_t(memory_.Read32(a0 + 8)) > 0 && int32_t(memory_.Read32(a0 + 20)) > 0;
    }
    case 0x292CE8:
    case 0x292D44:
      return int32_t(state.Low(State::kA1)) > 0;
    default:
      return true;
  }
}

Vec4 CollisionMath::ReadVec(uint32_t address) {
  Vec4 v;
  for (int i = 0; i < 4; ++i) v[i] = BitsFloat(memory_.Read32(address + 4 * i));
  return v;
}

void CollisionMath::WriteVec(uint32_t address, const Vec4& v) {
  for (int i = 0; i < 4; ++i) memory_.Write32(address + 4 * i, FloatBits(v[i]));
}

// A count of 0 or less is an ordinary empty call and is not recorded, while a count above the
// limit is. With limit 1024, 1024 passes and 1025 adds one to unsupported_inputs_.
bool CollisionMath::Supported(int32_t count, int32_t limit) {
  if (count <= 0) return false;  // the loop does not run
  if (count > limit) {
    unsupported_inputs_.fetch_add(1);
    return false;
  }
  return true;
}

void CollisionMath::StartTriangleEdgeTests(State& s) {
  calls_[kStartEdges].fetch_add(1);
  const Vec4 p = ReadVec(Block(s, State::kA0)), q = ReadVec(Block(s, State::kA1));
  const uint32_t tri = Block(s, State::kA2);
  const std::array<Vec4, 3> t{ReadVec(tri), ReadVec(tri + 16), ReadVec(tri + 32)};
  const EdgeSetup setup = EvaluateStartEdges(p, q, t);
  // The inputs are left in VF1..VF5, below the setup registers.
  s.vf[1] = t[0], s.vf[2] = t[1], s.vf[3] = t[2], s.vf[4] = p, s.vf[5] = q;
  for (int i = 0; i < 17; ++i) s.vf[kSetupFirst + i] = setup.*kSetupVectors[i];
  s.vf[kSetupSums] = {setup.s_p, setup.s_q, 0.0f, 0.0f};
  // The finish entry reads VF6..VF23 and the accumulator, so these must stay unchanged between the
  // two calls.
  s.acc = setup.c20_first;
  PutPair(s, memory_, s.Low(State::kA3), setup.s_p, setup.s_q);
}

void CollisionMath::FinishTriangleEdgeTests(State& s) {
  calls_[kFinishEdges].fetch_add(1);
  EdgeSetup setup;
  // Rebuilds the setup from the registers without reading the points again, so the result is
  // meaningful only after the start entry has run on the same state.
  for (int i = 0; i < 17; ++i) setup.*kSetupVectors[i] = s.vf[kSetupFirst + i];
  setup.s_p = s.vf[kSetupSums][0];
  setup.s_q = s.vf[kSetupSums][1];
  setup.c20_first = s.acc;
  const EdgeSums sums = EvaluateFinishEdges(setup);
  const uint32_t out = s.Low(State::kA0);
  for (int i = 0; i < 6; ++i) {
    s.SetLow(kT(i), FloatBits(sums.sums[i]));
    memory_.Write32(out + 4 * i, FloatBits(sums.sums[i]));
  }
}

// Transforms two point sets by a matrix each and writes every difference A - B. The record at a0
// holds matrix, points and count for A, the same for B, then the output and the scratch address.
void CollisionMath::MakeVertexDifferences(State& s) {
  calls_[kVertexDifferences].fetch_add(1);
  const uint32_t at = s.Low(State::kA0);
  uint32_t w[8];
  for (int i = 0; i < 8; ++i) {
    w[i] = memory_.Read32(at + 4 * i);
    // The eight words go to t0..t7 before the counts are tested, so a refused call still changes
    // these registers.
    s.SetLow(kT(i), w[i]);
  }
  const int32_t count_a = int32_t(w[2]), count_b = int32_t(w[5]);
  if (!Supported(count_a, 1024) || !Supported(count_b, 1024)) return;
  Mat4 ma, mb;
  for (int r = 0; r < 4; ++r) {
    // Both matrices are read in full before the first scratch write, so that write cannot alter
    // them.
    ma[r] = ReadVec((w[0] & ~15u) + 16 * r);
    mb[r] = ReadVec((w[3] & ~15u) + 16 * r);
  }
  const uint32_t scratch = w[7] & ~15u, out = w[6] & ~15u;
  for (int32_t i = 0; i < count_a; ++i) {
    const Vec4 p = ReadVec((w[1] & ~15u) + 16 * uint32_t(i));
    WriteVec(scratch + 16 * uint32_t(i), MathLibrary::EvaluateTransformVector(ma, p).out);
  }
  for (int32_t j = 0; j < count_b; ++j) {
    const Vec4 p = ReadVec((w[4] & ~15u) + 16 * uint32_t(j));
    // B's points follow A's in the scratch area, so it needs count_a + count_b vectors.
    WriteVec(scratch + 16 * uint32_t(count_a + j), MathLibrary::EvaluateTransformVector(mb, p).out);
  }
  for (int32_t i = 0; i < count_a; ++i) {
    const Vec4 a = ReadVec(scratch + 16 * uint32_t(i));
    for (int32_t j = 0; j < count_b; ++j) {
      const Vec4 b = ReadVec(scratch + 16 * uint32_t(count_a + j));
      // The w lane is no difference: it takes the w of the third row of A's matrix.
      const Vec4 d{Sub(a[0], b[0]), Sub(a[1], b[1]), Sub(a[2], b[2]), ma[2][3]};
      // Rows of count_b vectors, one row per point of A: with counts 2 and 3, the pair (1, 2) goes
      // to index 1 * 3 + 2 = 5.
      WriteVec(out + 16 * uint32_t(i * count_b + j), d);
    }
  }
}

void CollisionMath::GroupPoints(State& s) {
  calls_[kGroupPoints].fetch_add(1);
  const int32_t count = int32_t(s.Low(State::kA1));
  if (!Supported(count, 1024)) return;
  const uint32_t base = Block(s, State::kA0);
  // Each group is read before it is overwritten: group g's 48 bytes go below its own 64.
  for (int32_t g = 0; g < count; ++g) {
    std::array<Vec4, 4> points;
    for (int i = 0; i < 4; ++i) points[i] = ReadVec(base + 64 * uint32_t(g) + 16 * i);
    const PointGroup packed = PackPoints(points);
    // Group 1 is read from bytes 64..127 and written to 48..95, so group 2 at 128 is still intact.
    // Going upwards matters, because a later group's output overlaps the input of an earlier one.
    for (int axis = 0; axis < 3; ++axis) WriteVec(base + 48 * uint32_t(g) + 16 * axis, packed.rows[axis]);
  }
}

void CollisionMath::Range(State& s, uint32_t groups, int32_t count, uint32_t axis, uint32_t out) {
  const Vec4 v = ReadVec(axis);
  Vec4 lo, hi;
  // The two start values differ only in the sign bit, positive for the minimum and negative for
  // the maximum, so that projections between them replace both.
  lo.fill(BitsFloat(0x60000000u));
  hi.fill(BitsFloat(0xE0000000u));
  for (int32_t g = 0; g < count; ++g) {
    PointGroup pg;
    for (int r = 0; r < 3; ++r) pg.rows[r] = ReadVec(groups + 48 * uint32_t(g) + 16 * r);
    const Vec4 p = ProjectGroup(pg, v).projection;
    for (int i = 0; i < 4; ++i) {
      lo[i] = VuMin(lo[i], p[i]);
      hi[i] = VuMax(hi[i], p[i]);
    }
  }
  // The minimum and maximum run separately in four lanes across all groups, and the lanes are
  // folded together only here.
  const float mn = PairedLeast(lo), mx = PairedMost(hi);
  PutPair(s, memory_, out, mn, mx);
}

void CollisionMath::GroupsRange(State& s) {
  calls_[kGroupsRange].fetch_add(1);
  const int32_t count = int32_t(s.Low(State::kA1));
  // A refused count returns before anything is written, so the registers and the output words keep
  // their old values.
  if (!Supported(count, 1024)) return;
  Range(s, Block(s, State::kA0), count, Block(s, State::kA2), s.Low(State::kA3));
}

void CollisionMath::SixteenGroupsRange(State& s) {
  calls_[kSixteenGroupsRange].fetch_add(1);
  // The group count is fixed, so the axis and output addresses sit one register earlier than in
  // GroupsRange.
  Range(s, Block(s, State::kA0), 16, Block(s, State::kA1), s.Low(State::kA2));
}

void CollisionMath::LoadTriangleHullSupport(State& s) {
  calls_[kLoadSupport].fetch_add(1);
  const uint32_t tri = Block(s, State::kA0), hull = Block(s, State::kA1);
  const std::array<Vec4, 3> t{ReadVec(tri), ReadVec(tri + 16), ReadVec(tri + 32)};
  std::array<Vec4, 8> h;
  for (int i = 0; i < 8; ++i) h[i] = ReadVec(hull + 16 * i);
  const HullSupportGroups groups = BuildHullSupport(t, h);
  for (int g = 0; g < 6; ++g) {
    // Three registers per group: the z row of group 5 lands in VF8 + 15 + 2 = VF25.
    for (int r = 0; r < 3; ++r) s.vf[kSupportFirst + 3 * g + r] = groups[g].rows[r];
  }
}

void CollisionMath::TriangleHullSupportRange(State& s) {
  calls_[kSupportRange].fetch_add(1);
  HullSupportGroups groups;
  for (int g = 0; g < 6; ++g) {
    for (int r = 0; r < 3; ++r) groups[g].rows[r] = s.vf[kSupportFirst + 3 * g + r];
  }
  const HullSupportRange range = ProjectHullSupport(groups, ReadVec(Block(s, State::kA0)));
  const Vec4 ranges[6] = {range.min6, range.max6, range.min3, range.max4, range.max5, range.group4};
  for (int i = 0; i < 6; ++i) s.vf[kRangesFirst + i] = ranges[i];
  s.acc = range.partial5;
  PutPair(s, memory_, s.Low(State::kA1), range.min, range.max);
}

// The layout is eight call counts, the continuations at index 8, the unsupported inputs at 9 and
// eight body counts from 10 to 17. The counters are loaded one by one, so calls on another thread
// may fall between them.
std::array<uint64_t, 18> CollisionMath::Counts() const {
  std::array<uint64_t, 18> out{};
  for (int i = 0; i < kEntryCount; ++i) out[i] = calls_[i].load();
  out[kEntryCount] = generated_continuations_->load();
  out[kEntryCount + 1] = unsupported_inputs_.load();
  for (int i = 0; i < kEntryCount; ++i) out[kEntryCount + 2 + i] = (*generated_bodies_)[i].load();
  return out;
}

// Relies on the index layout of Counts and joins the values as key=count pairs with commas,
// starting with start_edges.
std::string CollisionMath::Census() const {
  const std::array<uint64_t, 18> c = Counts();
  std::string text;
  for (int i = 0; i < kEntryCount; ++i) {
    text += std::string(i ? "," : "") + kKeys[i] + "=" + std::to_string(c[i]);
  }
  text += ",generated_continuations=" + std::to_string(c[kEntryCount]);
  text += ",unsupported_inputs=" + std::to_string(c[kEntryCount + 1]);
  for (int i = 0; i < kEntryCount; ++i) {
    text += std::string(",generated_body_") + kKeys[i] + "=" + std::to_string(c[kEntryCount + 2 + i]);
  }
  return text;
}

}  // namespace title
