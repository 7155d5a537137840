/*
 * Checks how ReadProgram gets an executable, its name and its serial from either a disc image or a
 * plain file. For discs, images are built with IsoWriter, and the BOOT2 line of SYSTEM.CNF decides
 * which file is read; damaged images are made by patching a directory record of a good one. For
 * plain files, a temporary folder holds executables beside entries that must be refused. The tests
 * also fix the error texts and what the outputs hold after a failure, and BootPath, which cleans
 * the BOOT2 value, is tested alone.
 */
#include "modtool/regionmap/program_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/app/host/iso_fs.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::IsoSectors;
using qr::fixtures::IsoWriter;
using qr::fixtures::TempDir;

std::string SmallElf() {
  qr::fixtures::ElfSpec layout;
  layout.sections = {{".text", 1, 6, 0x00100000, std::vector<uint8_t>(40, 0x5A)}};
  const std::vector<uint8_t> b = qr::fixtures::WriteMipsElf(layout).bytes;
  return std::string(b.begin(), b.end());
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An empty boots marks a case that must succeed; otherwise name and serial are not looked at.
struct DiscCase {
  const char* what;
  std::string cnf;
  const char* name;  // on success
  const char* serial;
  const char* boots;  // on failure: what "<image> boots ..." names
};

class ProgramReaderDiscTest : public ::testing::TestWithParam<IsoSectors> {};

TEST_P(ProgramReaderDiscTest, FindsTheExecutableThroughBoot2) {
  const std::string elf = SmallElf();
  // The serial comes from the file name, SLES_500.00 giving SLES-50000, and stays empty for a name
  // of another form such as GAME.ELF. In the last case 4,096 filler bytes and a line break put
  // BOOT2 at offset 4,097, beyond the part that is searched.
  const DiscCase cases[] = {
      {"lower-case key, no blanks", "boot2=cdrom0:\\SLES_500.00;1\n", "SLES_500.00", "SLES-50000", ""},
      {"a blank inside the key", "BOOT 2 = cdrom0:\\SLES_500.00;1\n", "SLES_500.00", "SLES-50000", ""},
      {"two lines: the second is used", "BOOT2 = cdrom0:\\NOPE;1\nBOOT2 = cdrom0:\\SLES_500.00;1\n",
       "SLES_500.00", "SLES-50000", ""},
      {"two lines: the second is missing", "BOOT2 = cdrom0:\\SLES_500.00;1\nBOOT2 = cdrom0:\\NOPE;1\n", "", "",
       "NOPE"},
      {"no device", "BOOT2 = SLES_500.00;1", "SLES_500.00", "SLES-50000", ""},
      {"a ';' first", "BOOT2 = ;SLES_500.00\n", "", "", "nothing"},
      {"no BOOT2 line", "VER = 1.00\nVMODE = PAL\n", "", "", "nothing"},
      {"a folder", "BOOT2 = cdrom0:\\DATA;1\n", "", "", "DATA"},
      {"CR LF", "VER = 1.00\r\nBOOT2 = cdrom0:\\SLES_500.00;1\r\nVMODE = PAL\r\n", "SLES_500.00",
       "SLES-50000", ""},
      {"an inner folder and a name without the serial form", "BOOT2\t= cdrom0:\\SUB/game.elf;1  \n",
       "GAME.ELF", "", ""},
      {"past the first 4,096 bytes", std::string(4096, '#') + "\nBOOT2 = cdrom0:\\SLES_500.00;1\n", "", "",
       "nothing"},
  };
  for (const DiscCase& c : cases) {
    TempDir dir;
    IsoWriter iso;
    iso.AddFile("SYSTEM.CNF", c.cnf);
    iso.AddFile("SLES_500.00", elf);
    iso.AddFile("SUB/GAME.ELF", elf);
    // Gives the disc a DATA folder, so the folder case names something that exists but is not a
    // file.
    iso.AddFile("DATA/INSIDE.BIN", "x");
    const std::string image = dir / "disc.iso";
    ASSERT_TRUE(iso.Write(image, GetParam()));
    std::vector<uint8_t> bytes;
    // The question marks show whether a call wrote its outputs: when the boot file is not found,
    // the name must still be "?".
    std::string name = "?", serial = "?", error;
    const bool ok = ReadProgram(image, &bytes, &name, &serial, &error);
    if (c.boots[0] == '\0') {
      ASSERT_TRUE(ok) << c.what << ": " << error;
      EXPECT_EQ(bytes, Bytes(elf)) << c.what;
      EXPECT_EQ(name, c.name) << c.what;
      EXPECT_EQ(serial, c.serial) << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_EQ(error, image + " boots " + c.boots + ", which is not on the disc") << c.what;
      EXPECT_EQ(name, "?") << c.what;
    }
  }
}

TEST_P(ProgramReaderDiscTest, RefusesADiscWithoutSystemCnf) {
  TempDir dir;
  IsoWriter iso;
  // The executable is on the disc, so the refusal shows that it is not looked for without
  // SYSTEM.CNF.
  iso.AddFile("SLES_500.00", SmallElf());
  const std::string image = dir / "disc.iso";
  ASSERT_TRUE(iso.Write(image, GetParam()));
  std::vector<uint8_t> bytes;
  std::string name, serial, error;
  EXPECT_FALSE(ReadProgram(image, &bytes, &name, &serial, &error));
  EXPECT_EQ(error, image + " has no SYSTEM.CNF");
}

// Runs each disc test with both sector layouts, which must give the same results.
INSTANTIATE_TEST_SUITE_P(Sectors, ProgramReaderDiscTest,
                         ::testing::Values(IsoSectors::k2048, IsoSectors::kRawMode2));

// The directory record of `identifier` in the root of a 2,048-byte image.
size_t RootRecord(const IsoWriter& iso, const std::string& image, const std::string& identifier) {
  uint32_t sector = 0, size = 0;
  if (!iso.Extent("", &sector, &size)) return 0;
  // In an ISO 9660 directory record the identifier starts at byte 33, so stepping back 33 gives
  // the record's start. Zero stands for not found, which the caller must check before patching.
  const size_t at = image.find(identifier, size_t(sector) * 2048);
  return at == std::string::npos ? 0 : at - 33;
}

// ISO 9660 stores these numbers twice, low byte first and then high byte first, in eight bytes.
// 0x00100000 becomes 00 00 10 00 00 10 00 00; both halves are written so that they agree whichever
// one is read.
void PutBoth32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = char(v >> (8 * i));
    b[at + 7 - i] = char(v >> (8 * i));
  }
}

