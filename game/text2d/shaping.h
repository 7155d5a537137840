// The module's shaping of right-to-left text: a single-byte game text (ASCII below 0x80, the upper
// half of Windows-1256 above) becomes joined Arabic presentation forms in visual order, resolved
// against a font pair (the game's font and the language pack's), laid out in lines. Pure
// computations on fixed records: nothing is allocated. The text is the game's or a language pack's;
// every count is bounded by the records' capacities. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

namespace qr::text {

inline constexpr u32 kMaxGlyphs = 2048;        // glyphs a shaped text holds
inline constexpr u32 kMaxRuns = 64;            // runs (lines) a shaped text holds
inline constexpr u32 kMaxSegmentGlyphs = 512;  // glyphs one line shapes into
inline constexpr u32 kMaxLines = 64;           // lines a layout holds
inline constexpr u8 kNoGlyph = 255;            // a glyph index that names none

struct ShapedGlyph {
  u32 code_point;  // after shaping, mirroring and digit conversion
  u16 offset;      // byte offset of its source character in the text
  u8 source;       // the source byte (the mirrored bracket's byte for a mirrored bracket)
  u8 page;         // 0 the base page (the game's font), 1 the extended page (the language font)
  u8 index;        // within the page, kNoGlyph none
  u8 unset[3];
};
static_assert(sizeof(ShapedGlyph) == 12);

struct ShapedRun {
  u32 first;   // first glyph
  u32 count;   // glyphs
  u32 start;   // byte offset where the line starts in the text
  u32 end;     // where it ends (exclusive)
  u8 marker;   // 1 for an empty line made by a "~" that starts a line
  u8 zero[3];
};
static_assert(sizeof(ShapedRun) == 20);

struct ShapedText {
  ShapedGlyph glyphs[kMaxGlyphs];  // in visual order
  u32 glyph_count;
  ShapedRun runs[kMaxRuns];
  u32 run_count;
  u8 arabic;  // the text holds Arabic: the right-to-left flag of LineStart
  u8 unused[3];
  u32 unresolved;  // glyphs Resolve found on neither page
};
static_assert(offsetof(ShapedText, glyph_count) == 24576);
static_assert(offsetof(ShapedText, runs) == 24580);
static_assert(offsetof(ShapedText, run_count) == 25860);
static_assert(offsetof(ShapedText, arabic) == 25864);
static_assert(offsetof(ShapedText, unresolved) == 25868);
static_assert(sizeof(ShapedText) == 25872);

struct FontTables {
  const u32* code_points;  // the extended page's code points, glyph order
  s32 code_point_count;
  s32 first_byte;  // first byte value of the base page
  s32 base_count;  // characters in the base page
};
static_assert(sizeof(FontTables) == 16);

// A glyph metric: (context, page, index) to a size in the font's units.
using GlyphMetric = f32 (*)(u32 context, u8 page, u8 index);
struct Metrics {
  GlyphMetric width;   // the advance
  GlyphMetric height;
  u32 context;
  f32 min_height;  // the least line height, also the height an empty line adds
};
static_assert(sizeof(Metrics) == 16);

struct LaidLine {
  f32 width;
  f32 height;
  u32 first;  // first glyph
  u32 count;
};
struct LaidText {
  LaidLine lines[kMaxLines];
  u32 line_count;
  f32 total_height;
  f32 widest;
};
static_assert(offsetof(LaidText, line_count) == 1024);
static_assert(sizeof(LaidText) == 1036);

// 1 when some byte of the text (to its NUL) maps to an Arabic letter; 0 otherwise or for null.
u32 HasArabic(const char* text);
// Shapes the whole text into `out` (lines at "~"; a null text gives nothing).
void Shape(const char* text, ShapedText* out);
// Fills each glyph's page and index from the two pages; counts the glyphs found on neither.
void Resolve(ShapedText* shaped, const FontTables* tables);
// Measures the runs into lines (at most 64) with the metric functions.
void Layout(const ShapedText* shaped, const Metrics* metrics, LaidText* out);
// Where a line of width `width` starts relative to the anchor, in a block of width `block`.
f32 LineStart(u32 flags, u32 right_to_left, f32 width, f32 block);

}  // namespace qr::text
