/*
 * Exercises IsoFs against images that IsoWriter builds, some of them damaged byte by byte
 * afterwards, and against one made by xorriso. A typical test writes an image to a temporary
 * folder, opens it, resolves a path with Find or a folder with List, and reads contents back
 * through ReadFile. Pattern supplies file contents that reveal a misplaced read. Sector numbers
 * and byte offsets refer to the 2,048-byte user data, whichever sector form the file has.
 */
#include "engine/app/host/iso_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::TempDir;

using qr::fixtures::IsoSectors;
using qr::fixtures::IsoWriter;


// Bytes whose value tells their position, so a read from the wrong place shows.
std::string Pattern(size_t length, unsigned seed) {
  std::string s(length, '\0');
  // The i / 251 term breaks the period: i * 7 alone repeats every 256 bytes, so data from the
  // wrong sector would look right. With it, byte 0 is seed and byte 2048 is seed + 8.
  for (size_t i = 0; i < length; ++i) s[i] = char((i * 7 + seed + i / 251) & 0xFF);
  return s;
}

std::string ReadFile(const IsoFs& iso, const IsoFs::Entry& e) {
  std::string out(e.size, '\0');
  // The factor is 2048 for raw images too, since ReadBytes addresses user data and not file
  // offsets. A short read shortens the string, so the caller's comparison fails instead of
  // matching on leftover zeros.
  const uint64_t got = iso.ReadBytes(uint64_t(e.sector) * 2048, e.size, out.data());
  out.resize(size_t(got));
  return out;
}

// Covers the shapes the lookups need: files in the root and two folders down, a file of 70000
// bytes that spans 35 sectors, a name ending in a dot and an empty folder. The tests repeat the
// sizes and seeds used here, so change them together.
void MakeGameLikeDisc(IsoWriter* w) {
  w->SetVolumeId("ZORBI");
  w->AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\nVER = 1.00\n");
  w->AddFile("SLUS_200.00", Pattern(9000, 1));
  w->AddFile("ZORBI6/ZORBI.BH", Pattern(5000, 2));
  w->AddFile("ZORBI6/ZORBI.BD", Pattern(70000, 3));
  w->AddFile("ZORBI6/SUB/DEEP.TXT", "deep");
  w->AddFile("README.", "dot");
  w->AddDirectory("EMPTY");
}

// Pairs a sector form to write with the layout IsoFs has to detect from the file alone.
struct FormCase {
  IsoSectors form;
  uint32_t sector_size;
  uint32_t data_offset;
};

class IsoFsFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(IsoFsFormTest, OpensFindsListsAndReads) {
  TempDir dir;
  IsoWriter w;
  MakeGameLikeDisc(&w);
  const std::string path = (dir / "disc.img");
  ASSERT_TRUE(w.Write(path, GetParam().form));
  // The 2,048-byte form of the same disc is the reference for sizes and contents, whatever form
  // was written to the file.
  const std::string cooked = w.Build();

  IsoFs iso;
  std::string error;
  ASSERT_TRUE(iso.Open(path, &error)) << error;
  EXPECT_EQ(iso.SectorSize(), GetParam().sector_size);
  EXPECT_EQ(iso.DataOffset(), GetParam().data_offset);
  EXPECT_EQ(iso.ImageBytes(), cooked.size());
  EXPECT_EQ(iso.VolumeSectors(), cooked.size() / 2048);
  EXPECT_EQ(iso.VolumeId(), "ZORBI");
  EXPECT_EQ(iso.root.name, "/");
  EXPECT_TRUE(iso.root.directory);

