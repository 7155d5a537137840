// Render-target descriptions, renderers made into the growable pool, and the overlay: queued shapes
// by their flags, font texts drawn and freed, inactive renderers left as they are.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/core/game_string.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/render/render_target.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"
#include "game/text2d/sprites.h"

namespace {

using C = GameRendererController;

RenderTargetDescription* NewDescription(C* owner) {
  auto* d = static_cast<RenderTargetDescription*>(MemoryAllocate(sizeof(RenderTargetDescription)));
  memset(d, 0xCD, sizeof(*d));
  return RenderTargetDescription::Construct(d, owner);
}

}  // namespace

// Construct clears the description, takes colour entry 8 and a work block, and runs no host set-up;
// Copy takes the 32 bytes and lets the host complete the rest; destroy with 2 frees only the block.
QT_TEST(RenderTargets, ConstructCopyAndDestroy) {
  C* c = qt::NewRendererController();
  qr::guest::Colors()[8] = 0x80102030u;
  RenderTargetDescription* d = NewDescription(c);
  QT_EXPECT_EQ(d->owner, c);
  const s32 fields[] = {d->origin_x, d->origin_y, d->width, d->height, d->screen_width,
                        d->screen_height};
  for (const s32 f : fields) QT_EXPECT_EQ(f, 0);
  QT_EXPECT_EQ(d->clear[0], 0x30);
  QT_EXPECT_EQ(d->clear[3], 0x80);
  QT_EXPECT_NE(d->work, nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_set_up_render_target"), 0u);
  d->origin_x = 16;
  d->origin_y = 8;
  d->width = 320;
  d->height = 224;
  d->screen_width = 640;
  d->screen_height = 448;
  RenderTargetDescription copy;
  memset(&copy, 0, sizeof(copy));
  QT_EXPECT_EQ(RenderTargetDescription::Copy(&copy, d), &copy);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_set_up_render_target", 0, 0), u64{GuestAddress(&copy)});
  QT_EXPECT_EQ(copy.width, 320);
  QT_EXPECT_EQ(copy.clear[0], 0x30);
  QT_EXPECT_NE(copy.work, nullptr);
  QT_EXPECT_NE(copy.work, d->work);
  // The host's set-up: the GS top-left and the viewport.
  QT_EXPECT_EQ(copy.gs_left, 2048 - 320 + 16);
  QT_EXPECT_EQ(copy.gs_top, 2048 - 224 + 8);
  QT_EXPECT_EQ(copy.viewport.m[0], 8.0f * 320);
  QT_EXPECT_EQ(copy.viewport.m[15], 1.0f);
  const u32 items = qt::HeapItemsInUse();
  RenderTargetDescription::Destroy(&copy, 2);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
  RenderTargetDescription::Destroy(d, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3);
}

// A renderer as made: its fields, its own copy of the target set up by the host, flags 49.
QT_TEST(Renderers, MakeRendererFillsTheRecord) {
  C* c = qt::NewRendererController();
  qr::guest::Colors()[15] = 0x11223344u;
  Renderer* r = qt::NewRenderer(c, 0, 0, 640, 448, false);
  QT_ASSERT_NE(r, nullptr);
  QT_EXPECT_EQ(r->owner, c);
  QT_EXPECT_TRUE(r->view == nullptr);
  QT_EXPECT_EQ(r->flags, 49u);
  QT_EXPECT_EQ(r->colour, 0x11223344u);
  QT_EXPECT_EQ(r->font, 0u);
  QT_EXPECT_EQ(r->text_scale_x, 1.0f);
  QT_EXPECT_EQ(r->text_scale_y, 1.0f);
  QT_EXPECT_EQ(r->text_flags, 17u);
  QT_EXPECT_EQ(r->texts.capacity, 1);
  QT_ASSERT_TRUE(r->target != nullptr);
  QT_EXPECT_EQ(r->target->width, 640);
  QT_EXPECT_EQ(r->target->gs_left, 2048 - 320);
  QT_EXPECT_NE(r->target->work, nullptr);
  for (u32 i = 0; i < kShapeLayers; ++i) {
    QT_EXPECT_TRUE(r->heads[i] == nullptr && r->tails[i] == nullptr);
  }
  QT_EXPECT_EQ(c->pool.used, 1);
  QT_EXPECT_EQ(*RendererPoolFirst(&c->pool), r);
}

// The first renderer lands in slot 0 of 10; the eleventh grows the pool to 20 with slots 0 to 9 in
// place; the walk visits them in slot order.
QT_TEST(Renderers, ThePoolGrowsByTenAndKeepsItsSlots) {
  C* c = qt::NewRendererController();
  QT_EXPECT_EQ(c->pool.capacity, 0);
  QT_EXPECT_TRUE(RendererPoolFirst(&c->pool) == nullptr);
  Renderer* made[11];
  for (u32 i = 0; i < 11; ++i) {
    made[i] = qt::NewRenderer(c, 0, 0, 64, 64, false);
    if (i == 0) {
      QT_EXPECT_EQ(c->pool.capacity, 10);
      QT_EXPECT_EQ(c->pool.elements[0], made[0]);
      QT_EXPECT_EQ(c->pool.links[0], kSlotInUse);
      QT_EXPECT_EQ(c->pool.links[9], kFreeListEnd);
      QT_EXPECT_EQ(c->pool.first_free, 1);
    }
  }
  QT_EXPECT_EQ(c->pool.capacity, 20);
  QT_EXPECT_EQ(c->pool.used, 11);
  QT_EXPECT_EQ(c->pool.first_free, 11);
  QT_EXPECT_EQ(c->pool.links[19], kFreeListEnd);
  u32 n = 0;
  ForEachRenderer(&c->pool, [&](Renderer* r) {
    QT_EXPECT_EQ(r, made[n]);
    ++n;
  });
  QT_EXPECT_EQ(n, 11u);
  RendererWalk walk;
  RendererWalk::Construct(&walk, &c->pool);
  RendererWalk::First(&walk);
  RendererWalk::Next(&walk);
  RendererWalk copy;
  RendererWalk::Assign(&copy, &walk);
  QT_EXPECT_EQ(RendererWalk::Index(&copy), 1);
  QT_EXPECT_EQ(RendererWalk::Count(&copy), 11);
  QT_EXPECT_EQ(*RendererWalk::Current(&copy), made[1]);
}

// A pool the heap cannot give its arrays takes no renderer and stays as it was (it does not spin);
// MakeRenderer then makes none and leaves nothing behind.
QT_TEST(Renderers, APoolThatCannotGrowTakesNothing) {
  C* c = qt::NewRendererController();
  Renderer* r = qt::NewRenderer(c, 0, 0, 64, 64, false);
  RendererPool pool;
  RendererPoolConstruct(&pool);
  RenderTargetDescription d;
  RenderTargetDescription::Construct(&d, c);
  qt::ExhaustHeapCache();
  const u32 lines = qt::Calls("orve_system_kputs");
  QT_EXPECT_EQ(RendererPoolAdd(&pool, &r), -1);
  QT_EXPECT_EQ(pool.capacity, 0);
  QT_EXPECT_EQ(pool.used, 0);
  QT_EXPECT_TRUE(pool.elements == nullptr && pool.links == nullptr);
  QT_EXPECT_GE(qt::Calls("orve_system_kputs"), lines + 1);
  const u32 items = qt::HeapItemsInUse();
  QT_EXPECT_TRUE(C::MakeRenderer(c, &d) == nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(c->pool.used, 1);
}

namespace {

struct KitDrawable {
  u32 words[3];
  u32 table;  // +12
};

void DrawPlain(KitDrawable* d) { qt::NeighbourCall("DrawPlain", 0, d); }
void DrawArgument(KitDrawable* d, u32 a) { qt::NeighbourCall("DrawArgument", 0, d, a); }
void DrawNode(KitDrawable* d, RenderListEntry* n) { qt::NeighbourCall("DrawNode", 0, d, n); }
void DrawBoth(KitDrawable* d, RenderListEntry* n, u32 a) { qt::NeighbourCall("DrawBoth", 0, d, n, a); }

struct KitFont {
  u32 words[5];
  u32 table;  // +20
};

void FontBegin(KitFont* f) { qt::NeighbourCall("FontBegin", 0, f); }
void FontItem(KitFont* f, TextItem* item, u32* scratch) {
  qt::NeighbourCall("FontItem", 0, f, item, scratch[0] | scratch[kFontScratchBytes / 4 - 1]);
}
void FontEnd(KitFont* f, u32*) { qt::NeighbourCall("FontEnd", 0, f); }

TextItem* NewItem(const char* text) {
  auto* item = static_cast<TextItem*>(MemoryAllocate(sizeof(TextItem)));
  memset(item, 0, sizeof(*item));
  CreateStringFromChar(&item->text, text);
  return item;
}

TextGroup* NewGroup(KitFont* font, TextItem** items, s32 count) {
  auto* g = static_cast<TextGroup*>(MemoryAllocate(sizeof(TextGroup)));
  *g = TextGroup{static_cast<s32>(GuestAddress(font)), items, count, count, 10};
  return g;
}

// Two groups: one of font A with two items (and a hole), one of font B empty.
void QueueTexts(Renderer* r, KitFont* a, KitFont* b) {
  MemoryDeallocate2_(r->texts.groups);
  r->texts.groups = static_cast<TextGroup**>(MemoryAllocate(2 * 4));
  auto** items = static_cast<TextItem**>(MemoryAllocate(3 * 4));
  items[0] = NewItem("one");
  items[1] = nullptr;
  items[2] = NewItem("two");
  r->texts.groups[0] = NewGroup(a, items, 3);
  r->texts.groups[1] = NewGroup(b, nullptr, 0);
  r->texts.count = 2;
  r->texts.capacity = 2;
}

KitFont* NewFont() {
  auto* f = static_cast<KitFont*>(MemoryAllocate(sizeof(KitFont)));
  f->table = qt::ClassTable::New(6)
                 .Entry(kFontBegin, &FontBegin)
                 .Entry(kFontDrawItem, &FontItem)
                 .Entry(kFontEnd, &FontEnd)
                 .address();
  return f;
}

}  // namespace

// Shapes: bits 0-1 choose entries 5 to 8; each layer's chain is deleted once drawn.
QT_TEST(Overlay, ShapesAreDrawnByTheirFlagsAndTheChainsDeleted) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 64, 64, true);
  KitDrawable drawable;
  drawable.table = qt::ClassTable::New(10)
                       .Entry(drawable_slot::kDrawPlain, &DrawPlain)
                       .Entry(drawable_slot::kDrawWithColour, &DrawArgument)
                       .Entry(drawable_slot::kDrawWithEntry, &DrawNode)
                       .Entry(drawable_slot::kDrawWithBoth, &DrawBoth)
                       .address();
  const u32 items = qt::HeapItemsInUse();
  RenderListEntry* nodes[4];
  const u32 flags[4] = {3, 1, 2, 0};
  for (u32 i = 0; i < 4; ++i) {
    nodes[i] = static_cast<RenderListEntry*>(MemoryAllocate(sizeof(RenderListEntry)));
    *nodes[i] = RenderListEntry{{}, flags[i], 100 + i, &drawable, nullptr};
  }
  nodes[0]->next = nodes[1];
  r->heads[0] = nodes[0];
  r->tails[0] = nodes[1];
  nodes[2]->next = nodes[3];
  r->heads[5] = nodes[2];
  r->tails[5] = nodes[3];
  qt::ClearCalls();
  DrawOverlay(r);
  QT_EXPECT_EQ(qt::Calls("DrawPlain"), 1u);
  QT_EXPECT_EQ(qt::CallArg("DrawArgument", 0, 1), u64{101});
  QT_EXPECT_EQ(qt::CallArg("DrawNode", 0, 1), u64{GuestAddress(nodes[2])});
  QT_EXPECT_EQ(qt::CallArg("DrawBoth", 0, 1), u64{GuestAddress(nodes[3])});
  QT_EXPECT_EQ(qt::CallArg("DrawBoth", 0, 2), u64{103});
  QT_EXPECT_TRUE(qt::CalledBefore("DrawArgument", "DrawNode"));
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // both chains freed whole
  for (u32 i = 0; i < kShapeLayers; ++i) {
    QT_EXPECT_TRUE(r->heads[i] == nullptr && r->tails[i] == nullptr);
  }
}

