// The 2D layer: sprites, turned sprites, strips and glyph quads, each built into screen vertices
// (six per quad, three per strip triangle) and recorded as one Draw in its material's row, so
// that consecutive 2D draws of one material merge; and the text item the text diagnostics name.
//
// Argument records come from guest memory: each must lie in it whole and every count is bounded
// (strips 3..4096 points, glyph lists 1..4096 quads), else the call is dropped without a message;
// a place, texture rectangle, corner, point or glyph coordinate that is not finite refuses the
// call (counted as a refused rectangle).
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gl/orve_draw.h"
#include "game/platform/types.h"

namespace qr::gfx {

inline constexpr float kDepth2d = 16777215.0f;
inline constexpr uint32_t kGlyphQuadBytes = 36;

// The game's 2D screen: the guest words at 0x309AE4 and 0x309AE8 when both are in 1..4096, else
// the frame size.
void ScreenSize2d(float* width, float* height);
// 64-bit FNV-1a from 0x14650FB0739D0383 over each glyph's uA, vA, uB and vB words (count glyphs
// of 36 bytes at `glyphs`).
uint64_t GlyphHash(const uint8_t* glyphs, uint32_t count);

// The text item the last orve_gfx2_text_item stored.
struct TextItem {
  uint32_t string = 0;     // guest address of the text, 0 none
  uint32_t alignment = 0;
  float x = 0, y = 0;
};
const TextItem& CurrentTextItem();

// Appends n vertices (whole triangles) to `row` under `state`: to the row's last Draw when it has
// that state, else as a new Draw.
void RecordVertices(uint32_t row, const orve_draw_state& state, const orve_draw_vertex* v,
                    size_t n);

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

// Material, colour, place Rectangle, texture Rectangle: one quad.
void orve_graphics_draw_sprite(u32 material, u32 colour, u32 place, u32 uv);
// Material, colour, four corners (top-left, bottom-left, top-right, bottom-right), texture
// Rectangle: one quad with free corners.
void orve_graphics_draw_turned_sprite(u32 material, u32 colour, u32 corners, u32 uv);
// Material, point count, points (target pixels), colours: count - 2 untextured triangles.
void orve_graphics_draw_strip(u32 material, u32 count, u32 points, u32 colours);
// String address, X, Y, alignment word (the order of the import list).
void orve_gfx2_text_item(u32 string, f32 x, f32 y, u32 alignment);
// Material, glyph quad list, count: one quad per glyph.
void orve_gfx2_text_quads(u32 material, u32 glyphs, u32 count);

}  // namespace qr
