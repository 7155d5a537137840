// Host side of the game maths tests: the VU0 and maths imports computed with the title math
// library's evaluate operations (sine and cosine with the host's single-precision functions), each
// call recorded with the kit's fakes so tests can count them.
#include <cmath>
#include <cstring>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "hle/module/guest_memory.h"
#include "tests/game/kit/fakes.h"
#include "tests/game/kit/module_test.h"

namespace {

using title::Mat4;
using title::MathLibrary;
using title::Vec4;

constexpr Vec4 kK = {0.0f, 0.0f, 0.0f, 1.0f};  // the constant register

// The sum is made in 64 bits so that it cannot wrap: 0xFFFFFFF0 + 64 in 32 bits would be 0x30 and
// pass. A range ending exactly at the memory size is accepted.
bool InGuest(uint32_t address, uint32_t size) {
  return qr::GuestMemory() != nullptr && uint64_t(address) + size <= qr::GuestMemorySize();
}
// There is no range check here or in the other read and write helpers; the imports call InGuest
// first.
Vec4 ReadVec(uint32_t a) {
  Vec4 v;
  std::memcpy(v.data(), qr::GuestMemory() + a, 16);
  return v;
}
void WriteVec(uint32_t a, const Vec4& v) { std::memcpy(qr::GuestMemory() + a, v.data(), 16); }
// Row i starts 16 · i bytes in, so the four rows fill 64 bytes.
Mat4 ReadMat(uint32_t a) {
  Mat4 m;
  for (int i = 0; i < 4; ++i) m[i] = ReadVec(a + 16 * i);
  return m;
}
void WriteMat(uint32_t a, const Mat4& m) {
  for (int i = 0; i < 4; ++i) WriteVec(a + 16 * i, m[i]);
}
// Arguments are widened to 64 bits. Floats must go through Bits, since a float in this braced list
// would be a narrowing error.
void Record(const char* name, std::initializer_list<uint64_t> args) {
  const std::vector<uint64_t> v(args);
  qr::testkit::Fakes::Get().Record(name, v.data(), uint32_t(v.size()));
}
uint64_t Bits(float f) { return title::FloatBits(f); }

// Set for one test: every sine-cosine call writes these four values.
bool g_fixed_sin_cos = false;
Vec4 g_sin_cos_values{};

}  // namespace

