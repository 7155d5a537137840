/*
 * Checks how the mods of the mods folder are put in order and which of them become disc layers.
 * Folders are written to disk, ScanFolder reads them, SetOrder takes the order text and Configure
 * switches mods on; Order, DiscLayers and DescribeFolders then report the result. Language packs
 * live in the same folder but have no place in the order, and the last test checks that their keys
 * are removed from the settings file. The state is global, so the fixture resets it around each
 * test.
 */
#include "hle/mods/order.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "hle/app/settings.h"
#include "hle/mods/folders.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/mods/mods_fixture.h"

namespace qr::mods {
namespace {

using fixtures::ModFolder;
using fixtures::ModJson;

class Order_ : public ModsTest {
 protected:
  // Gives each mod a file disc/F holding its own id, which is what makes it a possible layer. The
  // scan comes last because a folder written after it stays unknown until the next ScanFolder.
  void Mods(const std::vector<std::string>& disc_ids, bool with_pack = false) {
    for (const std::string& id : disc_ids)
      ASSERT_TRUE((ModFolder{id, ModJson(id, "disc"), {{"disc/F", id}}}.Write(mods_)));
    if (with_pack) {
      ASSERT_TRUE((ModFolder{"arabic", ModJson("arabic", "language")}.Write(mods_)));
    }
    ScanFolder(mods_);
  }
};

// Runs of separators yield no empty tokens. A newline is not a separator and stays inside its
// token.
TEST_F(Order_, TokensSplitOnBlanksTabsCommasAndSemicolons) {
  EXPECT_EQ(OrderTokens("b_mod; a_mod,\t,c_mod  "), (std::vector<std::string>{"b_mod", "a_mod", "c_mod"}));
  EXPECT_EQ(OrderTokens("a\nb"), (std::vector<std::string>{"a\nb"}));
  EXPECT_TRUE(OrderTokens(" ;, ").empty());
}

TEST_F(Order_, TheExplicitOrderLeadsAndTheRestFollowById) {
  Mods({"c_mod", "a_mod", "b_mod"}, true);
  testing::internal::CaptureStderr();
  // The second b_mod is dropped without a message, and c_mod, which is not named, comes after the
  // named ones.
  SetOrder("b_mod; a_mod, b_mod");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Order(), (std::vector<std::string>{"b_mod", "a_mod", "c_mod"}));

  testing::internal::CaptureStderr();
  // Only c_mod is usable, so a_mod and b_mod follow by id. The escape byte in the unknown name
  // must reach the log as the four characters \x1b, so that a name cannot send control codes to a
  // terminal.
  SetOrder("speedrun arabic ghost\x1b[0m c_mod");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] mods: mods.order names 'speedrun', which is not a mod of the mods folder: ignored\n"
            "[quillrun] mods: mods.order names 'arabic', a language pack (not a mod: it has no place in "
            "the order): ignored\n"
            "[quillrun] mods: mods.order names 'ghost\\x1b[0m', which is not a mod of the mods folder: "
            "ignored\n");
  EXPECT_EQ(Order(), (std::vector<std::string>{"c_mod", "a_mod", "b_mod"}));
}

// A semicolon separates names and does not start a comment: if it did, the first row would read
// only c_mod and give c_mod, a_mod, b_mod.
TEST_F(Order_, TheOrderReadsAsWrittenInTheSettingsFile) {
  Mods({"c_mod", "a_mod", "b_mod"}, true);
  const struct {
    std::string line;
    std::vector<std::string> order;
  } rows[] = {
      {"mods.order = c_mod; b_mod", {"c_mod", "b_mod", "a_mod"}},
      {"mods.order = b_mod; a_mod, b_mod", {"b_mod", "a_mod", "c_mod"}},
      {"mods.order = b_mod # ; a_mod", {"b_mod", "a_mod", "c_mod"}},
  };
  for (const auto& row : rows) {
    const std::string file = dir_ / "orvo.ini";
    { std::ofstream(file) << row.line << "\n"; }
    // The stream above is a temporary that closes at the end of its statement, so the line is in
    // the file before it is read. A new Config for each row keeps the order of the row before from
    // carrying over.
    orvo::Config config;
    std::string error;
    ASSERT_TRUE(orvo::ConfigLoader::ApplyIniFile(file, config, &error)) << error;
    SetOrder(config.mods_order);
    EXPECT_EQ(Order(), row.order) << row.line;
  }
}

