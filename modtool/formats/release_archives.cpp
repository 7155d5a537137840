/*
 * Turns JSON table texts into release records and names a region's disc. ReadReleaseArchives drops
 * a table that does not parse, is of another kind, or ends up without a serial or entries, and
 * carries on with the rest; no error is reported.
 */
#include "modtool/formats/release_archives.h"

#include <cmath>

#include "modtool/formats/json.h"

namespace qr::modimport {

namespace detail {
namespace {

std::string StringMember(const json::Value& v, std::string_view key) {
  return v.String(key, "");
}

uint32_t ToU32(double n) {
  // Written as a negation so that NaN also gives 0, along with zero and negatives. Large values
  // are capped before the cast, which is undefined for a double out of range; 12.9 becomes 12.
  if (!(n > 0.0)) return 0;
  if (n >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(std::trunc(n));
}

}  // namespace

std::vector<ReleaseArchive> ReadReleaseArchives(std::span<const std::string_view> tables) {
  std::vector<ReleaseArchive> list;
  for (std::string_view text : tables) {
    json::Value root;
    if (!json::Parse(text, &root) || root.kind != json::ValueKind::Object) continue;
    if (StringMember(root, "kind") != "archive-index") continue;
    ReleaseArchive r;
    r.serial = StringMember(root, "serial");
    r.executable = StringMember(root, "executable");
    r.region = StringMember(root, "region");
    r.version = StringMember(root, "version");
    r.provenance = StringMember(root, "provenance");
    const json::Value* retail = root.Get("retail");
    r.retail = retail != nullptr && retail->kind == json::ValueKind::Bool && retail->boolean;
    const json::Value* entries = root.Get("entries");
    if (entries != nullptr && entries->kind == json::ValueKind::Array) {
      for (const json::Value& e : entries->items) {
        // A malformed entry is skipped alone, and its table is kept.
        if (e.kind != json::ValueKind::Array || e.items.size() != 2 ||
            e.items[0].kind != json::ValueKind::String ||
            e.items[1].kind != json::ValueKind::Number) {
          continue;
        }
        // Entries whose names share an ArchiveKey collapse into one, and the last wins.
        r.entries[ArchiveKey(e.items[0].text)] = {e.items[0].text, ToU32(e.items[1].number)};
      }
    }
    if (!r.serial.empty() && !r.entries.empty()) list.push_back(std::move(r));
  }
  return list;
}

const std::vector<ReleaseArchive>& KnownArchives() {
  static const std::vector<ReleaseArchive> list = ReadReleaseArchives(kReleaseArchiveTables);
  return list;
}

std::string RegionDisc(std::string_view region) {
  if (region == "PAL") return "the European disc";
  if (region == "NTSC-U") return "the North American disc";
  if (region == "NTSC-J") return "the Japanese disc";
  return "another disc";
}

}  // namespace detail
}  // namespace qr::modimport
