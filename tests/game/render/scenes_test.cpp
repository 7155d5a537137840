// A renderer's scene: the order of its calls with a camera in a chunk, the sky in place of the
// frame start, the movie's picture, the plain cleared frame without a view, camera, chunk or lens,
// and the aspect the frustum is given.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/platform/platform.h"
#include "game/render/render_view.h"
#include "game/render/shadows.h"
#include "game/camera/camera_tuning.h"
#include "game/sound/movie_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

struct KitMovie {
  u32 state;
  u32 words[5];
  u32 table;
};

void MovieDraw(KitMovie* movie) { qt::NeighbourCall("MovieDraw", 0, movie); }

constexpr u32 kDisplayAspectRow = 0, kAspect21x9 = 4;

struct Scene : qt::KitCameraView {
  Renderer* renderer;
  ChunkData* chunk;
};

// The main renderer with a view whose camera stands in a chunk, its lens at 60 degrees, 0.5 to 500.
Scene NewScene() {
  ChunkData* chunk = qt::NewTestChunk();
  Scene s{qt::NewCameraView(chunk, 1.0f, 2.0f, 3.0f, 10923, 0.5f, 500.0f), nullptr, chunk};
  s.renderer = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  s.renderer->view = s.view;
  return s;
}

u32* ChunkWord(ChunkData* chunk, u32 offset) {
  return reinterpret_cast<u32*>(reinterpret_cast<u8*>(chunk) + offset);
}

// Whether the world's view planes are the frustum's for the scene's lens at that aspect.
bool PlanesForAspect(u32 aspect_bits) {
  const s32 angle = 10923;
  Vector4 planes[6];
  ViewFrustumPlanes(0.5f, 500.0f, __builtin_bit_cast(f32, aspect_bits), 1.0f, planes, &angle);
  return memcmp(planes, qr::guest::ViewPlanes(), sizeof(planes)) == 0;
}

}  // namespace

// With a camera in a chunk: the frustum, the frame start, the scenery, the shadows, the overlay;
// the current target and view are published and the frustum's matrix is copied into the chunk.
QT_TEST(Scenes, TheOrderWithACameraAndAChunk) {
  Scene s = NewScene();
  auto* shadows = static_cast<ChunkShadows*>(MemoryAllocate(sizeof(ChunkShadows)));
  s.chunk->world_objects[3] = GuestAddress(ChunkShadows::Construct(shadows, 1));
  qr::guest::LightGathering() = 1;
  qt::ClearCalls();
  DrawRendererScene(s.renderer);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);
  QT_EXPECT_TRUE(PlanesForAspect(0x3FAAAAABu));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_resources_changed", "orve_graphics_start_frame"));
  // The scene's culling view is the render view's, the shadow pass follows it.
  QT_ASSERT_EQ(qt::Calls("orve_graphics_load_culling_view"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_culling_view", 0, 1),
               u64{GuestAddress(&s.view->world_to_screen)});
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_start_frame", "orve_graphics_load_culling_view"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_load_culling_view", "orve_graphics_begin_shadows"));
  QT_EXPECT_EQ(qt::Calls("orve_graphics_end_shadows"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_draw_sky"), 0u);
  QT_EXPECT_EQ(qr::guest::CurrentRenderView(), GuestAddress(s.view));
  QT_EXPECT_EQ(qr::guest::CurrentRenderTarget(), GuestAddress(s.renderer->target));
  QT_EXPECT_EQ(qr::guest::LightGathering(), 0);
  // The frustum leaves its identity matrix; the chunk keeps a copy.
  const f32* copy = reinterpret_cast<const f32*>(ChunkWord(s.chunk, 144));
  QT_EXPECT_EQ(copy[0], 1.0f);
  QT_EXPECT_EQ(copy[5], 1.0f);
  QT_EXPECT_EQ(copy[1], 0.0f);
}

// A chunk with a sky draws the sky for the view instead of the renderer's frame start.
QT_TEST(Scenes, ASkySkipsTheFrameStart) {
  Scene s = NewScene();
  u32 sky[4] = {};
  *ChunkWord(s.chunk, 468) = GuestAddress(sky);
  qt::ClearCalls();
  DrawRendererScene(s.renderer);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 0u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_draw_sky"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_draw_sky", 0, 0), u64{GuestAddress(sky)});
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_draw_sky", 0, 1), u64{GuestAddress(s.view)});
  // The sky's block: the latched 16 bytes of the camera's place.
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_draw_sky", 0, 2), u64{GuestAddress(s.camera->place) + 64});
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_draw_sky", "orve_graphics_load_culling_view"));
}

