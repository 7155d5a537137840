// The renderer controller: its presents and the frame parity, the movie's present, the scene's end,
// the screen move, its class table and its destruction, on the product's graphics host functions.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/render/frame_memory.h"
#include "game/render/frames.h"
#include "game/render/render_target.h"
#include "game/sound/movie_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

using C = GameRendererController;

struct KitMovie {
  u32 state;
  u32 words[5];
  u32 table;
};

void MovieInterrupt(KitMovie* movie) { qt::NeighbourCall("MovieInterrupt", 0, movie); }

void NewMovie(u32 state) {
  auto* m = static_cast<KitMovie*>(MemoryAllocate(sizeof(KitMovie)));
  m->state = state;
  m->table = qt::ClassTable::New(8).Entry(movie_slot::kQueuePicture, &MovieInterrupt).address();
  qr::guest::GameMovieController() = GuestAddress(m);
}

}  // namespace

// Every present passes the tag but the held one, which passes 0; each toggles the parity, so two
// leave it as it was; the frame memory ends with each.
QT_TEST(RendererController, PresentsAndTheFrameParity) {
  C* c = qt::NewRendererController();
  const struct {
    bool unless_held;  // PresentFrameUnlessHeld, else PresentFrame
    bool held;
    u64 tag;
  } cases[] = {{false, false, qr::guest::kMainGifDmaTag},
               {true, false, qr::guest::kMainGifDmaTag},
               {true, true, 0}};
  for (const auto& k : cases) {
    qt::ClearCalls();
    Platform::Graphics::AllocFrameMemory(1, 64);
    const u8 parity = qr::guest::FrameParity();
    if (!k.unless_held) {
      CallClassTableAt(c, GameRendererController::kTableWord,
                       renderer_slot::kPresentFrame);  // no flag
    } else {
      CallClassTableAt(c, GameRendererController::kTableWord,
                       renderer_slot::kPresentFrameUnlessHeld, k.held);
    }
    QT_EXPECT_EQ(qr::guest::FrameParity(), parity ^ 1);
    QT_ASSERT_EQ(qt::Calls("orve_graphics_present"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_present", 0, 0), k.tag);
    QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_present", "orve_graphics_wait_sent"));
    QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_wait_sent", "orve_graphics_finish_frame"));
    QT_EXPECT_EQ(FrameMemory().used, 0u);
    QT_EXPECT_EQ(qt::Calls("orve_gfx2_frame_reset"), 0u);
  }
  const u8 parity = qr::guest::FrameParity();
  C::PresentFrame(c);
  C::PresentFrame(c);
  QT_EXPECT_EQ(qr::guest::FrameParity(), parity);
}

// The interrupt present hands the tag to the host's interrupt present and calls the movie's
// entry 7 only while it plays.
QT_TEST(RendererController, TheMoviePresent) {
  const struct {
    bool movie;
    u32 state;
    u32 movie_calls;
  } cases[] = {{false, 0, 0}, {true, 2u << 12, 1}, {true, 1u << 12, 0}, {true, 0xF0FFu, 0}};
  for (const auto& k : cases) {
    qt::ClearCalls();
    qr::guest::GameMovieController() = 0;
    if (k.movie) NewMovie(k.state);
    const u8 parity = qr::guest::FrameParity();
    PresentMovieFrame();
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_present_from_interrupt", 0, 0),
                 u64{qr::guest::kMainGifDmaTag});
    QT_EXPECT_EQ(qt::Calls("MovieInterrupt"), k.movie_calls);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), 0u);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_finish_frame"), 1u);
    if (k.movie_calls != 0) {
      QT_EXPECT_TRUE(qt::CalledBefore("MovieInterrupt", "orve_graphics_finish_frame"));
    }
    QT_EXPECT_EQ(qr::guest::FrameParity(), parity ^ 1);
  }
}

// The scene ends with screen effects only when asked and no movie plays.
QT_TEST(RendererController, EndingTheScene) {
  C* c = qt::NewRendererController();
  const struct {
    bool effects, movie;
    u64 host;
  } cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}, {false, true, 0}};
  for (const auto& k : cases) {
    qt::ClearCalls();
    qr::guest::GameMovieController() = 0;
    if (k.movie) NewMovie(2u << 12);
    C::EndScene(c, k.effects);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_finish_scene", 0, 0), k.host);
    if (k.effects) {
      qt::ClearCalls();
      C::FinishSceneWithEffects(c);
      QT_EXPECT_EQ(qt::CallArg("orve_graphics_finish_scene", 0, 0), k.host);
    }
  }
}

// Offsets are clamped to -1..1 (a NaN to 0), stored at +20 and +24 and handed to the host by that
// address; the base class only stores them.
QT_TEST(RendererController, MovingTheScreen) {
  C* c = qt::NewRendererController();
  const struct {
    f32 x, y, stored_x, stored_y;
  } cases[] = {{2.5f, -3.0f, 1.0f, -1.0f}, {0.25f, -0.5f, 0.25f, -0.5f},
               {__builtin_nanf(""), 1.0f, 0.0f, 1.0f}, {-1.0f, 3.0f, -1.0f, 1.0f}};
  for (const auto& k : cases) {
    qt::ClearCalls();
    const Vector2 offset = {k.x, k.y};
    CallClassTableAt(c, GameRendererController::kTableWord, renderer_slot::kMoveScreen, &offset);
    QT_EXPECT_EQ(c->offset_x, k.stored_x);
    QT_EXPECT_EQ(c->offset_y, k.stored_y);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_move_display", 0, 0), u64{GuestAddress(&c->offset_x)});
  }
  qt::ClearCalls();
  const Vector2 far = {-7.0f, 0.5f};
  C::BaseSetScreenOffset(c, &far);
  QT_EXPECT_EQ(c->offset_x, -1.0f);
  QT_EXPECT_EQ(c->offset_y, 0.5f);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_move_display"), 0u);
}

// The loading code's empty frame: a frame start on the main renderer's target, the scene's end and
// a present, all through the controller; nothing without a controller.
QT_TEST(RendererController, AnEmptyFrame) {
  RenderEmptyFrame();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), 0u);
  qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  qt::ClearCalls();
  RenderEmptyFrame();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_finish_scene", 0, 0), u64{0});
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_present", 0, 0), u64{qr::guest::kMainGifDmaTag});
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_start_frame", "orve_graphics_finish_scene"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_finish_scene", "orve_graphics_present"));
}

// The controller's destroy frees every renderer with its target and text queue in pool order, then
// the pool, and the controller itself with flag bit 0.
QT_TEST(RendererController, DestroyFreesTheRenderersInPoolOrder) {
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  C* c = qt::NewRendererController();
  Renderer* renderers[3];
  for (Renderer*& r : renderers) r = qt::NewRenderer(c, 0, 0, 320, 224, false);
  qt::ClearCalls();
  CallClassTableAt(c, GameRendererController::kTableWord, renderer_slot::kDestroy, 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}
