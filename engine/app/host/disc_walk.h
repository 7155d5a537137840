#pragma once
// The one walk over a disc image's folders, shared by identification and the mod tool's disc
// view. The image is outside input: directory records may point at any extent, so a small image
// can make a naive depth-first walk visit the same folders exponentially often. The walk enters
// each directory extent once (a record naming an extent already entered is not followed again),
// and stops with a fault past 16 levels, 65,536 files, or a budget of records listed and of
// directory bytes read (kMaxDiscEntries, kMaxDiscDirectoryBytes). Reads go through IsoFs; nothing is printed.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"

namespace orvo::app {

// One file found on the disc: folders and name joined by "/", upper case, no ";1", no leading "/".
struct DiscFile {
  std::string path;
  uint32_t first_sector = 0;
  uint64_t size = 0;
};

inline constexpr int kMaxDiscDepth = 16;                       // the root is depth 0
inline constexpr size_t kMaxDiscFiles = 65536;
inline constexpr size_t kMaxDiscEntries = 262144;              // files and folders together
inline constexpr uint64_t kMaxDiscDirectoryBytes = 64u << 20;  // all directory extents together

struct DiscWalkRules {
  bool skip_empty_names = false;     // a record whose name is empty once ";..." is cut is left out
  bool refuse_unsafe_names = false;  // ".", "..", or "/", "\", ":" or a control byte: a fault
  size_t max_entries = kMaxDiscEntries;                  // records listed, every folder together
  uint64_t max_directory_bytes = kMaxDiscDirectoryBytes;  // folder extents read
};

enum class DiscWalkFault {
  kNone,
  kListing,         // a directory that cannot be read or holds a malformed record
  kTooDeep,         // a folder more than kMaxDiscDepth levels below the root
  kTooManyFiles,    // more than kMaxDiscFiles files
  kTooMuchWork,     // past the rules' budget of records or of directory bytes
  kUnsafeName,      // with refuse_unsafe_names: a name that could name another host place
};

// Replaces `files` with every file below the root, depth-first in the order of the directory
// records. False with `fault` (may be null) set when the walk stops early; `files` then holds
// what was found before.
[[nodiscard]] bool WalkDisc(const IsoFs& volume, const DiscWalkRules& rules,
                            std::vector<DiscFile>* files, DiscWalkFault* fault);

}  // namespace orvo::app
