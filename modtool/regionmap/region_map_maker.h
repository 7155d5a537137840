#pragma once
// The region-map maker: from the European (PAL) executable, another release's executable and a
// symbol list of the PAL executable it makes the region map that lays the other release's data
// image out at the PAL addresses, proves it through the shared image loader and writes it as a
// JSON document (the one the game program reads with --region-map). Both executables are outside
// input (elf.h bounds them); the document carries addresses, sizes, hashes and names only. One
// call on the caller's thread; nothing is kept between calls.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvo::app {

// The PAL data image, fixed (never read from an executable).
inline constexpr uint32_t kPalStart = 0x002D9D90;     // start of .vutext
inline constexpr uint32_t kPalBssStart = 0x0030A480;  // end of the initialised data
inline constexpr uint32_t kPalEnd = 0x003DB200;       // end of the bss; the check's buffer size
inline constexpr uint64_t kPalImageBytes = kPalBssStart - kPalStart;  // 198384, compared
// From the PAL .data to the end of its .sdata: where code pointers of PAL-only objects are kept.
inline constexpr uint32_t kPalDataWordsStart = 0x002E6F00;
inline constexpr uint32_t kPalDataWordsEnd = 0x0030A460;

struct RegionMapMakeOptions {
  std::string serial;        // written into the document as it is
  std::string executable;    // the other executable's file name, likewise
  std::string symbols_path;  // a symbol-list file (--symbols), or empty
  std::string symbols_text;  // a symbol-list text; takes the place of the file when not empty
};

// Counts of a successful run; all zero (and no wrong symbols) otherwise.
struct RegionMapMakeReport {
  uint32_t segments = 0;
  uint32_t bss_ranges = 0;
  uint32_t pointer_words = 0;
  uint32_t code_pairs = 0;
  uint32_t code_conflicts = 0;  // always 0
  uint32_t data_pointer_words = 0;
  uint32_t data_words = 0;  // the same count again
  uint32_t data_exceptions = 0;
  uint32_t symbols = 0;  // PAL data symbol names counted
  uint32_t symbols_mapped = 0;
  uint32_t fills = 0;
  uint32_t code_without_pal_function = 0;
  uint32_t data_unmapped = 0;
  uint32_t names = 0;
  uint64_t aligned_bytes = 0;
  uint64_t image_bytes = 0;  // kPalImageBytes
  uint64_t differing_bytes = 0;
  // Mapped PAL data symbols whose laid-out bytes differ from the PAL image ("<name>+0x<offset>:
  // <n> bytes differ", by address); a map is right only when there is none.
  std::vector<std::string> wrong_symbols;
};

// Makes and checks the map. `text` (the document, ending in "\n") and `report` may be null; on
// failure `text` is untouched, `report` all zero and `error` (may be null) one of "the PAL
// executable: <reason>", "the other executable: <reason>", the symbol file's reading error, or
// "the map does not lay the image out: <reason>".
[[nodiscard]] bool MakeRegionMap(const std::vector<uint8_t>& pal, const std::vector<uint8_t>& other,
                                 const RegionMapMakeOptions& options, std::string* text,
                                 RegionMapMakeReport* report, std::string* error);

// The mod tool's region-map command. argv[0] is "region-map"; its options follow. Messages go to
// `err`, the summary or JSON line to `out`. Answers 0 (a right map written), 1 (a program, the map
// or the file failed, or the map lays mapped PAL data symbols out wrong: then it is written only
// with --force) or 2 (usage).
int RegionMapCommand(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace orvo::app