extern "C" {

void Z_envZ_orve_vu0_multiply_matrices(struct Z_env_instance_t*, uint32_t a, uint32_t b, uint32_t dst) {
  // Recording comes before the range check, here and in the other imports, so a call with a bad
  // address is still counted although it writes nothing.
  Record("orve_vu0_multiply_matrices", {a, b, dst});
  if (!InGuest(a, 64) || !InGuest(b, 64) || !InGuest(dst, 64)) return;
  // Both inputs are copied out before the write, so dst may be the same matrix as a or b.
  WriteMat(dst, MathLibrary::EvaluateMatrixProduct(ReadMat(a), ReadMat(b)).out);
}

void Z_envZ_orve_vu0_transform_point(struct Z_env_instance_t*, uint32_t m, uint32_t v, uint32_t dst) {
  Record("orve_vu0_transform_point", {m, v, dst});
  if (!InGuest(m, 64) || !InGuest(v, 16) || !InGuest(dst, 16)) return;
  WriteVec(dst, MathLibrary::EvaluateTransformPoint(ReadMat(m), ReadVec(v), 1.0f).out);
}

void Z_envZ_orve_vu0_rotate_vector(struct Z_env_instance_t*, uint32_t m, uint32_t v, uint32_t dst) {
  Record("orve_vu0_rotate_vector", {m, v, dst});
  if (!InGuest(m, 64) || !InGuest(v, 16) || !InGuest(dst, 16)) return;
  WriteVec(dst, MathLibrary::EvaluateRotation(ReadMat(m), ReadVec(v)).out);
}

void Z_envZ_orve_vu0_matrix_from_rotation(struct Z_env_instance_t*, uint32_t m, uint32_t q) {
  Record("orve_vu0_matrix_from_rotation", {m, q});
  if (!InGuest(m, 64) || !InGuest(q, 16)) return;
  const MathLibrary::RotationMatrixResult r = MathLibrary::EvaluateRotationMatrix(ReadVec(q), kK);
  // Only three rows, 48 bytes, are written; the fourth row keeps what the caller had there, though
  // the check above covers all 64.
  for (int i = 0; i < 3; ++i) WriteVec(m + 16 * i, r.rows[i]);
}

void Z_envZ_orve_vu0_multiply_rotations(struct Z_env_instance_t*, uint32_t dst, uint32_t q1, uint32_t q2) {
  // dst comes first here, unlike in the matrix product, and the recorded arguments keep that
  // order.
  Record("orve_vu0_multiply_rotations", {dst, q1, q2});
  if (!InGuest(dst, 16) || !InGuest(q1, 16) || !InGuest(q2, 16)) return;
  WriteVec(dst, MathLibrary::EvaluateRotationProduct(ReadVec(q1), ReadVec(q2), 1.0f).out);
}

void Z_envZ_orve_vu0_invert_rigid_in_place(struct Z_env_instance_t*, uint32_t m) {
  Record("orve_vu0_invert_rigid_in_place", {m});
  if (!InGuest(m, 64)) return;
  WriteMat(m, MathLibrary::EvaluateRigidInverse(ReadMat(m), kK).out);
}

void Z_envZ_orve_vu0_init_identity_matrix(struct Z_env_instance_t*, uint32_t m) {
  Record("orve_vu0_init_identity_matrix", {m});
  if (!InGuest(m, 64)) return;
  WriteMat(m, MathLibrary::EvaluateIdentity());
}

uint32_t Z_envZ_orve_vu0_plane_through_triangle(struct Z_env_instance_t*, uint32_t plane, uint32_t p0,
                                                uint32_t p1, uint32_t p2) {
  Record("orve_vu0_plane_through_triangle", {plane, p0, p1, p2});
  if (!InGuest(plane, 16) || !InGuest(p0, 16) || !InGuest(p1, 16) || !InGuest(p2, 16)) return 0;
  const MathLibrary::TrianglePlaneResult r =
      MathLibrary::EvaluateTrianglePlane(ReadVec(p0), ReadVec(p1), ReadVec(p2), kK);
  // A degenerate triangle still has its plane written and returns 0; a bad address also returns 0
  // but leaves the plane alone.
  WriteVec(plane, r.plane);
  return r.valid ? 1 : 0;
}

void Z_envZ_orve_math_sin_cos(struct Z_env_instance_t*, uint32_t dst, float a, float b) {
  // Tests read these by position: 0 is dst, 1 and 2 are the bits of the two angles.
  Record("orve_math_sin_cos", {dst, Bits(a), Bits(b)});
  if (!InGuest(dst, 16)) return;
  // The fixed values replace the results for both angles, whatever was passed.
  const Vec4 v = g_fixed_sin_cos ? g_sin_cos_values
                                 : Vec4{std::sin(a), std::cos(a), std::sin(b), std::cos(b)};
  WriteVec(dst, v);
}

float Z_envZ_orve_math_divide_by_square_root(struct Z_env_instance_t*, float a, float x) {
  Record("orve_math_divide_by_square_root", {Bits(a), Bits(x)});
  // The sign of x is dropped, so a = 1 with x = -4 gives 0.5. A zero root gives the largest finite
  // value with a's sign instead of infinity or NaN; signbit makes a = -0.0 count as negative.
  const float root = std::sqrt(std::fabs(x));
  if (root == 0.0f) return std::signbit(a) ? -title::BitsFloat(title::kMaxFloatBits)
                                           : title::BitsFloat(title::kMaxFloatBits);
  return a / root;
}

}  // extern "C"

// A cosine of exactly 0 with a negative sine: the tangent's -1e30 branch.
QR_MODULE_SETUP("Angles.TangentWhereTheCosineIsExactlyZero") {
  g_fixed_sin_cos = true;
  // Sine and cosine of the first angle are -1 and 0, those of the second 0 and 1.
  g_sin_cos_values = {-1.0f, 0.0f, 0.0f, 1.0f};
}
// The flag is a global that outlives the test, so it is cleared to return later calls to std::sin
// and std::cos. The four values can stay, as they are read only while it is set.
QR_MODULE_CHECK("Angles.TangentWhereTheCosineIsExactlyZero") { g_fixed_sin_cos = false; }
