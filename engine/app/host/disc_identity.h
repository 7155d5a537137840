#pragma once
// Disc identification: is the chosen image a PS2 disc, is it this game, which release and region,
// does it carry every file the game needs, and is it a known retail dump, a modified one or an
// unknown one. The image is read only through IsoFs and compared with the disc-table registries
// (disc_tables.h), which must already hold the tables. Also the one-line description of a result.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/host/disc_tables.h"
#include "engine/app/host/disc_walk.h"
#include "engine/app/host/iso_fs.h"

namespace orvo::app {

struct DiscIdentity {
  using Region = DiscRegion;
  enum class Verdict : int32_t { Refused = 0, Retail = 1, RetailSize = 2, Modified = 3, Unknown = 4 };

  Region region = Region::Unknown;
  Verdict verdict = Verdict::Refused;
  std::string executable;  // file name, no folder, upper case
  std::string volume_id;
  std::string serial;  // "SLUS-20000" or empty
  bool playable = false;
  bool retail = false;  // whole image matched a known dump by size, CRC-32 and SHA-1
  std::vector<std::string> differing_files;  // sorted
  std::vector<std::string> missing_files;
  std::string player_notice;
  uint64_t image_bytes = 0;  // volume size in 2,048-byte-sector form
  bool raw_sectors = false;
  std::vector<std::string> extra_files;
  std::string title;
  std::string manifest_id;
  std::string boot2, ver, vmode;
  uint32_t elf_entry = 0;
  uint64_t executable_bytes = 0;
  uint32_t file_count = 0;
  uint32_t files_hashed = 0;
  uint64_t bytes_hashed = 0;
  bool all_hashed = false;
  bool has_dumps = false;
  bool known_program = false;
  std::string executable_sha256;  // empty when the executable could not be read
  bool image_hashed = false;
  uint32_t image_crc32 = 0;
  std::string image_sha1;
  double hash_seconds = 0.0;
  uint32_t dump_id = 0;
  std::string dump_version;
  std::string dump_edition;
  uint64_t dump_bytes = 0;
  uint32_t dump_count = 0;
  bool size_match = false;
  bool list_checked = false;
  std::string provenance;
};

// Progress: (bytes done, bytes in all, file path or empty) -> false stops the check.
using IdentifyProgress = std::function<bool(uint64_t done, uint64_t total, const std::string& text)>;

struct IdentifyOptions {
  bool hash_image = false;     // CRC-32 and SHA-1 over the whole image
  uint64_t hash_limit = 0;     // file-list check: files smaller than this are hashed
  bool hash_every_file = false;
  IdentifyProgress on_progress;
};

// True when identified (any verdict but Refused). On false `error` gets one sentence for the
// player; on true it is left alone and a warning, if any, is in player_notice. The record (may be
// null) is reset first and filled as far as the steps got.
bool IdentifyDiscWith(const std::string& image_path, const IdentifyOptions& options,
                      DiscIdentity* identity, std::string* error);
// No image hash, files below 64 MiB hashed.
bool IdentifyDisc(const std::string& image_path, DiscIdentity* identity, std::string* error);
// Image hash, every file hashed, the caller's progress.
bool IdentifyDiscFully(const std::string& image_path, DiscIdentity* identity, std::string* error,
                       IdentifyProgress progress);

// "SLUS_200.00" (any case) -> "SLUS-20000"; any other name -> "".
std::string SerialOf(const std::string& executable);
DiscRegion RegionOfSerial(const std::string& serial);
const char* RegionName(DiscRegion region);  // "PAL", "NTSC-U", "NTSC-J", "unknown region"
const char* VerdictName(DiscIdentity::Verdict verdict);
bool LooksLikeSerial(const std::string& text);  // "SLUS_200.00"

// The registered file list for this executable with the most files of matching path and size
// (the earlier one on a tie), or null.
const RetailManifest* PickManifest(const std::vector<DiscFile>& files, const std::string& executable,
                                   bool retail_only);
std::string TitleName();
// "A, B and C"; names past `maximum` become ", ...".
std::string JoinNamed(const std::vector<std::string>& names, size_t maximum, const std::string& last);

// ---- Description ----
// Texts read from the image reach these lines with their control bytes escaped
// (orvo::text::EscapeControls).
std::string DescribeDisc(const DiscIdentity& identity);  // the line start-up prints
std::string ClassifyDisc(const DiscIdentity& identity);  // a shorter phrase for tools
std::string Thousands(uint64_t value);                   // 1234567 -> "1,234,567"

}  // namespace orvo::app
