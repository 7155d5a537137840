#include <set>

#include "engine/base/failure.h"
#include "modtool/formats/archive_index.h"
#include "modtool/formats/files.h"
#include "modtool/formats/release_archives.h"
#include "modtool/import/changes.h"
#include "modtool/import/crate.h"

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
    for (const ReleaseArchive& r : releases)
      if (OtherRelease(disc, r) && r.entries.count(key) != 0) owner = &r;
    if (owner == nullptr) continue;
    std::vector<uint8_t> bytes;
    if (!ReadAll(*source, &bytes)) continue;
    const uint32_t c = TextCount(bytes);
    const std::string folder = key.substr(0, key.rfind('\\') + 1);
    bool any = false;
    uint32_t m = 0;
    for (const BhEntry& e : base.entries) {
      const std::string k = ArchiveKey(e.name);
      if (k.rfind(folder, 0) != 0 || k.find('\\', folder.size()) != std::string::npos ||
          !EndsWith(k, ".TXT"))
        continue;
      uint32_t count = 0;
      const auto mine = entries.find(k);
      std::vector<uint8_t> bank;
      if (mine != entries.end()) {
        if (!ReadAll(*mine->second, &bank)) continue;
        count = TextCount(bank);
      } else {
        if (base_data->Size() < uint64_t{e.offset} + e.size) continue;
        bank.resize(e.size);
        if (e.size != 0 && !base_data->Read(e.offset, bank.data(), e.size)) continue;
        count = TextCount(bank);
      }
      m = any ? std::min(m, count) : count;
      any = true;
    }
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

const std::vector<ReleaseArchive>* g_releases = nullptr;

}  // namespace

const std::vector<ReleaseArchive>& Releases() {
  return g_releases != nullptr ? *g_releases : KnownArchives();
}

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
    if (i + 1 < bytes.size() && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') && bytes[i + 1] != c)
      ++i;
  }
  return count;
}

