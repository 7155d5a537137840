#pragma once
// The two releases' code aligned word for word (masked words matched block by block), and the
// votes the alignment casts: a PAL data address X corresponds to the other release's address Y
// because matched code refers to both ("code"), because short unmatched stretches between matched
// runs refer to as many addresses on both sides ("code gap"), or because a PAL function and its
// counterpart are called with X and Y in the same argument register ("call"). Vote tables are
// ordered maps, so winners and every walk over them are deterministic.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modtool/regionmap/elf.h"

namespace orvo::app {

// PAL data address -> other data address -> votes.
using VoteTable = std::map<uint32_t, std::map<uint32_t, uint32_t>>;

struct VoteResult {
  uint32_t address = kNoAddress;
  uint32_t votes = 0;
  std::string source;  // "code", "call", "code gap", or "" when none
};

// Vote sources, a bit set.
inline constexpr uint32_t kVoteCode = 1;
inline constexpr uint32_t kVoteCall = 2;
inline constexpr uint32_t kVoteGap = 4;
inline constexpr uint32_t kVoteAll = 7;

struct CodeMap {
  const Elf* pal = nullptr;    // not owned; outlive the map
  const Elf* other = nullptr;
  std::vector<uint32_t> pal_words;
  std::vector<uint32_t> other_words;
  std::vector<uint32_t> pal_functions;  // ascending, once each
  std::set<uint32_t> pal_function_set;
  std::vector<int32_t> other_to_pal;  // PAL word index aligned with each other word, or -1
  std::vector<int32_t> pal_to_other;
  std::vector<uint64_t> pal_masked;
  VoteTable code_votes;
  VoteTable gap_votes;
  VoteTable call_votes;
  std::vector<uint32_t> pal_refs;  // data addresses PAL code refers to, ascending, once each
  std::vector<uint32_t> other_refs;
  uint64_t equal_words = 0;     // words inside matched runs
  uint64_t replaced_words = 0;  // words paired one to one in equal-length gaps

  void Build(const Elf& pal_elf, const Elf& other_elf, const std::vector<uint32_t>& functions);

  // The best other address for a PAL data address from the selected sources: the first of code,
  // call and code gap (in that order) that holds the address decides; most votes, then the lowest
  // address, wins.
  VoteResult Vote(uint32_t pal_address, uint32_t sources) const;

  // The other release's code translation: the PAL code address aligned with an other code
  // address, snapped to a PAL function start when the address points just before that function's
  // counterpart; kNoAddress when there is none.
  uint32_t Translate(uint32_t other_address) const;

  // The PAL function start after `start` in pal_functions, or kNoAddress.
  uint32_t NextFunction(uint32_t start) const;
};

// The other release's code translation as a callable for DataTokens and AlignBlocks.
struct OtherTranslation {
  const CodeMap* map;
  uint32_t operator()(uint32_t address) const { return map->Translate(address); }
};

}  // namespace orvo::app
