// The fuzz entry of the disc font reader (tests/fuzz/disc_font_module_fuzz.cpp feeds it): the fuzz
// program's set-up puts the input on the disc as a font file, and the font is read from it as
// start-up reads the game's font (its pages' textures and materials into the graphics tables, then
// its glyphs); every byte code's glyph is then looked up, and the pages are released. A glyph
// outside the font's table is a crash. Outside a fuzz run there is no such disc and nothing is read.
#include "game/core/heap.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/font.h"

QT_TEST(ReaderFuzz, DiscFont) {
  if (qt::FuzzInputSize() == 0) return;
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  qt::EmptyGraphicsTables();
  auto* font = static_cast<GameFont*>(MemoryAllocate(sizeof(GameFont)));
  if (font == nullptr) return;
  Font::Construct(font);
  ReadFont(font, "cdrom0:\\FONTS\\FUZZ.FNT;1");
  if (font->page_count < 0 || font->page_count > static_cast<s32>(kFontPageSlots)) {
    qt::FuzzCrash("the font keeps more pages than it has room for");
  }
  for (u32 code = 0; code < 256; ++code) {
    const Glyph* g = FontGlyph(font, static_cast<u8>(code));
    if (g != nullptr && (g < font->glyphs || g >= font->glyphs + font->glyph_count)) {
      qt::FuzzCrash("a code's glyph lies outside the font's table");
    }
  }
  ClearFontTexMat(font);
}
