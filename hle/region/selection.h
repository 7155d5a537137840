#pragma once
// Region selection: how the disc's executable is laid out in guest memory. Natively when the disc
// is the European release or cannot be told; through a region map when it is another release whose
// map is at hand (built in, given with --region-map, or found beside the game); refused when the
// release needs a map nobody has made. Also the archive renames that other release needs, and the
// load of the executable's data image with the same selection.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/host/disc_identity.h"
#include "engine/app/host/region_map.h"

namespace qr::region {

struct Selection {
  const orvo::app::RegionEntry* entry = nullptr;  // null: not identified, or serial in no row
  std::string executable;
  std::string serial;
  bool native = true;
  bool refused = false;  // needs a map and none is registered or pending
  std::string refusal;
  uint32_t hz = 60;
  bool offers_50hz = true;
  std::vector<std::string> map_files;  // map file paths in the order read, then "built in" per built-in map
  bool identified = false;
};

// Never fails; a refusal is a state of the result (start-up stops with exit code 3). `identified`
// is the identification's result; `region_map_path` is --region-map (may be empty); `game_folder`
// is where a release's map file is looked for (may be empty).
Selection Select(const orvo::app::DiscIdentity& identity, bool identified,
                 const std::string& region_map_path, const std::string& game_folder);

// One line for the log, "region: ...".
std::string Describe(const Selection& selection);

// Hands the renamed archive index to the disc volume (as a computed ZORBI6/ZORBI.BH) when the
// selection is another release with file names to rename; returns the line to print, or "".
std::string PrepareDisc(const Selection& selection);

// Reads and registers one map file and appends its path to `map_files`; a file that does not read
// is reported on standard error and left out.
void Register(const std::string& path, std::vector<std::string>* map_files);

// The European data image: start, end of the zero fill, end of the file-backed part.
struct ImageLayout {
  uint32_t data_start = 0;
  uint32_t zero_fill_end = 0;
  uint32_t file_backed_end = 0;
};

// The native loader of the European executable (start-up passes the module's retail-image loader).
using NativeLoad = std::function<bool(const std::vector<uint8_t>& executable, std::string* error)>;

// Loads the executable's data image into guest memory [memory, memory + memory_size): through
// the registered map whose serial and digest match it (the native discs too), else natively when
// the selection is native, else fails. Start-up stops with exit code 4 on false.
bool LoadImage(uint8_t* memory, uint64_t memory_size, const std::vector<uint8_t>& executable,
               const Selection& selection, const ImageLayout& image, const NativeLoad& native,
               std::string* error);

}  // namespace qr::region
