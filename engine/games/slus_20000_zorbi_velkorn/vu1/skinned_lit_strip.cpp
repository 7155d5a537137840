/*
 * Skins, clip-marks, lights and projects batches of vertices as a VU1 program would, working on a
 * copy of data memory. Run picks the work by start address; address 0 walks a linked list of calls
 * whose nodes name the routines. The phases pass results to each other through that memory:
 * skinning replaces normals and weights in place, and the clip and lighting phases read what it
 * left, so the list order matters. The lit and environment bodies build an output packet and kick
 * it. A false return declines the run, possibly after the copy has changed.
 */
#include "engine/games/slus_20000_zorbi_velkorn/vu1/skinned_lit_strip.h"

#include <cmath>
#include <cstring>

#include "engine/base/processor_forms.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/displace_prefix.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/loaded_programs.h"

// The per-vertex phases are compiled twice on x86-64 (engine/base/processor_forms.h): plainly
// and for the x86-64-v3 level (chosen at run time), so that each fused step is one instruction
// rather than a library call. Both give the same bits: either way the multiply-add is rounded
// once. The tests run both.
#define QR_SKIN_STEP inline __attribute__((always_inline))

namespace title {
namespace {

using orvo::vu::VuChopRoundGuard;

constexpr uint32_t kOneBits = 0x3F800000u;  // 1.0f
constexpr uint32_t k255Bits = 0x437F0000u;  // 255.0f

// Converts a quadword address to a byte offset that wraps within 16 KB, so q = 1025 lands on
// offset 16 and no address leaves the memory.
QR_SKIN_STEP uint32_t Off(uint32_t q) { return (q * 16) & 0x3FF0; }
QR_SKIN_STEP uint32_t Word(QwPtr mem, uint32_t q, int lane) {
  uint32_t v;
  std::memcpy(&v, mem + Off(q) + 4 * lane, 4);
  return v;
}
QR_SKIN_STEP void Put(QwPtr mem, uint32_t q, int lane, uint32_t v) {
  std::memcpy(mem + Off(q) + 4 * lane, &v, 4);
}
QR_SKIN_STEP void PutF(QwPtr mem, uint32_t q, int lane, float v) { Put(mem, q, lane, FloatBits(v)); }

// The float rule on a result: exponent 255 gives the largest float of the sign, 0 the zero.
// Only denormals, infinities and NaNs change: the common values take one tested branch and stay
// in their float register.
QR_SKIN_STEP float V(float x) {
  const uint32_t m = FloatBits(x) & 0x7FFFFFFFu;
  // One unsigned compare accepts exponents 1 to 254: a denormal wraps round to a huge number and
  // infinity gives exactly 0x7F000000, so both fail. Zero needs its own test.
  if (__builtin_expect(m - 0x00800000u < 0x7F000000u || m == 0, 1)) return x;
  const uint32_t sign = FloatBits(x) & 0x80000000u;
  return BitsFloat(m >= 0x7F800000u ? (sign | kMaxFloatBits) : sign);
}
QR_SKIN_STEP float VW(QwPtr mem, uint32_t q, int lane) { return V(BitsFloat(Word(mem, q, lane))); }
QR_SKIN_STEP float Mul(float a, float b) { return V(a * b); }
QR_SKIN_STEP float Add(float a, float b) { return V(a + b); }
// Only the final sum is rounded and clamped, so splitting this into Mul and Add would change low
// bits.
QR_SKIN_STEP float Fma(float a, float b, float c) { return V(std::fmaf(a, b, c)); }
QR_SKIN_STEP float IntFloat(uint32_t w) { return V(float(int32_t(w))); }

// x to a signed integer toward zero; |x| >= 2^31 saturates by the sign.
QR_SKIN_STEP uint32_t Ftoi0(float x) {
  const uint32_t bits = FloatBits(x);
  // 2^31 has the pattern 0x4F000000, the first to fail this test. Such values must be caught
  // before the cast, because converting an out-of-range float is undefined in C++.
  if ((bits & 0x7F000000u) > 0x4EFFFFFFu) return (bits & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
  return uint32_t(int32_t(x));
}
// The program's MAX with +0 and MINI with 255.0 on bit patterns read as integers.
QR_SKIN_STEP float Max0(float x) { return int32_t(FloatBits(x)) > 0 ? x : 0.0f; }
QR_SKIN_STEP float Min255(float x) {
  return int32_t(FloatBits(x)) < int32_t(k255Bits) ? x : BitsFloat(k255Bits);
}
QR_SKIN_STEP uint32_t SignExtend16(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }

QR_SKIN_STEP bool HeaderCount(QwPtr mem, uint32_t batch, uint32_t& count) {
  const uint32_t h = Word(mem, batch + 1, 0);
  // The header counts four per vertex: 12 means three vertices, at batch + 3, + 7 and + 11. The
  // count is written even when the check fails.
  count = h & 0xFFFF;
  return count != 0 && (h & 3) == 0;
}

// One bone matrix: rows R0, R1, R2 and translation T, x, y, z of each, every word normalised.
struct Bone {
  float r[4][3];
};
QR_SKIN_STEP Bone ClampBone(QwPtr mem, uint32_t index) {
  Bone b;
  #pragma GCC unroll 4
  for (int row = 0; row < 4; ++row) {
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) b.r[row][j] = VW(mem, index + 13 + uint32_t(row), j);
  }
  return b;
}

struct SkinVertex {
  float p[3], n[3], w[3];
  uint32_t bone[3], flags;
};
// Gathers the whole vertex before the skinning loops write to it. The normal is scattered over the
// w lane of v and the z and w lanes of v + 1, which those loops overwrite in part.
QR_SKIN_STEP SkinVertex ReadSkinVertex(QwPtr mem, uint32_t v) {
  SkinVertex s;
  #pragma GCC unroll 4
  for (int j = 0; j < 3; ++j) s.p[j] = VW(mem, v, j);
  s.n[0] = VW(mem, v, 3);
  s.n[1] = VW(mem, v + 1, 2);
  s.n[2] = VW(mem, v + 1, 3);
  #pragma GCC unroll 4
  for (int k = 0; k < 3; ++k) {
    const uint32_t bits = Word(mem, v + 2, k);
    s.w[k] = V(BitsFloat(bits));
    // The low 9 bits of each weight double as the bone's address in quadwords and stay in the
    // weight. Bits 0x3F000015 give a weight just above 0.5 and index 21, whose matrix starts at
    // quadword 34.
    s.bone[k] = bits & 0x1FF;
  }
  s.flags = Word(mem, v + 2, 3);
  return s;
}

// Picks the word that SkinCb0 stores in the w lane of each position. For count 24 it comes from
// batch + 32, beyond the last vertex at batch + 23 to + 26; the phase is 8, so it is converted
// from integer to float. Phases 0 and 4 keep the raw bits.
uint32_t CarryWord(QwPtr mem, uint32_t batch, uint32_t count) {
  const uint32_t w = Word(mem, batch + 16 + 16 * (count / 16), 3);
  const uint32_t phase = count % 16;
  return (phase == 8 || phase == 12) ? FloatBits(float(int32_t(w))) : w;
}

// Converts the first two quadwords of each vertex from integers to scaled floats in place, so a
// second pass would misread float bits as integers. The normal components stored in those lanes
// are scaled too.
QR_FORM_BODY bool ScalePhase(QwPtr mem, uint32_t batch, uint32_t* carry) {
  uint32_t count;
  if (!HeaderCount(mem, batch, count)) return false;
  const float sp = VW(mem, batch + 2, 0), st = VW(mem, batch + 2, 1);
  for (uint32_t i = 0; i < count / 4; ++i) {
    const uint32_t v = batch + 3 + 4 * i;
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) PutF(mem, v, j, Mul(sp, IntFloat(Word(mem, v, j))));
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) PutF(mem, v + 1, j, Mul(st, IntFloat(Word(mem, v + 1, j))));
  }
  if (carry != nullptr) *carry = CarryWord(mem, batch, count);
  return true;
}

