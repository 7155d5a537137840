/*
 * Exercises the disc-table code from the bottom up: text normalisation, finding out a table's
 * kind, parsing file lists and known dumps, then registering tables from strings, from files and
 * from built-in texts. The parsers fill an object the caller owns, while registration puts records
 * into process-wide lists that the tests read back through RetailManifests, KnownDumps and
 * KnownPrograms. Because those lists and the region-map reader are shared state, the tests that
 * parse or register run under a fixture that resets them. Small helpers assemble JSON around one
 * deliberately odd value, and the expected error texts are compared in full, so rewording a
 * message means changing it here too.
 */
#include "engine/app/host/disc_tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/app/host/fake_disc_tables.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tools/discs/builtin_tables.h"

namespace orvo::app {
namespace {

using qr::fixtures::TempDir;

using qr::fixtures::kFakeKessin;
using qr::fixtures::kFakeNtscUFiles;
using qr::fixtures::kFakePalFiles;

// Digests are judged by length in these tests, 64 characters for a SHA-256 and 40 for a SHA-1, so
// a repeated letter serves as a well-formed value.
const std::string kDigest64(64, 'a');
const std::string kSha1(40, 'f');

// The registries are process-wide: every test starts from empty ones and no region-map reader.
class DiscTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Runs even when a failed ASSERT ends the test early, so half-registered state does not reach
  // whatever runs next in the process.
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearRetailManifests();
    // This empties the known programs as well as the dumps, which is why they have no clear call
    // of their own.
    ClearKnownDumps();
    // A default-made reader holds no callbacks; registering a region map in this state is refused
    // with "this program reads no region maps".
    SetRegionMapReader(RegionMapReader{});
  }
};

// The body is spliced in as raw JSON members, so it must not start with a comma. The id and
// executable are already valid, which leaves the files array as the reason a case fails.
std::string FileList(const std::string& body) {
  return "{\"kind\": \"files\", \"id\": \"x\", \"executable\": \"A.ELF\", " + body + "}";
}

// The size goes in without quotes so that a caller can pass 2.9, -1 or a quoted "1". Path and
// digest are quoted but not escaped, so a backslash or quote in them would change the JSON.
std::string FileEntry(const std::string& path, const std::string& bytes, const std::string& sha) {
  return "{\"path\": \"" + path + "\", \"bytes\": " + bytes + ", \"sha256\": \"" + sha + "\"}";
}

// Takes raw array contents, so several dumps can be passed joined by commas, or a stray value such
// as 5 after a good one.
std::string Dumps(const std::string& dump) {
  return "{\"kind\": \"kessin\", \"dumps\": [" + dump + "]}";
}

// As in FileEntry, id and size are raw JSON while the rest is quoted: an id of "x" needs its own
// quotes from the caller.
std::string Dump(const std::string& id, const std::string& serial, const std::string& bytes,
                 const std::string& crc, const std::string& sha1) {
  return "{\"id\": " + id + ", \"serial\": \"" + serial + "\", \"bytes\": " + bytes +
         ", \"crc32\": \"" + crc + "\", \"sha1\": \"" + sha1 + "\"}";
}

