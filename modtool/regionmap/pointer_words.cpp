// File names, bss ranges and the pointer walk: every word of every segment is decided one by one
// (translate it as a code or data pointer, keep the PAL value, or leave the other release's
// value), data ranges that only a pointer shows are placed on the way, and the final segments
// are made.
#include <algorithm>
#include <tuple>

#include "modtool/regionmap/stages.h"

namespace orvo::app {
namespace {

constexpr uint32_t kMostTwinBytes = 4096;  // largest function compared word for word

bool InText(const Elf& elf, uint32_t v) { return elf.text_start <= v && v < elf.text_end; }
bool InImage(const Elf& elf, uint32_t v) { return elf.load_start <= v && v < elf.load_end; }

bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

J Addresses(std::initializer_list<uint32_t> list) {
  J array = J::Array();
  for (const uint32_t a : list) array.Push(J::String(Hex8(a)));
  return array;
}

// Whether the PAL slot value v and the translation t name the same function: t lies inside the
// function v starts, or starts a function of the same size (at most 4 KiB) with the same masked
// words.
bool SameFunction(const CodeMap& code, uint32_t v, uint32_t t) {
  if (!code.pal_function_set.count(v)) return false;
  const uint32_t v_next = code.NextFunction(v);
  if (t >= v && (v_next == kNoAddress || t < v_next)) return true;
  if (!code.pal_function_set.count(t) || v_next == kNoAddress) return false;
  const uint32_t t_next = code.NextFunction(t);
  if (t_next == kNoAddress || t_next - t != v_next - v || v_next - v > kMostTwinBytes) return false;
  const Elf& pal = *code.pal;
  if (!InText(pal, v) || !InText(pal, t)) return false;
  const size_t vi = (v - pal.text_start) / 4, ti = (t - pal.text_start) / 4, n = (v_next - v) / 4;
  if (vi + n > code.pal_masked.size() || ti + n > code.pal_masked.size()) return false;
  return std::equal(code.pal_masked.begin() + vi, code.pal_masked.begin() + vi + n, code.pal_masked.begin() + ti);
}

class PointerWalk {
 public:
  explicit PointerWalk(MapRun& run) : run_(run), first_(run.first_segments) { Rebuild(); }

  void Run() {
    std::vector<Row> work = run_.first_segments;
    for (size_t i = 0; i < work.size(); ++i) {
      const Row row = work[i];  // the list grows while it is walked
      for (const auto& [p, o] : RowWords(row)) Word(row, p, o, &work);
    }
  }

 private:
  void Rebuild() {
    std::vector<Row> rows = run_.first_segments;
    rows.insert(rows.end(), run_.placed_rows.begin(), run_.placed_rows.end());
    rows.insert(rows.end(), run_.bss_rows.begin(), run_.bss_rows.end());
    data_ = Ranges(rows);
    placed_ = Ranges(run_.placed_rows);
  }

  void Word(const Row& row, uint32_t p, uint32_t o, std::vector<Row>* work) {
    const Elf& pal = run_.pal;
    const Elf& other = run_.other;
    const uint32_t v = WordAt(pal, p), w = WordAt(other, o);
    const bool code = InText(other, w);
    const uint32_t t = code ? run_.code.Translate(w) : kNoAddress;
    if (t != kNoAddress) run_.code_pairs[w] = t;
    if (v == w || w < other.load_start || w > other.load_end) return;
    if (code && t != kNoAddress) {
      if (v != t && SameFunction(run_.code, v, t)) {
        run_.fills[p] = v;
        ++run_.classes["code_same_function"];
        return;
      }
      run_.pointer_words.push_back(p);
      ++run_.classes["code"];
      if (v != t && InText(pal, v)) {
        ++run_.classes["code_other_function"];
        run_.code_to_another_function.Push(Addresses({p, w, t, v}));
      }
    } else if (code) {
      J entry = Addresses({p, w});
      if (InText(pal, v)) {
        run_.fills[p] = v;
        ++run_.classes["code_no_pal_function_pal_slot"];
        entry.Push(J::String(Hex8(v)));
      } else {
        ++run_.classes["code_no_pal_function"];
        entry.Push(J());
      }
      run_.code_without_pal_function.Push(std::move(entry));
    } else {
      DataWord(row, p, v, w, work);
    }
  }

  void DataWord(const Row& row, uint32_t p, uint32_t v, uint32_t w, std::vector<Row>* work) {
    const Elf& pal = run_.pal;
    uint32_t t = pal.load_end;
    if (w == run_.other.load_end || Ranges::Translate(data_.by_other, w, &t)) {
      run_.pointer_words.push_back(p);
      ++run_.classes["data"];
      // Where the PAL slot holds a pointer of its own that the ranges do not give, that slot
      // keeps it. The exception belongs to this word alone: the same other value elsewhere may
      // lie in a row that pairs its words one position off, and must not be rewritten by it.
      if ((EndsWith(row.kind, "equal") || EndsWith(row.kind, "mixed")) && InDataOrBss(pal, v) && v != t) {
        run_.fills[p] = v;
        ++run_.classes["data_kept_pal_value"];
      }
    } else if (Place(v, w, work)) {
      run_.pointer_words.push_back(p);
      ++run_.classes["data_placed"];
    } else {
      ++run_.classes["data_unmapped"];
      J entry = Addresses({p, w});
      entry.Push(J::String(InImage(pal, v) ? Hex8(v) : std::string()));
      run_.data_pointers_unmapped.Push(std::move(entry));
    }
  }

