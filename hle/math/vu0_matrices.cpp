/*
 * Carries out the game's matrix, rotation and plane arithmetic on guest memory with host floats.
 * Each import resolves its guest addresses through GuestView and writes nothing when one is out of
 * range; it then finishes its result in a local before storing it, so the destination may be one
 * of the inputs. Vectors are rows multiplied from the left, and row 3 of a matrix is its
 * translation. The grouping of sums and the fused steps are part of the result, since regrouping
 * can change the last bits. Point transforms and rotations also let MacroDiag replace the answer.
 */
#include "hle/math/vu0_matrices.h"

#include <array>
#include <cmath>
#include <cstring>

#include "hle/diag/prof.h"
#include "hle/gfx/scene_options.h"
#include "hle/math/macro_diag.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

// The bound guest memory, read once a call: `Guest(address, size)` is the host pointer of
// [address, address + size), or null when it does not lie in guest memory (or none is bound).
struct GuestView {
  // base must stay declared before limit, which is initialised from it. With no memory bound the
  // limit is 0, so a range of one byte or more is refused.
  uint8_t* base = GuestMemory();
  uint64_t limit = base != nullptr ? GuestMemorySize() : 0;
  uint8_t* operator()(uint32_t address, uint32_t size) const {
    // The sum is made in 64 bits: 0xFFFFFFF0 + 64 would wrap to 0x30 in 32 bits and pass.
    return static_cast<uint64_t>(address) + size > limit ? nullptr : base + address;
  }
};

struct V4 {
  float v[4];
};
struct M4 {
  float m[4][4];
};

// Copies bytes, so the guest address needs no alignment and the bits arrive unchanged.
template <typename T>
T Load(const uint8_t* p) {
  T t;
  std::memcpy(&t, p, sizeof t);
  return t;
}

template <typename T>
void Store(uint8_t* p, const T& t) {
  std::memcpy(p, &t, sizeof t);
}

float Fma(float a, float b, float c) { return std::fmaf(a, b, c); }

// The transform diagnostics (off unless switched on): they may replace the answer.
using DiagCall = void (math::MacroDiag::*)(uint32_t, const std::array<math::Lanes, 4>&, const math::Lanes&,
                                           math::Lanes&);
// Called only when the diagnostics are on: they may replace the answer.
[[gnu::noinline, gnu::cold]] V4 DiagnoseNow(uint32_t matrix, const M4& m, const V4& v, V4 out,
                                            DiagCall call) {
  // The diagnostics use their own lane types, so matrix, vector and answer are copied over bit for
  // bit and the answer is copied back, changed or not.
  math::MacroDiag& diag = math::MacroDiag::Instance();
  std::array<math::Lanes, 4> rows;
  std::memcpy(rows.data(), &m, sizeof m);
  math::Lanes vector, answer;
  std::memcpy(vector.data(), &v, sizeof v);
  std::memcpy(answer.data(), &out, sizeof out);
  (diag.*call)(matrix, rows, vector, answer);
  std::memcpy(&out, answer.data(), sizeof out);
  return out;
}

bool Diagnosing() { return math::MacroDiag::Instance().Active(); }

// The element (row, column) of the guest matrix at `p`: read where it lies, so that no copy of
// the matrix is made on the stack.
inline float Element(const uint8_t* p, int row, int column) {
  // Elements lie row by row: row 2, column 1 is float 9, at byte 36.
  float f;
  std::memcpy(&f, p + (row * 4 + column) * 4, sizeof f);
  return f;
}

// A triangle's normal must be longer than this for its plane to count.
constexpr float kMinNormalLength = 5e-5f;

}  // namespace

void orve_vu0_init_identity_matrix(uint32_t dst) {
  const GuestView Guest;
  uint8_t* d = Guest(dst, 64);
  if (d == nullptr) return;
  M4 id{};
  for (int i = 0; i < 4; ++i) id.m[i][i] = 1.0f;
  Store(d, id);
}

// out[i] = ((x*m[0][i] + y*m[1][i]) + z*m[2][i]) + w*m[3][i]; a point takes w as 1 without a
// multiply (1 * m is m exactly, so both forms share this).
template <bool point>
[[gnu::always_inline]] inline V4 TransformOf(const uint8_t* pm, const uint8_t* pv) {
  const V4 v = Load<V4>(pv);
  // For a point the w in guest memory is ignored, whatever it holds.
  const float w = point ? 1.0f : v.v[3];
  V4 out;
  for (int i = 0; i < 4; ++i) {
    out.v[i] = ((v.v[0] * Element(pm, 0, i) + v.v[1] * Element(pm, 1, i)) +
                v.v[2] * Element(pm, 2, i)) +
               w * Element(pm, 3, i);
  }
  return out;
}

