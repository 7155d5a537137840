// The title's font and menus on the road: with the font, the icons, the logo and the menus' texts
// on the disc (TitleDisc::PlaceMenus, tests/fixtures/title_menus.h), the main menu draws its rows'
// texts and its logo, the picture shows the rows' glyphs where the text quads put them, the same
// in two runs, and a damaged menu file never traps the game.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_menus.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

using qr::fixtures::Ppm;
using qr::fixtures::TitleDisc;

// The boundary the main menu stands shown at on the autopilot's road (MainMenu @562, its fade in
// over by 578), before the autopilot's cross at 628.
constexpr int kMainMenuShown = 600;
// The 2D screen the text quads are placed on (the data image's screen size).
constexpr float kScreenWidth = 512, kScreenHeight = 448;

const DrawnText* Find(const std::vector<DrawnText>& texts, const std::string& text) {
  for (const DrawnText& d : texts) {
    if (d.text == text) return &d;
  }
  return nullptr;
}

// Whether the picture's rectangle [x0, x1) x [y0, y1) of screen pixels, less two of its pixels at
// each edge (where an edge's rasterising and a neighbour's blend may reach), holds a pixel of the
// glyph colour.
bool Inked(const Ppm& picture, float x0, float y0, float x1, float y1) {
  const float sx = float(picture.width) / kScreenWidth, sy = float(picture.height) / kScreenHeight;
  for (int y = int(y0 * sy) + 2; y < int(y1 * sy) - 2; ++y) {
    for (int x = int(x0 * sx) + 2; x < int(x1 * sx) - 2; ++x) {
      if (IsShadeOf(picture.At(x, y), qr::fixtures::kTitleGlyphColour)) return true;
    }
  }
  return false;
}

// The glyphs of a drawn text as the picture shows them: the text's box holds one cell a character
// (every glyph of the font advances a cell). A cell whose glyph shape (the upper left of the cell)
// holds a pixel of the glyph colour is an "x", one with none a space; ink in the texel and a half
// under the shapes (above the next menu row's glyphs) is a "?": a glyph drawn upside down or out
// of its place.
std::string GlyphsSeen(const Ppm& picture, const DrawnText& d, size_t characters) {
  const float cell = qr::fixtures::kTitleGlyphCell;
  const float advance = (d.box[2] - d.box[0]) / float(characters);
  const float width = advance * qr::fixtures::kTitleGlyphWidth / cell;
  const float texel = (d.box[3] - d.box[1]) / cell;
  const float shape_bottom = d.box[1] + texel * qr::fixtures::kTitleGlyphHeight;
  std::string out;
  for (size_t k = 0; k < characters; ++k) {
    const float left = d.box[0] + advance * float(k);
    if (Inked(picture, left, shape_bottom, left + advance, shape_bottom + 1.5f * texel)) {
      out += '?';
    } else {
      out += Inked(picture, left, d.box[1], left + width, shape_bottom) ? 'x' : ' ';
    }
  }
  return out;
}

// The glyph pattern a text should show: an "x" a letter, its spaces kept.
std::string Pattern(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = c == ' ' ? ' ' : 'x';
  return out;
}

std::string GameText(uint32_t id) {
  for (const qr::fixtures::TitleText& t : qr::fixtures::kTitleTexts) {
    if (t.id == id) return t.text;
  }
  return {};
}

TitleDisc MenusDisc() {
  TitleDisc disc;
  disc.PlaceMenus();
  return disc;
}

}  // namespace

