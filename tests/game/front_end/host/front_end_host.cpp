// Host side of the front-end tests: every test starts with no mods and an unresolved language
// table; the mods suites register the host's mods as the program's own are, the language suites
// read their languages from the banks of a test disc (one also from language packs in a mods
// folder of its own), and the package suite has the front-end package on its disc.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hle/language/packs.h"
#include "hle/language/table.h"
#include "hle/mods/folders.h"
#include "hle/mods/mod_imports.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/game/kit/game_data.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

namespace mods = qr::mods;

// The mods folder of a suite whose languages come from language packs; gone after each test.
std::unique_ptr<qr::fixtures::TempDir> g_packs_folder;

// A mod of that id; `rows` page rows (0: no page of its own).
mods::Mod PlainMod(const std::string& id, bool has_switch, uint32_t rows) {
  mods::Mod mod;
  mod.id = id;
  mod.name = id;
  mod.has_switch = has_switch;
  if (rows == 0) return mod;
  mod.page = id + " page";
  mod.page_rows = [rows] { return rows; };
  mod.row_label = [](uint32_t row) { return "row " + std::to_string(row); };
  return mod;
}

// The host's mods of the options tests, in registration order (the page's order):
//   0 "warps": switch, on, 40 page rows: row 0 warps nowhere, row 1 warps to "L01_Hub" at start
//     point 3, row 2 asks for nothing, row 3 warps to a path;
//   1 "opener": no switch, a page of 2 rows;
//   2 "later": switch, off, a page of 3 rows;
//   3 a switch with a name longer than the page's label buffer;
//   4 .. 17 plain switches (past the 16 the page shows).
void RegisterOptionsMods() {
  mods::Mod warps = PlainMod("warps", true, 40);
  warps.row_chosen = [](uint32_t row, mods::WarpTarget* target) {
    if (row == 0) return mods::Action::kWarp;
    if (row == 3) {
      target->chunk = "..\\L01_Hub";
      return mods::Action::kWarp;
    }
    if (row != 1) return mods::Action::kNone;
    target->chunk = "L01_Hub";
    target->start_point = 3;
    return mods::Action::kWarp;
  };
  mods::Register(warps);
  mods::SetEnabled(0, true, false);
  mods::Register(PlainMod("opener", false, 2));
  mods::Register(PlainMod("later", true, 3));
  mods::Mod long_name = PlainMod("long", true, 0);
  long_name.name = std::string(60, 'n');
  mods::Register(long_name);
  for (int m = 4; m < 18; ++m) mods::Register(PlainMod("plain" + std::to_string(m), true, 0));
}

// A test disc of those archive texts and the voice file of that slot name.
void UseLanguageDisc(const std::vector<qr::fixtures::ArchiveItem>& texts,
                     const std::string& voice) {
  std::string index, data;
  qr::fixtures::BuildArchive(texts, &index, &data);
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc(
      {{"ZORBI6/ZORBI.BH", index}, {"ZORBI6/ZORBI.BD", data}, {"ZORBI6/" + voice + ".MB", "voice"}},
      qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
}

}  // namespace

QR_MODULE_SETUP("*") {
  mods::ResetForTest();
  qr::ResetModWarpTargetForTest();
  qr::language::Reset();
}
QR_MODULE_CHECK("*") {
  mods::ResetForTest();
  qr::language::Reset();
}

QR_MODULE_SETUP("OptionsMods") { RegisterOptionsMods(); }
QR_MODULE_SETUP("ModActions") { RegisterOptionsMods(); }

// English and German texts; German has its voice file.
QR_MODULE_SETUP("OptionsLanguages") {
  UseLanguageDisc({{"Language\\Code\\English.txt", "New Game\nLoad Game\n"},
                   {"Language\\Code\\German.txt", "Neues Spiel\nSprache\n"}},
                  "German");
}
QR_MODULE_SETUP("OptionsOneLanguage") {
  UseLanguageDisc({{"Language\\Code\\English.txt", "New Game\nLoad Game\n"}}, "English");
}

// English texts and speech on the disc, and 17 accepted language packs "pack00" .. "pack16"
// translating them: 18 text languages, one speech language.
QR_MODULE_SETUP("OptionsManyLanguages") {
  const std::string code = "New Game\nLoad Game\n", agentlab = "Agent one\n";
  UseLanguageDisc(
      {{"Language\\Code\\English.txt", code}, {"Language\\AgentLab\\English.txt", agentlab}},
      "English");
  g_packs_folder = std::make_unique<qr::fixtures::TempDir>();
  ASSERT_FALSE(g_packs_folder->path().empty());
  namespace pack = qr::language::mod;
  for (int p = 0; p < 17; ++p) {
    const std::string id = std::string("pack") + (p < 10 ? "0" : "") + std::to_string(p);
    const std::string bank = "@@ Code 2 " + pack::EnglishKey(code) + "\nSpiel " + id + "\nLaden\n" +
                             "@@ AgentLab 1 " + pack::EnglishKey(agentlab) + "\nAgent eins\n";
    const auto folder = qr::fixtures::ModFolder::Language(
        id, "\"id\": \"" + id + "\", \"text_bank\": \"bank.txt\"", {{"bank.txt", bank}});
    ASSERT_TRUE(folder.Write(g_packs_folder->path())) << id;
  }
  mods::ScanFolder(g_packs_folder->path());
  qr::language::Reset();
}
QR_MODULE_CHECK("OptionsManyLanguages") {
  mods::ResetFoldersForTest();
  qr::language::Reset();
  g_packs_folder.reset();
}

QR_MODULE_SETUP("GlobalResourcesPackage") {
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"STARTUP/FRONTEND.BIN", std::string(64, '\0')}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
  qr::testkit::WriteCasingTable(run.image);
}
