// The import entries: one extern "C" function per host function of the import list, under
// wasm2c's name for the import (Z_envZ_ + the import name). Each ignores the module's host context,
// adds 1 to the crossing counter unless the list marks it N, and calls the host function of the
// same name with the arguments unchanged. An import the module declares without an entry here is a
// link error.
#include "hle/imports/host_functions.h"
#include "hle/imports/seam.h"

struct Z_env_instance_t;

extern "C" {

#define QR_ENTRY(use, crossing, result, name, ...)                                   \
  result Z_envZ_##name(struct Z_env_instance_t* __VA_OPT__(, QR_IMPORT_PARAMS(__VA_ARGS__))) { \
    QR_SEAM_CROSS_##crossing return qr::name(QR_IMPORT_ARGS(__VA_ARGS__));           \
  }
#define QR_ENTRY_FAMILY(family, list) list(QR_ENTRY)

using namespace qr::scalar;
QR_IMPORT_FAMILIES(QR_ENTRY_FAMILY)

}  // extern "C"