TEST(ProgramReader, RefusesDamagedExecutableRecords) {
  IsoWriter iso;
  iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.00;1\n");
  iso.AddFile("SLES_500.00", SmallElf());
  const std::string good = iso.Build();
  const size_t record = RootRecord(iso, good, "SLES_500.00;1");
  ASSERT_NE(record, 0u);
  struct Case {
    const char* what;
    // Offset within the directory record: 2 is the extent's first sector and 10 the file's size in
    // bytes.
    size_t field;
    uint32_t value;
    const char* error;
  };
  const Case cases[] = {
      {"a size above 64 MiB", 10, (64u << 20) + 1, "SLES_500.00 is larger than 64 MiB"},
      {"an extent past the volume", 2, 0x00100000, "short read of SLES_500.00"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string image = good;
    PutBoth32(image, record + c.field, c.value);
    const std::string path = dir / "disc.iso";
    ASSERT_TRUE(qr::fixtures::WriteBytes(path, image));
    std::vector<uint8_t> bytes;
    std::string name, serial, error;
    EXPECT_FALSE(ReadProgram(path, &bytes, &name, &serial, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(bytes.empty()) << c.what;
    // Name and serial are already set here, unlike when the boot file is missing, because the file
    // was found and only reading it failed.
    EXPECT_EQ(name, "SLES_500.00") << c.what;
    EXPECT_EQ(serial, "SLES-50000") << c.what;
  }
}

TEST(ProgramReader, ReadsPlainExecutablesAndRefusesOtherFiles) {
  TempDir dir;
  const std::string elf = SmallElf();
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "sles_500.00", elf));
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "copy of game.elf", elf));
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "tiny", "\x7F" "EL"));
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did so
  // before checking the file type would hang here.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  // A sparse file of 64 MiB and one byte that starts like an executable.
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir / "huge", "\x7F" "ELF"));
  // One byte over the limit, the smallest size that must be refused.
  ASSERT_EQ(truncate((dir / "huge").c_str(), (64 << 20) + 1), 0);

  std::vector<uint8_t> bytes;
  std::string name, serial, error;
  ASSERT_TRUE(ReadProgram(dir / "sles_500.00", &bytes, &name, &serial, &error)) << error;
  EXPECT_EQ(bytes, Bytes(elf));
  EXPECT_EQ(name, "SLES_500.00");
  EXPECT_EQ(serial, "SLES-50000");
  ASSERT_TRUE(ReadProgram(dir / "copy of game.elf", &bytes, &name, &serial, &error)) << error;
  EXPECT_EQ(name, "COPY OF GAME.ELF");
  // The call before left SLES-50000 in serial, so this also shows that a name without a serial
  // clears the old one.
  EXPECT_EQ(serial, "");

  // Takes the disc reader's own message for the same file, so the table below need not repeat its
  // wording.
  std::string iso_error;
  IsoFs probe;
  EXPECT_FALSE(probe.Open(dir / "tiny", &iso_error));
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing", "cannot read " + (dir / "missing") + ": " + std::strerror(ENOENT)},
      {dir / "tiny", iso_error},  // under four bytes: taken for a disc image
      {dir / "fifo", "cannot read " + (dir / "fifo") + ": not a regular file"},
      {dir / "folder", "cannot read " + (dir / "folder") + ": not a regular file"},
      {dir / "huge", (dir / "huge") + " is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    bytes.assign(3, 1);
    // Set again for each case, as a refused path must leave the caller's name alone.
    name = serial = "kept";
    EXPECT_FALSE(ReadProgram(c.path, &bytes, &name, &serial, &error)) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(name, "kept") << c.path;
    // The error pointer may be null; the call must still fail normally.
    EXPECT_FALSE(ReadProgram(c.path, &bytes, &name, &serial, nullptr)) << c.path;
  }

  // ReadFileBytes does not look at the content, so the three bytes that ReadProgram takes for a
  // disc image are read without complaint.
  EXPECT_TRUE(ReadFileBytes(dir / "tiny", &bytes, &error));
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_FALSE(ReadFileBytes(dir / "huge", &bytes, &error));
  EXPECT_EQ(error, (dir / "huge") + " is larger than 64 MiB");
  // The three bytes from the read before must be gone, so a failed read leaves no old data behind.
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadFileBytes(dir / "fifo", &bytes, &error));
  EXPECT_EQ(error, "cannot read " + (dir / "fifo") + ": not a regular file");
}

TEST(ProgramReader, CleansBootPaths) {
  // The device, the separators after it, the version from ';' on and the outer blanks go, but
  // inner separators and blanks stay. "A B ;1" gives "A B", so the blank uncovered by removing the
  // version is trimmed too.
  const std::pair<const char*, const char*> cases[] = {
      {" \tcdrom0:\\SLES_500.00;1 ", "SLES_500.00"},
      {"cdrom0:\\\\/SUB\\A;1", "SUB\\A"},
      {"cdrom0:a:b", "a:b"},  // only the first ':' ends the device
      {"A B ;1", "A B"},
      {"  ", ""},
      {";1", ""},
  };
  for (const auto& [value, path] : cases) EXPECT_EQ(BootPath(value), path) << value;
}

}  // namespace
}  // namespace orvo::app
