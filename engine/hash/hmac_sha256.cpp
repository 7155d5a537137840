/*
 * Computes a keyed code by running two SHA-256 hashes: the constructor starts the inner one with
 * the padded key, Update feeds it the message, and Finish hashes its digest again behind the outer
 * key. Only the outer key has to be kept until Finish.
 */
#include "engine/hash/hmac_sha256.h"

#include <cstring>

namespace orvo::hash {

HmacSha256::HmacSha256(const void* key, size_t length) {
  uint8_t block[Sha256::kBlockSize] = {};
  if (length > sizeof block) {
    // A 100-byte key becomes 32 digest bytes followed by 32 zeros; a shorter key is zero-padded
    // the same way.
    Sha256 digest;
    digest.Update(key, length);
    digest.Finish(block);
  } else if (length > 0) {
    std::memcpy(block, key, length);
  }
  uint8_t inner_key[Sha256::kBlockSize];
  for (size_t i = 0; i < sizeof block; ++i) {
    inner_key[i] = uint8_t(block[i] ^ 0x36);
    outer_key_[i] = uint8_t(block[i] ^ 0x5c);
  }
  inner_.Update(inner_key, sizeof inner_key);
  // Key material does not outlive its use on the stack.
  volatile uint8_t* wipe = block;
  for (size_t i = 0; i < sizeof block; ++i) wipe[i] = 0;
  wipe = inner_key;
  for (size_t i = 0; i < sizeof inner_key; ++i) wipe[i] = 0;
}

HmacSha256::~HmacSha256() {
  // Writes through a volatile pointer must be carried out, even though nothing reads the array
  // afterwards.
  volatile uint8_t* wipe = outer_key_;
  for (size_t i = 0; i < sizeof outer_key_; ++i) wipe[i] = 0;
}

void HmacSha256::Update(const void* data, size_t length) { inner_.Update(data, length); }

void HmacSha256::Finish(uint8_t out[kCodeSize]) {
  uint8_t inner_digest[Sha256::kDigestSize];
  inner_.Finish(inner_digest);
  Sha256 outer;
  outer.Update(outer_key_, sizeof outer_key_);
  outer.Update(inner_digest, sizeof inner_digest);
  outer.Finish(out);
}

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t length) {
  uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= uint8_t(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace orvo::hash