QR_FORM_BODY bool SkinCb0(QwPtr mem, uint32_t batch) {
  uint32_t carry = 0;
  if (!ScalePhase(mem, batch, &carry)) return false;
  const uint32_t count = Word(mem, batch + 1, 0) & 0xFFFF;
  for (uint32_t i = 0; i < count / 4; ++i) {
    const uint32_t v = batch + 3 + 4 * i;
    const SkinVertex s = ReadSkinVertex(mem, v);
    // 1 means one bone and 2 means two; both 0 and 3 take the three-bone path.
    const uint32_t bones = s.flags & 3;
    const Bone b0 = ClampBone(mem, s.bone[0]);
    float pos[3], normal[3];
    const float a0 = Mul(s.w[0], s.p[0]), b0w = Mul(s.w[0], s.p[1]), c0 = Mul(s.w[0], s.p[2]);
    float s0[3];
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) {
      // The normal uses the first bone alone, without its weight, even when the position blends
      // several.
      normal[j] = Fma(b0.r[2][j], s.n[2], Fma(b0.r[1][j], s.n[1], Mul(s.n[0], b0.r[0][j])));
      float acc = Mul(s.w[0], b0.r[3][j]);
      acc = Fma(b0.r[0][j], a0, acc);
      acc = Fma(b0.r[1][j], b0w, acc);
      s0[j] = pos[j] = Fma(b0.r[2][j], c0, acc);
    }
    if (bones != 1) {
      const Bone b1 = ClampBone(mem, s.bone[1]);
      const float a1 = Mul(s.w[1], s.p[0]), b1w = Mul(s.w[1], s.p[1]), c1 = Mul(s.w[1], s.p[2]);
      #pragma GCC unroll 4
      for (int j = 0; j < 3; ++j) {
        float acc = Mul(s.w[1], b1.r[3][j]);
        acc = Fma(b1.r[0][j], a1, acc);
        // The first bone's sum joins between the x and y terms here, unlike in AddBone. Each step
        // rounds, so moving it would change low bits.
        acc = Add(acc, s0[j]);
        acc = Fma(b1.r[1][j], b1w, acc);
        pos[j] = Fma(b1.r[2][j], c1, acc);
      }
      if (bones != 2) {
        const Bone b2 = ClampBone(mem, s.bone[2]);
        const float a2 = Mul(s.w[2], s.p[0]), b2w = Mul(s.w[2], s.p[1]), c2 = Mul(s.w[2], s.p[2]);
        #pragma GCC unroll 4
        for (int j = 0; j < 3; ++j) {
          float acc = Fma(b2.r[3][j], s.w[2], pos[j]);
          acc = Fma(b2.r[0][j], a2, acc);
          acc = Fma(b2.r[1][j], b2w, acc);
          pos[j] = Fma(b2.r[2][j], c2, acc);
        }
      }
    }
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) PutF(mem, v, j, pos[j]);
    Put(mem, v, 3, carry);
    // Writing a lane back through VW normalises it. Lane 2 held a normal component, already saved
    // in s, and becomes 1.0.
    PutF(mem, v + 1, 0, VW(mem, v + 1, 0));
    PutF(mem, v + 1, 1, VW(mem, v + 1, 1));
    Put(mem, v + 1, 2, kOneBits);
    PutF(mem, v + 1, 3, VW(mem, v + 1, 3));
    #pragma GCC unroll 4
    // Adding +0 turns a -0 component into +0. The normal replaces the weights and bone indices, so
    // a batch cannot be skinned twice.
    for (int j = 0; j < 3; ++j) PutF(mem, v + 2, j, Add(normal[j], 0.0f));
    Put(mem, v + 2, 3, SignExtend16(s.flags));
  }
  return true;
}

