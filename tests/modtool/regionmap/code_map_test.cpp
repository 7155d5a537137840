/*
 * Checks how CodeMap aligns the code words of a PAL executable with those of another release and
 * gathers votes on which address there stands for a PAL data address. The tests assemble small
 * programs from MIPS words, and BuildMap parses both sides and runs Build; the alignment arrays
 * and vote tables are then compared with expected ones. Code votes come from matched words, gap
 * votes from references in the unmatched stretches between them, and call votes from the call
 * sites of corresponding callees. Vote is tested on tables filled by hand, since it needs no Build
 * to answer.
 */
#include "modtool/regionmap/code_map.h"

#include <gtest/gtest.h>

#include "tests/modtool/regionmap/mips_words.h"

namespace orvo::app {
namespace {

using namespace mips;

constexpr uint32_t kText = 0x00100000;
constexpr uint32_t kData = 0x00200000;
constexpr uint32_t kV1 = 3;

// n words that match nothing else: ADDIU t1, zero, seed + i.
std::vector<uint32_t> Unique(uint32_t n, uint32_t seed) {
  // The seed keeps stretches apart: two of them share no word as long as their ranges seed to seed
  // + n - 1 do not overlap, so a new case has to pick its seeds with the lengths in mind.
  std::vector<uint32_t> w;
  for (uint32_t i = 0; i < n; ++i) w.push_back(Addiu(kT1, kZero, seed + i));
  return w;
}

// An n-word stretch referring to kData + each offset: a LUI, the loads, unique filler. The two
// sides use other registers so their stretches never match each other.
std::vector<uint32_t> Refs(bool pal, uint32_t n, const std::vector<uint32_t>& offsets, uint32_t seed) {
  // The loads must come directly after the LUI and before the filler, because the filler writes
  // t1, which is the base register of the non-PAL side.
  std::vector<uint32_t> w;
  const uint32_t base = pal ? kT0 : kT1, to = pal ? kV0 : kV1;
  if (!offsets.empty()) w.push_back(Lui(base, kData >> 16));
  for (const uint32_t off : offsets) w.push_back(Lw(to, off, base));
  // n has to cover the LUI and the loads, since the subtraction is unsigned and would wrap. Three
  // offsets take four words, so n = 10 leaves six words of filler.
  const std::vector<uint32_t> fill = Unique(n - uint32_t(w.size()), seed);
  w.insert(w.end(), fill.begin(), fill.end());
  return w;
}

std::vector<uint32_t> Cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One test's two programs and the map built from them; the bytes are stored beside the Elf parsed
// from them so that they live as long as it does.
struct Pair2 {
  std::vector<uint8_t> pal_bytes, other_bytes;
  Elf pal, other;
  CodeMap map;
};

// A failed ASSERT leaves only this helper, not the test that called it, so callers wrap the call
// in ASSERT_NO_FATAL_FAILURE to avoid reading a map that was never built.
void BuildMap(const std::vector<uint32_t>& pal_text, const std::vector<uint32_t>& other_text, Pair2* p,
              std::vector<uint32_t> functions = {}) {
  p->pal_bytes = Program(pal_text);
  p->other_bytes = Program(other_text);
  ASSERT_TRUE(p->pal.Parse(p->pal_bytes, nullptr));
  ASSERT_TRUE(p->other.Parse(p->other_bytes, nullptr));
  p->map.Build(p->pal, p->other, functions);
}

// The 15 words hold two data references, one by LUI and LW, the other by a LUI whose ADDIU sits in
// the JAL's delay slot. With the same text on both sides, each address may vote only for itself.
TEST(CodeMap, IdenticalExecutablesAlignWordForWord) {
  const std::vector<uint32_t> text =
      Cat({Unique(5, 1), {Lui(kT2, 0x20), Lw(kV0, 0x40, kT2), Lui(kA0, 0x20), Jal(kText + 4), Addiu(kA0, kA0, 0x80)},
           Unique(5, 100)});
  Pair2 p;
  // The function list is passed unsorted and with a duplicate on purpose: Build has to sort it and
  // drop the repeat, leaving two entries in both the list and the set.
  ASSERT_NO_FATAL_FAILURE(BuildMap(text, text, &p, {kText + 8, kText, kText + 8}));
  EXPECT_EQ(p.map.pal_functions, (std::vector<uint32_t>{kText, kText + 8}));
  EXPECT_EQ(p.map.pal_function_set.size(), 2u);
  EXPECT_EQ(p.map.equal_words, text.size());
  EXPECT_EQ(p.map.replaced_words, 0u);
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(p.map.other_to_pal[i], int32_t(i));
    EXPECT_EQ(p.map.pal_to_other[i], int32_t(i));
  }
  EXPECT_EQ(p.map.pal_refs, (std::vector<uint32_t>{kData + 0x40, kData + 0x80}));
  EXPECT_EQ(p.map.other_refs, p.map.pal_refs);
  for (const auto& [pal, others] : p.map.code_votes) {
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others.begin()->first, pal);
  }
  EXPECT_EQ(p.map.code_votes.size(), 2u);
  EXPECT_EQ(p.map.Translate(kText + 12), kText + 12);
}

