/*
 * Reads the view and camera-to-screen matrices out of the renderer record in guest memory and
 * derives from them what model draws need: an eye position, a world matrix or a camera. The record
 * is looked up again at each use, so a caller must be ready for it to be absent. Draw keys come
 * from a per-base count held for the whole process, which has to be emptied between pictures for a
 * draw to get the same key again. TagRigid hands the key and both matrices to the shared row
 * state.
 */
#include "hle/gfx/renderer_record.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/gfx.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

constexpr uint64_t kOrdinalStep = 0xD6E8FEB86659FD93ull;
// Bounds the log: the count of tags printed is never reset during a run.
constexpr int kInterpDiagTags = 12;

std::unordered_map<uint64_t, uint32_t>& Ordinals() {
  static std::unordered_map<uint64_t, uint32_t> ordinals;
  return ordinals;
}

// The inverse of the upper 3x3 (row stride `stride`) by cofactors and one reciprocal of the
// determinant expanded along row 0; false when singular or not finite.
bool Invert3(const float* m, int stride, float (&inv)[3][3]) {
  auto a = [&](int r, int c) { return m[r * stride + c]; };
  const float c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  const float c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  const float c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  const float det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  // The limit is absolute, so small scales fail too: a uniform scale of 0.00005 has a determinant
  // of 1.25e-13 and is refused.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12f) return false;
  const float r = 1.0f / det;
  inv[0][0] = c00 * r;
  // The row 0 cofactors fill column 0, since the inverse is the transposed cofactor matrix over
  // the determinant.
  inv[1][0] = c01 * r;
  inv[2][0] = c02 * r;
  inv[0][1] = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * r;
  inv[1][1] = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * r;
  inv[2][1] = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * r;
  inv[0][2] = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * r;
  inv[1][2] = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * r;
  inv[2][2] = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * r;
  return true;
}

// Row vector p times the 3x3 `m`.
void Times3(const float (&p)[3], const float (&m)[3][3], float (&out)[3]) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c];
}

double MaxAbsDiff(const double* a, const float* b) {
  double d = 0;
  for (int i = 0; i < 16; ++i) d = std::max(d, std::fabs(a[i] - double(b[i])));
  return d;
}

// The three diagnostic lines of a tag (QR_GFX_INTERP_DIAG), for the first 12 tags of the run.
void InterpDiagLines(uint64_t key, const float* g, const float* s) {
  static int printed = 0;
  const uint8_t* rec = RendererRecord();
  // A tag met while the record is absent does not use up one of the 12.
  if (rec == nullptr || printed >= kInterpDiagTags) return;
  ++printed;
  double gd[16], sd[16], view[16], c2s[16], screen[16], gv[16], gvc[16], gs[16];
  float tmp[16];
  for (int i = 0; i < 16; ++i) gd[i] = g[i], sd[i] = s[i];
  ReadMatrix(rec + kRendererView, tmp);
  for (int i = 0; i < 16; ++i) view[i] = tmp[i];
  ReadMatrix(rec + kRendererCameraToScreen, tmp);
  for (int i = 0; i < 16; ++i) c2s[i] = tmp[i];
  ReadMatrix(rec + kRendererScreen, tmp);
  for (int i = 0; i < 16; ++i) screen[i] = tmp[i];
  // Rebuilds the screen matrix in two ways, through view and camera-to-screen and through the
  // record's own screen matrix, to show which one the drawn matrix agrees with.
  orvo::orve::SceneInterpolator::Multiply4(gd, view, gv);
  orvo::orve::SceneInterpolator::Multiply4(gv, c2s, gvc);
  orvo::orve::SceneInterpolator::Multiply4(gd, screen, gs);
  double drawn = 0;
  for (int i = 0; i < 16; ++i) drawn = std::max(drawn, std::fabs(sd[i]));
  orvo::notice::Printf(
      "[qr.gfx.interp] tag %llx: |world.toCamera.cameraToScreen - drawn| %.4g, |world.toScreen - "
      "drawn| %.4g (drawn max %.4g)\n",
      static_cast<unsigned long long>(key), MaxAbsDiff(gvc, s), MaxAbsDiff(gs, s), drawn);
  double inv[16];
  if (orvo::orve::SceneInterpolator::Invert4(sd, inv)) {
    // Sends one fixed point through the drawn matrix and back; the last three figures should come
    // out near 0.3, -0.2, 0.5 when the inverse is accurate. A matrix that does not invert skips
    // this line.
    const double p[4] = {0.3, -0.2, 0.5, 1.0};
    double q[4] = {}, back[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) q[c] += p[k] * sd[4 * k + c];
    }
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) back[c] += q[k] * inv[4 * k + c];
    }
    const double w = back[3] != 0 ? back[3] : 1.0;
    orvo::notice::Printf(
        "[qr.gfx.interp]   round trip: model (%.3f %.3f %.3f) -> screen (%.1f %.1f %.1f w %.4f) "
        "-> model (%.4f %.4f %.4f w %.4f) -> %.4f %.4f %.4f\n",
        p[0], p[1], p[2], q[0], q[1], q[2], q[3], back[0], back[1], back[2], back[3],
        back[0] / w, back[1] / w, back[2] / w);
  }
  orvo::notice::Printf(
      "[qr.gfx.interp]   S rows: (%.3g %.3g %.3g %.3g) (%.3g %.3g %.3g %.3g) (%.3g %.3g %.3g "
      "%.3g) (%.3g %.3g %.3g %.3g)\n",
      sd[0], sd[1], sd[2], sd[3], sd[4], sd[5], sd[6], sd[7], sd[8], sd[9], sd[10], sd[11], sd[12],
      sd[13], sd[14], sd[15]);
}

}  // namespace

