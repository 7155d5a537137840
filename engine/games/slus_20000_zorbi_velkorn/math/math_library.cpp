/*
 * Each calculation is a static evaluate function that returns its result together with the
 * accumulator or intermediate values. The entry points wrap these for a processor state: they
 * count the call, read operands from guest memory, evaluate, store the result and then load
 * registers from what the evaluation returned. Operands are held in local copies before the first
 * store, so a destination may overlap a source. The rounding mode is never set here, so the caller
 * must have it in place before calling. The call counters are the only thing an entry point
 * changes in the object itself.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title {
namespace {

// Each helper is one single-precision operation; `volatile` keeps every step its own rounding.
float C(float x) { return ClampInfNan(x); }
float Mul(float a, float b) {
  volatile float r = a * b;
  return r;
}
float Add(float a, float b) {
  volatile float r = a + b;
  return r;
}
float Sub(float a, float b) {
  volatile float r = a - b;
  return r;
}
// The clamped product of clamped operands.
float P(float a, float b) { return C(Mul(C(a), C(b))); }

// Indexed by Routine, so the order must follow the enum; Census also uses these strings as its
// keys.
constexpr const char* kNames[MathLibrary::kRoutineCount] = {
    "transform_point", "rotate_vector",      "transform_vector",   "multiply_matrices",
    "identity_matrix", "multiply_rotations", "rotation_matrix",    "transpose",
    "transpose_in_place", "transpose_rotation", "invert_rigid",   "invert_rigid_in_place",
    "triangle_plane"};

}  // namespace

// The bounds test comes before the lookup because kRoutineCount itself is already one past the
// table.
const char* MathLibrary::RoutineName(int routine) {
  return routine >= 0 && routine < kRoutineCount ? kNames[routine] : "";
}

// Works one column of m at a time. The fourth factor is the argument w, and v[3] is not read. With
// an identity rotation, row 3 (10, 20, 30, 1), v starting (1, 2, 3) and w 1, lane 0 gives acc 1
// and out 1 + 10 = 11.
MathLibrary::PointResult MathLibrary::EvaluateTransformPoint(const Mat4& m, const Vec4& v, float w) {
  PointResult r{};
  for (int i = 0; i < 4; ++i) {
    const float p0 = P(m[0][i], v[0]);
    const float p1 = P(m[1][i], v[1]);
    // The sums must stay in this order: each one rounds and clamps, so regrouping them could
    // change the last bit or the point at which a value saturates.
    const float s = C(Add(p0, p1));
    const float p2 = P(m[2][i], v[2]);
    // The accumulator is captured before the row 3 product is added, so it holds the sum of three
    // products and not the final result.
    r.acc[i] = C(Add(s, p2));
    const float p3 = P(w, m[3][i]);
    r.out[i] = C(Add(r.acc[i], p3));
  }
  return r;
}

// Uses the vector's own fourth lane as the weight, so a v[3] of 0 drops the translation row and a
// v[3] of 1 applies it in full.
MathLibrary::PointResult MathLibrary::EvaluateTransformVector(const Mat4& m, const Vec4& v) {
  return EvaluateTransformPoint(m, v, v[3]);
}

// Uses only the upper 3x3 of m, so row 3 and the fourth column are ignored. The accumulator stops
// after two products and has three lanes.
MathLibrary::RotationResult MathLibrary::EvaluateRotation(const Mat4& m, const Vec4& v) {
  RotationResult r{};
  for (int i = 0; i < 3; ++i) {
    const float p0 = P(m[0][i], v[0]);
    const float p1 = P(m[1][i], v[1]);
    r.acc[i] = C(Add(p0, p1));
    const float p2 = P(m[2][i], v[2]);
    r.out[i] = C(Add(r.acc[i], p2));
  }
  // The fourth lane is copied through without arithmetic or clamping.
  r.out[3] = v[3];
  return r;
}

// Each row of a is sent through b as a vector weighted by its own fourth lane, giving a * b. Under
// the row-vector convention this applies a first and then b.
MathLibrary::MatrixProductResult MathLibrary::EvaluateMatrixProduct(const Mat4& a, const Mat4& b) {
  MatrixProductResult r{};
  for (int row = 0; row < 4; ++row) {
    const PointResult p = EvaluateTransformPoint(b, a[row], a[row][3]);
    r.out[row] = p.out;
    // Each row overwrites the accumulator in turn, so what remains at the end belongs to row 3.
    if (row == 3) r.acc = p.acc;
  }
  return r;
}

// Uses literal ones and zeros, whereas the IdentityMatrix entry point derives its values from VF0.
Mat4 MathLibrary::EvaluateIdentity() {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
  return m;
}

// Quaternion product q * r with the scalar part in lane 3. The argument x multiplies two terms of
// that scalar part and must be 1 for the plain product. For q = (1, 0, 0, 0) and r = (0, 1, 0, 0),
// lane 2 gets qx * ry = 1 and the others 0, giving (0, 0, 1, 0).
MathLibrary::RotationProductResult MathLibrary::EvaluateRotationProduct(const Vec4& q, const Vec4& r,
                                                                         float x) {
  RotationProductResult o{};
  const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
  const float rx = r[0], ry = r[1], rz = r[2], rw = r[3];
  o.products = {P(qx, rx), P(qy, ry), P(qz, rz), P(qw, rw)};
  // In lanes 0 to 2 the first product clamps only its result, while the next two also clamp their
  // operands. The closing subtraction is stored unclamped, so these lanes can hold an infinity
  // where lane 3 cannot.
  o.acc[0] = C(Add(C(Add(C(Mul(qy, rz)), P(qx, rw))), P(rx, qw)));
  o.out[0] = Sub(o.acc[0], Mul(ry, qz));
  o.acc[1] = C(Add(C(Add(C(Mul(qz, rx)), P(qy, rw))), P(ry, qw)));
  o.out[1] = Sub(o.acc[1], Mul(rz, qx));
  o.acc[2] = C(Add(C(Add(C(Mul(qx, ry)), P(qz, rw))), P(rz, qw)));
  o.out[2] = Sub(o.acc[2], Mul(rx, qy));
  // The z product is subtracted first, then y, then x, and only the last two pass through the
  // factor x. This order fixes the rounding of the scalar part.
  o.acc[3] = C(Sub(C(Sub(o.products[3], o.products[2])), C(Mul(C(x), o.products[1]))));
  o.out[3] = C(Sub(o.acc[3], C(Mul(o.products[0], C(x)))));
  return o;
}

// Builds the three rotation rows from a quaternion that must already have unit length, as nothing
// here normalises it. With k = (0, 0, 0, 1) and q = (0, 0, 1, 0), d is (0, 0, 2) and e is (1, 1,
// 1), so the diagonal becomes 1 - 0 - 2 = -1, again -1, and 1 - 0 - 0 = 1: a half turn about z.
MathLibrary::RotationMatrixResult MathLibrary::EvaluateRotationMatrix(const Vec4& q, const Vec4& k) {
  RotationMatrixResult o{};
  const float s = BitsFloat(0x3FB504F3u);
  // Both factors of each cross product below come from a, so every such product carries s twice.
  const Vec4 a = {C(Mul(C(q[0]), s)), C(Mul(C(q[1]), s)), C(Mul(C(q[2]), s)), C(Mul(C(q[3]), s))};
  float d[3], e[3];
  for (int j = 0; j < 3; ++j) {
    const float sq = C(Mul(C(q[j]), C(q[j])));
    d[j] = C(Add(sq, sq));
    e[j] = C(Add(C(k[j]), C(k[3])));
  }
  // Each diagonal entry starts from e and loses two doubled squares, one here and one below. The
  // value between the two steps is kept because it is also returned as an intermediate.
  const float part_x = C(Sub(e[0], C(Mul(e[0], d[1]))));
  const float part_y = C(Sub(e[1], C(Mul(e[1], d[0]))));
  const float part_z = C(Sub(e[2], C(Mul(e[2], d[0]))));
  o.rows[0][0] = C(Sub(part_x, C(Mul(d[2], e[0]))));
  o.rows[1][1] = C(Sub(part_y, C(Mul(d[2], e[1]))));
  o.rows[2][2] = C(Sub(part_z, C(Mul(e[2], d[1]))));
  const float xy = C(Mul(a[0], a[1])), zw = C(Mul(a[2], a[3])), zx = C(Mul(a[2], a[0]));
  const float yw = C(Mul(a[1], a[3])), yz = C(Mul(a[1], a[2])), xw = C(Mul(a[0], a[3]));
  const float xy_p_zw = C(Add(xy, zw)), zx_m_yw = C(Sub(zx, yw)), xy_m_zw = C(Sub(xy, zw));
  const float yz_p_xw = C(Add(yz, xw)), zx_p_yw = C(Add(zx, yw)), yz_m_xw = C(Sub(yz, xw));
  o.rows[0][1] = xy_p_zw;
  // Adding a zero k[2] leaves the magnitude alone but turns a -0 into +0, so the step cannot be
  // dropped without changing bits.
  o.rows[0][2] = C(Add(C(k[2]), zx_m_yw));
  o.rows[1][0] = xy_m_zw;
  o.rows[1][2] = yz_p_xw;
  o.rows[2][0] = zx_p_yw;
  o.rows[2][1] = C(Add(C(k[1]), yz_m_xw));
  o.rows[0][3] = o.rows[1][3] = o.rows[2][3] = k[0];
  o.intermediates = {yz_m_xw, zx_m_yw, xy_m_zw, q[3], yz_p_xw, zx_p_yw, xy_p_zw, yz_p_xw,
                     part_x,  part_y,  part_z};
  return o;
}

// Moves values without arithmetic or clamping, and fills a separate matrix so that no element is
// overwritten before it is read.
Mat4 MathLibrary::EvaluateTranspose(const Mat4& m) {
  Mat4 t{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t[r][c] = m[c][r];
  }
  return t;
}

// Inverts a rotation plus translation by transposing the 3x3 and carrying the negated translation
// through it. The 3x3 must be orthonormal: a scale of 2 would stay 2 instead of becoming one half.
// With no rotation and translation (5, 0, 0), t is (-5, 0, 0, 1) and so is row 3.
MathLibrary::RigidInverseResult MathLibrary::EvaluateRigidInverse(const Mat4& m, const Vec4& k) {
  RigidInverseResult o{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) o.out[r][c] = m[c][r];
    // Clamping before subtracting makes this zero even for an infinite input, where infinity minus
    // infinity would be a NaN.
    o.out[r][3] = C(Sub(C(m[3][r]), C(m[3][r])));
  }
  // With k = (0, 0, 0, 1) this is -1, the factor that negates the translation.
  const float n = C(Sub(C(k[0]), C(k[3])));
  const Vec4 t = {C(Mul(n, C(m[3][0]))), C(Mul(C(m[3][1]), n)), C(Mul(C(m[3][2]), n)), k[3]};
  // Rows 0 to 2 of o.out must be complete by now because they serve as the matrix here. Row 3 is
  // still unset, which is harmless since EvaluateRotation does not read it.
  const RotationResult row3 = EvaluateRotation(o.out, t);
  o.out[3] = row3.out;
  o.acc = row3.acc;
  return o;
}

// Takes the normal from the cross product of the edges p0 to p1 and p0 to p2, so swapping p1 and
// p2 flips the plane. For p0 = (0, 0, 5), p1 = (1, 0, 5), p2 = (0, 1, 5) and k = (0, 0, 0, 1), the
// normal is (0, 0, 1) and the plane (0, 0, 1, -5).
MathLibrary::TrianglePlaneResult MathLibrary::EvaluateTrianglePlane(const Vec4& p0, const Vec4& p1,
                                                                     const Vec4& p2, const Vec4& k) {
  TrianglePlaneResult o{};
  Vec4 e1, e2;
  for (int i = 0; i < 4; ++i) {
    e1[i] = C(Sub(C(p1[i]), C(p0[i])));
    e2[i] = C(Sub(C(p2[i]), C(p0[i])));
  }
  o.cross_terms = {Mul(e1[1], e2[2]), Mul(e2[0], e1[2]), Mul(e1[0], e2[1])};
  const float nx = C(Sub(o.cross_terms[0], Mul(e2[1], e1[2])));
  const float ny = C(Sub(o.cross_terms[1], Mul(e1[0], e2[2])));
  const float nz = C(Sub(o.cross_terms[2], Mul(e2[0], e1[1])));
  o.squares = {C(Mul(ny, ny)), C(Mul(nz, nz))};
  const float sq = C(Add(C(Add(C(Mul(nx, nx)), o.squares[0])), o.squares[1]));
  const float root = std::sqrt(std::fabs(sq));
  o.length = C(Add(C(k[0]), C(root)));
  // Masking off the sign catches both zeros. The reciprocal then becomes the largest finite float
  // instead of an infinity, so a triangle whose cross product is exactly zero still gets a zero
  // normal.
  if ((FloatBits(o.length) & 0x7FFFFFFFu) == 0) {
    o.reciprocal = BitsFloat(((FloatBits(k[3]) ^ FloatBits(o.length)) & 0x80000000u) | kMaxFloatBits);
  } else {
    volatile float q = k[3] / o.length;
    o.reciprocal = q;
  }
  o.plane[0] = C(Mul(C(nx), C(o.reciprocal)));
  o.plane[1] = C(Mul(C(ny), C(o.reciprocal)));
  o.plane[2] = C(Mul(C(nz), C(o.reciprocal)));
  const float ax = P(p0[0], o.plane[0]), ay = P(p0[1], o.plane[1]), az = P(p0[2], o.plane[2]);
  o.acc[0] = C(Add(C(Add(ax, ay)), az));
  // The difference k[3] - k[3] supplies the zero from which the dot product is subtracted, giving
  // the negated distance term.
  o.plane[3] = C(Sub(C(Sub(C(k[3]), C(k[3]))), o.acc[0]));
  o.acc[1] = ay;
  o.acc[2] = az;
  o.acc[3] = C(Sub(C(p1[3]), C(p0[3])));
  // The plane is filled in whatever this says, so a caller of the evaluation has to test it. The
  // entry point stores the plane without consulting it.
  o.valid = o.length > BitsFloat(0x3851B717u);
  return o;
}

// Keeps a plain pointer to the guest memory without owning it, so the memory must outlive this
// object.
MathLibrary::MathLibrary(orvo::ipu::GuestMemory& memory)
    : memory_(&memory),
      generated_continuations_(std::make_shared<std::atomic<uint64_t>>(0)),
      generated_bodies_(std::make_shared<std::array<std::atomic<uint64_t>, kRoutineCount>>()) {
  for (auto& c : *generated_bodies_) c.store(0);
}

// ---- processor-state entry points --------------------------------------------------------------

namespace {

// Clears the low four bits of the register's low word: 0x1239 becomes 0x1230.
uint32_t Block(const orvo::ee::EmotionEngineState& s, int r) { return s.Low(r) & ~15u; }

// Stores bit patterns, not converted integers: 1.0 goes in as 0x3F800000.
void PutVec(std::array<uint32_t, 4>& reg, const Vec4& v) {
  for (int i = 0; i < 4; ++i) reg[i] = FloatBits(v[i]);
}

}  // namespace

Vec4 MathLibrary::ReadVec(uint32_t address) {
  Vec4 v;
  for (int i = 0; i < 4; ++i) v[i] = BitsFloat(memory_->Read32(address + 4 * i));
  return v;
}

// Rows lie 16 bytes apart, which puts the translation row at offset 48.
Mat4 MathLibrary::ReadMat(uint32_t address) {
  Mat4 m;
  for (int r = 0; r < 4; ++r) m[r] = ReadVec(address + 16 * r);
  return m;
}

void MathLibrary::WriteVec(uint32_t address, const Vec4& v) {
  for (int i = 0; i < 4; ++i) memory_->Write32(address + 4 * i, FloatBits(v[i]));
}

void MathLibrary::WriteMat(uint32_t address, const Mat4& m) {
  for (int r = 0; r < 4; ++r) WriteVec(address + 16 * r, m[r]);
}

// The matrix-times-vector entry points: matrix at a0, vector at a1, result to a2; the registers
// keep the rows (VF4..VF7), the vector (VF8), the result (VF9) and the accumulator.
template <typename Evaluate>
void MathLibrary::MatrixVectorEntry(State& s, Routine routine, Evaluate evaluate) {
  Count(routine);
  const Mat4 m = ReadMat(Block(s, 4));
  const Vec4 v = ReadVec(Block(s, 5));
  const auto r = evaluate(m, v);
  WriteVec(Block(s, 6), r.out);
  for (int i = 0; i < 4; ++i) s.vf[4 + i] = m[i];
  s.vf[8] = v;
  s.vf[9] = r.out;
  // Bounded by the result's own accumulator size: a rotation returns three lanes, so the state's
  // fourth lane keeps its earlier value.
  for (size_t i = 0; i < r.acc.size(); ++i) s.acc[i] = r.acc[i];
}

void MathLibrary::TransformPoint(State& s) {
  // The weight comes from VF0, so the fourth word of the vector in memory has no effect on the
  // result, though it still reaches VF8.
  const float w = s.vf[0][3];
  MatrixVectorEntry(s, kTransformPoint,
                    [w](const Mat4& m, const Vec4& v) { return EvaluateTransformPoint(m, v, w); });
}

void MathLibrary::RotateVector(State& s) {
  MatrixVectorEntry(s, kRotateVector, [](const Mat4& m, const Vec4& v) { return EvaluateRotation(m, v); });
}

void MathLibrary::TransformVector(State& s) {
  MatrixVectorEntry(s, kTransformVector,
                    [](const Mat4& m, const Vec4& v) { return EvaluateTransformVector(m, v); });
}

void MathLibrary::MultiplyMatrices(State& s) {
  Count(kMultiplyMatrices);
  const Mat4 a = ReadMat(Block(s, 4));
  const Mat4 b = ReadMat(Block(s, 5));
  const MatrixProductResult r = EvaluateMatrixProduct(a, b);
  WriteMat(Block(s, 6), r.out);
  // VF4 to VF7 receive the second operand b; the rows of a are not left in any register.
  for (int i = 0; i < 4; ++i) s.vf[4 + i] = b[i], s.vf[8 + i] = r.out[i];
  s.acc = r.acc;
}

void MathLibrary::IdentityMatrix(State& s) {
  Count(kIdentityMatrix);
  // Ones and zeros are derived from VF0: (0, 0, 0, 1) gives 0 + 1 = 1 and 0 - 0 = 0.
  const float x = C(s.vf[0][0]), w = C(s.vf[0][3]);
  const float one = Add(x, w), zero = Sub(x, x);
  const uint32_t dst = Block(s, 4);
  Mat4 id;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) id[r][c] = r == c ? one : zero;
  }
  WriteVec(dst + 48, id[3]);  // the retail routine stores row 3 first
  for (int r = 0; r < 3; ++r) WriteVec(dst + 16 * r, id[r]);
  for (int i = 0; i < 4; ++i) s.vf[4 + i] = id[i];
}

// The destination is a0 and the operands are a1 and a2, unlike the matrix products, which write to
// a2.
void MathLibrary::MultiplyRotations(State& s) {
  Count(kMultiplyRotations);
  const Vec4 q = ReadVec(Block(s, 5));
  const Vec4 r = ReadVec(Block(s, 6));
  const RotationProductResult p = EvaluateRotationProduct(q, r, s.vf[0][3]);
  WriteVec(Block(s, 4), p.out);
  s.vf[4] = q;
  s.vf[5] = r;
  s.vf[6] = p.products;
  s.vf[7] = p.out;
  s.acc = p.acc;
}

void MathLibrary::RotationMatrix(State& s) {
  Count(kRotationMatrix);
  const Vec4 q = ReadVec(Block(s, 5));
  const RotationMatrixResult r = EvaluateRotationMatrix(q, s.vf[0]);
  const uint32_t dst = Block(s, 4);
  // Only 48 bytes are written, so a fourth row already at the destination survives.
  for (int i = 0; i < 3; ++i) WriteVec(dst + 16 * i, r.rows[i]);
  s.vf[4] = q;
  for (int i = 0; i < 3; ++i) s.vf[5 + i] = r.rows[i];
}

// With rotation set, the fourth column and row 3 are replaced from VF0, which discards the
// translation. Otherwise the source translation ends up in the fourth column. The registers
// receive the rows after that replacement.
void MathLibrary::TransposeRows(State& s, uint32_t source, uint32_t destination, bool rotation) {
  const Mat4 m = ReadMat(source);
  Mat4 t = EvaluateTranspose(m);
  if (rotation) {
    for (int r = 0; r < 3; ++r) t[r][3] = s.vf[0][r];
    t[3] = s.vf[0];
  }
  WriteMat(destination, t);
  for (int i = 0; i < 4; ++i) {
    PutVec(s.gpr[8 + i], m[i]);  // the rows read, in t0..t3
    PutVec(s.gpr[12 + i], t[i]);  // the rows written, in t4..t7
  }
}

void MathLibrary::Transpose(State& s) {
  Count(kTranspose);
  TransposeRows(s, Block(s, 4), Block(s, 5), false);
}

void MathLibrary::TransposeInPlace(State& s) {
  Count(kTransposeInPlace);
  TransposeRows(s, Block(s, 4), Block(s, 4), false);
}

void MathLibrary::TransposeRotation(State& s) {
  Count(kTransposeRotation);
  TransposeRows(s, Block(s, 4), Block(s, 5), true);
}

// The accumulator's fourth lane is carried over from the state because the inverse produces only
// three.
void MathLibrary::InvertRows(State& s, uint32_t source, uint32_t destination) {
  const Mat4 m = ReadMat(source);
  const RigidInverseResult r = EvaluateRigidInverse(m, s.vf[0]);
  WriteMat(destination, r.out);
  for (int i = 0; i < 4; ++i) s.vf[4 + i] = m[i], s.vf[8 + i] = r.out[i];
  s.acc = {r.acc[0], r.acc[1], r.acc[2], s.acc[3]};
}

// Source and destination are the reverse of Transpose: this reads from a1 and writes to a0.
void MathLibrary::InvertRigid(State& s) {
  Count(kInvertRigid);
  InvertRows(s, Block(s, 5), Block(s, 4));
}

void MathLibrary::InvertRigidInPlace(State& s) {
  Count(kInvertRigidInPlace);
  InvertRows(s, Block(s, 4), Block(s, 4));
}

// Takes the three corners from a1 to a3 and writes the plane to a0.
void MathLibrary::TrianglePlane(State& s) {
  Count(kTrianglePlane);
  const Vec4 p0 = ReadVec(Block(s, 5)), p1 = ReadVec(Block(s, 6)), p2 = ReadVec(Block(s, 7));
  const TrianglePlaneResult r = EvaluateTrianglePlane(p0, p1, p2, s.vf[0]);
  WriteVec(Block(s, 4), r.plane);
  // The retail routine spills the triangle's normal length to the word below the stack pointer.
  memory_->Write32(s.Low(29) - 4, FloatBits(r.length));
  s.vf[4] = p0;
  s.vf[5] = p1;
  s.vf[6] = p2;
  s.vf[7] = r.plane;
  s.acc = r.acc;
}

// Slots 0 to 12 are calls, 13 the continuations and 14 to 26 the bodies, so the last body is at 13
// + 1 + 12 = 26. Each load is separate and relaxed, so counts taken during activity need not
// belong to one instant.
std::array<uint64_t, 27> MathLibrary::Counts() const {
  std::array<uint64_t, 27> out{};
  for (int i = 0; i < kRoutineCount; ++i) out[i] = calls_[i].load(std::memory_order_relaxed);
  out[kRoutineCount] = generated_continuations_->load(std::memory_order_relaxed);
  for (int i = 0; i < kRoutineCount; ++i) {
    out[kRoutineCount + 1 + i] = (*generated_bodies_)[i].load(std::memory_order_relaxed);
  }
  return out;
}

// Formats a single Counts result as comma-separated name=value pairs, with the comma omitted
// before the first.
std::string MathLibrary::Census() const {
  const std::array<uint64_t, 27> c = Counts();
  std::string text;
  for (int i = 0; i < kRoutineCount; ++i) {
    text += std::string(i ? "," : "") + kNames[i] + "=" + std::to_string(c[i]);
  }
  text += ",generated_continuations=" + std::to_string(c[kRoutineCount]);
  for (int i = 0; i < kRoutineCount; ++i) {
    text += std::string(",generated_body_") + kNames[i] + "=" + std::to_string(c[kRoutineCount + 1 + i]);
  }
  return text;
}

}  // namespace title
