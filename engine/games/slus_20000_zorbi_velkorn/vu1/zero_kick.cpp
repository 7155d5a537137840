/*
 * Draws decals and particles in two stages. RunStub follows the call list and loads registers up
 * to a stop point; for classes A and C a continuation then starts from those registers, builds
 * packets of textured quads in data memory and kicks them. DecalBody and ParticleBody do that work
 * through Alu, whose form decides whether flags and the float rules are kept. The exact
 * continuations use the thread's copy and can report changes as writes, while the kicks variants
 * write into the caller's image.
 */
#include "engine/games/slus_20000_zorbi_velkorn/vu1/zero_kick.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace title {

using orvo::vu::VuChopRoundGuard;
using orvo::vu::VuFloat;
using namespace vu1lib;

// The control register belongs to the thread, so the scope has to end on the thread that began it.
// When the bits are already set nothing is changed and the destructor does nothing.
FlushToZeroScope::FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
  constexpr uint32_t kFtzDaz = 0x8040;
  saved_ = _mm_getcsr();
  if ((saved_ & kFtzDaz) != kFtzDaz) {
    changed_ = true;
    _mm_setcsr(uint32_t(saved_) | kFtzDaz);
  }
#elif defined(__aarch64__)
  constexpr uint64_t kFz = 1ull << 24;
  saved_ = __builtin_aarch64_get_fpcr64();
  if ((saved_ & kFz) == 0) {
    changed_ = true;
    __builtin_aarch64_set_fpcr64(saved_ | kFz);
  }
#endif
}

FlushToZeroScope::~FlushToZeroScope() {
  if (!changed_) return;
#if defined(__x86_64__) || defined(__i386__)
  constexpr uint32_t kFtzDaz = 0x8040;
  // Only these two bits go back to their saved state; a rounding mode or exception flags changed
  // meanwhile are kept.
  _mm_setcsr((_mm_getcsr() & ~kFtzDaz) | (uint32_t(saved_) & kFtzDaz));
#elif defined(__aarch64__)
  constexpr uint64_t kFz = 1ull << 24;
  __builtin_aarch64_set_fpcr64((__builtin_aarch64_get_fpcr64() & ~kFz) | (saved_ & kFz));
#endif
}

namespace {

constexpr float kOne = 1.0f;
// This bit in the w word of an XYZ quadword puts the vertex in the strip without drawing a
// triangle.
constexpr uint32_t kAdcOff = 0x00008000;
constexpr uint32_t kSign = 0x80000000u;
// The particle loop ends only when VI13 equals VI14, so a stray starting value would otherwise run
// on through the 16-bit range. Packets already in the output count too.
constexpr size_t kMaxKicks = 64;
constexpr int kSafetyBound = 17;

uint16_t Low16(uint32_t word) { return uint16_t(word & 0xFFFF); }
bool SignOf(float v) { return (FloatBits(v) & kSign) != 0; }

struct F4 {
  float v[4] = {0, 0, 0, 0};
};
F4 ToF4(const VR_reg& r) {
  F4 f;
  std::memcpy(f.v, r.u, 16);
  return f;
}
F4 LoadF4(QwPtr mem, uint32_t q) { return ToF4(LoadQw(mem, q)); }
VR_reg Words(uint32_t x, uint32_t y, uint32_t z, uint32_t w) { return VR_reg{{x, y, z, w}}; }

// The three arithmetic forms the ports run: the float rules with exact MAC and status, the float
// rules without flags, and plain host arithmetic.
enum class Form { kExact, kKicks, kPlain };

template <Form kForm>
class Alu {
 public:
  static constexpr bool kFlags = kForm == Form::kExact;
  static constexpr bool kClamp = kForm != Form::kPlain;
  // Operations update these only in kExact, apart from the division flags, which Div puts into
  // status in every form. The bodies copy them back to the registers in kExact alone.
  uint16_t mac = 0, status = 0;

