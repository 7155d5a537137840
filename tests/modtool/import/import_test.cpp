/*
 * Runs whole imports and inspections against a small disc image built in a temporary folder, and
 * checks both the exact sentence a user would read and what is left on disk afterwards. Most tests
 * write a mod, call Import or Inspect, then look in the mods folder for the finished mod, the work
 * folder .import-tmp and any earlier import of the same id. Free space is faked through FreeSeam,
 * which swaps a process-wide function, so a seam must cover the call it is meant for. Import
 * returns false with a full sentence in the error, while Inspect returns true for a bad mod and
 * puts the same sentence in its refusal.
 */
#include "modtool/import/import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/hash/sha256.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport {
namespace {

using fixtures::TempDir;

// Lower-level code reports short phrases, and Sentence makes them fit to show: the first letter is
// raised and a full stop added unless the text already ends in a mark. The exact word "stopped"
// has its own sentence, but "Stopped" goes through the general rule.
TEST(Sentence, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {{"stopped", "The import was stopped."}, {"its index is bad", "Its index is bad."},
               {"why?", "Why?"},  {"done!", "Done!"},  {"", ""},
               {"Stopped", "Stopped."}, {"stopped.", "Stopped."}};
  for (const Case& c : cases) EXPECT_EQ(Sentence(c.in), c.out) << c.in;
}

// Three outcomes: a free name is accepted with replace false, a folder holding a mod.json is
// accepted with replace true, and anything else of that name is refused so that an import cannot
// overwrite it.
TEST(CheckReplace, FoldersThatAreNotMods) {
  TempDir dir;
  // Starts as true so that the first check proves the call writes false and does not merely leave
  // the variable alone.
  bool replace = true;
  std::string error;
  EXPECT_TRUE(CheckReplace(dir.path(), "new", &replace, &error));
  EXPECT_FALSE(replace);
  testing::Put(dir / "old/mod.json", "{}");
  EXPECT_TRUE(CheckReplace(dir.path(), "old", &replace, &error));
  EXPECT_TRUE(replace);
  testing::Put(dir / "file", "x");
  EXPECT_FALSE(CheckReplace(dir.path(), "file", &replace, &error));
  EXPECT_EQ(error,
            "The mods folder has a folder named file that is not a mod: move it away, then add the mod "
            "again.");
}

TEST(ArtefactSha256, FolderManifest) {
  TempDir dir;
  testing::Put(dir / "f/b.bin", "bb");
  testing::Put(dir / "f/a/c.bin", "c");
  std::string hex;
  ASSERT_TRUE(ArtefactSha256(dir / "f", nullptr, &hex));
  // A folder's digest is the SHA-256 of a text with one line per file: relative path, tab, size,
  // tab, the file's own digest, newline. Lines are sorted by path, so a/c.bin comes first although
  // b.bin was written first; without a fixed order the same folder could get different digests.
  const std::string manifest =
      "a/c.bin\t1\t" + orvo::hash::Sha256::HexOf("c", 1) + "\nb.bin\t2\t" +
      orvo::hash::Sha256::HexOf("bb", 2) + "\n";
  EXPECT_EQ(hex, orvo::hash::Sha256::HexOf(manifest.data(), manifest.size()));
  EXPECT_FALSE(ArtefactSha256(dir / "none", nullptr, &hex));
}

TEST(Import, EmptyModsFolderFailsAtOnce) {
  Progress progress;
  std::string error;
  Report report;
  // Filled in beforehand to show that Import clears the report even when it fails before any work:
  // a caller never reads a stale id after a failure.
  report.id = "x";
  EXPECT_FALSE(Import("whatever", "disc.iso", "", progress, &report, &error));
  EXPECT_EQ(error, "The mods folder cannot be made ().");
  EXPECT_EQ(report.id, "");
}

// A stopped import removes its work folder and writes neither the mod nor the cache file. The same
// mod is then tried with two bad images, so the later errors can only come from the disc.
TEST(Import, StoppedLeavesNothingBehind) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  testing::Put(dir / "mod/data/x.bin", "x");
  Progress progress;
  progress.cancel = [] { return true; };
  std::string error;
  EXPECT_FALSE(Import(dir / "mod", dir / "disc.iso", dir / "mods", progress, nullptr, &error));
  EXPECT_EQ(error, "The import was stopped.");
  EXPECT_FALSE(testing::Exists(dir / "mods/mod"));
  EXPECT_FALSE(testing::Exists(dir / "mods/.import-tmp"));
  EXPECT_FALSE(testing::Exists(dir / "mods/.import-cache.json"));
  // Not a PlayStation 2 disc.
  fixtures::IsoWriter plain;
  plain.AddFile("README.TXT", "x");
  ASSERT_TRUE(plain.Write(dir / "plain.iso"));
  Progress go;
  EXPECT_FALSE(Import(dir / "mod", dir / "plain.iso", dir / "mods", go, nullptr, &error));
  EXPECT_EQ(error, "Your disc image is not a PlayStation 2 disc (it has no SYSTEM.CNF).");
  EXPECT_FALSE(Import(dir / "mod", dir / "none.iso", dir / "mods", go, nullptr, &error));
  // Only the start is compared, since the reason after the colon comes from the code that opens
  // the image.
  EXPECT_EQ(error.rfind("Your disc image cannot be read: ", 0), 0u) << error;
}