TEST(DiscNormalisationTest, Rules) {
  struct Region {
    const char* word;
    DiscRegion region;
  } regions[] = {{"PAL", DiscRegion::Pal},     {"pal", DiscRegion::Pal},
                 {"NTSC-U", DiscRegion::NtscU}, {"ntsc_u", DiscRegion::NtscU},
                 {"ntsc_j", DiscRegion::NtscJ}, {"NTSC-J", DiscRegion::NtscJ},
                 {"Europe", DiscRegion::Unknown}, {"", DiscRegion::Unknown}};
  // Case is ignored and an underscore counts as a hyphen, so ntsc_u and NTSC-U give the same
  // region. A word outside the known names, "Europe" included, gives Unknown rather than an error.
  for (const auto& r : regions) EXPECT_EQ(RegionFromName(r.word), r.region) << r.word;

  struct Text {
    const char* in;
    const char* out;
  } serials[] = {{"slus_200.00", "SLUS-20000"},   {"SLUS 20000", "SLUS-20000"},
                 {"sles-50000", "SLES-50000"},    {"SLUS-20000", "SLUS-20000"},
                 {"slus-20000x1", "SLUS-20000X1"}, {"abcd12345e6", "ABCD12345E6"},
                 {"SLU-20000", "SLU-20000"},      {"", ""},
                 {"SLUS2000", "SLUS2000"}};
  // When dropping the separators leaves exactly four letters and five digits, the serial is
  // rebuilt with one hyphen: slus_200.00 becomes SLUS20000, then SLUS-20000. Anything else is only
  // upper-cased and keeps its own punctuation, so SLU-20000 keeps its hyphen and ABCD12345E6 gains
  // none.
  for (const auto& s : serials) EXPECT_EQ(NormalSerial(s.in), s.out) << s.in;

  // The first case goes through most of the rules: the outer blanks go, ";1" is cut, backslashes
  // become slashes, the leading slash is dropped and the rest is upper-cased, leaving
  // ZORBI6/ZORBI.BH. Only the cdrom0: device is removed, in either case; cdrom1: stays as part of
  // the path. A path made of nothing but separators ends up empty.
  Text paths[] = {{"  \\ZORBI6\\ZORBI.BH;1  ", "ZORBI6/ZORBI.BH"},
                  {"cdrom0:\\SLUS_200.00;1", "SLUS_200.00"},
                  {"CDROM0:/a/b", "A/B"},
                  {"cdrom1:\\A", "CDROM1:/A"},
                  {"///zorbi6/music.mh", "ZORBI6/MUSIC.MH"},
                  {"FMV/INTRO.PSS;1;2", "FMV/INTRO.PSS"},
                  {"", ""},
                  {"\\\\", ""}};
  for (const auto& p : paths) EXPECT_EQ(DiscPath(p.in), p.out) << p.in;

  // All six ASCII white-space characters are trimmed at the ends, while the blank between "ab" and
  // "c" stays.
  EXPECT_EQ(Trim(" \t\r\n\v\fab c \n"), "ab c");
  // The cut is at the first semicolon, not the last, so "A;1;2" does not become "A;1".
  EXPECT_EQ(StripVersion("A;1;2"), "A");
  EXPECT_EQ(StripVersion("A"), "A");
  // Only ASCII letters change; the byte 0xE9 must come through as it is, whatever the locale.
  EXPECT_EQ(Upper("aZ9;\xe9"), "AZ9;\xe9");
}

TEST(DiscTableKindTest, QuickScanAndFullParse) {
  // 600 blanks push the kind key past the 512 bytes that the quick scan looks at.
  const std::string pad(600, ' ');
  struct Case {
    std::string text;
    std::string kind;
  } cases[] = {
      {"{\"kind\" :\r\n \"kessin\", \"dumps\": 7", "kessin"},  // the quick scan does not parse
      {"{\"x\": [1], \"kind\": \"region-map\"}", "region-map"},
      {"{" + pad + "\"kind\": \"kessin\"}", "kessin"},         // beyond 512 bytes: full parse
      {"{\"files\": []}", "files"},
      {"{\"files\": {}}", ""},
      {"{\"kind\": \"fi\\u006ces\"}", "files"},                  // a backslash: the parse decides
      {"{\"kind\": 5, \"files\": []}", "files"},
      {"{\"kind\": \"\", \"files\": []}", ""},                  // quick scan finds the empty kind
      {"[1, 2]", ""},
      {"not json", ""},
      {"", ""},
      {"{\"kind\" 1}", ""},                                     // no colon; the parse fails
      {"{\"kind\": \"" + std::string(600, 'k') + "\"}", std::string(600, 'k')},
  };
  // A text with no usable kind still counts as "files" if it has a files array; an object under
  // that key is not enough. A numeric kind is passed over in favour of that array, but an empty
  // string found by the quick scan is final. The message is cut to 60 characters because some
  // texts run past 600.
  for (const auto& c : cases) EXPECT_EQ(DiscTableKind(c.text), c.kind) << c.text.substr(0, 60);
}