// The main menu with its texts: its three rows (text ids 9, 10 and 11) centred one under the other
// below the logo, and its two button labels (28, 29) in the lower corners, each drawn with the
// disc's font; the picture shows each text's glyphs where its quads stand, and the logo (picture
// bank 0's panel) in the upper half in its own colour. The font, the logo, the area picture and the
// 40 icon sprites make their textures beside the two pictures' 16 tiles; the title drew its hint
// (text id 70) on the way. Two runs give the same pictures.
TEST_F(TitleRoad, TheMainMenuDrawsItsRowsTextsWithTheDiscsFont) {
  const TitleDisc disc = MenusDisc();
  harness_ = true;
  std::string hashes[2], pictures[2];
  std::vector<DrawnText> texts;
  for (int n = 0; n < 2; ++n) {
    const std::string plan = dir_ / "plan.txt";
    std::ofstream(plan) << kMenusToNewGame;
    const Road road = Run(disc, kMainMenuShown,
                          "QR_GFX_DIAG_TEXT=1 QR_HARNESS_SAVE_AT=" + std::to_string(kMainMenuShown),
                          "--autopilot '" + plan + "'");
    ASSERT_EQ(road.status, 0) << road.err;
    ASSERT_EQ(road.states.back(), "MainMenu") << Joined(road.states);
    const uint32_t textures = 2 * 8 + qr::fixtures::kTitleIconSprites + 3;
    EXPECT_TRUE(Has(road.err, "textures " + std::to_string(textures) + " (failed 0)")) << road.err;
    EXPECT_FALSE(Has(road.err, "text quads 0,")) << road.err;
    hashes[n] = HarnessFile("frames.fhash");
    pictures[n] = HarnessFile("frame_000600.ppm");
    if (n > 0) continue;
    texts = LastPicturesTexts(road.err);
    // The title's hint, shown 50 flow steps into the title, before the autopilot's start.
    EXPECT_NE(Find(DrawnTexts(road.err), GameText(70)), nullptr);
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(pictures[0], pictures[1]);

  std::vector<std::string> drawn;
  for (const DrawnText& d : texts) drawn.push_back(d.text);
  EXPECT_EQ(Joined(drawn), "Back Select New game Load game Options");
  const DrawnText* rows[3] = {Find(texts, GameText(9)), Find(texts, GameText(10)),
                              Find(texts, GameText(11))};
  const DrawnText *select = Find(texts, GameText(28)), *back = Find(texts, GameText(29));
  for (const DrawnText* d : rows) ASSERT_NE(d, nullptr);
  ASSERT_NE(select, nullptr);
  ASSERT_NE(back, nullptr);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(rows[n]->text);
    EXPECT_NEAR((rows[n]->box[0] + rows[n]->box[2]) / 2, kScreenWidth / 2, 1.0f);
    if (n > 0) {
      EXPECT_GT(rows[n]->box[1], rows[n - 1]->box[1]);
    }
    EXPECT_GT(rows[n]->box[1], kScreenHeight / 2);
  }
  EXPECT_LT(select->box[0], kScreenWidth / 8);
  EXPECT_GT(back->box[2], kScreenWidth * 7 / 8);

  Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath("frame_000600.ppm")));
  for (const DrawnText* d : {rows[0], rows[1], rows[2], select, back}) {
    EXPECT_EQ(GlyphsSeen(picture, *d, d->text.size()), Pattern(d->text)) << d->text;
  }
  EXPECT_TRUE(IsShadeOf(picture.At(picture.width / 2, picture.height / 4),
                        qr::fixtures::kTitleLogoColour))
      << std::hex << picture.At(picture.width / 2, picture.height / 4);
}

// The menus' files move the start-up's end: Starting reads the font and the icons whole before it
// goes on, so WaitingForPad comes 11 boundaries later (@112) and Title 13 later (@509). From the
// main menu on, the autopilot's road keeps its boundaries (MainMenu @562, NewGame @846, Playing
// @887, the pause left @940).
TEST_F(TitleRoad, TheMenusFilesMoveOnlyTheStartUpsBoundaries) {
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << kMenusToNewGame;
  const Road road = Run(MenusDisc(), 941, "", "--autopilot '" + plan + "'");
  ASSERT_EQ(road.status, 0) << road.err;
  for (const char* line : {"@ boundary 112: WaitingForPad", "@ boundary 509: Title",
                           "@ boundary 562: MainMenu", "@ boundary 846: NewGame",
                           "@ boundary 887: Playing", "@ boundary 940: Playing"}) {
    EXPECT_TRUE(Has(road.err, line)) << line << "\n" << road.err;
  }
}

