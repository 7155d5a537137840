// FNV-1a over 64 and 32 bits: cheap running hashes (settings fingerprints, run-verification
// streams, identifiers).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::hash {

inline constexpr uint64_t kFnv1a64Basis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1a64Prime = 0x100000001b3ull;

// The hash after the bytes, continued from `hash` (start a new hash with kFnv1a64Basis). Feeding
// data in pieces and passing each result on gives the hash of the whole.
uint64_t Fnv1a64(const void* data, size_t length, uint64_t hash);

inline constexpr uint32_t kFnv1a32Basis = 0x811c9dc5u;
inline constexpr uint32_t kFnv1a32Prime = 16777619u;

// The 32-bit form, continued from `hash` likewise.
uint32_t Fnv1a32(const void* data, size_t length, uint32_t hash);

}  // namespace orvo::hash