  // Every path form reaches the same entry, named as recorded.
  for (const char* p : {"cdrom0:\\ZORBI6\\ZORBI.BH;1", "/zorbi6/zorbi.bh", "ZORBI6\\ZORBI.BH",
                        "//ZORBI6//ZORBI.BH", "cdrom1:ZORBI6/ZORBI.BH"}) {
    IsoFs::Entry e;
    ASSERT_TRUE(iso.Find(p, &e)) << p;
    // The entry carries the recorded name with its version, even when the path asked for had none.
    EXPECT_EQ(e.name, "ZORBI.BH;1") << p;
    EXPECT_FALSE(e.directory);
    EXPECT_EQ(ReadFile(iso, e), Pattern(5000, 2)) << p;
    const uint8_t date[7] = {126, 12, 15, 8, 30, 0, 0};
    // The seven date bytes of the record come through unchanged.
    EXPECT_EQ(std::memcmp(e.recorded, date, 7), 0);
  }
  IsoFs::Entry bd, deep, sub;
  ASSERT_TRUE(iso.Find("ZORBI6/ZORBI.BD", &bd));
  EXPECT_EQ(ReadFile(iso, bd), Pattern(70000, 3));
  ASSERT_TRUE(iso.Find("zorbi6/sub/deep.txt", &deep));
  EXPECT_EQ(ReadFile(iso, deep), "deep");
  ASSERT_TRUE(iso.Find("ZORBI6/SUB", &sub));
  EXPECT_TRUE(sub.directory);
  EXPECT_EQ(sub.name, "SUB");

  std::vector<IsoFs::Entry> entries;
  ASSERT_TRUE(iso.List(iso.root, &entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // The list follows record order, keeps versions and leaves out the "." and ".." records.
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY", "README.;1", "SLUS_200.00;1", "SYSTEM.CNF;1",
                                             "ZORBI6"}));
  IsoFs::Entry empty;
  ASSERT_TRUE(iso.Find("EMPTY", &empty));
  // The vector still holds the root's five entries, so this also shows that List clears its
  // output.
  ASSERT_TRUE(iso.List(empty, &entries));
  EXPECT_TRUE(entries.empty());

  // The whole user-data space reads back as the 2,048-byte form, also across sector boundaries.
  std::string all(cooked.size(), '\0');
  // Asks for 5000 bytes more than the volume has. The buffer has room for the volume only, so the
  // read must be clipped.
  ASSERT_EQ(iso.ReadBytes(0, all.size() + 5000, all.data()), cooked.size());
  EXPECT_EQ(all, cooked);
  char span[100];
  // Starting at byte 2000 of the file, 48 bytes come from its first sector and 52 from the second.
  // In the raw forms the bytes between the two user-data areas must be skipped.
  ASSERT_EQ(iso.ReadBytes(bd.sector * 2048ull + 2000, 100, span), 100u);
  EXPECT_EQ(std::string(span, 100), Pattern(70000, 3).substr(2000, 100));
  std::vector<uint8_t> sectors(3 * 2048);
  EXPECT_EQ(iso.ReadSectors(bd.sector, 3, sectors.data()), 3u);
  EXPECT_EQ(std::memcmp(sectors.data(), Pattern(70000, 3).data(), sectors.size()), 0);
}

// Raw sectors are 2352 bytes. User data follows 12 sync and 4 header bytes in mode 1, hence 16,
// and a further 8 subheader bytes in mode 2, hence 24.
INSTANTIATE_TEST_SUITE_P(Forms, IsoFsFormTest,
                         ::testing::Values(FormCase{IsoSectors::k2048, 2048, 0},
                                           FormCase{IsoSectors::kRawMode1, 2352, 16},
                                           FormCase{IsoSectors::kRawMode2, 2352, 24}));

TEST(IsoFsTest, PathsThatDoNotResolve) {
  TempDir dir;
  IsoWriter w;
  MakeGameLikeDisc(&w);
  ASSERT_TRUE(w.Write((dir / "d.iso")));
  IsoFs iso;
  ASSERT_TRUE(iso.Open((dir / "d.iso"), nullptr));
  IsoFs::Entry e;
  // A marker that shows whether a failed Find has written to its output.
  e.name = "untouched";
  // These name nothing beyond a device or separators, use an upper-case device prefix, treat a
  // file as a folder, ask for a version or name that is not there, or leave out the final dot of
  // "README.".
  for (const char* p : {"", "/", "\\\\", "cdrom0:", "CDROM0:\\ZORBI6\\ZORBI.BH", "ZORBI6/ZORBI.BH/X",
                        "ZORBI6/ZORBI.BH;2", "README", "ZORBI6/NOPE.BIN", "NOPE/ZORBI.BH"})
    EXPECT_FALSE(iso.Find(p, &e)) << p;
  EXPECT_EQ(e.name, "untouched");
  EXPECT_TRUE(iso.Find("README.", &e));
  EXPECT_TRUE(iso.Find("readme.;1", &e));

  // A file entry does not list, and leaves nothing behind.
  ASSERT_TRUE(iso.Find("SYSTEM.CNF", &e));
  // Starts with three entries so that the check for an empty list proves the clearing.
  std::vector<IsoFs::Entry> entries(3);
  EXPECT_FALSE(iso.List(e, &entries));
  EXPECT_TRUE(entries.empty());
}

