/*
 * Builds small disc images that hold an archive, an index file beside a data file, and looks
 * entries up by name and by byte position. Index assembles the index bytes, Make writes them into
 * an image and opens it as a volume, and the Find and At helpers query that volume. Entry offsets
 * come back as positions in the whole image, so expectations add base_, the start of the data
 * file. The archive service keeps state between calls, so it is reset around each test and
 * whenever Make swaps the volume.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hle/app/settings.h"
#include "hle/disc/archive.h"
#include "hle/disc/disc.h"
#include "tests/fixtures/required_tools.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

// One index record as a test wants it stored. Setting length apart from the name lets a row claim
// a size the bytes do not back up.
struct Record {
  std::string name;  // stored bytes, NULs included
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t length = 0;  // stored name length; 0: the name's size
};

// Least significant byte first: 0xC0FFEE01 is stored as 01 EE FF C0.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

// Lays out the header word, then for each record the name length, the name, the offset and the
// size. A record named GOOD takes 4 + 4 + 4 + 4 = 16 bytes after the 4-byte header, so the second
// record starts at byte 20, the position the error texts quote.
std::string Index(const std::vector<Record>& records, const std::string& tail = "") {
  std::string out;
  Put32(out, 0xC0FFEE01);  // header word
  for (const Record& r : records) {
    Put32(out, r.length != 0 ? r.length : uint32_t(r.name.size()));
    out += r.name;
    Put32(out, r.offset);
    Put32(out, r.size);
  }
  return out + tail;
}

constexpr uint32_t kDataSize = 1000;

class ArchiveIndex : public ::testing::Test {
 protected:
  void SetUp() override { archive::testing::Reset(); }
  void TearDown() override { archive::testing::Reset(); }

  // Opens a volume holding the index and a data file of kDataSize bytes.
  void Make(const std::string& index) {
    fixtures::IsoWriter iso;
    iso.AddFile("README.TXT", "x");
    iso.AddFile("ZORBI6/ZORBI.BH", index);
    iso.AddFile("ZORBI6/ZORBI.BD", disctest::Pattern(kDataSize));
    // The counter gives each image its own file name (a0.iso, a1.iso), so a new one is not written
    // over the file the current volume has open.
    const std::string path = disctest::WriteImage(dir_, iso, "a" + std::to_string(images_++) + ".iso");
    volume_ = std::make_unique<orvo::app::IsoFs>();
    disctest::OpenVolume(*volume_, path);
    orvo::app::IsoFs::Entry bd;
    ASSERT_TRUE(volume_->Find("ZORBI6/ZORBI.BD", &bd));
    // Sectors are 2048 bytes, which turns the data file's first sector into a byte position in the
    // image.
    base_ = uint64_t(bd.sector) * 2048;
    archive::testing::Reset();
  }
  bool Find(const std::string& name, archive::Entry* entry = nullptr) {
    archive::Entry scratch;
    return archive::Find(*volume_, name, entry != nullptr ? entry : &scratch);
  }
  bool At(uint64_t byte, archive::Entry* entry = nullptr) {
    archive::Entry scratch;
    return archive::EntryAt(*volume_, byte, entry != nullptr ? entry : &scratch);
  }

  fixtures::TempDir dir_;
  int images_ = 0;
  std::unique_ptr<orvo::app::IsoFs> volume_;
  uint64_t base_ = 0;
};

// NULs at the end of a stored name are dropped, but a NUL in the name asked for is not, so that
// lookup fails. A duplicate name resolves to the later record, while a byte position can still
// land in either one.
TEST_F(ArchiveIndex, NamesAreFoundWithoutCaseAndTheLaterDuplicateWins) {
  Make(Index({{std::string("Language\\Code\\Slot1.TXT\0\0", 25), 10, 20},
              {"LEVELS\\ONE.LVL", 100, 50},
              {"levels\\one.lvl", 300, 60},
              {"EMPTY", 500, 0}},
             "\x01\x02\x03"));  // 1 to 3 stray bytes at the end are ignored
  archive::Entry e;
  ASSERT_TRUE(Find("language\\code\\slot1.txt", &e));
  EXPECT_EQ(e.offset, base_ + 10);
  EXPECT_EQ(e.size, 20u);
  EXPECT_TRUE(Find("LANGUAGE\\CODE\\SLOT1.TXT"));
  EXPECT_FALSE(Find("language/code/slot1.txt"));  // separators are not changed
  EXPECT_FALSE(Find(std::string("language\\code\\slot1.txt\0", 24)));
  ASSERT_TRUE(Find("Levels\\One.lvl", &e));
  EXPECT_EQ(e.offset, base_ + 300);
  // Both duplicates are places.
  ASSERT_TRUE(At(base_ + 120, &e));
  EXPECT_EQ(e.offset, base_ + 100);
  // The range is half open: 300 + 60 = 360, so byte 359 is the last one covered.
  ASSERT_TRUE(At(base_ + 359, &e));
  EXPECT_EQ(e.offset, base_ + 300);
  EXPECT_FALSE(At(base_ + 360));
  // An entry of size 0 is found by name but covers no byte.
  ASSERT_TRUE(Find("empty", &e));
  EXPECT_FALSE(At(base_ + 500));
  EXPECT_FALSE(At(base_ + 5));  // before the first entry
}

// B (50 to 59) lies inside A (0 to 99). Byte 70 is within A, yet the last entry to begin before it
// is B, which has already ended, so the answer is not found; there is no step back to A.
TEST_F(ArchiveIndex, EntryAtAsksOnlyTheEntryThatBeginsLast) {
  Make(Index({{"B", 50, 10}, {"A", 0, 100}}));
  struct Case {
    uint64_t at;
    const char* want;  // null: not found
  };
  const Case cases[] = {{70, nullptr}, {55, "b"}, {10, "a"}, {0, "a"}, {59, "b"}, {60, nullptr}};
  archive::Entry a, b;
  ASSERT_TRUE(Find("a", &a));
  ASSERT_TRUE(Find("b", &b));
  for (const Case& c : cases) {
    archive::Entry e;
    const bool found = At(base_ + c.at, &e);
    EXPECT_EQ(found, c.want != nullptr) << c.at;
    if (found) {
      EXPECT_EQ(e.offset, std::string(c.want) == "a" ? a.offset : b.offset) << c.at;
    }
  }
}

// One bad record makes the good ones unusable too. Limits are tried just past the edge: 991 + 10 =
// 1001 exceeds the 1000 data bytes, and the cut index stops at byte 30 although its second record
// needs 4 + 3 + 8 bytes from byte 20, up to 35.
TEST_F(ArchiveIndex, ADamagedIndexIsUnusableWhole) {
  struct Case {
    const char* name;
    std::string index;
    const char* line;  // the start of the one line that says why; null: silent
  };
  const Case cases[] = {
      {"header only", Index({}), nullptr},
      {"three bytes", std::string("\x01\x02\x03", 3), "[qr.io] archive index ZORBI6/ZORBI.BH not used: 3 bytes"},
      {"past the data by one", Index({{"GOOD", 0, 10}, {"BAD", 991, 10}}),
       "[qr.io] archive index ZORBI6/ZORBI.BH not used: the record at byte 20 lies past the end"},
      {"name of 513", Index({{"GOOD", 0, 10}, {std::string(513, 'N'), 0, 1}}),
       "[qr.io] archive index ZORBI6/ZORBI.BH not used: a name of 513 bytes at byte 20"},
      {"name of 0", Index({{"GOOD", 0, 10}, {"", 0, 1}}),
       "[qr.io] archive index ZORBI6/ZORBI.BH not used: a name of 0 bytes at byte 20"},
      {"huge name length", Index({{"GOOD", 0, 10}, {"X", 0, 1, 0xFFFFFFFF}}),
       "[qr.io] archive index ZORBI6/ZORBI.BH not used: a name of 4294967295 bytes"},
      {"cut record", Index({{"GOOD", 0, 10}, {"CUT", 0, 1}}).substr(0, 30),
       "[qr.io] archive index ZORBI6/ZORBI.BH not used: the record at byte 20 runs past the end"},
  };
  for (const Case& c : cases) {
    Make(c.index);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Find("good")) << c.name;
    EXPECT_FALSE(At(base_ + 1)) << c.name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (c.line == nullptr) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_EQ(err.rfind(c.line, 0), 0u) << c.name << ": " << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": " << err;  // once, one line
    }
  }
  // The 512-byte name is still fine.
  Make(Index({{std::string(512, 'n'), 0, 1}, {"GOOD", 0, kDataSize}}));
  EXPECT_TRUE(Find(std::string(512, 'N')));
  EXPECT_TRUE(Find("good"));
}

// An index without its data file counts as no archive, not as a damaged one, so no reason is
// printed.
TEST_F(ArchiveIndex, NoArchiveOnTheDiscIsSilent) {
  fixtures::IsoWriter iso;
  iso.AddFile("ZORBI6/ZORBI.BH", Index({{"A", 0, 1}}));
  iso.AddDirectory("ZORBI6/ZORBI.BD");  // a directory is not the data file
  const std::string path = disctest::WriteImage(dir_, iso);
  volume_ = std::make_unique<orvo::app::IsoFs>();
  disctest::OpenVolume(*volume_, path);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(Find("a"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The lookups without a volume argument go through the disc service. They fail while no Disc
// exists, and the first one after that opens the disc itself.
TEST_F(ArchiveIndex, TheDiscServiceVolumeIsUsedOnceItOpens) {
  fixtures::IsoWriter iso;
  iso.AddFile("ZORBI6/ZORBI.BH", Index({{"SCENE\\A.BIN", 4, 8}}));
  iso.AddFile("ZORBI6/ZORBI.BD", disctest::Pattern(100));
  Settings settings;
  settings.iso_path = disctest::WriteImage(dir_, iso);
  archive::Entry e;
  EXPECT_FALSE(archive::Find("scene\\a.bin", &e));  // no disc service
  Disc disc(settings, nullptr);
  ASSERT_TRUE(archive::Find("scene\\a.bin", &e));   // opens the disc on the way
  EXPECT_TRUE(disc.IsOpen());
  // Byte 7 is the last of the entry's 8.
  EXPECT_TRUE(archive::EntryAt(e.offset + 7, &e));
  std::vector<uint8_t> bytes(8);
  ASSERT_EQ(disc.volume().ReadBytes(e.offset, 8, bytes.data()), 8u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), disctest::Pattern(100).substr(4, 8));
}

// Checks the reader against an image from an independent tool, so a mistake shared by IsoWriter
// and the reader cannot hide.
TEST_F(ArchiveIndex, ReadsAnImageMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  const std::string root = dir_ / "root";
  std::filesystem::create_directories(root + "/ZORBI6");
  ASSERT_TRUE(fixtures::WriteBytes(root + "/ZORBI6/ZORBI.BH",
                                   Index({{"Movie\\Intro.pss", 2048, 100}, {"Txt", 0, 10}})));
  ASSERT_TRUE(fixtures::WriteBytes(root + "/ZORBI6/ZORBI.BD", disctest::Pattern(4096)));
  const std::string image = dir_ / "x.iso";
  const std::string command =
      "xorriso -as mkisofs -quiet -V ZORBI -o '" + image + "' '" + root + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  volume_ = std::make_unique<orvo::app::IsoFs>();
  disctest::OpenVolume(*volume_, image);
  orvo::app::IsoFs::Entry bd;
  // The same file is reachable by its device-style path with backslashes and a version suffix.
  ASSERT_TRUE(volume_->Find("cdrom0:\\ZORBI6\\ZORBI.BD;1", &bd));
  archive::Entry e;
  ASSERT_TRUE(Find("movie\\intro.pss", &e));
  // The entry starts 2048 bytes into the data file, one full sector after its beginning.
  EXPECT_EQ(e.offset, uint64_t(bd.sector) * 2048 + 2048);
  EXPECT_EQ(e.size, 100u);
  std::vector<uint8_t> bytes(100);
  ASSERT_EQ(volume_->ReadBytes(e.offset, 100, bytes.data()), 100u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), disctest::Pattern(4096).substr(2048, 100));
  EXPECT_TRUE(At(uint64_t(bd.sector) * 2048 + 9));
}

}  // namespace
}  // namespace qr
