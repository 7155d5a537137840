// The change-set builders over fixture discs, their modified copies, crates and folders.
#include "modtool/import/changes.h"
#include "modtool/import/crate.h"

#include <gtest/gtest.h>

#include "modtool/formats/archive_index.h"
#include "modtool/formats/function_table.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::detail {
namespace {

using fixtures::ModDisc;
using fixtures::TempDir;
using testing::Put;

// Holds a disc description, the image written from it and the opened disc. The directory is
// declared first and so destroyed last, after the disc that was opened from a file inside it.
struct World {
  TempDir dir;
  ModDisc base;
  Disc disc;
  World() { Reopen(); }
  // Must be called again after a test changes base, because the open disc still reflects the image
  // written earlier. The checks are EXPECT because the constructor runs this, and ASSERT cannot be
  // used in a constructor.
  void Reopen() {
    EXPECT_TRUE(base.Write(dir / "disc.iso"));
    std::string error;
    EXPECT_TRUE(disc.Open(dir / "disc.iso", &error)) << error;
  }
  // Every call writes to the same path, so a second image in one test replaces the first.
  std::string Modified(const ModDisc& m) {
    const std::string path = dir / "modified.iso";
    EXPECT_TRUE(m.Write(path));
    return path;
  }
};

// Returns null when the set has no output for that path, which tests use to show that a file stays
// as it is. The match is exact, including case, and the pointer holds only until c.files changes.
const OutFile* FileOf(const ChangeSet& c, const std::string& path) {
  for (const auto& f : c.files)
    if (f.path == path) return &f;
  return nullptr;
}

std::string Bytes(const ByteSource& s) {
  std::string out(s.Size(), '\0');
  EXPECT_TRUE(s.Read(0, out.data(), out.size()));
  return out;
}

// An image written from the same description must leave the set empty. A stray output file,
// removal or archive flag here would mean that equal bytes were taken for a change.
TEST(ChangesFromImage, IdenticalImageChangesNothing) {
  World w;
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromImage(w.disc, w.Modified(w.base), &c, nullptr, &error)) << error;
  EXPECT_TRUE(c.files.empty());
  EXPECT_TRUE(c.warnings.empty());
  EXPECT_TRUE(c.removed.empty());
  EXPECT_FALSE(c.archive_changed);
}

TEST(ChangesFromImage, FormsByFileSize) {
  World w;
  ModDisc m = w.base;
  m.files["DATA/X.BIN"][10] ^= 1;                    // small: whole
  m.files["BIG/STREAM.DAT"][700000] ^= 1;            // large, one byte: ranges
  m.files["SOUND/NEW.WAV"] = "new";                  // not on the disc: added
  m.files.erase("SOUND/MUSIC.WAV");                  // missing: removed
  m.archive[2].bytes[5] ^= 1;                        // archive data only
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromImage(w.disc, w.Modified(m), &c, nullptr, &error)) << error;
  ASSERT_NE(FileOf(c, "DATA/X.BIN"), nullptr);
  EXPECT_EQ(FileOf(c, "DATA/X.BIN")->form, OutFile::Replace);
  const OutFile* big = FileOf(c, "BIG/STREAM.DAT");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->form, OutFile::Ranges);
  // The recipe describes the whole output file of 1,572,864 bytes, yet fewer than 8192 of them may
  // be carried as data for a single flipped byte.
  EXPECT_EQ(big->recipe.size, 1536u * 1024);
  EXPECT_LT(big->recipe.data_bytes, 8192u);
  ASSERT_NE(FileOf(c, "SOUND/NEW.WAV"), nullptr);
  EXPECT_EQ(FileOf(c, "SOUND/NEW.WAV")->form, OutFile::Add);
  // An added file has no counterpart on the disc, so there is no base to refer to.
  EXPECT_FALSE(FileOf(c, "SOUND/NEW.WAV")->base.has_value());
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BH"), nullptr);  // identical index adds nothing
  ASSERT_NE(FileOf(c, "ZORBI6/ZORBI.BD"), nullptr);
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BD")->form, OutFile::Ranges);
  EXPECT_TRUE(c.archive_changed);
  // The missing file appears in this list and in one warning.
  EXPECT_EQ(c.removed, std::vector<std::string>{"SOUND/MUSIC.WAV"});
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0],
            "1 file(s) of your disc are not on the modified image (SOUND/MUSIC.WAV): a mod cannot "
            "remove a file, so the game keeps your disc's");
}

