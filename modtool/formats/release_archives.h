#pragma once
// The archive indexes (entry names and sizes, no byte of the game) of the known releases, so the
// import can tell that a mod's archive entries belong to another release's disc.
//
// The tables are measured data about the retail discs. This project does not have them: none is
// built in, so no release is known. A table goes in release_archive_data.cpp as one JSON text.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modtool/formats/archive_index.h"

namespace qr::modimport {

namespace detail {

struct ReleaseArchive {
  std::string serial;
  std::string executable;
  std::string region;
  std::string version;
  std::string provenance;
  bool retail = false;
  std::map<std::string, std::pair<std::string, uint32_t>> entries;  // ArchiveKey -> (name, size)
};

// The built-in tables' JSON texts, in table order.
extern const std::span<const std::string_view> kReleaseArchiveTables;

// The known releases, built once from the built-in tables.
const std::vector<ReleaseArchive>& KnownArchives();
// The records of the given table texts, by the rules KnownArchives applies.
std::vector<ReleaseArchive> ReadReleaseArchives(std::span<const std::string_view> tables);
// The words for a release's disc: "the European disc", ..., "another disc".
std::string RegionDisc(std::string_view region);

}  // namespace detail
}  // namespace qr::modimport