QR_SKIN_STEP void AddBone(QwPtr mem, const SkinVertex& s, int k, float (&acc)[3]) {
  const Bone b = ClampBone(mem, s.bone[k]);
  const float a = Mul(s.w[k], s.p[0]), bw = Mul(s.w[k], s.p[1]), c = Mul(s.w[k], s.p[2]);
  #pragma GCC unroll 4
  for (int j = 0; j < 3; ++j) {
    // acc must already hold the sum of the earlier bones, as the translation term is fused
    // straight onto it.
    float t = Fma(b.r[3][j], s.w[k], acc[j]);
    t = Fma(b.r[0][j], a, t);
    t = Fma(b.r[1][j], bw, t);
    acc[j] = Fma(b.r[2][j], c, t);
  }
}

// Expects positions and normals that are already floats, since it runs no scaling. Unlike SkinCb0
// it leaves the flags word and the other lanes of v + 1 as they are.
QR_FORM_BODY bool Skin1040(QwPtr mem, uint32_t batch, uint32_t pw) {
  uint32_t count;
  if (!HeaderCount(mem, batch, count)) return false;
  for (uint32_t i = 0; i < count / 4; ++i) {
    const uint32_t v = batch + 3 + 4 * i;
    const SkinVertex s = ReadSkinVertex(mem, v);
    const uint32_t bones = s.flags & 3;
    const Bone b0 = ClampBone(mem, s.bone[0]);
    const float a0 = Mul(s.w[0], s.p[0]), b0w = Mul(s.w[0], s.p[1]), c0 = Mul(s.w[0], s.p[2]);
    float pos[3], normal[3];
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) {
      float acc = Mul(b0.r[3][j], s.w[0]);
      acc = Fma(b0.r[0][j], a0, acc);
      acc = Fma(b0.r[1][j], b0w, acc);
      pos[j] = Fma(b0.r[2][j], c0, acc);
      normal[j] = Fma(b0.r[2][j], s.n[2], Fma(b0.r[1][j], s.n[1], Mul(b0.r[0][j], s.n[0])));
    }
    if (bones != 1) AddBone(mem, s, 1, pos);
    if (bones != 1 && bones != 2) AddBone(mem, s, 2, pos);
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) PutF(mem, v, j, pos[j]);
    Put(mem, v, 3, pw);
    Put(mem, v + 1, 2, kOneBits);
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) PutF(mem, v + 2, j, normal[j]);
  }
  return true;
}

