// The kit's behaviour of the unbuilt imports that module tests need an answer from, in one place.
// Every other unbuilt import answers the value a test set (0 by default). Each entry here stands
// only while its host function is not built: building it makes this file fail to compile, and the
// entry is deleted, so tests then run on the product's function.
#include <cmath>
#include <cstring>
#include <limits>

#include "hle/imports/host_functions.h"
#include "hle/module/guest_memory.h"
#include "tests/game/kit/fakes.h"

namespace qr::testkit {
namespace {

#define QR_KIT_UNBUILT(family, name)                                                      \
  static_assert(QR_HOST_PLACEHOLDER_FAMILY_##family == 1 && !QR_HOST_HAS_FUNCTION(name), \
                #name " is built: delete its fake from the kit")

float F32(uint64_t word) { return Narrow<float>(word); }

// Sine and cosine of two angles with the host's single-precision functions (the console's
// polynomial is the math family's to build).
QR_KIT_UNBUILT(math, orve_math_sin_cos);
uint64_t SinCos(const FakeCall& call) {
  const float a = F32(call.args[1]), b = F32(call.args[2]);
  const float v[4] = {std::sin(a), std::cos(a), std::sin(b), std::cos(b)};
  if (uint8_t* p = GuestRange(uint32_t(call.args[0]), sizeof v)) std::memcpy(p, v, sizeof v);
  return 0;
}

// a / sqrt(|x|); a zero root gives the largest float with a's sign.
QR_KIT_UNBUILT(math, orve_math_divide_by_square_root);
uint64_t DivideBySquareRoot(const FakeCall& call) {
  const float a = F32(call.args[0]), x = F32(call.args[1]);
  const float root = std::sqrt(std::fabs(x));
  if (root == 0.0f) return Widen(std::copysign(std::numeric_limits<float>::max(), a));
  return Widen(a / root);
}

[[maybe_unused]] const bool kRegistered = [] {
  Fakes::Get().SetBehaviour("orve_math_sin_cos", SinCos);
  Fakes::Get().SetBehaviour("orve_math_divide_by_square_root", DivideBySquareRoot);
  return true;
}();

}  // namespace
}  // namespace qr::testkit
