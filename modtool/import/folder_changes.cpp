/*
 * Turns a folder of loose files, or a single file, into changes to the disc. Run lists the files,
 * claims disc files by path or name, and only then opens an archive, because those claims tell
 * whether the folder brings its own ZORBI pair. What is still unplaced is tried as an archive
 * entry, as a new file in a known folder or as a note, and otherwise left out with a reason.
 * Finish opens the claimed files and hands them to the change set. Problems with single files
 * become warnings, while read failures and an empty result fail the import.
 */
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

// Archive entries are looked up with "\" between folders, while paths in the folder and on the
// disc use "/".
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

// Stops after `limit` items; a caller that cuts the list short adds its own "...".
std::string JoinList(const std::vector<std::string>& items, size_t limit = SIZE_MAX) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < limit; ++i) out += (i == 0 ? "" : ", ") + items[i];
  return out;
}

// Decides which file may replace a target when several want it. A strong claim comes from a
// matching path, a weak one from the file name alone. Strong beats weak in either order, and two
// of equal strength cancel each other. For example, "x/A.BIN" and "y/A.BIN" both claiming
// DATA/A.BIN by name leaves neither imported. `claimed` and `exact` always hold the same targets.
struct Claims {
  std::map<std::string, std::string> claimed;
  std::map<std::string, bool> exact;
  std::set<std::string> conflicted;

  void Claim(const std::string& target, const std::string& file, bool strong,
             const std::string& label, std::vector<std::string>* warnings) {
    // A conflicted target stays closed; without this set a third file would find it free and be
    // imported after the first two were refused.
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
    // Copied because the branches below erase or overwrite the entry it comes from.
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
  // The second pass finds data that moved because bytes were added or removed. With 10 bytes
  // inserted at offset 9,000 of a 19,990-byte file, two blocks match from the start and two from
  // the end, so 16,384 bytes count even though the sizes differ.
  for (uint64_t back = kBlock; back <= shorter; back += kBlock)
    if (std::equal(a.end() - back, a.end() - back + kBlock, b.end() - back)) count += kBlock;
  // Files of nearly the same content have their blocks counted by both passes: two equal files of
  // 8,192 bytes reach 16,384, and the cap brings that back to 8,192.
  return std::min<uint64_t>(count, a.size());
}

// One folder's import: its files placed on the disc or in the archive, or left out with a reason.
class FolderImport {
 public:
  // `warnings_` refers to the change set's own list, so what is added here is there even when the
  // import fails.
  FolderImport(const Disc& disc, ChangeSet* changes) : disc_(disc), changes_(changes),
                                                         warnings_(changes->warnings) {}

  bool Run(const std::string& path, Plan* plan, std::string* error) {
    if (!List(path, error)) return false;
    changes_->name = FileName(path);
    PlaceOnDisc();
    if (!OpenArchive(error)) return false;
    // Runs after OpenArchive, which fills the indexes that PlaceInArchive searches.
    for (const std::string& rel : unplaced_) PlaceElsewhere(rel);
    std::map<std::string, const ByteSource*> archive_sources;
    if (!TakeArchiveFiles(&archive_sources, error)) return false;
    return Finish(archive_sources, plan, error);
  }

 private:
  // The folder's files (or the one file named), relative to `root_`.
  bool List(const std::string& path, std::string* error) {
    if (io::IsDir(path)) {
      if (!io::ListFiles(path, &files_)) return Fail(error, "the folder does not list");
      root_ = path;
      return true;
    }
    const size_t cut = path.find_last_of('/');
    // For "pack/A.BIN" the root is "pack" and the list holds "A.BIN". A bare "A.BIN" uses ".", and
    // "/A.BIN" would leave an empty root, so it becomes "/".
    root_ = cut == std::string::npos ? "." : path.substr(0, cut);
    if (root_.empty()) root_ = cut == 0 ? "/" : ".";
    files_.push_back(FileName(path));
    return true;
  }

  void LeaveOut(const std::string& file, const std::string& reason) {
    // Kept by file as well as in the warnings, so that Finish can give the reason as the error
    // when the import was for this one file.
    left_out_[file] = reason;
    warnings_.push_back(reason + ": not imported");
  }

  // Files at a disc path, or named like exactly one disc file; the rest wait for the archive.
  void PlaceOnDisc() {
    std::map<std::string, std::vector<std::string>> by_name;
    for (const DiscFile& f : disc_.files()) by_name[FileName(f.path)].push_back(f.path);
    for (const std::string& rel : files_) {
      // A path match is tried before the name, so a file in the right folder is placed even when
      // the disc has several of that name.
      const DiscFile* exact = disc_.Find(Upper(rel));
      if (exact != nullptr) {
        disc_claims_.Claim(exact->path, rel, true, exact->path, &warnings_);
        continue;
      }
      const auto named = by_name.find(Upper(FileName(rel)));
      if (named == by_name.end()) {
        unplaced_.push_back(rel);
      } else if (named->second.size() == 1) {
        disc_claims_.Claim(named->second[0], rel, false, named->second[0], &warnings_);
      } else {
        LeaveOut(rel, rel + ": the disc has " + std::to_string(named->second.size()) +
                          " files of this name (" + JoinList(named->second) +
                          "): put it in the folder the disc has it in");
      }
    }
  }

