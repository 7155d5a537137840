/*
 * Float helpers bring operands and results under the register rule at each step, so infinities,
 * NaNs and denormals do not travel onwards. A port takes its image from WorkingCopy, changes it in
 * place, copies packets out with KickAt and at the end turns the differences into a write list
 * with EmitDataWrites. ApplyDataWrites replays such a list on an image.
 */
#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"

namespace title::vu1lib {

using orvo::bytes::Load32;
using orvo::bytes::Store32;
using orvo::vu::VuFloat;

namespace {

float Fused(float a, float b, float c) { return N(std::fmaf(N(a), N(b), N(c))); }
float Mul(float a, float b) {
  // The volatile makes the product a run-time operation of its own, so it follows the current
  // rounding mode and is not fused with a later addition.
  volatile float r = N(a) * N(b);
  return N(r);
}

}  // namespace

// Each fused step rounds, so this y, z, x order and the x, y, z order of XformClip can differ in
// the last bits; the two are not interchangeable.
V4 XformEmit(const V4& c0, const V4& c1, const V4& c2, const V4& c3, float x, float y, float z) {
  float r[4];
  for (int i = 0; i < 4; ++i) {
    float t = N(c3[i]);
    t = N(std::fmaf(N(c1[i]), y, t));
    t = N(std::fmaf(N(c2[i]), z, t));
    r[i] = N(std::fmaf(N(c0[i]), x, t));
  }
  return {r[0], r[1], r[2], r[3]};
}

V4 XformClip(const V4& c0, const V4& c1, const V4& c2, const V4& c3, float x, float y, float z) {
  float r[4];
  for (int i = 0; i < 4; ++i) {
    float t = N(c3[i]);
    t = N(std::fmaf(N(c0[i]), x, t));
    t = N(std::fmaf(N(c1[i]), y, t));
    r[i] = N(std::fmaf(N(c2[i]), z, t));
  }
  return {r[0], r[1], r[2], r[3]};
}

V4 GuardScale(const V4& a, const V4& b) {
  return {Mul(a.x, b.x), Mul(a.y, b.y), Mul(a.z, b.z), Mul(a.w, b.w)};
}

uint32_t CrossZSign(const V4& a, const V4& b) {
  // Works out a.x * b.y - b.x * a.y. For a = (1, 0) and b = (0, 1) that is 1 and returns 0; with
  // the two swapped it is -1 and returns 0x20.
  const float t = Mul(a.x, b.y);
  const float r = Fused(-N(b.x), N(a.y), t);
  return (FloatBits(r) & 0x80000000u) ? 0x20 : 0;
}

V4 CrossXYZ(const V4& a, const V4& b) {
  V4 r;
  r.x = Fused(-N(b.y), N(a.z), Mul(a.y, b.z));
  r.y = Fused(-N(b.z), N(a.x), Mul(a.z, b.x));
  r.z = Fused(-N(b.x), N(a.y), Mul(a.x, b.y));
  r.w = 0.0f;
  return r;
}

// Gives n * v.w + v.x cut to an integer, with n read as signed: n = 3, w = 2 and x = 10 give 16.
uint32_t Rsq(uint32_t n, const V4& v) {
  const float f = N(float(int32_t(n)));
  volatile float p = N(f * N(v.w));
  volatile float s = N(p) + N(v.x);
  return Ftoi0(s);
}

void RotateQw1(QwPtr mem) {
  const VR_reg old = LoadQw(mem, 1);
  StoreQw(mem, 1, VR_reg{{old.u[1], old.u[2], old.u[3], old.u[0]}});
}

bool KickAt(QwPtr mem, uint32_t q, Vu1HleOutput& out) {
  const uint32_t o = QwOffset(q);
  const uint32_t word0 = Load32(mem + o), word1 = Load32(mem + o + 4);
  const uint32_t nloop = word0 & 0x7FFF;
  const uint32_t flg = (word1 >> 26) & 3;
  uint32_t nreg = word1 >> 28;
  if (nreg == 0) nreg = 16;
  uint32_t body = 0;
  if (flg == 0) {
    body = nreg * nloop * 16;
  } else if (flg == 1) {
    // Eight bytes per register, rounded up to a whole quadword: 3 registers make 24 bytes and a
    // body of 32, while 2 make 16 and stay at 16.
    body = (nreg * nloop * 8 + 8) & 0xFFFFF0;
  } else {
    body = nloop * 16;
  }
  if (body > 0x3FF0) return false;
  std::vector<uint8_t> packet(body + 16);
  // A packet past the image's end goes on from its start; at most 16 KiB long, it wraps once.
  const size_t head = std::min<size_t>(packet.size(), kVu1DataBytes - o);
  std::memcpy(packet.data(), mem + o, head);
  std::memcpy(packet.data() + head, mem, packet.size() - head);
  out.kicks.push_back(std::move(packet));
  return true;
}

void ApplyMac(uint16_t& mac, uint16_t& status, uint32_t flags) {
  mac = uint16_t(flags);
  uint16_t zsuo = 0;
  for (int group = 0; group < 4; ++group) {
    // Any lane set in a group of four sets that group's one status bit: flags of 0x0020 give zsuo
    // = 2, which adds 0x82 to status, live bit 1 and sticky bit 7.
    if (mac & (0xF << (4 * group))) zsuo |= uint16_t(1 << group);
  }
  status = uint16_t((status & 0x0FF0) | zsuo | (zsuo << 6));
}

uint16_t PushMac(uint16_t& mac, uint16_t& status, const uint32_t lanes[4], uint8_t mask) {
  ApplyMac(mac, status, VuFloat::PackMacBits(lanes, mask));
  return mac;
}

float DivQ(uint16_t& status, uint32_t numerator, uint32_t denominator) {
  const uint32_t a = N(numerator), b = N(denominator);
  uint16_t bits = 0;
  float q;
  // A denormal divisor has already become zero through N and takes this branch too.
  if ((b & 0x7FFFFFFFu) == 0) {
    q = BitsFloat(((a ^ b) & 0x80000000u) | kMaxFloatBits);
    bits = (a & 0x7FFFFFFFu) == 0 ? 0x0410 : 0x0820;
  } else {
    volatile float r = BitsFloat(a) / BitsFloat(b);
    q = N(float(r));
  }
  status = uint16_t((status & 0x0FCF) | bits);
  return q;
}

// The next call on the same thread overwrites this buffer, so its results must be taken out first.
uint8_t* WorkingCopy(const Vu1HleInput& in) {
  thread_local std::vector<uint8_t> s_mem;
  if (s_mem.size() != kVu1DataBytes) s_mem.assign(kVu1DataBytes, 0);
  if (in.dataMemory != nullptr) std::memcpy(s_mem.data(), in.dataMemory, kVu1DataBytes);
  return s_mem.data();
}

void EmitDataWrites(const uint8_t* working, const Vu1HleInput& in, Vu1HleOutput& out) {
  if (working == nullptr || in.dataMemory == nullptr) return;
  const auto differs = [&](uint32_t i) {
    return std::memcmp(working + i * 16, in.dataMemory + i * 16, 16) != 0;
  };
  for (uint32_t i = 0; i < kVu1Quadwords; ++i) {
    if (!differs(i)) continue;
    uint32_t j = i + 1;
    while (j < kVu1Quadwords && differs(j)) ++j;
    Vu1HleOutput::DataWrite write;
    write.address = i * 16;
    write.bytes.assign(working + i * 16, working + j * 16);
    out.dataWrites.push_back(std::move(write));
    // Quadword j is known to be unchanged or past the end, so the loop's ++i may step over it.
    i = j;
  }
}

void ApplyDataWrites(const Vu1HleOutput& out, uint8_t* image) {
  for (const Vu1HleOutput::DataWrite& write : out.dataWrites) {
    if (uint64_t(write.address) + write.bytes.size() > kVu1DataBytes) continue;
    std::memcpy(image + write.address, write.bytes.data(), write.bytes.size());
  }
}

}  // namespace title::vu1lib