struct V4f {
  float v[4];
};
QR_SKIN_STEP V4f ReadV4(QwPtr mem, uint32_t q) {
  V4f r;
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) r.v[j] = VW(mem, q, j);
  return r;
}

// Magnitude order of bit patterns; a w with exponent 0 counts as 0x7FFFFF.
QR_SKIN_STEP bool OutsideGuard(const float (&g)[4]) {
  uint32_t w = FloatBits(g[3]) & 0x7FFFFFFFu;
  if ((w & 0x7F800000u) == 0) w = 0x7FFFFF;
  #pragma GCC unroll 4
  for (int j = 0; j < 3; ++j) {
    // Without the sign bit, float patterns order like their magnitudes. Any of |x|, |y| or |z|
    // above |w| is outside; equality is inside.
    if ((FloatBits(g[j]) & 0x7FFFFFFFu) > w) return true;
  }
  return false;
}

QR_FORM_BODY bool ClipMark(QwPtr mem, uint32_t batch) {
  uint32_t count;
  if (!HeaderCount(mem, batch, count)) return false;
  const uint32_t n = Word(mem, 3, 0) & 0xFFFF;
  V4f k[4];
  #pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) k[r] = ReadV4(mem, n + 89 + uint32_t(r));
  const V4f guard = ReadV4(mem, n + 93);
  // In a strip each vertex forms a triangle with the two before it, so a vertex outside marks
  // itself and the next two: 5 outside marks 5, 6 and 7.
  bool prev2 = false, prev1 = false;
  for (uint32_t i = 0; i < count / 4; ++i) {
    const uint32_t v = batch + 3 + 4 * i;
    const float px = VW(mem, v, 0), py = VW(mem, v, 1), pz = VW(mem, v, 2);
    float g[4];
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      float c = k[3].v[j];
      c = Fma(k[0].v[j], px, c);
      c = Fma(k[1].v[j], py, c);
      c = Fma(k[2].v[j], pz, c);
      g[j] = Mul(guard.v[j], c);
    }
    const bool out = OutsideGuard(g);
    // Outside sets bit 15, so 0x0002 becomes 0xFFFF8002 after sign extension; inside gives 0x7FFF.
    // The inside case fills the low bits that held the bone count, so marking has to follow
    // skinning.
    const uint32_t mark = (prev2 || prev1 || out) ? 0x8000u : 0x7FFFu;
    Put(mem, v + 2, 3, SignExtend16(Word(mem, v + 2, 3) | mark));
    prev2 = prev1;
    prev1 = out;
  }
  return true;
}