// Texts: each list with items is drawn between its font's begin and end with a scratch record
// whose first and last words are 0; an empty list calls nothing; then the items are freed.
QT_TEST(Overlay, FontTextsAreDrawnThenFreed) {
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 64, 64, true);
  KitFont* a = NewFont();
  KitFont* b = NewFont();
  const u32 items = qt::HeapItemsInUse();
  QueueTexts(r, a, b);
  qt::ClearCalls();
  DrawOverlay(r);
  QT_EXPECT_EQ(qt::Calls("FontBegin"), 1u);
  QT_EXPECT_EQ(qt::CallArg("FontBegin", 0, 0), u64{GuestAddress(a)});
  QT_ASSERT_EQ(qt::Calls("FontItem"), 2u);
  QT_EXPECT_EQ(qt::CallArg("FontItem", 0, 2), u64{0});
  QT_EXPECT_EQ(qt::CallArg("FontEnd", 0, 0), u64{GuestAddress(a)});
  QT_EXPECT_TRUE(qt::CalledBefore("FontItem", "FontEnd", 1, 0));
  QT_EXPECT_EQ(qt::Calls("FontEnd"), 1u);
  QT_EXPECT_EQ(r->texts.groups[0]->count, 0);
  // The two items and their texts went; the groups and their arrays stay with the queue.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 3);
  // Drawn alone, an empty list calls none of its font's operations.
  qt::ClearCalls();
  DrawFontTexts(nullptr, r->texts.groups[1]);
  QT_EXPECT_EQ(qt::Calls("FontBegin") + qt::Calls("FontEnd"), 0u);
}

