/*
 * Aligns the code words of the PAL executable with those of another one and derives from that
 * which addresses correspond. Build comes first: it pairs word indexes in both directions and,
 * wherever paired code refers to data or passes arguments to calls, counts a vote for the two
 * addresses belonging together. Vote then reads those counts from a PAL address to the other
 * executable, while Translate follows the word pairs the opposite way. The map keeps pointers to
 * both Elf objects, so they must outlive it.
 */
#include "modtool/regionmap/code_map.h"

#include <algorithm>

#include "modtool/regionmap/code_scan.h"
#include "modtool/regionmap/matching.h"

namespace orvo::app {
namespace {

constexpr uint32_t kGapVoteWords = 64;   // longest unmatched stretch whose references are paired
constexpr uint32_t kCalleeReach = 16;    // bytes between a predicted callee and a real one
constexpr size_t kCalleeLook = 8;        // callees looked at per prediction
// Callees with more sites than this cast no call votes.
constexpr size_t kMostCallSites = 16;
constexpr uint32_t kSnapReach = 16;      // bytes a code pointer may lie before a function start

std::vector<uint32_t> DistinctRefs(const std::vector<uint32_t>& refs) {
  std::vector<uint32_t> out;
  for (const uint32_t r : refs)
    if (r != kNoAddress) out.push_back(r);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The references of words [from, to), in word order, without the words that have none.
std::vector<uint32_t> RefsOf(const std::vector<uint32_t>& refs, uint32_t from, uint32_t to) {
  std::vector<uint32_t> out;
  for (uint32_t i = from; i < to; ++i)
    if (refs[i] != kNoAddress) out.push_back(refs[i]);
  return out;
}

// The callee nearest `predicted` within 16 bytes (the lower of two as near), or kNoAddress.
uint32_t NearestCallee(const std::vector<uint32_t>& callees, uint64_t predicted) {
  const uint64_t low = predicted < kCalleeReach ? 0 : predicted - kCalleeReach;
  // The binary search needs `callees` in ascending order.
  auto it = std::lower_bound(callees.begin(), callees.end(), low,
                             [](uint32_t c, uint64_t v) { return uint64_t(c) < v; });
  uint32_t best = kNoAddress;
  // Starting one past the reach admits a distance of exactly 16, and the strict comparison below
  // keeps the earlier callee on a tie: for 0x1000, 0xFF8 wins over 0x1008.
  uint64_t best_distance = kCalleeReach + 1;
  for (size_t n = 0; n < kCalleeLook && it != callees.end(); ++n, ++it) {
    const uint64_t c = *it;
    const uint64_t distance = c > predicted ? c - predicted : predicted - c;
    if (distance < best_distance) {
      best = *it;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

void CodeMap::Build(const Elf& pal_elf, const Elf& other_elf, const std::vector<uint32_t>& functions) {
  pal = &pal_elf;
  other = &other_elf;
  pal_words = CodeWords(pal_elf);
  other_words = CodeWords(other_elf);
  pal_functions = functions;
  // Translate and NextFunction search this list by bisection, so it has to be sorted; the set
  // beside it answers exact matches.
  std::sort(pal_functions.begin(), pal_functions.end());
  pal_functions.erase(std::unique(pal_functions.begin(), pal_functions.end()), pal_functions.end());
  pal_function_set = std::set<uint32_t>(pal_functions.begin(), pal_functions.end());
  // -1 marks a word without a counterpart, which is why the indexes are signed.
  other_to_pal.assign(other_words.size(), -1);
  pal_to_other.assign(pal_words.size(), -1);

  std::vector<uint32_t> pal_word_refs, other_word_refs;
  std::vector<uint64_t> other_masked;
  CodeScan(pal_elf, pal_words, &pal_word_refs, &pal_masked);
  CodeScan(other_elf, other_words, &other_word_refs, &other_masked);

  // Ends of the previous matching block in each executable; what lies between them and the next
  // block is the unmatched gap.
  uint32_t pa = 0, pb = 0;
  for (const MatchBlock& run : MatchingBlocks(pal_masked, other_masked)) {
    const uint32_t ga = run.a - pa, gb = run.b - pb;
    if (ga != 0 && gb != 0) {
      // Gaps of equal length are taken as the same code with changed words and paired one to one.
      // Gaps of different length leave their words at -1.
      if (ga == gb) {
        for (uint32_t k = 0; k < ga; ++k) {
          other_to_pal[pb + k] = int32_t(pa + k);
          pal_to_other[pa + k] = int32_t(pb + k);
        }
        replaced_words += ga;
      }
      // References can be paired even when the gap lengths differ, by their order alone, so both
      // sides must have the same number. Gaps of 5 and 7 words with two references each cast two
      // votes; three against two cast none.
      if (ga <= kGapVoteWords && gb <= kGapVoteWords) {
        const std::vector<uint32_t> p = RefsOf(pal_word_refs, pa, run.a);
        const std::vector<uint32_t> o = RefsOf(other_word_refs, pb, run.b);
        if (!p.empty() && p.size() == o.size())
          for (size_t k = 0; k < p.size(); ++k) ++gap_votes[p[k]][o[k]];
      }
    }
    for (uint32_t k = 0; k < run.size; ++k) {
      other_to_pal[run.b + k] = int32_t(run.a + k);
      pal_to_other[run.a + k] = int32_t(run.b + k);
      const uint32_t p = pal_word_refs[run.a + k], o = other_word_refs[run.b + k];
      if (p != kNoAddress && o != kNoAddress) ++code_votes[p][o];
    }
    equal_words += run.size;
    pa = run.a + run.size;
    pb = run.b + run.size;
  }
  pal_refs = DistinctRefs(pal_word_refs);
  other_refs = DistinctRefs(other_word_refs);

  const CallSiteTable pal_sites = CallSites(pal_elf, pal_words, pal_word_refs);
  const CallSiteTable other_sites = CallSites(other_elf, other_words, other_word_refs);
  std::vector<uint32_t> callees;
  for (const auto& entry : other_sites) callees.push_back(entry.first);
  for (const auto& [c, sites] : pal_sites) {
    if (c < pal_elf.text_start || c >= pal_elf.text_end) continue;
    // A callee at text_start + 0x10 is word 4; if that pairs with word 6, the prediction is the
    // other text_start + 24.
    const uint32_t index = (c - pal_elf.text_start) / 4;
    if (index >= pal_to_other.size() || pal_to_other[index] < 0) continue;
    const uint64_t predicted = uint64_t(other_elf.text_start) + 4 * uint64_t(pal_to_other[index]);
    const uint32_t q = NearestCallee(callees, predicted);
    if (q == kNoAddress) continue;
    const std::vector<CallSite>& theirs = other_sites.at(q);
    // Sites are paired by position, so differing counts would match unrelated calls.
    if (sites.size() != theirs.size() || sites.empty() || sites.size() > kMostCallSites) continue;
    for (size_t k = 0; k < sites.size(); ++k)
      for (const auto& [reg, a] : sites[k].args) {
        const auto b = theirs[k].args.find(reg);
        if (b != theirs[k].args.end()) ++call_votes[a][b->second];
      }
  }
}

// The tables are tried in the order code, call, gap, and the first selected one that knows the
// address answers alone; votes are not added across tables.
VoteResult CodeMap::Vote(uint32_t pal_address, uint32_t sources) const {
  const std::pair<uint32_t, const VoteTable*> tables[] = {
      {kVoteCode, &code_votes}, {kVoteCall, &call_votes}, {kVoteGap, &gap_votes}};
  const char* names[] = {"code", "call", "code gap"};
  for (size_t t = 0; t < 3; ++t) {
    if (!(sources & tables[t].first)) continue;
    const auto entry = tables[t].second->find(pal_address);
    if (entry == tables[t].second->end() || entry->second.empty()) continue;
    VoteResult r;
    // On a tie the address met first stays, since a later one needs strictly more votes.
    for (const auto& [address, votes] : entry->second)
      if (votes > r.votes) r = {address, votes, names[t]};
    return r;
  }
  return VoteResult{};
}

uint32_t CodeMap::Translate(uint32_t w) const {
  if (w < other->text_start || w >= other->text_end) return kNoAddress;
  const uint32_t off = w - other->text_start;
  const uint32_t index = off / 4;
  if (index >= other_to_pal.size() || other_to_pal[index] < 0) return kNoAddress;
  // The offset within the word is carried over: 0x12 into the other text is word 4 plus 2, and
  // lands 2 bytes into its paired PAL word.
  const uint32_t c = pal->text_start + 4 * uint32_t(other_to_pal[index]) + off % 4;
  if (c == kNoAddress) return kNoAddress;
  if (pal_function_set.count(c)) return c;
  const auto above = std::upper_bound(pal_functions.begin(), pal_functions.end(), c);
  if (above == pal_functions.begin()) return c;
  const uint32_t f = *(above - 1);
  if (c - f > kSnapReach || f < pal->text_start || f >= pal->text_end) return c;
  const uint32_t f_index = (f - pal->text_start) / 4;
  if (f_index >= pal_to_other.size() || pal_to_other[f_index] < 0) return c;
  const uint64_t o = uint64_t(other->text_start) + 4 * uint64_t(pal_to_other[f_index]);
  return (w <= o && o <= uint64_t(w) + kSnapReach) ? f : c;
}

// Strictly above `start`, so a function's own start gives the one after it; kNoAddress after the
// last.
uint32_t CodeMap::NextFunction(uint32_t start) const {
  const auto it = std::upper_bound(pal_functions.begin(), pal_functions.end(), start);
  return it == pal_functions.end() ? kNoAddress : *it;
}

}  // namespace orvo::app
