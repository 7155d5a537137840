#include <set>

#include "engine/base/failure.h"
#include "modtool/formats/archive_index.h"
#include "modtool/formats/files.h"
#include "modtool/formats/release_archives.h"
#include "modtool/import/changes.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::detail {

namespace {

constexpr uint64_t k4GiB = uint64_t{1} << 32;
constexpr uint64_t kBlock = 4096;
const char kLoneIndex[] =
    " -- a ZORBI.BH without its ZORBI.BD (or the reverse) is not an archive to look in";

using orvo::Fail;

std::string LastName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Backslashed(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string JoinList(const std::vector<std::string>& items, size_t limit = SIZE_MAX) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < limit; ++i) out += (i == 0 ? "" : ", ") + items[i];
  return out;
}

struct Claims {
  std::map<std::string, std::string> claimed;
  std::map<std::string, bool> exact;
  std::set<std::string> conflicted;

  void Claim(const std::string& target, const std::string& file, bool strong,
             const std::string& label, std::vector<std::string>* warnings) {
    if (conflicted.count(target) != 0) {
      warnings->push_back(file + " is also " + label + ": not imported");
      return;
    }
    const auto it = claimed.find(target);
    if (it == claimed.end()) {
      claimed[target] = file;
      exact[target] = strong;
      return;
    }
    const std::string holder = it->second;
    if (exact[target] && !strong) {
      warnings->push_back(file + ": " + holder + " is already " + label + ": not imported");
    } else if (exact[target] == strong) {
      warnings->push_back(file + " and " + holder + " are both " + label + ": neither is imported");
      claimed.erase(target);
      exact.erase(target);
      conflicted.insert(target);
    } else {
      warnings->push_back(holder + ": " + file + " is already " + label + ": not imported");
      claimed[target] = file;
      exact[target] = true;
    }
  }
};

// Counts 4096-byte blocks that match at the same place from the start and from the end.
uint64_t MatchingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const uint64_t shorter = std::min(a.size(), b.size());
  uint64_t count = 0;
  for (uint64_t at = 0; at + kBlock <= shorter; at += kBlock)
    if (std::equal(a.begin() + at, a.begin() + at + kBlock, b.begin() + at)) count += kBlock;
  for (uint64_t back = kBlock; back <= shorter; back += kBlock)
    if (std::equal(a.end() - back, a.end() - back + kBlock, b.end() - back)) count += kBlock;
  return std::min<uint64_t>(count, a.size());
}

}  // namespace