  // How a value loaded from memory enters a register; every operation below takes operands that
  // came through here or out of an earlier operation, so it does not normalise them again.
  static float In(float v) {
    if constexpr (kClamp) return N(v);
    return v;
  }
  static F4 In(const F4& v) {
    F4 out;
    for (int i = 0; i < 4; ++i) out.v[i] = In(v.v[i]);
    return out;
  }
  // The raw results of one operation on the lanes of `mask`, stored normalised into dst.
  template <class Op>
  void Lanes(F4& dst, uint8_t mask, Op op) {
    // Lanes outside the mask keep their old value in dst. An op may read the very lane it
    // replaces, as the accumulator steps in Transform do, because lanes are finished one at a
    // time.
    float raw[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (!VuFloat::InMask(mask, i)) continue;
      raw[i] = op(i);
      dst.v[i] = In(raw[i]);
    }
    Note(raw, mask);
  }
  // A single-lane operation (in lane `lane`'s flag position).
  float One(int lane, float raw) {
    float lanes[4] = {0, 0, 0, 0};
    lanes[lane] = raw;
    Note(lanes, VuFloat::LaneBit(lane));
    return In(raw);
  }
  float Add(int lane, float a, float b) { return One(lane, a + b); }
  float Sub(int lane, float a, float b) { return One(lane, a - b); }
  float Mul(int lane, float a, float b) { return One(lane, a * b); }
  float Div(float a, float b) { return DivQ(status, FloatBits(a), FloatBits(b)); }