// A point's transform with the diagnostics on: apart from the common path, which spends nothing
// on them but the test.
[[gnu::noinline, gnu::cold]] void TransformPointDiagnosed(uint32_t matrix, const uint8_t* pm,
                                                          const uint8_t* pv, uint8_t* pd) {
  const V4 out = TransformOf<true>(pm, pv);
  // The matrix and vector are loaded as arguments, before Store writes, so the diagnostics see the
  // inputs even when the destination overlaps them.
  Store(pd, DiagnoseNow(matrix, Load<M4>(pm), Load<V4>(pv), out, &math::MacroDiag::OnTransform));
}

template <bool point>
static void Transform(uint32_t matrix, uint32_t vector, uint32_t dst) {
  const GuestView Guest;
  uint8_t *pm = Guest(matrix, 64), *pv = Guest(vector, 16), *pd = Guest(dst, 16);
  if (pm == nullptr || pv == nullptr || pd == nullptr) return;
  // The by-rows form compiles without this test and does not consult the diagnostics.
  if constexpr (point) {
    if (Diagnosing()) [[unlikely]] return TransformPointDiagnosed(matrix, pm, pv, pd);
  }
  Store(pd, TransformOf<point>(pm, pv));
}

void orve_vu0_transform_point(uint32_t matrix, uint32_t vector, uint32_t dst) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  Transform<true>(matrix, vector, dst);
}

void orve_vu0_transform_by_rows(uint32_t matrix, uint32_t vector, uint32_t dst) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  Transform<false>(matrix, vector, dst);
}

void orve_vu0_rotate_vector(uint32_t matrix, uint32_t vector, uint32_t dst) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  uint8_t *pm = Guest(matrix, 64), *pv = Guest(vector, 16), *pd = Guest(dst, 16);
  if (pm == nullptr || pv == nullptr || pd == nullptr) return;
  const M4 m = Load<M4>(pm);
  const V4 v = Load<V4>(pv);
  V4 out;
  // Row 3 takes no part, so a direction is turned but not moved, and its w passes through.
  for (int i = 0; i < 3; ++i) {
    out.v[i] = (v.v[0] * m.m[0][i] + v.v[1] * m.m[1][i]) + v.v[2] * m.m[2][i];
  }
  std::memcpy(&out.v[3], &v.v[3], sizeof(float));  // copied bit for bit
  if (Diagnosing()) [[unlikely]] out = DiagnoseNow(matrix, m, v, out, &math::MacroDiag::OnRotate);
  Store(pd, out);
}

void orve_vu0_multiply_matrices(uint32_t a, uint32_t b, uint32_t dst) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  ++gfx::g_seamCalls[gfx::kMultiplyMatrices];  // before the checks
  uint8_t *pa = Guest(a, 64), *pb = Guest(b, 64), *pd = Guest(dst, 64);
  if (pa == nullptr || pb == nullptr || pd == nullptr) return;
  // The census reads both matrices, so it has to wait until the pointers are known to be good.
  if (gfx::g_repeatCensus) gfx::NoteRepeatWords(gfx::kMultiplyMatrices, pa, 64, pb, 64, nullptr, 0);
  const M4 x = Load<M4>(pa), y = Load<M4>(pb);
  M4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Row r of a weights the rows of b, so for row vectors the product applies a first and then
      // b.
      out.m[r][c] = ((x.m[r][0] * y.m[0][c] + x.m[r][1] * y.m[1][c]) + x.m[r][2] * y.m[2][c]) +
                    x.m[r][3] * y.m[3][c];
    }
  }
  Store(pd, out);
}

// The quaternion product q * r, with w in the last lane. The order matters: q = (1, 0, 0, 0) and r
// = (0, 1, 0, 0) give (0, 0, 1, 0), and swapping them gives (0, 0, -1, 0). The destination is the
// first argument here, not the last as in the transforms and the matrix product.
void orve_vu0_multiply_rotations(uint32_t dst, uint32_t q_address, uint32_t r_address) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  uint8_t *pd = Guest(dst, 16), *pq = Guest(q_address, 16), *pr = Guest(r_address, 16);
  if (pd == nullptr || pq == nullptr || pr == nullptr) return;
  const V4 qv = Load<V4>(pq), rv = Load<V4>(pr);
  const float qx = qv.v[0], qy = qv.v[1], qz = qv.v[2], qw = qv.v[3];
  const float rx = rv.v[0], ry = rv.v[1], rz = rv.v[2], rw = rv.v[3];
  V4 out;
  // Each lane starts from one rounded product and fuses the other three onto it in a fixed order.
  float p = ry * -qz;
  p = Fma(qy, rz, p);
  p = Fma(qx, rw, p);
  out.v[0] = Fma(rx, qw, p);
  p = rz * -qx;
  p = Fma(qz, rx, p);
  p = Fma(qy, rw, p);
  out.v[1] = Fma(ry, qw, p);
  p = rx * -qy;
  p = Fma(qx, ry, p);
  p = Fma(qz, rw, p);
  out.v[2] = Fma(rz, qw, p);
  p = rz * -qz;
  p = Fma(qw, rw, p);
  p = Fma(-qy, ry, p);
  out.v[3] = Fma(-qx, rx, p);
  Store(pd, out);
}

