// Sections, objects and the first segments: the five data sections aligned, the evidence of where
// each PAL object lies in the other executable, one place per object (at most one object per
// other byte), and the segments made from the placed objects.
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "modtool/regionmap/stages.h"

namespace orvo::app {
namespace {

constexpr uint32_t kPointerTargetBytes = 16;
constexpr uint32_t kElsewhereBytes = 64;

struct Candidate {
  std::string why;
  uint32_t other = 0;
};

struct Decided {
  int rank = 0;
  uint32_t pal = 0;
  uint32_t other = 0;
  std::string why;
};


// The owner of a claim overlapping [start, start + length), or kNoAddress after the claim was
// made. Claims never overlap, so only the neighbours of the insertion point need a look.
uint32_t ClaimRange(std::vector<Claim>& claims, uint32_t start, uint32_t length, uint32_t owner) {
  const uint32_t end = start + length;
  auto above = std::upper_bound(claims.begin(), claims.end(), start,
                                [](uint32_t s, const Claim& c) { return s < c.start; });
  auto overlaps = [&](const Claim& c) { return c.start < end && start < c.end; };
  if (above != claims.begin() && overlaps(*(above - 1))) return (above - 1)->owner;
  if (above != claims.end() && overlaps(*above)) return above->owner;
  const Claim claim{start, end, owner};
  const auto at = std::lower_bound(claims.begin(), claims.end(), claim, [](const Claim& x, const Claim& y) {
    return std::tie(x.start, x.end, x.owner) < std::tie(y.start, y.end, y.owner);
  });
  claims.insert(at, claim);
  return kNoAddress;
}

// A vote for PAL target v and other target w when both are the same text, or both aligned and
// their first 16 bytes give the same tokens.
bool TargetsAgree(const MapRun& run, uint32_t v, uint32_t w) {
  std::string pal_text, other_text;
  const bool pal_string = StringAt(run.pal, v, &pal_text);
  const bool other_string = StringAt(run.other, w, &other_text);
  if (pal_string || other_string) return pal_string && other_string && pal_text == other_text;
  if (v % 4 != 0 || w % 4 != 0) return false;
  return DataTokens(run.pal, v, kPointerTargetBytes, IdentityTranslation{}) ==
         DataTokens(run.other, w, kPointerTargetBytes, run.translate);
}

void GatherPointerEvidence(MapRun& run) {
  for (const Row& row : run.section_rows) {
    for (const auto& [p, o] : RowWords(row)) {
      const uint32_t v = WordAt(run.pal, p), w = WordAt(run.other, o);
      // Only two pointers vote: a plain value that happens to fall inside the loaded range
      // (between the sections) says nothing of where an object went.
      if (!InDataOrBss(run.pal, v) || !InDataOrBss(run.other, w)) continue;
      if (TargetsAgree(run, v, w)) ++run.evidence[v][w];
    }
  }
}

// Whether the object's words say something of their own: a word that is neither a pointer into
// data nor zero. Every pointer into data is one token, so an array of nothing but such pointers
// (or zeros) matches the other release at any record's offset, and its equal content places it
// no better than a part would.
bool Distinctive(const MapRun& run, uint32_t s, uint32_t z) {
  for (const uint64_t token : DataTokens(run.pal, s, z, IdentityTranslation{}))
    if (token != kDataPointerToken && token != 0) return true;
  return false;
}

std::vector<Candidate> CandidatesOf(const MapRun& run, const std::vector<uint32_t>& row_starts, uint32_t s,
                                    uint32_t z) {
  std::vector<Candidate> found;
  uint32_t t = 0;
  if (Ranges::Translate(run.section_ranges.by_pal, s, &t)) {
    const auto above = std::upper_bound(row_starts.begin(), row_starts.end(), s);
    const Row& row = run.section_rows[size_t(above - row_starts.begin()) - 1];
    const bool whole = uint64_t(row.pal) + row.size > s && row.kind == "equal" &&
                       uint64_t(row.pal) + row.size >= uint64_t(s) + z;
    found.push_back({whole && Distinctive(run, s, z) ? "content" : "content (part)", t});
  }
  for (const uint32_t source : {kVoteCode, kVoteCall, kVoteGap}) {
    const VoteResult v = run.code.Vote(s, source);
    if (v.address != kNoAddress) found.push_back({v.source, v.address});
  }
  const auto e = run.evidence.find(s);
  if (e != run.evidence.end() && !e->second.empty()) {
    uint32_t best = kNoAddress, votes = 0;
    for (const auto& [address, n] : e->second)
      if (n > votes) best = address, votes = n;
    found.push_back({"pointers", best});
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) {
    return EvidenceRank(x.why) > EvidenceRank(y.why);
  });
  return found;
}

void ClaimPlaces(MapRun& run, const std::vector<Decided>& decided) {
  for (const Decided& d : decided) {
    ObInfo& info = run.info[d.pal];
    const Bounds b = SectionBounds(run.other, d.other);
    if (!b.name) {
      info.why = d.why + " (into " + Hex8(d.other) + ": not loaded)";
      continue;
    }
    const uint32_t next = NextAbove(run.other_starts, d.other);
    uint32_t length = std::min(std::min(next, b.end) - d.other, info.size);
    if (length == 0) length = 1;
    const uint32_t holder = ClaimRange(run.claims, d.other, length, d.pal);
    if (holder == kNoAddress) {
      info.other = d.other;
      info.why = d.why;
    } else {
      info.why = d.why + " " + Hex8(d.other) + " lost to " + Hex8(holder);
    }
  }
}

// Objects still without a place whose first words appear exactly once, at least two words long,
// in the other's initialised data.
void PlaceElsewhere(MapRun& run) {
  std::vector<uint32_t> bases;
  std::vector<std::vector<uint64_t>> sequences;
  for (const char* name : {".data", ".rodata", ".sdata"}) {
    if (const Section* s = run.other.Find(name)) {
      bases.push_back(s->addr);
      sequences.push_back(DataTokens(run.other, s->addr, s->size, run.translate));
    }
  }
  std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> where;
  for (uint32_t k = 0; k < sequences.size(); ++k)
    for (uint32_t h = 0; h < sequences[k].size(); ++h) where[sequences[k][h]].emplace_back(k, h);

  for (const Obj& obj : run.objects) {
    ObInfo& info = run.info[obj.start];
    if (info.other != kNoAddress || obj.size < 8 || obj.start % 4 != 0) continue;
    const std::vector<uint64_t> t =
        DataTokens(run.pal, obj.start, std::min(obj.size, kElsewhereBytes), IdentityTranslation{});
    if ((t[0] & ~kDataPointerToken) == 0 && (t.size() == 1 || t[1] == 0 || t[1] == kDataPointerToken)) continue;
    const auto hits = where.find(t[0]);
    if (hits == where.end()) continue;
    size_t best = 0, count = 0;
    uint32_t address = 0;
    for (const auto& [k, h] : hits->second) {
      const std::vector<uint64_t>& s = sequences[k];
      size_t m = 0;
      while (m < t.size() && h + m < s.size() && s[h + m] == t[m]) ++m;
      if (m < 2 || m < best) continue;
      if (m > best) best = m, count = 0;
      ++count;
      address = bases[k] + 4 * h;
    }
    if (count == 1 && ClaimRange(run.claims, address, uint32_t(4 * best), obj.start) == kNoAddress) {
      info.other = address;
      info.why = "elsewhere";
    }
  }
}

// An object between two placed neighbours of its section that moved by the same distance.
void PlaceBetweenNeighbours(MapRun& run) {
  for (size_t i = 1; i + 1 < run.objects.size(); ++i) {
    const Obj& obj = run.objects[i];
    const Obj& prev = run.objects[i - 1];
    const Obj& next = run.objects[i + 1];
    ObInfo& info = run.info[obj.start];
    const ObInfo& before = run.info[prev.start];
    const ObInfo& after = run.info[next.start];
    if (info.other != kNoAddress || before.other == kNoAddress || after.other == kNoAddress) continue;
    const uint32_t shift = before.other - prev.start;
    if (after.other - next.start != shift) continue;
    if (prev.section != obj.section || next.section != obj.section) continue;
    const uint32_t c = obj.start + shift;
    if (!SectionBounds(run.other, c).name) continue;
    if (ClaimRange(run.claims, c, obj.size, obj.start) == kNoAddress) {
      info.other = c;
      info.why = "neighbours";
    }
  }
}

// The rows of an object laid out from `other` word for word: each run of words whose tokens are
// equal on both sides ("start"); a word that differs (a PAL padding zero where the other release's
// array goes on) gets no row.
std::vector<Row> WordForWord(const MapRun& run, const Obj& obj, uint32_t other, uint32_t other_size) {
  const uint32_t size = std::min(obj.size, other_size);
  const std::vector<uint64_t> p = DataTokens(run.pal, obj.start, size, IdentityTranslation{});
  const std::vector<uint64_t> o = DataTokens(run.other, other, size, run.translate);
  std::vector<Row> rows;
  for (size_t k = 0; k < p.size() && k < o.size(); ++k) {
    if (p[k] != o[k]) continue;
    const uint32_t at = uint32_t(4 * k);
    const uint32_t bytes = std::min<uint32_t>(4, size - at);
    if (!rows.empty() && rows.back().pal + rows.back().size == obj.start + at) {
      rows.back().size += bytes;
    } else {
      rows.push_back({obj.section, obj.start + at, other + at, bytes, "start"});
    }
  }
  return rows;
}

void MakeObjectSegments(MapRun& run) {
  for (const auto& [start, info] : run.info)
    if (info.other != kNoAddress) run.placed_others.push_back(info.other);
  std::sort(run.placed_others.begin(), run.placed_others.end());
  run.placed_others.erase(std::unique(run.placed_others.begin(), run.placed_others.end()),
                          run.placed_others.end());
  std::set_union(run.other_starts.begin(), run.other_starts.end(), run.placed_others.begin(),
                 run.placed_others.end(), std::back_inserter(run.all_other_starts));

  std::vector<Row> rows;
  for (const Obj& obj : run.objects) {
    ObInfo& info = run.info[obj.start];
    const uint32_t t = info.other;
    if (t == kNoAddress) continue;
    const Bounds b = SectionBounds(run.other, t);  // every place lies in a section
    const uint32_t other_size = b.name ? std::min(NextAbove(run.placed_others, t), b.end) - t : 0;
    info.other_size = other_size;
    info.placed = true;
    if (info.why == "content") {
      rows.push_back({obj.section, obj.start, t, obj.size, "content equal"});
      continue;
    }
    // An object of nothing but data pointers and zeros matches the other release's words at any
    // record's offset, so aligning its words says nothing: the longest match (a trailing zero
    // with them) put one a record off. It is laid out word for word from its place, where the
    // two words' tokens agree.
    if (!Distinctive(run, obj.start, obj.size)) {
      for (Row& r : WordForWord(run, obj, t, other_size)) {
        r.kind = info.why + " " + r.kind;
        rows.push_back(std::move(r));
      }
      if (info.why != "content (part)") ++run.objects_moved;
      continue;
    }
    const std::vector<uint32_t> pal_start{obj.start}, other_start{t};
    std::vector<Row> aligned = AlignBlocks(run.pal, run.other, obj.start, obj.size, t, other_size, run.translate,
                                           obj.section, &pal_start, &other_start);
    if (aligned.empty()) aligned.push_back({obj.section, obj.start, t, std::min(other_size, obj.size), "start"});
    for (Row& r : aligned) {
      r.kind = info.why + " " + r.kind;
      rows.push_back(std::move(r));
    }
    if (info.why != "content (part)") ++run.objects_moved;
  }
  for (const Row& r : rows) (r.kind.rfind("content", 0) == 0 ? run.content_bytes : run.moved_bytes) += r.size;
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.pal < y.pal; });
  run.first_segments = MergeRanges(rows);
}

}  // namespace