 private:
  void Note(const float raw[4], uint8_t mask) {
    if constexpr (kFlags) {
      uint32_t bits[4];
      std::memcpy(bits, raw, 16);
      PushMac(mac, status, bits, mask);
    }
  }
};

// ACC = row3 x 1; ACC += row_a * pa; ACC += row_b * pb; out = ACC + row_c * pc, four lanes.
template <Form kForm>
F4 Transform(Alu<kForm>& alu, const F4* rows, int a, float pa, int b, float pb, int c, float pc) {
  F4 acc;
  // The product by one keeps the value but counts as a flag-setting step of its own.
  alu.Lanes(acc, 0xF, [&](int i) { return rows[3].v[i] * kOne; });
  alu.Lanes(acc, 0xF, [&](int i) { return std::fmaf(rows[a].v[i], pa, acc.v[i]); });
  alu.Lanes(acc, 0xF, [&](int i) { return std::fmaf(rows[b].v[i], pb, acc.v[i]); });
  F4 out;
  alu.Lanes(out, 0xF, [&](int i) { return std::fmaf(rows[c].v[i], pc, acc.v[i]); });
  return out;
}

// DecalBody expects the matrix rows in VF1..VF4 and the GIF tag in VF5, as loaded here.
void ClassAPreamble(QwPtr mem, VUregs& r) {
  r.VF[4] = LoadQw(mem, 0x52);
  r.VF[3] = LoadQw(mem, 0x51);
  r.VF[2] = LoadQw(mem, 0x50);
  r.VF[1] = LoadQw(mem, 0x4F);
  r.VF[5] = LoadQw(mem, 0x53);
  r.tpc = ZeroKick::kStopA;
}

void ClassBPreamble(QwPtr mem, VUregs& r) {
  r.VI[13] = uint16_t(r.VI[14] + 1);
  r.VI[12] = 0;
  r.VF[1] = LoadQw(mem, uint32_t(r.VI[14]) + 3);
  r.VF[2] = LoadQw(mem, uint32_t(r.VI[14]) + 4);
  r.tpc = ZeroKick::kStopB;
}

// Each ApplyMac stands for one arithmetic step. It replaces the live flags but adds to the sticky
// ones, so MAC ends at 0 from the last constant while the sticky zero flag left by the cleared
// registers remains.
void ClassCPreamble(const Vu1HleInput& in, QwPtr mem, VUregs& r) {
  uint16_t mac = r.mac, status = r.status;
  const VR_reg zero{};
  for (int reg : {6, 10, 12, 18, 20, 21, 22, 23, 24, 26, 27, 28}) {
    r.VF[reg] = zero;
    ApplyMac(mac, status, 0x000F);
  }
  for (int i = 0; i < 4; ++i) r.VF[1 + i] = LoadQw(mem, 0x4F + uint32_t(i));
  r.VI[13] = uint16_t(r.VI[14] + 4);
  r.VI[15] = r.VI[14];
  const uint32_t k32768 = FloatBits(32768.0f);
  r.VF[8] = Words(k32768, k32768, k32768, k32768);
  ApplyMac(mac, status, 0);
  r.VF[12].u[3] = k32768;
  ApplyMac(mac, status, 0);
  r.VF[21].u[3] = k32768;
  ApplyMac(mac, status, 0);
  // The integer bit 15 replaces the float 32768.0 written above. With VF21.w the same and VF22.w
  // at 0, the four particle corners get ADC on, on, off, off.
  r.VF[12].u[3] = kAdcOff;
  r.VF[5] = LoadQw(mem, 0x53);
  r.VF[14] = LoadQw(mem, 0x55);
  r.VF[21].u[3] = kAdcOff;
  r.VF[22].u[3] = 0;
  r.VF[25] = LoadQw(mem, 0x56);
  const uint32_t k629 = 0x427B999Au;  // 62.9: the oldest age a particle is drawn at
  r.VF[23] = Words(k629, k629, k629, k629);
  ApplyMac(mac, status, 0);
  volatile float sum = N(BitsFloat(r.VF[5].u[0])) + 0.0f;
  // The flags below need the sum as it came out, while the register takes the normalised value.
  const uint32_t near_raw = FloatBits(sum), near_bits = N(near_raw);
  r.VF[7] = Words(near_bits, near_bits, near_bits, near_bits);
  const uint32_t raw[4] = {near_raw, near_raw, near_raw, near_raw};
  ApplyMac(mac, status, VuFloat::PackMacBits(raw, 0xF));
  r.VF[26] = LoadQw(mem, 0x57);
  r.VF[6] = Words(0, FloatBits(65535.0f), 0, 0);
  ApplyMac(mac, status, 0);
  r.VI[11] = 1023;
  r.VF[27].u[1] = r.VF[14].u[2];
  r.VF[27].u[2] = r.VF[14].u[3];
  r.VF[28].u[1] = r.VF[25].u[2];
  r.VF[28].u[2] = r.VF[25].u[3];
  const uint32_t k6720 = FloatBits(6720.0f);
  r.VF[10] = Words(k6720, k6720, k6720, k6720);
  ApplyMac(mac, status, 0);
  // The order matters: x takes y before y takes z. From VF14 = (a, b, c, d), VF27 ends as (c, d,
  // d, 0).
  r.VF[27].u[0] = r.VF[27].u[1];
  r.VF[27].u[1] = r.VF[27].u[2];
  r.VF[28].u[0] = r.VF[28].u[1];
  r.VF[28].u[1] = r.VF[28].u[2];
  r.VI[4] = Low16(in.itop);
  r.I = k6720;
  r.mac = mac;
  r.status = status;
  r.tpc = ZeroKick::kStopC;
}

// ---- class A continuation -------------------------------------------------------------------

// One decal at data address vi1 into the 12 slots from vi3.
template <Form kForm>
void Decal(Alu<kForm>& alu, QwPtr mem, const F4* rows, uint32_t vi1, uint32_t vi3, float* q_kept) {
  // Each field has its own run of 32 quadwords: centres at the base, the two corner offsets at +32
  // and +64, colours at +96. That is why vi1 steps by one per decal.
  const VR_reg vf8 = LoadQw(mem, vi1 + 32);
  F4 o1, o2;
  const VR_reg half2 = LoadQw(mem, vi1 + 64);
  for (int i = 0; i < 3; ++i) {  // ITOF12: exact scaling of the converted integer
    // The low 12 bits are the fraction: 0x1800 is 6144, and 6144 / 4096 gives 1.5.
    o1.v[i] = float(int32_t(vf8.u[i])) * 0.000244140625f;
    o2.v[i] = float(int32_t(half2.u[i])) * 0.000244140625f;
  }
  const VR_reg centre = LoadQw(mem, vi1);
  const F4 c = alu.In(ToF4(centre));
  F4 a, b, cc, d;
  alu.Lanes(a, 0xE, [&](int i) { return c.v[i] + o1.v[i]; });
  alu.Lanes(b, 0xE, [&](int i) { return c.v[i] - o1.v[i]; });
  alu.Lanes(cc, 0xE, [&](int i) { return c.v[i] - o2.v[i]; });
  alu.Lanes(d, 0xE, [&](int i) { return c.v[i] + o2.v[i]; });
  // The mask holds the index to 0..63, so the texture pair is read from qw 84..211 whatever w
  // contains.
  const uint32_t k = Low16(centre.u[3]) & 63;  // integer bits in w
  const VR_reg e0 = LoadQw(mem, 84 + 2 * k), e1 = LoadQw(mem, 85 + 2 * k);
  const VR_reg colour = LoadQw(mem, vi1 + 96);
  struct Corner {
    const F4* p;
    uint32_t s, t, st_w;  // texture words and the ST quadword's w
    uint32_t slot, adc;
  };
  // The slots set the strip order: d, a, b, cc at 0, 3, 6 and 9. ADC on the first two leaves the
  // triangles d-a-b and a-b-cc and keeps the decal apart from the one before it. The order of this
  // list decides whose q and flags are left at the end.
  const Corner corners[4] = {
      {&a, e0.u[0], e0.u[1], e0.u[3], 3, kAdcOff},
      {&b, e1.u[2], e1.u[3], e1.u[1], 6, 0},
      {&d, e0.u[2], e0.u[3], e0.u[1], 0, kAdcOff},
      {&cc, e1.u[0], e1.u[1], e1.u[3], 9, 0},
  };
  for (const Corner& corner : corners) {
    const F4& p = *corner.p;
    const F4 pos = Transform(alu, rows, 0, p.v[0], 1, p.v[1], 2, p.v[2]);
    const float q = alu.Div(kOne, pos.v[3]);
    F4 xyz, st;
    alu.Lanes(xyz, 0xE, [&](int i) { return pos.v[i] * q; });
    // The third component is 1, so after the product that lane holds q itself, as
    // perspective-correct texturing needs.
    const float tex[3] = {alu.In(BitsFloat(corner.s)), alu.In(BitsFloat(corner.t)), kOne};
    alu.Lanes(st, 0xE, [&](int i) { return tex[i] * q; });
    StoreQw(mem, vi3 + corner.slot,
            Words(FloatBits(st.v[0]), FloatBits(st.v[1]), FloatBits(st.v[2]), corner.st_w));
    StoreQw(mem, vi3 + corner.slot + 1, colour);
    StoreQw(mem, vi3 + corner.slot + 2,
            Words(Ftoi0(xyz.v[0]), Ftoi0(xyz.v[1]), Ftoi0(xyz.v[2]), corner.adc));
    *q_kept = q;
  }
}

template <Form kForm>
bool DecalBody(const Vu1HleInput& in, QwPtr mem, Vu1HleOutput& out) {
  // This must be in force before the first Alu operation. Rounding toward zero also makes an
  // overflow give the largest finite float instead of infinity.
  VuChopRoundGuard guard;
  out.regs = *in.initialRegs;
  VUregs& r = out.regs;
  Alu<kForm> alu;
  alu.mac = r.mac;
  alu.status = r.status;
  const F4 rows[4] = {alu.In(ToF4(r.VF[1])), alu.In(ToF4(r.VF[2])), alu.In(ToF4(r.VF[3])),
                      alu.In(ToF4(r.VF[4]))};
  const VR_reg tag = r.VF[5];
  const F4 vf0 = alu.In(ToF4(r.VF[0]));
  F4 vf6, vf7 = ToF4(r.VF[7]);
  alu.Lanes(vf6, 0xF, [&](int i) { return vf0.v[i] - vf0.v[i]; });
  const uint16_t vi14 = r.VI[14];
  // Words VI14+4 down to VI14+1 hold the output addresses of four packets, taken from the highest
  // down; at eight decals each, a pass covers 32.
  uint16_t vi2 = uint16_t(vi14 + 4);
  uint16_t vi3 = Low16(LoadWord(mem, vi2, 0));
  r.I = FloatBits(32768.0f);
  vf6.v[3] = alu.Add(3, vf6.v[3], 32768.0f);
  uint16_t vi4 = 8;
  uint16_t vi1 = Low16(in.itop);
  vf7.v[3] = alu.Sub(3, vf0.v[3], vf0.v[3]);
  uint16_t vi5 = vi3;
  // The float 32768 converts to the integer 0x8000, the ADC bit, so a decal whose four vertices
  // are this quadword draws nothing.
  const VR_reg skip = Words(FloatBits(vf6.v[0]), FloatBits(vf6.v[1]), FloatBits(vf6.v[2]),
                            Ftoi0(vf6.v[3]));
  StoreQw(mem, vi3, tag);
  ++vi3;
  float q = r.Q;
  for (;;) {
    int run = 0;
    while (true) {
      if (++run > kSafetyBound) return false;
      // A nonzero low half here hides the decal. Only its XYZ slots are written, since the tag
      // fixes the packet's length; texture and colour slots keep what the image held.
      const uint16_t vi6 = Low16(LoadWord(mem, uint32_t(vi1) + 32, 3));
      if (vi6 != 0) {
        for (uint32_t slot : {8u, 5u, 2u, 11u}) StoreQw(mem, uint32_t(vi3) + slot, skip);
      } else {
        Decal(alu, mem, rows, vi1, vi3, &q);
      }
      --vi4;
      vi3 = uint16_t(vi3 + 12);
      ++vi1;
      if (vi4 == 0) break;
    }
    --vi2;
    if (out.kicks.size() >= kMaxKicks) return false;
    if (!KickAt(mem, vi5, out)) return false;
    // This is read before the end test, so after the last packet VI3 holds the word at VI14.
    vi3 = Low16(LoadWord(mem, vi2, 0));
    if (vi2 == vi14) break;
    vi4 = 8;
    vi5 = vi3;
    StoreQw(mem, vi3, tag);
    ++vi3;
  }
  r.VF[6] = skip;
  std::memcpy(r.VF[7].u, vf7.v, 16);
  r.VI[1] = vi1;
  r.VI[2] = vi2;
  r.VI[3] = vi3;
  r.VI[4] = vi4;
  r.VI[5] = vi5;
  r.Q = q;
  r.tpc = ZeroKick::kEndA;
  if constexpr (kForm == Form::kExact) {
    r.mac = alu.mac;
    r.status = alu.status;
  }
  return true;
}

// A reentry of 0 means there is no second way in. Class C passes kEndC, so one finished pass can
// lead into the next.
bool ContinuationEntryOk(const Vu1HleInput& in, uint32_t entry, uint32_t reentry) {
  return (in.startPc == entry || (reentry != 0 && in.startPc == reentry)) &&
         in.initialRegs != nullptr;
}

// ---- class C continuation -------------------------------------------------------------------

struct ParticleRegs {
  F4 rows[4];
  float now = 0, fall = 0, near_w = 0, oldest = 0;
  uint32_t clamp_low = 0, clamp_high = 0;
  VR_reg uv_a, uv_b, uv_c, uv_d;
  uint32_t adc_a = 0, adc_b = 0, adc_c = 0;
  F4 ones;
};

template <Form kForm>
ParticleRegs ReadParticleRegs(const VUregs& r) {
  using A = Alu<kForm>;
  ParticleRegs p;
  for (int i = 0; i < 4; ++i) p.rows[i] = A::In(ToF4(r.VF[1 + i]));
  p.now = A::In(BitsFloat(r.VF[5].u[3]));
  p.fall = A::In(BitsFloat(r.VF[5].u[1]));
  p.near_w = A::In(BitsFloat(r.VF[7].u[3]));
  p.oldest = A::In(BitsFloat(r.VF[23].u[3]));
  p.clamp_low = r.VF[6].u[0];
  p.clamp_high = r.VF[6].u[1];
  p.uv_a = r.VF[14];
  p.uv_b = r.VF[25];
  p.uv_c = r.VF[27];
  p.uv_d = r.VF[28];
  p.adc_a = r.VF[12].u[3];
  p.adc_b = r.VF[21].u[3];
  p.adc_c = r.VF[22].u[3];
  // With VF0 at its fixed (0, 0, 0, 1) each lane becomes 1, and the later products by ones alter
  // flags, not values.
  for (int i = 0; i < 4; ++i) p.ones.v[i] = BitsFloat(VuFloat::FpMax(r.VF[0].u[i], r.VF[0].u[3]));
  return p;
}

// One particle at data address vi3 (P) and vi3 + 1 (V) into the 9 slots from vi5.
template <Form kForm>
void Particle(Alu<kForm>& alu, QwPtr mem, const ParticleRegs& k, uint32_t vi3, uint32_t vi5,
              float* q_kept) {
  const F4 p = alu.In(LoadF4(mem, vi3)), v = alu.In(LoadF4(mem, vi3 + 1));
  // P.w is the birth time, so t is the particle's age; V.w then converts the age into steps along
  // the table.
  const float t = alu.Sub(3, k.now, p.v[3]);
  const float t2 = alu.Mul(3, t, t);
  F4 vt;
  alu.Lanes(vt, 0xF, [&](int i) { return v.v[i] * t; });
  const uint32_t n = Ftoi0(vt.v[3]);
  const bool unborn = SignOf(t);
  F4 pos;
  alu.Lanes(pos, 0xE, [&](int i) { return p.v[i] + vt.v[i]; });
  // The square of the age is used with no factor of one half: V.y = 3, fall = -1 and t = 2 move
  // the particle by 6 - 4 = 2.
  pos.v[1] = alu.Add(1, pos.v[1], alu.Mul(1, k.fall, t2));
  const F4 centre = Transform(alu, k.rows, 0, pos.v[0], 2, pos.v[2], 1, pos.v[1]);
  // Unborn and overaged particles reach this line too; the mask keeps their table reads within qw
  // 88..217.
  const uint32_t entry = n & 63;
  const VR_reg colour = LoadQw(mem, 88 + 2 * entry);
  const F4 e0 = alu.In(ToF4(colour)), e1 = alu.In(LoadF4(mem, 89 + 2 * entry));
  const F4 e2 = alu.In(LoadF4(mem, 90 + 2 * entry)), e3 = alu.In(LoadF4(mem, 91 + 2 * entry));
  // At vt.w = 2.25, n is 2, f is 0.25 and h is 0.75, so the offsets are 0.75 of qw 92..93 plus
  // 0.25 of qw 94..95.
  const float f = alu.Sub(3, vt.v[3], float(int32_t(n)));
  const float h = alu.Sub(3, kOne, f);
  const bool dead = SignOf(alu.Sub(3, k.oldest, vt.v[3]));
  F4 hi, lo, size, dhi, dlo, d;
  alu.Lanes(hi, 0xF, [&](int i) { return e2.v[i] * f; });
  alu.Lanes(lo, 0xF, [&](int i) { return e0.v[i] * h; });
  alu.Lanes(size, 0xF, [&](int i) { return std::fmaf(hi.v[i], kOne, lo.v[i]); });
  alu.Lanes(dhi, 0xC, [&](int i) { return e3.v[i] * f; });
  alu.Lanes(dlo, 0xC, [&](int i) { return e1.v[i] * h; });
  alu.Lanes(d, 0xC, [&](int i) { return std::fmaf(dhi.v[i], kOne, dlo.v[i]); });
  const bool behind = SignOf(alu.Sub(3, centre.v[3], k.near_w));
  const float q = alu.Div(kOne, centre.v[3]);
  alu.Lanes(size, 0xF, [&](int i) { return size.v[i] * k.ones.v[i]; });
  alu.Lanes(d, 0xC, [&](int i) { return d.v[i] * k.ones.v[i]; });
  // The last two lanes of size are a second xy offset. It separates ca from cc and cb from cd,
  // which makes the quad a parallelogram.
  const F4 o{{size.v[2], size.v[3], 0, 0}};
  F4 ca, cb, cc, cd;
  alu.Lanes(ca, 0xC, [&](int i) { return centre.v[i] + size.v[i]; });
  alu.Lanes(cd, 0xC, [&](int i) { return centre.v[i] + d.v[i]; });
  alu.Lanes(cc, 0xC, [&](int i) { return ca.v[i] + o.v[i]; });
  alu.Lanes(cb, 0xC, [&](int i) { return cd.v[i] - o.v[i]; });
  StoreQw(mem, vi5 + 1, colour);
  *q_kept = q;
  // A hidden particle still fills its four XYZ slots, with ADC set, because the packet's length is
  // fixed. The coordinates can stay unconverted floats as no triangle uses them.
  if (unborn || dead || behind) {
    const VR_reg flat = Words(FloatBits(ca.v[0]), FloatBits(ca.v[1]), FloatBits(centre.v[2]), kAdcOff);
    for (uint32_t slot : {2u, 4u, 6u, 8u}) StoreQw(mem, vi5 + slot, flat);
    return;
  }
  // The corners share the centre's q and z, so the quad faces the screen at one depth.
  const auto project = [&](const F4& corner, uint32_t adc) {
    F4 s;
    const float xyz[3] = {corner.v[0], corner.v[1], centre.v[2]};
    alu.Lanes(s, 0xE, [&](int i) { return xyz[i] * q; });
    uint32_t out[3];
    for (int i = 0; i < 3; ++i) out[i] = FloatBits(s.v[i]);
    // Only 16 bits of x and y reach the rasteriser. With the preamble's limits 70000.0 becomes
    // 65535 instead of wrapping to the far side; z is not clamped.
    for (int i = 0; i < 2; ++i) {
      out[i] = VuFloat::FpMin(VuFloat::FpMax(out[i], k.clamp_low), k.clamp_high);
    }
    return Words(Ftoi0(BitsFloat(out[0])), Ftoi0(BitsFloat(out[1])), Ftoi0(BitsFloat(out[2])), adc);
  };
  StoreQw(mem, vi5 + 0, k.uv_a);
  StoreQw(mem, vi5 + 2, project(ca, k.adc_a));
  StoreQw(mem, vi5 + 3, k.uv_b);
  StoreQw(mem, vi5 + 4, project(cb, k.adc_b));
  StoreQw(mem, vi5 + 5, k.uv_c);
  StoreQw(mem, vi5 + 6, project(cc, k.adc_c));
  StoreQw(mem, vi5 + 7, k.uv_d);
  StoreQw(mem, vi5 + 8, project(cd, k.adc_c));
}

template <Form kForm>
bool ParticleBody(const Vu1HleInput& in, QwPtr mem, Vu1HleOutput& out) {
  VuChopRoundGuard guard;
  out.regs = *in.initialRegs;
  VUregs& r = out.regs;
  // The previous pass left VI13 equal to VI14. Without this reset the first decrement would go
  // below the value the loop ends on.
  if (in.startPc == ZeroKick::kEndC) r.VI[13] = uint16_t(r.VI[14] + 4);
  Alu<kForm> alu;
  alu.mac = r.mac;
  alu.status = r.status;
  const ParticleRegs k = ReadParticleRegs<kForm>(r);
  const uint16_t vi4 = Low16(in.itop), vi14 = r.VI[14];
  uint16_t vi13 = r.VI[13];
  // The batch is one GIF tag, copied to the head of each packet, then two quadwords per particle:
  // 32 particles fill qw itop+1..itop+64.
  uint16_t vi3 = uint16_t(vi4 + 1);
  uint16_t vi2 = Low16(LoadWord(mem, vi13, 0));
  uint16_t vi5 = uint16_t(vi2 + 1);
  const VR_reg tag = LoadQw(mem, vi4);
  float q = r.Q;
  for (;;) {
    StoreQw(mem, vi2, tag);
    for (int j = 0; j < 8; ++j) {
      Particle(alu, mem, k, vi3, vi5, &q);
      vi3 = uint16_t(vi3 + 2);
      vi5 = uint16_t(vi5 + 9);
    }
    if (out.kicks.size() >= kMaxKicks) return false;
    if (!KickAt(mem, vi2, out)) return false;
    --vi13;
    vi2 = Low16(LoadWord(mem, vi13, 0));
    if (vi13 == vi14) break;
    vi5 = uint16_t(vi2 + 1);
  }
  r.VF[10] = tag;
  r.VI[2] = vi2;
  r.VI[3] = vi3;
  r.VI[4] = vi4;
  r.VI[5] = vi5;
  r.VI[8] = 8;
  r.VI[13] = vi13;
  r.Q = q;
  r.tpc = ZeroKick::kEndC;
  if constexpr (kForm == Form::kExact) {
    r.mac = alu.mac;
    r.status = alu.status;
  }
  return true;
}

bool HasInfinity(uint32_t word) { return ((word >> 23) & 0xFF) == 0xFF; }

// Any constant the particle program reads that is infinite or NaN.
bool ConstantsUnsafe(QwPtr mem) {
  for (uint32_t q = 79; q <= 82; ++q) {
    for (int lane = 0; lane < 4; ++lane) {
      if (HasInfinity(LoadWord(mem, q, lane))) return true;
    }
  }
  // The z lane is left out because the particle program does not compute with it.
  for (int lane : {0, 1, 3}) {
    if (HasInfinity(LoadWord(mem, 83, lane))) return true;
  }
  for (uint32_t q = 88; q <= 216; ++q) {
    for (int lane = 0; lane < 4; ++lane) {
      if (HasInfinity(LoadWord(mem, q, lane))) return true;
    }
  }
  // Table entry 63 blends towards qw 216 and 217, and only x and y of the latter take part.
  return HasInfinity(LoadWord(mem, 217, 0)) || HasInfinity(LoadWord(mem, 217, 1));
}

// Applies the register rule to the particles in the image itself, because the kPlain form loads
// them without normalising.
void CleanParticles(QwPtr mem, uint32_t base) {
  for (uint32_t q = base + 1; q <= base + 66; ++q) {
    for (int lane = 0; lane < 4; ++lane) {
      const uint32_t word = LoadWord(mem, q, lane);
      const uint32_t exponent = (word >> 23) & 0xFF;
      uint32_t clean = word;
      if (exponent == 0) clean = word & kSign;
      if (exponent == 0xFF) clean = (word & kSign) | kMaxFloatBits;
      if (clean != word) StoreWord(mem, q, lane, clean);
    }
  }
}

}  // namespace