TEST(ChangesFromImage, OtherVersionAndManyRemoved) {
  World w;
  ModDisc m = w.base;
  m.files.erase("DATA/X.BIN");
  m.files.erase("SOUND/MUSIC.WAV");
  m.files.erase("BIG/STREAM.DAT");
  m.files["SYSTEM.CNF"] = "BOOT2 = cdrom0:\\SLUS_200.00;1\r\n";
  // The old program file stays on the image beside the new one, so it is not counted as removed
  // and the warning below speaks of 3 files, not 4.
  m.files["SLUS_200.00"] = m.files["SLES_500.00"];
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromImage(w.disc, w.Modified(m), &c, nullptr, &error)) << error;
  ASSERT_EQ(c.warnings.size(), 2u);
  EXPECT_EQ(c.warnings[0],
            "the modified image starts SLUS_200.00, your disc SLES_500.00: it is another version of "
            "the game, and its files are compared with yours as they are");
  // With several files missing, the message gives the count and the first name in path order,
  // although BIG/STREAM.DAT was erased last here. Only the start of the text is compared.
  EXPECT_EQ(c.warnings[1].rfind("3 file(s) of your disc are not on the modified image (BIG/STREAM.DAT, ...)", 0), 0u)
      << c.warnings[1];
}

TEST(ChangesFromImage, DiscWithoutArchiveComparesThePairWhole) {
  World w;
  ModDisc plain = w.base;
  plain.archive.clear();
  w.base = plain;
  // The disc was opened from an image with an archive, so it has to be written and opened again
  // before the comparison.
  w.Reopen();
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromImage(w.disc, w.Modified(ModDisc()), &c, nullptr, &error)) << error;
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0],
            "the archive index does not read as this game's (): its files are compared whole");
  // The modified image is a default ModDisc, which still has the archive pair. This disc has
  // neither file, so both come out as additions.
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BH")->form, OutFile::Add);
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BD")->form, OutFile::Add);
  std::string bad;
  // The set was already filled by the call above, so just the result and the start of the message
  // are checked.
  EXPECT_FALSE(ChangesFromImage(w.disc, w.dir / "none.iso", &c, nullptr, &bad));
  EXPECT_EQ(bad.rfind("the modified image does not read: ", 0), 0u);
}

// A source of any size whose bytes are never read (for the 4 GiB checks).
class HugeSource : public ByteSource {
 public:
  // Read always fails, so a check that needed the contents would fail as well, and success shows
  // that the size alone was enough.
  explicit HugeSource(uint64_t size) : size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t, void*, uint64_t) const override { return false; }

 private:
  uint64_t size_;
};