// What both bodies read of the constants block.
struct BodyConstants {
  V4f rows[4];      // screen R0, R1, R2, T
  V4f lights[3];    // N+82..84: x, y, z components of the three directions
  V4f colours[3];   // C0, C1, C2
  V4f ambient;
  V4f offset;       // qw entry+2
};
QR_SKIN_STEP BodyConstants ReadBodyConstants(QwPtr mem, uint32_t n, uint32_t entry) {
  BodyConstants c;
  #pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) c.rows[r] = ReadV4(mem, n + 78 + uint32_t(r));
  #pragma GCC unroll 4
  for (int r = 0; r < 3; ++r) c.lights[r] = ReadV4(mem, n + 82 + uint32_t(r));
  #pragma GCC unroll 4
  for (int r = 0; r < 3; ++r) c.colours[r] = ReadV4(mem, n + 85 + uint32_t(r));
  c.ambient = ReadV4(mem, n + 88);
  c.offset = ReadV4(mem, entry + 2);
  return c;
}

QR_SKIN_STEP void Transform(const BodyConstants& c, float px, float py, float pz, float (&out)[4]) {
  #pragma GCC unroll 4
  // The terms accumulate as translation, y, z, then x. ClipMark adds x first, and because each
  // step rounds, the two orders are not interchangeable.
  for (int j = 0; j < 4; ++j) {
    float t = c.rows[3].v[j];
    t = Fma(c.rows[1].v[j], py, t);
    t = Fma(c.rows[2].v[j], pz, t);
    out[j] = Fma(c.rows[0].v[j], px, t);
  }
}

QR_SKIN_STEP float Reciprocal(float w) {
  const uint32_t bits = FloatBits(w);
  // A zero w yields the largest float of its sign, so the projection goes on with a finite factor.
  if ((bits & 0x7FFFFFFFu) == 0) return BitsFloat((bits & 0x80000000u) | kMaxFloatBits);
  return V(1.0f / w);
}

// The four colour integers of a vertex lit by the three lights and the ambient term.
QR_SKIN_STEP void LightColour(QwPtr mem, const BodyConstants& c, uint32_t v, uint32_t (&rgba)[4]) {
  const float mx = VW(mem, v + 2, 0), my = VW(mem, v + 2, 1), mz = VW(mem, v + 2, 2);
  float intensity[3];
  #pragma GCC unroll 4
  for (int l = 0; l < 3; ++l) {
    // The light vectors are stored by component, so lane l of the three quadwords together forms
    // light l's direction.
    const float d = Mul(c.lights[0].v[l], mx);
    intensity[l] = Max0(Fma(c.lights[2].v[l], mz, Fma(c.lights[1].v[l], my, d)));
  }
  #pragma GCC unroll 4
  for (int j = 0; j < 3; ++j) {
    float lit = Fma(c.colours[0].v[j], intensity[0], c.ambient.v[j]);
    lit = Fma(c.colours[1].v[j], intensity[1], lit);
    lit = Fma(c.colours[2].v[j], intensity[2], lit);
    // The limit is applied before the conversion: lit 1.5 on a stored 200 gives 300, hence 255.
    // There is no lower limit, so a negative product stays negative.
    rgba[j] = Ftoi0(V(Min255(Mul(lit, IntFloat(Word(mem, v + 3, j))))));
  }
  rgba[3] = Ftoi0(V(Min255(IntFloat(Word(mem, v + 3, 3)))));
}

