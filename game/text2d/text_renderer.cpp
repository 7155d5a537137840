/*
 * Turns queued text items into glyph quads in GS units and hands them to the host by font and
 * page. BeginText reads the text direction, then DrawTextItem picks one of two paths for an item.
 * The plain path lays bytes out with RenderText and walks the result once per font page. The
 * shaped path runs Shape, Resolve and Layout, then walks the result once per font and page.
 * Layouts, quads and the report sit in module globals that the next item overwrites, so an item
 * must be laid out and drawn before another one starts.
 */
#include "game/text2d/text_renderer.h"

#include "game/libc/string.h"

#include "game/core/class_table.h"
#include "game/graphics/graphics_records.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/text2d/shaping.h"

namespace {

inline constexpr u8 kTilde = 0x7E;
inline constexpr u32 kAlignTop = 1, kAlignBottom = 4, kAlignLeft = 0x10, kAlignRight = 0x40;

TextLayout g_text_layout;
// Shared by all QuadBatch objects, so one batch must be finished before another is filled.
GlyphQuad g_glyph_quads[kQuadBatch];
qr::text::ShapedText g_shaped_text;
qr::text::LaidText g_laid_text;
ShapedTextReport g_shaped_report;
u8 g_text_right_to_left = 0;
// -1 means the host has not been asked yet; ReportShaped asks on first use and keeps 0 or 1 from
// then on.
s32 g_text_diag = -1;

struct Screen {
  f32 width, height;  // pixels
  f32 left, top;      // GS units
};

// GS units are 16 to a pixel and the screen is centred on 32768, so half the size in units is the
// pixel size times 8. A width of 640 gives left = 32768 - 5120 = 27648.
Screen CurrentScreen() {
  Screen s;
  s.width = static_cast<f32>(qr::guest::FitScreenWidth());
  s.height = static_cast<f32>(qr::guest::FitScreenHeight());
  s.left = 32768.0f - s.width * 8.0f;
  s.top = 32768.0f - s.height * 8.0f;
  return s;
}

// The block's top relative to the item's y: top (bit 0), bottom (bit 2) or centre.
f32 BlockTop(const TextItem* item, const Screen& s, f32 height) {
  // The result is relative to the screen top, so callers add s.top. With y 0.5, a 448-pixel screen
  // and a block 160 units high, t is 3584: top alignment answers 3584, bottom 3424, centre 3504.
  // The top bit wins if both bits are set.
  f32 t = item->y * s.height * 16.0f;
  if ((item->flags & kAlignTop) != 0) return t;
  if ((item->flags & kAlignBottom) != 0) return t - height;
  return t - height / 2.0f;
}

f32 AnchorX(const TextItem* item, const Screen& s) { return s.left + item->x * s.width * 16.0f; }

// Collects quads of one drawable material, sending every 256.
struct QuadBatch {
  Material* material;
  u32 n;
  void Add(f32 x0, f32 y0, f32 x1, f32 y1, const Glyph& g, u32 colour) {
    // v falls from g.v to g.v - g.height while y grows down the screen. The texture size is the
    // glyph's unscaled size; only the screen corners carry the scale.
    g_glyph_quads[n] = GlyphQuad{x0, y0, x1, y1, g.u, g.v, g.u + g.width, g.v - g.height, colour};
    // The batch goes out as soon as entry 255 is filled, so n stays a valid index for the next
    // Add. Finish sends the remainder and must follow the last Add, or up to 255 quads are lost.
    if (n == kQuadBatch - 1) {
      Platform::Graphics::TextQuads(material, g_glyph_quads, kQuadBatch);
      n = 0;
    } else {
      ++n;
    }
  }
  void Finish() {
    if (n > 0) Platform::Graphics::TextQuads(material, g_glyph_quads, n);
    n = 0;
  }
};

// The caller must keep page within the font's slots. Null means the page cannot be drawn, and both
// draw paths then skip it.
Material* PageMaterial(const GameFont* font, s32 page) {
  const MaterialResource* resource = font->materials[page];
  return resource != nullptr ? resource->material : nullptr;
}

const char* ItemText(const TextItem* item) {
  return item->text.text != 0 ? TextOf(&item->text) : "";
}

// Takes the width of a single line, so lines of different widths are aligned one by one and not as
// a block.
f32 LineLeft(const TextItem* item, const Screen& s, f32 width) {
  const f32 x = AnchorX(item, s);
  if ((item->flags & kAlignLeft) != 0) return x;
  if ((item->flags & kAlignRight) != 0) return x - width;
  return x - width / 2.0f;
}

void DrawPlainPage(const GameFont* font, const TextItem* item, const f32* scale, f32 t, s32 p) {
  const Screen s = CurrentScreen();
  QuadBatch batch{PageMaterial(font, p), 0};
  f32 y = s.top + t;
  // Glyph indices of all lines lie back to back, so the cursor runs on across lines and must step
  // for glyphs of other pages too.
  u32 cursor = 0;
  for (s32 k = 0; k < g_text_layout.line_count; ++k) {
    f32 x = LineLeft(item, s, g_text_layout.lines[k].width);
    for (s32 i = 0; i < g_text_layout.glyph_counts[k]; ++i) {
      const Glyph& g = font->glyphs[g_text_layout.glyphs[cursor++]];
      const f32 x1 = x + g.width * scale[0];
      // Page fields count from 1 and material slots from 0: slot 0 holds the glyphs with page
      // field 1. A glyph of another page is not drawn in this pass but still moves x, so the
      // passes agree on positions.
      if (GlyphPage(g) == static_cast<u32>(p) + 1) {
        batch.Add(x, y, x1, y + g.height * scale[1], g, item->colour);
      }
      x = x1;
    }
    y += g_text_layout.lines[k].height;
  }
  batch.Finish();
}

void DrawPlain(const GameFont* font, const TextItem* item, u8* page_use) {
  f32 factors[2];
  FontGlyphScale(font, factors);
  const f32 scale[2] = {item->scale_x * factors[0], item->scale_y * factors[1]};
  // RenderText only sets page marks, so those of the previous item have to be cleared first.
  memset(g_text_layout.pages_used, 0, sizeof g_text_layout.pages_used);
  RenderText(font, ItemText(item), scale, &g_text_layout);
  const f32 t = BlockTop(item, CurrentScreen(), g_text_layout.total_height);
  for (u32 b = 0; b < 4; ++b) {
    // Marks are only added here, so the record gathers the pages of successive items.
    if (g_text_layout.pages_used[b] == 1) page_use[kPageUseBytes + b] = 1;
  }
  for (s32 p = 0; p < font->page_count && p < static_cast<s32>(kFontPageSlots); ++p) {
    if (g_text_layout.pages_used[p + 1] == 0 || PageMaterial(font, p) == nullptr) continue;
    DrawPlainPage(font, item, scale, t, p);
  }
}

// The shaped text's placement: scales, block top and height, box width.
struct ShapedBox {
  f32 xs, ys;
  f32 top;     // block top relative to the screen top
  f32 height;  // B
  f32 width;   // w
};

// Shape, Resolve and Layout each work on the output of the step before, so their order is fixed.
// Afterwards g_shaped_text and g_laid_text hold the unscaled result, and the box holds the scales
// that drawing and reporting apply to it.
ShapedBox ShapeItem(GameFont* font, GameFont* language, const TextItem* item) {
  f32 factors[2];
  FontGlyphScale(font, factors);
  qr::text::Shape(ItemText(item), &g_shaped_text);
  const qr::text::FontTables tables{LanguageCodepoints(), LanguageCodepointCount(),
                                    font->first_code, font->glyph_count};
  qr::text::Resolve(&g_shaped_text, &tables);
  // A shaped glyph's page selects from this pair: 0 is the item's own font, 1 the language font.
  ShapedFonts()[0] = font;
  ShapedFonts()[1] = language;
  const qr::text::Metrics metrics{GlyphWidth, GlyphHeight, 0,
                                  FontGlyph(font, kSpaceCode)->height};
  qr::text::Layout(&g_shaped_text, &metrics, &g_laid_text);
  ShapedBox box;
  box.ys = item->scale_y * factors[1];
  box.xs = item->scale_x * factors[0];
  f32 sum = 0.0f;
  for (u32 k = 0; k < g_laid_text.line_count; ++k) sum += box.ys * g_laid_text.lines[k].height;
  const f32 total = box.ys * g_laid_text.total_height;
  // The block takes the larger of the two heights. Lines of 100 and 120 at scale 2 sum to 440; a
  // layout total of 250 gives 500, so 500 is used.
  box.height = sum > total ? sum : total;
  box.top = BlockTop(item, CurrentScreen(), box.height);
  box.width = box.xs * g_laid_text.widest;
  return box;
}

f32 ShapedLineLeft(const TextItem* item, const ShapedBox& box, const qr::text::LaidLine& line) {
  return AnchorX(item, CurrentScreen()) +
         qr::text::LineStart(item->flags, g_shaped_text.arabic, box.xs * line.width, box.width);
}

// Draws the glyphs of font f that lie on page slot p. As in the plain path, the pen also moves
// over glyphs left to other passes.
void DrawShapedPage(const TextItem* item, const ShapedBox& box, u8 f, s32 p) {
  GameFont* const* fonts = ShapedFonts();
  QuadBatch batch{PageMaterial(fonts[f], p), 0};
  const f32 screen_top = CurrentScreen().top;
  f32 top = box.top;
  for (u32 k = 0; k < g_laid_text.line_count; ++k) {
    const qr::text::LaidLine& line = g_laid_text.lines[k];
    f32 x = ShapedLineLeft(item, box, line);
    const f32 y = screen_top + top;
    for (u32 i = line.first; i < line.first + line.count && i < qr::text::kMaxGlyphs; ++i) {
      const qr::text::ShapedGlyph& sg = g_shaped_text.glyphs[i];
      // An unresolved glyph has no entry in the font, so it takes no width and must be skipped
      // before the lookup.
      if (sg.index == qr::text::kNoGlyph) continue;
      const Glyph& e = fonts[sg.page & 1]->glyphs[sg.index];
      const f32 x1 = x + box.xs * e.width;
      if (sg.page == f && GlyphPage(e) == static_cast<u32>(p) + 1) {
        batch.Add(x, y, x1, y + box.ys * e.height, e, item->colour);
      }
      x = x1;
    }
    top += box.ys * line.height;
  }
  batch.Finish();
}

void MarkShapedPages(const GameFont* font, u8* page_use) {
  for (u32 i = 0; i < g_shaped_text.glyph_count && i < qr::text::kMaxGlyphs; ++i) {
    const qr::text::ShapedGlyph& g = g_shaped_text.glyphs[i];
    // Glyphs of the language font are left out: their page fields number that font's pages, while
    // the record is kept for the item's own font.
    if (g.page != 0 || g.index == qr::text::kNoGlyph) continue;
    page_use[kPageUseBytes + GlyphPage(font->glyphs[g.index])] = 1;
  }
}

// `top` is carried from line to line: it enters as this line's top and leaves as the next one's.
void ReportLine(const TextItem* item, const ShapedBox& box, u32 k, f32* top) {
  const qr::text::LaidLine& line = g_laid_text.lines[k];
  const f32 screen_top = CurrentScreen().top;
  ShapedLineReport& r = g_shaped_report.lines[k];
  r.x0 = ShapedLineLeft(item, box, line);
  r.x1 = r.x0 + box.xs * line.width;
  r.y0 = screen_top + *top;
  *top += box.ys * line.height;
  r.y1 = screen_top + *top;
  r.first = g_shaped_report.entries;
  r.count = 0;
  f32 x = r.x0;
  // The 512 entries are shared by all lines. Once they are used up, later lines still report their
  // box but with a count of 0.
  for (u32 i = line.first; i < line.first + line.count && g_shaped_report.entries < 512; ++i) {
    const qr::text::ShapedGlyph& sg = g_shaped_text.glyphs[i];
    const f32 advance = sg.index == qr::text::kNoGlyph
                            ? 0.0f
                            : box.xs * ShapedFonts()[sg.page & 1]->glyphs[sg.index].width;
    g_shaped_report.glyphs[g_shaped_report.entries++] =
        ShapedGlyphReport{sg.code_point, sg.offset, sg.page, sg.index, x, x + advance};
    x += advance;
    ++r.count;
  }
}

void ReportShaped(const TextItem* item, const ShapedBox& box) {
  if (g_text_diag == -1) g_text_diag = Platform::Text::Diag() != 0 ? 1 : 0;
  if (g_text_diag == 0) return;
  const Screen s = CurrentScreen();
  ShapedTextReport& r = g_shaped_report;
  r.text = item->text.text;
  r.anchor_x = AnchorX(item, s);
  r.anchor_y = s.top + item->y * s.height * 16.0f;
  r.flags = item->flags;
  r.right_to_left = g_shaped_text.arabic;
  r.missing = static_cast<s32>(g_shaped_text.unresolved);
  r.line_count = static_cast<s32>(g_laid_text.line_count);
  r.entries = 0;
  // Passing the box width as the line width as well gives the left edge of the whole block.
  r.box[0] = r.anchor_x + qr::text::LineStart(item->flags, 0, box.width, box.width);
  r.box[2] = r.box[0] + box.width;
  r.box[1] = s.top + box.top;
  r.box[3] = r.box[1] + box.height;
  f32 top = box.top;
  for (u32 k = 0; k < g_laid_text.line_count; ++k) ReportLine(item, box, k, &top);
  Platform::Text::Shaped(&r);
}

// Shaping comes first because the marks, the draw passes and the report all read its globals. The
// own font's pages are drawn before the language font's.
void DrawShaped(GameFont* font, GameFont* language, const TextItem* item, u8* page_use) {
  const ShapedBox box = ShapeItem(font, language, item);
  MarkShapedPages(font, page_use);
  for (u8 f = 0; f < 2; ++f) {
    const GameFont* pass = ShapedFonts()[f];
    for (s32 p = 0; p < pass->page_count && p < static_cast<s32>(kFontPageSlots); ++p) {
      if (PageMaterial(pass, p) == nullptr || g_laid_text.line_count == 0) continue;
      DrawShapedPage(item, box, f, p);
    }
  }
  ReportShaped(item, box);
}

// One line from `at` to the next "~" or the end; answers where it stopped.
u32 LayLine(const GameFont* font, const u8* t, u32 at, const f32* scale, f32 least, u32* cursor,
            TextLayout* layout) {
  // Starting from the space glyph's height keeps a line of low glyphs from becoming flatter than
  // that.
  f32 width = 0.0f, height = least;
  s32 count = 0;
  // Beyond 64 lines nothing is stored, but the scan still runs to the line's end so that
  // RenderText moves forward and stops.
  const bool kept = layout->line_count < static_cast<s32>(kLayoutLines);
  for (; t[at] != 0 && t[at] != kTilde; ++at) {
    // A full glyph buffer cuts the line short; the glyphs that did fit still count and are drawn.
    if (!kept || *cursor >= kLayoutGlyphs) continue;
    const u8 index = FontGlyphIndex(font, t[at]);
    const Glyph& g = font->glyphs[index];
    layout->glyphs[(*cursor)++] = index;
    ++count;
    layout->pages_used[GlyphPage(g)] = 1;
    width += g.width;
    if (g.height > height) height = g.height;
  }
  if (kept) {
    LineSize& line = layout->lines[layout->line_count];
    line.width = width * scale[0];
    line.height = height * scale[1];
    layout->glyph_counts[layout->line_count++] = count;
    layout->total_height += line.height;
  }
  // Steps over the "~" that ended the line, but not over the terminating zero, which RenderText's
  // loop has to see.
  return t[at] == kTilde ? at + 1 : at;
}

}  // namespace

