/*
 * Support code for the vector units: it switches the thread's rounding mode and restores it,
 * expands field masks into lane masks, merges the divider's flags into the status word and
 * compares floats as raw bit patterns. Apart from the guard's saved mode it keeps no state.
 */
#include "engine/vu/vu_regs.h"

#include <cfenv>

namespace orvo::vu {

VuChopRoundGuard::VuChopRoundGuard() : saved_(std::fegetround()) {
  if (saved_ != FE_TOWARDZERO) std::fesetround(FE_TOWARDZERO);
}

VuChopRoundGuard::~VuChopRoundGuard() {
  if (saved_ != FE_TOWARDZERO) std::fesetround(saved_);
}

namespace {
// Bit 3 is lane 0, so mask 10 selects x and z.
constexpr uint32_t L(int m, int lane) { return (m & (8 >> lane)) ? 0xFFFFFFFFu : 0u; }
#define QR_VU_MASK_ROW(m) {L(m, 0), L(m, 1), L(m, 2), L(m, 3)}
}  // namespace

const uint32_t VuFloat::kLaneMask[16][4] = {
    QR_VU_MASK_ROW(0),  QR_VU_MASK_ROW(1),  QR_VU_MASK_ROW(2),  QR_VU_MASK_ROW(3),
    QR_VU_MASK_ROW(4),  QR_VU_MASK_ROW(5),  QR_VU_MASK_ROW(6),  QR_VU_MASK_ROW(7),
    QR_VU_MASK_ROW(8),  QR_VU_MASK_ROW(9),  QR_VU_MASK_ROW(10), QR_VU_MASK_ROW(11),
    QR_VU_MASK_ROW(12), QR_VU_MASK_ROW(13), QR_VU_MASK_ROW(14), QR_VU_MASK_ROW(15),
};
#undef QR_VU_MASK_ROW

void VuFloat::CommitQStatus(VUregs& regs, uint16_t bits) {
  regs.status = uint16_t((bits & 0x0C30) | (regs.status & 0x0FCF));
}

void VuFloat::ApplyMinMaxRaw(VR_reg& dst, const VR_reg& s, const uint32_t* t, uint8_t mask, bool skip,
                             uint32_t (*op)(uint32_t, uint32_t)) {
  if (skip) return;
  // All lanes are computed before any is stored, so dst may overlap s or t.
  uint32_t result[4];
  for (int i = 0; i < 4; ++i) result[i] = op(s.u[i], t[i]);
  for (int i = 0; i < 4; ++i) {
    if (InMask(mask, i)) dst.u[i] = result[i];
  }
}

uint32_t VuFloat::FpMax(uint32_t a, uint32_t b) {
  const int32_t x = int32_t(a), y = int32_t(b);
  // For two negatives the integer order runs against the float order: -1.0 (0xBF800000) is the
  // smaller integer but the larger float than -2.0 (0xC0000000).
  if (x < 0 && y < 0) return x < y ? a : b;
  return x > y ? a : b;
}

uint32_t VuFloat::FpMin(uint32_t a, uint32_t b) {
  const int32_t x = int32_t(a), y = int32_t(b);
  if (x < 0 && y < 0) return x > y ? a : b;
  return x < y ? a : b;
}

}  // namespace orvo::vu
