/*
 * Folds bytes in one at a time, exclusive-or before multiply, with the product wrapping at the
 * hash's width. A length of 0 reads nothing and returns `hash` unchanged.
 */
#include "engine/hash/fnv1a.h"

namespace orvo::hash {

uint64_t Fnv1a64(const void* data, size_t length, uint64_t hash) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= kFnv1a64Prime;
  }
  return hash;
}

uint32_t Fnv1a32(const void* data, size_t length, uint32_t hash) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= kFnv1a32Prime;
  }
  return hash;
}

}  // namespace orvo::hash
