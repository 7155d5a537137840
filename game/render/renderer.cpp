#include "game/render/renderer.h"

#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/hud/colours.h"
#include "game/render/render_target.h"

namespace {

inline constexpr u32 kRendererColour = 15;

// Entries of a drawable's class table, by the shape node's bits 0 and 1.
inline constexpr u32 kDrawPlain = 40, kDrawWithArgument = 48, kDrawWithNode = 56;
inline constexpr u32 kDrawWithBoth = 64;

void DrawShape(QueuedShape* node) {
  void* d = node->drawable;
  constexpr u32 kWord = kDrawableTableWord;
  switch (node->flags & 3) {
    case 3: CallClassTableAt<void>(d, kWord, kDrawPlain); break;
    case 1: CallClassTableAt<void>(d, kWord, kDrawWithArgument, node->argument); break;
    case 2: CallClassTableAt<void>(d, kWord, kDrawWithNode, node); break;
    default: CallClassTableAt<void>(d, kWord, kDrawWithBoth, node, node->argument); break;
  }
}

void DrawShapeLayers(Renderer* r) {
  for (u32 layer = 0; layer < kShapeLayers; ++layer) {
    for (QueuedShape* node = r->heads[layer]; node != nullptr; node = node->next) DrawShape(node);
    if (r->heads[layer] != nullptr) QueuedShapeDestroy(r->heads[layer], 3);
    r->heads[layer] = nullptr;
    r->tails[layer] = nullptr;
  }
}

void FreeTextItems(FontTextList* list) {
  for (u32 i = 0; i < list->count; ++i) {
    TextItem* item = list->items[i];
    if (item == nullptr) continue;
    StringDelete(&item->text);
    MemoryDeallocate2_(item);
  }
  list->count = 0;
}

}  // namespace

Renderer* Renderer::Construct(Renderer* r, GameRendererController* owner,
                              const RenderTargetDescription* target) {
  r->view = nullptr;
  r->target = nullptr;
  r->owner = owner;
  GetColor(&r->colour, kRendererColour);
  TextQueueConstruct(&r->texts);
  r->value_40 = 0.0f;
  r->value_44 = 1.0f;
  r->value_48 = 1.0f;
  r->value_52 = 17;
  r->flags = kRendererMadeFlags;
  auto* own = QR_NEW(RenderTargetDescription, "Renderer::Construct");
  if (own != nullptr) RenderTargetDescription::Copy(own, target);
  for (u32 i = 0; i < kShapeLayers; ++i) r->heads[i] = r->tails[i] = nullptr;
  r->target = own;
  return r;
}

void FreeRenderer(Renderer* r) {
  if (r->target != nullptr) RenderTargetDescription::Destroy(r->target, 1);
  TextQueueDestroy(&r->texts, 2);
  MemoryDeallocate2_(r);
}

void DrawFontTexts(void*, FontTextList* list) {
  if (list->count == 0) return;
  void* font = list->font;
  CallClassTableAt<void>(font, kFontTableWord, kFontBegin);
  u32 scratch[kFontScratchBytes / 4];
  scratch[0] = 0;
  scratch[kFontScratchBytes / 4 - 1] = 0;
  for (u32 i = 0; i < list->count; ++i) {
    if (list->items[i] == nullptr) continue;
    CallClassTableAt<void>(font, kFontTableWord, kFontDrawItem, list->items[i], scratch);
  }
  CallClassTableAt<void>(font, kFontTableWord, kFontEnd, scratch);
}

void DrawOverlay(Renderer* r) {
  if ((r->flags & kRendererActive) == 0) return;
  DrawShapeLayers(r);
  for (u32 i = 0; i < r->texts.count; ++i) DrawFontTexts(nullptr, &r->texts.lists[i]);
  for (u32 i = 0; i < r->texts.count; ++i) FreeTextItems(&r->texts.lists[i]);
}