TEST_F(DiscTablesTest, ParsesAFileList) {
  RetailManifest m;
  // Seeded so that the check after the call shows a successful parse does not write to the error
  // text.
  std::string error = "unchanged";
  ASSERT_TRUE(ParseRetailManifest(kFakeNtscUFiles, &m, &error));
  EXPECT_EQ(error, "unchanged");
  EXPECT_EQ(m.id, "ntsc-u");
  EXPECT_EQ(m.title, "Zorbi Velkorn (test)");
  EXPECT_EQ(m.region, DiscRegion::NtscU);
  EXPECT_EQ(m.serial, "SLUS-20000");
  EXPECT_EQ(m.executable, "SLUS_200.00");
  EXPECT_EQ(m.volume_id, "ZORBI");
  EXPECT_EQ(m.entry, 0x00100008u);
  EXPECT_TRUE(m.retail);
  EXPECT_EQ(m.provenance, "invented for tests");
  // A fatal check, since the indexing below would read past the end of a shorter vector.
  ASSERT_EQ(m.files.size(), 7u);
  EXPECT_EQ(m.files[2].path, "ZORBI6/ZORBI.BH");
  EXPECT_EQ(m.files[2].bytes, 5000u);
  EXPECT_EQ(m.files[2].sha256, std::string(62, '3') + "aa");
  EXPECT_TRUE(m.files[2].core);
  EXPECT_EQ(m.files[4].path, "ZORBI6/MUSIC.MH");
  EXPECT_FALSE(m.files[6].core);

  RetailManifest pal;
  // The error pointer is optional; a null one must be accepted.
  ASSERT_TRUE(ParseRetailManifest(kFakePalFiles, &pal, nullptr));
  EXPECT_FALSE(pal.retail);
  EXPECT_EQ(pal.entry, 0u);
  EXPECT_EQ(pal.region, DiscRegion::Pal);
  // The number form of the entry, and a truncated fractional size.
  RetailManifest n;
  ASSERT_TRUE(ParseRetailManifest(
      FileList("\"elf\": {\"entry\": 1048584}, \"files\": [" + FileEntry("A", "2.9", kDigest64) + "]"), &n,
      nullptr));
  // 1048584 is 0x100008, the same entry value that the first list yields.
  EXPECT_EQ(n.entry, 1048584u);
  EXPECT_EQ(n.files[0].bytes, 2u);
}

TEST_F(DiscTablesTest, FileListErrors) {
  // A valid entry placed ahead of a bad one shows that a single bad file rejects the whole list.
  const std::string good = FileEntry("A", "1", kDigest64);
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{", "the file list does not read: a string was expected at byte 1"},
      {"[]", "the file list is not one JSON object"},
      {"{\"kind\": \"kessin\", \"dumps\": []}", "the file list is a table of another kind (kessin)"},
      {"{\"id\": \"x\", \"files\": [" + good + "]}",
       "the file list needs an id, an executable and a non-empty files array"},
      {"{\"executable\": \"A\", \"files\": [" + good + "]}",
       "the file list needs an id, an executable and a non-empty files array"},
      {FileList("\"files\": []"), "the file list needs an id, an executable and a non-empty files array"},
      {FileList("\"files\": {}"), "the file list needs an id, an executable and a non-empty files array"},
      {FileList("\"files\": [" + good + ", " + FileEntry("B", "-1", kDigest64) + "]"),
       "a file of the file list has no path, size or sha256"},
      {FileList("\"files\": [" + FileEntry("B", "\"1\"", kDigest64) + "]"),
       "a file of the file list has no path, size or sha256"},
      {FileList("\"files\": [" + FileEntry(" ;1 ", "1", kDigest64) + "]"),
       "a file of the file list has no path, size or sha256"},
      {FileList("\"files\": [" + FileEntry("B", "1", std::string(63, 'a')) + "]"),
       "a file of the file list has no path, size or sha256"},
      {FileList("\"files\": [{\"path\": \"B\", \"sha256\": \"" + kDigest64 + "\"}]"),
       "a file of the file list has no path, size or sha256"},
      {FileList("\"files\": [7]"), "a file of the file list has no path, size or sha256"},
  };
  // Byte positions in the messages count from zero: in "{" the brace is byte 0 and the missing key
  // is reported at byte 1. The path " ;1 " is refused because it normalises to an empty string.
  for (const auto& c : cases) {
    RetailManifest m;
    m.id = "untouched";
    std::string error;
    EXPECT_FALSE(ParseRetailManifest(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // On failure the caller's manifest must keep its old contents, so callers may pass one already
    // in use.
    EXPECT_EQ(m.id, "untouched");
  }
  // Any characters count for the digest's length.
  RetailManifest m;
  EXPECT_TRUE(ParseRetailManifest(FileList("\"files\": [" + FileEntry("B", "1", std::string(64, 'z')) + "]"),
                                  &m, nullptr));
}

TEST_F(DiscTablesTest, ParsesKnownDumps) {
  std::vector<KnownDump> dumps;
  ASSERT_TRUE(ParseKnownDumps(kFakeKessin, &dumps, nullptr));
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0].id, 101u);
  EXPECT_EQ(dumps[0].url, "https://example.invalid/101");
  EXPECT_EQ(dumps[0].serial, "SLES-50000");
  EXPECT_EQ(dumps[0].region, DiscRegion::Pal);
  EXPECT_EQ(dumps[0].region_words, "Europe");
  EXPECT_EQ(dumps[0].version, "1.00");
  EXPECT_EQ(dumps[0].sectors, 1000u);
  // Consistent with the sector count: 1000 sectors of 2048 bytes make 2048000.
  EXPECT_EQ(dumps[0].bytes, 2048000u);
  EXPECT_EQ(dumps[0].crc32, 0xDEADBEEFu);
  EXPECT_EQ(dumps[0].md5, "abcdef");
  EXPECT_EQ(dumps[0].sha1, std::string(40, 'a'));
  EXPECT_TRUE(dumps[0].game);
  EXPECT_EQ(dumps[1].id, 102u);  // numeric text
  EXPECT_EQ(dumps[1].serial, "SLUS-20000");
  EXPECT_EQ(dumps[1].region, DiscRegion::NtscU);  // "ntsc-u" is upper-cased to NTSC-U
  EXPECT_EQ(dumps[1].crc32, 0x0BADF00Du);
  EXPECT_FALSE(dumps[2].game);
  EXPECT_EQ(dumps[2].why, "a demo disc");
}