TEST(RebuildArchive, KeepsDataAndIndexOrderAndAppendsByKey) {
  World w;
  // Base index whose entries lie in the data in another order than the index order, with a gap.
  BhIndex base;
  base.header = 7;
  // The fields are name, offset and size. In the data A.BIN comes first at 0 to 3, then six bytes
  // no entry owns, then B.BIN at 10 to 14 and five more unowned bytes. Z0 and Z1 are empty entries
  // at the very end.
  base.entries = {{"B.BIN", 10, 5}, {"A.BIN", 0, 4}, {"Z0", 20, 0}, {"Z1", 20, 0}};
  const std::vector<uint8_t> data_bytes = {'a', 'a', 'a', 'a', 'x', 'x', 'x', 'x', 'x', 'x',
                                           'b', 'b', 'b', 'b', 'b', 'y', 'y', 'y', 'y', 'y'};
  ChangeSet c;
  const ByteSource* data = c.Own(std::make_unique<MemorySource>(data_bytes));
  const ByteSource* a = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(6, 'A')));
  const ByteSource* n1 = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(2, '1')));
  const ByteSource* n2 = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(3, '2')));
  // The keys are upper case with backslashes. STARTUP\B.BIN is not the base entry B.BIN, so it
  // counts as new, while A.BIN replaces an existing entry with 6 bytes instead of 4.
  std::map<std::string, const ByteSource*> entries = {
      {"A.BIN", a}, {"STARTUP\\B.BIN", n2}, {"LANGUAGE\\CODE\\A.TXT", n1}};
  // This map gives the spelling to write for a key. STARTUP\B.BIN has no entry in it, so the key
  // itself goes into the index.
  std::map<std::string, std::string> names = {{"LANGUAGE\\CODE\\A.TXT", "Language\\Code\\a.txt"}};
  std::string error;
  ASSERT_TRUE(RebuildArchive(w.disc, WriteBh(base), data, entries, names, &c, nullptr, &error))
      << error;
  const OutFile* index = FileOf(c, "ZORBI6/ZORBI.BH");
  ASSERT_NE(index, nullptr);
  std::vector<uint8_t> index_bytes;
  ASSERT_TRUE(ReadAll(*index->source, &index_bytes));
  BhIndex rebuilt;
  ASSERT_TRUE(ParseBh(index_bytes, &rebuilt, &error));
  EXPECT_EQ(rebuilt.header, 7u);
  ASSERT_EQ(rebuilt.entries.size(), 6u);
  // Data is laid out in the old data order without the gaps: A.BIN takes 0 to 5, B.BIN 6 to 10,
  // and the empty entries sit at 11. New entries follow by key, LANGUAGE at 11 and STARTUP at 13.
  // The index keeps its own order, with B.BIN still first.
  const std::vector<std::tuple<std::string, uint32_t, uint32_t>> expected = {
      {"B.BIN", 6, 5}, {"A.BIN", 0, 6}, {"Z0", 11, 0}, {"Z1", 11, 0},
      {"Language\\Code\\a.txt", 11, 2}, {"STARTUP\\B.BIN", 13, 3}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rebuilt.entries[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(rebuilt.entries[i].offset, std::get<1>(expected[i])) << i;
    EXPECT_EQ(rebuilt.entries[i].size, std::get<2>(expected[i])) << i;
  }
  // The composite is the last source owned before the disc's data source.
  const OutFile* rebuilt_data = FileOf(c, "ZORBI6/ZORBI.BD");
  ASSERT_NE(rebuilt_data, nullptr);
  // 6 + 5 + 2 + 3 bytes, with the 11 unowned bytes of the old data left out.
  EXPECT_EQ(rebuilt_data->recipe.size, 16u);
}

TEST(RebuildArchive, FourGibChecksWithoutLargeFiles) {
  World w;
  BhIndex base;
  base.entries = {{"A", 0, 4}, {"B", 4, 4}};
  ChangeSet c;
  const ByteSource* data = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(8, 'd')));
  const ByteSource* big = c.Own(std::make_unique<HugeSource>((uint64_t{1} << 32) - 4));
  const ByteSource* last = c.Own(std::make_unique<HugeSource>((uint64_t{1} << 32) - 1));
  std::string error;
  // An entry that would start at 4 GiB fails; one starting below it may not end past the data
  // file's 32-bit size either.
  BhIndex three;
  three.entries = {{"A", 0, 4}, {"B", 4, 4}, {"C", 0, 0}};
  std::swap(three.entries[2].offset, three.entries[2].size);
  three.entries[2].offset = 8;
  const ByteSource* four = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(4, 'f')));
  // A ends at 4294967295 and B adds 4 bytes, so C would start at 4294967299, which a 32-bit offset
  // cannot hold. C is empty, so it is its start that breaks the limit and not its length.
  EXPECT_FALSE(RebuildArchive(w.disc, WriteBh(three), data, {{"A", last}, {"B", four}}, {}, &c,
                              nullptr, &error));
  EXPECT_EQ(error, "the rebuilt archive would be larger than 4 GB");
  error.clear();
  // Here B starts at 4, which is a valid offset, and nothing follows it. The total of 4 +
  // 4294967295 is what goes over, so the error comes from the file size check and has a different
  // text.
  EXPECT_FALSE(RebuildArchive(w.disc, WriteBh(base), data, {{"B", last}}, {}, &c, nullptr, &error));
  EXPECT_EQ(error, "the mod's ZORBI6/ZORBI.BD would be 4294967299 bytes, more than a disc file "
                   "holds (4294967295)");
  // A new entry must end below 4 GiB: 8 bytes of base data + (2^32 - 4) reaches it.
  error.clear();
  EXPECT_FALSE(RebuildArchive(w.disc, WriteBh(base), data, {{"NEW", big}}, {}, &c, nullptr, &error));
  EXPECT_EQ(error, "the rebuilt archive would be larger than 4 GB");
  BhIndex one;
  one.entries = {{"A", 0, 4}};
  const ByteSource* fits = c.Own(std::make_unique<HugeSource>((uint64_t{1} << 32) - 5));
  error.clear();
  // 4 + (2^32 - 5) ends at 2^32 - 1: allowed (an added entry is taken as data, never read).
  EXPECT_TRUE(RebuildArchive(w.disc, WriteBh(one), data, {{"NEW", fits}}, {}, &c, nullptr, &error))
      << error;
  // A kept entry past the end of the base data fails; a replaced one does not.
  BhIndex past;
  // The index claims 100 bytes for A while the base data holds 8.
  past.entries = {{"A", 0, 100}};
  error.clear();
  EXPECT_FALSE(RebuildArchive(w.disc, WriteBh(past), data, {}, {}, &c, nullptr, &error));
  EXPECT_EQ(error, "the archive index names bytes past the end of the archive (A)");
  // A replaced entry takes its bytes from the new source, so the bad range in the index no longer
  // matters.
  const ByteSource* small = c.Own(std::make_unique<MemorySource>(std::vector<uint8_t>(3, 's')));
  EXPECT_TRUE(RebuildArchive(w.disc, WriteBh(past), data, {{"A", small}}, {}, &c, nullptr, &error))
      << error;
  error.clear();
  // Two bytes cannot hold an index header. The parser's own reason is carried in brackets inside
  // the message.
  EXPECT_FALSE(RebuildArchive(w.disc, {1, 2}, data, {}, {}, &c, nullptr, &error));
  EXPECT_EQ(error,
            "the archive index does not read as this game's (the archive index is shorter than its "
            "header)");
}