const uint8_t* RendererRecord() {
  const uint8_t* word = GuestRange(guest::kCurrentRenderView, 4);
  if (word == nullptr) return nullptr;
  const uint32_t address = orvo::bytes::Load32(word);
  // The range check covers the whole 368 bytes, so readers can use any offset in the record
  // without another check.
  return address == 0 ? nullptr : GuestRange(address, kRendererBytes);
}

void ReadMatrix(const uint8_t* p, float* out) { std::memcpy(out, p, 64); }

void MultiplyMatrices(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float acc = 0.0f;
      // Each fused step rounds once, so a separate multiply and add, or another order of k, can
      // change the low bits of the result.
      for (int k = 0; k < 4; ++k) acc = std::fma(a[4 * r + k], b[4 * k + c], acc);
      out[4 * r + c] = acc;
    }
  }
}

bool Finite(const float* m) {
  for (int i = 0; i < 16; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &m[i], 4);
    // An exponent of all ones marks both infinities and NaNs, whatever the sign or mantissa.
    if ((bits & 0x7F800000u) == 0x7F800000u) return false;
  }
  return true;
}

Eye EyeIn(const float* world, const float* view) {
  Eye eye;
  float rinv[3][3], qinv[3][3];
  if (!Invert3(view, 4, rinv) || !Invert3(world, 4, qinv)) return eye;
  // The eye is the point the view maps to the origin: e x R + t = 0, so e = -t x inverse(R). A
  // view without rotation and with translation (0, 0, -5) puts it at (0, 0, 5); a model at the
  // origin scaled by 2 then sees it at (0, 0, 2.5).
  const float t[3] = {-view[12], -view[13], -view[14]};
  float e[3];
  Times3(t, rinv, e);
  const float d[3] = {e[0] - world[12], e[1] - world[13], e[2] - world[14]};
  float m[3];
  Times3(d, qinv, m);
  for (float v : m) {
    if (!std::isfinite(v)) return eye;
  }
  eye.position[0] = m[0];
  eye.position[1] = m[1];
  eye.position[2] = m[2];
  eye.position[3] = 1.0f;
  eye.valid = true;
  return eye;
}

