/*
 * Tests the eight corners of a box against a clip volume and combines their outcodes, either on
 * plain values or on a saved processor state. ClipBox and Invoke both end in ClipCorners, which
 * transforms, scales and codes each corner. Invoke takes its input from registers and guest
 * memory, and finishes its checks and reads before it changes the state. Publish then writes the
 * registers, the clip flags and the two combined words.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/clipping_math.h"

#include <cstring>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title {
namespace {

float Scaled(float a, float b) {
  // The volatile store forces the product to a rounded float before the second clamp looks at it.
  volatile float r = ClampInfNan(a) * ClampInfNan(b);
  return ClampInfNan(r);
}

constexpr uint32_t kBoxAt = 0x2014D8u;
constexpr uint32_t kBoxOrCorners = 0x20157Cu;
constexpr uint32_t kCorners = 0x2015D0u;
constexpr int kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kT0 = 8, kT1 = 9, kT2 = 10;

}  // namespace

// The order is part of the result, since it decides which register and code each corner gets: the
// minimum, the maximum, three corners with one maximum axis, then three with two. The w lane comes
// from lo for the corners with at most one maximum axis and from hi for the others.
ClippingMath::Corners ClippingMath::BoxCorners(const Box& b) {
  const Vec4& lo = b.min;
  const Vec4& hi = b.max;
  return Corners{Vec4{lo[0], lo[1], lo[2], lo[3]}, Vec4{hi[0], hi[1], hi[2], hi[3]},
                 Vec4{hi[0], lo[1], lo[2], lo[3]}, Vec4{lo[0], hi[1], lo[2], lo[3]},
                 Vec4{lo[0], lo[1], hi[2], lo[3]}, Vec4{lo[0], hi[1], hi[2], hi[3]},
                 Vec4{hi[0], lo[1], hi[2], hi[3]}, Vec4{hi[0], hi[1], lo[2], hi[3]}};
}

uint32_t ClippingMath::Outcode(const Vec4& v) {
  // Clearing the sign bit gives |w|. For (3, -5, 2, -4) it is 4, and only y is outside: -5 < -4
  // sets 2 << 2, so the code is 8.
  const float w = BitsFloat(FloatBits(v[3]) & 0x7FFFFFFFu);
  uint32_t code = 0;
  for (int k = 0; k < 3; ++k) {
    if (v[k] > w) code |= 1u << (2 * k);
    if (v[k] < -w) code |= 2u << (2 * k);
  }
  return code;
}

ClippingMath::Result ClippingMath::ClipCorners(const Corners& corners, const Mat4& m,
                                               const Vec4& scale, float w) {
  Result r{};
  r.matrix = m;
  // Starts with all twelve bits set so that the AND keeps just the bits shared by all eight
  // corners. A bit left in it means that the whole box lies beyond one plane.
  r.all = 0xFFFu;
  for (int i = 0; i < 8; ++i) {
    const MathLibrary::PointResult p = MathLibrary::EvaluateTransformPoint(m, corners[i], w);
    r.carried[i] = p.out;
    for (int k = 0; k < 4; ++k) r.scaled[i][k] = Scaled(p.out[k], scale[k]);
    r.codes[i] = Outcode(r.scaled[i]) | Outcode(r.carried[i]) << 6;
    r.any |= r.codes[i];
    r.all &= r.codes[i];
    // The accumulator left behind is that of the last corner.
    if (i == 7) r.acc = p.acc;
  }
  return r;
}

ClippingMath::Result ClippingMath::ClipBox(const Box& box, const Mat4& m, const Vec4& scale,
                                           const std::optional<Mat4>& model, float w) {
  const Mat4 carried = model ? MathLibrary::EvaluateMatrixProduct(*model, m).out : m;
  return ClipCorners(BoxCorners(box), carried, scale, w);
}

const std::array<ClippingMath::Entry, 2>& ClippingMath::Entries() {
  static const std::array<Entry, 2> entries{{{kBoxAt, "box_at"}, {kBoxOrCorners, "box_or_corners"}}};
  return entries;
}

bool ClippingMath::Range(uint32_t address, uint32_t length) {
  // The sum is taken in 64 bits so that a range crossing 2^32 is refused instead of wrapping.
  if (length == 0 || uint64_t(address) + length > (uint64_t(1) << 32)) return false;
  const uint32_t last = address + (length - 1);
  // A 64-bit counter lets the loop end at the top block, where a 32-bit one would wrap to 0.
  // Address 0x100C with length 8 tests blocks 0x1000 and 0x1010.
  for (uint64_t block = address & ~15u; block <= (last & ~15u); block += 16) {
    if (memory_->Translate(uint32_t(block), 16) == nullptr) return false;
  }
  return true;
}

bool ClippingMath::Invoke(uint32_t address, orvo::ee::EmotionEngineState& s) {
  if (address != kBoxAt && address != kBoxOrCorners && address != kCorners) return false;
  // The output words are tested before any work, so Publish does not meet an unmapped block after
  // the registers have changed.
  if (!Range(s.Low(kA2), 8)) return false;
  const float w = s.vf[0][3];
  // This entry finds its corners in VF1..VF8, the scale in VF9 and the matrix in VF10..VF13, and
  // reads no guest memory.
  if (address == kCorners) {
    Corners corners;
    Mat4 m;
    for (int i = 0; i < 8; ++i) corners[i] = s.vf[1 + i];
    for (int r = 0; r < 4; ++r) m[r] = s.vf[10 + r];
    Publish(s, ClipCorners(corners, m, s.vf[9], w));
    return true;
  }
  std::array<Vec4, 5> view;  // the matrix, then the scale
  Box box;
  Mat4 model;
  using Span = GuestSpan<orvo::ipu::GuestMemory>;
  if (!Range(s.Low(kA0), 80) || !Span::Read(*memory_, s.Low(kA0), view.data(), sizeof view)) {
    return false;
  }
  if (!Range(s.Low(kA1), 32) || !Span::Read(*memory_, s.Low(kA1), &box, sizeof box)) return false;
  if (address == kBoxAt && !Span::Read(*memory_, s.Low(kA3), model.data(), sizeof model)) {
    return false;
  }
  const Mat4 matrix{view[0], view[1], view[2], view[3]};
  const Mat4 m = address == kBoxAt ? MathLibrary::EvaluateMatrixProduct(model, matrix).out : matrix;
  const Result result = ClipCorners(BoxCorners(box), m, view[4], w);
  // Register writes start here, after the last read that can fail.
  s.vf[9] = view[4];
  if (address == kBoxAt) {
    for (int r = 0; r < 4; ++r) {
      // VF24 gets the first matrix row here, and Publish then replaces it with the eighth scaled
      // corner, so these writes must come before that call.
      s.vf[24 + r] = matrix[r];
      s.vf[28 + r] = model[r];
    }
  }
  Publish(s, result);
  return true;
}

void ClippingMath::Publish(orvo::ee::EmotionEngineState& s, const Result& result) {
  for (int i = 0; i < 8; ++i) {
    s.vf[1 + i] = result.carried[i];
    s.vf[17 + i] = result.scaled[i];
  }
  for (int r = 0; r < 4; ++r) s.vf[10 + r] = result.matrix[r];
  s.acc = result.acc;
  // The incoming clip flags take part in the running word, so the result depends on the state
  // before the call.
  uint32_t flag = s.clip_flags, any = 0, all = 0xFFFFFFFFu;
  for (int k = 0; k < 8; ++k) {
    // Each code pushes the earlier ones up by twelve bits: 0xABC followed by code 0x001 gives
    // 0xABC001. The OR and AND therefore cover the history too; their low twelve bits equal
    // result.any and result.all.
    flag = result.codes[k] | flag << 12;
    any |= flag;
    all &= flag;
  }
  s.clip_flags = flag;
  s.SetLow(kT0, flag);
  s.SetLow(kT1, any);
  s.SetLow(kT2, all);
  const uint32_t out = s.Low(kA2);
  const uint32_t words[2] = {any, all};
  const auto* bytes = reinterpret_cast<const uint8_t*>(words);
  // The eight bytes may straddle two blocks: at 0x100C four go into block 0x1000 and four into
  // 0x1010.
  for (uint32_t done = 0; done < 8;) {
    const uint32_t at = out + done;
    uint8_t* host = memory_->Translate(at & ~15u, 16);
    const uint32_t n = std::min<uint32_t>(16 - (at & 15u), 8 - done);
    if (host == nullptr) return;
    std::memcpy(host + (at & 15u), bytes + done, n);
    done += n;
  }
}

}  // namespace title