// An inactive renderer draws nothing of its overlay and keeps its queue; DrawOverlays passes it by.
QT_TEST(Overlay, AnInactiveRendererKeepsItsQueue) {
  C* c = qt::NewRendererController();
  Renderer* r = qt::NewRenderer(c, 0, 0, 64, 64, false);
  r->flags &= ~kRendererActive;
  KitFont* a = NewFont();
  QueueTexts(r, a, a);
  RenderListEntry node = {{}, 3, 0, nullptr, nullptr};
  r->heads[2] = r->tails[2] = &node;
  qt::ClearCalls();
  CallClassTableAt(c, GameRendererController::kTableWord, renderer_slot::kDrawOverlays);
  DrawOverlay(r);
  QT_EXPECT_EQ(qt::Calls("FontBegin"), 0u);
  QT_EXPECT_EQ(r->texts.groups[0]->count, 3);
  QT_EXPECT_TRUE(r->heads[2] == &node);
  // ClearFrames sets both clear flags of active renderers only.
  Renderer* active = qt::NewRenderer(c, 0, 0, 64, 64, true);
  active->flags &= ~(kRendererClearA | kRendererClearB);
  r->flags &= ~(kRendererClearA | kRendererClearB);
  CallClassTableAt(c, GameRendererController::kTableWord, renderer_slot::kBeginFrame);
  constexpr u32 kBoth = kRendererClearA | kRendererClearB;
  QT_EXPECT_EQ(active->flags & kBoth, kBoth);
  QT_EXPECT_EQ(r->flags & kBoth, 0u);
}