// One menu file damaged at a time: the run goes on to the main menu with status 0 and no trap in
// game code; a font that cannot be used draws no text (one whose reference glyph is 0 wide makes
// quads that are not finite, which the host refuses), and a texture record that cannot be read or
// decoded gives the graphics service's line.
TEST_F(TitleRoad, ADamagedMenuFileNeverTrapsTheGame) {
  using qr::fixtures::FontFile;
  static const std::string kFourGiB("\xF0\xFF\xFF\xFF", 4);  // a size word
  static constexpr char kDamagedTexture[] =
      "[qr.gfx] a texture record is damaged or too big: its texels are not read\n";
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    const char* line;  // expected in the run's output ("" none)
  };
  const Case cases[] = {
      {"the font's glyph count past its bytes",
       [](TitleDisc* d) {
         FontFile f = qr::fixtures::TitleFont();
         f.glyph_count = 0x01000000;
         ArchiveBytes(d, qr::fixtures::kTitleFont) = qr::fixtures::FontBytes(f);
       },
       "text quads 0,"},
      {"the font's page count 4",
       [](TitleDisc* d) {
         FontFile f = qr::fixtures::TitleFont();
         f.page_count = 4;
         ArchiveBytes(d, qr::fixtures::kTitleFont) = qr::fixtures::FontBytes(f);
       },
       "text quads 0,"},
      {"the font's glyphs 0 wide (the text's scale divides by the reference glyph's width)",
       [](TitleDisc* d) {
         FontFile f = qr::fixtures::TitleFont();
         for (qr::fixtures::FontGlyph& g : f.glyph_table) g[2] = 0.0f;
         ArchiveBytes(d, qr::fixtures::kTitleFont) = qr::fixtures::FontBytes(f);
       },
       "text quads 0,"},
      {"the font cut inside its page's texture",
       [](TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleFont).resize(200); },
       kDamagedTexture},
      {"the font page's texture claiming 4 GiB",
       [](TitleDisc* d) {
         // The page count, the two ids, then the texture record's size word.
         ArchiveBytes(d, qr::fixtures::kTitleFont).replace(12, 4, kFourGiB);
       },
       kDamagedTexture},
      {"the font page's texture 2^20 texels wide and high",
       [](TitleDisc* d) {
         // The texture header after the size word (16): its two log2 sizes at +4 and +6.
         ArchiveBytes(d, qr::fixtures::kTitleFont).replace(20, 4, std::string("\x14\0\x14\0", 4));
       },
       "decode failed: texture size power out of range (psm 0 upload 0 1048576x1048576 levels 1)"},
      {"the logo's texture claiming 4 GiB",
       [](TitleDisc* d) {
         ArchiveBytes(d, qr::fixtures::kTitleLogo).replace(8, 4, kFourGiB);
       },
       kDamagedTexture},
      {"the icons cut inside their third record",
       [](TitleDisc* d) {
         std::string& b = ArchiveBytes(d, qr::fixtures::kTitleIcons);
         b.resize(b.size() / qr::fixtures::kTitleIconSprites * 5 / 2);
       },
       kDamagedTexture},
  };
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << kMenusToNewGame;
  // Each damaged copy is a whole road to the main menu: they run several at once (RunEach).
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job{MenusDisc(), kMainMenuShown, "", "--autopilot '" + plan + "'"};
    c.damage(&job.disc);
    jobs.push_back(std::move(job));
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    ExpectRanOn(roads[i], "MainMenu", cases[i].line);
  }
}

}  // namespace title_road
