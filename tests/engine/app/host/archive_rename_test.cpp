/*
 * Runs RenameArchiveEntries over small archive indexes built in memory and checks which names
 * change, which must stay and which indexes are refused. Index builds both the inputs and the
 * expected results, so a comparison covers the whole byte sequence: header, name lengths, offsets
 * and sizes as well as names.
 */
#include "engine/app/host/archive_rename.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orvo::app {
namespace {

struct Entry {
  std::string name;
  uint32_t offset;
  uint32_t size;
};

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  // Lowest byte first: 0x04030201 is stored as 01 02 03 04.
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// An entry is the name's length, its bytes without a terminator, the offset and the size: 12 bytes
// plus the name.
std::vector<uint8_t> Index(const std::vector<Entry>& entries, uint32_t header = 0xC0DE0001) {
  std::vector<uint8_t> out;
  PutU32(&out, header);
  for (const Entry& e : entries) {
    PutU32(&out, uint32_t(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    PutU32(&out, e.offset);
    PutU32(&out, e.size);
  }
  return out;
}

// The new name comes first and the name to look for second.
const std::vector<RegionMap::Name> kFont = {{"StartUp\\Fonts\\Zorbi_Euro", "StartUp\\Fonts\\Zorbi", 0}};

TEST(RenameArchiveEntriesTest, RenamesWholeNamesAndNamesWithAnExtension) {
  // The second row shares the prefix but goes on with "X" instead of a dot, so it must stay. The
  // other two match although their case differs.
  const auto index = Index({{"STARTUP\\FONTS\\ZORBI.FNT", 10, 20},
                            {"STARTUP\\FONTS\\ZORBIX.FNT", 30, 40},
                            {"startup\\fonts\\zorbi", 50, 60}});
  std::vector<uint8_t> out;
  // The text already in the list must survive: changes are appended.
  std::vector<std::string> changes = {"earlier"};
  std::string error;
  ASSERT_TRUE(RenameArchiveEntries(index, kFont, &out, &changes, &error)) << error;
  // The extension is carried over as it was spelled, and each renamed entry grows by the five
  // bytes of "_Euro", which shifts what follows it.
  EXPECT_EQ(out, Index({{"StartUp\\Fonts\\Zorbi_Euro.FNT", 10, 20},
                        {"STARTUP\\FONTS\\ZORBIX.FNT", 30, 40},
                        {"StartUp\\Fonts\\Zorbi_Euro", 50, 60}}));
  EXPECT_EQ(changes, (std::vector<std::string>{"earlier",
                                               "STARTUP\\FONTS\\ZORBI.FNT -> StartUp\\Fonts\\Zorbi_Euro.FNT",
                                               "startup\\fonts\\zorbi -> StartUp\\Fonts\\Zorbi_Euro"}));
}

TEST(RenameArchiveEntriesTest, TakenNamesAreNeverGivenTwice) {
  // The index holds the European name already: nothing changes.
  const auto taken = Index({{"STARTUP\\FONTS\\ZORBI.FNT", 1, 2}, {"StartUp\\Fonts\\Zorbi_Euro.FNT", 3, 4}});
  std::vector<uint8_t> out;
  std::vector<std::string> changes;
  ASSERT_TRUE(RenameArchiveEntries(taken, kFont, &out, &changes, nullptr));
  EXPECT_EQ(out, taken);
  EXPECT_TRUE(changes.empty());

  // Two rows that differ only in case lead to one new name: only the first changes.
  const auto twins = Index({{"a\\B.DAT", 1, 2}, {"A\\b.DAT", 3, 4}});
  ASSERT_TRUE(RenameArchiveEntries(twins, {{"P\\Q", "a\\b", 0}}, &out, &changes, nullptr));
  EXPECT_EQ(out, Index({{"P\\Q.DAT", 1, 2}, {"A\\b.DAT", 3, 4}}));

  // A later name sees the rows as changed so far.
  ASSERT_TRUE(RenameArchiveEntries(Index({{"X", 1, 2}}), {{"Y", "X", 0}, {"Z", "Y", 0}}, &out, nullptr, nullptr));
  // "X" becomes "Y" through the first name, and the second then turns that "Y" into "Z".
  EXPECT_EQ(out, Index({{"Z", 1, 2}}));

  // A new name the index reader would refuse (over 1,024 bytes) is not given.
  const auto small = Index({{"A.BIN", 1, 2}});
  // 1,021 bytes and the four of ".BIN" make 1,025, one above the limit.
  ASSERT_TRUE(RenameArchiveEntries(small, {{std::string(1021, 'L'), "A", 0}}, &out, nullptr, nullptr));
  EXPECT_EQ(out, small);
}

TEST(RenameArchiveEntriesTest, IndexFaults) {
  std::vector<uint8_t> out = {9};
  std::vector<std::string> changes;
  std::string error;
  // Exactly the header: no entries and no error.
  const auto header = Index({});
  ASSERT_TRUE(RenameArchiveEntries(header, kFont, &out, &changes, &error));
  EXPECT_EQ(out, header);

  std::vector<uint8_t> zero_length = Index({});
  // The entry has its full 12 bytes, so the zero length is its one fault.
  PutU32(&zero_length, 0);
  PutU32(&zero_length, 0);
  PutU32(&zero_length, 0);
  std::vector<uint8_t> too_long = Index({});
  PutU32(&too_long, 1025);
  // The name and the 8 bytes after it are all there, so the refusal comes from the length and not
  // from a short index.
  too_long.resize(too_long.size() + 1025 + 8, 'n');
  std::vector<uint8_t> cut = Index({{"A", 1, 2}});
  cut.pop_back();
  std::vector<uint8_t> second = Index({{"A", 1, 2}});
  // The first entry takes 4 + 1 + 4 + 4 = 13 bytes after the 4-byte header, which puts this one at
  // byte 17. Its length would wrap a 32-bit sum.
  PutU32(&second, 0xFFFFFFFFu);
  // Five bytes leave one after the header, too few for a length field, and that has its own
  // message; an entry whose length can be read but not accepted is reported with its position.
  const std::pair<std::vector<uint8_t>, std::string> cases[] = {
      {{1, 2, 3}, "the archive index is shorter than its header"},
      {{1, 2, 3, 4, 5}, "the archive index ends inside an entry"},
      {zero_length, "an entry of the archive index does not read (at byte 4)"},
      {too_long, "an entry of the archive index does not read (at byte 4)"},
      {cut, "an entry of the archive index does not read (at byte 4)"},
      {second, "an entry of the archive index does not read (at byte 17)"},
  };
  for (const auto& [index, message] : cases) {
    // Set anew for each case, so that a write by any of them shows.
    out = {9};
    EXPECT_FALSE(RenameArchiveEntries(index, kFont, &out, &changes, &error)) << message;
    EXPECT_EQ(error, message);
    EXPECT_EQ(out, std::vector<uint8_t>{9});  // no output on failure
  }
  // A name of exactly 1,024 bytes reads.
  ASSERT_TRUE(RenameArchiveEntries(Index({{std::string(1024, 'n'), 1, 2}}), kFont, &out, nullptr, &error));
}

}  // namespace
}  // namespace orvo::app
