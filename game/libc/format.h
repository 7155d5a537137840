// The C library's integer formatting, for one value: the printf conversions d, i, u, x, X and o
// with the flags '-', '0', '+' and ' ', a width and a precision, among literal text and "%%". The
// format may come from the executable's data (which mods can change): it is read up to its NUL
// within `format_bytes` only, and the output never passes `size` bytes.
#pragma once

#include "game/platform/module.h"

// Writes `value` formatted by `format` into `out` (at most size - 1 characters and a NUL, size >
// 0); false, with nothing written, when the format is not NUL-terminated within `format_bytes` or
// does not hold exactly one of those conversions.
[[nodiscard]] bool FormatInteger(char* out, u32 size, const char* format, u32 format_bytes,
                                 s32 value);
