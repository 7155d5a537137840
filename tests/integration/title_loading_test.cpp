// Loads that cannot complete, on the road: the title disc with one of the title's own files
// damaged or missing ends the run at once with the line that names the file and why and the
// status for a missing title file (7), never waiting on its loading picture.
#include "tests/integration/title_road.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"

namespace title_road {
namespace {

using qr::fixtures::ArchiveItem;
using qr::fixtures::TitleDisc;

constexpr int kTitleFileStatus = 7;  // the README's exit status for a missing title file

void PutWord(std::string* bytes, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = char(word >> (8 * i));
}

void Remove(TitleDisc* disc, const std::string& name) {
  std::vector<ArchiveItem> kept;
  for (const ArchiveItem& a : disc->archive) {
    if (a.name != name) kept.push_back(a);
  }
  disc->archive = kept;
}

}  // namespace

TEST_F(TitleRoad, AMissingOrRefusedTitleFileEndsTheRunWithItsLine) {
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    const char* state;  // where the run ends
    const char* line;   // the loading line: the file and why
    const char* end;    // the flow's line
  };
  const Case cases[] = {
      {"the title SM2 cut to 5 bytes",
       [](TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleScenery).resize(5); }, "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": a section header cut short by the file's end; it is not "
       "read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title RM2's top section claiming 0x7FFFFFFF sub-sections",
       [](TitleDisc* d) {
         PutWord(&ArchiveBytes(d, qr::fixtures::kTitleResources), 4, 0x7FFFFFFFu);
       },
       "LoadingTitle",
       "[quillrun] loading: \"title.rm2\": a section claiming more items than its file holds; "
       "it is not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title SM2's top section claiming 0x7FFFFFFF sub-sections",
       [](TitleDisc* d) { PutWord(&ArchiveBytes(d, qr::fixtures::kTitleScenery), 4, 0x7FFFFFFFu); },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": a section claiming more items than its file holds; "
       "it is not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title SM2's top section of a version the game does not read",
       [](TitleDisc* d) { PutWord(&ArchiveBytes(d, qr::fixtures::kTitleScenery), 0, 2); },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": a file of a kind or version its reader does not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title RM2 missing",
       [](TitleDisc* d) { Remove(d, qr::fixtures::kTitleResources); }, "LoadingTitle",
       "[quillrun] loading: \"title.rm2\": the file is not on the disc or cannot be read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the archive index cut in half",
       [](TitleDisc* d) {
         d->damage_archive = [](std::string* index, std::string*) {
           index->resize(index->size() / 2);
         };
       },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": the file is not on the disc or cannot be read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the archive's data file empty",
       [](TitleDisc* d) {
         d->damage_archive = [](std::string*, std::string* data) { data->clear(); };
       },
       "Starting",
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is not "
       "on the disc or cannot be read\n",
       "[quillrun] game: the start-up picture cannot be loaded; the run ends\n"},
      {"the start-up picture missing",
       [](TitleDisc* d) { Remove(d, qr::fixtures::kTitleStartUpPicture); }, "Starting",
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is not "
       "on the disc or cannot be read\n",
       "[quillrun] game: the start-up picture cannot be loaded; the run ends\n"},
      {"the loading picture missing",
       [](TitleDisc* d) { Remove(d, qr::fixtures::kTitleLoadingPicture); }, "LoadingTitle",
       "[quillrun] loading: \"Language\\x5CLoading.pic\": the picture's file is not on the disc or "
       "cannot be read\n",
       "[quillrun] game: the loading picture cannot be loaded; the run ends\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TitleDisc disc;
    c.damage(&disc);
    // Far past the title (515): a run still loading at its stop would be stalled, and the
    // runner's watchdog would say so.
    const Road road = Run(disc, 1100);
    ExpectRefused(road, kTitleFileStatus, c.state, c.line);
    EXPECT_TRUE(Has(road.err, c.end)) << road.err;
    EXPECT_TRUE(Has(road.err, "[quillrun] Platform::System::Exit(7)\n")) << road.err;
  }
}

