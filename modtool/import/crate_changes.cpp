/*
 * Turns a mod crate's folder into a change set against the player's disc. ChangesFromCrate finds
 * the root, reads the information file, refuses what cannot be applied and lists both layers
 * before placing a file. layer0's files go to disc paths one by one, except the archive pair,
 * which is held back: it either stands as the mod's archive or becomes the base that layer1's
 * entries are laid into. Accepted sources belong to the change set, so the raw pointers passed
 * between steps outlive the helpers. After a failure the change set may be partly filled.
 */
#include <set>

#include "engine/base/failure.h"
#include "modtool/formats/archive_index.h"
#include "modtool/formats/files.h"
#include "modtool/formats/release_archives.h"
#include "modtool/import/changes.h"
#include "modtool/import/crate.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::detail {

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t k4GiB = uint64_t{1} << 32;

using orvo::Fail;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Release check 1: crate entries that the base lacks but another release's archive lists.
void CheckOtherReleaseEntries(const Disc& disc, const std::set<std::string>& base_keys,
                              const std::map<std::string, const ByteSource*>& entries,
                              ChangeSet* changes) {
  for (const ReleaseArchive& release : Releases()) {
    if (!OtherRelease(disc, release)) continue;
    uint32_t count = 0;
    std::string first;
    for (const auto& [key, source] : entries) {
      // A key the base has is a plain replacement and says nothing about which disc the mod was
      // made for.
      if (base_keys.count(key) != 0) continue;
      const auto it = release.entries.find(key);
      if (it == release.entries.end()) continue;
      if (count++ == 0) first = it->second.first;
    }
    if (count == 0) continue;
    changes->warnings.push_back("it looks made for " + RegionDisc(release.region) + ": " +
                                std::to_string(count) + " of its archive entries (" + first +
                                (count >= 2 ? ", ..." : "") +
                                ") are entries of that disc's archive, not of this disc's");
    // One warning is enough: later releases are not tried once one has matched.
    return;
  }
}

// Release check 2: text banks of another release that hold more texts than this disc's banks.
void CheckTextBanks(const Disc& disc, const BhIndex& base, const ByteSource* base_data,
                    const std::set<std::string>& base_keys,
                    const std::map<std::string, const ByteSource*>& entries, ChangeSet* changes) {
  const auto& releases = Releases();
  for (const auto& [key, source] : entries) {
    if (base_keys.count(key) != 0 || key.rfind("LANGUAGE\\", 0) != 0 || !EndsWith(key, ".TXT"))
      continue;
    const ReleaseArchive* owner = nullptr;
    // There is no break, so when several releases list the key the last one is named.
    for (const ReleaseArchive& r : releases)
      if (OtherRelease(disc, r) && r.entries.count(key) != 0) owner = &r;
    if (owner == nullptr) continue;
    std::vector<uint8_t> bytes;
    if (!ReadAll(*source, &bytes)) continue;
    const uint32_t c = TextCount(bytes);
    // The trailing backslash stays, so a prefix match cannot take in a sibling: "LANGUAGE\A\X.TXT"
    // gives the folder "LANGUAGE\A\", with which "LANGUAGE\AB\Y.TXT" does not start.
    const std::string folder = key.substr(0, key.rfind('\\') + 1);
    bool any = false;
    uint32_t m = 0;
    for (const BhEntry& e : base.entries) {
      const std::string k = ArchiveKey(e.name);
      // Banks directly in that folder count; a further backslash after the prefix means a
      // subfolder.
      if (k.rfind(folder, 0) != 0 || k.find('\\', folder.size()) != std::string::npos ||
          !EndsWith(k, ".TXT"))
        continue;
      uint32_t count = 0;
      // The mod's own version of a bank is counted in place of the base's, since that is what the
      // rebuilt archive will hold.
      const auto mine = entries.find(k);
      std::vector<uint8_t> bank;
      if (mine != entries.end()) {
        if (!ReadAll(*mine->second, &bank)) continue;
        count = TextCount(bank);
      } else {
        // The sum is made in 64 bits so that it cannot wrap; an entry reaching past the data is
        // left out of the minimum.
        if (base_data->Size() < uint64_t{e.offset} + e.size) continue;
        bank.resize(e.size);
        if (e.size != 0 && !base_data->Read(e.offset, bank.data(), e.size)) continue;
        count = TextCount(bank);
      }
      // `any` marks whether `m` holds a count yet, because 0 is also a real minimum (a bank with
      // no line ends).
      m = any ? std::min(m, count) : count;
      any = true;
    }
    // Texts are numbered from 0: with c = 120 and m = 100 the warning says texts 100 to 119 are
    // not on this disc. With no bank to compare, or none shorter, there is nothing to report.
    if (!any || m >= c) continue;
    const std::string& spelled = owner->entries.at(key).first;
    const size_t cut = spelled.find_last_of("\\/");
    const std::string spelled_folder = cut == std::string::npos ? "" : spelled.substr(0, cut);
    changes->warnings.push_back("its text bank " + spelled + " (an entry of " +
                                RegionDisc(owner->region) + "'s archive) has " + std::to_string(c) +
                                " texts, this disc's " + spelled_folder + " banks " +
                                std::to_string(m) + ": its texts " + std::to_string(m) + " to " +
                                std::to_string(c - 1) + " are not on this disc");
  }
}

