/*
 * Loads fonts into GameFont records, from a disc file through ReadFont or from the language pack
 * through LanguageFont, and answers glyph lookups and metrics from them. Both loaders run a
 * BinaryReader over the bytes, read the pages first and the glyph table after them, and check each
 * glyph count against the bytes left before allocating. A disc font keeps whatever could be read
 * and reports the problem, while a language font is either complete or dropped. The language font,
 * its code points and the shaping pair are file-wide state, with the font built once on demand.
 * Lookups by character code fall back to glyph 0 outside the table.
 */
#include "game/text2d/font.h"

#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/graphics/graphics_kind_readers.h"
#include "game/graphics/graphics_records.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/material_data.h"
#include "game/graphics/particle_pages.h"
#include "game/graphics/resource_readers.h"
#include "game/guest_map.h"
#include "game/loading/binary_reader.h"
#include "game/loading/load_failures.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Glyph indices travel as u8 in the lookups and metrics, so a 257th glyph could not be addressed.
inline constexpr u32 kLanguageGlyphs = 256;     // glyphs and code points a language font keeps
inline constexpr u32 kLanguageFontLeast = 17;   // bytes below which a pack's font is not tried
inline constexpr u32 kLanguageMagic = 0x4D475251u;  // the bytes "QRGM"
inline constexpr u32 kLastEntryWord = 0x14000000u;  // the disc table's extra entry's last word

// Kept apart from the pointer because null is also a final answer: no usable language font.
u8 g_language_font_tried = 0;
GameFont* g_language_font = nullptr;
s32 g_language_codepoint_count = 0;
// Runs parallel to the language font's glyphs: entry i is the code point of glyph i.
u32 g_language_codepoints[kLanguageGlyphs];
GameFont* g_shaped_fonts[2];  // the shaping job's pair (0x2D670C in the retail build)

// `position` is an address like `start`, not an offset, so the end of the data is start + size.
u32 BytesLeft(BinaryReader* r) { return r->start + r->size - r->position; }

// Starts from 0 so that a read which stores nothing yields a count or id of 0 rather than garbage.
u32 ReadU32(Stream* s) {
  u32 v = 0;
  StreamReadUInt(s, &v);
  return v;
}

// One page: texture id, material id, then the resources' data when they are not loaded yet.
void ReadPage(GameFont* font, u32 j, Stream* s) {
  // Both ids come before either resource's data, and the texture's data before the material's, so
  // these four reads must keep their order.
  const u32 texture_id = ReadU32(s);
  const u32 material_id = ReadU32(s);
  font->textures[j] = TextureFromStream(texture_id, s);
  font->materials[j] = MaterialFromStream(material_id, s);
  if (font->materials[j] != nullptr) {
    Platform::Graphics::SetFontPage(font->materials[j]->material, j);
  }
}

void FreeGlyphs(GameFont* font) {
  if (font->glyphs != nullptr) MemoryDeallocate_(font->glyphs);
  font->glyphs = nullptr;
  font->glyph_count = 0;
}

// The disc table: N + 1 entries after a 16-byte count header; the extra entry is never read.
Glyph* NewDiscGlyphTable(u32 n) {
  // For n = 2 this takes the header plus 48 bytes and stores 3 in the header. The caller has
  // already bounded n by the file size, so the sum cannot wrap.
  auto* block = static_cast<u32*>(QR_ALLOCATE(kArrayHeaderBytes + (n + 1) * sizeof(Glyph),
                                              "ReadFont"));
  if (block == nullptr) return nullptr;
  block[0] = n + 1;
  Glyph* glyphs = reinterpret_cast<Glyph*>(block + kArrayHeaderBytes / 4);
  u32* last = reinterpret_cast<u32*>(&glyphs[n]);
  last[0] = last[1] = last[2] = 0;
  last[3] = kLastEntryWord;
  return glyphs;
}

