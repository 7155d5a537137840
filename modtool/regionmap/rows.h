#pragma once
// Rows: stretches of bytes that the PAL executable and the other release hold at corresponding
// addresses. AlignBlocks aligns two address ranges through their data tokens; Ranges makes sorted
// look-up tables of a row list; RowWords lists a row's word pairs; MergeRanges joins rows that
// continue each other.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modtool/regionmap/data_tokens.h"
#include "modtool/regionmap/elf.h"

namespace orvo::app {

struct Row {
  std::string section;
  uint32_t pal = 0;    // PAL start
  uint32_t other = 0;  // the other release's start
  uint32_t size = 0;   // bytes
  std::string kind;    // "equal", "replace", "start", "mixed", or a kind of the builder's
};

struct Ranges {
  struct T {
    uint32_t from = 0;  // start in the table's own space
    uint32_t to = 0;    // the corresponding start in the other space
    uint32_t size = 0;
  };
  std::vector<T> by_other;  // sorted by (from, to), stable
  std::vector<T> by_pal;

  Ranges() = default;
  explicit Ranges(const std::vector<Row>& rows);

  // The address that `x` corresponds to through the table: the last entry whose start is not
  // above x decides, and covers x when x lies below its end. False when it does not.
  static bool Translate(const std::vector<T>& table, uint32_t x, uint32_t* out);
  // How many bytes of [lo, hi) the table translates.
  static uint64_t MappedBytes(const std::vector<T>& table, uint64_t lo, uint64_t hi);
  // The first address at or above `x` that the table translates, or hi when none below hi.
  static uint64_t FirstMapped(const std::vector<T>& table, uint64_t x, uint64_t hi);
};

// Rows of a PAL range against an other range, ascending in both spaces. `pal_starts` and
// `other_starts` (both or neither null) are ascending object starts: a gap of unequal word
// counts with an object starting inside it on either side makes no row.
std::vector<Row> AlignTokens(const std::vector<uint64_t>& pal_tokens, const std::vector<uint64_t>& other_tokens,
                             uint32_t pal_start, uint32_t pal_size, uint32_t other_start, uint32_t other_size,
                             const std::string& section, const std::vector<uint32_t>* pal_starts,
                             const std::vector<uint32_t>* other_starts);

template <typename Translate>
std::vector<Row> AlignBlocks(const Elf& pal, const Elf& other, uint32_t pal_start, uint32_t pal_size,
                             uint32_t other_start, uint32_t other_size, const Translate& translate,
                             const std::string& section, const std::vector<uint32_t>* pal_starts,
                             const std::vector<uint32_t>* other_starts) {
  return AlignTokens(DataTokens(pal, pal_start, pal_size, IdentityTranslation{}),
                     DataTokens(other, other_start, other_size, translate), pal_start, pal_size,
                     other_start, other_size, section, pal_starts, other_starts);
}

// (PAL word address, other address) of every whole PAL word inside the row.
std::vector<std::pair<uint32_t, uint32_t>> RowWords(const Row& row);

// Rows joined where one continues the last in the same section on both sides ("mixed" when their
// kinds differ). The order is kept.
std::vector<Row> MergeRanges(const std::vector<Row>& rows);

}  // namespace orvo::app
