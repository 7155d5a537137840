#pragma once
// Disc tables: JSON texts describing what the known releases contain, and the three process-wide
// registries that disc identification reads.
//   kind "files"      the files of one release (size, SHA-256, whether the game needs it)
//   kind "kessin"     the known dumps of the title (whole-image size, CRC-32, SHA-1) and the known
//                     retail executables (SHA-256)
//   kind "region-map" another release's executable mapped onto the European layout; kept by the
//                     region-map reader (see SetRegionMapReader)
// Readers report by their bool result and one line in `error` (may be null; left alone on
// success) and never leave a half-read table in a registry. Unknown keys are ignored.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ascii_case.h"

namespace orvo::app {

// The release region. DiscIdentity::Region is this type.
enum class DiscRegion : int32_t { Unknown = 0, Pal = 1, NtscU = 2, NtscJ = 3 };

struct RetailFile {
  std::string path;    // normalised disc path (DiscPath)
  uint64_t bytes = 0;
  std::string sha256;  // lower case
  bool core = false;   // the game cannot run without it
};

struct RetailManifest {
  std::string id;  // the registry key
  std::string title;
  DiscRegion region = DiscRegion::Unknown;
  std::string serial;      // as written
  std::string executable;  // upper case
  std::string volume_id;
  uint32_t entry = 0;   // "elf"."entry"
  bool retail = false;  // describes a verified retail disc
  std::string provenance;
  std::vector<RetailFile> files;
};

struct KnownDump {
  uint32_t id = 0;  // the dump's number in the published database, the registry key
  std::string url;
  std::string title;
  std::string serial;  // NormalSerial form
  DiscRegion region = DiscRegion::Unknown;
  std::string region_words;
  std::string version;
  std::string edition;
  std::string volume_id;
  uint64_t sectors = 0;
  uint64_t bytes = 0;  // whole image in 2,048-byte-sector form
  uint32_t crc32 = 0;
  std::string md5;   // lower case
  std::string sha1;  // lower case
  bool game = true;  // false for a disc that is not the game (a demo disc)
  std::string why;   // the phrase used when such a disc is refused
};

struct KnownProgram {
  std::string serial;      // NormalSerial form
  std::string executable;  // upper case
  uint64_t bytes = 0;
  std::string sha256;  // lower case, the registry key
  std::string source;
};

// ---- Tables ----
// The table's kind: a quick look at the first 512 bytes for "kind": "...", else a full parse
// ("kind" of the root, or "files" when the root has a "files" array); empty when none.
std::string DiscTableKind(const std::string& text);
// Registers one table by its kind.
bool RegisterDiscTable(const std::string& text, std::string* error);
// Reads the file (orvo::file::ReadWhole, at most kMaxTableFileBytes), then RegisterDiscTable.
bool LoadDiscTable(const std::string& path, std::string* error);

// ---- File lists ----
// `manifest` is written only on success.
bool ParseRetailManifest(const std::string& text, RetailManifest* manifest, std::string* error);
bool LoadRetailManifest(const std::string& path, RetailManifest* manifest, std::string* error);
// Adds, or replaces in place the list of the same id.
void AddRetailManifest(const RetailManifest& manifest);
void ClearRetailManifests();
const std::vector<RetailManifest>& RetailManifests();

// ---- Known dumps and programs ----
// `dumps` is replaced only on success.
bool ParseKnownDumps(const std::string& text, std::vector<KnownDump>* dumps, std::string* error);
bool LoadKnownDumps(const std::string& path, std::vector<KnownDump>* dumps, std::string* error);
// Adds, or replaces in place, each dump by id, in order.
void AddKnownDumps(const std::vector<KnownDump>& dumps);
// Adds, or replaces in place, the program of the same sha256.
void AddKnownProgram(const KnownProgram& program);
// Empties both the dump and the program registries.
void ClearKnownDumps();
const std::vector<KnownDump>& KnownDumps();
const std::vector<KnownProgram>& KnownPrograms();

// ---- Region maps ----
// The region-map reader keeps region-map texts pending under their serial. It hands its two entry
// points here when it is set up; both return false, keeping nothing, for a text with no serial.
// Until a reader is set, a region-map table is refused.
struct RegionMapReader {
  bool (*keep_in_place)(const char* text) = nullptr;    // a text that outlives its use (built in)
  bool (*keep_copy)(const std::string& text) = nullptr;  // a text that is copied
};
void SetRegionMapReader(const RegionMapReader& reader);
const RegionMapReader& CurrentRegionMapReader();

// ---- Normalisation ----
DiscRegion RegionFromName(const std::string& word);  // PAL, NTSC-U/NTSC_U, NTSC-J/NTSC_J, any case
// Four letters and five digits ("slus_200.00", "SLUS 20000") give "SLUS-20000"; anything else is
// the text upper-cased.
std::string NormalSerial(const std::string& text);
// Trimmed, "cdrom0:" dropped, "\" to "/", no leading "/", no ";1", upper case.
std::string DiscPath(const std::string& path);
std::string Trim(const std::string& text);
std::string StripVersion(const std::string& name);  // the text before the first ";"
using ascii::Lower;
using ascii::Upper;

// The largest disc table or region map read from a file (the real ones are well under 1 MiB).
inline constexpr uint64_t kMaxTableFileBytes = 8u << 20;

}  // namespace orvo::app
