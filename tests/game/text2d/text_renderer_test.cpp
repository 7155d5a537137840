// Text items and the text renderer: queueing under the renderer's font, laying out lines, the host
// told of each item before its quads, batches of 256 quads a page, the alignment anchors, the
// reference glyph's scale, glyphs without a picture, and shaped text over both fonts' pages.
#include "game/core/game_string.h"
#include "game/guest_map.h"
#include "game/render/renderer.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"
#include "game/testkit/text2d/text_kit.h"
#include "game/text2d/text_renderer.h"

namespace {

// 640 x 448: the screen's GS left is 27648 and its top 29184.
void Screen() {
  qr::guest::FitScreenWidth() = 640;
  qr::guest::FitScreenHeight() = 448;
}

// Codes 32 to 127 on page 0, 32 x 64 each; the reference glyph's scale factors are 320 and 112.
GameFont* PlainFont(s32 pages = 1) {
  qt::EmptyGraphicsTables();
  return qt::NewFont(32, 96, qt::GlyphOn(1, 32, 64), pages);
}

TextItem* Item(const char* text, f32 x, f32 y, u32 flags, f32 scale) {
  auto* item = static_cast<TextItem*>(qt::ZeroedBlock(sizeof(TextItem)));
  *item = TextItem{x, y, scale, scale, 0x80C0C0C0u, flags, {}};
  CreateStringFromChar(&item->text, text);
  return item;
}

u8 g_page_use[kFontScratchBytes];

const GlyphQuad* SentQuads(u32 call) {
  return GuestPointer<GlyphQuad>(static_cast<u32>(qt::CallArg("orve_gfx2_text_quads", call, 1)));
}

u64 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

QT_TEST(QueueText, QueuesACopyUnderTheRenderersFont) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_TRUE(QueueText(r, nullptr, 0.5f, 0.5f) == nullptr);
  QT_EXPECT_TRUE(QueueText(r, "", 0.5f, 0.5f) == nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  r->font = 0x1000;
  r->colour = 0x11223344u;
  r->text_scale_x = 0.5f;
  r->text_flags = 0x44;
  TextGroup* g = QueueText(r, "hi", 0.25f, 0.75f);
  QT_ASSERT_TRUE(g != nullptr);
  QT_EXPECT_EQ(g->id, 0x1000);
  QT_ASSERT_EQ(g->count, 1);
  const TextItem* item = g->items[0];
  QT_EXPECT_EQ(item->x, 0.25f);
  QT_EXPECT_EQ(item->y, 0.75f);
  QT_EXPECT_EQ(item->scale_x, 0.5f);
  QT_EXPECT_EQ(item->scale_y, 1.0f);
  QT_EXPECT_EQ(item->colour, 0x11223344u);
  QT_EXPECT_EQ(item->flags, 0x44u);
  QT_EXPECT_EQ(strcmp(TextOf(&item->text), "hi"), 0);
  // Eleven items grow the group by its step; another font makes a second group.
  for (u32 i = 0; i < 10; ++i) QueueText(r, "x", 0, 0);
  QT_EXPECT_EQ(g->count, 11);
  QT_EXPECT_EQ(g->capacity, 20);
  r->font = 0x2000;
  QT_EXPECT_TRUE(QueueText(r, "y", 0, 0) != g);
  QT_EXPECT_EQ(r->texts.count, 2);
  TextQueueDestroy(&r->texts, 0);
  TextQueueConstruct(&r->texts);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

// A text item's block comes from the heap as its last owner left it: the item's text starts empty
// whatever those bytes say. Old bytes spelling a live block's address (with room enough for the
// copy) made the copy write into that block and the item's deletion free it.
QT_TEST(QueueText, AReusedBlocksOldBytesAreNotTakenForTheText) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  auto* live = static_cast<u32*>(MemoryAllocate(8));
  QT_ASSERT_TRUE(live != nullptr);
  live[0] = 0x11111111u;
  live[1] = 0x22222222u;
  auto* old = static_cast<u32*>(MemoryAllocate(sizeof(TextItem)));
  QT_ASSERT_TRUE(old != nullptr);
  old[offsetof(TextItem, text) / 4] = GuestAddress(live);  // the string's buffer
  old[offsetof(TextItem, text) / 4 + 1] = 0;                // its length
  old[offsetof(TextItem, text) / 4 + 2] = 64;               // its capacity
  MemoryDeallocate_(old);
  const u32 items = qt::HeapItemsInUse();
  TextGroup* g = QueueText(r, "hi", 0, 0);
  QT_ASSERT_TRUE(g != nullptr);
  QT_ASSERT_EQ(g->count, 1);
  QT_ASSERT_TRUE(static_cast<void*>(g->items[0]) == old);  // the block the old bytes are in
  QT_EXPECT_TRUE(g->items[0]->text.text != GuestAddress(live));
  QT_EXPECT_EQ(strcmp(TextOf(&g->items[0]->text), "hi"), 0);
  TextQueueDestroy(&r->texts, 0);
  TextQueueConstruct(&r->texts);
  QT_EXPECT_EQ(live[0], 0x11111111u);
  QT_EXPECT_EQ(live[1], 0x22222222u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  MemoryDeallocate_(live);
}

QT_TEST(RenderText, TildesBreakLinesAndAddSpace) {
  GameFont* font = PlainFont();
  font->glyphs[0] = qt::GlyphOn(1, 32, 16);  // the space glyph: empty lines add 16
  const f32 scale[2] = {1.0f, 1.0f};
  TextLayout layout;
  struct Case {
    const char* text;
    s32 lines;
    f32 first_height, total;
  };
  const Case cases[] = {{"a~b", 2, 64, 128}, {"a~~b", 2, 80, 144}, {"~a", 1, 64, 80}};
  for (const Case& c : cases) {
    RenderText(font, c.text, scale, &layout);
    QT_EXPECT_EQ(layout.line_count, c.lines);
    QT_EXPECT_EQ(layout.lines[0].height, c.first_height);
    QT_EXPECT_EQ(layout.total_height, c.total);
  }
  QT_EXPECT_EQ(layout.glyph_counts[0], 1);
  QT_EXPECT_EQ(layout.glyphs[0], 'a' - 32);
}

QT_TEST(DrawTextItem, TellsTheHostTheItemThenSendsBatchesOf256) {
  Screen();
  GameFont* font = PlainFont();
  static char text[301];
  memset(text, 'a', 300);
  TextItem* item = Item(text, 0.25f, 0.5f, 0x11, 0.01f);
  qt::ClearCalls();
  DrawTextItem(font, item, g_page_use);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_item", 0, 0), u64{item->text.text});
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_item", 0, 1), Bits(0.25f));
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_item", 0, 2), Bits(0.5f));
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_item", 0, 3), u64{0x11});
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_text_item", "orve_gfx2_text_quads"));
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_text_quads"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", 0, 2), u64{256});
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", 1, 2), u64{44});
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", 0, 0),
               u64{GuestAddress(font->materials[0]->material)});
  QT_EXPECT_EQ(g_page_use[kPageUseBytes + 1], 1);
  QT_EXPECT_EQ(g_page_use[0] | g_page_use[1] | g_page_use[2] | g_page_use[3], 0);
}