TEST(ChangesFromCrate, LayersAndRefusals) {
  World w;
  // The settings line is split at "and" and loses its final full stop, giving "Widescreen" and "60
  // FPS". Asking for settings this way costs a warning, whereas a ModCrateSettings.txt further
  // down refuses the whole crate.
  Put(w.dir / "crate/ModCrateInfo.txt",
      "Name = Bright\r\nAuthor = Ann\r\n!Apply Widescreen and 60 FPS.\r\n");
  Put(w.dir / "crate/layer0/data/x.bin", "new x");
  // 9000 bytes is also the size of the disc's own entry, so no offset or size moves and only the
  // archive data changes.
  Put(w.dir / "crate/layer1/levels/l01.dat", fixtures::Noise(9000, 77));
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromCrate(w.disc, w.dir / "crate", &c, nullptr, &error)) << error;
  EXPECT_EQ(c.name, "Bright");
  EXPECT_EQ(c.author, "Ann");
  EXPECT_EQ(c.game_code_settings, (std::vector<std::string>{"Widescreen", "60 FPS"}));
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_EQ(c.warnings[0],
            std::string("this mod asks for game-code settings of ") + kCrateToolName +
                " (Widescreen, 60 FPS) that this port cannot apply");
  EXPECT_EQ(FileOf(c, "DATA/X.BIN")->form, OutFile::Replace);
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BH"), nullptr);  // same size: the index bytes do not change
  ASSERT_NE(FileOf(c, "ZORBI6/ZORBI.BD"), nullptr);
  EXPECT_EQ(c.archive.changed_names, std::vector<std::string>{"LEVELS\\L01.DAT"});

  const std::string t = kCrateToolName;
  // Each case adds one file to a crate that is otherwise fine and gives the full message expected.
  // The first case overwrites ModCrateInfo.txt itself, and the others keep the name N from the
  // plain one.
  struct Case {
    std::string file, text;
    std::string error;
  } cases[] = {
      {"ModCrateInfo.txt", "name=N\ngame=ct3\n", "N is a Mod Crate for another game (ct3), not Zorbi Velkorn"},
      {"ModCrateSettings.txt", "x", "N changes the game's code settings (" + t +
                                         " properties), which this port cannot apply"},
      {"transcripts/a.lua", "x", "N carries scripts for " + t +
                                     "'s own code (its transcripts folder), which this port cannot run"},
      {"layer2/a", "x", "N has a layer2 folder, which " + t +
                            " does not use for this game (layer0: the disc's files, layer1: the "
                            "archive's): it cannot be imported"},
  };
  int n = 0;
  for (const Case& k : cases) {
    // A fresh folder for each case keeps the file that caused one refusal from causing the next.
    const std::string crate = w.dir / ("refused" + std::to_string(n++));
    Put(crate + "/ModCrateInfo.txt", "name=N\n");
    // A valid layer0 file rules out a refusal for having nothing to apply.
    Put(crate + "/layer0/DATA/X.BIN", "x");
    Put(crate + "/" + k.file, k.text);
    ChangeSet r;
    EXPECT_FALSE(ChangesFromCrate(w.disc, crate, &r, nullptr, &error));
    EXPECT_EQ(error, k.error);
  }
  // ALL is accepted in either case, as is the game's own name. The layer folder is in upper case
  // here, so its name is matched without regard to case too.
  for (const char* game : {"ALL", "All", "ZORBIVK"}) {
    Put(w.dir / "g/ModCrateInfo.txt", std::string("game=") + game + "\n");
    Put(w.dir / "g/LAYER1/startup/logo.bin", "logo");
    ChangeSet g;
    EXPECT_TRUE(ChangesFromCrate(w.disc, w.dir / "g", &g, nullptr, &error)) << error;
  }
  // The layer folder exists but holds no file, which gives another error than a folder with
  // neither info file nor layers, tested last.
  std::filesystem::create_directories(w.dir / "empty/layer0");
  Put(w.dir / "empty/ModCrateInfo.txt", "name=Quiet");
  ChangeSet e;
  EXPECT_FALSE(ChangesFromCrate(w.disc, w.dir / "empty", &e, nullptr, &error));
  EXPECT_EQ(error, "Quiet has no files to apply (its layer folders are empty)");
  std::filesystem::create_directories(w.dir / "nothing/a");
  EXPECT_FALSE(ChangesFromCrate(w.disc, w.dir / "nothing", &e, nullptr, &error));
  EXPECT_EQ(error, "it is not a Mod Crate (it has no ModCrateInfo.txt and no layer folders)");
}

