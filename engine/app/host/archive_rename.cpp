/*
 * Reads the whole index into rows, renames rows in memory, then writes them back in their old
 * order behind the four header bytes, copied unchanged. Every failure is found while parsing,
 * before anything is renamed, so a failed call leaves `output` and `changes` as they were. A set
 * of lower-cased names, shared by all renames, decides whether a new name is free.
 */
#include "engine/app/host/archive_rename.h"

#include <set>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace orvo::app {
namespace {

constexpr uint32_t kMaxNameBytes = 1024;

struct Row {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

using orvo::Fail;

}  // namespace

bool RenameArchiveEntries(const std::vector<uint8_t>& index, const std::vector<RegionMap::Name>& names,
                          std::vector<uint8_t>* output, std::vector<std::string>* changes,
                          std::string* error) {
  const uint64_t size = index.size();
  if (size < 4) return Fail(error, "the archive index is shorter than its header");
  std::vector<Row> rows;
  for (uint64_t at = 4; at < size;) {
    if (size - at < 4) return Fail(error, "the archive index ends inside an entry");
    const uint32_t n = bytes::Load32(&index[at]);
    // The 12 is the length, offset and size words, so a 5-byte name needs 17 bytes. The sum is
    // made in 64 bits and cannot wrap.
    if (n < 1 || n > kMaxNameBytes || 12 + uint64_t(n) > size - at)
      return Fail(error, "an entry of the archive index does not read (at byte " + std::to_string(at) + ")");
    Row row;
    row.name.assign(reinterpret_cast<const char*>(&index[at + 4]), n);
    row.offset = bytes::Load32(&index[at + 4 + n]);
    row.size = bytes::Load32(&index[at + 8 + n]);
    rows.push_back(std::move(row));
    at += 12 + uint64_t(n);
  }

  std::set<std::string> taken;
  for (const Row& row : rows) taken.insert(Lower(row.name));
  std::vector<std::string> lines;
  for (const RegionMap::Name& name : names) {
    const std::string other = Lower(name.other);
    for (Row& row : rows) {
      const std::string current = Lower(row.name);
      std::string renamed;
      if (current == other) {
        renamed = name.pal;
      } else if (current.size() > other.size() && current.compare(0, other.size(), other) == 0 &&
                 current[other.size()] == '.') {
        renamed = name.pal + row.name.substr(other.size());
      } else {
        continue;
      }
      // A name the index reader would refuse is never written.
      if (renamed.size() > kMaxNameBytes) continue;
      const std::string key = Lower(renamed);
      // If two rows bear the same old name, just the first gets the new one.
      if (taken.count(key)) continue;
      if (changes) lines.push_back(row.name + " -> " + renamed);
      // The old name's key stays in the set, so a later rename cannot reuse it. A later `name`
      // does see the row under its new name and may rename it again.
      taken.insert(key);
      row.name = renamed;
    }
  }

  std::vector<uint8_t> out(index.begin(), index.begin() + 4);
  out.reserve(size + 64);
  for (const Row& row : rows) {
    bytes::Append32(out, uint32_t(row.name.size()));
    out.insert(out.end(), row.name.begin(), row.name.end());
    bytes::Append32(out, row.offset);
    bytes::Append32(out, row.size);
  }
  *output = std::move(out);
  if (changes) changes->insert(changes->end(), lines.begin(), lines.end());
  return true;
}

}  // namespace orvo::app