bool WorldOfScreen(const float* screen, float* world) {
  const uint8_t* rec = RendererRecord();
  if (rec == nullptr) return false;
  float view[16], c2s[16];
  ReadMatrix(rec + kRendererView, view);
  ReadMatrix(rec + kRendererCameraToScreen, c2s);
  double v[16], c[16], p[16], inv[16], s[16];
  for (int i = 0; i < 16; ++i) v[i] = view[i], c[i] = c2s[i], s[i] = screen[i];
  // With row vectors, screen = world x view x camera-to-screen, so the world matrix is the screen
  // matrix times the inverse of the last two, in that order.
  orvo::orve::SceneInterpolator::Multiply4(v, c, p);
  if (!orvo::orve::SceneInterpolator::Invert4(p, inv)) return false;
  double g[16];
  orvo::orve::SceneInterpolator::Multiply4(s, inv, g);
  float out[16];
  for (int i = 0; i < 16; ++i) out[i] = float(g[i]);
  if (!Finite(out)) return false;
  // Copied only after the finiteness test, so a failure leaves the caller's matrix untouched.
  std::memcpy(world, out, sizeof out);
  return true;
}

bool Upright(const float* m) {
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = m[4 * i + j];
  }
  auto dot = [&](int a, int b) { return r[a][0] * r[b][0] + r[a][1] * r[b][1] + r[a][2] * r[b][2]; };
  // The mean squared row length; the tolerance below is a thousandth of it and so scales with the
  // model. Written as !(a > 1e-12), the next test turns away NaN as well as tiny scales.
  const double a = (dot(0, 0) + dot(1, 1) + dot(2, 2)) / 3.0;
  if (!(a > 1e-12) || !std::isfinite(a)) return false;
  const double b = a * 0.001;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(dot(i, i) - a) > b) return false;
  }
  if (std::fabs(dot(0, 1)) > b || std::fabs(dot(0, 2)) > b || std::fabs(dot(1, 2)) > b) {
    return false;
  }
  // The sideways part of row 1 may reach a thousandth of the row length: at scale 2, a = 4 and b =
  // 0.004, so its square may be at most 0.000004, a length of 0.002.
  return r[1][1] > 0 && r[1][0] * r[1][0] + r[1][2] * r[1][2] <= b * b / a;
}

uint64_t OrdinalId(uint64_t base) {
  uint32_t& count = Ordinals()[base];
  // The first draw of a base keeps the base itself as its key. The step is odd, so different
  // counts of one base give different keys modulo 2^64. Keys depend on draw order within a base.
  const uint64_t key = base ^ (uint64_t(count) * kOrdinalStep);
  ++count;
  return key;
}

void ResetDrawOrdinals() { Ordinals().clear(); }

uint32_t RigidSubKey(uint32_t rigid) {
  const uint32_t high = uint32_t((uint64_t(rigid) * 0x1D81F5CE7F4A7C15ull) >> 32);
  // Never returns 0: a product whose upper half is 0, as for an input of 0, becomes 1.
  return high != 0 ? high : 1;
}

void TagRigid(uint64_t key, const float* world, const float* screen, uint32_t sub_key,
              bool clipped) {
  orvo::orve::InterpTag tag;
  tag.id = key;
  tag.family_or_part = sub_key;
  tag.kind = 1;
  tag.carry = clipped ? 1 : 0;
  State().rows.SetDrawTag(tag, world, screen);
  if (State().switches.interp_diag) InterpDiagLines(key, world, screen);
}

bool CurrentCamera(orvo::orve::InterpCamera* camera, uint32_t* word) {
  const uint8_t* rec = RendererRecord();
  if (rec == nullptr) return false;
  float view[16], c2s[16];
  ReadMatrix(rec + kRendererView, view);
  ReadMatrix(rec + kRendererCameraToScreen, c2s);
  // Both matrices are checked before either output is written, so a caller never receives half a
  // camera.
  if (!Finite(view) || !Finite(c2s)) return false;
  if (camera != nullptr) {
    camera->valid = true;
    std::memcpy(camera->view, view, sizeof view);
    std::memcpy(camera->projection, c2s, sizeof c2s);
  }
  if (word != nullptr) *word = orvo::bytes::Load32(rec + kRendererCameraLink);
  return true;
}

}  // namespace qr::gfx