bool ChangesFromFolder(const Disc& disc, const std::string& path, ChangeSet* changes, Plan* plan,
                       std::string* error) {
  std::vector<std::string> files;
  std::string root;
  if (io::IsDir(path)) {
    if (!io::ListFiles(path, &files)) return Fail(error, "the folder does not list");
    root = path;
  } else {
    const size_t cut = path.find_last_of('/');
    root = cut == std::string::npos ? "." : path.substr(0, cut);
    if (root.empty()) root = cut == 0 ? "/" : ".";
    files.push_back(FileName(path));
  }
  changes->name = FileName(path);
  auto& warnings = changes->warnings;

  std::map<std::string, std::vector<std::string>> by_name;
  for (const DiscFile& f : disc.files()) by_name[FileName(f.path)].push_back(f.path);

  Claims disc_claims, archive_claims;
  std::map<std::string, std::string> left_out;
  std::vector<std::string> unplaced, note_files;
  const auto leave_out = [&](const std::string& file, const std::string& reason) {
    left_out[file] = reason;
    warnings.push_back(reason + ": not imported");
  };

  for (const std::string& rel : files) {
    const DiscFile* exact = disc.Find(Upper(rel));
    if (exact != nullptr) {
      disc_claims.Claim(exact->path, rel, true, exact->path, &warnings);
      continue;
    }
    const auto named = by_name.find(Upper(FileName(rel)));
    if (named == by_name.end()) {
      unplaced.push_back(rel);
    } else if (named->second.size() == 1) {
      disc_claims.Claim(named->second[0], rel, false, named->second[0], &warnings);
    } else {
      leave_out(rel, rel + ": the disc has " + std::to_string(named->second.size()) +
                         " files of this name (" + JoinList(named->second) +
                         "): put it in the folder the disc has it in");
    }
  }

  // Which archive the unplaced files are looked for in.
  const bool index_claimed = disc_claims.claimed.count(kArchiveIndex) != 0;
  const bool data_claimed = disc_claims.claimed.count(kArchiveData) != 0;
  const bool lone = index_claimed != data_claimed;
  std::vector<uint8_t> index_bytes;
  const ByteSource* archive_data = nullptr;
  BhIndex archive;
  bool parsed = false;
  if (!lone && !unplaced.empty()) {
    bool have = false;
    if (!index_claimed) {
      const DiscFile* index = disc.Find(kArchiveIndex);
      const DiscFile* data = disc.Find(kArchiveData);
      if (index != nullptr && data != nullptr) {
        if (!disc.ReadFile(*index, &index_bytes))
          return Fail(error, "your disc's archive index does not read");
        archive_data = changes->Own(disc.Source(*data));
        have = true;
      }
    } else {
      auto index = std::make_unique<HostFileSource>();
      auto data = std::make_unique<HostFileSource>();
      if (!index->Open(io::Join(root, disc_claims.claimed[kArchiveIndex])) ||
          !data->Open(io::Join(root, disc_claims.claimed[kArchiveData])) ||
          !ReadAll(*index, &index_bytes))
        return Fail(error, "the folder's ZORBI.BH and ZORBI.BD do not read");
      archive_data = changes->Own(std::move(data));
      have = true;
    }
    if (have) parsed = ParseBh(index_bytes, &archive, nullptr);
  }
  std::map<std::string, size_t> by_key;
  std::map<std::string, std::vector<size_t>> by_last;
  if (parsed) {
    for (size_t i = 0; i < archive.entries.size(); ++i) {
      by_key.emplace(ArchiveKey(archive.entries[i].name), i);
      by_last[Upper(LastName(archive.entries[i].name))].push_back(i);
    }
  }

  for (const std::string& rel : unplaced) {
    const std::string upper = Upper(rel);
    const std::string key = Backslashed(upper);
    const std::string last = Upper(FileName(rel));
    if (parsed) {
      const auto hit = by_key.find(key);
      if (hit != by_key.end()) {
        archive_claims.Claim(key, rel, true, archive.entries[hit->second].name, &warnings);
        continue;
      }
      const auto named = by_last.find(last);
      if (named != by_last.end() && named->second.size() == 1) {
        const BhEntry& e = archive.entries[named->second[0]];
        archive_claims.Claim(ArchiveKey(e.name), rel, false, e.name, &warnings);
        continue;
      }
      if (named != by_last.end()) {
        std::vector<std::string> list;
        for (size_t i : named->second) list.push_back(archive.entries[i].name);
        leave_out(rel, "The file " + rel + " could match " + std::to_string(list.size()) +
                           " entries of the archive (" + JoinList(list) +
                           "): put it in folders named like the one it replaces (" +
                           Slashed(list[0]) + ") to choose");
        continue;
      }
    }
    const size_t slash = upper.rfind('/');
    if (slash != std::string::npos && slash != 0) {
      const std::string prefix = upper.substr(0, slash) + "/";
      bool folder_exists = false;
      for (const DiscFile& f : disc.files())
        if (f.path.rfind(prefix, 0) == 0) folder_exists = true;
      if (folder_exists) {
        disc_claims.Claim(upper, rel, true, upper, &warnings);
        continue;
      }
    }
    if (NoteName(rel)) {
      note_files.push_back(rel);
      continue;
    }
    std::string reason;
    for (const ReleaseArchive& release : Releases()) {
      if (!OtherRelease(disc, release)) continue;
      const std::string r = RegionDisc(release.region);
      if (last == Upper(release.executable)) {
        reason = "The file " + rel + " is the program of " + r + ", not of this disc (" +
                 FileName(disc.boot()) + "): it was made for " + r;
        break;
      }
      const std::string* entry_name = nullptr;
      const auto exact = release.entries.find(key);
      if (exact != release.entries.end()) {
        entry_name = &exact->second.first;
      } else {
        for (const auto& [k, v] : release.entries) {
          if (Upper(LastName(v.first)) == last) {
            entry_name = &v.first;
            break;
          }
        }
      }
      if (entry_name != nullptr) {
        reason = "The file " + rel + " is an entry of " + r + "'s archive (" + *entry_name +
                 "), not of this disc's: it was made for " + r;
        break;
      }
    }
    if (reason.empty()) {
      reason = "Neither your disc nor its archive has a file named " + FileName(rel) +
               " (looked for " + upper + " among the disc's files";
      if (rel.find('/') != std::string::npos) reason += ", " + key + " among the archive's entries";
      reason += " and any of either named " + FileName(rel) + ")";
      if (lone) reason += kLoneIndex;
    }
    leave_out(rel, reason);
  }

  std::map<std::string, const ByteSource*> archive_sources;
  for (const auto& [key, rel] : archive_claims.claimed) {
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(root, rel))) return Fail(error, rel + " does not read");
    if (host->Size() >= k4GiB) return Fail(error, rel + " is larger than the archive can hold");
    const BhEntry& entry = archive.entries[by_key.at(key)];
    bool keep = true;
    if (host->Size() != entry.size) {
      const ReleaseArchive* best = nullptr;
      uint64_t best_size = 0;
      const auto distance = [&](uint64_t s) {
        return s > host->Size() ? s - host->Size() : host->Size() - s;
      };
      for (const ReleaseArchive& release : Releases()) {
        if (!OtherRelease(disc, release)) continue;
        const auto it = release.entries.find(key);
        if (it == release.entries.end() || it->second.second == entry.size) continue;
        if (distance(it->second.second) >= distance(entry.size)) continue;
        if (best == nullptr || distance(it->second.second) < distance(best_size)) {
          best = &release;
          best_size = it->second.second;
        }
      }
      if (best != nullptr) {
        std::vector<uint8_t> mine, theirs(entry.size);
        if (!ReadAll(*host, &mine) || archive_data->Size() < uint64_t{entry.offset} + entry.size ||
            (entry.size != 0 && !archive_data->Read(entry.offset, theirs.data(), entry.size)))
          return Fail(error, rel + " does not read");
        const uint64_t same = MatchingBytes(mine, theirs);
        const uint64_t shorter = std::min(mine.size(), theirs.size());
        if (host->Size() > 2 * same || (shorter < kBlock && !mine.empty())) {
          const std::string r = RegionDisc(best->region);
          leave_out(rel, "The file " + rel + " matches " + r + "'s entry " + entry.name + " (" +
                             std::to_string(best_size) + " bytes; it has " +
                             std::to_string(host->Size()) + "), not this disc's (" +
                             std::to_string(entry.size) + " bytes): it was made for " + r);
          keep = false;
        }
      }
    }
    if (keep) archive_sources[key] = changes->Own(std::move(host));
  }

  if (archive_sources.empty() && disc_claims.claimed.empty()) {
    if (files.size() == 1 && left_out.count(files[0]) != 0) return Fail(error, left_out[files[0]]);
    std::string text = "none of its files is a file of the disc or an entry of its archive";
    if (!files.empty())
      text += " (it holds " + JoinList(files, 4) + (files.size() > 4 ? ", ..." : "") + ")";
    return Fail(error, text);
  }
  if (!note_files.empty()) {
    warnings.push_back(std::to_string(note_files.size()) + " note(s) beside the files left out (" +
                       note_files[0] + (note_files.size() >= 2 ? ", ..." : "") + ")");
  }
  const ByteSource* folder_index = nullptr;
  const ByteSource* folder_data = nullptr;
  for (const auto& [target, rel] : disc_claims.claimed) {
    auto host = std::make_unique<HostFileSource>();
    if (!host->Open(io::Join(root, rel))) return Fail(error, rel + " does not read");
    const ByteSource* source = changes->Own(std::move(host));
    if (target == kArchiveIndex) {
      folder_index = source;
    } else if (target == kArchiveData) {
      folder_data = source;
    } else if (!AddFile(disc, target, source, changes, plan, error)) {
      return false;
    }
  }
  if (!archive_sources.empty())
    return RebuildArchive(disc, index_bytes, archive_data, archive_sources, {}, changes, plan,
                          error);
  if (folder_index != nullptr && folder_data != nullptr) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(*folder_index, &bytes)) return Fail(error, "ZORBI.BH does not read");
    return AddArchive(disc, std::move(bytes), folder_data, changes, plan, error);
  }
  if (folder_index != nullptr && !AddFile(disc, kArchiveIndex, folder_index, changes, plan, error))
    return false;
  if (folder_data != nullptr && !AddFile(disc, kArchiveData, folder_data, changes, plan, error))
    return false;
  return true;
}

}  // namespace qr::modimport::detail