TEST(ChangesFromCrate, NamedAfterFolderAndLongNames) {
  World w;
  ChangeSet c;
  std::string error;
  // Path components are limited by the host, so the long name comes from nested folders.
  std::string deep;
  // Six folders of 200 letters with their slashes make 1206 characters, and x.bin brings the name
  // to 1211. Such a file is skipped with a warning and the rest of the crate is still imported.
  for (int i = 0; i < 6; ++i) deep += std::string(200, char('a' + i)) + "/";
  Put(w.dir / "Deep/layer1/" + deep + "x.bin", "x");
  Put(w.dir / "Deep/layer1/new.bin", "new");
  ASSERT_TRUE(ChangesFromCrate(w.disc, w.dir / "Deep", &c, nullptr, &error)) << error;
  EXPECT_EQ(c.name, "Deep");
  ASSERT_EQ(c.warnings.size(), 2u);
  EXPECT_EQ(c.warnings[0], "it has no ModCrateInfo.txt: named after its folder");
  EXPECT_EQ(c.warnings[1], "layer1/" + deep + "x.bin: its name is longer than the game reads: not imported");
  // An added entry keeps the spelling of the file in the crate.
  EXPECT_EQ(c.archive.added_names, std::vector<std::string>{"new.bin"});
}

TEST(ChangesFromCrate, LinksLeadNowhereOutside) {
  World w;
  Put(w.dir / "outside/info.txt", "name=Stolen\n");
  Put(w.dir / "outside/layer0/DATA/X.BIN", "outside bytes");
  std::filesystem::create_directories(w.dir / "crate");
  // If this link were followed, the mod would be called Stolen. It must be treated as absent, so
  // the name falls back to the folder's.
  std::filesystem::create_symlink(w.dir / "outside/info.txt", w.dir / "crate/ModCrateInfo.txt");
  std::filesystem::create_directory_symlink(w.dir / "outside/layer0", w.dir / "crate/layer0");
  // One real file lets the import succeed, so the missing DATA/X.BIN below is due to the skipped
  // link and not to a refused crate.
  Put(w.dir / "crate/layer1/STARTUP/LOGO.BIN", "logo");
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromCrate(w.disc, w.dir / "crate", &c, nullptr, &error)) << error;
  EXPECT_EQ(c.name, "crate");
  EXPECT_EQ(FileOf(c, "DATA/X.BIN"), nullptr);
}

