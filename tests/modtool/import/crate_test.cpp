/*
 * Checks how an unpacked mod folder is recognised and how its info text is turned into keys, notes
 * and setting names. The folder cases build small trees in a TempDir and ask CrateRoot for the
 * root; the text cases pass strings straight to the parsers, so they need no files.
 */
#include "modtool/import/crate.h"

#include <gtest/gtest.h>

#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport::detail {
namespace {

using fixtures::TempDir;
using testing::Put;

TEST(CrateRoot, WhereTheRootIs) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a/Layer1");
  // One flag serves several calls: folder a leaves it true, so the false after folder b shows that
  // CrateRoot clears it even when it finds no root.
  bool layer = false;
  EXPECT_EQ(CrateRoot(dir / "a", &layer), dir / "a");
  EXPECT_TRUE(layer);
  std::filesystem::create_directories(dir / "b/layer");
  std::filesystem::create_directories(dir / "b2/layerA");
  EXPECT_EQ(CrateRoot(dir / "b", &layer), "");
  EXPECT_FALSE(layer);
  EXPECT_EQ(CrateRoot(dir / "b2", nullptr), "");
  // A lone subfolder may be the root instead. The .git folder and the loose readme do not compete
  // with MyMod, whereas One and Two below are ambiguous and give no root.
  std::filesystem::create_directories(dir / "c/MyMod/layer0");
  std::filesystem::create_directories(dir / "c/.git");
  Put(dir / "c/readme.txt", "x");
  EXPECT_EQ(CrateRoot(dir / "c", nullptr), dir / "c/MyMod");
  std::filesystem::create_directories(dir / "d/One");
  std::filesystem::create_directories(dir / "d/Two");
  EXPECT_EQ(CrateRoot(dir / "d", nullptr), "");
  std::filesystem::create_directories(dir / "e/ModCrateInfo.txt");
  EXPECT_EQ(CrateRoot(dir / "e", nullptr), "");
  Put(dir / "f/modcrateinfo.TXT", "name=x");
  EXPECT_EQ(CrateRoot(dir / "f", &layer), dir / "f");
  EXPECT_FALSE(layer);
  std::filesystem::create_directories(dir / "g/x/y/layer0");
  EXPECT_EQ(CrateRoot(dir / "g", nullptr), "");
}

TEST(CrateInfo, KeysNotesAndLineEnds) {
  const std::string lf = "Name = My Mod\nAUTHOR=me\n!name=x\n";
  const std::string crlf = "\xEF\xBB\xBFName = My Mod\r\nAUTHOR=me\r\n!name=x\r\n";
  for (const std::string& text : {lf, crlf}) {
    const auto info = ReadCrateInfo(text);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info.at("name"), "My Mod");
    EXPECT_EQ(info.at("author"), "me");
    EXPECT_EQ(ReadCrateNotes(text), std::vector<std::string>{"name=x"});
  }
  EXPECT_EQ(ReadCrateInfo("NAME=x\nname=y").at("name"), "y");
  EXPECT_EQ(ReadCrateNotes("!  padded  \n!\n  !not a note\n"), std::vector<std::string>{"padded"});
  std::string many;
  // "note 0" to "note 63" fill the limit of 64, so "note 64" and the long line after it are
  // dropped.
  for (int i = 0; i < 65; ++i) many += "!note " + std::to_string(i) + "\n";
  many += "!" + std::string(1500, 'n') + "\n";
  auto notes = ReadCrateNotes(many);
  ASSERT_EQ(notes.size(), 64u);
  EXPECT_EQ(notes.back(), "note 63");
  notes = ReadCrateNotes("!" + std::string(1500, 'n'));
  EXPECT_EQ(notes[0].size(), 1000u);
}

TEST(CrateInfo, RequestedSettings) {
  // Names split at commas and "and", and a semicolon ends the list, so C is left out. A repeated
  // name is kept once.
  struct Case {
    std::vector<std::string> notes;
    std::vector<std::string> settings;
  } cases[] = {
      {{"Apply Widescreen, 60 FPS and No Intro.", "Please apply Widescreen!"},
       {"Widescreen", "60 FPS", "No Intro"}},
      {{"reapply X"}, {}},
      {{"apply widescreen"}, {}},
      {{"Apply A,and B; C"}, {"A", "B"}},
      {{"reapply X, then apply Y"}, {"Y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestedSettings(c.notes), c.settings) << c.notes[0];
}

}  // namespace
}  // namespace qr::modimport::detail