// A version in the recorded name is ignored only when the wanted name has none. The reverse does
// not hold: "ZORBI.BH" on disc does not satisfy "ZORBI.BH;1". For "A;1;2" everything from the
// first semicolon counts as version.
TEST(IsoFsTest, IdentifierMatching) {
  struct Case {
    const char* recorded;
    const char* wanted;
    bool match;
  } cases[] = {
      {"ZORBI.BH;1", "ZORBI.BH", true},   {"ZORBI.BH;1", "zorbi.bh;1", true},
      {"ZORBI.BH;1", "ZORBI.BH;2", false}, {"README.;1", "README", false},
      {"README.;1", "README.", true},     {"ZORBI6", "zorbi6", true},
      {"ZORBI.BH", "ZORBI.BH;1", false},  {"A;1;2", "A", true},
      {"", "", true},                     {"ZORBI.BHX;1", "ZORBI.BH", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsoFs::IdentifierMatches(c.recorded, c.wanted), c.match) << c.recorded << " / " << c.wanted;
}

TEST(IsoFsTest, DirectoryContinuedAfterPaddingListsBothSectors) {
  TempDir dir;
  IsoWriter w;
  // Each name is 28 characters with its version, so a record takes 33 + 28 + 1 padding = 62 bytes.
  // After the 68 bytes of "." and "..", 31 records fit in the first sector and 58 bytes stay zero.
  // The walk must take that zero length as a jump to the next sector, where the other 29 are, and
  // not as the end.
  for (int i = 0; i < 60; ++i) w.AddFile("MANY/A_LONGER_FILE_NAME_" + std::to_string(100 + i) + ".DAT", "x");
  ASSERT_TRUE(w.Write((dir / "m.iso")));
  uint32_t sector = 0, size = 0;
  ASSERT_TRUE(w.Extent("MANY", &sector, &size));
  ASSERT_GE(size, 4096u);  // the fixture really spans sectors
  IsoFs iso;
  ASSERT_TRUE(iso.Open((dir / "m.iso"), nullptr));
  IsoFs::Entry many, last;
  ASSERT_TRUE(iso.Find("MANY", &many));
  std::vector<IsoFs::Entry> entries;
  ASSERT_TRUE(iso.List(many, &entries));
  ASSERT_EQ(entries.size(), 60u);
  EXPECT_EQ(entries.back().name, "A_LONGER_FILE_NAME_159.DAT;1");
  ASSERT_TRUE(iso.Find("MANY/A_LONGER_FILE_NAME_159.DAT", &last));
}

TEST(IsoFsTest, OpenFailuresGiveTheirReasonAndLeaveTheVolumeClosed) {
  TempDir dir;
  IsoFs iso;
  std::string error;
  EXPECT_FALSE(iso.Open((dir / "missing.iso"), &error));
  EXPECT_EQ(error, "cannot open " + (dir / "missing.iso"));
  // The error pointer is optional, on failure as well.
  EXPECT_FALSE(iso.Open((dir / "missing.iso"), nullptr));

  // 2,351 bytes with a raw sync: too short for a raw sector, so a 2,048-byte image without a PVD.
  std::string short_raw = qr::fixtures::RawFromCooked(std::string(2048, 'z'), 1).substr(0, 2351);
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "short.bin"), short_raw));
  EXPECT_FALSE(iso.Open((dir / "short.bin"), &error));
  EXPECT_EQ(error, (dir / "short.bin") + ": no ISO9660 primary volume descriptor at sector 16");
  EXPECT_FALSE(iso.IsOpen());
  EXPECT_EQ(iso.ImageBytes(), 0u);
  // The raw layout must not linger after a failed open, so the sector size reads as 2048.
  EXPECT_EQ(iso.SectorSize(), 2048u);

  IsoWriter w;
  w.AddFile("A.TXT", "a");
  const std::string good = w.Build();
  // Offsets count from 32768, which is sector 16 * 2048, where the primary volume descriptor
  // starts. The root directory record lies 156 bytes into it and begins with its own length, which
  // cannot be below the 33 fixed bytes.
  struct Damage {
    const char* what;
    size_t offset;
    uint8_t value;
    const char* reason;
  } damages[] = {
      {"type", 32768, 2, ": no ISO9660 primary volume descriptor at sector 16"},
      {"identifier", 32768 + 3, 'X', ": no ISO9660 primary volume descriptor at sector 16"},
      {"root length 32", 32768 + 156, 32, ": malformed root directory record"},
      {"root length 0", 32768 + 156, 0, ": malformed root directory record"},
  };
  for (const auto& d : damages) {
    std::string bad = good;
    bad[d.offset] = char(d.value);
    ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "bad.iso"), bad));
    // Cleared so that the message of the previous case cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(iso.Open((dir / "bad.iso"), &error)) << d.what;
    EXPECT_EQ(error, (dir / "bad.iso") + d.reason) << d.what;
    EXPECT_FALSE(iso.IsOpen());
  }
  // A volume cut inside the PVD.
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "cut.iso"), good.substr(0, 32768 + 1000)));
  // The first 1000 bytes of the descriptor are intact, including its type, identifier and root
  // record, so it is the missing rest that makes the open fail.
  EXPECT_FALSE(iso.Open((dir / "cut.iso"), &error));
  EXPECT_EQ(error, (dir / "cut.iso") + ": no ISO9660 primary volume descriptor at sector 16");
}