int EvidenceRank(const std::string& why) {
  static const std::pair<const char*, int> kRanks[] = {{"content", 7}, {"code", 6},           {"call", 5},
                                                       {"pointers", 4}, {"content (part)", 3}, {"code gap", 2},
                                                       {"elsewhere", 1}};
  for (const auto& [name, rank] : kRanks)
    if (why == name) return rank;
  return 0;
}

uint32_t NextAbove(const std::vector<uint32_t>& list, uint32_t value) {
  const auto it = std::upper_bound(list.begin(), list.end(), value);
  return it == list.end() ? kNoAddress : *it;
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

void AlignSections(MapRun& run) {
  for (const char* name : kDataImageSections) {
    const Section* p = run.pal.Find(name);
    const Section* o = run.other.Find(name);
    J entry = J::Object();
    entry.Add("section", J::String(name));
    if (p && o && p->type != kNoBits && o->type != kNoBits) {
      const std::vector<Row> rows = AlignBlocks(run.pal, run.other, p->addr, p->size, o->addr, o->size, run.translate,
                                                name, &run.pal_starts, &run.other_starts);
      uint64_t aligned = 0;
      for (const Row& r : rows) aligned += r.size;
      run.section_rows.insert(run.section_rows.end(), rows.begin(), rows.end());
      entry.Add("pal", J::String(Hex8(p->addr)))
          .Add("pal_bytes", J::Number(p->size))
          .Add("other", J::String(Hex8(o->addr)))
          .Add("other_bytes", J::Number(o->size))
          .Add("aligned_bytes", J::Number(int64_t(aligned)));
    } else {
      entry.Add("pal_bytes", J::Number(p ? p->size : 0))
          .Add("other_bytes", J::Number(o ? o->size : 0))
          .Add("aligned_bytes", J::Number(0))
          .Add("why", J::String("not in both executables"));
    }
    run.sections.Push(std::move(entry));
  }
  std::stable_sort(run.section_rows.begin(), run.section_rows.end(),
                   [](const Row& x, const Row& y) { return x.pal < y.pal; });
  run.section_ranges = Ranges(run.section_rows);
  GatherPointerEvidence(run);
}

void PlaceObjects(MapRun& run) {
  for (const uint32_t s : run.pal_starts) {
    const Bounds b = SectionBounds(run.pal, s);
    if (!b.name) continue;
    const uint32_t size = std::min(NextAbove(run.pal_starts, s), b.end) - s;
    run.objects.push_back({s, size, b.name});
    ObInfo info;
    info.section = b.name;
    info.size = size;
    run.info[s] = info;
  }
  std::vector<uint32_t> row_starts;
  for (const Row& r : run.section_rows) row_starts.push_back(r.pal);
  std::vector<Decided> decided;
  for (const Obj& obj : run.objects) {
    const std::vector<Candidate> found = CandidatesOf(run, row_starts, obj.start, obj.size);
    if (!found.empty())
      decided.push_back({EvidenceRank(found[0].why), obj.start, found[0].other, found[0].why});
  }
  std::stable_sort(decided.begin(), decided.end(), [](const Decided& x, const Decided& y) {
    return x.rank != y.rank ? x.rank > y.rank : x.pal < y.pal;
  });
  ClaimPlaces(run, decided);
  PlaceElsewhere(run);
  PlaceBetweenNeighbours(run);
  MakeObjectSegments(run);
}

}  // namespace orvo::app
