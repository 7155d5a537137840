#include "engine/base/failure.h"
#include "modtool/regionmap/object_starts.h"
#include "modtool/regionmap/region_map_maker.h"
#include "modtool/regionmap/stages.h"

namespace orvo::app {
namespace {

using orvo::Fail;

}  // namespace

bool MakeRegionMap(const std::vector<uint8_t>& pal_bytes, const std::vector<uint8_t>& other_bytes,
                   const RegionMapMakeOptions& options, std::string* text, RegionMapMakeReport* report,
                   std::string* error) {
  if (report) *report = RegionMapMakeReport{};
  Elf pal, other;
  std::string reason;
  if (!pal.Parse(pal_bytes, &reason)) return Fail(error, "the PAL executable: " + reason);
  if (!other.Parse(other_bytes, &reason)) return Fail(error, "the other executable: " + reason);
  std::string list;
  if (!ChooseSymbolText(options, &list, error)) return false;

  MapRun run(pal, other);
  run.symbols = ParseSymbols(list);
  run.code.Build(pal, other, run.symbols.functions);
  run.pal_starts = ObjectStarts(pal, run.code.pal_refs, run.symbols.data_addresses, kPalStart, kPalEnd);
  run.other_starts = ObjectStarts(other, run.code.other_refs, {}, other.data_start, other.load_end);
  AlignSections(run);
  PlaceObjects(run);
  FindFileNames(run);
  AddBssRanges(run);
  WalkPointerWords(run);
  RateSymbols(run);
  std::vector<uint8_t> laid, native;
  if (!CheckMap(run, pal_bytes, other_bytes, &laid, &native, error)) return false;
  ListDifferences(run, laid, native);
  FindWrongSymbols(run, laid, native);
  RegionMapMakeReport filled;
  std::string document = WriteDocument(run, options, pal_bytes, other_bytes, &filled);
  if (text) *text = std::move(document);
  if (report) *report = filled;
  return true;
}

}  // namespace orvo::app