void orve_vu0_matrix_from_rotation(uint32_t dst, uint32_t q_address) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  uint8_t *pd = Guest(dst, 64), *pq = Guest(q_address, 16);
  if (pd == nullptr || pq == nullptr) return;
  const V4 q = Load<V4>(pq);
  const float x = q.v[0], y = q.v[1], z = q.v[2], w = q.v[3];
  const float x2 = x + x, y2 = y + y, z2 = z + z, w2 = w + w;
  // Expects a unit quaternion; nothing is normalised here. A quarter turn about z, (0, 0, s, s)
  // with s * s = 0.5, gives row 0 = (0, 1, 0) and row 1 = (-1, 0, 0), so x turns to y.
  const float rows[3][4] = {
      {(1.0f - y * y2) - z * z2, x2 * y + z * w2, x2 * z - y * w2, 0.0f},
      {x2 * y - z * w2, (1.0f - x * x2) - z * z2, y2 * z + x * w2, 0.0f},
      {x2 * z + y * w2, y2 * z - x * w2, (1.0f - x * x2) - y * y2, 0.0f}};
  // Writes 48 bytes, although the check above asks for room for all 64.
  std::memcpy(pd, rows, sizeof rows);  // row 3 keeps what it held
}

void orve_vu0_invert_rigid(uint32_t dst, uint32_t src) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  uint8_t *pd = Guest(dst, 64), *ps = Guest(src, 64);
  if (pd == nullptr || ps == nullptr) return;
  // The copy is what lets dst and src be the same matrix, as orve_vu0_invert_rigid_in_place needs;
  // otherwise the transpose would read elements already overwritten.
  const M4 s = Load<M4>(ps);
  const float tx = s.m[3][0], ty = s.m[3][1], tz = s.m[3][2];
  M4 out;
  for (int r = 0; r < 3; ++r) {
    // The transpose is the inverse only for orthonormal rows, so a matrix with scale or shear is
    // not inverted by this.
    for (int c = 0; c < 3; ++c) out.m[r][c] = s.m[c][r];
    out.m[r][3] = 0.0f;
  }
  for (int i = 0; i < 3; ++i) {
    // The new translation is minus the old one carried through the transpose. With rows (0, 1, 0),
    // (-1, 0, 0), (0, 0, 1) and translation (5, 0, 0), it comes out as (0, 5, 0).
    out.m[3][i] = ((s.m[i][1] * -ty) - s.m[i][0] * tx) - s.m[i][2] * tz;
  }
  out.m[3][3] = 1.0f;
  Store(pd, out);
}

void orve_vu0_invert_rigid_in_place(uint32_t m) { orve_vu0_invert_rigid(m, m); }  // one scope

uint32_t orve_vu0_plane_through_triangle(uint32_t dst, uint32_t a0, uint32_t a1, uint32_t a2) {
  prof::SeamScope seam(prof::kSeamVu0Matrices);
  const GuestView Guest;
  uint8_t *pd = Guest(dst, 16), *p0a = Guest(a0, 16), *p1a = Guest(a1, 16), *p2a = Guest(a2, 16);
  if (pd == nullptr || p0a == nullptr || p1a == nullptr || p2a == nullptr) return 0;
  const V4 p0 = Load<V4>(p0a), p1 = Load<V4>(p1a), p2 = Load<V4>(p2a);
  float e1[3], e2[3];
  for (int i = 0; i < 3; ++i) {
    e1[i] = p1.v[i] - p0.v[i];
    e2[i] = p2.v[i] - p0.v[i];
  }
  // The normal is e1 x e2, so exchanging a1 and a2 turns the plane round. Its length before
  // scaling is twice the triangle's area.
  const float nx = Fma(e1[1], e2[2], e2[1] * -e1[2]);
  const float ny = Fma(e1[2], e2[0], e2[2] * -e1[0]);
  const float nz = Fma(e1[0], e2[1], e2[0] * -e1[1]);
  const float s = Fma(nz, nz, Fma(nx, nx, ny * ny));
  const float r = std::sqrt(s);
  // Three points on a line can give length 0; the plane is then stored with a zero normal instead
  // of dividing by zero.
  const float inv = r != 0.0f ? 1.0f / r : 0.0f;
  V4 out;
  out.v[0] = nx * inv;
  out.v[1] = ny * inv;
  out.v[2] = nz * inv;
  // Chosen so that the first corner lies on the plane: corners (0, 0, 2), (1, 0, 2) and (0, 1, 2)
  // give (0, 0, 1, -2).
  out.v[3] = -Fma(out.v[2], p0.v[2], Fma(out.v[0], p0.v[0], p0.v[1] * out.v[1]));
  Store(pd, out);
  // The plane has been stored either way; 0 tells the caller that the triangle is too thin to
  // count. A bad address also gives 0, but there nothing is written.
  return r > kMinNormalLength ? 1 : 0;
}

}  // namespace qr