QR_FORM_BODY bool LitBody(QwPtr mem, uint32_t entry, uint32_t batch) {
  const uint32_t h = Word(mem, batch + 1, 0);
  const uint32_t count = h & 0xFFFF;
  // Fewer than three vertices decline: a count of 8 fails, 12 passes.
  if ((h & 3) != 0 || count / 4 <= 2) return false;
  const uint32_t n = Word(mem, 3, 0) & 0xFFFF;
  const BodyConstants c = ReadBodyConstants(mem, n, entry);
  const uint32_t ob = Word(mem, 1, 0) & 0xFFFF;
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) Put(mem, ob, j, Word(mem, batch, j));
  for (uint32_t k = 0; k < count / 4; ++k) {
    const uint32_t v = batch + 3 + 4 * k;
    const float px = VW(mem, v, 0), py = VW(mem, v, 1), pz = VW(mem, v, 2);
    float screen[4];
    Transform(c, px, py, pz, screen);
    const float q = Reciprocal(screen[3]);
    uint32_t rgba[4];
    LightColour(mem, c, v, rgba);
    // Each vertex takes three quadwords after the copied head, so vertex 2 fills ob + 7 to ob + 9.
    const uint32_t o = ob + 1 + 3 * k;
    #pragma GCC unroll 4
    // Multiplying by the reciprocal w prepares perspective-correct coordinates; with the 1.0 from
    // skinning in lane 2 and a zero offset, the third value is q itself.
    for (int j = 0; j < 3; ++j) PutF(mem, o, j, Mul(q, Add(c.offset.v[j], VW(mem, v + 1, j))));
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) Put(mem, o + 1, j, rgba[j]);
    #pragma GCC unroll 4
    for (int j = 0; j < 3; ++j) Put(mem, o + 2, j, Ftoi0(Mul(screen[j], q)));
    Put(mem, o + 2, 3, Word(mem, v + 2, 3));
  }
  return true;
}

// A map coordinate limited to [0, 1]: a pattern not above 0 gives +0, one above 1.0 gives 1.0.
float UnitClamp(float x) {
  const int32_t bits = int32_t(FloatBits(x));
  if (bits <= 0) return 0.0f;
  return bits > int32_t(kOneBits) ? 1.0f : x;
}

// Writes one vertex whose map coordinates come from the view direction mirrored about the normal,
// instead of the coordinates stored in v + 1.
void EnvVertex(QwPtr mem, const BodyConstants& c, const V4f& eye, const V4f (&map)[3], uint32_t v,
               uint32_t o) {
  const float px = VW(mem, v, 0), py = VW(mem, v, 1), pz = VW(mem, v, 2);
  const float m[3] = {VW(mem, v + 2, 0), VW(mem, v + 2, 1), VW(mem, v + 2, 2)};
  const float view[3] = {V(eye.v[0] - px), V(eye.v[1] - py), V(eye.v[2] - pz)};
  float len = Add(Mul(view[0], view[0]), Mul(view[2], view[2]));
  len = Add(len, Mul(view[1], view[1]));
  // The program's reciprocal square root estimate, without a refinement step.
  float r0 = IntFloat(FloatBits(len));
  // Halving and negating the pattern read as an integer approximates the inverse root. Length
  // squared 4.0 (0x40800000) gives 0x3F000000, exactly 0.5, but 2.0 gives 0.75 rather than about
  // 0.707, so u is only roughly unit length.
  r0 = Mul(r0, -0.5f);
  r0 = Add(r0, 1598029824.0f);
  const float r = V(BitsFloat(Ftoi0(r0)));
  const float u[3] = {Mul(r, view[0]), Mul(r, view[1]), Mul(r, view[2])};
  float d = Add(Mul(u[0], m[0]), Mul(u[2], m[2]));
  d = Add(d, Mul(u[1], m[1]));
  d = Add(d, d);
  float e[3];
  #pragma GCC unroll 4
  // With d already doubled this is the reflection 2(u.m)m - u; a view along the normal reflects
  // onto itself.
  for (int j = 0; j < 3; ++j) e[j] = V(Mul(m[j], d) - u[j]);
  uint32_t rgba[4];
  LightColour(mem, c, v, rgba);
  float screen[4];
  Transform(c, px, py, pz, screen);
  const float q = Reciprocal(screen[3]);
  float st[2];
  for (int l = 0; l < 2; ++l) {
    float s = Mul(map[2].v[l], e[2]);
    s = Fma(map[1].v[l], e[1], s);
    s = Fma(map[0].v[l], e[0], s);
    // Maps -1 to 1 onto 0 to 1. The clamp precedes the offset, which can therefore move the
    // coordinate outside that range.
    st[l] = UnitClamp(Add(Mul(s, 0.5f), 0.5f));
  }
  PutF(mem, o, 0, Mul(q, Add(st[0], c.offset.v[0])));
  PutF(mem, o, 1, Mul(q, Add(st[1], c.offset.v[1])));
  PutF(mem, o, 2, q);
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) Put(mem, o + 1, j, rgba[j]);
  #pragma GCC unroll 4
  for (int j = 0; j < 3; ++j) Put(mem, o + 2, j, Ftoi0(Mul(q, screen[j])));
  Put(mem, o + 2, 3, Word(mem, v + 2, 3));
}

