// The retail executable: read from the player's disc, its data image copied into guest memory with
// the zero fill after it, words of the retail code read on request, and the code-pointer patch that
// turns stored retail function addresses into function-table indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/module/guest_memory.h"

namespace orvo::app {
class IsoFs;
}

namespace qr {

// Where the retail data image lands.
struct RetailImage {
  uint32_t data_start = guest::kRetailDataImage;                          // 0x2D9D90
  uint32_t zero_fill_end = guest::kRetailZeroFill + guest::kRetailZeroFillSize;  // 0x3DB200
  uint32_t file_part_end = guest::kRetailZeroFill;                        // 0x30A480
  uint32_t code_start = guest::kRetailCode;                               // 0x100000
  uint32_t code_end = guest::kRetailCode + guest::kRetailCodeSize;        // 0x2D9D90
};

// Reads file `name` of the open volume into `out`. Errors: "<name> not found on the disc",
// "short read of <name>".
bool ReadElfFromDisc(const orvo::app::IsoFs& volume, const std::string& name, std::vector<uint8_t>& out,
                     std::string* error);
// The same from a disc image of its own: the open's error, "<name> not found in <path>", "short read
// of <name>".
bool ReadElfFromIso(const std::string& image_path, const std::string& name, std::vector<uint8_t>& out,
                    std::string* error);

// Copies the parts of the loadable segments that fall in [data start, file-part end) to guest memory
// and zero-fills [file-part end, zero-fill end). Every offset and size is checked in 64 bits before
// anything is read.
bool LoadRetailImage(GameModuleEnv& env, const std::vector<uint8_t>& elf, const RetailImage& image,
                     std::string* error);

// `count` little-endian words of the first loadable segment that holds [address, address + 4 count).
bool ReadRetailWords(const std::vector<uint8_t>& elf, uint32_t address, uint32_t count,
                     std::vector<uint32_t>& out);

struct CodePointerReport {
  static constexpr size_t kUnportedListMax = 4096;
  uint32_t words_scanned = 0;
  uint32_t patched = 0;
  uint32_t unported_bodies = 0;
  uint32_t stray_in_code_range = 0;
  // (guest address of the word, retail function address), the first kUnportedListMax in scan order.
  std::vector<std::pair<uint32_t, uint32_t>> unported;
};

// The words the patch visits: 0x2E6F00 up to the word that ends at 0x30A460.
inline constexpr uint32_t kCodePointerScanStart = 0x002E6F00u;
inline constexpr uint32_t kCodePointerScanEnd = 0x0030A460u;

// Rewrites every scanned word that holds the retail address of a ported function (the module's
// retail function list, read through its exports) into that port's table index.
CodePointerReport PatchRetailCodePointers(GameModuleEnv& env, const std::vector<uint32_t>& known_starts);

// Start-up's lines: the summary, and with verbose one line per unported word.
std::string RetailImageLine(uint64_t elf_bytes, const CodePointerReport& report);
std::string UnportedLines(const CodePointerReport& report);

// The retail module's pairs (retail address, table index) in guest memory, through the exports
// qr_retail_functions and qr_retail_function_count; empty when the module has none.
std::vector<std::pair<uint32_t, uint32_t>> RetailFunctionList(const GameModuleEnv& env);

// The start address of every function of the retail executable, sorted. The table is produced from
// the retail executable's symbols; this build carries none yet (count 0).
extern const uint32_t qr_known_function_starts[];
extern const uint32_t qr_known_function_start_count;
std::vector<uint32_t> KnownFunctionStarts();

}  // namespace qr