// A carriage return and a line feed side by side are one line end in either order, while two
// carriage returns are two. Counting stops at a zero byte, so "a", line end, "b", zero, "c", line
// end gives 1. The explicit length of 6 keeps the zero inside the string.
TEST(TextCount, LineEnds) {
  struct Case {
    std::string bytes;
    uint32_t count;
  } cases[] = {{"a\r\nb\n", 2}, {"a\n\rb", 1}, {"a\r\rb", 2}, {"ab", 0},
               {std::string("a\nb\0c\n", 6), 1}};
  for (const Case& c : cases)
    EXPECT_EQ(TextCount(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())), c.count);
}

TEST(ChangesFromFolder, ClaimsAndLeftOut) {
  World w;
  Put(w.dir / "f/sound/music.wav", "new music");     // exact
  Put(w.dir / "f/x.bin", "by name");                 // by name, loses to the exact one
  Put(w.dir / "f/data/x.bin", "exact x");
  Put(w.dir / "f/SOUND/NEW.WAV", "added");           // new file in a folder the disc has
  Put(w.dir / "f/NEWFOLDER/NEW.WAV", "nowhere");     // left out
  Put(w.dir / "f/readme.txt", "notes");              // note
  Put(w.dir / "f/logo.bin", "archive entry by name");
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromFolder(w.disc, w.dir / "f", &c, nullptr, &error)) << error;
  EXPECT_EQ(c.name, "f");
  EXPECT_EQ(testing::Get(w.dir / "f/data/x.bin"), "exact x");
  const OutFile* x = FileOf(c, "DATA/X.BIN");
  ASSERT_NE(x, nullptr);
  // Two files claim DATA/X.BIN, and the one whose whole path matches wins over the one that shares
  // just the file name.
  EXPECT_EQ(Bytes(*x->source), "exact x");
  EXPECT_EQ(FileOf(c, "SOUND/NEW.WAV")->form, OutFile::Add);
  EXPECT_EQ(FileOf(c, "SOUND/MUSIC.WAV")->form, OutFile::Replace);
  // logo.bin has no folder of its own, so it is found through the last part of the archive entry's
  // name.
  EXPECT_EQ(c.archive.changed_names, std::vector<std::string>{"STARTUP\\LOGO.BIN"});
  const std::vector<std::string> warnings = {
      "x.bin: data/x.bin is already DATA/X.BIN: not imported",
      "Neither your disc nor its archive has a file named NEW.WAV (looked for NEWFOLDER/NEW.WAV "
      "among the disc's files, NEWFOLDER\\NEW.WAV among the archive's entries and any of either "
      "named NEW.WAV): not imported",
      "1 note(s) beside the files left out (readme.txt)",
  };
  // Comparing the whole list fixes the number and order of the warnings as well as their words.
  EXPECT_EQ(c.warnings, warnings);
}

TEST(ChangesFromFolder, EqualClaimsCancelAndErrors) {
  World w;
  Put(w.dir / "f/a/x.bin", "1");
  Put(w.dir / "f/b/x.bin", "2");
  Put(w.dir / "f/c/x.bin", "3");
  // This file goes to a folder the disc has and is imported as new, so the call succeeds although
  // the other three cancel out.
  Put(w.dir / "f/data/ok.bin", "added");
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromFolder(w.disc, w.dir / "f", &c, nullptr, &error)) << error;
  ASSERT_GE(c.warnings.size(), 2u);
  EXPECT_EQ(c.warnings[0], "b/x.bin and a/x.bin are both DATA/X.BIN: neither is imported");
  // The third claim does not win by being left over: after two equal claims the target stays
  // closed.
  EXPECT_EQ(c.warnings[1], "c/x.bin is also DATA/X.BIN: not imported");
  EXPECT_EQ(FileOf(c, "DATA/X.BIN"), nullptr);

  Put(w.dir / "one/NOWHERE.BIN", "x");
  ChangeSet one;
  // With a single unmatched file, the error is the detailed message about that file instead of a
  // general one.
  EXPECT_FALSE(ChangesFromFolder(w.disc, w.dir / "one", &one, nullptr, &error));
  EXPECT_EQ(error.rfind("Neither your disc nor its archive has a file named NOWHERE.BIN", 0), 0u);
  for (int i = 0; i < 6; ++i) Put(w.dir.path() + "/six/q" + std::to_string(i) + ".zzz", "x");
  ChangeSet six;
  // Six files match nothing, so the message names the first four and ends the list with dots.
  EXPECT_FALSE(ChangesFromFolder(w.disc, w.dir / "six", &six, nullptr, &error));
  EXPECT_EQ(error,
            "none of its files is a file of the disc or an entry of its archive (it holds q0.zzz, "
            "q1.zzz, q2.zzz, q3.zzz, ...)");
  Put(w.dir / "note/readme.txt", "x");
  ChangeSet note;
  // A note is not looked up like other files, so even on its own it gets the general message.
  EXPECT_FALSE(ChangesFromFolder(w.disc, w.dir / "note", &note, nullptr, &error));
  EXPECT_EQ(error,
            "none of its files is a file of the disc or an entry of its archive (it holds readme.txt)");
  // A single file stands for a folder holding only it.
  Put(w.dir / "single/MUSIC.WAV", "m");
  ChangeSet single;
  // The path is the file itself, not its folder, and the mod is named after it with the extension
  // kept.
  ASSERT_TRUE(ChangesFromFolder(w.disc, w.dir / "single/MUSIC.WAV", &single, nullptr, &error));
  EXPECT_EQ(single.name, "MUSIC.WAV");
  EXPECT_EQ(single.files.size(), 1u);
}