// The three classes share the address 0x1720, so the caller has to name the one that is loaded.
// For other routines the false comes after the registers and the write were put in out.
bool ZeroKick::RunStub(const Vu1HleInput& in, Vu1HleOutput& out, int cls) {
  if (in.startPc != 0 || in.initialRegs == nullptr || in.dataMemory == nullptr) return false;
  VuChopRoundGuard guard;
  out.regs = *in.initialRegs;
  VUregs& r = out.regs;
  QwPtr mem = in.dataMemory;
  r.VI[14] = Low16(LoadWord(mem, 3, 0));
  r.VI[12] = 1;
  Vu1HleOutput::DataWrite write;
  // Setting qw 9.x to 1 is only reported; the image read here stays unchanged until the caller
  // applies the write.
  write.address = 0x90;
  write.bytes = {1, 0, 0, 0};
  out.dataWrites.push_back(std::move(write));
  r.VI[13] = Low16(LoadWord(mem, r.VI[14], 0));
  r.VI[15] = 10;
  // The list holds micro addresses divided by 8: 0x2E4 gives 0x1720 and a preamble, 0x12 gives
  // 0x90 and the idle stop.
  const uint32_t routine = uint32_t(r.VI[13]) * 8;
  if (routine == 0x90) {
    r.tpc = kIdleStop;
  } else if (routine == 0x1720 && cls == 0) {
    ClassAPreamble(mem, r);
  } else if (routine == 0x1720 && cls == 1) {
    ClassBPreamble(mem, r);
  } else if (routine == 0x1720 && cls == 2) {
    ClassCPreamble(in, mem, r);
  } else {
    return false;
  }
  out.resumable = true;
  return true;
}