TEST(IsoFsTest, ClippedReadsAndPartialRawSector) {
  TempDir dir;
  IsoWriter w;
  w.AddFile("A.BIN", Pattern(3000, 9));
  const std::string cooked = w.Build();
  // Appends 100 bytes that do not fill a raw sector. FileBytes counts them, ImageBytes does not.
  std::string raw = w.Build(IsoSectors::kRawMode1) + std::string(100, '\x55');
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "r.bin"), raw));
  IsoFs iso;
  ASSERT_TRUE(iso.Open((dir / "r.bin"), nullptr));
  EXPECT_EQ(iso.FileBytes(), raw.size());
  EXPECT_EQ(iso.ImageBytes(), cooked.size());  // the partial sector is not part of the volume
  char buf[64];
  // Reads at the end, past it or of zero length return 0, and a read that crosses the end returns
  // what is left: 10 of the 64 bytes asked for.
  EXPECT_EQ(iso.ReadBytes(iso.ImageBytes(), 10, buf), 0u);
  EXPECT_EQ(iso.ReadBytes(iso.ImageBytes() + 99999, 10, buf), 0u);
  EXPECT_EQ(iso.ReadBytes(0, 0, buf), 0u);
  ASSERT_EQ(iso.ReadBytes(iso.ImageBytes() - 10, 64, buf), 10u);
  EXPECT_EQ(std::string(buf, 10), cooked.substr(cooked.size() - 10));

  // Reopening drops the raw layout.
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "c.iso"), cooked));
  // Opened without a Close in between, so Open itself has to replace the layout of the previous
  // image.
  ASSERT_TRUE(iso.Open((dir / "c.iso"), nullptr));
  EXPECT_EQ(iso.SectorSize(), 2048u);
  EXPECT_EQ(iso.DataOffset(), 0u);
  iso.Close();
  IsoFs::Entry e;
  // After Close, lookups, reads and listings fail quietly and the volume name is empty.
  EXPECT_FALSE(iso.Find("A.BIN", &e));
  EXPECT_EQ(iso.ReadBytes(0, 10, buf), 0u);
  std::vector<IsoFs::Entry> entries;
  EXPECT_FALSE(iso.List(iso.root, &entries));
  EXPECT_TRUE(iso.VolumeId().empty());
}

TEST(IsoFsTest, RawModeByteOtherThanTwoReadsFromOffsetSixteen) {
  TempDir dir;
  IsoWriter w;
  w.AddFile("A.BIN", "payload");
  std::string raw = w.Build(IsoSectors::kRawMode1);
  // Byte 15 of a raw sector is its mode, after 12 sync bytes and 3 address bytes. A value of 7
  // must give offset 16, the same as mode 1.
  raw[15] = 0x07;  // an odd mode byte in the first sector only
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "r.bin"), raw));
  IsoFs iso;
  ASSERT_TRUE(iso.Open((dir / "r.bin"), nullptr));
  EXPECT_EQ(iso.DataOffset(), 16u);
  IsoFs::Entry e;
  ASSERT_TRUE(iso.Find("A.BIN", &e));
  EXPECT_EQ(ReadFile(iso, e), "payload");
}

