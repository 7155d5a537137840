// Build-time checks of the game maths' port registry.
#include "game/core/math/ports.h"

#include "game/guest_map.h"

namespace {

// Keeps the address of each registry pair and drops the name, turning the list into an array
// initialiser.
#define QR_PORT_ADDRESS(address, name) address,
constexpr u32 kAddresses[] = {QR_MATH_PORTS(QR_PORT_ADDRESS)};
#undef QR_PORT_ADDRESS

constexpr bool SortedInTheCodeRange() {
  for (u32 i = 0; i < sizeof(kAddresses) / sizeof(kAddresses[0]); ++i) {
    // The range is half-open: its first address passes, base plus size fails.
    if (kAddresses[i] < qr::guest::kRetailCode ||
        kAddresses[i] >= qr::guest::kRetailCode + qr::guest::kRetailCodeSize) {
      return false;
    }
    // Rejecting equality as well as descent makes comparing neighbours enough to prove uniqueness.
    if (i > 0 && kAddresses[i] <= kAddresses[i - 1]) return false;
  }
  return true;
}
static_assert(SortedInTheCodeRange(), "math ports: addresses sorted, unique, in the retail code range");

// Every registered name is a function of the module.
#define QR_PORT_EXISTS(address, name) static_assert(sizeof(&name) == 4);
// Naming an undeclared function fails to compile; the size also requires 32-bit pointers.
QR_MATH_PORTS(QR_PORT_EXISTS)
#undef QR_PORT_EXISTS
#define QR_NAMED_PORT_EXISTS(name) static_assert(sizeof(&name) == 4);
QR_MATH_NAMED_PORTS(QR_NAMED_PORT_EXISTS)
#undef QR_NAMED_PORT_EXISTS

}  // namespace
