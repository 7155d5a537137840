#pragma once
// The interface of the host forms of the game's VU1 micro programs (program ports): a port gets a
// snapshot of the unit (its 16 KiB data memory and its registers) and returns what the program
// would have produced: the GIF packets it kicks, the data memory it changed, its final registers
// and the micro address where it stopped. `vu1lib` holds the steps the ports share: the
// vector-unit arithmetic steps, MAC and status bookkeeping, the division into Q, the packet kick
// and the per-thread working copy of data memory with its write list.
//
// Data memory addresses are quadword numbers and wrap modulo 1,024; a port never reads or writes
// outside the image it is given, whatever the image holds. Ports keep no state between calls but
// the calling thread's working copy, so they may run on several threads at once.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/vu/vu_regs.h"

namespace title {

using orvo::vu::VR_reg;
using orvo::vu::VUregs;

inline constexpr uint32_t kVu1DataBytes = 16384;
inline constexpr uint32_t kVu1Quadwords = 1024;

// The base of a data memory image (byte 0 of its 16 KiB).
using QwPtr = uint8_t*;

struct Vu1HleInput {
  uint64_t unit = 0;                   // not read; callers store 0
  uint8_t* dataMemory = nullptr;       // the caller's 16 KiB image
  uint32_t startPc = 0;                // 0: the program's entry; else a stop point of a pass
  uint32_t itop = 0;                   // VIF ITOP: the low 16 bits are the batch's base quadword
  uint32_t top = 0;                    // VIF TOP: not read
  uint32_t flags = 0;                  // not read
  uint64_t cycles = 0;                 // not read
  const VUregs* initialRegs = nullptr; // the registers at startPc
  uint64_t programHash = 0;            // the loaded micro program's hash (skinned strips only)
  const void* loadedPrograms = nullptr;
  bool emitDataWrites = false;         // report the changed quadwords of the working copy
};

struct Vu1HleOutput {
  struct DataWrite {
    uint32_t address = 0;        // byte offset, a multiple of 16
    std::vector<uint8_t> bytes;  // whole quadwords from there on
  };
  std::vector<std::vector<uint8_t>> kicks;  // one GIF tag and its data per XGKICK, in order
  std::vector<DataWrite> dataWrites;
  bool resumable = false;  // stopped where a continuation may start (flags kept exactly)
  VUregs regs{};           // the registers at the stop; regs.tpc is the stop point
};

namespace vu1lib {

struct V4 {
  float x = 0, y = 0, z = 0, w = 0;
  float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// Byte offset of quadword q. The memory and register steps below are inline: a program's every
// operand goes through them.
inline uint32_t QwOffset(uint32_t q) { return (q * 16) & 0x3FF0; }
inline uint32_t LoadWord(QwPtr mem, uint32_t q, int lane) {
  uint32_t w;
  std::memcpy(&w, mem + QwOffset(q) + 4 * lane, 4);
  return w;
}
inline void StoreWord(QwPtr mem, uint32_t q, int lane, uint32_t value) {
  std::memcpy(mem + QwOffset(q) + 4 * lane, &value, 4);
}
inline VR_reg LoadQw(QwPtr mem, uint32_t q) {
  VR_reg r;
  std::memcpy(r.u, mem + QwOffset(q), 16);
  return r;
}
inline void StoreQw(QwPtr mem, uint32_t q, const VR_reg& value) { std::memcpy(mem + QwOffset(q), value.u, 16); }
inline V4 LoadV4(QwPtr mem, uint32_t q) {
  V4 v;
  std::memcpy(&v, mem + QwOffset(q), 16);
  return v;
}

// The register rule: an exponent field of 0 reads as the zero of its sign, 255 as the largest
// float of its sign.
inline uint32_t N(uint32_t bits) { return orvo::vu::VuFloat::Normalize(bits); }
inline float N(float value) { return VuNormalize(value); }
// N(value) to a signed integer toward zero; a magnitude of 2^31 or more saturates by its sign.
inline uint32_t Ftoi0(float value) {
  const float v = N(value);
  const uint32_t bits = FloatBits(v);
  if (((bits >> 23) & 0xFF) >= 158) return (bits & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
  return uint32_t(int32_t(v));
}

// Transforms (x, y, z, 1) by the rows c0..c3 in the two orders the programs use.
V4 XformEmit(const V4& c0, const V4& c1, const V4& c2, const V4& c3, float x, float y, float z);
V4 XformClip(const V4& c0, const V4& c1, const V4& c2, const V4& c3, float x, float y, float z);
V4 GuardScale(const V4& a, const V4& b);
// 0x20 (the z lane's MAC sign bit) when the z of a x b is negative.
uint32_t CrossZSign(const V4& a, const V4& b);
V4 CrossXYZ(const V4& a, const V4& b);
uint32_t Rsq(uint32_t n, const V4& v);
// Quadword 1 becomes (y, z, w, x) of its old lanes.
void RotateQw1(QwPtr mem);

// One XGKICK of the GIF tag at quadword q: appends the tag and the body the tag describes (its
// bytes wrapping round the image). False, nothing appended, for a body above 0x3FF0 bytes.
[[nodiscard]] bool KickAt(QwPtr mem, uint32_t q, Vu1HleOutput& out);

// mac = flags; the four live status flags replaced from it, their sticky copies accumulated.
void ApplyMac(uint16_t& mac, uint16_t& status, uint32_t flags);
// The MAC word of the raw results in mask (bit 8 x .. 1 w), applied as ApplyMac; returns it.
uint16_t PushMac(uint16_t& mac, uint16_t& status, const uint32_t lanes[4], uint8_t mask);
// The unit's DIV into Q: a zero divisor gives the largest float with the signs' exclusive-or and
// the divide-by-zero flag (0/0: the invalid flag); the flags' sticky copies are kept.
float DivQ(uint16_t& status, uint32_t numerator, uint32_t denominator);

// The thread's 16 KiB working copy, filled from the input's image.
uint8_t* WorkingCopy(const Vu1HleInput& in);
// One write per run of changed quadwords of `working` against the input's image, ascending.
void EmitDataWrites(const uint8_t* working, const Vu1HleInput& in, Vu1HleOutput& out);
// Copies each write that lies inside the 16 KiB image into it (what the callers do between the
// passes of a program).
void ApplyDataWrites(const Vu1HleOutput& out, uint8_t* image);

}  // namespace vu1lib
}  // namespace title
