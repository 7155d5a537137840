// Fonts: glyph lookup by unsigned code, the glyph scale by the reference glyph, page tagging and
// release, and the language pack's font with its code points, kept, clipped and refused.
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "game/testkit/text2d/text_kit.h"
#include "game/text2d/font.h"

namespace {

inline constexpr u32 kMagic = 0x4D475251u;  // "QRGM"

// A pack font: `pages` pages (ids 1..), n glyphs from code 0x20 and m code points 0x1000 + i.
qt::FontWords PackWords(u32 pages, u32 n, u32 m, u32 magic = kMagic) {
  // Word order: the page count, two words a page, the glyph count N, the first code, the glyphs,
  // the magic, a zero, the code point count M and the code points. With one page, N is therefore
  // word 3.
  qt::FontWords w;
  w.Add(pages);
  for (u32 p = 0; p < pages; ++p) w.Add(p + 1).Add(p + 1);
  w.Add(n).Add(0x20);
  // Each glyph is one wider than the last, so a width tells which glyph was read: glyph 2 has 16 +
  // 2 = 18.
  for (u32 i = 0; i < n; ++i) w.AddGlyph(qt::GlyphOn(1, 16.0f + static_cast<f32>(i), 32.0f));
  w.Add(magic).Add(0).Add(m);
  for (u32 i = 0; i < m; ++i) w.Add(0x1000 + i);
  return w;
}

// Holds pages 1 to 3 and sets the pack's words before the first LanguageFont call, which builds
// the font from them.
GameFont* BuildFrom(const qt::FontWords& w) {
  qt::EmptyGraphicsTables();
  for (u32 p = 1; p <= 3; ++p) qt::HeldPage(p);
  qt::PackFont(w.words, w.bytes());
  return LanguageFont();
}

}  // namespace

QT_TEST(Fonts, CodesLookUpUnsignedAndOutsideTheTableUseGlyphZero) {
  qt::EmptyGraphicsTables();
  GameFont* font = qt::NewFont(0, 256, qt::GlyphOn(1, 8, 8), 1);
  // As signed bytes these codes would be -56 and -1, below the first code 0, and would fall back
  // to glyph 0.
  QT_EXPECT_EQ(FontGlyphIndex(font, 200), 200);
  QT_EXPECT_EQ(FontGlyphIndex(font, 0xFF), 255);
  // The table now covers codes 100 to 119, so 130 gives index 30, past the 20 glyphs, and 119
  // gives the last one.
  font->first_code = 100;
  font->glyph_count = 20;
  QT_EXPECT_EQ(FontGlyphIndex(font, 97), 0);   // below the first code
  QT_EXPECT_EQ(FontGlyphIndex(font, 32), 0);   // the space glyph too
  QT_EXPECT_EQ(FontGlyphIndex(font, 130), 0);  // beyond the table
  QT_EXPECT_EQ(FontGlyphIndex(font, 119), 19);
}

QT_TEST(Fonts, TheGlyphScaleIsTheReferenceGlyphsShareOfTheScreen) {
  qr::guest::FitScreenWidth() = 640;
  qr::guest::FitScreenHeight() = 448;
  qt::EmptyGraphicsTables();
  GameFont* font = qt::NewFont(32, 80, qt::GlyphOn(1, 64, 64), 1);
  // Code 97 is the reference; with first code 32 its glyph is at index 65. Its width and height
  // differ so that swapped axes would show.
  font->glyphs[97 - 32] = qt::GlyphOn(1, 32, 128);
  f32 out[2];
  FontGlyphScale(font, out);
  QT_EXPECT_EQ(out[0], 320.0f);  // 1 / (32 / 16 / 640)
  // 1 / (128 / 16 / 448)
  QT_EXPECT_EQ(out[1], 56.0f);
  // A first code above 97: glyph 0 is the reference.
  font->first_code = 98;
  font->glyphs[0] = qt::GlyphOn(1, 16, 32);
  FontGlyphScale(font, out);
  QT_EXPECT_EQ(out[0], 640.0f);
  QT_EXPECT_EQ(out[1], 224.0f);
}