// The disc font's pages and glyph table; what of the file cannot be used, or null when all of it
// is read (the font keeps what was read).
const char* ReadDiscFont(GameFont* font, BinaryReader* r) {
  Stream* s = AsStream(r);
  if (BytesLeft(r) < 4) {
    return "the file is empty or cut short before its page count; the font is not read";
  }
  const u32 pages = ReadU32(s);
  // A font holds three pages; the data of more cannot be skipped: such a file is not used.
  if (pages > kFontPageSlots) return "the file claims more pages than a font holds; it is not read";
  font->page_count = static_cast<s32>(pages);
  // Compared again after the loop: a change in between marks the pages as damaged even if every
  // material came back non-null.
  const u32 cut = GraphicsRecordsCut();
  bool pages_whole = true;
  for (u32 j = 0; j < pages; ++j) {
    // Eight bytes are the two ids. A short page is only noted and the loop goes on, since the
    // glyph table may still be usable.
    if (BytesLeft(r) < 8) pages_whole = false;
    ReadPage(font, j, s);
    if (font->materials[j] == nullptr) pages_whole = false;
  }
  const char* pages_why = pages_whole && cut == GraphicsRecordsCut()
                              ? nullptr
                              : "a page's texture or material is cut short or damaged";
  const u32 n = ReadU32(s);
  const u32 first = ReadU32(s);
  // Dividing the bytes left avoids overflow in n * 16. With 100 bytes left, 6 glyphs are accepted
  // and 7 refused. A page problem found earlier takes precedence in the report.
  if (n == 0 || n > BytesLeft(r) / sizeof(Glyph)) {
    return pages_why != nullptr
               ? pages_why
               : "its glyph table is empty or claims more glyphs than the file holds; the font "
                 "has no glyphs";
  }
  Glyph* glyphs = NewDiscGlyphTable(n);
  if (glyphs == nullptr) return pages_why;  // the heap's own line says the rest
  StreamReadBytes(s, glyphs, n * sizeof(Glyph), 0);
  font->glyphs = glyphs;
  font->glyph_count = static_cast<s32>(n);
  font->first_code = static_cast<s32>(first);
  return pages_why;
}

// The pack's glyphs and code points; false when the bytes do not hold what the counts say.
bool ReadLanguageGlyphs(GameFont* font, BinaryReader* r) {
  Stream* s = AsStream(r);
  const u32 n = ReadU32(s);
  const u32 first = ReadU32(s);
  if (n > BytesLeft(r) / sizeof(Glyph)) return false;
  // With n = 300, 256 glyphs are kept and 44 * 16 = 704 bytes skipped; the code point table must
  // then also claim 300, of which 256 are read.
  const u32 kept = n < kLanguageGlyphs ? n : kLanguageGlyphs;
  if (kept == 0) return false;
  auto* glyphs = static_cast<Glyph*>(QR_ALLOCATE(kept * sizeof(Glyph), "LanguageFont"));
  if (glyphs == nullptr) return false;
  // The font owns the table from here on, so the later failure returns free nothing themselves:
  // the caller's DropFont does.
  font->glyphs = glyphs;
  font->glyph_count = static_cast<s32>(kept);
  font->first_code = static_cast<s32>(first);
  StreamReadBytes(s, glyphs, kept * sizeof(Glyph), 0);
  // The records past 256 are skipped, so the table after them is read where it lies.
  StreamMovePositionBy(s, static_cast<s32>((n - kept) * sizeof(Glyph)));
  const u32 magic = ReadU32(s);
  // This word is not used; reading it only steps on to the count.
  ReadU32(s);
  const u32 m = ReadU32(s);
  if (magic != kLanguageMagic || m != n) return false;
  const u32 listed = m < kLanguageGlyphs ? m : kLanguageGlyphs;
  if (listed > BytesLeft(r) / 4) return false;
  StreamReadBytes(s, g_language_codepoints, listed * 4, 0);
  g_language_codepoint_count = static_cast<s32>(listed);
  return true;
}

// Pages go first, while the record's page count still says which slots to release; the record
// itself goes last.
void DropFont(GameFont* font) {
  ClearFontTexMat(font);
  FreeGlyphs(font);
  MemoryDeallocate2_(font);
}

GameFont* BuildLanguageFont() {
  const u32 size = Platform::Text::FontSize();
  if (size < kLanguageFontLeast) return nullptr;
  BinaryReader reader;
  MemoryStream_ConstructAllocated(&reader, size, 0, 64);
  // The order matters: the buffer must exist and have the full size before the pack is copied into
  // it. A short copy rejects the font.
  if (reader.start == 0 || reader.size != size ||
      Platform::Text::FontRead(GuestPointer<void>(reader.start), size) != size) {
    DeleteBinaryReader(&reader, 0);
    return nullptr;
  }
  GameFont* font = QR_NEW(GameFont, "LanguageFont");
  if (font == nullptr) {
    DeleteBinaryReader(&reader, 0);
    return nullptr;
  }
  // Must precede every path to DropFont, which reads the page count and the glyph pointer.
  Font::Construct(font);
  Stream* s = AsStream(&reader);
  const u32 pages = ReadU32(s);
  // More than three pages becomes 0, which skips both the page loop and the glyph read and ends in
  // DropFont.
  font->page_count = pages <= kFontPageSlots ? static_cast<s32>(pages) : 0;
  for (s32 j = 0; j < font->page_count; ++j) ReadPage(font, static_cast<u32>(j), s);
  g_language_codepoint_count = 0;
  const bool read = font->page_count != 0 && ReadLanguageGlyphs(font, &reader);
  // The glyphs and code points were copied out of the reader's buffer, so it can go before the
  // outcome is decided.
  DeleteBinaryReader(&reader, 0);
  if (read && g_language_codepoint_count != 0) return font;
  g_language_codepoint_count = 0;
  DropFont(font);
  return nullptr;
}

}  // namespace