// The totals are reset before the early return, so a font without a space glyph or a null text
// leaves an empty layout. Page marks are left to the caller.
void RenderText(const GameFont* font, const char* text, const f32* scale, TextLayout* layout) {
  layout->total_height = 0.0f;
  layout->line_count = 0;
  const Glyph* space = FontGlyph(font, kSpaceCode);
  if (space == nullptr || text == nullptr) return;
  const f32 least = space->height;
  const u8* t = reinterpret_cast<const u8*>(text);
  u32 cursor = 0;
  for (u32 at = 0; t[at] != 0;) {
    // LayLine has already consumed the "~" that ends a line, so one met here follows another
    // break. In "AB~~C" the first call returns 3, the "~" at 3 adds a space height to the line
    // "AB", and "C" becomes the second line, pushed down by that much.
    if (t[at] == kTilde) {
      const f32 grow = least * scale[1];
      layout->lines[layout->line_count == 0 ? 0 : layout->line_count - 1].height += grow;
      layout->total_height += grow;
      ++at;
      continue;
    }
    at = LayLine(font, t, at, scale, least, &cursor, layout);
  }
}

// Must run before a font's items, since DrawTextItem reads the stored direction and does not ask
// the host again.
void BeginText(GameFont*) { g_text_right_to_left = Platform::Text::Direction() != 0 ? 1 : 0; }

