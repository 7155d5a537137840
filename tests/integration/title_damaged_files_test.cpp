// The files the start-up reads besides the title's chunk, each damaged on the road: emptied, cut to
// half its bytes, or its bytes made noise. The run goes on as the game's readers allow (to the
// card check, or into the title's loading for the loading picture) and says one line naming the
// file and why; a missing picture ends the run instead (title_loading_test.cpp).
#include "tests/integration/title_road.h"

#include <string>
#include <vector>

#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/title_menus.h"

namespace title_road {
namespace {

using qr::fixtures::TitleDisc;

enum class Damage { kEmpty, kCut, kNoise };

struct Case {
  const char* file;  // its archive name, or its disc path beside the archive
  Damage damage;
  const char* shown;  // the file as its line names it (escaped)
  const char* why;    // the rest of the line
};

constexpr int kPastTheCardCheck = 130;  // the start-up's files are read by then
constexpr int kInTheTitlesLoad = 420;   // the loading picture is read by then

constexpr char kPicture[] =
    "the picture's file is damaged or cut short: some of its panels are not read";
constexpr char kStartUp[] = "Language\\x5CStartUp\\x5CEnglish.pic";
constexpr char kLoading[] = "Language\\x5CLoading.pic";
constexpr char kLogo[] = "Pictures\\x5CEnglish\\x5CLogo.pic";
constexpr char kTexts[] = "Language\\x5CCode\\x5CEnglish.txt";
constexpr char kFont[] = "StartUp\\x5CFonts\\x5CZorbi_Euro.fnt";
constexpr char kIcons[] = "StartUp\\x5CIcons.psm";
constexpr char kPackage[] = "StartUp\\x5CFrontend.bin";
constexpr char kMusicHeader[] = "Zorbi6\\x5CMusic.mh";
constexpr char kMusicBody[] = "Zorbi6\\x5CMusic.mb";
constexpr char kVoiceHeader[] = "Zorbi6\\x5CEnglish.mh";
constexpr char kVoiceBody[] = "Zorbi6\\x5CEnglish.mb";

const Case kCases[] = {
    {qr::fixtures::kTitleStartUpPicture, Damage::kEmpty, kStartUp, kPicture},
    {qr::fixtures::kTitleStartUpPicture, Damage::kCut, kStartUp, kPicture},
    {qr::fixtures::kTitleStartUpPicture, Damage::kNoise, kStartUp, kPicture},
    {qr::fixtures::kTitleLoadingPicture, Damage::kEmpty, kLoading, kPicture},
    {qr::fixtures::kTitleLoadingPicture, Damage::kCut, kLoading, kPicture},
    {qr::fixtures::kTitleLoadingPicture, Damage::kNoise, kLoading, kPicture},
    {qr::fixtures::kTitleLogo, Damage::kEmpty, kLogo, kPicture},
    {qr::fixtures::kTitleLogo, Damage::kCut, kLogo, kPicture},
    {qr::fixtures::kTitleLogo, Damage::kNoise, kLogo, kPicture},
    {qr::fixtures::kTitleCodeTexts, Damage::kEmpty, kTexts,
     "the file is empty; the bank has no texts"},
    {qr::fixtures::kTitleCodeTexts, Damage::kCut, kTexts,
     "its last line has no line end and is not read; the file is cut short or damaged"},
    {qr::fixtures::kTitleCodeTexts, Damage::kNoise, kTexts,
     "a zero byte inside the file ends its texts there; the file is damaged"},
    {qr::fixtures::kTitleFont, Damage::kEmpty, kFont,
     "the file is empty or cut short before its page count; the font is not read"},
    {qr::fixtures::kTitleFont, Damage::kCut, kFont,
     "a page's texture or material is cut short or damaged"},
    {qr::fixtures::kTitleFont, Damage::kNoise, kFont,
     "the file claims more pages than a font holds; it is not read"},
    {qr::fixtures::kTitleIcons, Damage::kEmpty, kIcons,
     "the file is empty or not on the disc; 40 of its 40 icons are not read"},
    {qr::fixtures::kTitleIcons, Damage::kCut, kIcons,
     "the file is damaged or cut short; 20 of its 40 icons are not read"},
    {qr::fixtures::kTitleIcons, Damage::kNoise, kIcons,
     "the file is damaged or cut short; 40 of its 40 icons are not read"},
    // The save's icon is copied to the card as it stands: only an empty one can be told.
    {qr::fixtures::kTitleSaveIcon, Damage::kEmpty, "Save\\x5CIcon.ico",
     "the file is empty or not on the disc; saves are written without it"},
    // The front-end package's sound section and the banks of its sounds.
    {qr::fixtures::kTitleFrontEndPackage, Damage::kEmpty, kPackage,
     "a section header cut short by the file's end; it is not read"},
    {qr::fixtures::kTitleFrontEndPackage, Damage::kCut, kPackage,
     "a sound's bank of 3840 bytes at 3954 runs past the file's end (5817 bytes); the file is cut "
     "short or its sound table damaged"},
    {qr::fixtures::kTitleFrontEndPackage, Damage::kNoise, kPackage,
     "a section of a kind past any the game reads; it is not read"},
    // The music and voice banks: a header of tracks and a body of sample data (noise there is
    // sound, which no reader can tell from music).
    {qr::fixtures::kTitleMusicHeader, Damage::kEmpty, kMusicHeader,
     "the file is empty or not on the disc; the bank has no tracks"},
    {qr::fixtures::kTitleMusicHeader, Damage::kCut, kMusicHeader,
     "the header's track count is 1 and the file holds 0 tracks; those are kept"},
    {qr::fixtures::kTitleMusicHeader, Damage::kNoise, kMusicHeader,
     "the header's track count is 1929593331 and the file holds 1 tracks; those are kept"},
    {qr::fixtures::kTitleMusicBody, Damage::kEmpty, kMusicBody,
     "the file is empty or not on the disc; the bank's tracks are silent"},
    {qr::fixtures::kTitleMusicBody, Damage::kCut, kMusicBody,
     "the window of track 0 runs past the file's end (10240 bytes); the file is cut short"},
    {qr::fixtures::kTitleVoiceHeader, Damage::kEmpty, kVoiceHeader,
     "the file is empty or not on the disc; the bank has no tracks"},
    {qr::fixtures::kTitleVoiceHeader, Damage::kCut, kVoiceHeader,
     "the header's track count is 1 and the file holds 0 tracks; those are kept"},
    {qr::fixtures::kTitleVoiceHeader, Damage::kNoise, kVoiceHeader,
     "the header's track count is 1929593331 and the file holds 1 tracks; those are kept"},
    {qr::fixtures::kTitleVoiceBody, Damage::kEmpty, kVoiceBody,
     "the file is empty or not on the disc; the bank's tracks are silent"},
    {qr::fixtures::kTitleVoiceBody, Damage::kCut, kVoiceBody,
     "the window of track 0 runs past the file's end (2560 bytes); the file is cut short"},
};

const char* DamageName(Damage damage) {
  return damage == Damage::kEmpty ? "empty" : damage == Damage::kCut ? "cut" : "noise";
}

bool IsLoadingPicture(const Case& c) {
  return std::string(c.file) == qr::fixtures::kTitleLoadingPicture;
}

}  // namespace

TEST_F(TitleRoad, EveryDamagedStartUpFileSaysItsLine) {
  std::vector<Job> jobs;
  for (const Case& c : kCases) {
    TitleDisc disc;
    disc.PlaceMenus();  // the font, the icons and the logo
    const bool plain = disc.files.count(c.file) != 0;
    std::string& bytes = plain ? disc.files[c.file] : ArchiveBytes(&disc, c.file);
    switch (c.damage) {
      case Damage::kEmpty: bytes.clear(); break;
      case Damage::kCut: bytes.resize(bytes.size() / 2); break;
      case Damage::kNoise: bytes = qr::fixtures::Noise(bytes.size(), 7); break;
    }
    jobs.push_back({disc, IsLoadingPicture(c) ? kInTheTitlesLoad : kPastTheCardCheck});
  }
  // The archive's data file cut short: the index's records past its end are left out.
  TitleDisc cut;
  cut.PlaceMenus();
  cut.damage_archive = [](std::string*, std::string* data) { data->resize(50000); };
  jobs.push_back({cut, kPastTheCardCheck});
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t n = 0; n < std::size(kCases); ++n) {
    const Case& c = kCases[n];
    SCOPED_TRACE(std::string(c.file) + ", " + DamageName(c.damage));
    const std::string line =
        "[quillrun] loading: \"" + std::string(c.shown) + "\": " + c.why + "\n";
    ExpectRanOn(roads[n], IsLoadingPicture(c) ? "LoadingTitle" : "CheckingCard", line);
    EXPECT_EQ(Count(roads[n].err, "\"" + std::string(c.shown) + "\""), 1u) << roads[n].err;
  }
  SCOPED_TRACE("the archive's data file cut to 50,000 bytes");
  ExpectRanOn(roads.back(), "CheckingCard",
              "[quillrun] archive: \"ZORBI6\\x5CZORBI.BH\": the record of \"StartUp\\x5CIcons.psm\" "
              "(offset 56994, size 24880) lies past the end of \"ZORBI6\\x5CZORBI.BD\" (50000 "
              "bytes); it is left out, with 3 more past its end\n");
}

}  // namespace title_road