TEST_F(DiscTablesTest, KnownDumpErrors) {
  const std::string need =
      "the table of known dumps needs \"kind\": \"kessin\" and a non-empty dumps array";
  // The text in the brackets is the serial as written in the table, so slus_2000 is reported
  // unnormalised. It is empty when the entry is not an object, as with the bare 5.
  const std::string bad = "a dump of the table has no id, serial, size, crc32 or sha1 (";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"kind\": }", "the table of known dumps does not read: a bad number at byte 9"},
      {"[]", need},
      {"{\"kind\": \"files\", \"dumps\": [1]}", need},
      {"{\"kind\": \"kessin\"}", need},
      {"{\"kind\": \"kessin\", \"dumps\": []}", need},
      {"{\"kind\": \"kessin\", \"dumps\": {}}", need},
      {Dumps(Dump("0", "SLUS-20000", "1", "00000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("\"x\"", "SLUS-20000", "1", "00000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("4294967297", "SLUS-20000", "1", "00000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "slus_2000", "1", "00000000", kSha1)), bad + "slus_2000)"},
      {Dumps(Dump("1", "SLUS-20000", "0", "00000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "0000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "000000000", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "0000000g", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "0x123456", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "-1234567", kSha1)), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "00000000", std::string(39, 'f'))), bad + "SLUS-20000)"},
      {Dumps(Dump("1", "SLUS-20000", "1", "00000000", kSha1) + ", 5"), bad + ")"},
  };
  // The id 4294967297 is 2^32 + 1, which would wrap to a valid-looking 1 if it were narrowed to 32
  // bits before the check. The checksum must be exactly eight hex digits: 0x123456 and -1234567
  // have the right length and would pass a strtoul-style conversion, so each character has to be
  // checked.
  for (const auto& c : cases) {
    // Two blank records go in, so a count of two afterwards shows the output was neither cleared
    // nor appended to.
    std::vector<KnownDump> dumps(2);
    std::string error;
    EXPECT_FALSE(ParseKnownDumps(c.text, &dumps, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(dumps.size(), 2u) << "left alone on failure";
  }
  std::vector<KnownDump> dumps;
  ASSERT_TRUE(ParseKnownDumps(Dumps(Dump("1", "SLUS-20000", "1", "aBcDeF01", kSha1)), &dumps, nullptr));
  // Hex digits are read in either case, even mixed.
  EXPECT_EQ(dumps[0].crc32, 0xABCDEF01u);
}

TEST_F(DiscTablesTest, RegistersByKindAndReplacesInPlace) {
  std::string error;
  ASSERT_TRUE(RegisterDiscTable(kFakeNtscUFiles, &error)) << error;
  ASSERT_TRUE(RegisterDiscTable(kFakePalFiles, &error)) << error;
  // The same id again replaces the first list in place, files included.
  ASSERT_TRUE(RegisterDiscTable("{\"id\": \"ntsc-u\", \"executable\": \"A.ELF\", \"files\": [" +
                                    FileEntry("ONLY", "3", kDigest64) + "]}",
                                &error))
      << error;
  // The replacement text has no kind and is taken as a file list because of its files array.
  // Matching is by id, so the count stays at two and ntsc-u keeps its place ahead of pal.
  ASSERT_EQ(RetailManifests().size(), 2u);
  EXPECT_EQ(RetailManifests()[0].id, "ntsc-u");
  EXPECT_EQ(RetailManifests()[0].executable, "A.ELF");
  // The earlier seven files are gone rather than merged with the new one.
  ASSERT_EQ(RetailManifests()[0].files.size(), 1u);
  EXPECT_EQ(RetailManifests()[0].files[0].path, "ONLY");
  EXPECT_EQ(RetailManifests()[1].id, "pal");

  ASSERT_TRUE(RegisterDiscTable(kFakeKessin, &error)) << error;
  // One table of this kind feeds two lists, dumps and programs.
  ASSERT_EQ(KnownDumps().size(), 3u);
  ASSERT_EQ(KnownPrograms().size(), 2u);
  EXPECT_EQ(KnownPrograms()[0].executable, "SLES_500.00");
  EXPECT_EQ(KnownPrograms()[0].sha256, std::string(64, 'd'));
  EXPECT_EQ(KnownPrograms()[0].source, "tests");
  EXPECT_EQ(KnownPrograms()[1].serial, "SLUS-20000");
  EXPECT_EQ(KnownPrograms()[1].bytes, 9000u);
  // Dump 102 again replaces in place; 104 is appended.
  const std::string more = "{\"kind\": \"kessin\", \"dumps\": [" +
                           Dump("104", "SLPM-60000", "7", "00000001", kSha1) + ", " +
                           Dump("102", "SLUS-20000", "9", "00000002", kSha1) + "]}";
  // The new table names 104 before 102, yet 102 keeps index 1 and 104 lands at index 3, after the
  // three dumps already there.
  ASSERT_TRUE(RegisterDiscTable(more, &error)) << error;
  ASSERT_EQ(KnownDumps().size(), 4u);
  EXPECT_EQ(KnownDumps()[1].id, 102u);
  EXPECT_EQ(KnownDumps()[1].bytes, 9u);
  // The whole record is replaced: the new entry gives no url, so none is carried over from the old
  // one.
  EXPECT_EQ(KnownDumps()[1].url, "");
  EXPECT_EQ(KnownDumps()[3].id, 104u);
  // A table without programs leaves the registered programs alone.
  EXPECT_EQ(KnownPrograms().size(), 2u);

  ClearKnownDumps();
  EXPECT_TRUE(KnownDumps().empty());
  EXPECT_TRUE(KnownPrograms().empty());
  ClearRetailManifests();
  EXPECT_TRUE(RetailManifests().empty());
}

TEST_F(DiscTablesTest, FailingTablesRegisterNothing) {
  // A valid dump accompanies each bad programs value, so the empty lists checked below prove that
  // nothing is stored until the programs have been read too.
  const std::string dump = Dump("1", "SLUS-20000", "1", "00000000", kSha1);
  const std::string program = "{\"serial\": \"SLUS-20000\", \"sha256\": \"" + kDigest64 + "\"}";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"kind\": \"kessin\", \"dumps\": [" + dump + "], \"programs\": [" + program + ", " + program +
           ", {\"serial\": \"SLUS-20000\", \"executable\": \"third.elf\"}]}",
       "a program of the table has no serial or sha256 (third.elf)"},
      {"{\"kind\": \"kessin\", \"dumps\": [" + dump + "], \"programs\": [{\"serial\": \"SLUS\", \"sha256\": \"" +
           kDigest64 + "\"}]}",
       "a program of the table has no serial or sha256 ()"},
      {"{\"kind\": \"kessin\", \"dumps\": [" + dump + "], \"programs\": {}}",
       "the table's programs is not an array"},
      {"{\"kind\": \"kessin\", \"dumps\": []}",
       "the table of known dumps needs \"kind\": \"kessin\" and a non-empty dumps array"},
      {"{\"kind\": \"files\", \"id\": \"\"}",
       "the file list needs an id, an executable and a non-empty files array"},
      {"{\"kind\": \"savestate\"}", "a disc table of another kind (savestate)"},
      {"{\"dumps\": []}", "not a disc table"},
      {"", "not a disc table"},
      {"{\"kind\": \"region-map\", \"serial\": \"SLUS-20000\"}",
       "a region map, but this program reads no region maps"},
  };
  // A program's error names its executable, or nothing if it has none. A dumps array without a
  // kind is not recognised, unlike a files array. The region-map case relies on the fixture having
  // left the reader empty.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(RegisterDiscTable(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(KnownDumps().empty());
    EXPECT_TRUE(KnownPrograms().empty());
    EXPECT_TRUE(RetailManifests().empty());
    // Each failing path must also cope with a null error pointer.
    EXPECT_FALSE(RegisterDiscTable(c.text, nullptr));
  }
}

