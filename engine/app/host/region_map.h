#pragma once
// The region table (one row per release) and region maps: another release's executable mapped
// onto the European data layout. A map says where each run of that executable's data image goes,
// which words hold addresses and how to translate them, which European words to keep, and which
// archive file names to rename.
//
// Maps come from JSON texts. Built-in and disc-table texts are kept pending under their serial
// (found by a quick scan of the first 1,024 bytes) and parsed only when a map of that serial is
// wanted; map files are parsed and registered at once. Every count, address and size read from a
// map is checked to fit 32 bits before it is kept; the loader (image_loader.h) bounds them against
// the memory and the executable.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/host/disc_tables.h"

namespace orvo::app {

struct RegionEntry {
  std::string serial;      // SerialKey form
  std::string executable;  // file name on the disc
  DiscRegion region = DiscRegion::Unknown;
  std::string disc_words;  // "the North American disc"
  uint32_t native_hz = 0;
  uint32_t default_hz = 0;
  bool offers_50hz = false;
  uint32_t entry_point = 0;  // 0 = not known
  uint32_t data_start = 0;
  uint32_t bss_start = 0;
  uint32_t data_end = 0;
  uint32_t code_start = 0;
  uint32_t code_end = 0;
  std::string elf_sha256;  // lower-case hex; empty = not known
  uint64_t elf_bytes = 0;  // 0 = not known
  bool native = false;     // runs in its own layout, no map needed
  std::string map_file;    // empty for the native release
  std::string note;
};

struct RegionMap {
  struct Range {
    uint32_t pal = 0;
    uint32_t other = 0;
    uint32_t bytes = 0;
  };
  struct Name {
    std::string pal;    // the name the European program asks for
    std::string other;  // this release's spelling
    uint32_t at = 0;    // PAL address of the name's string; 0 when absent
  };

  std::string serial;      // SerialKey form
  std::string executable;  // upper case
  std::string elf_sha256;  // as written (64 characters)
  uint64_t elf_bytes = 0;
  uint32_t elf_entry = 0;  // 0 = not checked
  std::string pal_elf_sha256;
  uint32_t pal_start = 0;
  uint32_t pal_bss_start = 0;
  uint32_t pal_end = 0;
  std::vector<Range> segments;
  std::vector<Range> bss;
  std::vector<uint32_t> pointers;
  std::vector<std::pair<uint32_t, uint32_t>> code;   // {other, PAL}, sorted
  std::vector<std::pair<uint32_t, uint32_t>> data;   // {other, PAL}, sorted
  std::vector<std::pair<uint32_t, uint32_t>> fills;  // {PAL address, PAL word}, sorted
  std::vector<Name> names;
  uint32_t schema = 1;
  std::string source;  // the file it was read from; empty for a built-in or disc-table text
};

// Four letters and five digits ("SLUS_200.00", "slus-20000") give "SLUS-20000"; anything else is
// the text upper-cased.
std::string SerialKey(const std::string& text);

// ---- Region table ----
const std::vector<RegionEntry>& RegionTable();
const RegionEntry* RegionEntryFor(const std::string& serial);  // null when no row
// Whether the mod tool's region-map command is built; refusals name it only then.
inline constexpr bool kRegionMapMakerBuilt = true;
// The sentence shown when a release needs a map nobody has made. It names only commands this build
// has.
std::string RegionRefusal(const RegionEntry& row);
// RegionRefusal of the serial's row when it is not native and has no map; else "".
std::string RegionNotPlayable(const std::string& serial);

// ---- Reading maps ----
// On success the whole map replaces *map; on failure *map is untouched.
bool ParseRegionMap(const std::string& text, RegionMap* map, std::string* error);
// Reads the file whole, parses it and sets `source` to the path.
bool LoadRegionMap(const std::string& path, RegionMap* map, std::string* error);
// The serial named near the start of a map text ("" when none in the first 1,024 bytes).
std::string SerialOfMapText(const char* text, size_t length);

// ---- Registry ----
// Registers a copy, replacing the first map of the same serial and digest.
void AddRegionMap(const RegionMap& map);
// Keeps a text pending under its serial; false (nothing kept) when the quick scan finds none.
bool AddRegionMapText(const char* text);  // the text outlives the registry's use
bool AddRegionMapText(const std::string& text);  // copied
// Parses and registers the pending texts of that serial (all when the key is empty). A text that
// does not read is reported on standard error and dropped.
void ParsePendingRegionMaps(const std::string& serial);
const std::vector<RegionMap>& RegionMaps();
// The first registered map of the serial (any when empty) whose digest equals `sha256` byte for
// byte; pending texts of the serial are parsed first.
const RegionMap* FindRegionMap(const std::string& serial, const std::string& sha256);
// A map of the serial is registered or pending (pending texts are not parsed).
bool HasRegionMap(const std::string& serial);
void ClearRegionMaps();

// Hands the pending-text entry points to the disc-table readers, so region-map tables register.
// Both programs call it at start-up, before any table is registered; repeated calls are harmless.
void InstallRegionMapReader();

// Lower-case hex SHA-256 of the bytes.
std::string Sha256OfBytes(const std::vector<uint8_t>& bytes);

}  // namespace orvo::app
