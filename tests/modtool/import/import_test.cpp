#include "modtool/import/import.h"

#include <gtest/gtest.h>

#include "engine/hash/sha256.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport {
namespace {

using fixtures::TempDir;

TEST(Sentence, Cases) {
  struct Case {
    std::string in, out;
  } cases[] = {{"stopped", "The import was stopped."}, {"its index is bad", "Its index is bad."},
               {"why?", "Why?"},  {"done!", "Done!"},  {"", ""},
               {"Stopped", "Stopped."}, {"stopped.", "Stopped."}};
  for (const Case& c : cases) EXPECT_EQ(Sentence(c.in), c.out) << c.in;
}

TEST(CheckReplace, FoldersThatAreNotMods) {
  TempDir dir;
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
  report.id = "x";
  EXPECT_FALSE(Import("whatever", "disc.iso", "", progress, &report, &error));
  EXPECT_EQ(error, "The mods folder cannot be made ().");
  EXPECT_EQ(report.id, "");
}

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
  EXPECT_EQ(error.rfind("Your disc image cannot be read: ", 0), 0u) << error;
}

TEST(Inspect, CrateAndFolderWithoutWriting) {
  TempDir dir;
  ASSERT_TRUE(fixtures::ModDisc().Write(dir / "disc.iso"));
  testing::Put(dir / "crate/ModCrateInfo.txt", "name=Glow\nauthor=Ann\nversion=2\n!Made with care\n");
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
  ASSERT_TRUE(Inspect(dir / "bad", dir / "disc.iso", progress, &in, &error));
  EXPECT_FALSE(in.importable);
  EXPECT_EQ(in.refusal, "Other is a Mod Crate for another game (ct3), not Zorbi Velkorn.");
  EXPECT_FALSE(Inspect(dir / "crate", dir / "none.iso", progress, &in, &error));
}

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

TEST(MoveIntoPlace, EarlierFolderComesBackWhenTheMoveFails) {
  TempDir dir;
  testing::Put(dir / "mods/x/mod.json", "old");
  std::string error;
  EXPECT_FALSE(detail::MoveIntoPlace(dir / "job/missing", dir / "mods/x", dir / "job-old", true, &error));
  EXPECT_EQ(error, "The mod cannot be moved into the mods folder (" + (dir / "mods/x") + ").");
  EXPECT_EQ(testing::Get(dir / "mods/x/mod.json"), "old");
  testing::Put(dir / "job/mod/mod.json", "new");
  EXPECT_TRUE(detail::MoveIntoPlace(dir / "job/mod", dir / "mods/x", dir / "job-old", true, &error));
  EXPECT_EQ(testing::Get(dir / "mods/x/mod.json"), "new");
}

}  // namespace
}  // namespace qr::modimport
