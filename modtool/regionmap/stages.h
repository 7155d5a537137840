#pragma once
// The stages of one region-map run and what they hand each other, in their order: the objects and
// first segments (objects.cpp), file names, bss ranges and the word-by-word pointer walk
// (pointer_words.cpp), the PAL data symbols, the check and the differences (check.cpp), and the
// document (document.cpp). MakeRegionMap (make.cpp) runs them. Evidence is kept in ordered maps
// and every sort is stable, so one pair of executables always gives the same map text.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modtool/regionmap/code_map.h"
#include "modtool/regionmap/elf.h"
#include "modtool/regionmap/json_writer.h"
#include "modtool/regionmap/region_map_maker.h"
#include "modtool/regionmap/rows.h"
#include "modtool/regionmap/symbols.h"

namespace orvo::app {

// One PAL data object: from a start to the next start or its section's end.
struct Obj {
  uint32_t start = 0;
  uint32_t size = 0;
  std::string section;
};

// Where an object went in the other executable.
struct ObInfo {
  std::string section;
  uint32_t size = 0;
  uint32_t other = kNoAddress;  // none while it has no place
  std::string why = "none";     // the evidence that placed it, or why it has no place
  uint32_t other_size = 0;
  bool placed = false;
};

// Other bytes [start, end) given to the PAL object at `owner`.
struct Claim {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t owner = 0;
};

struct FileName {
  std::string pal;
  std::string other;
  uint32_t at = 0;
};

using Counts = std::map<std::string, uint64_t>;

struct MapRun {
  MapRun(const Elf& p, const Elf& o) : pal(p), other(o), translate{&code} {}
  MapRun(const MapRun&) = delete;
  MapRun& operator=(const MapRun&) = delete;

  const Elf& pal;
  const Elf& other;
  SymbolList symbols;
  CodeMap code;
  OtherTranslation translate;
  std::vector<uint32_t> pal_starts;    // object starts of the PAL data window
  std::vector<uint32_t> other_starts;  // object starts of the other data

  // Sections, objects and the first segments.
  J sections = J::Array();
  std::vector<Row> section_rows;  // sorted by pal
  Ranges section_ranges;
  VoteTable evidence;  // pointer evidence: PAL target -> other target -> votes
  std::vector<Obj> objects;
  std::map<uint32_t, ObInfo> info;
  std::vector<Claim> claims;  // sorted, never overlapping
  std::vector<uint32_t> placed_others;     // other starts of placed objects, sorted, once
  std::vector<uint32_t> all_other_starts;  // other_starts and placed_others
  std::vector<Row> first_segments;
  uint64_t content_bytes = 0;
  uint64_t moved_bytes = 0;
  uint32_t objects_moved = 0;

  // File names, bss ranges and pointer words.
  std::vector<FileName> names;
  std::vector<Row> bss_rows;
  Counts bss_votes;
  std::map<uint32_t, uint32_t> code_pairs;  // other code address -> PAL code address
  std::vector<uint32_t> pointer_words;      // in order of discovery
  std::map<uint32_t, uint32_t> fills;       // PAL word address -> PAL value kept
  std::vector<Row> placed_rows;
  std::map<uint32_t, uint32_t> data_pairs;  // other address -> PAL address (the load ends only)
  Counts classes;
  J code_to_another_function = J::Array();
  J code_without_pal_function = J::Array();
  J data_pointers_unmapped = J::Array();
  uint32_t objects_pal_only = 0;
  uint32_t other_overlaps = 0;
  std::vector<Row> final_segments;
  Ranges final_ranges;

  // PAL data symbols and the differences.
  Counts symbols_by_evidence;
  Counts symbols_by_size;
  uint32_t pal_data_symbols = 0;
  uint32_t pal_data_symbols_mapped = 0;
  std::vector<std::pair<uint32_t, uint32_t>> mapped_symbols;  // [start, end) in the sections, ascending
  J differences = J::Array();
  uint64_t differing_bytes = 0;
  std::vector<std::string> wrong_symbols;  // "<name>+0x<offset>: <n> bytes differ", ascending
};

// "content" 7, "code" 6, "call" 5, "pointers" 4, "content (part)" 3, "code gap" 2, "elsewhere" 1,
// anything else 0.
int EvidenceRank(const std::string& why);
// The first element of an ascending list above `value`, or kNoAddress.
uint32_t NextAbove(const std::vector<uint32_t>& list, uint32_t value);
// The text up to its first blank.
std::string FirstWord(const std::string& text);

void AlignSections(MapRun& run);
void PlaceObjects(MapRun& run);
void FindFileNames(MapRun& run);
void AddBssRanges(MapRun& run);
void WalkPointerWords(MapRun& run);
void RateSymbols(MapRun& run);
// Lays the other executable out through the map and the PAL one natively; false with the loader's
// reason. The two images are left in the buffers (kPalEnd bytes each).
[[nodiscard]] bool CheckMap(MapRun& run, const std::vector<uint8_t>& pal_bytes,
                            const std::vector<uint8_t>& other_bytes, std::vector<uint8_t>* laid,
                            std::vector<uint8_t>* native, std::string* error);
void ListDifferences(MapRun& run, const std::vector<uint8_t>& laid, const std::vector<uint8_t>& native);
// The mapped PAL data symbols whose laid-out bytes are not the PAL image's, by the first differing
// offset. A file name the map renames ("names") differs by design and is left out.
void FindWrongSymbols(MapRun& run, const std::vector<uint8_t>& laid, const std::vector<uint8_t>& native);
// The document's text (ending in "\n"), and the report filled from it.
std::string WriteDocument(const MapRun& run, const RegionMapMakeOptions& options,
                          const std::vector<uint8_t>& pal_bytes, const std::vector<uint8_t>& other_bytes,
                          RegionMapMakeReport* report);

}  // namespace orvo::app