// Stands in for the region-map reader: keeps texts with "serial" near the top.
std::vector<std::string> g_kept;
// The prefix records which of the two callbacks was used, as both store into the same vector.
bool KeepCopy(const std::string& text) {
  if (text.find("\"serial\"") == std::string::npos) return false;
  g_kept.push_back("copy:" + text);
  return true;
}
// The counterpart for built-in texts, which arrive as plain C strings. Returning false is how a
// reader reports a missing serial.
bool KeepInPlace(const char* text) {
  if (!std::strstr(text, "\"serial\"")) return false;
  g_kept.push_back(std::string("place:") + text);
  return true;
}

TEST_F(DiscTablesTest, RegionMapsGoToTheRegionMapReader) {
  // The fixture does not clear this vector, so a test that counts its entries must empty it first.
  g_kept.clear();
  SetRegionMapReader(RegionMapReader{KeepInPlace, KeepCopy});
  std::string error;
  EXPECT_TRUE(RegisterDiscTable("{\"kind\": \"region-map\", \"serial\": \"SLUS-20000\"}", &error));
  // The reader's false turns into the error text checked next, and the refused map is not kept.
  EXPECT_FALSE(RegisterDiscTable("{\"kind\": \"region-map\"}", &error));
  EXPECT_EQ(error, "a region map with no serial");
  ASSERT_EQ(g_kept.size(), 1u);
  // RegisterDiscTable takes the copying callback, not the in-place one.
  EXPECT_EQ(g_kept[0].substr(0, 5), "copy:");
}