bool ZeroKick::RunAContKicks(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out) {
  // The body writes its packets straight into mem and no write list is made, so mem has to be the
  // input's own image.
  if (mem == nullptr || mem != in.dataMemory || !ContinuationEntryOk(in, kStopA, 0)) return false;
  return DecalBody<Form::kKicks>(in, mem, out);
}

bool ZeroKick::RunACont(const Vu1HleInput& in, Vu1HleOutput& out) {
  if (in.dataMemory == nullptr || !ContinuationEntryOk(in, kStopA, 0)) return false;
  // Working on the copy leaves the input's image as the reference that EmitDataWrites compares
  // against.
  uint8_t* working = WorkingCopy(in);
  if (!DecalBody<Form::kExact>(in, working, out)) return false;
  out.resumable = true;
  if (in.emitDataWrites) EmitDataWrites(working, in, out);
  return true;
}

bool ZeroKick::RunCCont(const Vu1HleInput& in, Vu1HleOutput& out) {
  if (in.dataMemory == nullptr || !ContinuationEntryOk(in, kStopC, kEndC)) return false;
  uint8_t* working = WorkingCopy(in);
  if (!ParticleBody<Form::kExact>(in, working, out)) return false;
  out.resumable = true;
  if (in.emitDataWrites) EmitDataWrites(working, in, out);
  return true;
}

bool ZeroKick::RunCContKicks(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out) {
  if (mem == nullptr || mem != in.dataMemory || !ContinuationEntryOk(in, kStopC, kEndC)) return false;
  return ParticleBody<Form::kKicks>(in, mem, out);
}

bool ZeroKick::RunCContKicksUnclamped(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out,
                                      bool* unclamped) {
  if (unclamped != nullptr) *unclamped = false;
  if (mem == nullptr || mem != in.dataMemory) return false;
  // Plain host floats have no clamp for an infinite or NaN constant, so such an image goes through
  // the clamped form and unclamped stays false.
  if (ConstantsUnsafe(mem)) return RunCContKicks(in, mem, out);
  // This has to last through ParticleBody: denormal constants and results then count as zero
  // without the step in In.
  FlushToZeroScope flush;
  // This changes the caller's particles in place, and the cleaned words remain there after the
  // call.
  CleanParticles(mem, Low16(in.itop));
  if (unclamped != nullptr) *unclamped = true;
  if (!ContinuationEntryOk(in, kStopC, kEndC)) return false;
  return ParticleBody<Form::kPlain>(in, mem, out);
}

}  // namespace title