// Overwrites the pointers without releasing anything, so it is for a fresh record; a loaded font
// is reloaded through ReadFont.
GameFont* Font::Construct(GameFont* font) {
  font->glyph_count = 0;
  font->first_code = 0;
  font->glyphs = nullptr;
  font->scale_x = 1.0f;
  font->scale_y = 1.0f;
  font->table = qr::guest::kFontMethods;
  font->page_count = 0;
  for (u32 i = 0; i < kFontPageSlots; ++i) {
    font->materials[i] = nullptr;
    font->textures[i] = nullptr;
  }
  return font;
}

// Leaves page_count as it is. Cleared slots are null, so a second call releases nothing twice.
void ClearFontTexMat(GameFont* font) {
  for (s32 i = 0; i < font->page_count && i < static_cast<s32>(kFontPageSlots); ++i) {
    if (font->materials[i] != nullptr) ReleaseMaterial(font->materials[i]);
    font->materials[i] = nullptr;
    if (font->textures[i] != nullptr) ReleaseTexture(font->textures[i]);
    font->textures[i] = nullptr;
  }
}

void ReadFont(GameFont* font, const char* name) {
  // Has to run before page_count is zeroed, because that count bounds its loop. The scales are
  // left untouched by a reload.
  ClearFontTexMat(font);
  font->page_count = 0;
  FreeGlyphs(font);
  GameString path{};
  CreateStringFromChar(&path, name);
  const u32 suffix = qr::guest::FontFileSuffix();
  if (suffix != 0) ConcatenateString(&path, GuestPointer<const char>(suffix));
  BinaryReader reader;
  const char* file = path.text != 0 ? TextOf(&path) : "";
  MemoryStream_ConstructFromFile(&reader, file, 0);
  const char* why = reader.start != 0
                        ? ReadDiscFont(font, &reader)
                        : "the file is empty or not on the disc; the font is not read";
  // `file` can point into the text of `path`, so the report comes before StringDelete.
  if (why != nullptr) ReportLoadFailure(nullptr, file, why, LoadFailure::kNone);
  StringDelete(&path);
  DeleteBinaryReader(&reader, 0);
}

void Platform::Graphics::SetFontPage(Material* material, u32 page) {
  // Sent even when the checks below then leave the material unchanged.
  orve_gfx2_resources_changed();
  if (material == nullptr || material->tag != kMaterialTag || material->shader_count == 0) return;
  if (material->shaders[0] == 0) return;
  GuestPointer<u8>(material->shaders[0])[28] = static_cast<u8>(page);
}

// With first_code 32 and 96 glyphs, code 97 gives 65, while 20 (-12) and 128 (96) both give 0. The
// subtraction is signed so that codes below the first are caught.
u8 FontGlyphIndex(const GameFont* font, u8 code) {
  const s32 i = static_cast<s32>(code) - font->first_code;
  if (i < 0 || i >= font->glyph_count) return 0;
  return static_cast<u8>(i);
}

const Glyph* FontGlyph(const GameFont* font, u8 code) {
  if (font->glyphs == nullptr || font->glyph_count <= 0) return nullptr;
  return &font->glyphs[FontGlyphIndex(font, code)];
}

// A reference glyph 160 wide is 10 texels; on a 640 wide screen that is 1/64, so scale_x 1.0 gives
// a factor of 64. The font must have glyphs, and the reference glyph a non-zero size.
void FontGlyphScale(const GameFont* font, f32* out) {
  const Glyph* g = FontGlyph(font, kReferenceCode);
  const f32 w = static_cast<f32>(qr::guest::FitScreenWidth());
  const f32 h = static_cast<f32>(qr::guest::FitScreenHeight());
  out[0] = font->scale_x / (g->width * 0.0625f / w);
  out[1] = font->scale_y / (g->height * 0.0625f / h);
}

GameFont* LanguageFont() {
  if (g_language_font_tried != 0) return g_language_font;
  // Set before building, so a failed attempt is remembered and not repeated.
  g_language_font_tried = 1;
  g_language_font = BuildLanguageFont();
  return g_language_font;
}

// Filled by LanguageFont; only the first LanguageCodepointCount entries are meaningful.
const u32* LanguageCodepoints() { return g_language_codepoints; }
s32 LanguageCodepointCount() { return g_language_codepoint_count; }
// Hands out the array itself, so callers set the pair by writing through it.
GameFont** ShapedFonts() { return g_shaped_fonts; }

// The mask keeps the font entry within the pair: 2 selects font 0. Both fonts must be set, with
// their glyphs loaded, before shaping asks for metrics.
f32 GlyphWidth(u32, u8 f, u8 g) { return g_shaped_fonts[f & 1]->glyphs[g].width; }
f32 GlyphHeight(u32, u8 f, u8 g) { return g_shaped_fonts[f & 1]->glyphs[g].height; }

QR_RETAIL_PORT(0x001ACDE8, Font::Construct);
