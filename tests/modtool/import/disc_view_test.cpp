/*
 * Checks how a disc image is opened, listed and read, and how the boot file and region are derived
 * from SYSTEM.CNF. Most cases write an image with IsoWriter, open it with Disc and then look files
 * up through Find, whose result feeds ReadFile or Source. Images that are damaged, too deep or
 * carry risky names must fail in Open itself, so nothing is listed from them. The last case covers
 * the plain text helpers.
 */
#include "modtool/import/disc_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::modimport::detail {
namespace {

using fixtures::IsoSectors;
using fixtures::IsoWriter;
using fixtures::TempDir;

// Always writes to the same name, so a second image in one TempDir replaces the first; the loops
// below therefore make a new TempDir each round. A failed write is only an EXPECT, because ASSERT
// cannot be used in a function that returns a value.
std::string Image(const TempDir& dir, const IsoWriter& iso, IsoSectors sectors = IsoSectors::k2048) {
  const std::string path = dir / "disc.iso";
  EXPECT_TRUE(iso.Write(path, sectors));
  return path;
}

TEST(DiscView, OpensBothSectorSizesAndFindsPathForms) {
  // Raw sectors carry extra bytes around the file data, so identical results for both layouts show
  // that these are stripped on reading.
  for (IsoSectors sectors : {IsoSectors::k2048, IsoSectors::kRawMode2}) {
    TempDir dir;
    IsoWriter iso;
    iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.00;1\r\nVER = 1.00\r\n");
    iso.AddFile("ZORBI6/ZORBI.BH", std::string(100, 'h'));
    iso.AddFile("SLES_500.00", "elf");
    Disc disc;
    std::string error;
    ASSERT_TRUE(disc.Open(Image(dir, iso, sectors), &error)) << error;
    EXPECT_EQ(disc.boot(), "SLES_500.00");
    EXPECT_EQ(disc.region(), "PAL");
    for (const char* p : {"zorbi6\\zorbi.bh;1", "/ZORBI6/ZORBI.BH", "ZORBI6/ZORBI.BH"}) {
      const DiscFile* f = disc.Find(p);
      ASSERT_NE(f, nullptr) << p;
      EXPECT_EQ(f->path, "ZORBI6/ZORBI.BH");
      EXPECT_EQ(f->size, 100u);
    }
    // Find accepts either slash, any letter case, a leading slash and the ";1" version suffix, but
    // not a device prefix. That prefix is removed only when the BOOT2 line is parsed.
    EXPECT_EQ(disc.Find("cdrom0:\\ZORBI6\\ZORBI.BH;1"), nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(disc.ReadFile(*disc.Find("ZORBI6/ZORBI.BH"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(100, 'h'));
    auto src = disc.Source(*disc.Find("SLES_500.00"));
    char buf[3];
    ASSERT_TRUE(src->Read(0, buf, 3));
    EXPECT_EQ(std::string(buf, 3), "elf");
  }
}

TEST(DiscView, BootAndRegionFromSystemCnf) {
  // The region follows the first letters of the boot name, and an unfamiliar name such as ABC
  // gives "any". When BOOT2 appears twice the later line wins. In the last row the spaces and
  // newline push BOOT2 to byte 4098, too far in to be used, yet the disc still opens.
  struct Case {
    std::string cnf;
    const char* boot;
    const char* region;
  } cases[] = {
      {"BOOT2 = cdrom0:\\SLES_500.00;1\n", "SLES_500.00", "PAL"},
      {"boot2=CDROM0:\\\\slus_200.00;1\n", "SLUS_200.00", "NTSC-U"},
      {"BOOT2 = \\SLPM_600.00;1\n", "SLPM_600.00", "NTSC-J"},
      {"BOOT2 = cdrom0:\\ABC;1\n", "ABC", "any"},
      {"BOOT2 = cdrom0:\\SLES_1.00;1\nBOOT2 = cdrom0:\\SCUS_2.00;1\n", "SCUS_2.00", "NTSC-U"},
      {"VMODE = PAL\n", "", "any"},
      {std::string(4097, ' ') + "\nBOOT2 = cdrom0:\\SLES_500.00;1\n", "", "any"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    IsoWriter iso;
    // SYSTEM.CNF is the sole file on the image, so the boot name is reported without the named
    // file having to exist.
    iso.AddFile("SYSTEM.CNF", c.cnf);
    Disc disc;
    ASSERT_TRUE(disc.Open(Image(dir, iso), nullptr));
    EXPECT_EQ(disc.boot(), c.boot) << c.cnf.substr(0, 40);
    EXPECT_EQ(disc.region(), c.region) << c.cnf.substr(0, 40);
  }
}

TEST(DiscView, FolderDepthLimit) {
  for (int depth : {16, 17}) {
    TempDir dir;
    IsoWriter iso;
    std::string path;
    // Builds D0/D1/D2 and so on, one folder inside the other: 16 levels open, and the 17th makes
    // the whole image fail.
    for (int i = 0; i < depth; ++i) path += (i ? "/D" : "D") + std::to_string(i);
    iso.AddDirectory(path);
    Disc disc;
    std::string error;
    EXPECT_EQ(disc.Open(Image(dir, iso), &error), depth == 16) << depth;
    if (depth == 17) {
      EXPECT_EQ(error, "its folders cannot be read: the image is damaged or incomplete");
    }
  }
}

TEST(DiscView, RefusesNamesThatCouldLeaveTheFolder) {
  // A drive colon, a parent reference and a backslash could each redirect a path once files are
  // written out. One such name rejects the whole disc rather than just that file.
  for (const char* name : {"A:B", "..", "X\\Y"}) {
    TempDir dir;
    IsoWriter iso;
    iso.AddFile(std::string("DATA/") + name, "x");
    Disc disc;
    std::string error;
    EXPECT_FALSE(disc.Open(Image(dir, iso), &error)) << name;
    EXPECT_EQ(error.rfind("its folders cannot be read", 0), 0u) << error;
  }
}

TEST(DiscView, RefusesWhatIsNotADiscImage) {
  TempDir dir;
  // ISO 9660 keeps its first volume descriptor in sector 16. That sector ends at byte 34816 with
  // 2048-byte sectors and at 39984 with 2352-byte ones, so 40000 bytes reach past both and the
  // refusal is about content, not length.
  ASSERT_TRUE(fixtures::WriteBytes(dir / "junk.bin", std::string(40000, 'j')));
  Disc disc;
  std::string error;
  EXPECT_FALSE(disc.Open(dir / "junk.bin", &error));
  EXPECT_EQ(error.rfind("it is not a disc image (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
}

TEST(DiscView, ReadsAnImageMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  TempDir dir;
  ASSERT_EQ(std::system(("mkdir -p " + dir.path() + "/tree/ZORBI6").c_str()), 0);
  ASSERT_TRUE(fixtures::WriteBytes(dir / "tree/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\n"));
  // 5000 bytes fill two 2048-byte sectors and 904 bytes of a third, so the size and last byte
  // checked below cover a partly used final sector.
  ASSERT_TRUE(fixtures::WriteBytes(dir / "tree/ZORBI6/ZORBI.BD", std::string(5000, 'd')));
  const std::string cmd = "xorriso -as mkisofs -quiet -o " + dir.path() + "/x.iso " + dir.path() +
                          "/tree >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Disc disc;
  std::string error;
  ASSERT_TRUE(disc.Open(dir / "x.iso", &error)) << error;
  EXPECT_EQ(disc.region(), "NTSC-U");
  const DiscFile* f = disc.Find("zorbi6/zorbi.bd");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(disc.ReadFile(*f, &bytes));
  EXPECT_EQ(bytes.size(), 5000u);
  EXPECT_EQ(bytes[4999], 'd');
}

TEST(DiscView, TextHelpers) {
  EXPECT_EQ(FileName("a/b/c.txt"), "c.txt");
  EXPECT_EQ(FileName("a\\b\\"), "b");
  EXPECT_EQ(FileName("plain"), "plain");
  EXPECT_EQ(FileName("//\\"), "");
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\va\v"), "\va\v");
  EXPECT_EQ(Upper("abc\xe9"), "ABC\xe9");
  // Units are powers of 1024 despite the labels: the switch to GB is shown at 1073741824 bytes,
  // and 4700000000 divided by that is about 4.38, printed as 4.4.
  struct G {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 MB"},          {1, "1 MB"},          {1048576, "2 MB"},
               {2097152, "2 MB"},    {3145728, "4 MB"},    {734003200, "700 MB"},
               {1073741824, "1.0 GB"}, {4700000000ull, "4.4 GB"}};
  for (const G& g : sizes) EXPECT_EQ(Gb(g.bytes), g.text) << g.bytes;
}

}  // namespace
}  // namespace qr::modimport::detail
