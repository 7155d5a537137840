// The text renderer: lays a text item out in lines with a font and hands the host its glyph quads,
// at most 256 a call and one font page a call; right-to-left texts with Arabic letters are shaped
// in the module and may draw from the language pack's font too. The layout, quad and shaping
// buffers are fixed module data: drawing allocates nothing. Layout keeps at most 64 lines and
// 2,048 glyphs. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"
#include "game/text2d/font.h"
#include "game/text2d/text_queue.h"

inline constexpr u32 kLayoutLines = 64;
inline constexpr u32 kLayoutGlyphs = 2048;
inline constexpr u32 kQuadBatch = 256;

struct LineSize {
  f32 width, height;  // GS units
};
struct TextLayout {
  LineSize lines[kLayoutLines];
  s32 glyph_counts[kLayoutLines];
  u8 glyphs[kLayoutGlyphs];  // glyph indices of all lines, one after another
  f32 total_height;
  s32 line_count;
  u8 unused2824[12];
  u8 pages_used[4];  // entry b: a laid glyph has page field b
};
static_assert(offsetof(TextLayout, glyph_counts) == 512);
static_assert(offsetof(TextLayout, glyphs) == 768);
static_assert(offsetof(TextLayout, total_height) == 2816);
static_assert(offsetof(TextLayout, line_count) == 2820);
static_assert(offsetof(TextLayout, pages_used) == 2836);

// The format the host reads: positions in GS units, texture coordinates in 1/16 texel.
struct GlyphQuad {
  f32 x0, y0, x1, y1;
  f32 u0, v0, u1, v1;
  u32 colour;
};
static_assert(sizeof(GlyphQuad) == 36);

// The shaped-text report the host logs (text diagnostics on).
struct ShapedLineReport {
  f32 x0, y0, x1, y1;
  s32 first, count;
};
struct ShapedGlyphReport {
  u32 code_point;
  u16 offset;
  u8 font;
  u8 index;
  f32 x0, x1;
};
struct ShapedTextReport {
  u32 text;
  f32 anchor_x, anchor_y;
  u32 flags;
  u32 right_to_left;
  s32 missing;
  s32 line_count;
  s32 entries;
  f32 box[4];
  ShapedLineReport lines[64];
  ShapedGlyphReport glyphs[512];
};
static_assert(offsetof(ShapedTextReport, lines) == 48);
static_assert(offsetof(ShapedTextReport, glyphs) == 1584);
static_assert(sizeof(ShapedTextReport) == 9776);

// Lays the text out (scale pair sx, sy) into the layout; "~" breaks lines, a "~" that starts a
// line adds one space-glyph height.
void RenderText(const GameFont* font, const char* text, const f32* scale, TextLayout* layout);
// Takes the language's direction for the items that follow.
void BeginText(GameFont* font);
// Draws one item: tells the host the item, then sends its glyph quads; marks the page fields used
// in bytes 1028 + b of the page-use record and stores 0.0 in its first word.
void DrawTextItem(GameFont* font, TextItem* item, u8* page_use);
// The end of a font's items: each item has sent its own batches.
void EndText(GameFont* font, u8* page_use);
