/*
 * Builds small archives in memory and checks both halves of the import: reading and writing the
 * binary index, and diffing a mod archive against a base one. Index tests turn entries into bytes
 * with WriteBh, or lay bytes out by hand where a damaged index is wanted, then parse them. Diff
 * tests pair an index with its data blob for each side and inspect the resulting Recipe segments
 * and the per-entry statistics. Contents come from a deterministic generator, so equal seeds and
 * lengths give equal entries.
 */
#include "modtool/formats/archive_index.h"

#include <gtest/gtest.h>

namespace qr::modimport {
namespace {

// Appends the low byte first, so 1024 becomes 00 04 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Index(uint32_t header, const std::vector<BhEntry>& entries) {
  BhIndex index{header, entries};
  return WriteBh(index);
}

TEST(ParseBh, ReadsWhatWriteBhWrote) {
  // A name of 1023 bytes is the longest accepted; the next test has 1024 refused.
  const std::vector<uint8_t> bytes =
      Index(0xCAFE0001, {{"data\\a.bin", 0, 10}, {std::string(1023, 'n'), 10, 5}});
  BhIndex index;
  std::string error;
  ASSERT_TRUE(ParseBh(bytes, &index, &error)) << error;
  EXPECT_EQ(index.header, 0xCAFE0001u);
  ASSERT_EQ(index.entries.size(), 2u);
  EXPECT_EQ(index.entries[1].name.size(), 1023u);
  EXPECT_EQ(index.entries[1].offset, 10u);
  EXPECT_EQ(WriteBh(index), bytes);
}

TEST(ParseBh, RefusesDamagedIndexes) {
  // Layout per entry: a 4-byte name length, the name, then 8 bytes for offset and size. One or
  // three stray bytes after a whole entry cannot hold another length, hence "ends inside an
  // entry".
  std::vector<uint8_t> good = Index(1, {{"A", 0, 1}});
  // Declares a name length of n independently of the bytes supplied. With 20 and 20, dropping the
  // last byte leaves 27 where name, offset and size need 28.
  auto with_length = [](uint32_t n, size_t name_bytes) {
    std::vector<uint8_t> b;
    Put32(b, 1);
    Put32(b, n);
    b.resize(b.size() + name_bytes + 8, 'x');
    return b;
  };
  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {{1, 2, 3}, "the archive index is shorter than its header"},
      {{1, 2, 3, 4}, "the archive index has no entries"},
      {[&] { auto b = good; b.push_back(0); return b; }(), "the archive index ends inside an entry"},
      {[&] { auto b = good; b.insert(b.end(), 3, 0); return b; }(), "the archive index ends inside an entry"},
      {with_length(0, 0), "the archive index has a damaged entry"},
      {with_length(1024, 1024), "the archive index has a damaged entry"},
      {[&] { auto b = with_length(20, 20); b.pop_back(); return b; }(), "the archive index has a damaged entry"},
  };
  for (const Case& c : cases) {
    BhIndex index;
    std::string error;
    EXPECT_FALSE(ParseBh(c.bytes, &index, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ArchiveKey, FoldsCaseAndSeparators) {
  EXPECT_EQ(ArchiveKey("data/Level1.bin"), "DATA\\LEVEL1.BIN");
  EXPECT_EQ(ArchiveKey("DATA\\LEVEL1.BIN"), "DATA\\LEVEL1.BIN");
  // Bytes outside ASCII keep their value; only the t between them is folded.
  EXPECT_EQ(ArchiveKey("\xe9t\xe9"), "\xe9T\xe9");
}

// The values repeat every 256 bytes, and another seed merely shifts the same cycle.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + seed);
  return v;
}

struct Archive {
  BhIndex index;
  std::vector<uint8_t> data;
  // The offset is the blob's size before the append, so the entry must be pushed first. Entries
  // therefore lie back to back without gaps.
  void Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    index.entries.push_back({name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(bytes.size())});
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
};

TEST(ArchiveDiff, IdenticalArchiveIsOneBasePiece) {
  Archive base;
  base.Add("a/one.bin", Bytes(3000, 1));
  base.Add("two.bin", Bytes(5000, 2));
  MemorySource data(base.data), base_data(base.data);
  Recipe r;
  ArchiveDiffStats stats;
  ASSERT_TRUE(ArchiveDiff(base.index, data, base.index, base_data, &r, &stats, {}));
  // Adjacent base pieces merge: 3000 and 5000 bytes become one segment of 8000.
  ASSERT_EQ(r.segments.size(), 1u);
  EXPECT_EQ(r.segments[0].kind, Segment::Base);
  EXPECT_EQ(r.size, base.data.size());
  EXPECT_EQ(stats.unchanged, 2u);
  EXPECT_TRUE(stats.missing_names.empty());
}

TEST(ArchiveDiff, CountsAndNamesChangedAddedAndMissingEntries) {
  Archive base, mod;
  base.Add("keep.bin", Bytes(1000, 1));
  base.Add("shrunk.bin", Bytes(1000, 2));
  base.Add("gone.bin", Bytes(100, 3));
  base.Add("Dir/Case.bin", Bytes(800, 4));
  mod.Add("keep.bin", Bytes(1000, 1));
  const std::vector<uint8_t> shrunk = Bytes(1000, 2);
  mod.Add("shrunk.bin", std::vector<uint8_t>(shrunk.begin(), shrunk.begin() + 600));
  mod.Add("new.bin", Bytes(50, 9));
  mod.Add("dir\\case.BIN", Bytes(800, 4));
  // Starts exactly at the end of the data, so none of its 10 bytes exist. It is listed in
  // changed_names but raises neither the changed nor the added count.
  mod.index.entries.push_back({"late.bin", static_cast<uint32_t>(mod.data.size()), 10});
  MemorySource data(mod.data), base_data(base.data);
  Recipe r;
  ArchiveDiffStats stats;
  ASSERT_TRUE(ArchiveDiff(mod.index, data, base.index, base_data, &r, &stats, {}));
  EXPECT_EQ(r.size, mod.data.size());
  EXPECT_EQ(stats.unchanged, 2u);  // keep.bin, and the case-only rename
  EXPECT_EQ(stats.changed, 1u);
  EXPECT_EQ(stats.added, 1u);
  EXPECT_EQ(stats.missing, 1u);
  EXPECT_EQ(stats.changed_names,
            (std::vector<std::string>{"shrunk.bin", "late.bin (past the end of the archive)"}));
  EXPECT_EQ(stats.added_names, std::vector<std::string>{"new.bin"});
  EXPECT_EQ(stats.missing_names, std::vector<std::string>{"gone.bin"});
  // The 600 bytes of shrunk.bin are a prefix of the base entry and come from there. new.bin counts
  // in full, although the same 50 bytes occur in keep.bin at offset 40.
  EXPECT_EQ(r.data_bytes, 50u);  // only the new entry's bytes come from the mod
}

TEST(ArchiveDiff, MostlyRewrittenEntryBecomesOneDataPiece) {
  // 4 blocks of 2000 bytes; `differ` of them changed (each far apart from the others).
  for (int differ : {3, 4}) {
    Archive base, mod;
    std::vector<uint8_t> b = Bytes(8000, 5), m = b;
    for (int k = 0; k < differ; ++k) {
      for (int i = 0; i < 2000; ++i) m[k * 2000 + i] ^= 0x5A;
    }
    base.Add("e", b);
    mod.Add("e", m);
    MemorySource data(mod.data), base_data(base.data);
    Recipe r;
    ASSERT_TRUE(ArchiveDiff(mod.index, data, base.index, base_data, &r, nullptr, {}));
    if (differ == 4) {
      ASSERT_EQ(r.segments.size(), 1u);
      EXPECT_EQ(r.segments[0].kind, Segment::Data);
    } else {
      EXPECT_EQ(r.base_bytes, 2000u);  // exactly three quarters: the pieces are kept
    }
  }
}

TEST(ArchiveDiff, GapsAndSharedOffsets) {
  Archive base;
  base.Add("a", Bytes(100, 1));
  BhIndex mod_index;
  std::vector<uint8_t> mod_data(10, 0xEE);  // a gap before the entry
  const std::vector<uint8_t> a = Bytes(100, 1);
  mod_data.insert(mod_data.end(), a.begin(), a.end());
  mod_data.push_back(0x77);  // a tail after the last entry
  // The data is 10 + 100 + 1 = 111 bytes, giving data, base and data segments. Overlapping entries
  // must not emit their bytes twice.
  mod_index.entries = {{"a", 10, 100}, {"twin", 10, 40}, {"empty", 50, 0}};
  MemorySource data(mod_data), base_data(base.data);
  Recipe r;
  ArchiveDiffStats stats;
  ASSERT_TRUE(ArchiveDiff(mod_index, data, base.index, base_data, &r, &stats, {}));
  ASSERT_EQ(r.segments.size(), 3u);
  EXPECT_EQ(r.segments[0].kind, Segment::Data);
  EXPECT_EQ(r.segments[0].length, 10u);
  EXPECT_EQ(r.segments[1].kind, Segment::Base);
  EXPECT_EQ(r.segments[2].length, 1u);
  EXPECT_EQ(stats.unchanged, 1u);
  EXPECT_EQ(stats.added + stats.changed, 0u);  // twin and empty lie inside what a covered
}

TEST(ArchiveDiff, StopsWhenTheControlSaysSo) {
  Archive base;
  base.Add("big", Bytes(5 * 1048576, 3));
  Archive mod = base;
  // One flipped byte keeps the entry from being identical to its base.
  mod.data[0] ^= 1;
  MemorySource data(mod.data), base_data(base.data);
  Recipe r;
  // A callback returning false makes the diff itself return false.
  DiffControl stop{[](uint64_t) { return false; }};
  EXPECT_FALSE(ArchiveDiff(mod.index, data, base.index, base_data, &r, nullptr, stop));
}

}  // namespace
}  // namespace qr::modimport
