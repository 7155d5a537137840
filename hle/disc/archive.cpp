#include "hle/disc/archive.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/base/notice.h"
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
  static Table* table = new Table();
  return *table;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

// Says once per build why an index on the disc is not used (a renamed index can hold names longer
// than the host's limit; that must not go unnoticed).
void Refuse(const char* format, unsigned long long a, unsigned long long b) {
  std::string why(256, '\0');
  why.resize(size_t(std::snprintf(why.data(), why.size(), format, a, b)));
  orvo::notice::Diag("qr.io", "archive index %s not used: %s", kIndexPath, why.c_str());
}

void Build(Table& table, const orvo::app::IsoFs& volume) {
  table.by_name.clear();
  table.by_place.clear();
  table.valid = false;
  table.volume = &volume;

  orvo::app::IsoFs::Entry index;
  orvo::app::IsoFs::Entry data;
  if (!volume.Find(kIndexPath, &index) || !volume.Find(kDataPath, &data) || index.directory ||
      data.directory) {
    return;  // no archive on this disc: nothing to say
  }
  if (index.size < 4 || index.size > kMaxIndexBytes) {
    Refuse("%llu bytes (4 to %llu allowed)", index.size, kMaxIndexBytes);
    return;
  }
  std::vector<uint8_t> bytes(index.size);
  const uint64_t got = volume.ReadBytes(uint64_t(index.sector) * 2048, index.size, bytes.data());
  if (got != index.size) {
    Refuse("read short (%llu of %llu bytes)", got, index.size);
    return;
  }
  const uint64_t base = uint64_t(data.sector) * 2048;
  const uint64_t bd_size = data.size;
  std::map<std::string, Entry> by_name;
  std::vector<Entry> by_place;
  size_t pos = 4;
  while (pos + 4 <= bytes.size()) {
    const uint32_t n = U32(bytes, pos);
    if (n < 1 || n > kMaxName) {
      Refuse("a name of %llu bytes at byte %llu (1 to 512 allowed)", n, pos);
      return;
    }
    if (pos + 12 + n > bytes.size()) {
      Refuse("the record at byte %llu runs past the end (%llu bytes)", pos, bytes.size());
      return;
    }
    std::string name(reinterpret_cast<const char*>(bytes.data() + pos + 4), n);
    while (!name.empty() && name.back() == '\0') name.pop_back();
    const uint32_t offset = U32(bytes, pos + 4 + n);
    const uint32_t size = U32(bytes, pos + 8 + n);
    if (uint64_t(offset) + size > bd_size) {
      Refuse("the record at byte %llu lies past the end of ZORBI.BD (%llu bytes)", pos, bd_size);
      return;
    }
    const Entry entry{base + offset, size};
    by_name[Lower(std::move(name))] = entry;
    by_place.push_back(entry);
    pos += size_t(n) + 12;
  }
  std::sort(by_place.begin(), by_place.end(),
            [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  table.by_name = std::move(by_name);
  table.by_place = std::move(by_place);
  table.valid = !table.by_place.empty();
}

void Update(Table& table, const orvo::app::IsoFs& volume) {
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