TEST(ChangesFromFolder, LoneIndexIsComparedWhole) {
  World w;
  std::string index, data;
  // Both halves of the archive are built, but only the index is put in the folder.
  fixtures::BuildArchive(w.base.archive, &index, &data, 2);
  Put(w.dir / "f/zorbi6/zorbi.bh", index);
  Put(w.dir / "f/logo.bin", "x");
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromFolder(w.disc, w.dir / "f", &c, nullptr, &error)) << error;
  // The lone index is still imported as an ordinary disc file. logo.bin is not, because without
  // the data file there is no archive to place it in.
  ASSERT_NE(FileOf(c, "ZORBI6/ZORBI.BH"), nullptr);
  EXPECT_EQ(FileOf(c, "ZORBI6/ZORBI.BH")->form, OutFile::Replace);
  ASSERT_EQ(c.warnings.size(), 1u);
  EXPECT_NE(c.warnings[0].find(" -- a ZORBI.BH without its ZORBI.BD (or the reverse) is not an "
                               "archive to look in: not imported"),
            std::string::npos)
      << c.warnings[0];
}

// Builds a small table of another release, with upper-case keys and the spelled name and size as
// values. NA1, NA2 and EXTRA.TXT are not on the fixture disc, while L01.DAT is on both with
// different sizes, 9100 here and 9000 there.
std::vector<ReleaseArchive> NorthAmerica() {
  ReleaseArchive r;
  r.executable = "SLUS_200.00";
  r.region = "NTSC-U";
  r.entries["STARTUP\\NA1.BIN"] = {"Startup\\NA1.bin", 10};
  r.entries["STARTUP\\NA2.BIN"] = {"Startup\\NA2.bin", 10};
  r.entries["LANGUAGE\\ENGLISH\\EXTRA.TXT"] = {"Language\\English\\Extra.txt", 500};
  r.entries["LEVELS\\L01.DAT"] = {"Levels\\L01.dat", 9100};
  return {r};
}

TEST(ReleaseChecks, CrateEntriesAndTextBanksOfAnotherRelease) {
  World w;
  const auto releases = NorthAmerica();
  // The scope takes the address of the list, so the list is declared first and outlives it.
  ScopedReleases scoped(&releases);
  Put(w.dir / "c/ModCrateInfo.txt", "name=NA\n");
  Put(w.dir / "c/layer1/STARTUP/NA1.BIN", "1");
  Put(w.dir / "c/layer1/STARTUP/NA2.BIN", "2");
  std::string bank;
  // This makes 120 line ends and so 120 texts. The disc's banks have 3, numbered 0 to 2, which is
  // why the warning names texts 3 to 119.
  for (int i = 0; i < 120; ++i) bank += "text\r\n";
  Put(w.dir / "c/layer1/LANGUAGE/ENGLISH/EXTRA.TXT", bank);
  ChangeSet c;
  std::string error;
  // Signs of another release do not stop a crate: the call succeeds and the findings arrive as
  // warnings.
  ASSERT_TRUE(ChangesFromCrate(w.disc, w.dir / "c", &c, nullptr, &error)) << error;
  const std::vector<std::string> warnings = {
      "it looks made for the North American disc: 3 of its archive entries (Language\\English\\Extra.txt, "
      "...) are entries of that disc's archive, not of this disc's",
      "its text bank Language\\English\\Extra.txt (an entry of the North American disc's archive) has "
      "120 texts, this disc's Language\\English banks 3: its texts 3 to 119 are not on this disc"};
  EXPECT_EQ(c.warnings, warnings);
}

