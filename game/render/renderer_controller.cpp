/*
 * Runs the frame for a pool of renderers: it walks the pool to draw scenes and overlays, then ends
 * the scene and presents through the host. Operations that build on others call them through the
 * controller's class table, so the table in place decides what runs. Normal, held and movie
 * presents share one sequence of present, wait, submit buckets and finish, and each flips the
 * global frame parity once. The movie controller's state switches off screen effects and adds a
 * picture call to the movie present.
 */
#include "game/render/renderer_controller.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/graphics/frame_services.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/frame_memory.h"
#include "game/render/frames.h"
#include "game/render/render_target.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/sound/movie_controller.h"

namespace {

// Dispatches through the table word instead of calling the method directly, so an entry supplied
// by another table is honoured.
template <typename Slot, typename... A>
void CallOwn(GameRendererController* c, Slot slot, A... args) {
  CallClassTableAt(c, GameRendererController::kTableWord, slot, args...);
}

// NaN needs its own test because it fails both range comparisons and would pass through unchanged.
// Otherwise 1.5 becomes 1, -2 becomes -1 and 0.25 stays.
f32 ClampOffset(f32 v) {
  if (!(v == v)) return 0.0f;
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

void StoreOffset(GameRendererController* c, const Vector2* offset) {
  c->offset_x = ClampOffset(offset->x);
  c->offset_y = ClampOffset(offset->y);
}

// Only the lowest bit flips, so a parity of 0 or 1 stays within those values.
void ToggleParity() { qr::guest::FrameParity() = static_cast<u8>(qr::guest::FrameParity() ^ 1); }

// The order matters: the buckets are submitted only after the wait for the sent data, and parity
// changes only once the frame is finished. Without the tag the host gets null, but the other steps
// still run.
void Present(bool with_tag) {
  Platform::Graphics::Present(with_tag ? qr::guest::MainGifDmaTag() : nullptr);
  Platform::Graphics::WaitSent();
  Platform::Graphics::SubmitBuckets(false);
  Platform::Graphics::FinishFrame();
  ToggleParity();
}

bool Active(const Renderer* r) { return (r->flags & kRendererActive) != 0; }

}  // namespace

GameRendererController* TheRendererController() {
  return GuestPointer<GameRendererController>(qr::guest::GameRendererController());
}

void* TheMovieController() { return GuestPointer<void>(qr::guest::GameMovieController()); }

// The mask drops the bits above the state: 0x12000 shifts to 0x12 and masks to 2, so it counts as
// playing. No controller means no movie.
bool MoviePlaying() {
  const u32* movie = static_cast<const u32*>(TheMovieController());
  return movie != nullptr && ((*movie >> 12) & 0xF) == 2;
}

u32 GameRendererController::None2(GameRendererController*) { return 0; }
void GameRendererController::Nothing(GameRendererController*) {}

// Inactive renderers keep the clear flags they had.
void GameRendererController::ClearFrames(GameRendererController* c) {
  CallOwn(c, renderer_slot::kBeforeDraw);
  ForEachRenderer(&c->pool, [](Renderer* r) {
    if (Active(r)) r->flags |= kRendererClearA | kRendererClearB;
  });
  CallOwn(c, renderer_slot::kAfterDraw);
}

void GameRendererController::StepAnimations(GameRendererController*, const TimeClock* clocks) {
  Platform::Graphics::StepAnimations(clocks);
}

// The result is a running total, not this call's count: a counter at 3 with two matching renderers
// returns 5.
u32 GameRendererController::CountCameraRenderers(GameRendererController* c) {
  ForEachRenderer(&c->pool, [](Renderer* r) {
    if (Active(r) && ViewCamera(r->view) != nullptr) ++qr::guest::CameraRendererCount();
  });
  return qr::guest::CameraRendererCount();
}

// Unlike DrawOverlays, this hands over inactive renderers as well.
void GameRendererController::DrawScenes(GameRendererController* c) {
  ForEachRenderer(&c->pool, [](Renderer* r) { DrawRendererScene(r); });
}

void GameRendererController::DrawOverlays(GameRendererController* c) {
  ForEachRenderer(&c->pool, [](Renderer* r) {
    if (Active(r)) DrawOverlay(r);
  });
}

void GameRendererController::EndScene(GameRendererController*, bool with_effects) {
  Platform::Graphics::FinishScene(with_effects && !MoviePlaying());
}

void GameRendererController::FinishSceneWithEffects(GameRendererController* c) {
  CallOwn(c, renderer_slot::kEndScene, true);
}

// The host receives the clamped pair, not the caller's values. The cast relies on offset_x and
// offset_y lying next to each other like a Vector2.
void GameRendererController::MoveScreen(GameRendererController* c, const Vector2* offset) {
  StoreOffset(c, offset);
  Platform::Graphics::MoveDisplay(reinterpret_cast<const Vector2*>(&c->offset_x));
}
QR_RETAIL_PORT(0x001A06D0, GameRendererController::MoveScreen);

// The base version only remembers the offset; the display does not move.
void GameRendererController::BaseSetScreenOffset(GameRendererController* c, const Vector2* offset) {
  StoreOffset(c, offset);
}

void GameRendererController::PresentFrame(GameRendererController*) { Present(true); }

void GameRendererController::PresentFrameUnlessHeld(GameRendererController*, bool held) {
  Present(!held);
}

// Differs from Present in its interrupt present call and in passing true to SubmitBuckets. The
// movie's picture is queued after the buckets and before the frame finishes; the playing test also
// guarantees that the controller is not null.
void PresentMovieFrame() {
  Platform::Graphics::PresentFromInterrupt(qr::guest::MainGifDmaTag());
  Platform::Graphics::WaitSent();
  Platform::Graphics::SubmitBuckets(true);
  if (MoviePlaying()) {
    CallClassTableAt(TheMovieController(), GameMovieController::kTableWord,
                     movie_slot::kQueuePicture);
  }
  Platform::Graphics::FinishFrame();
  ToggleParity();
}

// Draws the overlay of the pool's first renderer only, and presents even when the pool is empty.
// DrawOverlay does its own active check.
void GameRendererController::PresentOverlay(GameRendererController* c) {
  CallOwn(c, renderer_slot::kBeforeDraw);
  if (Renderer** first = RendererPoolFirst(&c->pool)) DrawOverlay(*first);
  CallOwn(c, renderer_slot::kPresentFrame);
  CallOwn(c, renderer_slot::kAfterDraw);
}

Renderer* GameRendererController::MakeRenderer(GameRendererController* c,
                                               const RenderTargetDescription* target) {
  auto* r = QR_NEW(Renderer, "GameRendererController::MakeRenderer");
  if (r == nullptr) return nullptr;
  Renderer::Construct(r, c, target);
  // A renderer without its target, or one the pool cannot take, is not made at all.
  if (r->target == nullptr || RendererPoolAdd(&c->pool, &r) < 0) {
    // Works for both failures, since FreeRenderer skips a null target. The renderer never entered
    // the pool, so nothing there still points to it.
    FreeRenderer(r);
    return nullptr;
  }
  return r;
}

// Leaves both screen offsets unwritten; they hold no usable value until an offset is stored.
void GameRendererController::ConstructBase(GameRendererController* c) {
  c->table = qr::guest::kGameRendererControllerBaseMethods;
  RendererPoolConstruct(&c->pool);
}

// Teardown steps down through the tables: this one first, then the base's, so calls made while the
// renderers are being freed reach base entries.
void GameRendererController::Destroy(GameRendererController* c, u32 flags) {
  c->table = qr::guest::kGameRendererControllerMethods;
  BaseDestroy(c, flags);
}

void GameRendererController::BaseDestroy(GameRendererController* c, u32 flags) {
  c->table = qr::guest::kGameRendererControllerBaseMethods;
  // The renderers go before the pool because the walk reads the pool's own storage.
  ForEachRenderer(&c->pool, [](Renderer* r) { FreeRenderer(r); });
  RendererPoolDestroy(&c->pool, 2);
  if ((flags & 1) != 0) MemoryDeallocate2_(c);
}

// Presents a frame without drawing any scene or overlay. The main renderer's target starts it with
// both clear flags off; without that renderer or target the start is skipped, but the scene still
// ends, without effects, and the present still runs with its tag.
void RenderEmptyFrame() {
  GameRendererController* c = TheRendererController();
  if (c == nullptr) return;
  const Renderer* main = GuestPointer<const Renderer>(qr::guest::MainRenderer());
  if (main != nullptr && main->target != nullptr) SetUpFrame(main->target, false, false);
  CallOwn(c, renderer_slot::kEndScene, false);
  CallOwn(c, renderer_slot::kPresentFrameUnlessHeld, false);
}

namespace {

using C = GameRendererController;

// A slot's number is its byte offset, eight per entry, so kBeginFrame at 24 is entry 3. Each
// method must match the signature its slot declares, since callers pass arguments by that
// signature.
const ClassTableSlot kControllerSlots[] = {
    QR_SLOT_METHOD(renderer_slot::kDestroy, 0, &C::Destroy),
    QR_SLOT_METHOD(renderer_slot::kNone2, 0, &C::None2),
    QR_SLOT_METHOD(renderer_slot::kBeginFrame, 0, &C::ClearFrames),
    QR_SLOT_METHOD(renderer_slot::kStepAnimations, 0, &C::StepAnimations),
    QR_SLOT_METHOD(renderer_slot::kBeforeDraw, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kAfterDraw, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kCountCameraRenderers, 0, &C::CountCameraRenderers),
    QR_SLOT_METHOD(renderer_slot::kDrawScenes, 0, &C::DrawScenes),
    QR_SLOT_METHOD(renderer_slot::kDrawOverlays, 0, &C::DrawOverlays),
    QR_SLOT_METHOD(renderer_slot::kEndScene, 0, &C::EndScene),
    QR_SLOT_METHOD(renderer_slot::kFinishSceneWithEffects, 0, &C::FinishSceneWithEffects),
    QR_SLOT_METHOD(renderer_slot::kMoveScreen, 0, &C::MoveScreen),
    QR_SLOT_METHOD(renderer_slot::kPresentFrame, 0, &C::PresentFrame),
    QR_SLOT_METHOD(renderer_slot::kPresentFrameUnlessHeld, 0, &C::PresentFrameUnlessHeld),
    QR_SLOT_METHOD(renderer_slot::kNothing15, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kNothing16, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kNothing17, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kMakeRenderer, 0, &C::MakeRenderer),
    QR_SLOT_METHOD(renderer_slot::kNothing19, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kNothing20, 0, &C::Nothing),
    QR_SLOT_METHOD(renderer_slot::kNothing21, 0, &C::Nothing),
};
QR_CLASS_TABLE(GameRendererController, qr::guest::kGameRendererControllerMethods, kControllerSlots);

// The base class's entries 10 and 14 do nothing and take no flag (the final class's EndScene and
// PresentFrameUnlessHeld take one): unchecked.
const ClassTableSlot kBaseSlots[] = {
    QR_SLOT_METHOD(renderer_slot::kDestroy, 0, &C::BaseDestroy),
    {renderer_slot::kEndScene, 0, QR_CLASS_METHOD(&C::Nothing)},
    QR_SLOT_METHOD(renderer_slot::kMoveScreen, 0, &C::BaseSetScreenOffset),
    {renderer_slot::kPresentFrameUnlessHeld, 0, QR_CLASS_METHOD(&C::Nothing)},
};
// In force after ConstructBase and again during BaseDestroy; in those spans ending the scene does
// nothing and moving the screen only stores the offset.
QR_CLASS_TABLE(GameRendererControllerBase, qr::guest::kGameRendererControllerBaseMethods,
               kBaseSlots);

}  // namespace
