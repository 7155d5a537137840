/*
 * Takes arguments from the guest's a0 to a2, checks them against RAM and the protected band, does
 * the work with the host's memory functions and then fills in the result and scratch registers.
 * The checks come before the first write, so a false return leaves RAM and registers as they were.
 * Much of the code is the register part: its branches follow alignment, length and overlap, which
 * decide the registers that change. DynInterp::Trip stands apart: it records a jump address and
 * parks the thread.
 */
#include "engine/ee/kernel/guest_libc.h"

#include <atomic>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/ee/kernel/guest_park.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/ringlog.h"
#include "engine/ee/tick_profile.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;

// Multiplying a byte by kOnes copies it into all eight bytes; kHighs picks the top bit of each
// byte.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr uint64_t kAllBits = ~0ull;

std::atomic<uint64_t> g_band_lo{0};
std::atomic<uint64_t> g_band_hi{0};
std::atomic<uint32_t> g_trips{0};
std::atomic<uint32_t> g_last_trip{0};

// The bound RAM, or null (nothing bound: every routine declines).
uint8_t* Ram() {
  // The size must equal kRamSize exactly, because the range checks compare with that constant and
  // not with the real buffer.
  FastMem* mem = RecompAbi::Memory();
  return mem != nullptr && mem->ram != nullptr && mem->ram->size() == Libc::kRamSize ? mem->ram->begin() : nullptr;
}

bool Destination(uint64_t address, uint64_t length) {
  return Libc::RangeInRam(address, length) && !Libc::OverlapsProtected(address, length);
}

// Per byte b: ((b - 1) AND NOT b) as an 8-bit value (0xFF for a zero byte).
uint64_t ByteMask(uint64_t w) {
  // Working byte by byte keeps a borrow from reaching the next byte. A nonzero byte may leave low
  // bits (0x02 gives 0x01) but never the top one, so masking with kHighs marks exactly the zero
  // bytes.
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) {
    const uint8_t b = uint8_t(w >> (8 * i));
    m |= uint64_t(uint8_t((b - 1) & ~b)) << (8 * i);
  }
  return m;
}

// m0 and m1 are the raw masks of the low and high 8 bytes of a 16-byte block; z0 and z1 keep just
// their zero-byte marks. The raw m1 is needed too, as Strlen stores it in a register.
struct BlockScan {
  uint64_t m0, m1, z0, z1;
};

BlockScan Scan(const uint8_t* ram, uint64_t offset) {
  BlockScan s;
  s.m0 = ByteMask(orvo::bytes::Load64(ram + offset));
  s.m1 = ByteMask(orvo::bytes::Load64(ram + offset + 8));
  s.z0 = s.m0 & kHighs;
  s.z1 = s.m1 & kHighs;
  return s;
}

}  // namespace

void Libc::SetProtectedBand(uint64_t lo, uint64_t hi) {
  g_band_lo.store(lo);
  g_band_hi.store(hi);
}

bool Libc::RangeInRam(uint64_t address, uint64_t length) {
  // Both values are bounded before they are added, so the sum cannot wrap. Address 0x1FFFFF0 with
  // length 0x10 just fits; length 0x11 does not.
  return address < kRamSize && length < kRamSize && address + length <= kRamSize;
}

bool Libc::OverlapsProtected(uint64_t address, uint64_t length) {
  const uint64_t lo = g_band_lo.load();
  const uint64_t hi = g_band_hi.load();
  // Ranges are half-open: with a band of 0x1000 to 0x2000, a 0x10-byte write at 0xFF0 ends at the
  // band and does not touch it.
  return hi > address && hi > lo && address + length > lo;
}

bool Libc::Memcpy(EmotionEngineState& state) {
  TickProfile::Mark();
  uint8_t* ram = Ram();
  const uint64_t dst = state.Lo64(S::kA0);
  const uint64_t src = state.Lo64(S::kA1);
  const uint64_t n = state.Lo64(S::kA2);
  if (ram == nullptr || !Destination(dst, n) || !RangeInRam(src, n)) return false;
  if (n != 0) std::memmove(ram + dst, ram + src, n);
  state.SetLo64(S::kV0, dst);
  return true;
}