  // The archive the unplaced files are looked for in: the folder's own ZORBI.BH and ZORBI.BD when
  // it brings both, else the disc's; none when it brings only one of them.
  bool OpenArchive(std::string* error) {
    const bool index_claimed = disc_claims_.claimed.count(kArchiveIndex) != 0;
    const bool data_claimed = disc_claims_.claimed.count(kArchiveData) != 0;
    lone_ = index_claimed != data_claimed;
    // A lone half would be paired with the other half from the disc, which need not belong to it,
    // so no archive is opened. Nor is one needed when every file already has a place.
    if (lone_ || unplaced_.empty()) return true;
    bool have = false;
    if (!index_claimed) {
      const DiscFile* index = disc_.Find(kArchiveIndex);
      const DiscFile* data = disc_.Find(kArchiveData);
      if (index != nullptr && data != nullptr) {
        if (!disc_.ReadFile(*index, &index_bytes_))
          return Fail(error, "your disc's archive index does not read");
        // The change set takes the source over and hands back a plain pointer, since the data may
        // still be read after this object is gone.
        archive_data_ = changes_->Own(disc_.Source(*data));
        have = true;
      }
    } else {
      auto index = std::make_unique<HostFileSource>();
      auto data = std::make_unique<HostFileSource>();
      if (!index->Open(io::Join(root_, disc_claims_.claimed[kArchiveIndex])) ||
          !data->Open(io::Join(root_, disc_claims_.claimed[kArchiveData])) ||
          !ReadAll(*index, &index_bytes_))
        return Fail(error, "the folder's ZORBI.BH and ZORBI.BD do not read");
      archive_data_ = changes_->Own(std::move(data));
      have = true;
    }
    // An index that does not parse is no error: `parsed_` stays false, and the files are then
    // tried everywhere but in the archive.
    if (have) parsed_ = ParseBh(index_bytes_, &archive_, nullptr);
    if (!parsed_) return true;
    for (size_t i = 0; i < archive_.entries.size(); ++i) {
      // emplace keeps the first entry when two give the same key, while `by_last_` lists both, so
      // a search by name alone sees them as ambiguous.
      by_key_.emplace(ArchiveKey(archive_.entries[i].name), i);
      by_last_[Upper(LastName(archive_.entries[i].name))].push_back(i);
    }
    return true;
  }

  // A file not on the disc: an archive entry by path or by its one name, a new file in a folder
  // the disc has, a note, or left out with the reason.
  void PlaceElsewhere(const std::string& rel) {
    const std::string upper = Upper(rel);
    const std::string key = Backslashed(upper);
    // The archive comes first, so a path that is one of its entries is not taken for a new disc
    // file.
    if (parsed_ && PlaceInArchive(rel, key)) return;
    const size_t slash = upper.rfind('/');
    if (slash != std::string::npos && slash != 0) {
      // The "/" at the end keeps folder "DATA" from matching "DATA2/X.BIN". A file in the top
      // folder has no slash and cannot be added as new this way.
      const std::string prefix = upper.substr(0, slash) + "/";
      bool folder_exists = false;
      for (const DiscFile& f : disc_.files())
        if (f.path.rfind(prefix, 0) == 0) folder_exists = true;
      if (folder_exists) {
        disc_claims_.Claim(upper, rel, true, upper, &warnings_);
        return;
      }
    }
    // Tested only after the disc and archive, so a file with a note's name is still imported if it
    // has a place there.
    if (NoteName(rel)) {
      note_files_.push_back(rel);
      return;
    }
    LeaveOut(rel, WhyNotPlaced(rel, upper, key));
  }

  // True when the file is claimed for an entry or left out as a match of several.
  bool PlaceInArchive(const std::string& rel, const std::string& key) {
    const auto hit = by_key_.find(key);
    if (hit != by_key_.end()) {
      archive_claims_.Claim(key, rel, true, archive_.entries[hit->second].name, &warnings_);
      return true;
    }
    const auto named = by_last_.find(Upper(FileName(rel)));
    if (named == by_last_.end()) return false;
    if (named->second.size() == 1) {
      const BhEntry& e = archive_.entries[named->second[0]];
      // Claimed under the entry's full key, so a match by name competes with a match by path for
      // the same entry.
      archive_claims_.Claim(ArchiveKey(e.name), rel, false, e.name, &warnings_);
      return true;
    }
    std::vector<std::string> list;
    for (size_t i : named->second) list.push_back(archive_.entries[i].name);
    LeaveOut(rel, "The file " + rel + " could match " + std::to_string(list.size()) +
                      " entries of the archive (" + JoinList(list) +
                      "): put it in folders named like the one it replaces (" + Slashed(list[0]) +
                      ") to choose");
    return true;
  }

