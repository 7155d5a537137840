// The map rated against the PAL data symbols, proved through the game program's own image loader,
// and compared byte by byte with the PAL image.
#include <algorithm>
#include <cstdio>

#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"
#include "modtool/regionmap/stages.h"

namespace orvo::app {
namespace {

// The end is computed in 64 bits, so a section reaching the top of the address space does not
// wrap. A section the executable lacks gives false.
bool InSection(const Elf& elf, const char* name, uint32_t a) {
  const Section* s = elf.Find(name);
  return s && s->addr <= a && uint64_t(a) < uint64_t(s->addr) + s->size;
}

std::vector<RegionMap::Range> MapRanges(const std::vector<Row>& rows) {
  std::vector<RegionMap::Range> out;
  out.reserve(rows.size());
  for (const Row& r : rows) out.push_back({r.pal, r.other, r.size});
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::map<uint32_t, uint32_t>& map) {
  return std::vector<std::pair<uint32_t, uint32_t>>(map.begin(), map.end());
}

// RateSymbols tallies by the first word of `evidence` and by `size_class`, so a change to either
// text changes the keys of those counts.
struct SymbolRating {
  std::string evidence;
  const char* size_class = "";
  bool mapped = false;
  uint32_t bytes = 0;  // to the next PAL object start or the section's end; 0 outside the sections
};

SymbolRating RateInSection(const MapRun& run, uint32_t a, const Bounds& b) {
  SymbolRating r;
  uint32_t o = kNoAddress;
  r.evidence = "none";
  if (const auto it = run.info.find(a); it != run.info.end()) {
    r.evidence = it->second.why;
    o = it->second.other;
  }
  // The object ends at the next known start or at the section's end, whichever is lower: from
  // 0x1000, with a start at 0x1010 and the section ending at 0x100C, it has 12 bytes.
  const uint32_t z = std::min(NextAbove(run.pal_starts, a), b.end) - a;
  const uint64_t m = Ranges::MappedBytes(run.final_ranges.by_pal, a, uint64_t(a) + z);
  uint32_t t = 0;
  r.mapped = Ranges::Translate(run.final_ranges.by_pal, a, &t);
  uint32_t room = 0;
  if (r.mapped) {
    const Bounds ob = SectionBounds(run.other, t);
    if (ob.name) room = std::min(NextAbove(run.all_other_starts, t), ob.end) - t;
  }
  r.bytes = z;
  // The ranges can cover an address that has no counterpart recorded; "placed" then replaces the
  // reason noted for it.
  if (o == kNoAddress && r.mapped) r.evidence = "placed";
  // An unmapped start settles the class first, then missing bytes outrank spare room. Of 16 PAL
  // bytes, 12 mapped gives "other smaller"; all 16 mapped gives "other larger" with room for 24
  // and "same" with room for 16.
  if (!r.mapped) r.size_class = "unmatched";
  else if (m < z) r.size_class = "other smaller";
  else if (z < room) r.size_class = "other larger";
  else r.size_class = "same";
  return r;
}

// `bytes` stays 0 here, which keeps these addresses out of run.mapped_symbols and so out of
// FindWrongSymbols.
SymbolRating RateOutside(const MapRun& run, uint32_t a) {
  SymbolRating r;
  r.size_class = "bss";
  uint32_t t = 0;
  if (InSection(run.pal, ".sbss", a) || InSection(run.pal, ".bss", a))
    r.mapped = Ranges::Translate(Ranges(run.bss_rows).by_pal, a, &t);
  const uint32_t o = run.code.Vote(a, kVoteAll).address;
  r.evidence = !r.mapped ? "none" : t == o ? "bss+code" : "bss";
  return r;
}

// "<name>+0x<offset>" of the object the address falls in, or the address itself before any.
std::string PlaceOf(const MapRun& run, uint32_t address) {
  // pal_starts must be sorted. upper_bound passes a start equal to the address, so the entry
  // before it holds the address: with starts 0x100 and 0x200, 0x204 gives 0x200 and +0x4.
  const auto above = std::upper_bound(run.pal_starts.begin(), run.pal_starts.end(), address);
  if (above == run.pal_starts.begin()) return Hex8(address);
  const uint32_t start = *(above - 1);
  char text[96];
  const auto names = run.symbols.data_names.find(start);
  if (names != run.symbols.data_names.end() && !names->second.empty()) {
    std::snprintf(text, sizeof text, "+0x%X", address - start);
    return names->second.front() + text;
  }
  std::snprintf(text, sizeof text, "D_%08X+0x%X", start, address - start);
  return text;
}

}  // namespace

// Has to run before FindWrongSymbols, which reads the ranges collected here. The tallies count
// names, not addresses: an address with two names adds two to the totals but at most one range.
void RateSymbols(MapRun& run) {
  for (const auto& [a, names] : run.symbols.data_names) {
    const Bounds b = SectionBounds(run.pal, a);
    const SymbolRating r = b.name ? RateInSection(run, a, b) : RateOutside(run, a);
    if (r.mapped && r.bytes != 0) run.mapped_symbols.emplace_back(a, a + r.bytes);
    for (size_t n = 0; n < names.size(); ++n) {
      ++run.symbols_by_evidence[FirstWord(r.evidence)];
      ++run.symbols_by_size[r.size_class];
      ++run.pal_data_symbols;
      if (r.mapped) ++run.pal_data_symbols_mapped;
    }
  }
}

// Both buffers are indexed by PAL address from 0, not from kPalStart, and are reset even when the
// call then fails. `error` may be null.
bool CheckMap(MapRun& run, const std::vector<uint8_t>& pal_bytes, const std::vector<uint8_t>& other_bytes,
              std::vector<uint8_t>* laid, std::vector<uint8_t>* native, std::string* error) {
  RegionMap map;
  map.elf_sha256 = Sha256OfBytes(other_bytes);
  map.pal_start = kPalStart;
  map.pal_bss_start = kPalBssStart;
  map.pal_end = kPalEnd;
  map.segments = MapRanges(run.final_segments);
  map.bss = MapRanges(run.bss_rows);
  map.pointers = run.pointer_words;
  std::sort(map.pointers.begin(), map.pointers.end());
  map.pointers.erase(std::unique(map.pointers.begin(), map.pointers.end()), map.pointers.end());
  map.code = Pairs(run.code_pairs);
  map.data = Pairs(run.data_pairs);
  map.fills = Pairs(run.fills);
  laid->assign(kPalEnd, 0);
  native->assign(kPalEnd, 0);
  std::string reason;
  if (!LoadImageThroughMap(other_bytes, map, laid->data(), kPalEnd, nullptr, &reason) ||
      !LoadImageNative(pal_bytes, kPalStart, kPalBssStart, kPalEnd, native->data(), kPalEnd, &reason)) {
    if (error) *error = "the map does not lay the image out: " + reason;
    return false;
  }
  return true;
}

void ListDifferences(MapRun& run, const std::vector<uint8_t>& laid, const std::vector<uint8_t>& native) {
  const size_t n = size_t(kPalImageBytes);
  const uint8_t* a = laid.data() + kPalStart;
  const uint8_t* b = native.data() + kPalStart;
  size_t i = 0;
  while (i < n) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // One or two equal bytes between differing ones stay inside the run.
    size_t end = n;
    // Byte i is known to differ, so the search starts at 1 and each run holds at least one byte,
    // which keeps the outer loop advancing.
    for (size_t j = 1; i + j < n; ++j) {
      const size_t at = i + j;
      if (a[at] != b[at]) continue;
      // An equal byte closes the run from offset 3 on, at the image's last byte, or when the next
      // byte is equal too. Differences at offsets 0 and 2 with equal bytes at 1 and 3 make one run
      // of three.
      if (j >= 3 || at >= n - 1 || a[at + 1] == b[at + 1]) {
        end = at;
        break;
      }
    }
    const uint32_t address = kPalStart + uint32_t(i);
    const uint32_t length = uint32_t(end - i);
    const uint64_t mapped = Ranges::MappedBytes(run.final_ranges.by_pal, address, uint64_t(address) + length);
    J entry = J::Object();
    entry.Add("pal", J::String(Hex8(address)))
        .Add("bytes", J::Number(length))
        .Add("at", J::String(PlaceOf(run, address)))
        .Add("kind", J::String(mapped == length ? "the other executable's bytes"
                                : mapped == 0  ? "zero (no counterpart)"
                                               : "mixed"));
    run.differences.Push(std::move(entry));
    run.differing_bytes += length;
    i = end;
  }
}

