// The built-in release archive tables: none. Each would be one JSON text of kind "archive-index"
// (serial, executable, region, version, retail, provenance, disc, archive, entries); the project
// does not have the measured data (see README).
#include "modtool/formats/release_archives.h"

namespace qr::modimport::detail {

const std::span<const std::string_view> kReleaseArchiveTables{};

}  // namespace qr::modimport::detail
