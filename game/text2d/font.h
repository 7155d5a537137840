// Fonts of the text drawing: the game's bitmap font (read from the disc) and the language pack's
// own font (built once a run from the pack's bytes, with the code point of each glyph). A font has
// up to three texture pages and a table of glyphs for a run of consecutive character codes. The
// disc's and the pack's bytes are outside input: page counts above 3 and counts beyond the bytes
// present leave a language font unused, and no character code reads outside the glyph table.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct MaterialResource;
struct GameTexture;
struct Material;
struct Stream;

inline constexpr u32 kFontPageSlots = 3;
inline constexpr u32 kReferenceCode = 97;  // the small letter a: the glyph text scales by
inline constexpr u32 kSpaceCode = 32;

// 16 bytes, the same on disc and in memory. The two lowest bits of `u`'s pattern are the page
// field: 1 to 3 for pages 0 to 2, 0 for a glyph that takes room but is never drawn.
struct Glyph {
  f32 u;       // left edge on the page, 1/16 texel
  f32 v;       // top edge; the bottom is v - height
  f32 width;   // 1/16 texel; also the advance
  f32 height;  // 1/16 texel
};
static_assert(sizeof(Glyph) == 16);

// The `Font` record (64 bytes, class table Font_Methods); also the page holder of
// game/graphics/font_pages.h.
struct GameFont {
  s32 glyph_count;
  s32 first_code;  // glyph i stands for code first_code + i
  Glyph* glyphs;
  f32 scale_x, scale_y;  // 1.0 after construction
  u32 table;
  s32 page_count;  // 0 to 3
  MaterialResource* materials[kFontPageSlots];  // each one's drawable material at its +8
  GameTexture* textures[kFontPageSlots];
  u8 unused52[12];
};
static_assert(offsetof(GameFont, table) == 20);
static_assert(offsetof(GameFont, materials) == 28);
static_assert(offsetof(GameFont, textures) == 40);
static_assert(sizeof(GameFont) == 64);

inline u32 GlyphPage(const Glyph& g) { return __builtin_bit_cast(u32, g.u) & 3u; }

namespace Font {
// Scales 1.0, the class table, no pages, no glyphs. Returns the font. FUN_001acde8.
GameFont* Construct(GameFont* font);
}  // namespace Font

// (Re)loads the font from the disc file `name` followed by the font file suffix of the data image;
// the old pages are released first. A file that cannot be read leaves the font without glyphs.
void ReadFont(GameFont* font, const char* name);
// Releases each page's material and texture below the page count and clears the slots.
void ClearFontTexMat(GameFont* font);
// Tags a drawable material with the font page it draws ("QRMT" with a layer: byte +28 of the
// first layer); the host is told the record changed first.
namespace Platform::Graphics {
void SetFontPage(Material* material, u32 page);
}

// The glyph index of a byte code (unsigned): code - first when inside the table (modulo 256),
// else 0.
u8 FontGlyphIndex(const GameFont* font, u8 code);
// The glyph of a byte code; 0 for a font without glyphs.
const Glyph* FontGlyph(const GameFont* font, u8 code);
// The factors that make a text item's scale the reference glyph's share of the screen, in GS units.
void FontGlyphScale(const GameFont* font, f32* out);

// The language pack's font, built on the first call of the run (0 none; the answer stays).
GameFont* LanguageFont();
// Its glyphs' code points.
const u32* LanguageCodepoints();
s32 LanguageCodepointCount();

// The font pair a shaping job draws with (0 the game's font, 1 the language font).
GameFont** ShapedFonts();
// The glyph metrics the shaping calls: the tables are not read; f the font entry, g the glyph.
f32 GlyphWidth(u32 tables, u8 f, u8 g);
f32 GlyphHeight(u32 tables, u8 f, u8 g);
