/*
 * Turns two token lists into rows of corresponding bytes, and rows into sorted tables that
 * translate addresses in both directions. AlignTokens takes the matching blocks in order and also
 * pairs up the gaps between them where that is plausible. The look-ups share one rule, kept in
 * Decider: the last entry starting at or below an address decides alone, so a later start hides
 * the rest of a longer, earlier entry. MappedBytes and FirstMapped cut each entry at the next
 * start for that reason, and so agree with Translate byte for byte. They need the order that the
 * Ranges constructor gives the tables.
 */
#include "modtool/regionmap/rows.h"

#include <algorithm>
#include <cstddef>

#include "modtool/regionmap/matching.h"

namespace orvo::app {
namespace {

// A stretch in token units: `a` and `b` are word indexes into the PAL and the other range, `count`
// is in words. AlignTokens turns these into addresses and bytes at the end.
struct Run {
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t count = 0;
  const char* kind = "";
};

// Whether an ascending list holds an address strictly inside (first, end).
bool StartsInside(const std::vector<uint32_t>& starts, uint64_t first, uint64_t end) {
  // upper_bound steps over an object that starts exactly at `first`: such an object owns the gap
  // from its beginning and does not split it.
  const auto it = std::upper_bound(starts.begin(), starts.end(), first,
                                   [](uint64_t v, uint32_t s) { return v < uint64_t(s); });
  return it != starts.end() && uint64_t(*it) < end;
}

void SortTable(std::vector<Ranges::T>* table) {
  // Among equal starts the entry with the highest `to` comes last, and so is the one that decides.
  std::stable_sort(table->begin(), table->end(), [](const Ranges::T& x, const Ranges::T& y) {
    return x.from != y.from ? x.from < y.from : x.to < y.to;
  });
}

// The index of the entry that decides for `x` (the last whose start is not above it), or -1.
std::ptrdiff_t Decider(const std::vector<Ranges::T>& table, uint64_t x) {
  const auto it = std::upper_bound(table.begin(), table.end(), x,
                                   [](uint64_t v, const Ranges::T& t) { return v < uint64_t(t.from); });
  return (it - table.begin()) - 1;
}

}  // namespace

Ranges::Ranges(const std::vector<Row>& rows) {
  by_other.reserve(rows.size());
  by_pal.reserve(rows.size());
  for (const Row& r : rows) {
    by_other.push_back({r.other, r.pal, r.size});
    by_pal.push_back({r.pal, r.other, r.size});
  }
  SortTable(&by_other);
  SortTable(&by_pal);
}

bool Ranges::Translate(const std::vector<T>& table, uint32_t x, uint32_t* out) {
  const std::ptrdiff_t i = Decider(table, x);
  if (i < 0) return false;
  const T& t = table[size_t(i)];
  // The sum is made in 64 bits so that an entry reaching the top of the address space does not
  // wrap. With {0x100, 0x500, 0x10}, 0x10F gives 0x50F and 0x110 is not covered.
  if (uint64_t(x) >= uint64_t(t.from) + t.size) return false;
  *out = t.to + (x - t.from);
  return true;
}

uint64_t Ranges::MappedBytes(const std::vector<T>& table, uint64_t lo, uint64_t hi) {
  // Between two neighbouring starts one entry decides: the last of those at the lower start.
  uint64_t mapped = 0;
  // Entries before the decider of `lo` have no say at or above `lo`, so the walk can begin there,
  // or at the first entry when `lo` lies below them all.
  std::ptrdiff_t i = Decider(table, lo);
  if (i < 0) i = 0;
  for (size_t k = size_t(i); k < table.size() && table[k].from < hi; ++k) {
    if (k + 1 < table.size() && table[k + 1].from == table[k].from) continue;
    const uint64_t next = k + 1 < table.size() ? table[k + 1].from : UINT64_MAX;
    const uint64_t start = std::max<uint64_t>(lo, table[k].from);
    // Cutting at `next` keeps overlaps from counting twice. Entries at 0 (size 16) and 8 (size 4)
    // give 8 + 4 = 12 bytes of [0, 16): bytes 12 to 15 belong to the second entry, which does not
    // reach them.
    const uint64_t end = std::min({hi, next, uint64_t(table[k].from) + table[k].size});
    if (end > start) mapped += end - start;
  }
  return mapped;
}

uint64_t Ranges::FirstMapped(const std::vector<T>& table, uint64_t x, uint64_t hi) {
  std::ptrdiff_t i = Decider(table, x);
  if (i < 0) i = 0;
  for (size_t k = size_t(i); k < table.size() && table[k].from < hi; ++k) {
    if (k + 1 < table.size() && table[k + 1].from == table[k].from) continue;
    const uint64_t next = k + 1 < table.size() ? table[k + 1].from : UINT64_MAX;
    const uint64_t start = std::max<uint64_t>(x, table[k].from);
    const uint64_t end = std::min(next, uint64_t(table[k].from) + table[k].size);
    // `start` can pass `hi` when `x` itself does; the answer is held to `hi`, which callers read
    // as "none".
    if (end > start) return std::min(start, hi);
  }
  return hi;
}

std::vector<Row> AlignTokens(const std::vector<uint64_t>& pal_tokens, const std::vector<uint64_t>& other_tokens,
                             uint32_t pal_start, uint32_t pal_size, uint32_t other_start, uint32_t other_size,
                             const std::string& section, const std::vector<uint32_t>* pal_starts,
                             const std::vector<uint32_t>* other_starts) {
  std::vector<Run> runs;
  uint32_t i = 0, j = 0;
  for (const MatchBlock& block : MatchingBlocks(pal_tokens, other_tokens)) {
    // Words present on one side alone have no counterpart, so a gap makes a row only when both
    // sides have one.
    if (block.a != i && block.b != j) {
      const uint32_t ga = block.a - i, gb = block.b - j;
      if (ga == gb) {
        runs.push_back({i, j, ga, "replace"});
      } else {
        const bool object_inside =
            pal_starts && other_starts &&
            (StartsInside(*pal_starts, uint64_t(pal_start) + 4 * uint64_t(i), uint64_t(pal_start) + 4 * uint64_t(block.a)) ||
             StartsInside(*other_starts, uint64_t(other_start) + 4 * uint64_t(j),
                          uint64_t(other_start) + 4 * uint64_t(block.b)));
        // The shorter length is paired from the front: gaps of 5 and 3 words give a run of 3, and
        // the last two words stay without a row.
        if (!object_inside) runs.push_back({i, j, std::min(ga, gb), "start"});
      }
    }
    // An empty block adds no row but has still closed the gap before it.
    if (block.size > 0) runs.push_back({block.a, block.b, block.size, "equal"});
    i = block.a + block.size;
    j = block.b + block.size;
  }
  std::vector<Row> rows;
  for (const Run& run : runs) {
    // A range need not end on a whole word, so the last run is cut to the bytes left: with a size
    // of 10, one word at index 2 gives 10 - 8 = 2 bytes. Signed arithmetic lets a run beyond the
    // end come out negative and be dropped.
    const int64_t size = std::min({int64_t(4) * run.count, int64_t(pal_size) - int64_t(4) * run.a,
                                   int64_t(other_size) - int64_t(4) * run.b});
    if (size >= 1)
      rows.push_back({section, pal_start + 4 * run.a, other_start + 4 * run.b, uint32_t(size), run.kind});
  }
  return rows;
}

std::vector<std::pair<uint32_t, uint32_t>> RowWords(const Row& row) {
  std::vector<std::pair<uint32_t, uint32_t>> words;
  const uint64_t end = uint64_t(row.pal) + row.size;
  // Alignment follows the PAL address alone; the other address may be unaligned. A row at PAL
  // 0x1002 of 10 bytes gives the words 0x1004 and 0x1008, at `other` + 2 and + 6.
  for (uint64_t w = (uint64_t(row.pal) + 3) & ~uint64_t{3}; w + 4 <= end; w += 4)
    words.emplace_back(uint32_t(w), row.other + uint32_t(w - row.pal));
  return words;
}

std::vector<Row> MergeRanges(const std::vector<Row>& rows) {
  std::vector<Row> out;
  for (const Row& row : rows) {
    if (!out.empty()) {
      Row& last = out.back();
      // Only the row just before is looked at, so rows join only if they are neighbours in the
      // list.
      if (last.section == row.section && uint64_t(last.pal) + last.size == row.pal &&
          uint64_t(last.other) + last.size == row.other) {
        last.size += row.size;
        if (last.kind != row.kind) last.kind = "mixed";
        continue;
      }
    }
    out.push_back(row);
  }
  return out;
}

}  // namespace orvo::app
