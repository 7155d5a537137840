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
#pragma once

#include "game/platform/module.h"

struct QrRetailPort {
  u32 address;     // the retail function's address
  void (*port)();  // the port (its function-table index)
};
static_assert(sizeof(QrRetailPort) == 8, "a retail function list entry is 8 bytes");

#define QR_RETAIL_PORT(address, function)                                              \
  extern "C" __attribute__((used)) const QrRetailPort qr_port_##address = {            \
      address, reinterpret_cast<void (*)()>(&function)}