QT_TEST(Fonts, ClearFontTexMatReleasesThePagesBelowTheCount) {
  qt::EmptyGraphicsTables();
  GameFont* font = qt::NewFont(32, 4, qt::GlyphOn(1, 8, 8), 3);
  const u32 material = GuestAddress(font->materials[2]);
  // The pointers stay set while the count is 0, which shows that the count bounds the release, not
  // the pointers.
  font->page_count = 0;
  ClearFontTexMat(font);
  QT_EXPECT_TRUE(font->materials[0] != nullptr && font->textures[2] != nullptr);
  font->page_count = 3;
  QT_EXPECT_EQ(qt::GraphicsCount(material), 1u);
  ClearFontTexMat(font);
  for (u32 p = 0; p < 3; ++p) {
    QT_EXPECT_TRUE(font->materials[p] == nullptr && font->textures[p] == nullptr);
  }
}

QT_TEST(LanguageFont, IsBuiltOnceWithItsPagesTaggedAndItsCodePoints) {
  const qt::FontWords w = PackWords(2, 3, 3);
  GameFont* font = BuildFrom(w);
  QT_ASSERT_TRUE(font != nullptr);
  QT_EXPECT_EQ(font->page_count, 2);
  QT_EXPECT_EQ(font->glyph_count, 3);
  QT_EXPECT_EQ(font->first_code, 0x20);
  QT_EXPECT_EQ(font->glyphs[2].width, 18.0f);
  QT_EXPECT_EQ(LanguageCodepointCount(), 3);
  QT_EXPECT_EQ(LanguageCodepoints()[2], 0x1002u);
  // Page 1's material is tagged with its page.
  const Material* m = font->materials[1]->material;
  // The tag is the page's index, 1, and not its id in the pack, which is 2 here.
  QT_EXPECT_EQ(GuestPointer<u8>(m->shaders[0])[28], 1);
  QT_EXPECT_EQ(qt::Calls("orve_text_font_read"), 1u);
  QT_EXPECT_TRUE(LanguageFont() == font);
  QT_EXPECT_EQ(qt::Calls("orve_text_font_size"), 1u);  // tried once a run
}

// The code points follow all 300 glyphs in the data, so the reader must step over the 44 glyphs it
// drops to find them. The last one kept is 0x1000 + 255.
QT_TEST(LanguageFont, ThreeHundredGlyphsKeep256AndRead256CodePoints) {
  const qt::FontWords w = PackWords(1, 300, 300);
  GameFont* font = BuildFrom(w);
  QT_ASSERT_TRUE(font != nullptr);
  QT_EXPECT_EQ(font->glyph_count, 256);
  QT_EXPECT_EQ(LanguageCodepointCount(), 256);
  QT_EXPECT_EQ(LanguageCodepoints()[255], 0x10FFu);
}

QT_TEST(LanguageFont, TooShortIsNotRead) {
  const qt::FontWords w = PackWords(1, 0, 0);
  // Only the stated size is short, and the zero read count shows that the size alone decides.
  qt::PackFont(w.words, 16);
  QT_EXPECT_TRUE(LanguageFont() == nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_text_font_read"), 0u);
}

QT_TEST(LanguageFont, AWrongMagicIsRefused) {
  QT_EXPECT_TRUE(BuildFrom(PackWords(1, 4, 4, 0x4D475252u)) == nullptr);
  // A refused pack leaves no code points behind.
  QT_EXPECT_EQ(LanguageCodepointCount(), 0);
}

QT_TEST(LanguageFont, CodePointsUnlikeTheGlyphsAreRefused) {
  // 256 glyphs need no clipping, so the counts differ by exactly one.
  QT_EXPECT_TRUE(BuildFrom(PackWords(1, 256, 255)) == nullptr);
}

QT_TEST(LanguageFont, FourPagesAreRefused) {
  QT_EXPECT_TRUE(BuildFrom(PackWords(4, 2, 2)) == nullptr);
}

QT_TEST(LanguageFont, GlyphsBeyondTheBytesAreRefused) {
  qt::FontWords w = PackWords(1, 2, 2);
  // The data still holds two glyphs, so the claimed 5000 run past its end.
  w.words[3] = 5000;  // N
  QT_EXPECT_TRUE(BuildFrom(w) == nullptr);
}

QT_TEST(LanguageFont, CodePointsBeyondTheBytesAreRefused) {
  // Set up by hand because BuildFrom passes the full size. All before the last code point is
  // intact, M still saying 2.
  const qt::FontWords w = PackWords(1, 2, 2);
  qt::EmptyGraphicsTables();
  qt::HeldPage(1);
  qt::PackFont(w.words, w.bytes() - 4);  // the last code point is missing
  QT_EXPECT_TRUE(LanguageFont() == nullptr);
}