// While a movie plays every renderer's scene is its frame start with the first clear flag only,
// the movie's picture and the overlay (the host's latched frame start is checked on the host).
QT_TEST(Scenes, AMovieReplacesTheScene) {
  NewScene();
  auto* m = static_cast<KitMovie*>(MemoryAllocate(sizeof(KitMovie)));
  m->state = 2u << 12;
  m->table = qt::ClassTable::New(8).Entry(movie_slot::kDraw, &MovieDraw).address();
  qr::guest::GameMovieController() = GuestAddress(m);
  qt::ClearCalls();
  CallClassTableAt(TheRendererController(), GameRendererController::kTableWord,
                   renderer_slot::kDrawScenes);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 1u);
  QT_EXPECT_EQ(qt::Calls("MovieDraw"), 1u);
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_start_frame", "MovieDraw"));
  QT_EXPECT_EQ(qt::Calls("orve_graphics_load_culling_view") + qt::Calls("orve_gfx2_resources_changed"), 0u);
}

// No view, no camera, no chunk or a camera without a lens: a plain frame start with the renderer's
// clear flags, and nothing of the world.
QT_TEST(Scenes, WithoutACameraAPlainClearedFrame) {
  const struct {
    const char* label;
    u32 remove;  // 0 view, 1 camera reference, 2 camera instance, 3 chunk, 4 lens
  } cases[] = {{"no view", 0}, {"no reference", 1}, {"empty reference", 2}, {"no chunk", 3},
               {"no lens", 4}};
  for (const auto& c : cases) {
    Scene s = NewScene();
    if (c.remove == 0) s.renderer->view = nullptr;
    if (c.remove == 1) s.view->camera = nullptr;
    if (c.remove == 2) *s.holder = nullptr;
    if (c.remove == 3) s.camera->chunk = nullptr;
    if (c.remove == 4) s.camera->nodes.nodes[kCameraLensClass] = nullptr;
    s.renderer->flags = kRendererActive | kRendererClearB;
    qt::ClearCalls();
    DrawRendererScene(s.renderer);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 1u);
    const char* world[] = {"orve_gfx2_resources_changed", "orve_graphics_load_culling_view"};
    for (const char* call : world) QT_EXPECT_EQ(qt::Calls(call), 0u);
    QT_EXPECT_EQ(qr::guest::CurrentRenderView(), 0u);
  }
}

// The frustum's aspect: 4:3 without the widescreen flag whatever the host says, 16:9 with it and a
// host aspect of 0, the host's aspect when it gives one.
QT_TEST(Scenes, TheAspectOfTheFrustum) {
  const struct {
    u8 flag;
    bool host_wide;
    u32 bits;
  } cases[] = {{0, false, 0x3FAAAAABu}, {0, true, 0x3FAAAAABu}, {1, false, 0x3FE38E39u},
               {1, true, 0x40155555u}};
  for (const auto& c : cases) {
    Scene s = NewScene();
    qr::guest::WidescreenOn() = c.flag;
    Platform::Graphics::SetDisplaySetting(kDisplayAspectRow, c.host_wide ? kAspect21x9 : 0);
    qt::ClearCalls();
    DrawRendererScene(s.renderer);
    QT_EXPECT_TRUE(PlanesForAspect(c.bits));
    QT_EXPECT_BITS(CurrentAspect(), c.bits);
  }
}

// Every call adds the active renderers whose view holds a live camera to the counter, which is
// never reset.
QT_TEST(Scenes, CountingCameraRenderers) {
  Scene s = NewScene();
  GameRendererController* c = TheRendererController();
  Renderer* inactive = qt::NewRenderer(c, 0, 0, 64, 64, false);
  inactive->flags &= ~kRendererActive;
  inactive->view = s.view;
  Renderer* viewless = qt::NewRenderer(c, 0, 0, 64, 64, true);
  viewless->view = nullptr;
  qr::guest::CameraRendererCount() = 5;
  QT_EXPECT_EQ(GameRendererController::CountCameraRenderers(c), 6u);
  QT_EXPECT_EQ(GameRendererController::CountCameraRenderers(c), 7u);
  *s.holder = nullptr;
  QT_EXPECT_EQ(GameRendererController::CountCameraRenderers(c), 7u);
}