// Not owned; null selects KnownArchives().
const std::vector<ReleaseArchive>* g_releases = nullptr;

}  // namespace

const std::vector<ReleaseArchive>& Releases() {
  return g_releases != nullptr ? *g_releases : KnownArchives();
}

// `previous_` takes the old pointer before it is overwritten, so nested scopes restore each
// other's list when destroyed in reverse order. The list is not copied and must outlive the scope.
ScopedReleases::ScopedReleases(const std::vector<ReleaseArchive>* releases) : previous_(g_releases) {
  g_releases = releases;
}

ScopedReleases::~ScopedReleases() { g_releases = previous_; }

bool OtherRelease(const Disc& disc, const ReleaseArchive& release) {
  return Upper(release.executable) != Upper(FileName(disc.boot()));
}

uint32_t TextCount(const std::vector<uint8_t>& bytes) {
  uint32_t count = 0;
  for (size_t i = 0; i < bytes.size() && bytes[i] != 0; ++i) {
    const uint8_t c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    ++count;
    // CR LF LF CR counts as 2, while LF LF is two line ends because a pair needs two different
    // bytes. Text after the last line end adds nothing.
    if (i + 1 < bytes.size() && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') && bytes[i + 1] != c)
      ++i;
  }
  return count;
}

namespace {

// What a crate's top folder holds: its info, the settings file and scripts folder this port
// refuses, and its layer folders by lower-case name.
struct CrateFolder {
  std::string root;
  std::map<std::string, std::string> info;
  // Names as found on the host; empty means the crate has none.
  std::string settings_file, scripts_folder;
  // Lower-case name to the host's spelling, which is needed to open the folder where file names
  // are case-sensitive.
  std::map<std::string, std::string> layers;
};

// Lists the crate's top folder into `crate`, reading its info file (name, notes and requested
// settings into `changes`).
void ReadCrateFolder(CrateFolder* crate, ChangeSet* changes) {
  for (const FolderEntry& e : ListEntries(crate->root)) {
    const std::string lower = Lower(e.name);
    if (lower == "modcrateinfo.txt") {
      std::string text;
      if (!e.file) continue;
      // A failed read leaves the info, notes and settings empty, and the import goes on.
      if (io::ReadWhole(io::Join(crate->root, e.name), kMiB, &text)) {
        crate->info = ReadCrateInfo(text);
        changes->notes = ReadCrateNotes(text);
        changes->game_code_settings = RequestedSettings(changes->notes);
      }
    } else if (lower == "modcratesettings.txt") {
      crate->settings_file = e.name;
    } else if (e.folder && lower.size() >= 6 && lower.find("script") != std::string::npos) {
      // Tested before the layer names, so a folder called "layer0scripts" counts as scripts.
      crate->scripts_folder = e.name;
    } else if (e.folder && lower.size() >= 6 && lower.rfind("layer", 0) == 0) {
      // Takes in names IsLayerName would reject, such as "layerx", so that CheckCrateInfo refuses
      // them by name instead of their files being silently left out.
      crate->layers[lower] = e.name;
    }
  }
}

// Names the change set from the crate's info and refuses what this port cannot apply (another
// game, code settings, scripts, layers other than 0 and 1); warns of a missing info file and of
// requested game-code settings.
bool CheckCrateInfo(const CrateFolder& folder, ChangeSet* changes, std::string* error) {
  const auto value = [&](const char* key) {
    const auto it = folder.info.find(key);
    return it == folder.info.end() ? std::string() : it->second;
  };
  changes->name = folder.info.count("name") != 0 ? value("name") : FileName(folder.root);
  changes->author = value("author");
  changes->version = value("version");
  changes->description = value("description");
  const std::string& crate = changes->name;
  if (folder.info.count("game") != 0) {
    const std::string game = Lower(value("game"));
    // A missing or empty game, "all" and this game's id pass, whatever their letter case.
    if (!game.empty() && game != "all" && game != "zorbivk")
      return Fail(error, crate + " is a Mod Crate for another game (" + value("game") +
                             "), not Zorbi Velkorn");
  }
  if (!folder.settings_file.empty())
    return Fail(error, crate + " changes the game's code settings (" + kCrateToolName +
                           " properties), which this port cannot apply");
  if (!folder.scripts_folder.empty())
    return Fail(error, crate + " carries scripts for " + kCrateToolName + "'s own code (its " +
                           folder.scripts_folder + " folder), which this port cannot run");
  for (const auto& [lower, name] : folder.layers) {
    // The match is exact: "layer01" is good enough for finding the root but is refused here.
    if (lower == "layer0" || lower == "layer1") continue;
    return Fail(error, crate + " has a " + name + " folder, which " + kCrateToolName +
                           " does not use for this game (layer0: the disc's files, layer1: the "
                           "archive's): it cannot be imported");
  }
  if (folder.info.empty())
    changes->warnings.push_back("it has no ModCrateInfo.txt: named after its folder");
  // A request in the notes is a warning, not a refusal as for a settings file, since the crate's
  // files can still be placed.
  if (!changes->game_code_settings.empty()) {
    std::string list;
    for (const auto& s : changes->game_code_settings) list += (list.empty() ? "" : ", ") + s;
    changes->warnings.push_back(std::string("this mod asks for game-code settings of ") +
                                kCrateToolName + " (" + list + ") that this port cannot apply");
  }
  return true;
}

// A layer folder's path and the files it lists (relative paths).
struct CrateLayer {
  // Empty when the crate lacks the layer; `files` is then empty too, so callers treat it like an
  // empty folder.
  std::string path;
  std::vector<std::string> files;
};

// Lists the crate's layer folder `lower` (layer0 or layer1) into `layer`; an absent folder
// leaves it empty.
bool ListLayer(const CrateFolder& folder, const char* lower, CrateLayer* layer,
               std::string* error) {
  const auto it = folder.layers.find(lower);
  if (it == folder.layers.end()) return true;
  layer->path = io::Join(folder.root, it->second);
  if (!io::ListFiles(layer->path, &layer->files))
    return Fail(error, std::string("its ") + lower + " folder does not list");
  return true;
}

// The archive files layer0 carries (null where it carries none).
struct Layer0Archive {
  const ByteSource* index = nullptr;
  const ByteSource* data = nullptr;
};

// Adds layer0's disc files to the plan, keeping its archive index and data aside in `archive`.
bool AddLayer0Files(const Disc& disc, const CrateLayer& layer0, ChangeSet* changes, Plan* plan,
                    Layer0Archive* archive, std::string* error) {
  for (const std::string& rel : layer0.files) {
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(layer0.path, rel)))
      return Fail(error, "layer0/" + rel + " does not read");
    if (!FitsADiscFile("the mod's layer0/" + rel, host->Size(), error)) return false;
    // Must come before AddFile, which expects a source the change set already owns.
    const ByteSource* source = changes->Own(std::move(host));
    // Paths are compared in upper case so that "zorbi6/zorbi.bh" is recognised as the archive
    // index too.
    const std::string upper = Upper(rel);
    if (upper == kArchiveIndex) {
      archive->index = source;
    } else if (upper == kArchiveData) {
      archive->data = source;
    } else if (!AddFile(disc, rel, source, changes, plan, error)) {
      return false;
    }
  }
  return true;
}

