#pragma once
// Common blocks of two token sequences, in order: the longest block of a range, then the same on
// the parts before and after it, until nothing common is left (Ratcliff/Obershelp). The region-map
// maker matches the two releases' code words and data tokens with it, the PAL side first.
//
// Sequences run to hundreds of thousands of tokens, so nothing here is quadratic in memory or in
// the frequent tokens: a flat position index over the second sequence (tokens in more than 1% of
// it are left out once it has 200 tokens; the block extensions still take them), an index of its
// neighbour pairs from which runs of two tokens and more are followed (a run of one token is
// looked up only while nothing longer is found), and an explicit stack instead of recursion. The
// blocks are those a count over every pair of equal indexed tokens gives, ties included. A range
// is still scanned whole for its longest block, so many blocks of one length (each found first
// at the left) cost a scan each.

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
