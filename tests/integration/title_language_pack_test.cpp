// A language pack in the mods folder beside the settings file, on the whole level: a pack that
// translates the disc's own English texts (its Code section keyed to them, each text written
// backwards) adds a text language; chosen on the options pages, the menus draw its texts. A
// damaged copy (its Code section claiming one text more than it holds) is refused with its line
// and the disc's texts stay.
#include <fstream>
#include <string>
#include <vector>

#include "hle/language/packs.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/title_menus.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

std::string Backwards(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

// The pack's bank: the disc's Code texts backwards, keyed to the disc's English, a line for each
// of the disc's texts by id (a pack's blank lines are no texts, so an id the disc leaves empty is
// "-" there); `extra` more texts counted in the header than it holds.
std::string PackBank(int extra) {
  namespace pack = qr::language::mod;
  const std::string english = qr::fixtures::TitleMenuTexts();
  std::vector<std::string> lines;
  for (size_t at = 0; at < english.size();) {
    const size_t end = english.find("\r\n", at);
    lines.push_back(english.substr(at, end - at));
    at = end + 2;
  }
  std::string bank = "@@ Code " + std::to_string(lines.size() + extra) + " " +
                     pack::EnglishKey(english) + "\n";
  for (const std::string& line : lines) bank += (line.empty() ? "-" : Backwards(line)) + "\n";
  return bank + "@@ AgentLab 0 " + pack::EnglishKey("\r\n") + "\n";
}

std::string PictureTexts(const std::string& err) {
  std::string joined;
  for (const DrawnText& d : LastPicturesTexts(err)) joined += (joined.empty() ? "" : "|") + d.text;
  return joined;
}

}  // namespace

// The options page's game page with the pack: its text language row (down from the vibration row)
// and right to the pack's language; the page is drawn again in the pack's texts (the port's own
// rows, which the pack does not translate, in English) and the settings file keeps the choice.
// The damaged copy adds no row: the game page keeps the disc's texts and no language rows.
TEST_F(TitleRoad, ALanguagePackAddsATextLanguageThatTheMenusDraw) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string settings = dir_ / "orvo.ini";
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\n"
                         "hold CROSS 6\nidle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\n"
                         "hold CROSS 6\nidle 40\nhold DOWN 6\nidle 20\nhold RIGHT 6\nidle 40\n";
  const struct {
    const char* label;
    int extra;          // texts the Code header claims beyond those it holds
    const char* line;   // the language packs' line
    const char* page;   // the game page's texts at the end
    const char* file;   // the settings file at the end
  } cases[] = {
      {"the pack", 0,
       "[quillrun] language packs: 1 row(s) [backwards: row 'backwards', 71 + 0 texts (made from "
       "this disc's English), the port's rows in English, font 0 bytes, left to right]",
       "kcaB|tceleS|emaG|noitarbiV: seY|text language: backwards|speech language: english|enoD",
       "game.text_language = backwards\ngame.speech_language = english\n"},
      {"its Code section claiming a text more than it holds", 1,
       "[quillrun] language packs: 0 row(s) [backwards: bank.txt: section Code has 71 texts, its "
       "header says 72]",
       "Back|Select|Game|Vibration: Yes|Done",
       "game.text_language = english\ngame.speech_language = english\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::system(("rm -rf '" + (dir_ / "mods") + "' '" + settings + "'").c_str());
    const auto pack = qr::fixtures::ModFolder::Language(
        "backwards", "\"id\": \"backwards\", \"text_bank\": \"bank.txt\"",
        {{"bank.txt", PackBank(c.extra)}});
    ASSERT_TRUE(pack.Write(dir_ / "mods"));
    const Road road = Run(disc, 960, "QR_GFX_DIAG_TEXT=1",
                          "--autopilot '" + plan + "' --config '" + settings + "'");
    ExpectRanOn(road, "MainMenu", c.line);
    EXPECT_EQ(PictureTexts(road.err), c.page);
    EXPECT_EQ(ReadWhole(settings), c.file);
  }
}

}  // namespace title_road