  // Why a file has no place: another release's program or archive entry, else not found.
  std::string WhyNotPlaced(const std::string& rel, const std::string& upper, const std::string& key) const {
    const std::string last = Upper(FileName(rel));
    for (const ReleaseArchive& release : Releases()) {
      // Releases that OtherRelease does not count as different from this disc cannot explain a
      // misplaced file.
      if (!OtherRelease(disc_, release)) continue;
      const std::string r = RegionDisc(release.region);
      if (last == Upper(release.executable)) {
        return "The file " + rel + " is the program of " + r + ", not of this disc (" +
               FileName(disc_.boot()) + "): it was made for " + r;
      }
      const std::string* entry_name = nullptr;
      const auto exact = release.entries.find(key);
      if (exact != release.entries.end()) {
        entry_name = &exact->second.first;
      } else {
        // Without a match by path, the first entry with the same last name is enough, because the
        // result is used only in the message.
        for (const auto& [k, v] : release.entries) {
          if (Upper(LastName(v.first)) == last) {
            entry_name = &v.first;
            break;
          }
        }
      }
      if (entry_name != nullptr) {
        return "The file " + rel + " is an entry of " + r + "'s archive (" + *entry_name +
               "), not of this disc's: it was made for " + r;
      }
    }
    std::string reason = "Neither your disc nor its archive has a file named " + FileName(rel) +
                         " (looked for " + upper + " among the disc's files";
    if (rel.find('/') != std::string::npos) reason += ", " + key + " among the archive's entries";
    reason += " and any of either named " + FileName(rel) + ")";
    if (lone_) reason += kLoneIndex;
    return reason;
  }

  // The archive entries' new bytes, opened; an entry whose size another release's entry is closer
  // to, and whose bytes are mostly not this disc's, is left out as made for that release.
  bool TakeArchiveFiles(std::map<std::string, const ByteSource*>* sources, std::string* error) {
    // Each claimed key came from an entry in `by_key_`, so at() finds it.
    for (const auto& [key, rel] : archive_claims_.claimed) {
      auto host = std::make_unique<HostFileSource>();
      if (!host->Open(io::Join(root_, rel))) return Fail(error, rel + " does not read");
      // The limit itself is refused too: 4,294,967,296 bytes is already too many.
      if (host->Size() >= k4GiB) return Fail(error, rel + " is larger than the archive can hold");
      const BhEntry& entry = archive_.entries[by_key_.at(key)];
      bool keep = true;
      // A file of the entry's own size skips the comparison. A false result from KeepsItsSize
      // means a read error; a file made for another release returns true with `keep` cleared.
      if (host->Size() != entry.size && !KeepsItsSize(rel, key, entry, *host, &keep, error))
        return false;
      if (keep) (*sources)[key] = changes_->Own(std::move(host));
    }
    return true;
  }

  // Size alone only raises a suspicion, and the bytes settle it. With 1,000 bytes here and 1,400
  // in another release, a file of 1,300 is 300 away from this disc's and 100 from the other's, so
  // its content is compared. One of 1,200 is equally far from both and is kept without a read.
  bool KeepsItsSize(const std::string& rel, const std::string& key, const BhEntry& entry,
                    HostFileSource& host, bool* keep, std::string* error) {
    const ReleaseArchive* best = nullptr;
    uint64_t best_size = 0;
    const auto distance = [&](uint64_t s) { return s > host.Size() ? s - host.Size() : host.Size() - s; };
    for (const ReleaseArchive& release : Releases()) {
      if (!OtherRelease(disc_, release)) continue;
      const auto it = release.entries.find(key);
      // A release whose entry has the same size as this disc's cannot be told apart by size, so it
      // is no candidate.
      if (it == release.entries.end() || it->second.second == entry.size) continue;
      if (distance(it->second.second) >= distance(entry.size)) continue;
      if (best == nullptr || distance(it->second.second) < distance(best_size)) {
        best = &release;
        best_size = it->second.second;
      }
    }
    if (best == nullptr) return true;
    std::vector<uint8_t> mine, theirs(entry.size);
    // The entry's range is checked in 64 bits against the archive's data before reading, and an
    // empty entry needs no read.
    if (!ReadAll(host, &mine) || archive_data_->Size() < uint64_t{entry.offset} + entry.size ||
        (entry.size != 0 && !archive_data_->Read(entry.offset, theirs.data(), entry.size)))
      return Fail(error, rel + " does not read");
    const uint64_t same = MatchingBytes(mine, theirs);
    const uint64_t shorter = std::min(mine.size(), theirs.size());
    // Left out when less than half of the file matches this disc's entry. With 4,096 matching
    // bytes a file of 8,192 stays, since 8,192 is not greater than 8,192, and one of 8,193 goes.
    // An empty file always stays.
    if (host.Size() > 2 * same || (shorter < kBlock && !mine.empty())) {
      const std::string r = RegionDisc(best->region);
      LeaveOut(rel, "The file " + rel + " matches " + r + "'s entry " + entry.name + " (" +
                        std::to_string(best_size) + " bytes; it has " + std::to_string(host.Size()) +
                        "), not this disc's (" + std::to_string(entry.size) +
                        " bytes): it was made for " + r);
      *keep = false;
    }
    return true;
  }

