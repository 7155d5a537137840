/*
 * Builds small invented PlayStation 2 discs and checks how identification reads them, judges them
 * and words the result. A test of an image writes it into a temporary folder, registers JSON
 * tables of file lists or dumps where it needs them, calls an Identify function and compares the
 * filled DiscIdentity and the sentences made from it. The tables outlive a call, so the fixture
 * clears them before and after each test. Where a dump must match an image, the image is built
 * first, because size and hashes are taken from its bytes. The last tests use no image and call
 * the text helpers directly.
 */
#include "engine/app/host/disc_identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/host/crc32.h"
#include "engine/app/host/sha1.h"
#include "engine/hash/sha256.h"
#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::app {
namespace {

using qr::fixtures::IsoWriter;
using qr::fixtures::TempDir;
using Files = std::map<std::string, std::string>;
using V = DiscIdentity::Verdict;

// Lower layers compare hex text, so this gives the same form that the tables carry for files and
// programs.
std::string Sha(const std::string& b) { return hash::Sha256::HexOf(b.data(), b.size()); }

// Makes a small MIPS ELF with one .data section of 256 equal bytes. The output depends only on
// `fill`, so two calls with the same value give the same program and the same SHA-256; tests rely
// on this when they build the disc a second time to get the expected hash.
std::string Executable(uint32_t fill = 0x11) {
  qr::fixtures::ElfSpec spec;
  qr::fixtures::ElfSectionSpec data;
  data.name = ".data";
  data.flags = 3;
  data.addr = 0x002D9D90;
  data.bytes.assign(256, uint8_t(fill));
  spec.sections.push_back(data);
  const auto elf = qr::fixtures::WriteMipsElf(spec);
  return std::string(elf.bytes.begin(), elf.bytes.end());
}

// A North American disc as identification sees it (the contents are invented).
Files NtscUDisc() {
  // The sizes matter to later tests: ZORBI.BD (3,000 bytes) lies above the hash limit of 1,000
  // used in the file check, MUSIC.MB (500) below it, and the run of 5,000 'v' bytes can be
  // searched for in the finished image to change a byte of the movie.
  return {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"},
          {"SLUS_200.00", Executable()},
          {"ZORBI6/ZORBI.BH", std::string(40, 'h')},
          {"ZORBI6/ZORBI.BD", std::string(3000, 'd')},
          {"ZORBI6/MUSIC.MH", std::string(20, 'm')},
          {"ZORBI6/MUSIC.MB", std::string(500, 'b')},
          {"FMV/INTRO.PSS", std::string(5000, 'v')}};
}

// Six of the seven files of NtscUDisc. FMV/INTRO.PSS is left out, so a disc without it is still
// accepted and the gap is only reported as a difference, while a disc lacking one of these is
// refused.
const std::set<std::string> kCore = {"SYSTEM.CNF",      "SLUS_200.00",     "ZORBI6/ZORBI.BH",
                                     "ZORBI6/ZORBI.BD", "ZORBI6/MUSIC.MH", "ZORBI6/MUSIC.MB"};

// Builds the JSON of one retail file list, with size and SHA-256 computed from `files` and the
// core flag taken from membership in `core`. A name in `core` that is not in `files` has no
// effect. The strings are pasted in without escaping, so a quote or backslash in a path or title
// would break the JSON.
std::string FileList(const std::string& id, const std::string& exe, bool retail, const Files& files,
                     const std::set<std::string>& core, const std::string& title = "Zorbi Velkorn (test)") {
  std::string rows;
  for (const auto& [path, bytes] : files) {
    if (!rows.empty()) rows += ",";
    rows += "{\"path\": \"" + path + "\", \"bytes\": " + std::to_string(bytes.size()) + ", \"sha256\": \"" +
            Sha(bytes) + "\", \"core\": " + (core.count(path) ? "true" : "false") + "}";
  }
  return "{\"kind\": \"files\", \"id\": \"" + id + "\", \"title\": \"" + title + "\", \"executable\": \"" + exe +
         "\", \"retail\": " + (retail ? "true" : "false") + ", \"provenance\": \"invented\", \"files\": [" + rows +
         "]}";
}

// One row of the dump table. With `game` false the row stands for a disc that is not the game
// itself, and `why` holds the words that the refusal sentence uses for it.
struct FakeDump {
  uint32_t id;
  std::string serial;
  uint64_t bytes;
  uint32_t crc;
  std::string sha1;
  std::string version;
  bool game = true;
  std::string why;
};

// Fills a row for a disc of the game, so callers need not spell out the last two fields.
FakeDump GameDump(uint32_t id, const std::string& serial, uint64_t bytes, uint32_t crc, const std::string& sha1,
                  const std::string& version) {
  return {id, serial, bytes, crc, sha1, version, true, ""};
}

// Builds the JSON of the dump table: the dumps, and apart from them the SHA-256 of the known
// program for each serial. The two lists are joined by serial only, so a test can give a known
// dump together with a program hash that does not fit the disc. Nothing is escaped here either.
std::string Kessin(const std::vector<FakeDump>& dumps, const std::vector<std::pair<std::string, std::string>>& programs) {
  std::string rows;
  for (const FakeDump& d : dumps) {
    if (!rows.empty()) rows += ",";
    rows += "{\"id\": " + std::to_string(d.id) + ", \"title\": \"Zorbi Velkorn\", \"serial\": \"" + d.serial +
            "\", \"bytes\": " + std::to_string(d.bytes) + ", \"crc32\": \"" + Crc32::Hex(d.crc) + "\", \"sha1\": \"" +
            d.sha1 + "\", \"version\": \"" + d.version + "\", \"game\": " + (d.game ? "true" : "false") +
            ", \"why\": \"" + d.why + "\"}";
  }
  std::string progs;
  for (const auto& [serial, sha] : programs) {
    if (!progs.empty()) progs += ",";
    progs += "{\"serial\": \"" + serial + "\", \"sha256\": \"" + sha + "\"}";
  }
  return "{\"kind\": \"kessin\", \"dumps\": [" + rows + "], \"programs\": [" + progs + "]}";
}

// Gives each test an empty pair of tables, a temporary folder and helpers to write images and
// register tables.
class DiscIdentityTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps the tests independent of their order: rows left by one test would
  // change the verdict of the next, for example from Unknown to Modified.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearRetailManifests();
    ClearKnownDumps();
  }
  // The assertion ends only this helper, not the test that called it; the failure is still
  // recorded with the parser's message.
  void Register(const std::string& table) {
    std::string error;
    ASSERT_TRUE(RegisterDiscTable(table, &error)) << error;
  }
  // Writes the disc and returns its path; `image` gets the image bytes.
  std::string Write(const Files& files, std::string* image = nullptr, const std::string& volume = "ZORBI") {
    IsoWriter iso;
    iso.SetVolumeId(volume);
    for (const auto& [path, bytes] : files) iso.AddFile(path, bytes);
    const std::string bytes = iso.Build();
    // The counter gives every image of a test its own name, so a second Write does not overwrite
    // an image written before.
    const std::string path = dir_ / ("disc" + std::to_string(count_++) + ".iso");
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(qr::fixtures::WriteBytes(path, bytes));
    if (image) *image = bytes;
    return path;
  }
  // Registers a retail file list of `files` and a known dump of the image with its program.
  std::string WriteKnownNtscU(const Files& files, std::string* image) {
    // The image must exist before the tables are made: the dump row below takes its size, CRC-32
    // and SHA-1 from the bytes that this call puts into `image`, which therefore must not be null.
    const std::string path = Write(files, image);
    // The list is made from the very files on the disc, so the unchanged image shows no differing
    // file; a difference in a test comes from what the test itself changed.
    Register(FileList("ntsc-u", "SLUS_200.00", true, files, kCore));
    Register(Kessin({GameDump(102, "SLUS-20000", image->size(), Crc32::Of(image->data(), image->size()),
                               Sha1::HexOf(image->data(), image->size()), "1.00")},
                    {{"SLUS-20000", Sha(files.at("SLUS_200.00"))}}));
    return path;
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(DiscIdentityTest, RefusalsBeforeTheDiscIsKnown) {
  const std::string text = dir_ / "notes.txt";
  // The text is long enough to reach past byte 32,768, where ISO 9660 places its first volume
  // descriptor (sector 16 of 2,048 bytes), so the refusal comes from what is there and not from a
  // short file.
  ASSERT_TRUE(qr::fixtures::WriteBytes(text, std::string(70000, 'x')));
  const std::string no_boot = Write({{"README.TXT", "hello"}});
  struct Case {
    std::string path;
    std::string sentence;
  } cases[] = {
      {dir_ / "absent.iso", "It cannot be opened (No such file or directory)."},
      {text,
       "It is not a disc image (it has no ISO 9660 volume). Images in .cue, .mdf, .nrg or .chd form, or "
       "inside an archive, need converting to .iso first."},
      {no_boot, "It is a disc image, but not of a PlayStation 2 game (it has no SYSTEM.CNF)."},
  };
  for (const Case& c : cases) {
    DiscIdentity id;
    // A value left from an earlier use, to show that even a refusal at the first step clears the
    // record.
    id.serial = "stale";
    std::string error;
    EXPECT_FALSE(IdentifyDisc(c.path, &id, &error));
    EXPECT_EQ(error, c.sentence);
    EXPECT_EQ(id.verdict, V::Refused);
    EXPECT_EQ(id.serial, "");  // the record was reset
    EXPECT_FALSE(id.playable);
  }
  DiscIdentity id;
  // A null error pointer is accepted. The volume name was read before the missing SYSTEM.CNF was
  // noticed, so it is kept in the refused record and appears in the description, which has no
  // region or serial to name.
  IdentifyDisc(no_boot, &id, nullptr);
  EXPECT_EQ(id.volume_id, "ZORBI");
  EXPECT_EQ(DescribeDisc(id), "refused disc (volume ZORBI)");
}

TEST_F(DiscIdentityTest, BootLineAndFallbackToASerialNamedFile) {
  // BOOT2 with spaces around '=' and the cdrom0: form.
  DiscIdentity id;
  // Success leaves the caller's string alone, so an error text is meaningful only after a false
  // return.
  std::string error = "untouched";
  ASSERT_TRUE(IdentifyDisc(Write(NtscUDisc()), &id, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(id.executable, "SLUS_200.00");
  EXPECT_EQ(id.serial, "SLUS-20000");
  EXPECT_EQ(id.region, DiscRegion::NtscU);
  // The path is kept as written on the line, with device, backslash and version, while
  // `executable` holds the bare file name and `serial` the form with a dash.
  EXPECT_EQ(id.boot2, "cdrom0:\\SLUS_200.00;1");
  EXPECT_EQ(id.ver, "1.00");
  EXPECT_EQ(id.vmode, "NTSC");
  // Executable() sets no entry point, so this value comes from the ELF writer.
  EXPECT_EQ(id.elf_entry, 0x00100008u);
  EXPECT_EQ(id.executable_sha256, Sha(NtscUDisc().at("SLUS_200.00")));
  // The seven files of NtscUDisc; the folders ZORBI6 and FMV are not counted.
  EXPECT_EQ(id.file_count, 7u);
  EXPECT_TRUE(id.playable);

  // No BOOT2 line: the root file named like a serial boots.
  Files files = NtscUDisc();
  // This text also has no spaces around '=' and ends its line with LF alone, unlike the CR LF text
  // of the first disc.
  files["SYSTEM.CNF"] = "VMODE=NTSC\n";
  ASSERT_TRUE(IdentifyDisc(Write(files), &id, &error));
  EXPECT_EQ(id.executable, "SLUS_200.00");
  EXPECT_EQ(id.serial, "SLUS-20000");
}

TEST_F(DiscIdentityTest, ProgramNotInSerialFormIsAnUnknownVersion) {
  // GAME.ELF gives no serial, so the region has to come from elsewhere, and the texts name the
  // executable where they would name the serial.
  Files files = NtscUDisc();
  files.erase("SLUS_200.00");
  files["GAME.ELF"] = Executable();
  // The lower-case "pal" must be understood too, since it is the only hint of the region on this
  // disc.
  files["SYSTEM.CNF"] = "BOOT2=cdrom0:\\GAME.ELF;1\nVMODE = pal\n";
  DiscIdentity id;
  std::string error;
  // The empty volume name leads to "volume unnamed" in the description. No table is registered, so
  // no program is known and the verdict is Unknown, which still counts as success.
  ASSERT_TRUE(IdentifyDisc(Write(files, nullptr, ""), &id, &error)) << error;
  EXPECT_EQ(id.serial, "");
  EXPECT_EQ(id.region, DiscRegion::Pal);  // from VMODE
  EXPECT_EQ(id.verdict, V::Unknown);
  EXPECT_EQ(id.player_notice,
            "This version of the game (GAME.ELF, PAL) is not one the launcher knows: it may not play as expected.");
  EXPECT_EQ(DescribeDisc(id),
            "unknown but plausible PAL image GAME.ELF (no retail dump of this program is known; volume unnamed)");
}

TEST_F(DiscIdentityTest, ADemoDiscIsRefusedWithItsWhy) {
  Files files = NtscUDisc();
  files.erase("SLUS_200.00");
  files["SLED_500.00"] = Executable();
  files["SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SLED_500.00;1\n";
  // The row's SHA-1 is filler and does not belong to the image: the disc is matched to the row by
  // its serial alone, and `game` being false is enough to refuse it.
  Register(Kessin({{103, "SLED-50000", 1024000, 0x12345678, std::string(40, 'c'), "", false, "a demo disc"}}, {}));
  DiscIdentity id;
  std::string error;
  EXPECT_FALSE(IdentifyDisc(Write(files), &id, &error));
  EXPECT_EQ(error, "It is a PlayStation 2 disc (SLED-50000), but a demo disc, not the game itself.");
  // The title comes from the dump row. A file list would give "Zorbi Velkorn (test)", as in the
  // test of missing files.
  EXPECT_EQ(id.title, "Zorbi Velkorn");
  EXPECT_EQ(id.region, DiscRegion::Pal);
}

TEST_F(DiscIdentityTest, MissingCoreFilesAreNamed) {
  // Only a file list is registered. The disc's executable name selects it, and its core files are
  // then required by presence.
  Register(FileList("ntsc-u", "SLUS_200.00", true, NtscUDisc(), kCore));

  Files one = NtscUDisc();
  one.erase("ZORBI6/ZORBI.BD");
  DiscIdentity id;
  std::string error;
  EXPECT_FALSE(IdentifyDisc(Write(one), &id, &error));
  EXPECT_EQ(id.missing_files, std::vector<std::string>{"ZORBI6/ZORBI.BD"});
  EXPECT_EQ(error, "It is a PlayStation 2 disc (SLUS-20000), but not Zorbi Velkorn (test): ZORBI6/ZORBI.BD is missing.");
  EXPECT_EQ(DescribeDisc(id), "refused NTSC-U image SLUS-20000 (missing: ZORBI6/ZORBI.BD; volume ZORBI)");

  // Four missing: the sentence names all four, the description three and ", ...". A missing
  // executable comes first.
  Files four = NtscUDisc();
  // The boot line in SYSTEM.CNF stays, so the serial and the region are known although the program
  // itself is gone.
  for (const char* gone : {"SLUS_200.00", "ZORBI6/ZORBI.BD", "ZORBI6/MUSIC.MH", "ZORBI6/MUSIC.MB"}) four.erase(gone);
  EXPECT_FALSE(IdentifyDisc(Write(four), &id, &error));
  // After the executable the names follow in path order, MUSIC.MB, MUSIC.MH, ZORBI.BD, and the
  // last is joined with "and". The verb changes to "are", where one missing file has "is".
  EXPECT_EQ(error,
            "It is a PlayStation 2 disc (SLUS-20000), but not Zorbi Velkorn (test): SLUS_200.00, ZORBI6/MUSIC.MB, "
            "ZORBI6/MUSIC.MH and ZORBI6/ZORBI.BD are missing.");
  EXPECT_EQ(DescribeDisc(id),
            "refused NTSC-U image SLUS-20000 (missing: SLUS_200.00, ZORBI6/MUSIC.MB, ZORBI6/MUSIC.MH, ...; volume ZORBI)");
}

TEST_F(DiscIdentityTest, WithoutAMatchingListEveryListsCoreFilesAreRequired) {
  // A PAL list whose core holds a file the North American disc lacks; its own executable is not
  // required of other discs.
  Files pal = {{"SYSTEM.CNF", "x"}, {"SLES_500.00", "y"}, {"ZORBI6/EXTRA.DAT", "z"}};
  // SYSTEM.CNF is core here as well, with the content "x" that the disc does not have. It is not
  // reported, because this step asks only whether the path exists.
  Register(FileList("pal", "SLES_500.00", false, pal, {"SYSTEM.CNF", "SLES_500.00", "ZORBI6/EXTRA.DAT"}));
  DiscIdentity id;
  std::string error;
  EXPECT_FALSE(IdentifyDisc(Write(NtscUDisc()), &id, &error));
  // Of the three core files one remains: SYSTEM.CNF is on the disc, and SLES_500.00 is exempt as
  // the executable of its own list.
  EXPECT_EQ(id.missing_files, std::vector<std::string>{"ZORBI6/EXTRA.DAT"});
}

// Follows one image through the quick and the full check, then a copy with one byte changed. It
// shows that the quick check can go no further than the size and that the image hash decides
// between Retail and Modified.
TEST_F(DiscIdentityTest, VerdictsBySizeProgramAndHash) {
  std::string image;
  const Files files = NtscUDisc();
  const std::string path = WriteKnownNtscU(files, &image);

  DiscIdentity id;
  std::string error;
  ASSERT_TRUE(IdentifyDisc(path, &id, &error)) << error;
  // The program and the size fit the dump, but the image was not hashed, so the verdict stops
  // short of Retail.
  EXPECT_EQ(id.verdict, V::RetailSize);
  EXPECT_TRUE(id.known_program);
  EXPECT_TRUE(id.size_match);
  EXPECT_EQ(id.dump_id, 102u);
  EXPECT_TRUE(id.list_checked);
  EXPECT_TRUE(id.differing_files.empty());
  // All seven files are below the default limit, so each was hashed and compared with the list.
  EXPECT_EQ(id.files_hashed, 7u);
  EXPECT_TRUE(id.all_hashed);
  EXPECT_EQ(DescribeDisc(id), "NTSC-U image SLUS-20000 v1.00 by size (the retail dump's " + Thousands(image.size()) +
                                  " bytes; contents not verified: --verify-disc hashes the image; volume ZORBI)");
  EXPECT_EQ(ClassifyDisc(id), "NTSC-U image with the size of SLUS-20000's dump (not verified)");

  // The same record is used again. `list_checked` was true after the quick check and is false
  // below, which shows that each call starts from a cleared record. A null progress function is
  // allowed.
  ASSERT_TRUE(IdentifyDiscFully(path, &id, &error, nullptr)) << error;
  EXPECT_EQ(id.verdict, V::Retail);
  EXPECT_TRUE(id.retail);
  EXPECT_TRUE(id.image_hashed);
  EXPECT_EQ(id.image_sha1, Sha1::HexOf(image.data(), image.size()));
  EXPECT_FALSE(id.list_checked);  // a retail verdict ends before the file check
  EXPECT_EQ(DescribeDisc(id), "retail NTSC-U image SLUS-20000 v1.00 (Kessin disc 102; volume ZORBI)");
  EXPECT_EQ(ClassifyDisc(id), "retail SLUS-20000 v1.00 (Kessin)");

  // One byte of a movie changed, same size: still retail-size without the hash, modified with it.
  std::string changed = image;
  // The run of 5,000 'v' bytes is the movie's content and occurs once. A byte inside it is
  // changed, so the volume's structure, the program and the image size stay as they were.
  const size_t at = changed.find(std::string(5000, 'v'));
  ASSERT_NE(at, std::string::npos);
  changed[at + 100] = 'w';
  const std::string changed_path = dir_ / "changed.iso";
  ASSERT_TRUE(qr::fixtures::WriteBytes(changed_path, changed));
  ASSERT_TRUE(IdentifyDisc(changed_path, &id, &error));
  EXPECT_EQ(id.verdict, V::RetailSize);
  EXPECT_EQ(id.differing_files, std::vector<std::string>{"FMV/INTRO.PSS"});  // hashed: below 64 MiB
  ASSERT_TRUE(IdentifyDiscFully(changed_path, &id, &error, nullptr));
  // With the size equal and the SHA-1 different the image cannot be the dump. The file check then
  // runs, which lets the description name the changed file.
  EXPECT_EQ(id.verdict, V::Modified);
  EXPECT_TRUE(id.size_match);
  EXPECT_EQ(DescribeDisc(id),
            "modified NTSC-U image SLUS-20000 (not the retail dump: the size of the v1.00 dump, a different SHA-1; "
            "1 file differs from the retail file list: FMV/INTRO.PSS; volume ZORBI)");
  EXPECT_EQ(ClassifyDisc(id), "modified NTSC-U image (not a known retail dump; the size of SLUS-20000's dump, other contents)");
}

// A disc made by xorriso, and the same disc in raw 2,352-byte sectors: the whole-image hash is over
// the user data, so both match the dump.
TEST_F(DiscIdentityTest, ImagesMadeByXorrisoAndTheirRawForm) {
  QR_REQUIRE_TOOLS("xorriso");
  const Files files = NtscUDisc();
  const std::string tree = dir_ / "tree";
  for (const auto& [path, bytes] : files) {
    // The paths hold folders such as ZORBI6, which must exist before a file can be written into
    // them.
    std::filesystem::create_directories(std::filesystem::path(tree + "/" + path).parent_path());
    ASSERT_TRUE(qr::fixtures::WriteBytes(tree + "/" + path, bytes));
  }
  const std::string iso_path = dir_ / "x.iso";
  ASSERT_EQ(std::system(("xorriso -as mkisofs -quiet -V ZORBI -o '" + iso_path + "' '" + tree + "' >/dev/null 2>&1").c_str()), 0);
  std::ifstream in(iso_path, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The raw form wraps each 2,048 bytes of user data in a sector of 2,352, so the image must
  // consist of whole sectors.
  ASSERT_EQ(image.size() % 2048, 0u);
  const std::string raw_path = dir_ / "x.bin";
  ASSERT_TRUE(qr::fixtures::WriteBytes(raw_path, qr::fixtures::RawFromCooked(image, 2)));
  Register(FileList("ntsc-u", "SLUS_200.00", true, files, kCore));
  // One dump row, computed from the plain image, has to serve both forms.
  Register(Kessin({GameDump(102, "SLUS-20000", image.size(), Crc32::Of(image.data(), image.size()),
                             Sha1::HexOf(image.data(), image.size()), "1.00")},
                  {{"SLUS-20000", Sha(files.at("SLUS_200.00"))}}));
  for (const auto& [path, raw] : {std::pair{iso_path, false}, std::pair{raw_path, true}}) {
    DiscIdentity id;
    std::string error;
    ASSERT_TRUE(IdentifyDiscFully(path, &id, &error, nullptr)) << error;
    EXPECT_EQ(id.verdict, V::Retail) << path;
    EXPECT_EQ(id.raw_sectors, raw);
    // The size is counted in user data for both forms. For 200 sectors that is 409,600 bytes,
    // while the raw file itself has 470,400; comparing the file's own size with the dump would
    // fail.
    EXPECT_EQ(id.image_bytes, image.size());
    EXPECT_EQ(id.volume_id, "ZORBI");
    EXPECT_EQ(id.file_count, 7u);
  }
}

TEST_F(DiscIdentityTest, FileCheckFindsExtraMissingAndUnhashedFiles) {
  std::string image;
  const Files listed = NtscUDisc();
  // The list keeps the original seven files and only the disc is altered, so each change shows up
  // in one of the three result lists.
  Files files = listed;
  files["EXTRA.TXT"] = "extra";
  files["ZORBI6/MUSIC.MB"] = std::string(501, 'b');  // size differs
  files.erase("FMV/INTRO.PSS");                      // listed, not core
  const std::string path = Write(files, &image);
  Register(FileList("ntsc-u", "SLUS_200.00", true, listed, kCore));
  // Neither dump fits: one is 4,096 bytes larger than the image and the other 2,048. The program
  // hash is that of the disc, which makes the verdict Modified and not Unknown.
  Register(Kessin({GameDump(102, "SLUS-20000", image.size() + 4096, 1, std::string(40, 'a'), "1.00"),
                   GameDump(104, "SLUS-20000", image.size() + 2048, 2, std::string(40, 'b'), "2.00")},
                  {{"SLUS-20000", Sha(files.at("SLUS_200.00"))}}));

  IdentifyOptions options;
  // A file above the limit is compared without its hash. MUSIC.MB is caught by its size, 501
  // against 500, and ZORBI.BD is not called different merely because it was not hashed.
  options.hash_limit = 1000;  // only the small files
  DiscIdentity id;
  std::string error;
  ASSERT_TRUE(IdentifyDiscWith(path, options, &id, &error)) << error;
  EXPECT_EQ(id.verdict, V::Modified);
  EXPECT_FALSE(id.size_match);
  EXPECT_EQ(id.dump_id, 104u);  // the closest
  EXPECT_EQ(id.dump_count, 2u);
  EXPECT_EQ(id.differing_files, std::vector<std::string>{"ZORBI6/MUSIC.MB"});
  EXPECT_EQ(id.extra_files, std::vector<std::string>{"EXTRA.TXT"});
  EXPECT_EQ(id.missing_files, std::vector<std::string>{"FMV/INTRO.PSS"});
  EXPECT_FALSE(id.all_hashed);  // ZORBI.BD is above the limit
  // The count adds up the three lists, 1 + 1 + 1, and the names follow in the order differing,
  // extra, missing.
  EXPECT_EQ(DescribeDisc(id), "modified NTSC-U image SLUS-20000 (not a retail dump: " + Thousands(image.size()) +
                                  " bytes vs " + Thousands(image.size() + 2048) +
                                  " (v2.00, the closest of 2); 3 files differ from the retail file list: "
                                  "ZORBI6/MUSIC.MB, EXTRA.TXT, FMV/INTRO.PSS; volume ZORBI)");
  // Two dumps share the serial, so the text adds the version of the one it measures against. With
  // a single dump the version is left out, as in the records made by hand below.
  EXPECT_EQ(ClassifyDisc(id), "modified NTSC-U image (not a known retail dump; 2,048 bytes smaller than SLUS-20000 "
                              "v2.00's dump)");
}

TEST_F(DiscIdentityTest, AnUnknownProgramOfAKnownSerial) {
  std::string image;
  const std::string path = Write(NtscUDisc(), &image);
  // The dump has exactly the size of the image, but the registered program hash is not the disc's.
  // The program is judged before the size, so the result is Unknown and not RetailSize.
  Register(Kessin({GameDump(102, "SLUS-20000", image.size(), 1, std::string(40, 'a'), "1.00")},
                  {{"SLUS-20000", std::string(64, 'e')}}));
  DiscIdentity id;
  std::string error;
  ASSERT_TRUE(IdentifyDisc(path, &id, &error));
  EXPECT_EQ(id.verdict, V::Unknown);
  EXPECT_TRUE(id.has_dumps);
  // The serial has a dump, so the notice can name the game and say what is different. Without one
  // it speaks of a version that the launcher does not know.
  EXPECT_EQ(id.player_notice,
            "This disc of Zorbi Velkorn (SLUS-20000, NTSC-U) does not carry the original release's program "
            "(SLUS_200.00): it may not play as expected.");
  EXPECT_EQ(DescribeDisc(id),
            "unknown but plausible NTSC-U image SLUS-20000 (its program is not a known retail executable; volume ZORBI)");
}

TEST_F(DiscIdentityTest, StoppedByTheProgressFunction) {
  std::string image;
  const std::string path = WriteKnownNtscU(NtscUDisc(), &image);
  DiscIdentity id;
  std::string error;
  int calls = 0;
  // Returning false from the progress function asks for a stop. It is honoured at the first call,
  // so the counter stays at 1, and the record ends as refused although the disc itself is a known
  // one.
  EXPECT_FALSE(IdentifyDiscFully(path, &id, &error, [&](uint64_t, uint64_t, const std::string&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(error, "The check was stopped.");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(id.verdict, V::Refused);
  EXPECT_FALSE(id.playable);

  // Stopped in the file check (the image hash passes).
  std::string changed = image;
  // The byte has to differ, because an image whose hash matches the dump ends as Retail before the
  // file check is reached.
  changed[changed.find(std::string(5000, 'v')) + 1] = 'w';
  const std::string changed_path = dir_ / "changed.iso";
  ASSERT_TRUE(qr::fixtures::WriteBytes(changed_path, changed));
  std::vector<std::string> texts;
  EXPECT_FALSE(IdentifyDiscFully(changed_path, &id, &error, [&](uint64_t, uint64_t, const std::string& text) {
    texts.push_back(text);
    // The text is empty during the image hash and set during the file check. Returning
    // text.empty() therefore lets the first phase run through and stops at the first report of the
    // second.
    return text.empty();
  }));
  EXPECT_EQ(error, "The check was stopped.");
  ASSERT_FALSE(texts.empty());
  EXPECT_FALSE(texts.back().empty());
}

// Checks the choice among lists that fit a disc to different degrees, including a tie, the filter
// for retail lists and an executable that no list names.
TEST_F(DiscIdentityTest, PickManifestScoresPathAndSize) {
  const std::vector<DiscFile> disc = {{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 3}};
  // Registers a list straight through AddRetailManifest, without JSON. The order of the calls
  // below matters, since it settles a tie.
  auto list = [](const std::string& id, std::vector<std::pair<std::string, uint64_t>> files, bool retail,
                 const char* exe = "GAME.ELF") {
    RetailManifest m;
    m.id = id;
    m.executable = exe;
    m.retail = retail;
    for (auto& [path, bytes] : files) m.files.push_back({path, bytes, std::string(64, '0'), false});
    AddRetailManifest(m);
  };
  list("one", {{"A", 1}, {"B", 9}}, true);         // score 2
  list("two", {{"A", 1}, {"B", 2}}, false);        // score 3
  list("three", {{"B", 2}, {"C", 3}, {"X", 1}}, true);  // score 3, later
  // This list fits all three files of the disc but names another executable, so it must not be
  // picked for GAME.ELF.
  list("other", {{"A", 1}, {"B", 2}, {"C", 3}}, true, "OTHER.ELF");
  // "two" and "three" each have two files that agree in path and size, and the one registered
  // first wins. With the flag set only retail lists count, which drops "two".
  EXPECT_EQ(PickManifest(disc, "GAME.ELF", false)->id, "two");
  EXPECT_EQ(PickManifest(disc, "GAME.ELF", true)->id, "three");
  EXPECT_EQ(PickManifest(disc, "NONE.ELF", false), nullptr);
}

TEST(DiscSerialTest, SerialRules) {
  EXPECT_TRUE(LooksLikeSerial("SLUS_200.00"));
  EXPECT_TRUE(LooksLikeSerial("slus_200.00"));
  // Each string breaks the form at one place: a digit too few, a dash for the underscore, a digit
  // among the letters, a letter among the digits, an underscore for the dot, and nothing at all.
  for (const char* no : {"SLUS_200.0", "SLUS-200.00", "SLU1_200.00", "SLUS_2A0.00", "SLUS_200_00", ""})
    EXPECT_FALSE(LooksLikeSerial(no)) << no;
  // The letters become upper case, the underscore a dash, and the dot is dropped: sles_500.00
  // gives SLES-50000.
  EXPECT_EQ(SerialOf("sles_500.00"), "SLES-50000");
  EXPECT_EQ(SerialOf("GAME.ELF"), "");
  // The region follows from the first four letters in either case; what comes after them need not
  // be a full serial, as "SCUS" and "sced-1" show.
  const std::pair<const char*, DiscRegion> regions[] = {
      {"SLES-50000", DiscRegion::Pal},   {"sced-1", DiscRegion::Pal},    {"SLUS-20000", DiscRegion::NtscU},
      {"SCUS", DiscRegion::NtscU},       {"SLAJ-1", DiscRegion::NtscJ},  {"SLPM-60000", DiscRegion::NtscJ},
      {"SLX", DiscRegion::Unknown},      {"", DiscRegion::Unknown},      {"ABCD-12345", DiscRegion::Unknown}};
  for (const auto& [serial, region] : regions) EXPECT_EQ(RegionOfSerial(serial), region) << serial;
  // A number outside the enumeration still gives a usable text instead of a null pointer, and an
  // unknown verdict is worded as the strictest one, "refused".
  EXPECT_STREQ(RegionName(DiscRegion(7)), "unknown region");
  EXPECT_STREQ(VerdictName(V(9)), "refused");
  EXPECT_STREQ(VerdictName(V::RetailSize), "retail-size");
}

TEST(DiscDescribeTest, JoinNamedAndThousands) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
  auto first = [&](size_t n) { return std::vector<std::string>(names.begin(), names.begin() + n); };
  // The second argument is the largest number of names shown and the third joins the last two.
  // Five names with a limit of 4 give the first four and ", ...", without the joining word.
  EXPECT_EQ(JoinNamed(first(1), 4, " and "), "A");
  EXPECT_EQ(JoinNamed(first(2), 4, " and "), "A and B");
  EXPECT_EQ(JoinNamed(first(3), 4, " and "), "A, B and C");
  EXPECT_EQ(JoinNamed(first(5), 4, " and "), "A, B, C, D, ...");
  EXPECT_EQ(JoinNamed({}, 4, " and "), "");
  // The values sit at the edges of the grouping: 100 and 999 must get no leading comma, 1000 gets
  // the first one, and UINT64_MAX fills all twenty digits.
  const std::pair<uint64_t, const char*> numbers[] = {
      {0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
      {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const auto& [n, text] : numbers) EXPECT_EQ(Thousands(n), text);
}

TEST(DiscDescribeTest, RecordsOfEachVerdict) {
  // The records are filled by hand, which reaches combinations without building a disc for them.
  // Fields that are not set keep their defaults, so the region here reads "unknown region".
  DiscIdentity unknown;
  unknown.verdict = V::Unknown;
  unknown.executable = "GAME.ELF";
  EXPECT_EQ(DescribeDisc(unknown),
            "unknown but plausible unknown region image GAME.ELF (no retail dump of this program is known; volume unnamed)");
  EXPECT_EQ(ClassifyDisc(unknown), "unknown but plausible");

  DiscIdentity odd;
  // A verdict outside the enumeration is described like a refusal. No file is missing in this
  // record, so only the volume stands in the brackets.
  odd.verdict = V(42);
  odd.region = DiscRegion::Pal;
  odd.serial = "SLES-50000";
  EXPECT_EQ(DescribeDisc(odd), "refused PAL image SLES-50000 (volume unnamed)");
  EXPECT_EQ(ClassifyDisc(odd), "refused");

  DiscIdentity modified;
  modified.verdict = V::Modified;
  modified.region = DiscRegion::NtscU;
  modified.serial = "SLUS-20000";
  modified.volume_id = "ZORBI";
  modified.dump_count = 1;
  modified.dump_version = "1.00";
  modified.image_bytes = 5000;
  modified.dump_bytes = 2000;
  // The list counts as checked and the three difference lists are empty, which is what gives
  // "every file matches". The size text comes from 5,000 against 2,000 bytes, a difference of
  // 3,000.
  modified.list_checked = true;
  EXPECT_EQ(DescribeDisc(modified),
            "modified NTSC-U image SLUS-20000 (not the retail dump: 5,000 bytes vs 2,000; every file matches the "
            "retail file list; volume ZORBI)");
  EXPECT_EQ(ClassifyDisc(modified),
            "modified NTSC-U image (not a known retail dump; 3,000 bytes larger than SLUS-20000's dump)");
  // One differing, two extra and one missing file make 4. The names run through the lists in that
  // order and stop after three, so D is hidden behind ", ...".
  modified.differing_files = {"A"};
  modified.extra_files = {"B", "C"};
  modified.missing_files = {"D"};
  EXPECT_NE(DescribeDisc(modified).find("; 4 files differ from the retail file list: A, B, C, ...; volume ZORBI)"),
            std::string::npos);
}

}  // namespace
}  // namespace orvo::app