bool Libc::Memmove(EmotionEngineState& state) {
  uint8_t* ram = Ram();
  const uint64_t dst = state.Lo64(S::kA0);
  const uint64_t src = state.Lo64(S::kA1);
  const uint64_t n = state.Lo64(S::kA2);
  if (ram == nullptr || !Destination(dst, n) || !RangeInRam(src, n)) return false;
  // The destination starts inside the source, as with src 0x1000, dst 0x1008 and n 0x20. Here v1
  // ends at dst and a3 at src + n, unlike the cases below, where v1 ends at dst + n.
  if (src < dst && dst < src + n) {
    std::memmove(ram + dst, ram + src, n);
    state.SetLo64(S::kV0, dst);
    state.SetLo64(S::kV1, dst);
    state.SetLo64(S::kA0, kAllBits);
    state.SetLo64(S::kA1, src);
    state.SetLo64(S::kA2, kAllBits);
    state.SetLo64(S::kA3, src + n);
    state.SetLo64(S::kT0, dst);
    return true;
  }
  if (((src | dst) & 15) == 0 && n > 31) {
    // The last 32-byte block of the source, as the guest routine's final loads leave it.
    const uint32_t last = uint32_t(src) + ((uint32_t(n) - 32u) & 0xFFFFFFE0u);
    // Both loads must precede the move, which may overwrite the source when dst lies just below
    // it. For src 0x1000 and n 100 the block starts at 0x1040, so the words come from 0x1048 and
    // 0x1058.
    state.SetHi64(S::kV1, orvo::bytes::Load64(ram + last + 8));
    state.SetHi64(S::kV0, orvo::bytes::Load64(ram + last + 24));
    std::memmove(ram + dst, ram + src, n);
    state.SetLo64(S::kV0, dst);
    state.SetLo64(S::kV1, dst + n);
    state.SetLo64(S::kA0, kAllBits);
    state.SetLo64(S::kA1, src + n);
    state.SetLo64(S::kA2, kAllBits);
    state.SetLo64(S::kA3, dst + (n & 0xFFFFFFF8u));
    state.SetLo64(S::kT0, dst);
    return true;
  }
  if (n != 0) {
    std::memmove(ram + dst, ram + src, n);
    state.SetLo64(S::kA1, src + n);
  }
  state.SetLo64(S::kV0, dst);
  state.SetLo64(S::kV1, dst + n);
  state.SetLo64(S::kA0, kAllBits);
  state.SetLo64(S::kA2, kAllBits);
  state.SetLo64(S::kT0, dst);
  // Otherwise a3 keeps the value it had on entry; likewise a1 above when n is 0.
  if (src < dst) state.SetLo64(S::kA3, src + n);
  return true;
}

bool Libc::Memset(EmotionEngineState& state) {
  TickProfile::Mark();
  uint8_t* ram = Ram();
  const uint64_t dst = state.Lo64(S::kA0);
  const uint8_t fill = uint8_t(state.Lo64(S::kA1));
  const uint64_t n = state.Lo64(S::kA2);
  if (ram == nullptr || !Destination(dst, n)) return false;
  std::memset(ram + dst, fill, n);
  state.SetLo64(S::kV0, dst);
  if (n <= 7 || (dst & 15) != 0) {
    state.SetLo64(S::kV1, dst + n);
    state.SetLo64(S::kA2, kAllBits);
    if (n > 7) state.SetLo64(S::kA3, dst);
    return true;
  }
  // Read before the upper half of t0 is overwritten below. The multiplication further down repeats
  // it four times: 0x1234 becomes 0x1234123412341234.
  const uint64_t h = uint16_t(state.Hi64(S::kT0));
  if (n <= 31) {
    // Two copies of the byte are enough for this length: fill 0xAB gives 0xABAB, while the longer
    // case fills all 16 bytes of t0.
    state.SetLo64(S::kT0, uint64_t(fill) * 0x101);
  } else {
    state.SetLo64(S::kT0, uint64_t(fill) * kOnes);
    state.SetHi64(S::kT0, uint64_t(fill) * kOnes);
  }
  state.SetLo64(S::kV1, dst + n);
  state.SetHi64(S::kV1, h * 0x0001000100010001ull);
  state.SetLo64(S::kA2, kAllBits);
  state.SetLo64(S::kA3, dst + (n & 0xFFFFFFF8u));
  state.SetLo64(S::kT1, fill);
  state.SetLo64(S::kT2, n < 32 ? 1 : 0);
  return true;
}