QT_TEST(DrawTextItem, FlagsAnchorTheBlock) {
  struct Case {
    const char* label;
    u32 flags;
    f32 x0, y0;
  };
  // One glyph at half scale: 5,120 x 3,584 GS units, the item at the screen's centre (32768).
  const Case cases[] = {{"top-left", 0x11, 32768, 32768},
                        {"centred", 0, 32768 - 2560, 32768 - 1792},
                        {"bottom-right", 0x44, 32768 - 5120, 32768 - 3584}};
  Screen();
  GameFont* font = PlainFont();
  for (const Case& c : cases) {
    qt::ClearCalls();
    DrawTextItem(font, Item("a", 0.5f, 0.5f, c.flags, 0.5f), g_page_use);
    QT_ASSERT_EQ(qt::Calls("orve_gfx2_text_quads"), 1u);
    const GlyphQuad& q = SentQuads(0)[0];
    QT_EXPECT_EQ(q.x0, c.x0);
    QT_EXPECT_EQ(q.y0, c.y0);
    QT_EXPECT_EQ(q.x1, c.x0 + 5120);
    QT_EXPECT_EQ(q.y1, c.y0 + 3584);
    QT_EXPECT_EQ(q.colour, 0x80C0C0C0u);
  }
}

QT_TEST(DrawTextItem, ScaleOneMakesTheReferenceGlyphSpanTheScreen) {
  Screen();
  GameFont* font = PlainFont();
  font->glyphs['a' - 32] = qt::GlyphOn(1, 48, 80);
  DrawTextItem(font, Item("a", 0.0f, 0.0f, 0x11, 1.0f), g_page_use);
  const GlyphQuad& q = SentQuads(0)[0];
  QT_EXPECT_EQ(q.x0, 27648.0f);
  QT_EXPECT_EQ(q.x1 - q.x0, 10240.0f);
  QT_EXPECT_NEAR(q.y1 - q.y0, 7168.0f, 0.01f);  // 89.6 a unit, rounded toward zero
}

