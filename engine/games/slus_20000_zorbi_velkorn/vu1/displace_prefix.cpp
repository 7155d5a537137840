/*
 * Adds a scaled displacement to each vertex position of a batch, on a working copy of VU1 data
 * memory. Both entry points run Start to check the header and load the registers, loop with Lanes
 * doing the arithmetic and Next advancing, and end in Finish, the one place that writes the
 * output. Run carries memory, registers and addresses between these steps.
 */
#include "engine/games/slus_20000_zorbi_velkorn/vu1/displace_prefix.h"

namespace title {
namespace {

using orvo::vu::VuChopRoundGuard;
using namespace vu1lib;

constexpr int kSafetyVertices = 4096;
constexpr uint8_t kXyzw = 0xF, kXyz = 0xE;

VR_reg Itof0(const VR_reg& r) {
  VR_reg f;
  for (int j = 0; j < 4; ++j) f.u[j] = FloatBits(float(int32_t(r.u[j])));
  return f;
}

// The routine's state: the working copy, the registers and the flags they end with.
struct Run {
  QwPtr mem;
  VUregs regs;
  uint32_t batch = 0, end = 0, vertex = 0, delta = 0;
  float scale[4] = {};  // VF8

  // Lanes of a op b in `mask`, each result normalised; the raw results set MAC and status.
  template <typename Op>
  VR_reg Lanes(const VR_reg& a, const float (&b)[4], uint8_t mask, Op op, VR_reg keep) {
    uint32_t raw[4] = {};
    for (int j = 0; j < 4; ++j) {
      if (!orvo::vu::VuFloat::InMask(mask, j)) continue;
      const float r = op(BitsFloat(N(a.u[j])), N(b[j]));
      // The flags need the result before normalising, since N may replace the value that shows an
      // overflow or underflow.
      raw[j] = FloatBits(r);
      keep.u[j] = N(raw[j]);
    }
    PushMac(regs.mac, regs.status, raw, mask);
    return keep;
  }
};

float Mul(float a, float b) {
  // The volatile store rounds the product to a float by itself, so it cannot be fused with a later
  // addition.
  volatile float r = a * b;
  return r;
}
float Sum(float a, float b) {
  volatile float r = a + b;
  return r;
}

// The common set-up; false declines.
bool Start(Run& r, const Vu1HleInput& in, bool integer_form) {
  if (in.initialRegs == nullptr) return false;
  r.mem = WorkingCopy(in);
  r.regs = *in.initialRegs;
  if (integer_form) r.regs.VI[13] = uint16_t(in.itop & 0xFFFF);
  r.batch = r.regs.VI[13];
  const uint32_t c = LoadWord(r.mem, r.batch + 1, 0);
  // The loops stop on equality and step by 4, so another count would step past the end. Batch
  // 0x100 with c = 12 ends at 0x10F, after vertices 0x103, 0x107 and 0x10B.
  if ((c & 3) != 0 || (c & 0xFFFF) == 0) return false;
  r.end = (r.batch + 3 + c) & 0xFFFF;
  r.regs.VI[10] = uint16_t(r.end);
  r.regs.VF[11].u[0] = LoadWord(r.mem, r.batch + 2, 0);
  r.regs.VF[11].u[1] = LoadWord(r.mem, r.batch + 2, 1);
  const VR_reg ring = LoadQw(r.mem, 7);
  const VR_reg scale = LoadQw(r.mem, ring.u[0]);
  r.regs.VF[8] = scale;
  for (int j = 0; j < 4; ++j) r.scale[j] = BitsFloat(scale.u[j]);
  // Rotates the ring (x, y, z, w) to (y, z, w, x), so the next run takes its scale and
  // displacements from the next address; this run keeps using the old x.
  r.regs.VF[7] = VR_reg{{ring.u[1], ring.u[2], ring.u[3], ring.u[0]}};
  StoreQw(r.mem, 7, r.regs.VF[7]);
  r.vertex = (r.batch + 3) & 0xFFFF;
  r.delta = (ring.u[0] + 1) & 0xFFFF;
  return true;
}

// e.xyz = (d.xyz x VF8.xyz) x VF8.w; VF9 = (e, ITOF0(d.w)).
VR_reg Displacement(Run& r, const VR_reg& d) {
  VR_reg e = r.Lanes(d, r.scale, kXyz, Mul, d);
  const float w[4] = {r.scale[3], r.scale[3], r.scale[3], r.scale[3]};
  e = r.Lanes(e, w, kXyz, Mul, e);
  r.regs.VF[9] = VR_reg{{e.u[0], e.u[1], e.u[2], d.u[3]}};
  return e;
}

bool Finish(Run& r, const Vu1HleInput& in, Vu1HleOutput& out, uint32_t stop) {
  r.regs.VI[9] = uint16_t(r.vertex);
  r.regs.VI[12] = uint16_t(r.delta);
  r.regs.tpc = stop;
  out.regs = r.regs;
  out.resumable = true;
  EmitDataWrites(r.mem, in, out);
  return true;
}

// Advances to the next vertex; false when the safety count runs out before the end.
bool Next(Run& r, int& left) {
  r.vertex = (r.vertex + 4) & 0xFFFF;
  r.delta = (r.delta + 1) & 0xFFFF;
  // The end test comes first, so a batch of exactly 4,096 vertices still finishes.
  return r.vertex == r.end || --left > 0;
}

}  // namespace

bool DisplacePrefix::RunDisplaceInt(const Vu1HleInput& in, Vu1HleOutput& out) {
  VuChopRoundGuard guard;
  Run r;
  if (!Start(r, in, true)) return false;
  const float sx[4] = {BitsFloat(r.regs.VF[11].u[0]), BitsFloat(r.regs.VF[11].u[0]),
                       BitsFloat(r.regs.VF[11].u[0]), BitsFloat(r.regs.VF[11].u[0])};
  const float sy[4] = {BitsFloat(r.regs.VF[11].u[1]), BitsFloat(r.regs.VF[11].u[1]),
                       BitsFloat(r.regs.VF[11].u[1]), BitsFloat(r.regs.VF[11].u[1])};
  int left = kSafetyVertices;
  while (r.vertex != r.end) {
    const VR_reg p = Itof0(LoadQw(r.mem, r.vertex));
    const VR_reg s = Itof0(LoadQw(r.mem, r.vertex + 1));
    const VR_reg d = Itof0(LoadQw(r.mem, r.delta));
    // Each Lanes call updates MAC and status, so the order of these calls decides the flags the
    // run ends with.
    VR_reg pos = r.Lanes(p, sx, kXyzw, Mul, p);
    const VR_reg second = r.Lanes(s, sy, kXyzw, Mul, s);
    const VR_reg e = Displacement(r, d);
    const float add[4] = {BitsFloat(pos.u[0]), BitsFloat(pos.u[1]), BitsFloat(pos.u[2]), 0};
    // Passing pos as the kept value preserves its w, because the mask covers x, y and z alone.
    pos = r.Lanes(e, add, kXyz, Sum, pos);
    StoreQw(r.mem, r.vertex, pos);
    StoreQw(r.mem, r.vertex + 1, second);
    r.regs.VF[5] = pos;
    r.regs.VF[6] = second;
    if (!Next(r, left)) return false;
  }
  return Finish(r, in, out, kIntStop);
}

bool DisplacePrefix::RunDisplaceFloat(const Vu1HleInput& in, Vu1HleOutput& out) {
  VuChopRoundGuard guard;
  Run r;
  if (!Start(r, in, false)) return false;
  int left = kSafetyVertices;
  while (r.vertex != r.end) {
    VR_reg pos = LoadQw(r.mem, r.vertex);
    const VR_reg d = Itof0(LoadQw(r.mem, r.delta));
    const VR_reg e = Displacement(r, d);
    const float add[4] = {BitsFloat(pos.u[0]), BitsFloat(pos.u[1]), BitsFloat(pos.u[2]), 0};
    pos = r.Lanes(e, add, kXyz, Sum, pos);
    StoreQw(r.mem, r.vertex, pos);
    r.regs.VF[5] = pos;
    if (!Next(r, left)) return false;
  }
  return Finish(r, in, out, kFloatStop);
}

}  // namespace title
