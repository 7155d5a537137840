#include "modtool/regionmap/matching.h"

#include <algorithm>
#include <tuple>

namespace orvo::app {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A run of common tokens ending at second-sequence position `j`, `length` tokens long.
struct RunEnd {
  uint32_t j;
  uint32_t length;
};

// The longest block of a range is the longest run of equal indexed tokens, as a row-by-row count
// over every pair of equal tokens would find it. Such a count is quadratic in the tokens that are
// frequent but not popular enough to leave the index, so only runs of two tokens or more are
// followed: they begin at an equal pair of neighbouring tokens (found through an index of the
// second sequence's neighbour pairs) and grow while the next tokens agree. A run of one token
// matters only while nothing longer has been found, and is then looked up directly.
class Matcher {
 public:
  Matcher(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) : a_(a), b_(b) {
    std::vector<uint32_t> b_ids, a_ids;
    IndexTokens(&b_ids, &a_ids);
    IndexPairs(b_ids, a_ids);
  }

  MatchBlock Longest(uint32_t a_lo, uint32_t a_hi, uint32_t b_lo, uint32_t b_hi) {
    MatchBlock best{a_lo, b_lo, 0};
    previous_.clear();
    for (uint32_t i = a_lo; i < a_hi; ++i) {
      NextRow(i, a_lo, b_lo, b_hi);
      if (!current_.empty()) {
        RunEnd longest = current_[0];
        for (const RunEnd& r : current_)
          if (r.length > longest.length) longest = r;
        if (longest.length > best.size)
          best = {i - longest.length + 1, longest.j - longest.length + 1, longest.length};
      } else if (best.size == 0) {
        best = Single(i, b_lo, b_hi, best);
      }
      std::swap(previous_, current_);
    }
    while (best.a > a_lo && best.b > b_lo && a_[best.a - 1] == b_[best.b - 1]) {
      --best.a;
      --best.b;
      ++best.size;
    }
    while (best.a + best.size < a_hi && best.b + best.size < b_hi &&
           a_[best.a + best.size] == b_[best.b + best.size])
      ++best.size;
    return best;
  }

 private:
  // The position index, flat: the second sequence's positions grouped by token (ascending in
  // each group), popular tokens left out once it has 200 tokens. Each token kept gets an id, the
  // index of its group; `b_ids` and `a_ids` give every position's id (kNone when it has none).
  void IndexTokens(std::vector<uint32_t>* b_ids, std::vector<uint32_t>* a_ids) {
    std::vector<std::pair<uint64_t, uint32_t>> by_token;
    by_token.reserve(b_.size());
    for (uint32_t j = 0; j < b_.size(); ++j) by_token.emplace_back(b_[j], j);
    std::sort(by_token.begin(), by_token.end());
    const size_t limit = b_.size() >= 200 ? b_.size() / 100 + 1 : b_.size();
    b_ids->assign(b_.size(), kNone);
    std::vector<uint64_t> tokens;  // of the ids, ascending
    for (size_t k = 0; k < by_token.size();) {
      size_t end = k;
      while (end < by_token.size() && by_token[end].first == by_token[k].first) ++end;
      if (end - k <= limit) {
        const uint32_t id = uint32_t(tokens.size());
        tokens.push_back(by_token[k].first);
        group_starts_.push_back(uint32_t(positions_.size()));
        for (size_t m = k; m < end; ++m) {
          positions_.push_back(by_token[m].second);
          (*b_ids)[by_token[m].second] = id;
        }
      }
      k = end;
    }
    group_starts_.push_back(uint32_t(positions_.size()));
    a_ids->assign(a_.size(), kNone);
    std::vector<std::pair<uint64_t, uint32_t>> a_by_token;
    a_by_token.reserve(a_.size());
    for (uint32_t i = 0; i < a_.size(); ++i) a_by_token.emplace_back(a_[i], i);
    std::sort(a_by_token.begin(), a_by_token.end());
    size_t t = 0;
    for (const auto& [token, i] : a_by_token) {
      while (t < tokens.size() && tokens[t] < token) ++t;
      if (t < tokens.size() && tokens[t] == token) (*a_ids)[i] = uint32_t(t);
    }
    a_ids_ = *a_ids;
  }