  // A range for a pointer whose target no segment holds: from the PAL value v and the other
  // value w up to the next object on the other side, when that much is free on the PAL side.
  bool Place(uint32_t v, uint32_t w, std::vector<Row>* work) {
    const Elf& pal = run_.pal;
    const Bounds ob = SectionBounds(run_.other, w);
    if (!ob.name || !InImage(pal, v) || InText(pal, v)) return false;
    const Bounds pb = SectionBounds(pal, v);
    uint32_t ignored = 0;
    if (!pb.name || Ranges::Translate(first_.by_pal, v, &ignored) || Ranges::Translate(placed_.by_pal, v, &ignored))
      return false;
    const uint64_t free_end = std::min(Ranges::FirstMapped(first_.by_pal, v, pb.end),
                                       Ranges::FirstMapped(placed_.by_pal, v, pb.end));
    const uint32_t room = std::min(NextAbove(run_.all_other_starts, w), ob.end) - w;
    if (uint64_t(v) + room > free_end) return false;
    const Row placed{pb.name, v, w, room, "placed"};
    run_.placed_rows.push_back(placed);
    work->push_back(placed);
    Rebuild();
    return true;
  }

  MapRun& run_;
  const Ranges first_;
  Ranges data_;
  Ranges placed_;
};

// Code pointers inside PAL objects of which no byte is mapped keep their PAL values.
void KeepPalOnlyCode(MapRun& run) {
  for (const uint32_t s : run.pal_starts) {
    const Bounds b = SectionBounds(run.pal, s);
    if (!b.name) continue;
    const uint64_t end = std::min(NextAbove(run.pal_starts, s), b.end);
    if (Ranges::MappedBytes(run.final_ranges.by_pal, s, end) != 0) continue;
    ++run.objects_pal_only;
    for (uint64_t a = (uint64_t(s) + 3) & ~uint64_t{3}; a + 4 <= end; a += 4) {
      if (a < kPalDataWordsStart || a >= kPalDataWordsEnd) continue;
      const uint32_t word = WordAt(run.pal, uint32_t(a));
      if (!InText(run.pal, word)) continue;
      run.fills[uint32_t(a)] = word;
      ++run.classes["fill_pal_only_object"];
    }
  }
}

void CountOtherOverlaps(MapRun& run) {
  std::vector<std::tuple<uint64_t, uint64_t, uint32_t>> spans;
  for (const Row& r : run.final_segments) spans.emplace_back(r.other, uint64_t(r.other) + r.size, r.pal);
  std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (std::get<0>(spans[i]) < std::get<1>(spans[i - 1])) ++run.other_overlaps;
}

}  // namespace

void FindFileNames(MapRun& run) {
  for (const Obj& obj : run.objects) {
    const ObInfo& info = run.info.at(obj.start);
    if (info.other == kNoAddress) continue;
    std::string pal_text, other_text;
    if (!StringAt(run.pal, obj.start, &pal_text) || !StringAt(run.other, info.other, &other_text)) continue;
    if (pal_text != other_text && pal_text.find('\\') != std::string::npos &&
        other_text.find('\\') != std::string::npos)
      run.names.push_back({pal_text, other_text, obj.start});
  }
}

void AddBssRanges(MapRun& run) {
  for (const char* name : {".sbss", ".bss"}) {
    const Section* p = run.pal.Find(name);
    const Section* o = run.other.Find(name);
    if (!p || !o) continue;
    run.bss_rows.push_back({name, p->addr, o->addr, std::min(p->size, o->size), "section start"});
    const int64_t delta = int64_t(o->addr) - int64_t(p->addr);
    for (const auto& entry : run.code.code_votes) {
      const uint32_t a = entry.first;
      if (a < p->addr || uint64_t(a) >= uint64_t(p->addr) + p->size) continue;
      const uint32_t to = run.code.Vote(a, kVoteAll).address;
      ++run.bss_votes[int64_t(to) - int64_t(a) == delta ? "agree" : "disagree"];
    }
  }
}

void WalkPointerWords(MapRun& run) {
  PointerWalk(run).Run();
  if (run.pal.load_end != run.other.load_end) run.data_pairs[run.other.load_end] = run.pal.load_end;

  std::vector<Row> rows = run.first_segments;
  rows.insert(rows.end(), run.placed_rows.begin(), run.placed_rows.end());
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.pal < y.pal; });
  run.final_segments = MergeRanges(rows);
  run.final_ranges = Ranges(run.final_segments);
  KeepPalOnlyCode(run);
  CountOtherOverlaps(run);
}

}  // namespace orvo::app
