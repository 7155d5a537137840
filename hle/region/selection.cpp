/*
 * Turns a disc's identity into a layout decision and later loads the program by it. Select looks
 * up the release's row by serial and registers the maps it can find; Describe and PrepareDisc read
 * the Selection it returns. LoadImage takes the same Selection but picks its map by serial and the
 * executable's digest, so a disc that Select accepted can still fail there. The maps sit in a
 * registry shared through orvo::app, so Select has to run before PrepareDisc and LoadImage.
 */
#include "hle/region/selection.h"

#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "engine/app/host/archive_rename.h"
#include "engine/app/host/image_loader.h"
#include "engine/base/notice.h"
#include "hle/mods/region_files.h"
#include "tools/discs/builtin_tables.h"

namespace qr::region {
namespace fs = std::filesystem;

// A file that does not read is no error for the caller: Select finds out at its end whether the
// release was left without a map. The path is appended after the registration, so the list names
// just the files that were accepted.
void Register(const std::string& path, std::vector<std::string>* map_files) {
  orvo::app::RegionMap map;
  std::string error;
  if (!orvo::app::LoadRegionMap(path, &map, &error)) {
    orvo::notice::User("region", "the map %s does not read: %s", path.c_str(), error.c_str());
    return;
  }
  orvo::app::AddRegionMap(map);
  if (map_files) map_files->push_back(path);
}

Selection Select(const orvo::app::DiscIdentity& identity, bool identified,
                 const std::string& region_map_path, const std::string& game_folder) {
  orvo::app::InstallRegionMapReader();
  qr::disc::RegisterBuiltInTables();

  Selection s;
  s.serial = identity.serial;
  s.executable = identity.executable;
  s.identified = identified;
  if (identified) {
    s.entry = orvo::app::RegionEntryFor(identity.serial);
    // Pending maps are parsed for this disc's serial alone, and not at all for a native release.
    if (s.entry && !s.entry->native) orvo::app::ParsePendingRegionMaps(s.entry->serial);
  }
  // Comes before the row is looked at, so a map given by hand is registered for a native or
  // unknown disc as well, and LoadImage can match it there.
  if (!region_map_path.empty()) Register(region_map_path, &s.map_files);

  const orvo::app::RegionEntry* row = s.entry;
  // Without a row the Selection keeps its defaults: native, not refused, 60 Hz, 50 Hz offered.
  if (!row) return s;
  s.hz = row->default_hz;
  s.offers_50hz = row->offers_50hz;
  if (row->native) return s;

  s.native = false;
  if (!game_folder.empty() && !row->map_file.empty()) {
    const fs::path beside = fs::path(game_folder) / row->map_file;
    std::error_code ec;
    // Keeps one file from being registered twice when --region-map names the very file that lies
    // in the game folder, even if the two paths are spelled differently. If the comparison fails,
    // the files count as different and the one in the folder is still tried.
    const bool same = !region_map_path.empty() && fs::equivalent(beside, region_map_path, ec) && !ec;
    ec.clear();
    if (!same && fs::is_regular_file(beside, ec)) Register(beside.generic_string(), &s.map_files);
  }
  for (const orvo::app::RegionMap& m : orvo::app::RegionMaps())
    if (m.serial == row->serial && m.source.empty()) s.map_files.push_back("built in");
  // Asked last, after the command line and the game folder have had their turn. A map that was
  // read but belongs to another serial does not lift the refusal.
  if (!orvo::app::HasRegionMap(row->serial)) {
    s.refused = true;
    s.refusal = orvo::app::RegionRefusal(*row);
  }
  return s;
}

// For a mapped release with the files a.map and "built in", 60 Hz and no 50 Hz, the line ends
// "through an address map (a.map, built in), 60 Hz (50 not offered)".
std::string Describe(const Selection& s) {
  if (!s.entry) {
    if (!s.identified) return "region: no disc identified -- loaded as the PAL layout";
    const std::string what =
        s.executable.empty() ? std::string("no disc program named") : s.executable + " is no release the table knows";
    return "region: " + what + " -- loaded as the PAL layout";
  }
  const orvo::app::RegionEntry& row = *s.entry;
  std::string line = std::string("region: ") + orvo::app::RegionName(row.region) + " " + row.serial + ", ";
  if (s.native) {
    line += "the decompilation's own layout";
    if (!s.map_files.empty()) line += " (address maps registered: " + std::to_string(s.map_files.size()) + ")";
  } else if (s.refused) {
    line += "needs an address map (" + row.map_file + "): none";
  } else {
    std::string joined;
    for (const std::string& f : s.map_files) joined += (joined.empty() ? "" : ", ") + f;
    line += "through an address map (" + joined + ")";
  }
  line += ", " + std::to_string(s.hz) + " Hz" + (s.offers_50hz ? " (50 offered)" : " (50 not offered)");
  return line;
}

std::string PrepareDisc(const Selection& s) {
  if (!s.entry || s.native || s.refused) return std::string();
  const std::string& serial = s.entry->serial;
  std::vector<orvo::app::RegionMap::Name> names;
  // Several maps may carry the same serial, for instance a built-in one and one from a file. A
  // rename is dropped only when both of its names repeat, and the first occurrence sets the order.
  std::set<std::pair<std::string, std::string>> seen;
  for (const orvo::app::RegionMap& m : orvo::app::RegionMaps()) {
    if (m.serial != serial) continue;
    for (const orvo::app::RegionMap::Name& n : m.names)
      if (seen.insert({n.pal, n.other}).second) names.push_back(n);
  }
  if (names.empty()) return std::string();

  const std::string tag = "region:" + serial;
  // Names and tag are captured by value because the function is handed on to the mods layer and
  // must not refer to this call's locals.
  auto rename = [names, tag](const std::vector<uint8_t>& base, std::vector<uint8_t>* out,
                             std::string* error) {
    std::vector<std::string> changes;
    const bool ok = orvo::app::RenameArchiveEntries(base, names, out, &changes, error);
    if (ok && changes.empty()) orvo::notice::User("region", "no archive entry to rename (%s)", tag.c_str());
    if (ok)
      for (const std::string& c : changes)
        orvo::notice::User("region", "the archive entry %s (the name the European program asks for)", c.c_str());
    return ok;
  };
  std::vector<qr::mods::RegionFile> files;
  files.emplace_back("ZORBI6/ZORBI.BH", rename);
  qr::mods::SetRegionFiles(tag, std::move(files));

  std::string line = "region: the European program's file names over this disc's archive index: ";
  for (size_t i = 0; i < names.size(); ++i)
    line += (i ? ", " : "") + names[i].other + " -> " + names[i].pal;
  return line;
}

bool LoadImage(uint8_t* memory, uint64_t memory_size, const std::vector<uint8_t>& executable,
               const Selection& selection, const ImageLayout& image, const NativeLoad& native,
               std::string* error) {
  const orvo::app::RegionMap* map = nullptr;
  std::string digest;
  // The digest is needed to match a map, so a native disc with no map registered is loaded without
  // hashing the executable.
  if (!orvo::app::RegionMaps().empty()) {
    digest = orvo::app::Sha256OfBytes(executable);
    map = orvo::app::FindRegionMap(selection.serial, digest);
  }
  // No map matched both serial and digest. A native selection falls back to the loader passed in;
  // another release has no fallback, and its message quotes the first 16 digits of the digest,
  // hashed now if the lookup did not need it.
  if (!map) {
    if (selection.native) {
      if (native) return native(executable, error);
      if (error) *error = "no native loader for the European executable";
      return false;
    }
    if (digest.empty()) digest = orvo::app::Sha256OfBytes(executable);
    const std::string disc = selection.entry ? selection.entry->disc_words : std::string("this disc");
    if (error)
      *error = "This disc's program (" + selection.executable + ", sha256 " + digest.substr(0, 16) +
               "...) is not the one the port's address map for " + disc +
               " was made from: another version or a modified program needs its own map " +
               (orvo::app::kRegionMapMakerBuilt
                    ? std::string("(quillrun-modtool region-map --pal <the European disc> --disc "
                                  "<this disc>, put beside the game).")
                    : std::string("(put beside the game; this build cannot make one yet)."));
    return false;
  }
  // The map's addresses must agree with this build's data image at all three borders. This is
  // checked before guest memory is handed to the loader, so a map made for another layout writes
  // nothing.
  if (map->pal_start != image.data_start || map->pal_bss_start != image.file_backed_end ||
      map->pal_end != image.zero_fill_end) {
    if (error) *error = "the address map lays out another PAL image than this build's";
    return false;
  }
  orvo::app::MapLoadReport report;
  if (!orvo::app::LoadImageThroughMap(executable, *map, memory, memory_size, &report, error)) return false;
  const std::string kept =
      map->fills.empty() ? std::string() : ", " + std::to_string(report.kept_words) + " PAL words kept";
  orvo::notice::User("region",
                     "%s laid out at the PAL addresses through %s: %u segments, %llu bytes, %u pointer "
                     "words (%u code, %u data, %u by range, %u unmapped)%s",
                     selection.executable.c_str(),
                     map->source.empty() ? "the built-in map" : map->source.c_str(), report.segments_copied,
                     static_cast<unsigned long long>(report.bytes_copied), report.pointer_words,
                     report.code_words, report.data_words, report.range_words, report.unmapped_words,
                     kept.c_str());
  return true;
}

}  // namespace qr::region
