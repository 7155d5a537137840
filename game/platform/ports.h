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
// the function's own type: one letter for the result, then the arguments in parentheses, "i" a
// 32-bit word (integers, enums, bools, pointers, references), "I" a 64-bit integer, "f" f32, "d"
// f64, "v" no result ("i(if)" answers a word from a word and an f32): a class table slot's kinds
// (SlotKind, game/core/virtual_call.h), so a port takes and answers no class by value. Their list,
// qr_retail_function_signatures, lets a check compare each registration with its table entry.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct QrRetailPort {
  u32 address;            // the retail function's address
  void (*port)();         // the port (its function-table index)
  const char* signature;  // the port's signature (above)
};
static_assert(sizeof(QrRetailPort) == 12, "a retail function list entry is 12 bytes");

template <typename Function>
struct QrRetailSignature;
template <typename R, typename... Args>
struct QrRetailSignature<R(Args...)> {
  static constexpr char kText[] = {SlotKind<R>::kKind, '(', SlotKind<Args>::kKind..., ')', 0};
};
template <typename R, typename... Args>
struct QrRetailSignature<R(Args...) noexcept> : QrRetailSignature<R(Args...)> {};

#define QR_RETAIL_PORT(address, function)                                              \
  extern "C" __attribute__((used)) const QrRetailPort qr_port_##address = {            \
      address, reinterpret_cast<void (*)()>(&function), QrRetailSignature<decltype(function)>::kText}
