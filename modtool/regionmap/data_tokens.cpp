/*
 * Cuts raw bytes into numbers below 2^32 plus a tagged tail, and replaces a word that falls in the
 * load range with a token that does not depend on its address.
 */
#include "modtool/regionmap/data_tokens.h"

#include <string>

#include "engine/base/bytes.h"
#include "engine/hash/fnv1a.h"

namespace orvo::app {

std::vector<uint64_t> Words(const std::vector<uint8_t>& bytes) {
  const size_t whole = bytes.size() / 4;
  std::vector<uint64_t> tokens;
  tokens.reserve(whole + 1);
  for (size_t k = 0; k < whole; ++k) tokens.push_back(orvo::bytes::Load32(&bytes[4 * k]));
  if (const size_t left = bytes.size() % 4) {
    uint64_t tail = 0;
    for (size_t i = 0; i < left; ++i) tail |= uint64_t{bytes[4 * whole + i]} << (8 * i);
    tokens.push_back(kTailToken + tail);
  }
  return tokens;
}

uint64_t DataWordToken(const Elf& elf, uint32_t word) {
  // The end address counts as a pointer but is not looked up as a text.
  if (word == elf.load_end) return kDataPointerToken;
  if (word < elf.load_start || word > elf.load_end) return word;
  std::string text;
  if (!StringAt(elf, word, &text)) return kDataPointerToken;
  const uint64_t hash = orvo::hash::Fnv1a64(text.data(), text.size(), orvo::hash::kFnv1a64Basis);
  // Forty hash bits stay below the lowest tag bit, so the sum cannot carry into a tag.
  return kStringToken + (hash & 0xFFFFFFFFFFull);
}

}  // namespace orvo::app