  // Pairs of neighbouring second-sequence tokens that both have an id, sorted by (pair,
  // position); each first-sequence position i >= 1 keeps the span of its pair (a[i-1], a[i]).
  void IndexPairs(const std::vector<uint32_t>& b_ids, const std::vector<uint32_t>& a_ids) {
    std::vector<std::pair<uint64_t, uint32_t>> pairs;
    for (uint32_t j = 1; j < b_.size(); ++j)
      if (b_ids[j - 1] != kNone && b_ids[j] != kNone)
        pairs.emplace_back(uint64_t(b_ids[j - 1]) << 32 | b_ids[j], j);
    std::sort(pairs.begin(), pairs.end());
    pair_positions_.reserve(pairs.size());
    for (const auto& p : pairs) pair_positions_.push_back(p.second);
    pair_spans_.assign(a_.size(), {0, 0});
    std::vector<std::pair<uint64_t, uint32_t>> a_pairs;
    for (uint32_t i = 1; i < a_.size(); ++i)
      if (a_ids[i - 1] != kNone && a_ids[i] != kNone)
        a_pairs.emplace_back(uint64_t(a_ids[i - 1]) << 32 | a_ids[i], i);
    std::sort(a_pairs.begin(), a_pairs.end());
    size_t lo = 0, hi = 0;
    for (const auto& [key, i] : a_pairs) {
      if (hi == lo || pairs[lo].first != key) {
        while (lo < pairs.size() && pairs[lo].first < key) ++lo;
        for (hi = lo; hi < pairs.size() && pairs[hi].first == key;) ++hi;
      }
      pair_spans_[i] = {uint32_t(lo), uint32_t(hi)};
    }
  }

  // The runs of two tokens or more ending at a[i], in ascending j: those of row i - 1 that go
  // on (first), merged with the neighbour pairs that begin one here.
  void NextRow(uint32_t i, uint32_t a_lo, uint32_t b_lo, uint32_t b_hi) {
    continued_.clear();
    if (a_ids_[i] != kNone)
      for (const RunEnd& r : previous_)
        if (r.j + 1 < b_hi && b_[r.j + 1] == a_[i]) continued_.push_back({r.j + 1, r.length + 1});
    const uint32_t* first = pair_positions_.data() + pair_spans_[i].first;
    const uint32_t* last = i > a_lo ? pair_positions_.data() + pair_spans_[i].second : first;
    const uint32_t* p = std::lower_bound(first, last, b_lo + 1);
    current_.clear();
    size_t c = 0;
    while (c < continued_.size() || (p != last && *p < b_hi)) {
      const bool pair_next = p != last && *p < b_hi && (c == continued_.size() || *p <= continued_[c].j);
      if (!pair_next) {
        current_.push_back(continued_[c++]);
        continue;
      }
      if (c < continued_.size() && *p == continued_[c].j) current_.push_back(continued_[c++]);
      else current_.push_back({*p, 2});
      ++p;
    }
  }

  // The first single equal token at a[i] inside the range, or `best` as it was.
  MatchBlock Single(uint32_t i, uint32_t b_lo, uint32_t b_hi, MatchBlock best) const {
    const uint32_t id = a_ids_[i];
    if (id == kNone) return best;
    const uint32_t* first = positions_.data() + group_starts_[id];
    const uint32_t* last = positions_.data() + group_starts_[id + 1];
    const uint32_t* it = std::lower_bound(first, last, b_lo);
    if (it == last || *it >= b_hi) return best;
    return {i, *it, 1};
  }

  const std::vector<uint64_t>& a_;
  const std::vector<uint64_t>& b_;
  std::vector<uint32_t> positions_;                         // grouped by token id
  std::vector<uint32_t> group_starts_;                      // per id, and the end
  std::vector<uint32_t> a_ids_;                             // per first-sequence token
  std::vector<uint32_t> pair_positions_;                    // sorted by (pair, position)
  std::vector<std::pair<uint32_t, uint32_t>> pair_spans_;   // per first-sequence token
  std::vector<RunEnd> previous_;
  std::vector<RunEnd> current_;
  std::vector<RunEnd> continued_;
};

}  // namespace

std::vector<MatchBlock> MatchingBlocks(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  Matcher matcher(a, b);
  struct Range {
    uint32_t a_lo, a_hi, b_lo, b_hi;
  };
  std::vector<Range> stack{{0, uint32_t(a.size()), 0, uint32_t(b.size())}};
  std::vector<MatchBlock> blocks;
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    const MatchBlock m = matcher.Longest(r.a_lo, r.a_hi, r.b_lo, r.b_hi);
    if (m.size == 0) continue;
    blocks.push_back(m);
    if (r.a_lo < m.a && r.b_lo < m.b) stack.push_back({r.a_lo, m.a, r.b_lo, m.b});
    if (m.a + m.size < r.a_hi && m.b + m.size < r.b_hi)
      stack.push_back({m.a + m.size, r.a_hi, m.b + m.size, r.b_hi});
  }
  std::sort(blocks.begin(), blocks.end(), [](const MatchBlock& x, const MatchBlock& y) {
    return std::tie(x.a, x.b, x.size) < std::tie(y.a, y.b, y.size);
  });
  std::vector<MatchBlock> joined;
  MatchBlock current{0, 0, 0};
  for (const MatchBlock& m : blocks) {
    if (m.a == current.a + current.size && m.b == current.b + current.size) {
      current.size += m.size;
    } else {
      if (current.size != 0) joined.push_back(current);
      current = m;
    }
  }
  if (current.size != 0) joined.push_back(current);
  joined.push_back({uint32_t(a.size()), uint32_t(b.size()), 0});
  return joined;
}

}  // namespace orvo::app