  // Nothing imported is a failure; else the disc files, then the archive (rebuilt with the new
  // entries, or the folder's own pair, or its lone half as a plain file) go into the change set.
  bool Finish(const std::map<std::string, const ByteSource*>& archive_sources, Plan* plan,
              std::string* error) {
    // Asked before anything is added. Archive files that were left out by their size are no longer
    // in `archive_sources`, so they do not count as imported.
    if (archive_sources.empty() && disc_claims_.claimed.empty()) {
      if (files_.size() == 1 && left_out_.count(files_[0]) != 0) return Fail(error, left_out_[files_[0]]);
      std::string text = "none of its files is a file of the disc or an entry of its archive";
      if (!files_.empty())
        text += " (it holds " + JoinList(files_, 4) + (files_.size() > 4 ? ", ..." : "") + ")";
      return Fail(error, text);
    }
    if (!note_files_.empty()) {
      warnings_.push_back(std::to_string(note_files_.size()) + " note(s) beside the files left out (" +
                          note_files_[0] + (note_files_.size() >= 2 ? ", ..." : "") + ")");
    }
    const ByteSource* folder_index = nullptr;
    const ByteSource* folder_data = nullptr;
    for (const auto& [target, rel] : disc_claims_.claimed) {
      auto host = std::make_unique<HostFileSource>();
      if (!host->Open(io::Join(root_, rel))) return Fail(error, rel + " does not read");
      const ByteSource* source = changes_->Own(std::move(host));
      // The two halves are held back from AddFile because what becomes of them depends on whether
      // both came and whether entries were replaced.
      if (target == kArchiveIndex) {
        folder_index = source;
      } else if (target == kArchiveData) {
        folder_data = source;
      } else if (!AddFile(disc_, target, source, changes_, plan, error)) {
        return false;
      }
    }
    // `index_bytes_` and `archive_data_` already come from the folder's own pair when it brought
    // one, so the rebuild includes that pair and it must not be added a second time.
    if (!archive_sources.empty())
      return RebuildArchive(disc_, index_bytes_, archive_data_, archive_sources, {}, changes_, plan,
                            error);
    if (folder_index != nullptr && folder_data != nullptr) {
      std::vector<uint8_t> bytes;
      if (!ReadAll(*folder_index, &bytes)) return Fail(error, "ZORBI.BH does not read");
      return AddArchive(disc_, std::move(bytes), folder_data, changes_, plan, error);
    }
    // Reached with at most one half present, which goes in as an ordinary file.
    if (folder_index != nullptr && !AddFile(disc_, kArchiveIndex, folder_index, changes_, plan, error))
      return false;
    if (folder_data != nullptr && !AddFile(disc_, kArchiveData, folder_data, changes_, plan, error))
      return false;
    return true;
  }

  const Disc& disc_;
  ChangeSet* changes_;
  std::vector<std::string>& warnings_;
  std::vector<std::string> files_;
  std::string root_;
  Claims disc_claims_, archive_claims_;
  std::map<std::string, std::string> left_out_;
  std::vector<std::string> unplaced_, note_files_;
  bool lone_ = false;
  // Index and data must come from the same place, both from the disc or both from the folder,
  // because the offsets in one point into the other.
  std::vector<uint8_t> index_bytes_;
  const ByteSource* archive_data_ = nullptr;
  BhIndex archive_;
  bool parsed_ = false;
  std::map<std::string, size_t> by_key_;
  std::map<std::string, std::vector<size_t>> by_last_;
};

}  // namespace

bool ChangesFromFolder(const Disc& disc, const std::string& path, ChangeSet* changes, Plan* plan,
                       std::string* error) {
  return FolderImport(disc, changes).Run(path, plan, error);
}

}  // namespace qr::modimport::detail