void DrawTextItem(GameFont* font, TextItem* item, u8* page_use) {
  const char* text = ItemText(item);
  Platform::Graphics::TextItem(text, item->x, item->y, item->flags);
  // A font without glyphs (an unread or refused file) draws nothing.
  if (font->glyphs != nullptr && font->glyph_count > 0) {
    GameFont* language = nullptr;
    // The shaped path needs a right-to-left language, Arabic letters in the text and a loaded
    // language font. If one of them is missing, the plain path draws the item.
    if (g_text_right_to_left != 0 && qr::text::HasArabic(text) != 0) language = LanguageFont();
    if (language != nullptr) DrawShaped(font, language, item, page_use);
    else DrawPlain(font, item, page_use);
  }
  const f32 zero = 0.0f;
  // Runs even when nothing was drawn. The copy writes the float's bytes without treating the byte
  // record as a float.
  memcpy(page_use, &zero, 4);
}

// No quads are pending here, because each page pass finishes its own batch before it returns.
void EndText(GameFont*, u8*) {}

namespace {
// The slot constants are byte offsets into a table of 8-byte entries: 16, 24 and 32 are entries 2,
// 3 and 4.
const ClassTableSlot kFontSlots[] = {QR_SLOT_METHOD(kFontBegin, 0, &BeginText),
                                     QR_SLOT_METHOD(kFontDrawItem, 0, &DrawTextItem),
                                     QR_SLOT_METHOD(kFontEnd, 0, &EndText)};
}  // namespace
QR_CLASS_TABLE(Font, qr::guest::kFontMethods, kFontSlots);
