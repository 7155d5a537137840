// HMAC-SHA-256 (RFC 2104 over FIPS 180-4 SHA-256), streaming. Authenticates savestate files under
// the install's own key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/hash/sha256.h"

namespace orvo::hash {

class HmacSha256 {
 public:
  static constexpr size_t kCodeSize = Sha256::kDigestSize;

  // A key of any length; one longer than a block is hashed first.
  HmacSha256(const void* key, size_t length);
  ~HmacSha256();
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  void Update(const void* data, size_t length);
  // Writes the 32-byte code; the object is spent afterwards.
  void Finish(uint8_t out[kCodeSize]);

 private:
  Sha256 inner_;
  uint8_t outer_key_[Sha256::kBlockSize];
};

// Compares two byte ranges of the same length in time that does not depend on where they differ.
bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t length);

}  // namespace orvo::hash