TEST_F(Order_, LayersAreTheModsThatAreOnWithADiscFolder) {
  Mods({"a_mod", "b_mod"}, true);
  // A disc mod without a disc folder: it can be switched on and has a place in Order, but yields
  // no layer and is not named in the description's order.
  ASSERT_TRUE((ModFolder{"no_disc", ModJson("no_disc", "disc")}.Write(mods_)));
  // A new scan replaces the result of the one before, so the count is 3 and not 5.
  ScanFolder(mods_);
  EXPECT_EQ(DescribeFolders(),
            "mods: 3 folders (a_mod disc off, b_mod disc off, no_disc disc off), order: none; "
            "language packs (not mods): arabic");
  Configure({"a_mod", "no_disc"});
  EXPECT_EQ(Order(), (std::vector<std::string>{"a_mod", "b_mod", "no_disc"}));
  const std::vector<DiscLayer> layers = DiscLayers();
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].id, "a_mod");
  EXPECT_EQ(layers[0].folder, mods_ + "/a_mod");
  EXPECT_EQ(DescribeFolders(),
            "mods: 3 folders (a_mod disc on, b_mod disc off, no_disc disc on), order: a_mod; "
            "language packs (not mods): arabic");
  std::filesystem::remove_all(mods_);
  ASSERT_EQ(::mkdir(mods_.c_str(), 0755), 0);
  ScanFolder(mods_);
  EXPECT_EQ(DescribeFolders(), "mods: 0 folders, order: none");
  Mods({"only"});
  EXPECT_EQ(DescribeFolders(), "mods: 1 folder (only disc off), order: none");
}

TEST_F(Order_, TheCensusRowReadsTheNotedFigures) {
  EXPECT_EQ(CensusRow(), "mods=0:0:0");
  uint64_t reads = 5;
  // The row shows the number of ids, the given count and the reader's result. The reader is called
  // for each row, so the later change to 9 shows without noting anything again.
  NoteOverlay({"a_mod", "b_mod"}, 7, [&reads] { return reads; });
  EXPECT_EQ(CensusRow(), "mods=2:7:5");
  reads = 9;
  EXPECT_EQ(CensusRow(), "mods=2:7:9");  // read live
  // An absent reader counts as 0.
  NoteOverlay({}, 0, nullptr);
  EXPECT_EQ(CensusRow(), "mods=0:0:0");
}

// Region names match without regard to case, and a name outside the three gives an empty phrase.
// OtherRegion is true only when both regions are known and differ, so an unknown disc never makes
// a mod look foreign.
TEST_F(Order_, ReleasePhrases) {
  struct Case {
    const char* name;
    const char* phrase;
  } cases[] = {{"pal", "the European disc"},       {"Ntsc-u", "the North American disc"},
               {"NTSC-J", "the Japanese disc"},    {"NTSC", ""},
               {"unknown region", ""},             {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(RegionDisc(c.name), c.phrase) << c.name;
  SetDiscRegion("NTSC-U");
  EXPECT_TRUE(OtherRegion("PAL"));
  EXPECT_FALSE(OtherRegion("ntsc-u"));
  EXPECT_FALSE(OtherRegion("NTSC"));
  SetDiscRegion("unknown region");
  EXPECT_FALSE(OtherRegion("PAL"));
}

// Only names of scanned language packs are dropped; unknown names such as "other" stay. In the
// last case b_mod, arabic and c become "b_mod,c", joined by plain commas, while the line after it
// is kept. An order left with no names loses its whole line.
TEST_F(Order_, PackKeysLeaveTheSettingsFile) {
  Mods({"b_mod"}, true);
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"mods.order = arabic,b_mod\n", "mods.order = b_mod\n"},
      {"# keep\nmods.order = arabic\nmods.arabic.enabled = on\n", "# keep\n"},
      {"mods.order = b_mod ,  other\n", "mods.order = b_mod ,  other\n"},  // nothing dropped: as it was
      {"mods.order=b_mod,arabic\tc\nmods.b_mod.enabled = on\n", "mods.order = b_mod,c\nmods.b_mod.enabled = on\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fixtures::WriteBytes(ini_, c.before));
    DropPackKeys(ini_);
    EXPECT_EQ(Ini(), c.after) << c.before;
  }
  // Writing a mod key drops them too.
  ASSERT_TRUE(fixtures::WriteBytes(ini_, "mods.arabic.enabled = on\nmods.order = arabic b_mod\n"));
  SetEnabled(uint32_t(IndexOf("b_mod")), true, true);
  EXPECT_EQ(Ini(), "mods.order = b_mod\nmods.b_mod.enabled = on\n");
  // No path, or no packs: nothing.
  DropPackKeys("");
  // Without the scan result "arabic" is no longer known as a pack, so its key has to stay.
  ResetFoldersForTest();
  ASSERT_TRUE(fixtures::WriteBytes(ini_, "mods.arabic.enabled = on\n"));
  DropPackKeys(ini_);
  EXPECT_EQ(Ini(), "mods.arabic.enabled = on\n");
}

}  // namespace
}  // namespace qr::mods
