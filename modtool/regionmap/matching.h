#pragma once
// Common blocks of two token sequences, in order: the longest block of a range, then the same on
// the parts before and after it, until nothing common is left (Ratcliff/Obershelp). The region-map
// maker matches the two releases' code words and data tokens with it, the PAL side first.
//
// Sequences run to hundreds of thousands of tokens, so nothing here is quadratic in memory: a
// position index over the second sequence (tokens in more than 1% of it are left out once it has
// 200 tokens; the block extensions still take them), two flat length rows cleared entry by entry,
// and an explicit stack instead of recursion.

#include <cstdint>
#include <vector>

namespace orvo::app {

struct MatchBlock {
  uint32_t a = 0;     // first token in the first sequence
  uint32_t b = 0;     // first token in the second sequence
  uint32_t size = 0;  // tokens; 0 only in the closing sentinel
};

// The blocks ascending (in both sequences), adjacent ones joined, then the sentinel
// {len(a), len(b), 0}. Both sequences hold fewer than 2^32 tokens.
std::vector<MatchBlock> MatchingBlocks(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

}  // namespace orvo::app