QT_TEST(DrawTextItem, AGlyphWithoutAPictureAdvancesButIsNotDrawn) {
  Screen();
  GameFont* font = PlainFont(2);
  font->glyphs['b' - 32] = qt::GlyphOn(0, 32, 64);
  font->glyphs['c' - 32] = qt::GlyphOn(2, 32, 64);
  memset(g_page_use, 7, 4);
  DrawTextItem(font, Item("abc", 0.0f, 0.0f, 0x11, 0.5f), g_page_use);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_text_quads"), 2u);  // page 0 with a, page 1 with c
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", 0, 2), u64{1});
  QT_EXPECT_EQ(SentQuads(1)[0].x0, 27648.0f + 2 * 5120);
  QT_EXPECT_EQ(g_page_use[kPageUseBytes + 0] + g_page_use[kPageUseBytes + 2], 2);
  QT_EXPECT_EQ(g_page_use[0] | g_page_use[3], 0);  // the record's first word is 0.0
}

QT_TEST(DrawTextItem, AFontWithoutGlyphsDrawsNothing) {
  Screen();
  GameFont* font = PlainFont();
  font->glyph_count = 0;
  DrawTextItem(font, Item("a", 0.0f, 0.0f, 0x11, 1.0f), g_page_use);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_text_item"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_text_quads"), 0u);
}

// Right to left with the language font: the game font's two pages, then the language font's two.
QT_TEST(DrawTextItem, AShapedTextSendsAtMostFourGroups) {
  Screen();
  qt::EmptyGraphicsTables();
  qt::FontWords w;
  w.Add(2).Add(1).Add(1).Add(2).Add(2).Add(2).Add(0);
  w.AddGlyph(qt::GlyphOn(1, 32, 64)).AddGlyph(qt::GlyphOn(2, 32, 64));
  w.Add(0x4D475251u).Add(0).Add(2).Add(0xFE8F).Add(0xFEE1);  // beh, meem
  GameFont* font = qt::NewFont(32, 96, qt::GlyphOn(1, 32, 64), 2);
  font->glyphs['b' - 32] = qt::GlyphOn(2, 32, 64);
  font->glyphs[0] = qt::GlyphOn(0, 32, 64);  // spaces take room only
  qt::PackFont(w.words, w.bytes());
  qt::Fake("orve_text_direction");
  qt::SetReturn("orve_text_direction", 1);
  BeginText(font);
  qt::ClearCalls();
  DrawTextItem(font, Item("ab \xC8 \xE3", 0.5f, 0.5f, 0, 0.1f), g_page_use);
  GameFont* language = LanguageFont();
  QT_ASSERT_TRUE(language != nullptr);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_text_quads"), 4u);
  const Material* order[4] = {font->materials[0]->material, font->materials[1]->material,
                              language->materials[0]->material, language->materials[1]->material};
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", i, 0), u64{GuestAddress(order[i])});
    QT_EXPECT_EQ(qt::CallArg("orve_gfx2_text_quads", i, 2), u64{1});
  }
}