// Cases of one gap between matched runs A and B (or at the end, without B).
TEST(CodeMap, GapsPairAndVote) {
  struct Case {
    // replaced counts the gap words paired one to one though they differ; votes is what the gap's
    // references should add. The two are independent, so a case may have either, both or neither.
    const char* what;
    std::vector<uint32_t> pal_gap, other_gap;
    bool trailing;
    uint64_t replaced;
    VoteTable votes;
  };
  // Pairing needs equal lengths, while voting needs the same nonzero number of references on both
  // sides and a gap of at most 64 words. So 10 against 12 words vote without being paired, 65
  // against 65 are paired without voting, and with votes the k-th reference of one side goes to
  // the k-th of the other.
  const Case cases[] = {
      {"one side only", {}, Unique(3, 500), false, 0, {}},
      {"equal lengths: paired", Unique(4, 500), Unique(4, 600), false, 4, {}},
      {"a trailing gap is paired too", Unique(2, 500), Unique(2, 600), true, 2, {}},
      {"10 and 12 words with three references each vote",
       Refs(true, 10, {0x10, 0x20, 0x30}, 500), Refs(false, 12, {0x14, 0x24, 0x34}, 600), false, 0,
       {{kData + 0x10, {{kData + 0x14, 1}}}, {kData + 0x20, {{kData + 0x24, 1}}}, {kData + 0x30, {{kData + 0x34, 1}}}}},
      {"64 and 64 words: paired and voting", Refs(true, 64, {0x10}, 500), Refs(false, 64, {0x18}, 700), false, 64,
       {{kData + 0x10, {{kData + 0x18, 1}}}}},
      {"65 and 65 words: paired, no votes", Refs(true, 65, {0x10}, 500), Refs(false, 65, {0x18}, 700), false, 65, {}},
      {"2 and 3 references: no votes", Refs(true, 10, {0x10, 0x20}, 500), Refs(false, 10, {0x14, 0x24, 0x34}, 600),
       false, 10, {}},
      {"no references: no votes", Unique(10, 500), Unique(12, 600), false, 0, {}},
  };
  for (const Case& c : cases) {
    // A uses the seeds 1 to 10 and B 200 to 209, while the gaps start at 500 or above, so nothing
    // in a gap can match a word of A or B.
    const std::vector<uint32_t> a = Unique(10, 1), b = c.trailing ? std::vector<uint32_t>{} : Unique(10, 200);
    Pair2 p;
    ASSERT_NO_FATAL_FAILURE(BuildMap(Cat({a, c.pal_gap, b}), Cat({a, c.other_gap, b}), &p));
    EXPECT_EQ(p.map.equal_words, a.size() + b.size()) << c.what;
    EXPECT_EQ(p.map.replaced_words, c.replaced) << c.what;
    EXPECT_EQ(p.map.gap_votes, c.votes) << c.what;
    // This is read before the check below, so each case needs more than a.size() words on the
    // other side. An unpaired word there maps to -1.
    const int32_t first_gap = p.map.other_to_pal[a.size()];
    if (!c.other_gap.empty()) {
      EXPECT_EQ(first_gap, c.replaced ? int32_t(a.size()) : -1) << c.what;
    }
    if (!b.empty()) {  // B is aligned with B whatever lies before it
      // For the gap of 10 against 12 words, B starts at PAL word 20 and at word 22 of the other
      // side.
      EXPECT_EQ(p.map.pal_to_other[a.size() + c.pal_gap.size()], int32_t(a.size() + c.other_gap.size())) << c.what;
    }
  }
}

