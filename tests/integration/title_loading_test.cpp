// Loads that cannot complete, on the road: the title disc with one of the title's own files
// damaged or missing ends the run at once with the line that names the file and why and the
// status for a missing title file (7), never waiting on its loading picture.
#include "tests/integration/title_road.h"

#include <cstdint>
#include <string>
#include <vector>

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
       [](TitleDisc* d) { PutWord(&ArchiveBytes(d, qr::fixtures::kTitleResources), 4, 0x7FFFFFFFu); },
       "LoadingTitle",
       "[quillrun] loading: \"title.rm2\": a section claiming more items than its file holds; it is "
       "not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title SM2's top section claiming 0x7FFFFFFF sub-sections",
       [](TitleDisc* d) { PutWord(&ArchiveBytes(d, qr::fixtures::kTitleScenery), 4, 0x7FFFFFFFu); },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": a section claiming more items than its file holds; it is "
       "not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title SM2's top section of a version the game does not read",
       [](TitleDisc* d) { PutWord(&ArchiveBytes(d, qr::fixtures::kTitleScenery), 0, 2); },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": a section of a kind or version its reader does not "
       "read; it is not read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the title RM2 missing",
       [](TitleDisc* d) { Remove(d, qr::fixtures::kTitleResources); }, "LoadingTitle",
       "[quillrun] loading: \"title.rm2\": the file is not on the disc or cannot be read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the archive index cut in half",
       [](TitleDisc* d) {
         d->damage_archive = [](std::string* index, std::string*) { index->resize(index->size() / 2); };
       },
       "LoadingTitle",
       "[quillrun] loading: \"title.sm2\": the file is not on the disc or cannot be read\n",
       "[quillrun] game: the title's chunk \"title\" cannot be loaded; the run ends\n"},
      {"the archive's data file empty",
       [](TitleDisc* d) { d->damage_archive = [](std::string*, std::string* data) { data->clear(); }; },
       "Starting",
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is not on the "
       "disc or cannot be read\n",
       "[quillrun] game: the start-up picture cannot be loaded; the run ends\n"},
      {"the start-up picture missing",
       [](TitleDisc* d) { Remove(d, qr::fixtures::kTitleStartUpPicture); }, "Starting",
       "[quillrun] loading: \"Language\\x5CStartUp\\x5CEnglish.pic\": the picture's file is not on the "
       "disc or cannot be read\n",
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
    // Far past the title (496): a run still loading at its stop would be stalled.
    const Road road = Run(disc, 700);
    ExpectRefused(road, kTitleFileStatus, c.state, c.line);
    EXPECT_TRUE(Has(road.err, c.end)) << road.err;
    EXPECT_TRUE(Has(road.err, "[quillrun] Platform::System::Exit(7)\n")) << road.err;
  }
}

}  // namespace title_road
