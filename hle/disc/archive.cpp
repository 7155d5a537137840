/*
 * Answers where an archive entry lies, by name or by disc byte, from one shared table. The short
 * lookups use the bound disc's volume and the long ones the volume they are given; a different
 * open volume triggers a rebuild first. The build reads the whole index, has ParseIndex turn it
 * into records, and files them in a name map and a list sorted by offset, so later lookups need no
 * disc read.
 */
#include "hle/disc/archive.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/base/ascii_case.h"
#include "engine/base/notice.h"
#include "hle/disc/archive_index.h"
#include "hle/disc/disc.h"

namespace qr::archive {
namespace {

constexpr const char* kIndexPath = "ZORBI6/ZORBI.BH";
constexpr const char* kDataPath = "ZORBI6/ZORBI.BD";

struct Table {
  const orvo::app::IsoFs* volume = nullptr;
  bool valid = false;
  std::map<std::string, Entry> by_name;
  std::vector<Entry> by_place;
};

Table& TheTable() {
  // Held by pointer and not deleted, so the table outlives the destructors of other static
  // objects.
  static Table* table = new Table();
  return *table;
}

using orvo::ascii::Lower;

// Says once per build why an index on the disc is not used (a renamed index can hold names longer
// than the host's limit; that must not go unnoticed).
void Refuse(const std::string& why) {
  orvo::notice::Diag("qr.io", "archive index %s not used: %s", kIndexPath, why.c_str());
}

void Build(Table& table, const orvo::app::IsoFs& volume) {
  table.by_name.clear();
  table.by_place.clear();
  table.valid = false;
  // Set before the checks, so a missing or refused index is not read again at the next lookup on
  // the same volume.
  table.volume = &volume;

  orvo::app::IsoFs::Entry index;
  orvo::app::IsoFs::Entry data;
  if (!volume.Find(kIndexPath, &index) || !volume.Find(kDataPath, &data) || index.directory ||
      data.directory) {
    return;  // no archive on this disc: nothing to say
  }
  if (index.size < 4 || index.size > kMaxIndexBytes) {
    Refuse(std::to_string(index.size) + " bytes (4 to " + std::to_string(kMaxIndexBytes) + " allowed)");
    return;  // not read at all
  }
  std::vector<uint8_t> bytes(index.size);
  const uint64_t got = volume.ReadBytes(uint64_t(index.sector) * 2048, index.size, bytes.data());
  if (got != index.size) {
    Refuse("read short (" + std::to_string(got) + " of " + std::to_string(index.size) + " bytes)");
    return;
  }
  std::vector<Record> records;
  std::string why;
  if (!ParseIndex(bytes, data.size, &records, &why)) {
    Refuse(why);
    return;
  }
  // Record offsets count from the start of the data file, so its place on the disc is added:
  // sector 100 begins at 204800, and a record offset of 4096 lands at 208896. Widening comes
  // before the product, which passes 32 bits from sector 2097152 on.
  const uint64_t base = uint64_t(data.sector) * 2048;
  std::map<std::string, Entry> by_name;
  std::vector<Entry> by_place;
  by_place.reserve(records.size());
  for (Record& record : records) {
    const Entry entry{base + record.offset, record.size};
    by_name[Lower(std::move(record.name))] = entry;  // a later duplicate replaces the earlier
    by_place.push_back(entry);
  }
  std::sort(by_place.begin(), by_place.end(),
            [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  table.by_name = std::move(by_name);
  table.by_place = std::move(by_place);
  table.valid = !table.by_place.empty();
}

void Update(Table& table, const orvo::app::IsoFs& volume) {
  // A volume that is not open yet must not be built from: the build would note it as done, and its
  // index would not be looked for again.
  if (volume.IsOpen() && table.volume != &volume) Build(table, volume);
}

// The table after bringing it up to date with the disc service's volume.
Table& Current() {
  Table& table = TheTable();
  Disc* disc = Disc::Bound();
  if (disc != nullptr && disc->Initialise() && disc->IsOpen()) Update(table, disc->volume());
  return table;
}

bool FindIn(const Table& table, const std::string& name, Entry* entry) {
  if (!table.valid) return false;
  const auto it = table.by_name.find(Lower(name));
  if (it == table.by_name.end()) return false;
  *entry = it->second;
  return true;
}

bool EntryAtIn(const Table& table, uint64_t byte, Entry* entry) {
  if (!table.valid || table.by_place.empty()) return false;
  // Finds the first entry that begins after the byte, then steps back one. With entries at 1000
  // (size 200) and 2048, byte 1100 is covered by the first; byte 1200 steps back to the same entry
  // but lies just past its end.
  auto it = std::upper_bound(table.by_place.begin(), table.by_place.end(), byte,
                             [](uint64_t value, const Entry& e) { return value < e.offset; });
  if (it == table.by_place.begin()) return false;
  --it;
  if (byte >= it->offset + it->size) return false;
  *entry = *it;
  return true;
}

}  // namespace

bool Find(const std::string& name, Entry* entry) { return FindIn(Current(), name, entry); }

bool EntryAt(uint64_t byte, Entry* entry) { return EntryAtIn(Current(), byte, entry); }

bool Find(const orvo::app::IsoFs& volume, const std::string& name, Entry* entry) {
  Table& table = TheTable();
  Update(table, volume);
  return FindIn(table, name, entry);
}

bool EntryAt(const orvo::app::IsoFs& volume, uint64_t byte, Entry* entry) {
  Table& table = TheTable();
  Update(table, volume);
  return EntryAtIn(table, byte, entry);
}

namespace testing {
void Reset() { TheTable() = Table{}; }
}  // namespace testing

}  // namespace qr::archive