// The road with a save on its card: the new game's save written by a first run, then loaded by
// the load page with its record's chunk name damaged (its checksum still valid: the game's sum
// reads the file's size and first byte).
class TitleSaveLoad : public TitleRoad {
 protected:
  struct Case {
    const char* label;
    std::string record;  // the record's chunk name as the damaged save holds it
    const char* line;
    const char* states;  // from the main menu on
    int stop_at;         // past the last of them
    size_t keep = 0;     // the file cut to this many bytes (0: whole)
  };
  // The save made (once a test) and loaded as `c` damages it, on `disc`.
  void Load(const Case& c, const TitleDisc& disc) {
    SCOPED_TRACE(c.label);
    const std::string bank = SaveFolder(dir_) + "/bank0.dat";
    if (saved_.empty()) {
      std::ofstream(dir_ / "save.txt") << kNewGameWithASave;
      const Road save = Run(TitleDisc(), 1650, "", "--autopilot '" + (dir_ / "save.txt") + "'");
      ASSERT_EQ(save.status, 0) << save.err;
      saved_ = ReadWhole(bank);
      std::ofstream(dir_ / "load.txt") << kLoadTheSave;
      keep_cards_ = true;
    }
    const std::string name("\5\0\0\0title", 9);
    const size_t at = saved_.find(name);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = saved_;
    damaged.replace(at, name.size(), c.record);
    if (c.keep != 0) damaged.resize(c.keep);
    ASSERT_TRUE(qr::fixtures::WriteBytes(bank, damaged));
    const Road load = Run(disc, c.stop_at, "", "--autopilot '" + (dir_ / "load.txt") + "'");
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_FALSE(Has(load.err, "trap in game code")) << load.err;
    const std::string states = Joined(load.states);
    const size_t menu = states.find("MainMenu");
    ASSERT_NE(menu, std::string::npos) << states;
    EXPECT_EQ(states.substr(menu), c.states) << load.err;
    EXPECT_TRUE(Has(load.err, c.line)) << load.err;
  }
  std::string saved_;  // the slot file the first run wrote
};

// A save naming a chunk the disc's archive lacks, or a slot file that fails the card's checks (its
// chunk name's length 0xFFFFFFFF, the file cut after its record), is refused on the load page with
// the card's damaged-save message and its line: the game stays in the main menu (the load would
// have begun at 1385).
TEST_F(TitleSaveLoad, ASaveNamingWhatTheDiscLacksOrDamagedOnTheCardIsRefused) {
  const Case cases[] = {
      {"a chunk the disc lacks", std::string("\5\0\0\0nodsk", 9),
       "[quillrun] saves: the save names the chunk \"nodsk\", which the disc does not hold; it is "
       "not loaded\n",
       "MainMenu", 1450},
      {"the name's length byte flipped", std::string("\7\0\0\0title", 9),
       "[quillrun] saves: the save names the chunk \"title\\xFF\\xFF\", which the disc does not "
       "hold; it is not loaded\n",
       "MainMenu", 1450},
      // A slot file that fails the card's checks gets the damaged-save line.
      {"the name's length 0xFFFFFFFF", std::string("\xFF\xFF\xFF\xFFtitle", 9),
       "[quillrun] saves: \"bank0.dat\": its chunk name claims 4294967295 bytes (at most 974); the save is "
       "damaged and not loaded\n",
       "MainMenu", 1450},
      {"the file cut after its record", std::string("\5\0\0\0title", 9),
       "[quillrun] saves: \"bank0.dat\": it is cut short before its trailer; the save is damaged and not loaded\n",
       "MainMenu", 1450, 62000},
  };
  for (const Case& c : cases) Load(c, TitleDisc());
}

// A save naming a chunk the archive lists but whose scenery file is cut short loads into
// LoadingLevel, fails there, and the game goes back through the title.
TEST_F(TitleSaveLoad, ASavedLevelThatCannotLoadGoesBackToTheTitle) {
  TitleDisc disc;
  disc.LinkLevel();
  ArchiveBytes(&disc, qr::fixtures::kTitleLevelScenery).resize(5);
  Load({"a chunk the disc lists whose scenery file is cut short", std::string("\5\0\0\0level", 9),
        "[quillrun] game: the chunk \"level\" cannot be loaded; back to the title\n",
        "MainMenu LoadingLevel RestartingTitle LoadingTitle Title", 1800},
       disc);
}

}  // namespace title_road
