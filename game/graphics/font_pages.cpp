/*
 * Builds the base part of a font record and tears the whole record down in stages, from the page
 * resources to the array and finally the record's own memory.
 */
#include "game/graphics/font_pages.h"

#include "game/core/heap.h"
#include "game/graphics/graphics_release.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

FontPageHolder* Font::ConstructBase(FontPageHolder* font) {
  // The page count and page addresses stay unset here, and Font::Destroy reads them, so they must
  // be filled in before it runs.
  font->reserved0 = 0;
  font->reserved4 = 0;
  font->array = 0;
  font->scale12 = 1.0f;
  font->scale16 = 1.0f;
  return font;
}

void Font::DestroyBase(FontPageHolder* font, u32 flags) {
  // The block starts at the header: an array at 0x1010 is freed from 0x1000.
  if (font->array != 0) MemoryDeallocate_(GuestPointer<void>(font->array - kArrayHeaderBytes));
  if ((flags & 1u) != 0) MemoryDeallocate2_(font);
}

void Font::BaseDestroy(FontPageHolder* font, u32 flags) {
  font->table = qr::guest::kFontBaseMethods;
  Font::DestroyBase(font, flags);
}

void Font::Destroy(FontPageHolder* font, u32 flags) {
  font->table = qr::guest::kFontMethods;
  // The count is the text drawing's; the record holds three pages.
  for (s32 i = 0; i < font->page_count && i < static_cast<s32>(kFontPages); ++i) {
    ReleaseMaterial(GuestPointer<MaterialResource>(font->materials[i]));
    font->materials[i] = 0;
    ReleaseTexture(GuestPointer<GameTexture>(font->textures[i]));
    font->textures[i] = 0;
  }
  // Comes last because bit 0 of the flags frees the record itself.
  Font::BaseDestroy(font, flags);
}

QR_RETAIL_PORT(0x001AC8D0, Font::ConstructBase);
QR_RETAIL_PORT(0x001AC850, Font::DestroyBase);
QR_RETAIL_PORT(0x001AD200, Font::BaseDestroy);
QR_RETAIL_PORT(0x001ACE58, Font::Destroy);
