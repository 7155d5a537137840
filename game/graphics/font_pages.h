// The page holder of a font of the text drawing: the fields of the font record that the graphics
// front builds and tears down (its pages' materials and textures, each holding one reference).
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/graphics/graphics_records.h"

inline constexpr u32 kFontPages = 3;

struct FontPageHolder {
  u32 reserved0;  // 0 when made
  u32 reserved4;  // 0 when made
  u32 array;    // an array after a 16-byte header, 0 none
  f32 scale12;  // 1.0 from the base constructor
  f32 scale16;
  u32 table;  // class table
  s32 page_count;
  u32 materials[kFontPages];  // MaterialResource addresses by page
  u32 textures[kFontPages];   // GameTexture addresses by page
};
static_assert(offsetof(FontPageHolder, table) == 20);
static_assert(offsetof(FontPageHolder, materials) == 28);
static_assert(offsetof(FontPageHolder, textures) == 40);
static_assert(sizeof(FontPageHolder) == 52);

namespace Font {
// Words 0, 4 and 8 cleared, both scales 1.0; no class table stored. FUN_001ac8d0.
FontPageHolder* ConstructBase(FontPageHolder* font);
// The array freed; the record freed on bit 0. FUN_001ac850.
void DestroyBase(FontPageHolder* font, u32 flags);
// The base class table, then Font::DestroyBase. FUN_001ad200.
void BaseDestroy(FontPageHolder* font, u32 flags);
// The final class table; each page's material and texture released and cleared (at most three
// pages, whatever the count says); then Font::BaseDestroy. FUN_001ace58.
void Destroy(FontPageHolder* font, u32 flags);
}  // namespace Font
