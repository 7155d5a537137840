// The region-map document: what the game program's reader takes ("schema" to "names"), then the
// statistics and findings for the people who check a map. Addresses, sizes, hashes, counts,
// evidence words and file names only; never a byte of either executable.
#include <algorithm>

#include "engine/app/host/region_map.h"
#include "modtool/regionmap/object_starts.h"
#include "modtool/regionmap/stages.h"

namespace orvo::app {
namespace {

// The schema number in this text repeats the one WriteDocument adds as "schema"; change both
// together.
constexpr char kMadeBy[] =
    "tools/discs/elf_region_map map = quillrun-modtool region-map (schema 2): addresses and names "
    "only, no byte of either executable";

J Address(uint32_t a) { return J::String(Hex8(a)); }
// The number is stored signed, so a count must stay below 2^63 or it would come out negative.
J Count(uint64_t n) { return J::Number(int64_t(n)); }

// A class that was never counted has no entry and reads as 0. A misspelled name therefore also
// gives 0 without any error, so the names used here must match those the counting code writes.
uint64_t ClassCount(const Counts& classes, const char* name) {
  const auto it = classes.find(name);
  return it == classes.end() ? 0 : it->second;
}

J CountsToJson(const Counts& counts) {
  J object = J::Object();
  for (const auto& [key, n] : counts) object.Add(key, Count(n));
  return object;
}

J RowToJson(const Row& r) {
  J row = J::Object();
  row.Add("section", J::String(r.section))
      .Add("pal", Address(r.pal))
      .Add("other", Address(r.other))
      .Add("bytes", Count(r.size))
      .Add("kind", J::String(r.kind));
  return row;
}

J RowsToJson(const std::vector<Row>& rows) {
  J list = J::Array();
  for (const Row& r : rows) list.Push(RowToJson(r));
  return list;
}

// The list follows the map's order, ascending by first address with each first address once, so
// equal maps give equal lists.
J PairsToJson(const std::map<uint32_t, uint32_t>& pairs) {
  J list = J::Array();
  for (const auto& [first, second] : pairs) list.Push(Pair(first, second));
  return list;
}

// The digest and byte count come from the whole file in `bytes`, while the addresses come from the
// parsed `elf`, so both arguments must belong to the same program. `bounds` adds the load and text
// ranges as start and end pairs; WriteDocument asks for them only for the other release.
J ElfBlock(const Elf& elf, const std::vector<uint8_t>& bytes, bool bounds) {
  J block = J::Object();
  block.Add("sha256", J::String(Sha256OfBytes(bytes)))
      .Add("bytes", Count(bytes.size()))
      .Add("entry", Address(elf.entry));
  if (bounds) block.Add("load", Pair(elf.load_start, elf.load_end)).Add("text", Pair(elf.text_start, elf.text_end));
  return block;
}

// The sum is kept in 64 bits and rows are not checked for overlap: two rows covering the same
// bytes count twice.
uint64_t SegmentBytes(const std::vector<Row>& rows) {
  uint64_t sum = 0;
  for (const Row& r : rows) sum += r.size;
  return sum;
}

// Gathers the statistics from a finished run without changing it. `aligned` is passed in rather
// than summed again, so this block and the report give the same figure.
J Coverage(const MapRun& run, uint64_t aligned) {
  const Counts& c = run.classes;
  uint64_t at_starts = 0;
  // A code pair's second member is the PAL address, the only side pal_function_set can be asked
  // about; each pair adds 1 or 0.
  for (const auto& pair : run.code_pairs) at_starts += run.code.pal_function_set.count(pair.second);
  Counts by_evidence;
  for (const Obj& obj : run.objects) {
    // at() throws when an object has no entry, so run.info must cover the start of every object in
    // run.objects before the document is written.
    const ObInfo& info = run.info.at(obj.start);
    // A missing counterpart decides first: such an object counts under "none" whatever its `why`
    // says. Each object adds to exactly one key, so these counts sum to the number of objects.
    ++by_evidence[info.other == kNoAddress ? std::string("none") : FirstWord(info.why)];
  }
  J code_instructions = J::Array();
  // Both two-element lists and the objects built here are moved into the result below, so they
  // must not be read after that.
  code_instructions.Push(Count(run.code.pal_words.size())).Push(Count(run.code.other_words.size()));
  J code_aligned = J::Object();
  code_aligned.Add("equal", Count(run.code.equal_words)).Add("replace", Count(run.code.replaced_words));

  J cov = J::Object();
  // Some figures include others and must not be added up. With 100 "data" and 8 "data_placed"
  // words, data_pointer_words is 108 and data_pointers_placed repeats the 8;
  // code_pointers_no_pal_function likewise already contains its pal_slot count.
  cov.Add("data_image_bytes", Count(kPalImageBytes))
      .Add("aligned_bytes", Count(aligned))
      .Add("content_bytes", Count(run.content_bytes))
      .Add("moved_bytes", Count(run.moved_bytes))
      .Add("placed_bytes", Count(SegmentBytes(run.placed_rows)))
      .Add("pointer_words", Count(run.pointer_words.size()))
      .Add("code_pairs", Count(run.code_pairs.size()))
      .Add("code_pairs_at_function_starts", Count(at_starts))
      .Add("code_conflicts", Count(0))
      .Add("code_instructions", std::move(code_instructions))
      .Add("code_aligned", std::move(code_aligned))
      .Add("code_pointer_words", Count(ClassCount(c, "code")))
      .Add("code_pointers_to_another_function", Count(ClassCount(c, "code_other_function")))
      .Add("code_pointers_snapped_to_the_slot_function", Count(ClassCount(c, "code_same_function")))
      .Add("code_pointers_no_pal_function",
           Count(ClassCount(c, "code_no_pal_function") + ClassCount(c, "code_no_pal_function_pal_slot")))
      .Add("code_pointers_no_pal_function_pal_slot", Count(ClassCount(c, "code_no_pal_function_pal_slot")))
      .Add("data_pointer_words", Count(ClassCount(c, "data") + ClassCount(c, "data_placed")))
      .Add("data_pointers_placed", Count(ClassCount(c, "data_placed")))
      .Add("data_pointers_unmapped", Count(ClassCount(c, "data_unmapped")))
      .Add("data_exceptions", Count(run.data_pairs.size()))
      .Add("data_pointers_kept", Count(ClassCount(c, "data_kept_pal_value")))
      .Add("fills", Count(run.fills.size()))
      .Add("fills_pal_only_objects", Count(ClassCount(c, "fill_pal_only_object")))
      .Add("names", Count(run.names.size()))
      .Add("objects", Count(run.objects.size()))
      .Add("objects_moved", Count(run.objects_moved))
      .Add("objects_by_evidence", CountsToJson(by_evidence))
      .Add("objects_pal_only", Count(run.objects_pal_only))
      .Add("other_overlaps", Count(run.other_overlaps))
      .Add("bss_votes", CountsToJson(run.bss_votes))
      .Add("pal_data_symbols", Count(run.pal_data_symbols))
      .Add("pal_data_symbols_mapped", Count(run.pal_data_symbols_mapped))
      .Add("pal_data_symbols_laid_out_wrong", Count(run.wrong_symbols.size()))
      .Add("symbols_by_evidence", CountsToJson(run.symbols_by_evidence))
      .Add("symbols_by_size", CountsToJson(run.symbols_by_size))
      .Add("differing_bytes", Count(run.differing_bytes));
  return cov;
}

// Copies the run's figures into the struct behind the command's summary and JSON line. The sums
// are formed here a second time, so a change to how Coverage combines classes has to be made here
// too. Most counts are narrowed to 32 bits; the byte totals are not cast.
void FillReport(const MapRun& run, uint64_t aligned, RegionMapMakeReport* r) {
  const Counts& c = run.classes;
  r->segments = uint32_t(run.final_segments.size());
  r->bss_ranges = uint32_t(run.bss_rows.size());
  r->pointer_words = uint32_t(run.pointer_words.size());
  r->code_pairs = uint32_t(run.code_pairs.size());
  r->code_conflicts = 0;
  r->data_pointer_words = uint32_t(ClassCount(c, "data") + ClassCount(c, "data_placed"));
  // Holds the same total as data_pointer_words, so it has to be set after that field.
  r->data_words = r->data_pointer_words;
  r->data_exceptions = uint32_t(run.data_pairs.size());
  r->symbols = run.pal_data_symbols;
  r->symbols_mapped = run.pal_data_symbols_mapped;
  r->fills = uint32_t(run.fills.size());
  // Both classes are pointers without a PAL function, so the total takes them together: 5 and 2
  // are reported as 7.
  r->code_without_pal_function =
      uint32_t(ClassCount(c, "code_no_pal_function") + ClassCount(c, "code_no_pal_function_pal_slot"));
  r->data_unmapped = uint32_t(ClassCount(c, "data_unmapped"));
  r->names = uint32_t(run.names.size());
  r->aligned_bytes = aligned;
  r->image_bytes = kPalImageBytes;
  r->differing_bytes = run.differing_bytes;
  r->wrong_symbols = run.wrong_symbols;
}

}  // namespace

// Builds the whole document in memory and returns it as text ending in a newline; writing it to
// disk is left to the caller. `pal_bytes` and `other_bytes` must be the files run.pal and
// run.other were read from, since their digests are stored beside those programs' addresses.
std::string WriteDocument(const MapRun& run, const RegionMapMakeOptions& options,
                          const std::vector<uint8_t>& pal_bytes, const std::vector<uint8_t>& other_bytes,
                          RegionMapMakeReport* report) {
  const uint64_t aligned = SegmentBytes(run.final_segments);
  // The run is const, so a copy is put in order. Sorting has to come first because unique only
  // drops neighbours: 0x300010, 0x300000, 0x300010 becomes 0x300000, 0x300010. The pointer_words
  // counts use the run's own list, before duplicates are dropped.
  std::vector<uint32_t> pointers = run.pointer_words;
  std::sort(pointers.begin(), pointers.end());
  pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
  J pointer_list = J::Array();
  for (const uint32_t p : pointers) pointer_list.Push(Address(p));
  J names = J::Array();
  for (const FileName& n : run.names) {
    J entry = J::Object();
    entry.Add("pal", J::String(n.pal)).Add("other", J::String(n.other)).Add("at", Address(n.at));
    names.Push(std::move(entry));
  }
  J image = J::Object();
  image.Add("pal_start", Address(kPalStart)).Add("pal_bss_start", Address(kPalBssStart)).Add("pal_end", Address(kPalEnd));

  J doc = J::Object();
  // The other release goes under "elf" with its bounds and the PAL program under "pal_elf" without
  // them; swapping the two calls would still compile. The sections, differences and the three
  // closing findings are passed on just as the run holds them, while rows, pairs and names are
  // converted here.
  doc.Add("schema", J::Number(2))
      .Add("kind", J::String("region-map"))
      .Add("serial", J::String(options.serial))
      .Add("executable", J::String(options.executable))
      .Add("elf", ElfBlock(run.other, other_bytes, true))
      .Add("pal_elf", ElfBlock(run.pal, pal_bytes, false))
      .Add("image", std::move(image))
      .Add("made_by", J::String(kMadeBy))
      .Add("sections", run.sections)
      .Add("segments", RowsToJson(run.final_segments))
      .Add("bss", RowsToJson(run.bss_rows))
      .Add("pointers", std::move(pointer_list))
      .Add("code", PairsToJson(run.code_pairs))
      .Add("data", PairsToJson(run.data_pairs))
      .Add("fills", PairsToJson(run.fills))
      .Add("names", std::move(names))
      .Add("coverage", Coverage(run, aligned))
      .Add("differences", run.differences)
      .Add("code_pointers_to_another_function", run.code_to_another_function)
      .Add("code_without_pal_function", run.code_without_pal_function)
      .Add("data_pointers_unmapped", run.data_pointers_unmapped);
  std::string text;
  Dump(doc, 0, &text);
  text += "\n";
  // The report is optional: with a null pointer only the text is produced.
  if (report) FillReport(run, aligned, report);
  return text;
}

}  // namespace orvo::app