bool Libc::Strlen(EmotionEngineState& state) {
  TickProfile::Mark();
  const uint8_t* ram = Ram();
  const uint64_t s = state.Lo64(S::kA0);
  if (ram == nullptr || s >= kRamSize) return false;
  // The search stops at the end of RAM, and a string with no terminator before it is declined.
  const void* zero = std::memchr(ram + s, 0, kRamSize - s);
  if (zero == nullptr) return false;
  const uint32_t len = uint32_t(static_cast<const uint8_t*>(zero) - (ram + s));
  // The guest routine reads in blocks past the terminator: 32 bytes of RAM must follow it.
  if (s + len + 32 > kRamSize) return false;
  const uint32_t end = uint32_t(s + len);
  if ((s & 7) != 0) {
    state.SetLo64(S::kV0, len);
    state.SetLo64(S::kA0, end);
    state.SetLo64(S::kA3, s);
    return true;
  }
  if ((s & 15) != 0) {
    const uint64_t w = orvo::bytes::Load64(ram + s);
    state.SetLo64(S::kA3, s);
    state.SetLo64(S::kV0, len);
    state.SetLo64(S::kA0, end);
    // Nonzero exactly when w holds a zero byte, meaning the string ends in its first 8 bytes. A
    // borrow can also mark a 0x01 above the zero, which does not alter the yes-or-no answer.
    if (((w - kOnes) & ~w & kHighs) != 0) {
      state.SetLo64(S::kV1, ~w);
      state.SetLo64(S::kA1, s);
    } else {
      // The 8-byte word holding the terminator: s 0x1008 with length 13 ends at 0x1015, so e is
      // 0x1010.
      const uint32_t e = end & 0xFFFFFFF8u;
      state.SetLo64(S::kV1, ~orvo::bytes::Load64(ram + e));
      state.SetLo64(S::kA1, e);
      state.SetLo64(S::kA2, kOnes);
    }
    return true;
  }
  if (len <= 15) {
    const BlockScan b = Scan(ram, s);
    state.SetLo64(S::kV0, len);
    state.SetHi64(S::kV0, b.z1);
    state.SetLo64(S::kV1, b.z1);
    state.SetHi64(S::kV1, kOnes);
    state.SetLo64(S::kA0, end);
    state.SetLo64(S::kA1, s);
    state.SetLo64(S::kA2, b.z0 | b.z1);
  } else {
    // The upper half of a2 as the caller left it; it is passed on to the upper half of v1.
    const uint64_t k = state.Hi64(S::kA2);
    const uint32_t block = end & 0xFFFFFFF0u;
    const BlockScan b = Scan(ram, block);
    state.SetLo64(S::kV0, len);
    state.SetHi64(S::kV0, b.m1);
    state.SetLo64(S::kV1, b.z0 | b.z1);
    state.SetHi64(S::kV1, k);
    state.SetLo64(S::kA0, end);
    state.SetHi64(S::kA0, b.z1);
    state.SetLo64(S::kA1, block);
    state.SetLo64(S::kA2, 0);
  }
  state.SetLo64(S::kA3, s);
  state.SetLo64(S::kT0, kOnes);
  state.SetHi64(S::kT0, kOnes);
  state.SetLo64(S::kT1, kHighs);
  state.SetHi64(S::kT1, kHighs);
  return true;
}

void DynInterp::Trip(uint32_t address, EmotionEngineState& state) {
  g_trips.fetch_add(1);
  g_last_trip.store(address);
  ringlog::RingLog::EmitV(ringlog::kEe, ringlog::kIndirectJump, address, state.Low(S::kRa));
  // Everything is recorded before Forever, since nothing after that call runs.
  state.pc = address;
  GuestPark::Forever("unrecompiled_pc", address, nullptr);
}

uint32_t DynInterp::TripCount() { return g_trips.load(); }
uint32_t DynInterp::LastPc() { return g_last_trip.load(); }

}  // namespace orvo::ee