TEST_F(DiscTablesTest, LoadsTablesFromFiles) {
  TempDir dir;
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "list.json"), kFakeNtscUFiles));
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "dumps.json"), kFakeKessin));
  // Written to tell an empty file, which opens but does not parse, from one that cannot be read.
  ASSERT_TRUE(qr::fixtures::WriteBytes((dir / "empty.json"), ""));
  std::string error;
  RetailManifest m;
  ASSERT_TRUE(LoadRetailManifest((dir / "list.json"), &m, &error)) << error;
  EXPECT_EQ(m.files.size(), 7u);
  std::vector<KnownDump> dumps;
  ASSERT_TRUE(LoadKnownDumps((dir / "dumps.json"), &dumps, &error)) << error;
  EXPECT_EQ(dumps.size(), 3u);
  // Unlike the two loaders above, whose results land in the caller's objects, this one detects the
  // kind and registers, so its effect shows in the shared lists.
  ASSERT_TRUE(LoadDiscTable((dir / "dumps.json"), &error)) << error;
  EXPECT_EQ(KnownPrograms().size(), 2u);

  const std::string missing = (dir / "missing.json");
  EXPECT_FALSE(LoadDiscTable(missing, &error));
  EXPECT_EQ(error, "cannot read " + missing + ": No such file or directory");
  EXPECT_FALSE(LoadRetailManifest(missing, &m, &error));
  EXPECT_EQ(error, "cannot read " + missing + ": No such file or directory");
  EXPECT_FALSE(LoadKnownDumps(missing, &dumps, &error));
  EXPECT_EQ(error, "cannot read " + missing + ": No such file or directory");
  // A directory exists, so it gets its own reason instead of the system's error text.
  EXPECT_FALSE(LoadDiscTable(dir.path(), &error));
  EXPECT_EQ(error, "cannot read " + dir.path() + ": not a regular file");
  // An empty but readable file reaches the parser.
  EXPECT_FALSE(LoadRetailManifest((dir / "empty.json"), &m, &error));
  EXPECT_EQ(error, "the file list does not read: a value was expected at byte 0");
  EXPECT_FALSE(LoadDiscTable((dir / "empty.json"), &error));
  // The same empty file gives a different message here, because the kind is looked up first and
  // none is found, so no parser is chosen.
  EXPECT_EQ(error, "not a disc table");
}