void Put32(std::string& s, size_t at, uint32_t v) {
  // Lowest byte first: 0x7FFFF800 is stored as 00 F8 FF 7F. ISO9660 records hold sector and size
  // in both byte orders, and this changes just the little-endian half, the one the damage below
  // relies on.
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// Damaged directory records: bounded before allocation, never read beyond the directory buffer.
TEST(IsoFsTest, DamagedDirectoryRecordsAreRefused) {
  TempDir dir;
  IsoWriter w;
  w.AddFile("DIR/AAA.TXT", "a");
  w.AddFile("DIR/BBB.TXT", "b");
  w.AddFile("DIR/CCC.TXT", "c");
  const std::string good = w.Build();
  uint32_t dir_sector = 0, root_sector = 0;
  ASSERT_TRUE(w.Extent("DIR", &dir_sector, nullptr));
  ASSERT_TRUE(w.Extent("", &root_sector, nullptr));
  const size_t base = size_t(dir_sector) * 2048;
  const size_t bbb = base + 34 + 34 + 42;  // after ".", ".." and AAA.TXT;1 (record of 42)
  // A record of 42 bytes is 33 fixed bytes plus the 9 characters of a name such as "AAA.TXT;1".
  // BBB therefore starts at base + 110 and the first free byte is base + 194. A change to the
  // names in DIR shifts these offsets.
  const size_t after_ccc = bbb + 42 + 42;

  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
    size_t listed;  // entries List keeps before the walk stops
    bool ccc_found;
  };
  const Damage damages[] = {
      {"record shorter than 33", [&](std::string& s) { s[bbb] = 20; }, 1, false},
      {"identifier overruns its record", [&](std::string& s) { s[bbb + 32] = char(200); }, 1, false},
      {"record overruns the buffer",
       [&](std::string& s) {
         // Filler records ("." identifiers, skipped) lead the walk to a record 40 bytes before
         // the end of the sector that claims 60.
         size_t at = after_ccc;
         const size_t last = base + 2048 - 40;
         while (at < last) {
           const size_t len = std::min<size_t>(255, last - at);
           s[at] = char(len);
           s[at + 32] = 1;
           s[at + 33] = 0;
           at += len;
         }
         s[last] = 60;
         s[last + 32] = 1;
         s[last + 33] = 'X';
       },
       3, true},
  };
  IsoFs iso;
  for (const auto& d : damages) {
    std::string bad = good;
    d.apply(bad);
    ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "bad.iso"), bad));
    // The damage is inside DIR, which Open does not walk, so the image opens and DIR itself is
    // still found in the root.
    ASSERT_TRUE(iso.Open((dir / "bad.iso"), nullptr)) << d.what;
    IsoFs::Entry d_entry, e;
    ASSERT_TRUE(iso.Find("DIR", &d_entry)) << d.what;
    std::vector<IsoFs::Entry> entries;
    EXPECT_FALSE(iso.List(d_entry, &entries)) << d.what;
    // List reports failure but keeps the entries that came before the damaged record.
    EXPECT_EQ(entries.size(), d.listed) << d.what;
    EXPECT_TRUE(iso.Find("DIR/AAA.TXT", &e)) << d.what;
    // Find can succeed in a damaged folder if the record it wants comes first. CCC is lost when
    // BBB is damaged, and found when the damage comes after it.
    EXPECT_EQ(iso.Find("DIR/CCC.TXT", &e), d.ccc_found) << d.what;
    EXPECT_FALSE(iso.Find("DIR/X", &e)) << d.what;
  }

  // A directory claiming 4 GiB, or lying beyond the image, is refused without being read.
  struct Extent {
    size_t field;
    uint32_t value;
  } extents[] = {{10, 0xFFFFFFFFu}, {10, 0x7FFFF800u}, {2, 0xFFFFFFF0u}, {2, 0}};
  for (const auto& x : extents) {
    std::string bad = good;
    Put32(bad, 32768 + 156 + x.field, x.value);  // the root's record
    ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "huge.iso"), bad));
    // Open accepts the bad extent, and the refusal comes when the directory is needed.
    ASSERT_TRUE(iso.Open((dir / "huge.iso"), nullptr));
    IsoFs::Entry e;
    EXPECT_FALSE(iso.Find("DIR", &e)) << x.field << " " << x.value;
    std::vector<IsoFs::Entry> entries;
    // Passes if List fails or if it succeeds with nothing listed. What must not happen is that
    // entries come out of a bad extent.
    EXPECT_FALSE(iso.List(iso.root, &entries) && !entries.empty()) << x.field << " " << x.value;
  }

  // A subdirectory whose record points back at the root: lookups stay bounded by the path.
  std::string loop = good;
  Put32(loop, size_t(root_sector) * 2048 + 68 + 2, root_sector);  // DIR, after "." and ".."
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "loop.iso"), loop));
  ASSERT_TRUE(iso.Open((dir / "loop.iso"), nullptr));
  IsoFs::Entry e;
  // DIR now leads to the root, which contains DIR again, so each part of the path resolves to the
  // same place. The lookup takes one step per part and ends after four.
  EXPECT_TRUE(iso.Find("DIR/DIR/DIR/DIR", &e));
  // The real contents of DIR are no longer reachable, because its record leads to the root's
  // entries.
  EXPECT_FALSE(iso.Find("DIR/AAA.TXT", &e));
}