constexpr int kMaxCalls = 16;

// One call-list routine of the whole-program run; false ends the run.
bool RunRoutine(const Vu1HleInput& in, QwPtr mem, uint32_t routine, uint32_t entry,
                uint32_t batch, Vu1HleOutput& out) {
  switch (routine) {
    case SkinnedLitStrip::kClipMark:
      return SkinnedLitStrip::RunClipMark0B30(mem, batch);
    case SkinnedLitStrip::kSkinCb0:
      return SkinnedLitStrip::RunSkinCb0(mem, batch);
    case SkinnedLitStrip::kSkin1040: {
      const uint32_t pw = in.initialRegs != nullptr ? in.initialRegs->VF[19].u[3] : 0;
      return SkinnedLitStrip::RunSkin1040(mem, batch, pw);
    }
    case SkinnedLitStrip::kLitBody:
      return SkinnedLitStrip::RunSkinnedLitCall(mem, entry, batch, out);
    case SkinnedLitStrip::kEnvBody:
      // The routine number alone is not enough: either the snapshot has row 8 loaded at 0x1AA0 or
      // the program hash must match.
      if (Vu1LoadedPrograms::At(in, 0x1AA0) != 8 &&
          in.programHash != SkinnedLitStrip::kEnvProgramHash) {
        return false;
      }
      return SkinnedLitStrip::RunSkinEnv1aa0(mem, entry, batch, out);
    default:
      return false;
  }
}

bool RunCallList(const Vu1HleInput& in, QwPtr mem, Vu1HleOutput& out) {
  const uint32_t batch = in.itop & 0xFFFF;
  Put(mem, 9, 0, 1);
  // The list head is also the base from which the phases read their matrices and lights.
  uint32_t entry = Word(mem, 3, 0) & 0xFFFF;
  for (int calls = 0; calls < kMaxCalls; ++calls) {
    // A node holds the routine in x and the next node's address in z; the bodies also use its
    // quadwords + 2 (offset) and + 3 (a packet to kick).
    const uint32_t routine = Word(mem, entry, 0) & 0xFFFF;
    if (routine == SkinnedLitStrip::kEnd) {
      vu1lib::EmitDataWrites(mem, in, out);
      return true;
    }
    if (!RunRoutine(in, mem, routine, entry, batch, out)) return false;
    const uint32_t next = Word(mem, entry, 2) & 0xFFFF;
    // A node linked to itself declines at once; a longer cycle runs until kMaxCalls ends the loop.
    if (next == entry) return false;
    entry = next;
  }
  vu1lib::EmitDataWrites(mem, in, out);
  return true;
}

}  // namespace