// A BPS number as the format writes it (7 bits a byte, the last byte marked, one less carried).
std::string BpsNumber(uint64_t n) {
  std::string out;
  for (;;) {
    const uint8_t x = n & 0x7F;
    n >>= 7;
    if (n == 0) return out + char(0x80 | x);
    out += char(x);
    // The carry of one gives each number a single spelling. For 200 the low bits are 72, written
    // as 0x48, and the rest is 1, which drops to 0 and is written as 0x80; a reader gets back 72 +
    // (0 + 1) * 128 = 200.
    --n;
  }
}

// A patch that declares a target of 2^64 - 1 bytes needs more space than any disk has; the need
// must not wrap to a small one and pass.
TEST(Import, PatchSpaceCannotWrap) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  const uint64_t size = std::filesystem::file_size(dir / "disc.iso");
  // The header gives the image's real size as the source, the huge target and no metadata; the
  // zero bytes after it only give the file a body. The space check has to refuse it from the
  // declared sizes alone.
  testing::Put(dir / "huge.bps", "BPS1" + BpsNumber(size) + BpsNumber(UINT64_MAX) + BpsNumber(0) +
                                     std::string(16, '\0'));
  testing::FreeSeam seam(100ull << 30);
  Progress progress;
  std::string error;
  EXPECT_FALSE(Import(dir / "huge.bps", dir / "disc.iso", dir / "mods", progress, nullptr, &error));
  // 2^64 bytes divided by 2^30 is 17179869184, so the need stays at the top of the 64-bit range.
  // Had the 256 MB of slack wrapped the sum, about 256 MB would have been asked for and the 100 GB
  // would have covered it.
  EXPECT_EQ(error, "Applying this patch needs 17179869184.0 GB of free space beside the mods folder "
                   "for a while; 100.0 GB are free.");
  EXPECT_FALSE(testing::Exists(dir / "mods/.import-tmp"));
  // For ordinary sizes the need is the second size plus 256 MB of slack; the first size adds
  // nothing here.
  EXPECT_EQ(detail::PatchSpace(100, 200), 200 + (256ull << 20));
}

// A mods folder inside the mod's own folder would make the import copy and read its own work.
TEST(Import, ModsFolderInsideTheModIsRefusedAtOnce) {
  TempDir dir;
  testing::Put(dir / "mod/mod.json", R"({"schema": 2, "kind": "disc", "id": "inner"})");
  testing::Put(dir / "mod/disc/DATA/X.BIN", "x");
  testing::Put(dir / "files/data/x.bin", "x");
  Progress progress;
  std::string error;
  for (const std::string& mod : {dir / "mod", dir / "files"}) {
    // A folder below the mod, the mod's folder itself, and a path that only turns out to lie
    // inside once its dots are resolved. Comparing the raw text would not be enough in general,
    // yet the message repeats the path exactly as it was given.
    for (const std::string& mods : {mod + "/mods", mod, mod + "/./a/../mods"}) {
      EXPECT_FALSE(Import(mod, dir / "disc.iso", mods, progress, nullptr, &error)) << mods;
      EXPECT_EQ(error, "The mods folder (" + mods +
                           ") lies inside the mod's own folder: give a mods folder outside it.");
    }
    EXPECT_FALSE(testing::Exists(mod + "/mods"));
  }
}

// The image named here does not exist, so the verdict on the mod must be reached before the disc
// is needed, for Import and Inspect alike.
TEST(Import, NotAModSentences) {
  TempDir dir;
  testing::Put(dir / "a.7z", "\x37\x7A\xBC\xAF\x27\x1C");
  struct Case {
    std::string mod, error;
  } cases[] = {
      {dir / "none", "This is not a mod the game can take: there is no such file or folder."},
      {dir / "a.7z", "This is not a mod the game can take: it is a 7-Zip archive: extract it "
                     "first, then add what it holds."},
  };
  Progress progress;
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Import(c.mod, dir / "disc.iso", dir / "mods", progress, nullptr, &error));
    EXPECT_EQ(error, c.error);
    Inspection in;
    // Inspecting something that is not a mod is a success with a refusal in the result; false is
    // kept for cases where nothing could be inspected, such as the unreadable image in the next
    // test.
    ASSERT_TRUE(Inspect(c.mod, dir / "disc.iso", progress, &in, &error));
    EXPECT_EQ(in.refusal, c.error);
  }
}