// Without layer1: layer0's archive replaces the disc's whole (both files) or file by file.
bool AddLayer0Archive(const Disc& disc, const Layer0Archive& archive, ChangeSet* changes,
                      Plan* plan, std::string* error) {
  // With both files the pair can be compared as an archive; a lone index or data file has no
  // partner from the mod, so it is filed as an ordinary disc file. With neither, nothing is added
  // and the result is true.
  if (archive.index != nullptr && archive.data != nullptr) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(*archive.index, &bytes)) return Fail(error, "layer0's ZORBI.BH does not read");
    return AddArchive(disc, std::move(bytes), archive.data, changes, plan, error);
  }
  if (archive.index != nullptr && !AddFile(disc, kArchiveIndex, archive.index, changes, plan, error))
    return false;
  if (archive.data != nullptr && !AddFile(disc, kArchiveData, archive.data, changes, plan, error))
    return false;
  return true;
}

// The archive layer1's entries go into: layer0's where it carries both files, else the disc's.
bool ReadBaseArchive(const Disc& disc, const Layer0Archive& archive, ChangeSet* changes,
                     std::vector<uint8_t>* base_index, const ByteSource** base_data,
                     std::string* error) {
  if (archive.index != nullptr && archive.data != nullptr) {
    if (!ReadAll(*archive.index, base_index))
      return Fail(error, "layer0's ZORBI.BH does not read");
    *base_data = archive.data;
    return true;
  }
  // layer0 lacks a full pair, so the disc must supply both files; one alone is not enough.
  const DiscFile* index = disc.Find(kArchiveIndex);
  const DiscFile* data = disc.Find(kArchiveData);
  if (index == nullptr || data == nullptr)
    return Fail(error, "your disc has no ZORBI6/ZORBI.BH and ZORBI.BD for its layer1 files");
  if (!disc.ReadFile(*index, base_index))
    return Fail(error, "your disc's archive index does not read");
  *base_data = changes->Own(disc.Source(*data));
  return true;
}

