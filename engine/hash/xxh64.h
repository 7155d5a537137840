// XXH64 as published (seeded, 64-bit result).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::hash {

uint64_t Xxh64(const void* data, size_t length, uint64_t seed);

}  // namespace orvo::hash