TEST(Inspect, CrateAndFolderWithoutWriting) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  // Info lines are key=value pairs, and a line that starts with an exclamation mark becomes a note
  // without the mark.
  testing::Put(dir / "crate/ModCrateInfo.txt", "name=Glow\nauthor=Ann\nversion=2\n!Made with care\n");
  // A file in layer1 is an entry of the game's archive and not a disc file. That is why it is
  // listed below with a backslash, and why the files reported as changed are the archive's two
  // files.
  testing::Put(dir / "crate/layer1/STARTUP/NEW.BIN", "new entry");
  Progress progress;
  Inspection in;
  std::string error;
  ASSERT_TRUE(Inspect(dir / "crate", dir / "disc.iso", progress, &in, &error)) << error;
  EXPECT_EQ(in.kind, Kind::modcrate);
  EXPECT_TRUE(in.importable) << in.refusal;
  EXPECT_EQ(in.name, "Glow");
  EXPECT_EQ(in.version, "2");
  EXPECT_EQ(in.notes, std::vector<std::string>{"Made with care"});
  EXPECT_EQ(in.archive_entries_added, std::vector<std::string>{"STARTUP\\NEW.BIN"});
  EXPECT_EQ(in.files_changed, (std::vector<std::string>{"ZORBI6/ZORBI.BH", "ZORBI6/ZORBI.BD"}));
  testing::Put(dir / "bad/ModCrateInfo.txt", "name=Other\ngame=ct3\n");
  testing::Put(dir / "bad/layer0/A.BIN", "x");
  // The same Inspection is used again, so the results of the first crate have to be overwritten
  // and importable must fall back to false.
  ASSERT_TRUE(Inspect(dir / "bad", dir / "disc.iso", progress, &in, &error));
  EXPECT_FALSE(in.importable);
  EXPECT_EQ(in.refusal, "Other is a Mod Crate for another game (ct3), not Zorbi Velkorn.");
  EXPECT_FALSE(Inspect(dir / "crate", dir / "none.iso", progress, &in, &error));
}

// A mod writes only what a disc file can hold (its 32-bit size) and what the mods folder has room
// for, refused with one line before a byte is written: the earlier import of the same mod stays
// whole and no work is left. A file composed over the disc's counts only its own bytes.
TEST(Import, WritesOnlyWhatADiscFileAndTheModsFolderHold) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  const std::string mods = dir / "mods";
  Progress progress;
  std::string error;
  // This import runs with the real free space and leaves the mod "tiny" in place. Every case below
  // uses the same id, so each one would replace it if it got through.
  testing::Put(dir / "first/tiny/data/x.bin", "earlier bytes");
  ASSERT_TRUE(Import(dir / "first/tiny", dir / "disc.iso", mods, progress, nullptr, &error))
      << error;
  const auto sized = [](const std::string& path, uint64_t size) {
    testing::Put(path, "");
    std::filesystem::resize_file(path, size);  // sparse: no disk space taken
  };
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;  // writes the mod into the folder
    // The free space the seam reports. Zero does not count as a full disk: the checks let it pass,
    // so the cases with 0 can fail on file size alone.
    uint64_t free;
    std::string error;  // empty: imported
  } cases[] = {
      {"a folder's file one byte past a disc file's size",
       [&](const std::string& m) { sized(m + "/data/x.bin", uint64_t{1} << 32); }, 0,
       "The mod's data/x.bin would be 4294967296 bytes, more than a disc file holds (4294967295)."},
      {"a crate's file past it",
       [&](const std::string& m) {
         testing::Put(m + "/ModCrateInfo.txt", "name=tiny\n");
         // The message names the path inside the crate, layer0 included, so that the author can
         // find the file.
         sized(m + "/layer0/DATA/X.BIN", 5000000000ull);
       },
       0,
       "The mod's layer0/DATA/X.BIN would be 5000000000 bytes, more than a disc file holds "
       "(4294967295)."},
      {"a whole file the mods folder has no room for",
       [&](const std::string& m) { testing::Put(m + "/data/x.bin", fixtures::Noise(3000000, 7)); },
       2000000,
       "Writing the mod needs 3 MB of free space in the mods folder (" + mods +
           "); 2 MB are free."},
      {"one changed byte of a 1.5 MB file, composed over the disc's",
       [&](const std::string& m) {
         // The file is 1572864 bytes and only 1 MB is reported free, so the import can pass only
         // if the bytes shared with the disc are left out of the sum. The mod spells the path in
         // lower case and still matches the disc's BIG/STREAM.DAT.
         std::string big = fixtures::ModDisc().files.at("BIG/STREAM.DAT");
         big[1000000] ^= 0x55;
         testing::Put(m + "/big/stream.dat", big);
       },
       1u << 20, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The id comes from the last folder's name, so the numbered parent keeps the cases apart while
    // each mod is still called tiny.
    const std::string mod = dir / ("case" + std::to_string(n++) + "/tiny");
    c.make(mod);
    testing::FreeSeam seam(c.free);
    const bool imported = Import(mod, dir / "disc.iso", mods, progress, nullptr, &error);
    EXPECT_EQ(imported, c.error.empty()) << c.label;
    // A successful import replaces the earlier mod, and the checks below would then find its file
    // gone. For the same reason the case that imports has to stay last in the table.
    if (imported) continue;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(testing::Get(mods + "/tiny/disc/DATA/X.BIN"), "earlier bytes") << c.label;
    EXPECT_TRUE(testing::Exists(mods + "/tiny/mod.json")) << c.label;
    EXPECT_FALSE(testing::Exists(mods + "/.import-tmp")) << c.label;
  }
  // The last case was stored as a recipe over the disc's file and not as a full copy.
  EXPECT_TRUE(testing::Exists(mods + "/tiny/disc/BIG/STREAM.DAT.ranges"));
}