// Opens layer1's files as archive entries by key (`names` keeps their spelling); a name longer
// than the game reads is warned of and skipped.
bool ReadLayer1Entries(const CrateLayer& layer1, ChangeSet* changes,
                       std::map<std::string, const ByteSource*>* entries,
                       std::map<std::string, std::string>* names, std::string* error) {
  for (const std::string& rel : layer1.files) {
    std::string name = rel;
    // Host paths use "/" and archive names "\"; the key and the stored name are both made from the
    // converted form.
    for (char& c : name)
      if (c == '/') c = '\\';
    // 1023 bytes is the longest name accepted. Such a file is skipped and the rest still go in,
    // unlike the read and size failures below, which end the import.
    if (name.size() >= 1024) {
      changes->warnings.push_back("layer1/" + rel + ": its name is longer than the game reads: not imported");
      continue;
    }
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(layer1.path, rel)))
      return Fail(error, "layer1/" + rel + " does not read");
    if (host->Size() >= k4GiB)
      return Fail(error, "layer1/" + rel + " is larger than the archive can hold");
    // When two files share a key the later one replaces the earlier in both maps, so source and
    // spelling stay paired.
    const std::string key = ArchiveKey(name);
    (*entries)[key] = changes->Own(std::move(host));
    (*names)[key] = name;
  }
  return true;
}

// Rebuilds the base archive with layer1's entries, warning first where they look made for
// another release.
bool AddLayer1Archive(const Disc& disc, const CrateLayer& layer1, const Layer0Archive& archive,
                      ChangeSet* changes, Plan* plan, std::string* error) {
  std::vector<uint8_t> base_index;
  const ByteSource* base_data = nullptr;
  if (!ReadBaseArchive(disc, archive, changes, &base_index, &base_data, error)) return false;
  std::map<std::string, const ByteSource*> entries;
  std::map<std::string, std::string> names;
  if (!ReadLayer1Entries(layer1, changes, &entries, &names, error)) return false;
  BhIndex base;
  // Parsed here for the warnings alone: if it fails the checks are skipped, and RebuildArchive
  // still gets the raw index bytes.
  if (ParseBh(base_index, &base, nullptr)) {
    std::set<std::string> base_keys;
    for (const BhEntry& e : base.entries) base_keys.insert(ArchiveKey(e.name));
    CheckOtherReleaseEntries(disc, base_keys, entries, changes);
    CheckTextBanks(disc, base, base_data, base_keys, entries, changes);
  }
  return RebuildArchive(disc, base_index, base_data, entries, names, changes, plan, error);
}

}  // namespace

bool ChangesFromCrate(const Disc& disc, const std::string& folder, ChangeSet* changes, Plan* plan,
                      std::string* error) {
  CrateFolder crate;
  crate.root = CrateRoot(folder, nullptr);
  if (crate.root.empty())
    return Fail(error, "it is not a Mod Crate (it has no ModCrateInfo.txt and no layer folders)");
  // Must run before CheckCrateInfo, which judges the info, layer names and settings collected
  // here.
  ReadCrateFolder(&crate, changes);
  if (!CheckCrateInfo(crate, changes, error)) return false;
  CrateLayer layer0, layer1;
  // Both layers are listed before anything is placed, so a crate with no files is refused first.
  if (!ListLayer(crate, "layer0", &layer0, error) || !ListLayer(crate, "layer1", &layer1, error))
    return false;
  if (layer0.files.empty() && layer1.files.empty())
    return Fail(error, changes->name + " has no files to apply (its layer folders are empty)");
  Layer0Archive archive;
  if (!AddLayer0Files(disc, layer0, changes, plan, &archive, error)) return false;
  // A missing layer1 and an empty one take the same path: there are no entries to lay in, so no
  // rebuild.
  if (layer1.files.empty()) return AddLayer0Archive(disc, archive, changes, plan, error);
  return AddLayer1Archive(disc, layer1, archive, changes, plan, error);
}

}  // namespace qr::modimport::detail