bool SkinnedLitStrip::RunScalePhase(QwPtr mem, uint32_t batch, uint32_t* carry) {
  return orvo::forms::Run<ScalePhase>(mem, batch, carry);
}

bool SkinnedLitStrip::RunSkinCb0(QwPtr mem, uint32_t batch) {
  return orvo::forms::Run<SkinCb0>(mem, batch);
}

bool SkinnedLitStrip::RunSkin1040(QwPtr mem, uint32_t batch, uint32_t pw) {
  return orvo::forms::Run<Skin1040>(mem, batch, pw);
}

bool SkinnedLitStrip::RunClipMark0B30(QwPtr mem, uint32_t batch) {
  return orvo::forms::Run<ClipMark>(mem, batch);
}

std::pair<bool, uint32_t> SkinnedLitStrip::RunSkinnedLitBody(QwPtr mem, uint32_t entry,
                                                             uint32_t batch) {
  return {orvo::forms::Run<LitBody>(mem, entry, batch), 0};
}

bool SkinnedLitStrip::RunSkinnedLitCall(QwPtr mem, uint32_t entry, uint32_t batch,
                                        Vu1HleOutput& out) {
  if (!RunSkinnedLitBody(mem, entry, batch).first) return false;
  // Must be read before RotateQw1, because LitBody built its packet at the address quadword 1 held
  // then.
  const uint32_t base = Word(mem, 1, 0) & 0xFFFF;
  vu1lib::RotateQw1(mem);
  if (!vu1lib::KickAt(mem, entry + 3, out)) return false;
  return vu1lib::KickAt(mem, base, out);
}

bool SkinnedLitStrip::RunSkinEnv1aa0(QwPtr mem, uint32_t entry, uint32_t batch,
                                     Vu1HleOutput& out) {
  const uint32_t ob = Word(mem, 1, 0) & 0xFFFF;
  #pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) Put(mem, ob, j, Word(mem, batch, j));
  uint32_t count;
  // The packet head is already written by this point, so a bad count declines with the copy
  // changed.
  if (!HeaderCount(mem, batch, count)) return false;
  const uint32_t n = Word(mem, 3, 0) & 0xFFFF;
  const BodyConstants c = ReadBodyConstants(mem, n, entry);
  const V4f eye = ReadV4(mem, n + 77);
  const V4f map[3] = {ReadV4(mem, n + 89), ReadV4(mem, n + 90), ReadV4(mem, n + 91)};
  for (uint32_t k = 0; k < count / 4; ++k) EnvVertex(mem, c, eye, map, batch + 3 + 4 * k, ob + 1 + 3 * k);
  // The node's own packet goes out before the vertices. If either kick fails, quadword 1 is not
  // rotated.
  if (!vu1lib::KickAt(mem, entry + 3, out) || !vu1lib::KickAt(mem, ob, out)) return false;
  vu1lib::RotateQw1(mem);
  return true;
}

bool SkinnedLitStrip::Run(const Vu1HleInput& in, Vu1HleOutput& out) {
  if (in.startPc == DisplacePrefix::kFloatEntry) return DisplacePrefix::RunDisplaceFloat(in, out);
  if (in.startPc == DisplacePrefix::kIntEntry) return DisplacePrefix::RunDisplaceInt(in, out);
  VuChopRoundGuard guard;
  QwPtr mem = vu1lib::WorkingCopy(in);
  switch (in.startPc) {
    case 0x90:
      // This entry touches no memory: it returns the initial registers with the program counter
      // moved to 0xA0, ready to resume.
      if (in.initialRegs == nullptr) return false;
      out.regs = *in.initialRegs;
      out.regs.tpc = 0xA0;
      out.resumable = true;
      return true;
    case 0x12A0:
      if (!RunScalePhase(mem, in.itop & 0xFFFF, nullptr)) return false;
      vu1lib::EmitDataWrites(mem, in, out);
      return true;
    case 0:
      return RunCallList(in, mem, out);
    default:
      return false;
  }
}

}  // namespace title
