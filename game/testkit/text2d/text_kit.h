// Fonts as module tests build them: glyphs by page field and size, pages whose material resources
// are held in the (emptied) graphics tables with a drawable "QRMT" material of one layer, and the
// bytes of a language pack's font answered by the host's font-size and font-read imports.
#pragma once

#include "game/graphics/graphics_records.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/text2d/font.h"

namespace qt {

inline Glyph GlyphOn(u32 page_field, f32 width, f32 height) {
  const u32 u = 0x42000000u | page_field;  // 32.0 with the page field in the low bits
  return Glyph{__builtin_bit_cast(f32, u), 512.0f, width, height};
}

// A drawable material of one layer (its font page byte at +28 of the layer).
inline Material* NewFontMaterial() {
  auto* m = static_cast<Material*>(ZeroedBlock(sizeof(Material)));
  m->tag = kMaterialTag;
  m->shader_count = 1;
  m->shaders[0] = GuestAddress(ZeroedBlock(sizeof(Shader)));
  return m;
}

// A material resource under `id` (with a drawable material) and a texture under `id`, both held.
inline MaterialResource* HeldPage(u32 id) {
  auto* mr = GuestPointer<MaterialResource>(GraphicsRecordIn(kMaterialKind, id, 1));
  mr->material = NewFontMaterial();
  GraphicsRecordIn(kTextureKind, id, 1);
  return mr;
}

// A font of `n` glyphs from code `first`, each `fill`, on `pages` held pages (ids 1, 2, 3).
inline GameFont* NewFont(s32 first, s32 n, Glyph fill, s32 pages) {
  auto* font = static_cast<GameFont*>(ZeroedBlock(sizeof(GameFont)));
  Font::Construct(font);
  font->first_code = first;
  font->glyph_count = n;
  font->glyphs = static_cast<Glyph*>(ZeroedBlock(static_cast<u32>(n) * sizeof(Glyph)));
  for (s32 i = 0; i < n; ++i) font->glyphs[i] = fill;
  font->page_count = pages;
  for (s32 p = 0; p < pages; ++p) {
    font->materials[p] = HeldPage(static_cast<u32>(p) + 1);
    font->textures[p] = GuestPointer<GameTexture>(
        FindGraphicsEntry(GraphicsTableOf(kTextureKind), static_cast<u32>(p) + 1)->resource);
  }
  return font;
}

// Words of a language pack's font, written in order.
struct FontWords {
  u32 words[2400];
  u32 count = 0;
  FontWords& Add(u32 w) {
    words[count++] = w;
    return *this;
  }
  FontWords& AddGlyph(const Glyph& g) {
    return Add(__builtin_bit_cast(u32, g.u)).Add(__builtin_bit_cast(u32, g.v))
        .Add(__builtin_bit_cast(u32, g.width)).Add(__builtin_bit_cast(u32, g.height));
  }
  u32 bytes() const { return count * 4; }
};

// The host's active pack has these bytes as its own font.
inline void PackFont(const void* bytes, u32 size) {
  Fake("orve_text_font_size");
  Fake("orve_text_font_read");
  SetReturn("orve_text_font_size", size);
  AnswerWith("orve_text_font_read", size, 0, bytes, size);
}

}  // namespace qt
