/*
 * Flattens a disc image's folder tree into one list of files, recursing from the root and
 * appending each file as it is met. One Walker carries the set of entered extents and the two
 * running totals through the whole recursion, so the budgets apply to the disc and not to each
 * folder. The first fault passes straight up through the recursion and leaves the files found so
 * far in the caller's vector.
 */
#include "engine/app/host/disc_walk.h"

#include <string_view>
#include <unordered_set>

#include "engine/app/host/disc_tables.h"

namespace orvo::app {
namespace {

bool UnsafeName(std::string_view name) {
  if (name == "." || name == "..") return true;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return true;
  return false;
}

class Walker {
 public:
  Walker(const IsoFs& volume, const DiscWalkRules& rules, std::vector<DiscFile>* files)
      : volume_(volume), rules_(rules), files_(files) {}

  DiscWalkFault Run() {
    // The root is marked first, so a deeper record that points back at it is not entered again.
    entered_.insert(volume_.root.sector);
    return Folder(volume_.root, "", 0);
  }

 private:
  DiscWalkFault Folder(const IsoFs::Entry& directory, const std::string& prefix, int depth) {
    if (depth > kMaxDiscDepth) return DiscWalkFault::kTooDeep;
    // Charged before List, so a folder whose claimed size breaks the budget is refused before it
    // is read.
    directory_bytes_ += directory.size;
    if (directory_bytes_ > rules_.max_directory_bytes) return DiscWalkFault::kTooMuchWork;
    std::vector<IsoFs::Entry> entries;
    if (!volume_.List(directory, &entries)) return DiscWalkFault::kListing;
    entries_ += entries.size();
    if (entries_ > rules_.max_entries) return DiscWalkFault::kTooMuchWork;
    for (const IsoFs::Entry& e : entries) {
      // The version is cut before the name tests, so "..;1" is tested as ".." and ";1" counts as
      // empty.
      const std::string name = Upper(StripVersion(e.name));
      if (name.empty() && rules_.skip_empty_names) continue;
      if (rules_.refuse_unsafe_names && UnsafeName(name)) return DiscWalkFault::kUnsafeName;
      if (e.directory) {
        // A folder whose extent was entered already (a loop, or records sharing one extent)
        // adds nothing new: it is not entered again.
        if (!entered_.insert(e.sector).second) continue;
        const DiscWalkFault below = Folder(e, prefix + name + "/", depth + 1);
        if (below != DiscWalkFault::kNone) return below;
        continue;
      }
      // Tested before the append, so the list never grows past 65,536 files.
      if (files_->size() >= kMaxDiscFiles) return DiscWalkFault::kTooManyFiles;
      files_->push_back(DiscFile{prefix + name, e.sector, e.size});
    }
    return DiscWalkFault::kNone;
  }

  const IsoFs& volume_;
  const DiscWalkRules& rules_;
  std::vector<DiscFile>* files_;
  std::unordered_set<uint32_t> entered_;  // first sectors of the directory extents entered
  size_t entries_ = 0;
  uint64_t directory_bytes_ = 0;
};

}  // namespace

bool WalkDisc(const IsoFs& volume, const DiscWalkRules& rules, std::vector<DiscFile>* files,
              DiscWalkFault* fault) {
  files->clear();
  const DiscWalkFault result = Walker(volume, rules, files).Run();
  if (fault) *fault = result;
  return result == DiscWalkFault::kNone;
}

}  // namespace orvo::app
