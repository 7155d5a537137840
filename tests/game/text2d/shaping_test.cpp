// Text shaping: runs and empty-line markers, joined forms and the lam-alef ligatures, the number,
// separator and bracket rules in right-to-left text, the segment and text limits, resolution
// against the two pages, layout and line starts.
#include "game/libc/string.h"
#include "game/testkit/qtest.h"
#include "game/text2d/shaping.h"

namespace {

using namespace qr::text;

ShapedText g_shaped;

// Bytes of Windows-1256.
#define BEH "\xC8"
#define LAM "\xE1"
#define ALEF "\xC7"

constexpr u32 kBehIsolated = 0xFE8F;

struct Expect {
  const char* label;
  const char* text;
  u32 count;
  u32 code_points[10];  // visual order
};

void ExpectGlyphs(const Expect& e) {
  Shape(e.text, &g_shaped);
  QT_ASSERT_EQ(g_shaped.glyph_count, e.count);
  for (u32 i = 0; i < e.count; ++i) QT_EXPECT_EQ(g_shaped.glyphs[i].code_point, e.code_points[i]);
}

f32 Width(u32, u8 page, u8 index) { return page == 0 ? 10.0f + index : 100.0f; }
f32 Height(u32, u8, u8 index) { return static_cast<f32>(index); }

}  // namespace

QT_TEST(Shaping, TildesMakeMarkerRunsAndBreakLines) {
  Shape("~~a", &g_shaped);
  QT_ASSERT_EQ(g_shaped.run_count, 3u);
  QT_EXPECT_EQ(g_shaped.runs[0].marker, 1);
  QT_EXPECT_EQ(g_shaped.runs[0].start, 0u);
  QT_EXPECT_EQ(g_shaped.runs[1].marker, 1);
  QT_EXPECT_EQ(g_shaped.runs[1].start, 1u);
  QT_EXPECT_EQ(g_shaped.runs[2].marker, 0);
  QT_EXPECT_EQ(g_shaped.runs[2].count, 1u);
  QT_EXPECT_EQ(g_shaped.runs[2].start, 2u);
  QT_EXPECT_EQ(g_shaped.runs[2].end, 3u);
  Shape("a~b", &g_shaped);
  QT_ASSERT_EQ(g_shaped.run_count, 2u);
  QT_EXPECT_EQ(g_shaped.runs[0].marker + g_shaped.runs[1].marker, 0);
  QT_EXPECT_EQ(g_shaped.runs[1].first, 1u);
  Shape(nullptr, &g_shaped);
  QT_EXPECT_EQ(g_shaped.run_count + g_shaped.glyph_count + g_shaped.arabic, 0u);
}

QT_TEST(Shaping, LettersJoinAndLamAlefIsOneGlyph) {
  const Expect cases[] = {
      {"lam alef", LAM ALEF, 1, {0xFEFB}},
      // Beh takes its initial form before the lam, which joins it: the final ligature.
      {"beh lam alef", BEH LAM ALEF, 2, {0xFEFC, 0xFE91}},
      {"beh beh beh: final, medial, initial", BEH BEH BEH, 3, {0xFE90, 0xFE92, 0xFE91}},
      {"alef joins only the previous letter", BEH ALEF, 2, {0xFE8E, 0xFE91}},
  };
  for (const Expect& e : cases) ExpectGlyphs(e);
  Shape(BEH LAM ALEF, &g_shaped);
  QT_EXPECT_EQ(g_shaped.glyphs[0].offset, 1u);  // the ligature keeps the lam's offset
  QT_EXPECT_EQ(g_shaped.arabic, 1);
}