TEST_F(DiscTablesTest, BuiltInTextsRegisterInOrderAndReportFailures) {
  g_kept.clear();
  SetRegionMapReader(RegionMapReader{KeepInPlace, KeepCopy});
  // The array ends with a null pointer instead of carrying a length. The two bad texts come last,
  // after one valid text of each kind.
  const char* const texts[] = {kFakeNtscUFiles,
                               kFakePalFiles,
                               kFakeKessin,
                               "{\"kind\": \"region-map\", \"serial\": \"SLUS-20000\"}",
                               "{\"kind\": \"region-map\"}",
                               "{\"kind\": \"files\", \"id\": 1}",
                               nullptr};
  ::testing::internal::CaptureStderr();
  qr::disc::RegisterTableTexts(texts);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Both failures are reported, so the first does not stop the loop. A region map refused by its
  // reader has a message of its own, while a file list that fails gets the parser's error appended
  // to a common prefix.
  EXPECT_EQ(err,
            "[quillrun] disc: a built-in region map has no serial\n"
            "[quillrun] disc: a built-in disc table does not read: the file list needs an id, an "
            "executable and a non-empty files array\n");
  ASSERT_EQ(RetailManifests().size(), 2u);
  EXPECT_EQ(RetailManifests()[0].id, "ntsc-u");
  EXPECT_EQ(RetailManifests()[1].id, "pal");
  EXPECT_EQ(KnownDumps().size(), 3u);
  EXPECT_EQ(KnownPrograms().size(), 2u);
  ASSERT_EQ(g_kept.size(), 1u);
  // Built-in texts go through the in-place callback.
  EXPECT_EQ(g_kept[0].substr(0, 6), "place:");

  // Registering the same texts again leaves exactly one registration's records.
  ::testing::internal::CaptureStderr();
  // The bad texts write their messages again, so stderr is captured a second time to keep them out
  // of the test output.
  qr::disc::RegisterTableTexts(texts);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(RetailManifests().size(), 2u);
  EXPECT_EQ(KnownDumps().size(), 3u);
  // Programs are replaced as well, not appended; otherwise this would be four.
  EXPECT_EQ(KnownPrograms().size(), 2u);
}

// The shipped built-in tables: every one reads, and the once-flag makes a second call a no-op.
TEST_F(DiscTablesTest, ShippedBuiltInTablesReadCleanly) {
  // Must come before registration, so that any region map among the built-in tables has a reader
  // to go to.
  SetRegionMapReader(RegionMapReader{KeepInPlace, KeepCopy});
  ::testing::internal::CaptureStderr();
  qr::disc::RegisterBuiltInTables();
  // Later counts are compared with these instead of fixed numbers, so they need no change when a
  // table is added.
  const size_t lists = RetailManifests().size(), dumps = KnownDumps().size();
  qr::disc::RegisterBuiltInTables();
  // The capture spans both calls. A table that fails to read writes a line to stderr, so empty
  // output means none was refused.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(RetailManifests().size(), lists);
  EXPECT_EQ(KnownDumps().size(), dumps);
  size_t count = 0;
  // This array is also ended by a null pointer; the index goes into the message to identify a list
  // whose kind is not found.
  for (const char* const* t = qr::discs::kRetailLists; *t; ++t) {
    EXPECT_FALSE(DiscTableKind(*t).empty()) << count;
    ++count;
  }
  // An upper bound only: zero to four lists pass and a fifth fails.
  EXPECT_LE(count, 4u);
}

}  // namespace
}  // namespace orvo::app