// A mod folder given as it is is copied only when every file fits a disc file and the mods folder
// has room for the whole copy.
TEST(Import, AModFolderCopyFitsOrIsRefused) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  const std::string mods = dir / "mods";
  testing::Put(dir / "made/mod.json", R"({"schema": 2, "kind": "disc", "id": "made"})");
  testing::Put(dir / "made/disc/DATA/X.BIN", fixtures::Noise(3000000, 8));
  Progress progress;
  std::string error;
  {
    // The block ends this seam before the next one starts. Seams share one static byte count, so
    // an inner one that ended would put back the function but not the outer one's number.
    testing::FreeSeam seam(2000000);
    EXPECT_FALSE(Import(dir / "made", dir / "disc.iso", mods, progress, nullptr, &error));
    EXPECT_EQ(error, "Writing the mod needs 3 MB of free space in the mods folder (" + mods +
                         "); 2 MB are free.");
    EXPECT_FALSE(testing::Exists(mods + "/made"));
  }
  testing::FreeSeam seam(0);
  ASSERT_TRUE(Import(dir / "made", dir / "disc.iso", mods, progress, nullptr, &error)) << error;
  testing::Put(dir / "made/disc/DATA/X.BIN", "");
  // Grows the emptied file to 2^32 bytes without filling the disk, one more than a 32-bit size can
  // state.
  std::filesystem::resize_file(dir / "made/disc/DATA/X.BIN", uint64_t{1} << 32);
  EXPECT_FALSE(Import(dir / "made", dir / "disc.iso", mods, progress, nullptr, &error));
  EXPECT_EQ(error, "The mod's disc/DATA/X.BIN would be 4294967296 bytes, more than a disc file "
                   "holds (4294967295).");
  // The refused second import must leave the first copy as it was, down to its bytes.
  EXPECT_EQ(testing::Get(mods + "/made/disc/DATA/X.BIN"), fixtures::Noise(3000000, 8));
}

// Links are skipped without an error, whether they point to a file or to a folder, so content from
// outside the mod never ends up in the copy. A .ranges file that names an outside path is a
// different matter: it fails the whole copy, because the recipe could not be composed from the
// mod's own files.
TEST(CopyModFolder, NeverFollowsLinks) {
  TempDir dir;
  testing::Put(dir / "outside/secret", "secret");
  testing::Put(dir / "mod/mod.json", "{}");
  testing::Put(dir / "mod/disc/A.BIN", "a");
  std::filesystem::create_symlink(dir / "outside/secret", dir / "mod/disc/B.BIN");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "mod/disc/LINKED");
  std::string error;
  ASSERT_TRUE(detail::CopyModFolder(dir / "mod", dir / "copy", &error)) << error;
  EXPECT_EQ(testing::Get(dir / "copy/disc/A.BIN"), "a");
  EXPECT_FALSE(testing::Exists(dir / "copy/disc/B.BIN"));
  EXPECT_FALSE(testing::Exists(dir / "copy/disc/LINKED"));
  testing::Put(dir / "bad/disc/X.ranges", "base 0 1\nfile /etc/passwd 0 4\n");
  EXPECT_FALSE(detail::CopyModFolder(dir / "bad", dir / "copy2", &error));
  EXPECT_EQ(error, "disc/X.ranges names a file outside the mod folder");
}

}  // namespace
}  // namespace qr::modimport
