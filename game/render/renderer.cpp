/*
 * Builds, draws and frees a renderer's 2D overlay and owns its copy of the render target. Shapes
 * are drawn before texts, and the queues are emptied once drawn, so callers must queue again for
 * the next frame.
 */
#include "game/render/renderer.h"

#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/render/render_target.h"
#include "game/text2d/colours.h"

namespace {

inline constexpr u32 kRendererColour = 15;

// Layers go in ascending order, so layer 5 is drawn after layer 0. A chain is freed only after its
// walk has ended, and its tail is cleared with its head so that no later append can link onto a
// freed entry.
void DrawShapeLayers(Renderer* r) {
  for (u32 layer = 0; layer < kShapeLayers; ++layer) {
    for (RenderListEntry* node = r->heads[layer]; node != nullptr; node = node->next)
      DispatchRenderListEntry(node);
    if (r->heads[layer] != nullptr) DeleteRenderListChain(r->heads[layer], 3);
    r->heads[layer] = nullptr;
    r->tails[layer] = nullptr;
  }
}

}  // namespace

Renderer* Renderer::Construct(Renderer* r, GameRendererController* owner,
                              const RenderTargetDescription* target) {
  r->view = nullptr;
  r->target = nullptr;
  r->owner = owner;
  GetColor(&r->colour, kRendererColour);
  TextQueueConstruct(&r->texts);
  r->font = 0;
  r->text_scale_x = 1.0f;
  r->text_scale_y = 1.0f;
  r->text_flags = 17;
  r->flags = kRendererMadeFlags;
  // If this allocation fails the target stays 0, which MakeRenderer takes as failure.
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

void DrawFontTexts(void*, TextGroup* list) {
  if (list->count <= 0) return;
  void* font = GuestPointer<void>(static_cast<u32>(list->id));
  CallClassTableAt(font, kFontTableWord, kFontBegin);
  // One scratch block serves the whole list, from the first item to the font's end call; only its
  // first and last words are initialised.
  u32 scratch[kFontScratchBytes / 4];
  scratch[0] = 0;
  scratch[kFontScratchBytes / 4 - 1] = 0;
  for (s32 i = 0; i < list->count; ++i) {
    if (list->items[i] == nullptr) continue;
    CallClassTableAt(font, kFontTableWord, kFontDrawItem, list->items[i], scratch);
  }
  CallClassTableAt(font, kFontTableWord, kFontEnd, scratch);
}

void DrawOverlay(Renderer* r) {
  // An inactive renderer returns before anything is freed, so its queued shapes and texts stay
  // until it is active.
  if ((r->flags & kRendererActive) == 0) return;
  DrawShapeLayers(r);
  for (s32 i = 0; i < r->texts.count; ++i) DrawFontTexts(nullptr, r->texts.groups[i]);
  for (s32 i = 0; i < r->texts.count; ++i) TextGroupClear(r->texts.groups[i]);
}