// A PAL function at word 5 called from `sites` places; the other release calls the words around
// the predicted callee.
TEST(CodeMap, CallVotes) {
  // The LUI and the ADDIU in the delay slot together leave kData + offset in a0, the argument
  // whose addresses the two releases' sites are expected to vote on.
  auto site = [](uint32_t callee, uint32_t offset) {
    return std::vector<uint32_t>{Lui(kA0, 0x20), Jal(callee), Addiu(kA0, kA0, offset)};
  };
  auto sites = [&](uint32_t n, uint32_t callee, uint32_t offset) {
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < n; ++i) {
      const std::vector<uint32_t> s = site(callee, offset + 4 * i);
      w.insert(w.end(), s.begin(), s.end());
    }
    return w;
  };
  // Both sides usually begin with this same body, so the function at kText + 20 is predicted at
  // kText + 20 in the other release too.
  const std::vector<uint32_t> body = Unique(10, 1);
  struct Case {
    const char* what;
    std::vector<uint32_t> pal, other;
    VoteTable votes;
  };
  // Distances are taken from the predicted callee: kText + 16 and kText + 24 are both 4 bytes off,
  // so the lower wins; kText + 28 is 8 off and loses to kText + 16; kText + 40 is 20 off and
  // beyond reach. In the last case the callee, word 5, lies in a gap of 3 against 5 words, so
  // there is no prediction to start from.
  const Case cases[] = {
      {"one site each", Cat({body, site(kText + 20, 0x10)}), Cat({body, site(kText + 20, 0x40)}),
       {{kData + 0x10, {{kData + 0x40, 1}}}}},
      {"16 sites vote", Cat({body, sites(16, kText + 20, 0x100)}), Cat({body, sites(16, kText + 20, 0x200)}),
       [] {
         VoteTable v;
         // Sites pair in order and each pair gives one vote, so the last, i = 15, has 0x20013C
         // voting for 0x20023C.
         for (uint32_t i = 0; i < 16; ++i) v[kData + 0x100 + 4 * i][kData + 0x200 + 4 * i] = 1;
         return v;
       }()},
      {"17 sites do not", Cat({body, sites(17, kText + 20, 0x100)}), Cat({body, sites(17, kText + 20, 0x200)}), {}},
      {"of two callees as near, the lower", Cat({body, site(kText + 20, 0x10)}),
       Cat({body, site(kText + 16, 0x20), site(kText + 24, 0x30)}), {{kData + 0x10, {{kData + 0x20, 1}}}}},
      {"the nearer callee", Cat({body, site(kText + 20, 0x10)}),
       Cat({body, site(kText + 28, 0x20), site(kText + 16, 0x30)}), {{kData + 0x10, {{kData + 0x30, 1}}}}},
      {"no callee within 16 bytes", Cat({body, site(kText + 20, 0x10)}), Cat({body, site(kText + 40, 0x20)}), {}},
      {"unequal site counts", Cat({body, site(kText + 20, 0x10)}), Cat({body, sites(2, kText + 20, 0x20)}), {}},
      {"a callee outside the PAL text", Cat({body, site(0x00300000, 0x10)}), Cat({body, site(0x00300000, 0x20)}), {}},
      {"a callee in an unpaired gap", Cat({Unique(4, 1), Unique(3, 50), Unique(6, 5), site(kText + 20, 0x10)}),
       Cat({Unique(4, 1), Unique(5, 60), Unique(6, 5), site(kText + 28, 0x20)}), {}},
  };
  for (const Case& c : cases) {
    Pair2 p;
    ASSERT_NO_FATAL_FAILURE(BuildMap(c.pal, c.other, &p));
    EXPECT_EQ(p.map.call_votes, c.votes) << c.what;
  }
}

TEST(CodeMap, VotePicksTheFirstSourceThenTheMostVotes) {
  CodeMap m;
  // 0x100 and 0x300 appear in two tables each, with the larger count in the later source, so a
  // Vote that summed or compared counts across sources would give another answer.
  m.code_votes = {{0x100, {{0x500, 1}}}, {0x200, {{0x600, 3}, {0x580, 3}, {0x700, 2}}}};
  m.call_votes = {{0x100, {{0x900, 5}}}, {0x300, {{0x910, 2}}}};
  m.gap_votes = {{0x300, {{0x920, 9}}}, {0x400, {}}};
  struct Case {
    uint32_t address, sources;
    uint32_t expected, votes;
    const char* source;
  };
  // The sources mask leaves tables out: 0x100 gives 0x500 from all of them but 0x900 from calls
  // alone. With no source allowed, or no candidate found, the result is kNoAddress with zero votes
  // and an empty source name.
  const Case cases[] = {
      {0x100, kVoteAll, 0x500, 1, "code"},  // "code" decides, even with fewer votes
      {0x100, kVoteCall, 0x900, 5, "call"},
      {0x200, kVoteCode, 0x580, 3, "code"},  // a tie: the lower address
      {0x300, kVoteAll, 0x910, 2, "call"},
      {0x300, kVoteGap, 0x920, 9, "code gap"},
      {0x300, 0, kNoAddress, 0, ""},
      {0x400, kVoteAll, kNoAddress, 0, ""},  // an entry without candidates
      {0x123, kVoteAll, kNoAddress, 0, ""},
  };
  for (const Case& c : cases) {
    const VoteResult r = m.Vote(c.address, c.sources);
    EXPECT_EQ(r.address, c.expected) << std::hex << c.address << " " << c.sources;
    EXPECT_EQ(r.votes, c.votes) << std::hex << c.address << " " << c.sources;
    EXPECT_EQ(r.source, c.source) << std::hex << c.address << " " << c.sources;
  }
}

}  // namespace
}  // namespace orvo::app
