// The scalar type names shared by game-module code and the guest map.
#pragma once

#include <stdint.h>

namespace qr::scalar {
using u8 = uint8_t;
using s8 = int8_t;
using u16 = uint16_t;
using s16 = int16_t;
using u32 = uint32_t;
using s32 = int32_t;
using u64 = uint64_t;
using s64 = int64_t;
using f32 = float;
using f64 = double;
}  // namespace qr::scalar
