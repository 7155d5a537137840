// The text layout benchmark's workload, run inside a game module: a screen of menu text, 64 items
// of 20 to 40 characters in three alignments, laid out and batched into glyph quads for the host
// each call (the font, its page and the items are made on the first call; the drawing itself
// allocates nothing).
#include "game/core/heap.h"
#include "game/graphics/graphics_records.h"
#include "game/graphics/material_data.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/module.h"
#include "game/text2d/text_renderer.h"

namespace {

constexpr u32 kItems = 64;

GameFont* g_font = nullptr;
TextItem* g_items[kItems];
u8 g_page_use[kFontScratchBytes];

void* Zeroed(u32 bytes) {
  void* block = MemoryAllocate(bytes);
  memset(block, 0, bytes);
  return block;
}

void MakeFont() {
  g_font = static_cast<GameFont*>(Zeroed(sizeof(GameFont)));
  Font::Construct(g_font);
  g_font->first_code = 32;
  g_font->glyph_count = 96;
  g_font->glyphs = static_cast<Glyph*>(Zeroed(96 * sizeof(Glyph)));
  for (u32 i = 0; i < 96; ++i) {
    const u32 u = (0x42000000u + 0x4000u * i) | 1u;  // page 0
    g_font->glyphs[i] = Glyph{__builtin_bit_cast(f32, u), 512.0f, 24.0f + (i & 7), 48.0f};
  }
  auto* resource = static_cast<MaterialResource*>(Zeroed(sizeof(MaterialResource)));
  resource->material = static_cast<Material*>(Zeroed(sizeof(Material)));
  g_font->page_count = 1;
  g_font->materials[0] = resource;
  qr::guest::FitScreenWidth() = 640;
  qr::guest::FitScreenHeight() = 448;
}

void MakeItems() {
  static const char* const kLines[4] = {"Continue", "Load a saved game from the memory card",
                                        "Options: sound, display and languages", "Quit to title"};
  const u32 flags[3] = {0x11, 0x00, 0x44};
  for (u32 i = 0; i < kItems; ++i) {
    auto* item = static_cast<TextItem*>(Zeroed(sizeof(TextItem)));
    *item = TextItem{0.5f, static_cast<f32>(i) / kItems, 0.05f, 0.05f, 0x80C0C0C0u, flags[i % 3], {}};
    CreateStringFromChar(&item->text, kLines[i & 3]);
    g_items[i] = item;
  }
}

}  // namespace

QR_EXPORT("entry") void TextLayoutScreen() {
  if (g_font == nullptr) {
    MakeFont();
    MakeItems();
  }
  BeginText(g_font);
  for (TextItem* item : g_items) DrawTextItem(g_font, item, g_page_use);
  EndText(g_font, g_page_use);
}
