/*
 * Decodes savestate fields in stored order: the narrow, 64-bit and float readers go through Get,
 * raw runs through GetBytes, and both advance the shared position_ only after checking what is
 * left.
 */
#include "engine/games/slus_20000_zorbi_velkorn/state_bytes.h"

namespace title {

bool StateBytes::Get(uint32_t& value) {
  if (left() < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{bytes_[position_ + i]} << (8 * i);
  position_ += 4;
  return true;
}

bool StateBytes::Get64(uint64_t& value) {
  uint32_t low = 0, high = 0;
  // With 4 to 7 bytes left the low word is consumed before the high one fails, but value stays
  // untouched.
  if (!Get(low) || !Get(high)) return false;
  value = uint64_t{low} | uint64_t{high} << 32;
  return true;
}

bool StateBytes::Get16(uint16_t& value) {
  uint32_t word = 0;
  if (!Get(word) || word > 0xFFFF) return false;
  value = static_cast<uint16_t>(word);
  return true;
}

bool StateBytes::Get8(uint8_t& value) {
  uint32_t word = 0;
  if (!Get(word) || word > 0xFF) return false;
  value = static_cast<uint8_t>(word);
  return true;
}

bool StateBytes::GetBool(bool& value) {
  uint32_t word = 0;
  if (!Get(word) || word > 1) return false;
  value = word == 1;
  return true;
}

bool StateBytes::GetFloat(float& value) {
  uint32_t bits = 0;
  if (!Get(bits)) return false;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool StateBytes::GetBytes(size_t count, std::vector<uint8_t>& out) {
  // Comparing count with the remainder avoids forming position_ + count, which could wrap for a
  // huge count.
  if (left() < count) return false;
  out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
             bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
  position_ += count;
  return true;
}

}  // namespace title