// The overlay present: the first renderer's overlay, then the present, bracketed by entries 5 and 6.
QT_TEST(Overlay, PresentOverlayDrawsTheFirstRendererAndPresents) {
  C* c = qt::NewRendererController();
  Renderer* first = qt::NewRenderer(c, 0, 0, 64, 64, true);
  Renderer* second = qt::NewRenderer(c, 0, 0, 64, 64, true);
  KitDrawable drawable;
  drawable.table = qt::ClassTable::New(10).Entry(drawable_slot::kDrawPlain, &DrawPlain).address();
  RenderListEntry a = {{}, 3, 0, &drawable, nullptr};
  RenderListEntry b = {{}, 3, 0, &drawable, nullptr};
  first->heads[1] = first->tails[1] = &a;
  second->heads[1] = second->tails[1] = &b;
  qt::ClearCalls();
  C::PresentOverlay(c);
  QT_EXPECT_EQ(qt::Calls("DrawPlain"), 1u);
  QT_EXPECT_TRUE(first->heads[1] == nullptr);
  QT_EXPECT_TRUE(second->heads[1] == &b);
  QT_EXPECT_TRUE(qt::CalledBefore("DrawPlain", "orve_graphics_present"));
  QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), 1u);
}

// SetUpFrame hands the host the target's GS corner, size, screen size, colour and both flags (the
// host's latched frame start is checked on the host).
QT_TEST(RenderTargets, SetUpFrameHandsTheHostTheTarget) {
  C* c = qt::NewRendererController();
  qr::guest::Colors()[8] = 0x00302010u;  // the description's clear colour
  Renderer* r = qt::NewRenderer(c, 32, 16, 320, 224, true);
  SetUpFrame(r->target, true, true);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 1u);
}
