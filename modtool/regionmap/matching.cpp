#include "modtool/regionmap/matching.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace orvo::app {
namespace {

// A flat row of run lengths indexed by second-sequence position + 1, with the entries it has set,
// so clearing costs what was written.
struct LengthRow {
  std::vector<uint32_t> length;
  std::vector<uint32_t> set;

  explicit LengthRow(size_t n) : length(n, 0) {}
  void Put(uint32_t at, uint32_t value) {
    length[at] = value;
    set.push_back(at);
  }
  void Clear() {
    for (const uint32_t at : set) length[at] = 0;
    set.clear();
  }
};

class Matcher {
 public:
  Matcher(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
      : a_(a), b_(b), previous_(b.size() + 1), current_(b.size() + 1) {
    index_.reserve(b.size());
    for (uint32_t j = 0; j < b.size(); ++j) index_[b[j]].push_back(j);
    if (b.size() >= 200) {
      const size_t limit = b.size() / 100 + 1;
      for (auto it = index_.begin(); it != index_.end();) {
        if (it->second.size() > limit) it = index_.erase(it);
        else ++it;
      }
    }
  }

  MatchBlock Longest(uint32_t a_lo, uint32_t a_hi, uint32_t b_lo, uint32_t b_hi) {
    MatchBlock best{a_lo, b_lo, 0};
    LengthRow* prev = &previous_;
    LengthRow* cur = &current_;
    for (uint32_t i = a_lo; i < a_hi; ++i) {
      const auto found = index_.find(a_[i]);
      if (found != index_.end()) {
        const std::vector<uint32_t>& positions = found->second;
        for (auto it = std::lower_bound(positions.begin(), positions.end(), b_lo); it != positions.end(); ++it) {
          const uint32_t j = *it;
          if (j >= b_hi) break;
          const uint32_t k = prev->length[j] + 1;  // the run ending at a[i-1], b[j-1]
          cur->Put(j + 1, k);
          if (k > best.size) best = {i - k + 1, j - k + 1, k};
        }
      }
      prev->Clear();
      std::swap(prev, cur);
    }
    prev->Clear();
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
  const std::vector<uint64_t>& a_;
  const std::vector<uint64_t>& b_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> index_;
  LengthRow previous_;
  LengthRow current_;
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
