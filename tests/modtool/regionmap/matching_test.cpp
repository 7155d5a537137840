/*
 * Checks MatchingBlocks in two ways: a table of small inputs with known blocks, and random
 * sequences compared with Reference, a slow search that follows the same rules. A block {a, b, n}
 * says that n tokens from a in the first sequence equal n tokens from b in the second, and a
 * zero-size block at both ends closes the list. Tokens too frequent in a long second sequence are
 * left out of the search for runs but can still be taken in when a block is extended.
 */
#include "modtool/regionmap/matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

namespace orvo::app {
namespace {

using Seq = std::vector<uint64_t>;
using Blocks = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;

Blocks Tuples(const std::vector<MatchBlock>& blocks) {
  Blocks out;
  for (const MatchBlock& m : blocks) out.emplace_back(m.a, m.b, m.size);
  return out;
}

// 200 distinct tokens (1000 upwards) with `t` at `count` places from 10 on.
Seq WithRepeats(size_t length, uint64_t t, int count) {
  Seq b(length);
  for (size_t i = 0; i < length; ++i) b[i] = 1000 + i;
  // The places are not checked against the length: nine repeats reach index 170, which fits the
  // 199 tokens used below.
  for (int k = 0; k < count; ++k) b[10 + 20 * k] = t;
  return b;
}

TEST(MatchingBlocks, Cases) {
  const Seq x300(300, 42);
  // The extra 7 at index 1 makes five copies, over the limit of 3, and puts it between 1000 and
  // 1002. The match found at 1000 then grows across it to size 3.
  Seq popular_second = WithRepeats(200, 7, 4);
  popular_second[1] = 7;
  struct Case {
    const char* what;
    Seq a, b;
    Blocks expected;
  };
  const Case cases[] = {
      {"both empty", {}, {}, {{0, 0, 0}}},
      {"first empty", {}, {1, 2, 3}, {{0, 3, 0}}},
      {"second empty", {1, 2, 3}, {}, {{3, 0, 0}}},
      {"identical", {5, 6, 7, 8}, {5, 6, 7, 8}, {{0, 0, 4}, {4, 4, 0}}},
      {"the first occurrence only", {1, 2, 3, 9, 1, 2, 3}, {1, 2, 3}, {{0, 0, 3}, {7, 3, 0}}},
      {"300 equal tokens: popular, extended", x300, x300, {{0, 0, 300}, {300, 300, 0}}},
      {"a token 3 times in 200 stays indexed", {7}, WithRepeats(200, 7, 3), {{0, 10, 1}, {1, 200, 0}}},
      {"a token 4 times in 200 is left out", {7}, WithRepeats(200, 7, 4), {{1, 200, 0}}},
      {"199 tokens: nothing is left out", {7}, WithRepeats(199, 7, 9), {{0, 10, 1}, {1, 199, 0}}},
      {"a left-out token still joins by extension", {1000, 7, 1002}, popular_second, {{0, 0, 3}, {3, 200, 0}}},
      {"gaps on both sides", {1, 2, 9, 9, 3, 4}, {1, 2, 8, 3, 4}, {{0, 0, 2}, {4, 3, 2}, {6, 5, 0}}},
      {"the longest block first, then the sides", {1, 2, 3, 4, 5, 6}, {5, 6, 1, 2, 3, 4},
       {{0, 2, 4}, {6, 6, 0}}},
      {"equal runs: the earliest in a wins", {1, 2, 3, 4}, {3, 4, 1, 2}, {{0, 2, 2}, {4, 4, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tuples(MatchingBlocks(c.a, c.b)), c.expected) << c.what;
}

// The same rules written plainly: every (i, j) tried, runs of indexed tokens counted back.
class Reference {
 public:
  Reference(const Seq& a, const Seq& b) : a_(a), b_(b) {
    if (b.size() >= 200) {
      std::map<uint64_t, size_t> n;
      for (uint64_t t : b) ++n[t];
      // For 200 tokens the limit is 200 / 100 + 1 = 3, so three copies stay and a fourth makes the
      // token popular.
      for (const auto& [t, count] : n)
        if (count > b.size() / 100 + 1) popular_.insert(t);
    }
  }

  Blocks Run() {
    Blocks blocks;
    Recurse(0, uint32_t(a_.size()), 0, uint32_t(b_.size()), &blocks);
    // Recurse emits the longest block before its sides, so the blocks need sorting before
    // neighbours can be compared.
    std::sort(blocks.begin(), blocks.end());
    Blocks joined;
    for (const auto& blk : blocks) {
      if (!joined.empty()) {
        auto& [a, b, n] = joined.back();
        // Blocks that touch in both sequences become one: {0, 0, 2} and {2, 2, 3} would give {0,
        // 0, 5}.
        if (a + n == std::get<0>(blk) && b + n == std::get<1>(blk)) {
          n += std::get<2>(blk);
          continue;
        }
      }
      joined.push_back(blk);
    }
    // Added after the joining, so that the closing block is never merged into the last match.
    joined.emplace_back(uint32_t(a_.size()), uint32_t(b_.size()), 0);
    return joined;
  }

 private:
  void Recurse(uint32_t alo, uint32_t ahi, uint32_t blo, uint32_t bhi, Blocks* out) {
    // An empty block at the window's start is still extended below. That is how 300 equal tokens,
    // all popular, become {0, 0, 300}.
    uint32_t bi = alo, bj = blo, bk = 0;
    for (uint32_t i = alo; i < ahi; ++i)
      for (uint32_t j = blo; j < bhi; ++j) {
        // The bounds are tested as i >= alo + k before indexing, so the unsigned i - k cannot wrap
        // below zero.
        uint32_t k = 0;
        while (i >= alo + k && j >= blo + k && a_[i - k] == b_[j - k] && !popular_.count(b_[j - k])) ++k;
        // Only a longer run replaces the best, so ties go to the earliest i, then the earliest j.
        // For {1, 2, 3, 4} and {3, 4, 1, 2}, the run ending at i = 1, j = 3 gives {0, 2, 2} and
        // the later 3, 4 loses.
        if (k > bk) bi = i - k + 1, bj = j - k + 1, bk = k;
      }
    while (bi > alo && bj > blo && a_[bi - 1] == b_[bj - 1]) --bi, --bj, ++bk;
    while (bi + bk < ahi && bj + bk < bhi && a_[bi + bk] == b_[bj + bk]) ++bk;
    if (bk == 0) return;
    out->emplace_back(bi, bj, bk);
    // The block holds at least one token, so both side windows are smaller and the recursion ends.
    if (alo < bi && blo < bj) Recurse(alo, bi, blo, bj, out);
    if (bi + bk < ahi && bj + bk < bhi) Recurse(bi + bk, ahi, bj + bk, bhi, out);
  }

  // References, not copies: both sequences must outlive the object.
  const Seq& a_;
  const Seq& b_;
  std::set<uint64_t> popular_;
};

TEST(MatchingBlocks, AgreesWithAPlainReferenceOnRandomSequences) {
  // The fixed seed makes a reported round repeatable.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    // Every tenth round is long enough to drop popular tokens from the index and keeps others
    // just below the limit, which make many runs of two and more that begin and end alike.
    const bool mixed = round % 10 == 5;
    const size_t na = mixed ? 200 + rng() % 200 : rng() % 40;
    // Every fiftieth round sets a short first sequence against 200 or more tokens of at most seven
    // values, so some token is sure to be popular.
    const size_t nb = mixed ? 200 + rng() % 200 : round % 50 == 0 ? 200 + rng() % 60 : rng() % 40;
    const uint64_t alphabet = mixed ? 40 + rng() % 40 : 2 + rng() % 6;
    auto token = [&] { return mixed && rng() % 4 == 0 ? 1000 + rng() % 3 : rng() % alphabet; };
    Seq a(na), b(nb);
    for (auto& t : a) t = token();
    for (auto& t : b) t = token();
    if (mixed)
      for (size_t k = 0; k + 8 < std::min(na, nb); k += 37) std::copy(a.begin() + k, a.begin() + k + 8, b.begin() + k);
    const std::vector<MatchBlock> got = MatchingBlocks(a, b);
    ASSERT_EQ(Tuples(got), Reference(a, b).Run()) << "round " << round;
    for (size_t i = 0; i + 1 < got.size(); ++i) {
      const MatchBlock& m = got[i];
      ASSERT_GE(m.size, 1u);
      for (uint32_t k = 0; k < m.size; ++k) ASSERT_EQ(a[m.a + k], b[m.b + k]);
      const MatchBlock& n = got[i + 1];
      ASSERT_GE(n.a, m.a + m.size);
      ASSERT_GE(n.b, m.b + m.size);
      // The closing block is exempt, since it touches a match that runs to both ends, as in {0, 0,
      // 4}, {4, 4, 0}.
      if (i + 2 < got.size()) {
        ASSERT_FALSE(n.a == m.a + m.size && n.b == m.b + m.size) << "adjacent blocks are joined";
      }
    }
  }
}

}  // namespace
}  // namespace orvo::app
