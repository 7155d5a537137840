// The port registry: every port of a retail function is registered once, beside its definition,
// with the retail address it replaces:
//
//   void AbstractMethodCallException() { ... }
//   QR_RETAIL_PORT(0x0017CA20, AbstractMethodCallException);
//
// The build collects the registrations of the module's sources (tools/module/ports.py) into the
// module's retail function list, sorted by retail address: qr_retail_functions (pairs of retail
// address and function-table index) and qr_retail_function_count, which the host's code-pointer
// patch reads through the exports. A retail address registered twice is a link error.
//
// Each registration also gives the port's signature as the module's table holds it, taken from
// the function's own type: a class table slot's kinds (SlotKind, game/core/virtual_call.h), so a
// port takes and answers no class by value. Retail addresses lie below 2^24, so the top byte of
// the record's address word carries the result (bits 24-26: 0 none, 1 a 32-bit word: integers,
// enums, bools, pointers, references; 2 a 64-bit integer, 3 f32, 4 f64) and the argument count
// (bits 27-31); the signature word holds two bits per argument (0 a 32-bit word, 1 a 64-bit
// integer, 2 f32, 3 f64), argument k at bit 2k, so a port takes at most 16 arguments. The list of
// the records, qr_retail_ports (in the order of qr_retail_functions), lets a check compare each
// registration with its table entry.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct QrRetailPort {
  u32 address;     // the retail function's address (bits 0-23) and its result and count (above)
  void (*port)();  // the port (its function-table index)
  u32 signature;   // the port's argument kinds (above)
};
static_assert(sizeof(QrRetailPort) == 12, "a retail function list entry is 12 bytes");

inline constexpr u32 kQrRetailAddressMask = 0x00FFFFFFu;

constexpr u32 QrRetailResultCode(char kind) {
  return kind == 'v' ? 0 : kind == 'i' ? 1 : kind == 'I' ? 2 : kind == 'f' ? 3 : 4;
}
constexpr u32 QrRetailArgumentCode(char kind) {
  return kind == 'i' ? 0 : kind == 'I' ? 1 : kind == 'f' ? 2 : 3;
}

template <typename Function>
struct QrRetailSignature;
template <typename R, typename... Args>
struct QrRetailSignature<R(Args...)> {
  static_assert(sizeof...(Args) <= 16, "a retail port takes at most 16 arguments");
  static constexpr u32 Arguments() {
    const char kinds[] = {SlotKind<Args>::kKind..., 0};
    u32 code = 0;
    for (u32 i = 0; kinds[i] != 0; ++i) code |= QrRetailArgumentCode(kinds[i]) << (2 * i);
    return code;
  }
  static constexpr u32 kHead =
      (QrRetailResultCode(SlotKind<R>::kKind) | static_cast<u32>(sizeof...(Args)) << 3) << 24;
  static constexpr u32 kArguments = Arguments();
};
template <typename R, typename... Args>
struct QrRetailSignature<R(Args...) noexcept> : QrRetailSignature<R(Args...)> {};

#define QR_RETAIL_PORT(address, function)                                                             \
  static_assert(((address) & ~kQrRetailAddressMask) == 0, "a retail address lies below 2^24");        \
  extern "C" __attribute__((used)) const QrRetailPort qr_port_##address = {                           \
      (address) | QrRetailSignature<decltype(function)>::kHead, reinterpret_cast<void (*)()>(&function), \
      QrRetailSignature<decltype(function)>::kArguments}
