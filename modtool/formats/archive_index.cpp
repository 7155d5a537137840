/*
 * Reads and writes the archive index and describes a modified data file as pieces taken from a
 * base file or stored literally. ArchiveDiff walks the modified entries in offset order, matches
 * them to base entries by ArchiveKey and appends pieces that cover the modified file from its
 * first byte to its last, without gaps or overlaps.
 */
#include "modtool/formats/archive_index.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/base/ascii_case.h"
#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace qr::modimport {
namespace {

using orvo::Fail;

}  // namespace

// On failure the index keeps the entries read before the damaged one, so callers must check the
// result.
bool ParseBh(const std::vector<uint8_t>& bytes, BhIndex* index, std::string* error) {
  *index = BhIndex{};
  if (bytes.size() < 4) return Fail(error, "the archive index is shorter than its header");
  index->header = orvo::bytes::Load32(bytes.data());
  if (bytes.size() == 4) return Fail(error, "the archive index has no entries");
  size_t at = 4;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) return Fail(error, "the archive index ends inside an entry");
    const uint32_t n = orvo::bytes::Load32(bytes.data() + at);
    // After its length field an entry needs n name bytes plus 8 for offset and size: n = 5 needs
    // 13, making 17 in all. The check above keeps the subtraction from wrapping.
    if (n < 1 || n > 1023 || bytes.size() - at - 4 < static_cast<size_t>(n) + 8) {
      return Fail(error, "the archive index has a damaged entry");
    }
    BhEntry e;
    e.name.assign(reinterpret_cast<const char*>(bytes.data() + at + 4), n);
    e.offset = orvo::bytes::Load32(bytes.data() + at + 4 + n);
    e.size = orvo::bytes::Load32(bytes.data() + at + 8 + n);
    index->entries.push_back(std::move(e));
    at += 12 + n;
  }
  return true;
}

std::vector<uint8_t> WriteBh(const BhIndex& index) {
  std::vector<uint8_t> out;
  orvo::bytes::Append32(out, index.header);
  for (const BhEntry& e : index.entries) {
    orvo::bytes::Append32(out, static_cast<uint32_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    orvo::bytes::Append32(out, e.offset);
    orvo::bytes::Append32(out, e.size);
  }
  return out;
}

std::string ArchiveKey(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c == '/') c = '\\';
    c = orvo::ascii::Upper(c);
  }
  return key;
}

bool ArchiveDiff(const BhIndex& modified, const ByteSource& modified_data, const BhIndex& base,
                 const ByteSource& base_data, Recipe* recipe, ArchiveDiffStats* stats,
                 const DiffControl& control) {
  std::map<std::string, const BhEntry*> by_key;
  // With duplicate keys the last base entry wins. The map points into base.entries.
  for (const BhEntry& b : base.entries) by_key[ArchiveKey(b.name)] = &b;
  std::vector<const BhEntry*> order;
  for (const BhEntry& e : modified.entries) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(),
                   [](const BhEntry* a, const BhEntry* b) { return a->offset < b->offset; });

  const uint64_t total = modified_data.Size();
  uint64_t t = 0, done = 0;
  DiffControl inner;
  inner.progress = [&](uint64_t) { return control.progress ? control.progress(done) : true; };
  std::set<std::string> present;

  for (const BhEntry* e : order) {
    const std::string key = ArchiveKey(e->name);
    present.insert(key);
    const uint64_t r = e->offset;
    // Added in 64 bits, so a large offset plus size cannot wrap past the check below.
    const uint64_t end = r + e->size;
    if (end > total) {
      if (stats != nullptr) stats->changed_names.push_back(e->name + " (past the end of the archive)");
      continue;
    }
    if (t < r) {
      recipe->Data(&modified_data, t, r - t);
      t = r;
    }
    // Empty entries and those already covered by earlier ones add no piece and enter no total.
    if (end <= t) continue;
    const uint64_t start = std::max(r, t);
    const uint64_t len = end - start;
    auto found = by_key.find(key);
    if (found == by_key.end()) {
      recipe->Data(&modified_data, start, len);
      if (stats != nullptr) {
        ++stats->added;
        stats->added_names.push_back(e->name);
      }
    } else {
      const BhEntry& b = *found->second;
      const uint64_t skip = start - r;
      // With r = 100, t = 120 and a base entry at 500 of size 40, skip is 20, so 20 base bytes
      // from 520 are compared. A skip beyond the base entry leaves base_len 0.
      const uint64_t from = static_cast<uint64_t>(b.offset) + std::min<uint64_t>(skip, b.size);
      const uint64_t base_len = b.size > skip ? b.size - skip : 0;
      Recipe scratch;
      // Stopping here leaves the earlier pieces in the recipe.
      if (!SameOffsetDiff(modified_data, start, len, base_data, from, base_len, &scratch, inner)) {
        return false;
      }
      const uint64_t data_before = recipe->data_bytes;
      // Above three quarters literal, one whole piece replaces the fragments: for len 1000, 750
      // literal bytes keep the diff and 751 do not.
      if (3 * len < 4 * scratch.data_bytes) {
        recipe->Data(&modified_data, start, len);
      } else {
        recipe->Append(scratch);
      }
      if (stats != nullptr) {
        if (recipe->data_bytes == data_before && e->size == b.size) {
          ++stats->unchanged;
        } else {
          ++stats->changed;
          stats->changed_names.push_back(e->name);
        }
      }
    }
    done += len;
    t = end;
  }
  // Covers bytes after the last entry, including those of entries skipped for running past the
  // end.
  if (t < total) recipe->Data(&modified_data, t, total - t);
  if (stats != nullptr) {
    for (const BhEntry& b : base.entries) {
      if (present.count(ArchiveKey(b.name)) == 0) {
        ++stats->missing;
        stats->missing_names.push_back(b.name);
      }
    }
  }
  return true;
}

}  // namespace qr::modimport