bool ChangesFromCrate(const Disc& disc, const std::string& folder, ChangeSet* changes, Plan* plan,
                      std::string* error) {
  const std::string root = CrateRoot(folder, nullptr);
  if (root.empty())
    return Fail(error, "it is not a Mod Crate (it has no ModCrateInfo.txt and no layer folders)");
  std::map<std::string, std::string> info;
  std::string settings_file, scripts_folder;
  std::map<std::string, std::string> layers;
  for (const FolderEntry& e : ListEntries(root)) {
    const std::string lower = Lower(e.name);
    if (lower == "modcrateinfo.txt") {
      std::string text;
      if (!e.file) continue;
      if (io::ReadWhole(io::Join(root, e.name), kMiB, &text)) {
        info = ReadCrateInfo(text);
        changes->notes = ReadCrateNotes(text);
        changes->game_code_settings = RequestedSettings(changes->notes);
      }
    } else if (lower == "modcratesettings.txt") {
      settings_file = e.name;
    } else if (e.folder && lower.size() >= 6 && lower.find("script") != std::string::npos) {
      scripts_folder = e.name;
    } else if (e.folder && lower.size() >= 6 && lower.rfind("layer", 0) == 0) {
      layers[lower] = e.name;
    }
  }
  const auto value = [&](const char* key) {
    const auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
  };
  changes->name = info.count("name") != 0 ? value("name") : FileName(root);
  changes->author = value("author");
  changes->version = value("version");
  changes->description = value("description");
  const std::string& crate = changes->name;
  if (info.count("game") != 0) {
    const std::string game = Lower(value("game"));
    if (!game.empty() && game != "all" && game != "zorbivk")
      return Fail(error, crate + " is a Mod Crate for another game (" + value("game") +
                             "), not Zorbi Velkorn");
  }
  if (!settings_file.empty())
    return Fail(error, crate + " changes the game's code settings (" + kCrateToolName +
                           " properties), which this port cannot apply");
  if (!scripts_folder.empty())
    return Fail(error, crate + " carries scripts for " + kCrateToolName + "'s own code (its " +
                           scripts_folder + " folder), which this port cannot run");
  for (const auto& [lower, name] : layers) {
    if (lower == "layer0" || lower == "layer1") continue;
    return Fail(error, crate + " has a " + name + " folder, which " + kCrateToolName +
                           " does not use for this game (layer0: the disc's files, layer1: the "
                           "archive's): it cannot be imported");
  }
  if (info.empty()) changes->warnings.push_back("it has no ModCrateInfo.txt: named after its folder");
  if (!changes->game_code_settings.empty()) {
    std::string list;
    for (const auto& s : changes->game_code_settings) list += (list.empty() ? "" : ", ") + s;
    changes->warnings.push_back(std::string("this mod asks for game-code settings of ") +
                                kCrateToolName + " (" + list + ") that this port cannot apply");
  }
  std::vector<std::string> layer0, layer1;
  std::string layer0_path, layer1_path;
  if (layers.count("layer0") != 0) {
    layer0_path = io::Join(root, layers["layer0"]);
    if (!io::ListFiles(layer0_path, &layer0)) return Fail(error, "its layer0 folder does not list");
  }
  if (layers.count("layer1") != 0) {
    layer1_path = io::Join(root, layers["layer1"]);
    if (!io::ListFiles(layer1_path, &layer1)) return Fail(error, "its layer1 folder does not list");
  }
  if (layer0.empty() && layer1.empty())
    return Fail(error, crate + " has no files to apply (its layer folders are empty)");

  const ByteSource* crate_index = nullptr;
  const ByteSource* crate_data = nullptr;
  for (const std::string& rel : layer0) {
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(layer0_path, rel))) return Fail(error, "layer0/" + rel + " does not read");
    const ByteSource* source = changes->Own(std::move(host));
    const std::string upper = Upper(rel);
    if (upper == kArchiveIndex) {
      crate_index = source;
    } else if (upper == kArchiveData) {
      crate_data = source;
    } else if (!AddFile(disc, rel, source, changes, plan, error)) {
      return false;
    }
  }
  if (layer1.empty()) {
    if (crate_index != nullptr && crate_data != nullptr) {
      std::vector<uint8_t> bytes;
      if (!ReadAll(*crate_index, &bytes)) return Fail(error, "layer0's ZORBI.BH does not read");
      return AddArchive(disc, std::move(bytes), crate_data, changes, plan, error);
    }
    if (crate_index != nullptr && !AddFile(disc, kArchiveIndex, crate_index, changes, plan, error))
      return false;
    if (crate_data != nullptr && !AddFile(disc, kArchiveData, crate_data, changes, plan, error))
      return false;
    return true;
  }
  std::vector<uint8_t> base_index;
  const ByteSource* base_data = nullptr;
  if (crate_index != nullptr && crate_data != nullptr) {
    if (!ReadAll(*crate_index, &base_index)) return Fail(error, "layer0's ZORBI.BH does not read");
    base_data = crate_data;
  } else {
    const DiscFile* index = disc.Find(kArchiveIndex);
    const DiscFile* data = disc.Find(kArchiveData);
    if (index == nullptr || data == nullptr)
      return Fail(error, "your disc has no ZORBI6/ZORBI.BH and ZORBI.BD for its layer1 files");
    if (!disc.ReadFile(*index, &base_index))
      return Fail(error, "your disc's archive index does not read");
    base_data = changes->Own(disc.Source(*data));
  }
  std::map<std::string, const ByteSource*> entries;
  std::map<std::string, std::string> names;
  for (const std::string& rel : layer1) {
    std::string name = rel;
    for (char& c : name)
      if (c == '/') c = '\\';
    if (name.size() >= 1024) {
      changes->warnings.push_back("layer1/" + rel + ": its name is longer than the game reads: not imported");
      continue;
    }
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(layer1_path, rel))) return Fail(error, "layer1/" + rel + " does not read");
    if (host->Size() >= k4GiB)
      return Fail(error, "layer1/" + rel + " is larger than the archive can hold");
    const std::string key = ArchiveKey(name);
    entries[key] = changes->Own(std::move(host));
    names[key] = name;
  }
  BhIndex base;
  if (ParseBh(base_index, &base, nullptr)) {
    std::set<std::string> base_keys;
    for (const BhEntry& e : base.entries) base_keys.insert(ArchiveKey(e.name));
    CheckOtherReleaseEntries(disc, base_keys, entries, changes);
    CheckTextBanks(disc, base, base_data, base_keys, entries, changes);
  }
  return RebuildArchive(disc, base_index, base_data, entries, names, changes, plan, error);
}

}  // namespace qr::modimport::detail