QT_TEST(Shaping, NumbersSignsAndBracketsInRightToLeftText) {
  const Expect cases[] = {
      {"Latin letters keep ASCII digits in reading order", BEH " abc 123", 9,
       {'a', 'b', 'c', ' ', '1', '2', '3', ' ', kBehIsolated}},
      {"digits after Arabic become Arabic-Indic", BEH " 12", 4, {0x661, 0x662, ' ', kBehIsolated}},
      {"a percent after digits joins the number", BEH " 5%", 4, {0x665, '%', ' ', kBehIsolated}},
      {"a percent before digits joins the number", BEH " %5", 4, {'%', 0x665, ' ', kBehIsolated}},
      {"a comma between digits joins the number", BEH " 1,2", 5,
       {0x661, ',', 0x662, ' ', kBehIsolated}},
      {"a comma before a space does not", BEH " 1, 2", 6,
       {0x662, ' ', ',', 0x661, ' ', kBehIsolated}},
      {"brackets around Arabic are mirrored", BEH "(" BEH ")", 4,
       {'(', kBehIsolated, ')', kBehIsolated}},
      {"brackets around neutrals between Latin stay", BEH " a(-)b", 7,
       {'a', '(', '-', ')', 'b', ' ', kBehIsolated}},
  };
  for (const Expect& e : cases) ExpectGlyphs(e);
  // Without Arabic: logical order and ASCII digits.
  ExpectGlyphs({"no Arabic", "(12)", 4, {'(', '1', '2', ')'}});
}

QT_TEST(Shaping, SegmentsAndTextsAreBounded) {
  static char text[3000];
  memset(text, 'a', 600);
  text[600] = 0;
  Shape(text, &g_shaped);
  QT_EXPECT_EQ(g_shaped.glyph_count, 512u);
  QT_EXPECT_EQ(g_shaped.runs[0].count, 512u);
  // Five lines of 500: the text keeps 2,048 glyphs and every run.
  memset(text, 'b', 2504);
  for (u32 i = 500; i < 2504; i += 501) text[i] = '~';
  text[2504] = 0;
  Shape(text, &g_shaped);
  QT_EXPECT_EQ(g_shaped.glyph_count, 2048u);
  QT_ASSERT_EQ(g_shaped.run_count, 5u);
  QT_EXPECT_EQ(g_shaped.runs[4].count, 48u);
  // 70 lines: 64 runs.
  for (u32 i = 0; i < 140; ++i) text[i] = (i & 1) != 0 ? '~' : 'c';
  text[140] = 0;
  Shape(text, &g_shaped);
  QT_EXPECT_EQ(g_shaped.run_count, 64u);
}

QT_TEST(Shaping, ResolveAndLayout) {
  Shape(BEH "ab\x01", &g_shaped);  // visual: \x01 a b beh
  const u32 extended[2] = {0x1234, kBehIsolated};
  const FontTables tables{extended, 2, 'a', 2};
  Resolve(&g_shaped, &tables);
  QT_EXPECT_EQ(g_shaped.glyphs[0].index, kNoGlyph);  // on neither page
  QT_EXPECT_EQ(g_shaped.glyphs[1].index, 0);
  QT_EXPECT_EQ(g_shaped.glyphs[2].index, 1);
  QT_EXPECT_EQ(g_shaped.glyphs[3].page, 1);
  QT_EXPECT_EQ(g_shaped.glyphs[3].index, 1);
  QT_EXPECT_EQ(g_shaped.unresolved, 1u);
  const Metrics metrics{Width, Height, 0, 0.5f};
  LaidText laid;
  Layout(&g_shaped, &metrics, &laid);
  QT_ASSERT_EQ(laid.line_count, 1u);
  QT_EXPECT_EQ(laid.lines[0].width, 10.0f + 11.0f + 100.0f);  // the missing glyph adds nothing
  QT_EXPECT_EQ(laid.lines[0].height, 1.0f);
  // A leading "~" adds to line slot 0 and the total only.
  Shape("~a", &g_shaped);
  Resolve(&g_shaped, &tables);
  Layout(&g_shaped, &metrics, &laid);
  QT_EXPECT_EQ(laid.line_count, 1u);
  QT_EXPECT_EQ(laid.lines[0].height, 0.5f);
  QT_EXPECT_EQ(laid.total_height, 1.0f);
}

QT_TEST(Shaping, LineStarts) {
  struct Case {
    u32 flags, rtl;
    f32 start;
  };
  const Case cases[] = {{0x10, 0, 0.0f},  {0x40, 0, -4.0f},  {0, 0, -2.0f}, {0x50, 0, 0.0f},
                        {0x10, 1, 6.0f},  {0x40, 1, -10.0f}, {0, 1, -2.0f}};
  for (const Case& c : cases) QT_EXPECT_EQ(LineStart(c.flags, c.rtl, 4.0f, 10.0f), c.start);
}