TEST(ReleaseChecks, FolderFilesOfAnotherRelease) {
  World w;
  const auto releases = NorthAmerica();
  ScopedReleases scoped(&releases);
  Put(w.dir / "f/SLUS_200.00", "program");
  Put(w.dir / "f/NA1.BIN", "entry");
  // This file belongs to the disc, so the import goes through and the two foreign files are
  // reported as warnings.
  Put(w.dir / "f/data/x.bin", "x");
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromFolder(w.disc, w.dir / "f", &c, nullptr, &error)) << error;
  const std::vector<std::string> warnings = {
      "The file NA1.BIN is an entry of the North American disc's archive (Startup\\NA1.bin), not of "
      "this disc's: it was made for the North American disc: not imported",
      "The file SLUS_200.00 is the program of the North American disc, not of this disc "
      "(SLES_500.00): it was made for the North American disc: not imported"};
  EXPECT_EQ(c.warnings, warnings);
  // A replacement entry whose size is nearer the other release's and whose blocks differ.
  Put(w.dir / "g/levels/l01.dat", fixtures::Noise(9100, 99));
  ChangeSet g;
  // The folder holds nothing else, so leaving out the foreign file leaves nothing to import, and
  // the reason that would be a warning becomes the error.
  ASSERT_FALSE(ChangesFromFolder(w.disc, w.dir / "g", &g, nullptr, &error));
  EXPECT_EQ(error,
            "The file levels/l01.dat matches the North American disc's entry LEVELS\\L01.DAT (9100 "
            "bytes; it has 9100), not this disc's (9000 bytes): it was made for the North American "
            "disc");
}

TEST(ChangesFromImage, RestoredWordKeepsTheDiscsValue) {
  // Main runs from 0x00100010 up to Tail at 0x00100030, so an address such as 0x00100014 lies
  // inside it and is not the start of a function.
  const FunctionNameEntry table[] = {{0x00100000, "FUN_00100000", ""},
                                     {0x00100010, "Main", ""},
                                     {0x00100030, "Tail", ""}};
  ScopedFunctionTable scoped(table);
  World w;
  ModDisc m = w.base;
  std::string& exe = m.files["SLES_500.00"];
  // exe is a reference into the modified disc and is edited in place, so the expected bytes are
  // copied before the edit.
  const std::string disc_exe = exe;
  // The first word of .data now points into the middle of Main.
  size_t data_at = std::string::npos;
  {
    // .data follows .text (64 bytes) at a 16-byte aligned offset: find it through the ELF header.
    const auto u32 = [&](size_t o) {
      // The cast to uint8_t comes first because a plain char may be negative, and widening it
      // would set the upper bits.
      return uint32_t(uint8_t(exe[o])) | uint32_t(uint8_t(exe[o + 1])) << 8 |
             uint32_t(uint8_t(exe[o + 2])) << 16 | uint32_t(uint8_t(exe[o + 3])) << 24;
    };
    // In a 32-bit ELF header the program header offset is at byte 28. Each program header is 32
    // bytes long with its file offset at byte 4, so the second one's is at phoff + 36.
    const uint32_t phoff = u32(28);
    data_at = u32(phoff + 32 + 4);  // the second program header's file offset
  }
  // The four bytes 14 00 10 00 are 0x00100014 in little-endian order, 4 bytes past the start of
  // Main.
  exe[data_at + 4] = 0x14;
  exe[data_at + 5] = 0x00;
  exe[data_at + 6] = 0x10;
  exe[data_at + 7] = 0x00;
  ChangeSet c;
  std::string error;
  ASSERT_TRUE(ChangesFromImage(w.disc, w.Modified(m), &c, nullptr, &error)) << error;
  const OutFile* f = FileOf(c, "SLES_500.00");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->form, OutFile::Replace);
  EXPECT_TRUE(c.executable_changed);
  ASSERT_EQ(c.executable.restores.size(), 1u);
  // The edited word was the sole difference, so with it restored the output equals the disc's
  // program byte for byte. The file is still listed as a replacement and the executable still
  // counts as changed.
  EXPECT_TRUE(Bytes(*f->source) == disc_exe);
}

}  // namespace
}  // namespace qr::modimport::detail
