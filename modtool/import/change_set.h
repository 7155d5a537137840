#pragma once
// What one mod changes on the player's disc, worked out against the player's own image and not
// yet written anywhere. One builder fills it; the mod folder writer and the inspection read it.
//
// Member order matters: members are destroyed in reverse, so every byte source (which may read
// through a disc view in `images`) is gone before the views close, and sources are destroyed from
// the last appended to the first.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modtool/formats/archive_index.h"
#include "modtool/formats/exe_diff.h"
#include "modtool/import/byte_source.h"
#include "modtool/import/disc_view.h"

namespace qr::modimport::detail {

struct OutFile {
  enum Form : int32_t { Replace = 0, Add = 1, Ranges = 2 };
  std::string path;                 // normal disc path
  int32_t form = Replace;
  // The mod's whole file, held in `sources` (Replace, Add; for Ranges the file the recipe
  // composes, when there is one).
  const ByteSource* source = nullptr;
  Recipe recipe;  // Ranges only
  std::optional<DiscFile> base;        // the disc file under it; none for Add
  std::string sha256;  // of the bytes it composes to, when known before writing; else empty
};

// Owns its sources in order and destroys them last-appended first.
class SourceList {
 public:
  SourceList() = default;
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;
  ~SourceList() {
    while (!items_.empty()) items_.pop_back();
  }
  ByteSource* Add(std::unique_ptr<ByteSource> source) {
    items_.push_back(std::move(source));
    return items_.back().get();
  }
  size_t size() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<ByteSource>> items_;
};

struct ChangeSet {
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  std::vector<std::string> notes;
  std::vector<std::string> game_code_settings;
  std::vector<std::shared_ptr<Disc>> images;
  SourceList sources;
  std::vector<OutFile> files;
  std::vector<std::string> removed;
  std::vector<std::string> warnings;
  bool executable_changed = false;
  ExecutableDiff executable;
  ArchiveDiffStats archive;
  bool archive_changed = false;
  // SHA-256 of the modified image's files by extent (first sector, bytes), when a read of the whole
  // image computed them; ChangesFromImage gives each to the files that are exactly those bytes.
  std::map<std::pair<uint32_t, uint64_t>, std::string> image_sha256;

  ChangeSet() = default;
  ChangeSet(const ChangeSet&) = delete;
  ChangeSet& operator=(const ChangeSet&) = delete;

  // Keeps the source for the change set's life and hands it back for use in files and recipes.
  ByteSource* Own(std::unique_ptr<ByteSource> source) { return sources.Add(std::move(source)); }
};

}  // namespace qr::modimport::detail