// The images here come from xorriso, so a mistake shared by IsoWriter and IsoFs would show up.
TEST(IsoFsTest, ReadsImagesMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  TempDir dir;
  const std::string tree = (dir / "tree");
  ASSERT_EQ(std::system(("mkdir -p '" + tree + "/ZORBI6/SUB' '" + tree + "/FMV'").c_str()), 0);
  const std::string bh = Pattern(5000, 4), bd = Pattern(100000, 5);
  ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\n"));
  ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/ZORBI6/ZORBI.BH", bh));
  ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/ZORBI6/ZORBI.BD", bd));
  ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/ZORBI6/SUB/DEEP.TXT", "deep"));
  // Seventy records of at least 46 bytes need more than 3220 bytes, so the FMV folder takes more
  // than one sector.
  for (int i = 0; i < 70; ++i)
    ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/FMV/MOVIE" + std::to_string(i) + ".PSS", "m"));
  const std::string iso_path = (dir / "x.iso");
  // The single quotes keep paths with spaces whole in the shell.
  const std::string cmd = "xorriso -as mkisofs -quiet -V ZORBI -o '" + iso_path + "' '" + tree +
                          "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  // The same image, and a raw mode 2 wrapper of it.
  FILE* f = std::fopen(iso_path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The image is read into memory because RawFromCooked wraps a string, and its size is needed
  // again below.
  std::string cooked;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) cooked.append(chunk, n);
  std::fclose(f);
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "x.bin"), qr::fixtures::RawFromCooked(cooked, 2)));

  for (const std::string& image : {iso_path, (dir / "x.bin")}) {
    IsoFs iso;
    std::string error;
    ASSERT_TRUE(iso.Open(image, &error)) << error;
    EXPECT_EQ(iso.VolumeId(), "ZORBI");
    // Dividing and multiplying by 2048 rounds down to whole sectors, the unit in which IsoFs
    // counts the volume.
    EXPECT_EQ(iso.ImageBytes(), cooked.size() / 2048 * 2048);
    IsoFs::Entry e;
    ASSERT_TRUE(iso.Find("cdrom0:\\ZORBI6\\ZORBI.BH;1", &e)) << image;
    EXPECT_EQ(ReadFile(iso, e), bh);
    ASSERT_TRUE(iso.Find("zorbi6/zorbi.bd", &e));
    EXPECT_EQ(ReadFile(iso, e), bd);
    ASSERT_TRUE(iso.Find("ZORBI6/SUB/DEEP.TXT", &e));
    EXPECT_EQ(ReadFile(iso, e), "deep");
    ASSERT_TRUE(iso.Find("SYSTEM.CNF", &e));
    EXPECT_EQ(e.name, "SYSTEM.CNF;1");
    IsoFs::Entry fmv;
    ASSERT_TRUE(iso.Find("FMV", &fmv));
    std::vector<IsoFs::Entry> entries;
    ASSERT_TRUE(iso.List(fmv, &entries));
    EXPECT_EQ(entries.size(), 70u);
  }
}

}  // namespace
}  // namespace orvo::app
