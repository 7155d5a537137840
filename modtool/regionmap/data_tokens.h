#pragma once
// Data words as tokens that two releases can share. A pointer differs between releases even where
// the data is the same, so before two data ranges are compared each 32-bit word becomes a 64-bit
// token: a pointer into data one common token, a pointer to a text a hash of the text, a pointer
// into code the PAL address of that code (through a code translation), any other word itself.
// Each class carries its own tag bit above bit 31, so no two classes are ever equal.

#include <cstdint>
#include <vector>

#include "modtool/regionmap/elf.h"

namespace orvo::app {

inline constexpr uint64_t kTailToken = uint64_t{1} << 40;      // + the 1-3 bytes after the last word
inline constexpr uint64_t kDataPointerToken = uint64_t{1} << 41;
inline constexpr uint64_t kCodePointerToken = uint64_t{1} << 42;  // + the PAL code address
inline constexpr uint64_t kUnplacedCodeToken = uint64_t{1} << 43;  // + the word
inline constexpr uint64_t kStringToken = uint64_t{1} << 44;  // + the low 40 bits of FNV-1a-64

// A code translation takes a code address of its executable and answers the PAL code address, or
// kNoAddress. The PAL side's is the identity.
struct IdentityTranslation {
  uint32_t operator()(uint32_t address) const { return address; }
};

// One token per whole little-endian word, then a tail token for 1 to 3 bytes left.
std::vector<uint64_t> Words(const std::vector<uint8_t>& bytes);

// The token of a word that is no code address: data or string pointer, or the word itself.
uint64_t DataWordToken(const Elf& elf, uint32_t word);

// The tokens of the `size` bytes at `start` (zero where no load's file part covers them).
template <typename Translate>
std::vector<uint64_t> DataTokens(const Elf& elf, uint32_t start, uint32_t size, const Translate& translate) {
  std::vector<uint64_t> tokens = Words(ReadRange(elf, start, size));
  for (uint64_t& token : tokens) {
    if (token >= (uint64_t{1} << 32)) continue;
    const uint32_t word = uint32_t(token);
    if (elf.text_start <= word && word < elf.text_end) {
      const uint32_t pal = translate(word);
      token = pal == kNoAddress ? kUnplacedCodeToken + word : kCodePointerToken + pal;
    } else {
      token = DataWordToken(elf, word);
    }
  }
  return tokens;
}

}  // namespace orvo::app
