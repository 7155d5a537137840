/*
 * Builds a new archive from a base archive by swapping in replacement entries and adding new ones,
 * without copying any data. The base index is parsed and its entries are walked in the order of
 * their data, each becoming a piece of one composite source while its new offset and size go into
 * a copy of the index. Replacements that match no base entry follow at the end. The composite then
 * passes to the change set, and the written index goes with it to AddArchive. The composite keeps
 * plain pointers, so the base data and the replacement sources must outlive its use.
 */
#include <algorithm>
#include <numeric>
#include <set>

#include "engine/base/failure.h"
#include "modtool/formats/archive_index.h"
#include "modtool/import/changes.h"

namespace qr::modimport::detail {

namespace {
constexpr uint64_t k4GiB = uint64_t{1} << 32;
const char kTooLarge[] = "the rebuilt archive would be larger than 4 GB";

using orvo::Fail;
}  // namespace

bool RebuildArchive(const Disc& disc, const std::vector<uint8_t>& base_index,
                    const ByteSource* base_data,
                    const std::map<std::string, const ByteSource*>& entries,
                    const std::map<std::string, std::string>& names, ChangeSet* changes,
                    Plan* plan, std::string* error) {
  BhIndex base;
  std::string why;
  if (!ParseBh(base_index, &base, &why))
    return Fail(error, "the archive index does not read as this game's (" + why + ")");
  // Sorts positions, not the entries, so the data keeps its old order while the index records keep
  // theirs. Entries with equal offsets stay in index order.
  std::vector<size_t> order(base.entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return base.entries[a].offset < base.entries[b].offset;
  });
  auto composite = std::make_unique<CompositeSource>();
  BhIndex rebuilt = base;
  std::set<std::string> replaced;
  for (size_t i : order) {
    BhEntry& e = rebuilt.entries[i];
    const std::string key = ArchiveKey(e.name);
    // Taken before the append, so it is where this entry's data will start. If the first of two
    // entries grows from 100 to 130 bytes, the second moves from offset 100 to 130.
    const uint64_t at = composite->Size();
    const auto mod = entries.find(key);
    if (mod != entries.end()) {
      composite->Append(mod->second, 0, mod->second->Size());
      e.size = uint32_t(mod->second->Size());
      replaced.insert(key);
    } else {
      // Widened to 64 bits because the sum of two 32-bit values can wrap and pass the test.
      if (base_data->Size() < uint64_t{e.offset} + e.size)
        return Fail(error, "the archive index names bytes past the end of the archive (" + e.name +
                               ")");
      composite->Append(base_data, e.offset, e.size);
    }
    if (at >= k4GiB) return Fail(error, kTooLarge);
    e.offset = uint32_t(at);
  }
  for (const auto& [key, source] : entries) {
    if (replaced.count(key) != 0) continue;
    // Comes before the casts below, so that both the offset and the size fit in 32 bits.
    if (composite->Size() + source->Size() >= k4GiB) return Fail(error, kTooLarge);
    const auto name = names.find(key);
    BhEntry e;
    e.name = name != names.end() ? name->second : key;
    e.offset = uint32_t(composite->Size());
    e.size = uint32_t(source->Size());
    composite->Append(source, 0, source->Size());
    rebuilt.entries.push_back(std::move(e));
  }
  const ByteSource* data = changes->Own(std::move(composite));
  return AddArchive(disc, WriteBh(rebuilt), data, changes, plan, error);
}

}  // namespace qr::modimport::detail
