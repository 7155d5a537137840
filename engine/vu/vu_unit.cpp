/*
 * Builds a vector unit, moves bytes in and out of its two memories, and copies its state to and
 * from a flat record. Running micro code is left to the tier dispatcher, which gets the unit by
 * reference and so works on this same state. Changes to micro memory made here advance the micro
 * epoch in the run state. The last part computes a known sine and cosine micro routine with host
 * arithmetic: TryExecute acts only after Matches has compared micro memory with a signature stored
 * earlier.
 */
#include "engine/vu/vu_unit.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"

namespace orvo::vu {
namespace {

constexpr uint32_t kOne = 0x3F800000;  // 1.0f

// Offsets of the case record.
constexpr size_t kRegsAt = 0x10, kMicroAt = 0x270, kDataAt = 0x4270, kTopAt = 0x8270, kItopAt = 0x8278;
constexpr size_t kQPendingAt = 0x8280, kPPendingAt = 0x8281, kQDueAt = 0x8288, kQValueAt = 0x8290;
constexpr size_t kQStatusAt = 0x8294, kPDueAt = 0x8298, kPValueAt = 0x82A0, kCyclesAt = 0x82A8;
// 0x82A8 + 8 is 0x82B0, or 33456, so moving the counter without resizing the record stops the
// build.
static_assert(kCyclesAt + 8 == Vu1Case::kBytes, "the record ends with the cycle counter");

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

// Both memories are allocated at the full 16 KiB and zeroed whatever the unit; only the mask
// narrows unit 0. The mask has to be set before Reset runs, since Reset carries it over. Without
// an arbiter kick_ stays null, and kick() then returns null.
VuUnit::VuUnit(int unit, ee::GifArbiter* arbiter, bool deferred, bool lazy)
    : index_(unit), micro_(new uint8_t[kMemBytes]()), data_(new uint8_t[kMemBytes]()), flags_(lazy) {
  run_.mem_mask = unit == 1 ? 0x3FFF : 0x0FFF;
  regs_.VF[0].u[3] = kOne;
  regs_.Q = 1.0f;
  if (arbiter != nullptr) kick_ = std::make_unique<XgKick>(*arbiter, deferred);
  dispatch_ = std::make_unique<VuTierDispatch>(VuSettings{}, kDefaultCap);
  Reset();
}

void VuUnit::Reset() {
  if (kick_) kick_->Reset();
  stalls_.Reset();
  flags_.ClearP();
  // Assigning a fresh VuRunState would put the mask back to 0x0FFF, cutting unit 1 to 4 KiB, and
  // the epoch back to 0, where it could repeat a value already used for different micro code.
  const uint32_t mask = run_.mem_mask;
  const uint64_t epoch = run_.micro_epoch;
  run_ = VuRunState{};
  run_.mem_mask = mask;
  run_.micro_epoch = epoch;
}

void VuUnit::Execute(uint32_t start) {
  if (execution_disabled_) {
    ++disabled_executes_;
    return;
  }
  dispatch_->Execute(*this, start);
}

void VuUnit::WriteDataMem(uint32_t address, const uint8_t* bytes, size_t length) {
  // With unit 0's mask 0x0FFF, four bytes written at 0xFFE land at 0xFFE, 0xFFF, 0 and 1.
  for (size_t i = 0; i < length; ++i) data_[(address + i) & run_.mem_mask] = bytes[i];
}

void VuUnit::ReadDataMem(uint32_t address, uint8_t* bytes, size_t length) const {
  for (size_t i = 0; i < length; ++i) bytes[i] = data_[(address + i) & run_.mem_mask];
}

void VuUnit::WriteMicroMem(uint32_t address, const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) micro_[(address + i) & run_.mem_mask] = bytes[i];
  BumpMicroEpoch();
}

void VuUnit::SaveCase(Vu1Case& record, uint32_t start) const {
  // Clearing first gives the gaps between fields fixed contents, so equal states produce equal
  // records.
  record.bytes.fill(0);
  uint8_t* p = record.bytes.data();
  std::memcpy(p, "VUC1", 4);
  orvo::bytes::Store32(p + 4, 1);
  orvo::bytes::Store32(p + 8, start);
  std::memcpy(p + kRegsAt, &regs_, sizeof regs_);
  std::memcpy(p + kMicroAt, micro_.get(), kMemBytes);
  std::memcpy(p + kDataAt, data_.get(), kMemBytes);
  orvo::bytes::Store32(p + kTopAt, vif_top_);
  orvo::bytes::Store32(p + kTopAt + 4, vif_top_);
  orvo::bytes::Store32(p + kItopAt, vif_itop_);
  orvo::bytes::Store32(p + kItopAt + 4, vif_itop_);
  const FlagPipeline& flags = flags_;
  p[kQPendingAt] = flags.q_pending() ? 1 : 0;
  p[kPPendingAt] = flags.p_pending() ? 1 : 0;
  orvo::bytes::Store64(p + kQDueAt, flags.q_due());
  orvo::bytes::Store32(p + kQValueAt, FloatBits(flags.q_value()));
  orvo::bytes::Store32(p + kQStatusAt, flags.q_status());
  orvo::bytes::Store64(p + kPDueAt, flags.p_due());
  orvo::bytes::Store32(p + kPValueAt, FloatBits(flags.p_value()));
  orvo::bytes::Store64(p + kCyclesAt, flags.now());
}

void VuUnit::LoadCase(const Vu1Case& record) {
  const uint8_t* p = record.bytes.data();
  std::memcpy(&regs_, p + kRegsAt, sizeof regs_);
  std::memcpy(micro_.get(), p + kMicroAt, kMemBytes);
  std::memcpy(data_.get(), p + kDataAt, kMemBytes);
  // The copy above bypasses WriteMicroMem, so the epoch has to be advanced by hand.
  BumpMicroEpoch();
  vif_top_ = uint16_t(orvo::bytes::Load32(p + kTopAt));
  vif_itop_ = uint16_t(orvo::bytes::Load32(p + kItopAt + 4));
  flags_.SetQPending(p[kQPendingAt] != 0, orvo::bytes::Load64(p + kQDueAt),
                     BitsFloat(orvo::bytes::Load32(p + kQValueAt)), uint16_t(orvo::bytes::Load32(p + kQStatusAt)));
  flags_.SetPPending(p[kPPendingAt] != 0, orvo::bytes::Load64(p + kPDueAt),
                     BitsFloat(orvo::bytes::Load32(p + kPValueAt)));
  flags_.set_now(orvo::bytes::Load64(p + kCyclesAt));
}

namespace {

std::atomic<bool> g_has_signature{false};
std::array<uint32_t, 6> g_signature{};

struct SinCos {
  double sine, cosine;
};

// The routine's reduction (to a quadrant and a remainder in [-pi/4, pi/4]) and its polynomials.
SinCos LibSinCos(double a) {
  constexpr double kTwoPi = 6.283185307179586;
  constexpr double kTwoOverPi = 0.6366197723675814;
  constexpr double c1 = 1.5707963267341256, c2 = 6.077100506303966e-11, c3 = 2.0222662487111665e-21;
  if (std::fabs(a) >= 1048576.0) a = std::fmod(a, kTwoPi);
  const double n = std::floor(std::fma(a, kTwoOverPi, 0.5));
  // fmod keeps the sign of n, so n = -1 gives -1, which the next line turns into quadrant 3.
  int q = int(std::fmod(n, 4.0));
  if (q < 0) q += 4;
  // c1, c2 and c3 add up to pi/2. Taking them off from largest to smallest keeps low bits of r
  // that one rounded constant would lose.
  double r = std::fma(-n, c1, a);
  r = std::fma(-n, c2, r);
  r = std::fma(-n, c3, r);
  const double w = r * r;
  // Factorials 3! .. 16!.
  constexpr double f3 = 6, f4 = 24, f5 = 120, f6 = 720, f7 = 5040, f8 = 40320, f9 = 362880, f10 = 3628800;
  constexpr double f11 = 39916800, f12 = 479001600, f13 = 6227020800, f14 = 87178291200, f15 = 1307674368000;
  constexpr double f16 = 20922789888000;
  double s = -1 / f15;
  for (double term : {1 / f13, -1 / f11, 1 / f9, -1 / f7, 1 / f5, -1 / f3}) s = std::fma(s, w, term);
  double sine = std::fma(r * w, s, r);
  // For r = -0.0 the fma above yields +0.0; taking r itself keeps the sign of zero.
  if (sine == 0) sine = r;
  double c = 1 / f16;
  for (double term : {-1 / f14, 1 / f12, -1 / f10, 1 / f8, -1 / f6, 1 / f4}) c = std::fma(c, w, term);
  const double cosine = std::fma(w * w, c, 1 - w / 2);
  switch (q) {
    case 0: return {sine, cosine};
    case 1: return {cosine, -sine};
    case 2: return {-sine, -cosine};
    default: return {-cosine, sine};
  }
}

uint32_t ToLane(double value) { return VuFloat::Normalize(FloatBits(float(value))); }

}  // namespace

void LibVu0SinCos::SetSignature(const std::array<uint32_t, 6>& words) {
  g_signature = words;
  // The release store comes after the words are written and pairs with the acquire load in
  // Matches, so a thread that sees true also sees the words.
  g_has_signature.store(true, std::memory_order_release);
}

void LibVu0SinCos::ClearSignature() { g_has_signature.store(false, std::memory_order_release); }

bool LibVu0SinCos::Matches(const uint8_t* micro, size_t size, uint32_t start) {
  // 264 is 0xF0 plus the six four-byte words, so the loop below stays inside size.
  if (!g_has_signature.load(std::memory_order_acquire) || size < 264 || start != kStart) return false;
  for (size_t i = 0; i < g_signature.size(); ++i) {
    if (orvo::bytes::Load32(micro + kStart + 4 * i) != g_signature[i]) return false;
  }
  return true;
}

// Only the register file is passed in, so no cycles are charged here.
bool LibVu0SinCos::TryExecute(const uint8_t* micro, size_t size, VUregs& regs, uint32_t start) {
  if (!Matches(micro, size, start)) return false;
  const SinCos a = LibSinCos(double(BitsFloat(VuFloat::Normalize(regs.VF[20].u[0]))));
  const SinCos b = LibSinCos(double(BitsFloat(VuFloat::Normalize(regs.VF[20].u[2]))));
  regs.VF[31] = VR_reg{{ToLane(a.sine), ToLane(a.cosine), ToLane(b.sine), ToLane(b.cosine)}};
  regs.VF[0] = VR_reg{{0, 0, 0, kOne}};
  regs.VI[0] = 0;
  regs.tpc = kReturn;
  return true;
}

}  // namespace orvo::vu
