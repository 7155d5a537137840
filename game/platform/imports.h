// The module's imports from the host: every line of the import list (game/platform/import_list.h)
// that the module imports, declared once here under its import name. A few are declared by the
// header of the code that calls them (use O in the list: game/platform/math_imports.h).
#pragma once

#include "game/platform/import_list.h"
#include "game/platform/module.h"

#define QR_MODULE_IMPORT_M(result, name, ...) \
  QR_IMPORT(#name) result name(QR_IMPORT_PARAMS(__VA_ARGS__));
#define QR_MODULE_IMPORT_O(result, name, ...)
#define QR_MODULE_IMPORT_H(result, name, ...)
#define QR_MODULE_IMPORT(use, crossing, result, name, ...) \
  QR_MODULE_IMPORT_##use(result, name, __VA_ARGS__)
#define QR_MODULE_IMPORT_FAMILY(family, list) list(QR_MODULE_IMPORT)
QR_IMPORT_FAMILIES(QR_MODULE_IMPORT_FAMILY)
#undef QR_MODULE_IMPORT_FAMILY
#undef QR_MODULE_IMPORT
#undef QR_MODULE_IMPORT_M
#undef QR_MODULE_IMPORT_O
#undef QR_MODULE_IMPORT_H