// Works on the ranges from RateSymbols and the two images from CheckMap, and passes over symbols
// whose start is listed in run.names.
void FindWrongSymbols(MapRun& run, const std::vector<uint8_t>& laid, const std::vector<uint8_t>& native) {
  std::vector<uint32_t> renamed;
  for (const FileName& n : run.names) renamed.push_back(n.at);
  for (const auto& [start, end] : run.mapped_symbols) {
    if (std::find(renamed.begin(), renamed.end(), start) != renamed.end()) continue;
    // Clamping keeps the indexes within the compared part of the image. A range wholly outside it
    // leaves lo >= hi, so nothing is counted or reported.
    const uint32_t lo = std::max(start, kPalStart), hi = std::min(end, kPalBssStart);
    uint32_t first = kNoAddress, count = 0;
    for (uint32_t a = lo; a < hi; ++a) {
      if (laid[a] == native[a]) continue;
      if (first == kNoAddress) first = a;
      ++count;
    }
    if (count == 0) continue;
    // The place is that of the first differing byte, not the symbol's start: differences at
    // offsets 4 and 6 read "+0x4: 2 bytes differ".
    run.wrong_symbols.push_back(PlaceOf(run, first) + ": " + std::to_string(count) +
                                (count == 1 ? " byte differs" : " bytes differ"));
  }
}

}  // namespace orvo::app
