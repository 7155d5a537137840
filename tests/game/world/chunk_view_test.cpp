// Chunk views: their defaults with and without a render view, the classification of the host's
// clip-box outcodes (unreadable inputs cross), the result calls' fields, and the linked view.
#include "game/guest_map.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_view.h"
#include "tests/game/world/world_shapes.h"

namespace {

// The culling unit's answer for the next result call (what the host gives depends on its loaded
// view; these tests fix the three words).
void NextCull(u32 outside, u32 crossing, u32 detail) {
  // The fake goes in before its answer is set; each later NextCull call replaces the answer for
  // the result call that follows it.
  qt::Fake("orve_graphics_cull_result");
  // The word order matters, because outside wins over crossing: in these tests {1, 1} gives 0, {0,
  // 1} gives 2 and {0, 0} gives 1.
  const u32 record[3] = {outside, crossing, detail};
  qt::AnswerWith("orve_graphics_cull_result", 0, 0, record, sizeof(record));
}

// Compares bytes, not values, so an element of -0.0 would fail although it equals 0.0.
bool IsIdentity(const Matrix4x4& m) {
  const Matrix4x4 id = wt::Identity();
  return memcmp(&m, &id, sizeof(m)) == 0;
}

}  // namespace

QT_TEST(ChunkView, DefaultsWithoutARenderView) {
  ChunkView view;
  // The fill makes a field that construction leaves unset show up as 0xCD bytes instead of passing
  // as a zero default.
  memset(&view, 0xCD, sizeof(view));
  ChunkViewConstructFor(&view, nullptr);
  QT_EXPECT_EQ(view.table, qr::guest::kChunkViewMethods);
  QT_EXPECT_EQ(view.scales_a[0], 0.2f);
  QT_EXPECT_EQ(view.scales_a[1], 0.2f);
  QT_EXPECT_EQ(view.scales_b[0], 1.0f);
  QT_EXPECT_EQ(view.scales_b[1], 1.0f);
  QT_EXPECT_TRUE(IsIdentity(view.view));
  QT_EXPECT_EQ(view.result, 0);
  QT_EXPECT_EQ(view.result_copy, 0);
  QT_EXPECT_EQ(view.detail, 0u);
  // Compares 16 bytes, so the origin has to match the first four floats of the default box.
  QT_EXPECT_EQ(memcmp(&view.origin, qr::guest::DefaultBbox(), 16), 0);
  QT_EXPECT_EQ(ChunkViewIsLinked(&view), 0u);
  const Matrix4x4 m = wt::Translation(1, 2, 3);
  // An unlinked view hands back the caller's own pointer instead of a copy, so the result lives no
  // longer than the matrix passed in.
  QT_EXPECT_TRUE(ChunkViewChunkMatrix(&view, &m) == &m);
}

// ChunkViewConstruct takes no render view and finds it through the main renderer's global, so the
// renderer, its view and the global must all be set before the call. The values differ from the
// defaults (0.25 against 0.2, 2 against 1), which shows that they were read from the render view.
QT_TEST(ChunkView, BoundToTheRenderersView) {
  auto* rv = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  memset(rv, 0, sizeof(RenderView));
  // A translation keeps x, y and z in m[12] to m[14], so the copied view matrix has 5 in m[13].
  rv->world_to_clip = wt::Translation(4, 5, 6);
  rv->inverse_scales[0] = 0.5f;
  rv->inverse_scales[1] = 0.25f;
  rv->ones[0] = rv->ones[1] = 2.0f;
  auto* renderer = static_cast<Renderer*>(MemoryAllocate(sizeof(Renderer)));
  memset(renderer, 0, sizeof(Renderer));
  renderer->view = rv;
  qr::guest::MainRenderer() = GuestAddress(renderer);
  ChunkView view;
  ChunkViewConstruct(&view);
  QT_EXPECT_TRUE(view.render_view == rv);
  QT_EXPECT_EQ(view.scales_a[1], 0.25f);
  QT_EXPECT_EQ(view.scales_b[0], 2.0f);
  QT_EXPECT_EQ(view.view.m[13], 5.0f);
  ChunkViewLoad(&view);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_load_culling_view"), 1u);
  // The host gets addresses, not values: the matrix and the eye are the chunk view's own fields,
  // while the screen matrix stays in the render view.
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_culling_view", 0, 0), GuestAddress(&view.view));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_culling_view", 0, 1),
               GuestAddress(&rv->world_to_screen));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_culling_view", 0, 2), GuestAddress(&view.eye));
}

QT_TEST(ChunkView, UnreadableClipInputsCross) {
  ChunkView view;
  ChunkViewConstructFor(&view, nullptr);
  // A box is two 16-byte vectors, so one that starts 16 bytes before the end of guest memory has
  // its second vector outside it.
  const auto* past_the_end = GuestPointer<BoundingBox>(qr::guest::kMemorySize - 16);
  QT_EXPECT_EQ(ViewTestBox(&view, past_the_end), 2);
  QT_EXPECT_EQ(view.result, 2);
  QT_EXPECT_EQ(view.result_copy, 2);
  const Matrix4x4 m = wt::Identity();
  // Both results still hold 2 from the first test; clearing them proves that the second call
  // writes its own answer.
  view.result = view.result_copy = 0;
  QT_EXPECT_EQ(ViewTestBoxAt(&view, past_the_end, &m), 2);
  QT_EXPECT_EQ(view.result_copy, 2);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_clip_box"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_clip_box_at"), 1u);
}

// Bits 6 to 11 (0xFC0) are the view planes and bits 0 to 5 (0x3F) the clip region. A view plane
// bit in `all` gives 0, as 0x040 does; a clip region bit in `any` gives 2, as 0x001 does; view
// plane bits in `any` alone still give 1. Low bits in `all` do not reject, so 0x3F in both words
// gives 2.
QT_TEST(ChunkView, OutcodesClassify) {
  struct Case {
    const char* label;
    u32 any, all;
    s32 want;
  };
  const Case cases[] = {{"inside", 0, 0, 1},
                        {"outside one view plane", 0xFC0, 0x040, 0},
                        {"outside the clip region only", 0x001, 0, 2},
                        {"unreadable", 0x3F, 0x3F, 2},
                        {"view planes crossed, none by all", 0x0C0, 0, 1}};
  for (const Case& c : cases) QT_EXPECT_EQ(ClassifyOutcodes(ClipOutcodes{c.any, c.all}), c.want);
}

QT_TEST(ChunkView, ResultCallsFillTheirFields) {
  ChunkView view;
  ChunkViewConstructFor(&view, nullptr);
  // 7 is not a result value (those are 0, 1 and 2), so finding it afterwards proves that the field
  // was not written.
  view.result_copy = 7;
  NextCull(0, 1, 33);
  QT_EXPECT_EQ(ChunkViewCellResult(&view), 2);
  QT_EXPECT_EQ(view.result, 2);
  QT_EXPECT_EQ(view.result_copy, 7);  // CellResult leaves the second copy
  QT_EXPECT_EQ(view.detail, 0u);      // and the detail value
  NextCull(0, 0, 44);
  QT_EXPECT_EQ(ChunkViewInstanceResult(&view), 1);
  QT_EXPECT_EQ(view.result, 1);
  QT_EXPECT_EQ(view.result_copy, 1);
  QT_EXPECT_EQ(view.detail, 44u);
  // Both words are set here to show that outside takes precedence; the detail value is still
  // stored for a rejected mesh.
  NextCull(1, 1, 55);
  QT_EXPECT_EQ(ChunkViewMeshResult(&view), 0);
  QT_EXPECT_EQ(view.result_copy, 0);
  QT_EXPECT_EQ(view.detail, 55u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_matrices"), 0u);  // no matrices for an outside mesh
  NextCull(0, 1, 66);
  QT_EXPECT_EQ(ChunkViewMeshResult(&view), 2);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_cull_matrices"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_matrices", 0, 0), GuestAddress(&view.clip));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_matrices", 0, 1), GuestAddress(&view.screen));
  NextCull(0, 0, 77);
  QT_EXPECT_EQ(ChunkViewMeshResult(&view), 1);
  // The second matrices call has index 1, and its first argument is null where the crossing mesh
  // passed the address of its clip matrix.
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_matrices", 1, 0), 0u);  // wholly in: no clip matrix
}

QT_TEST(ChunkView, LinkedViewTestsUnderTheLink) {
  LinkedChunkView view;
  const Matrix4x4 link = wt::Translation(10, 0, 0), second = wt::Identity();
  LinkedChunkView::Construct(&view, &link, &second);
  QT_EXPECT_EQ(view.base.table, qr::guest::kLinkedChunkViewMethods);
  QT_EXPECT_EQ(LinkedChunkView::IsLinked(&view), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_cull_load_link"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_load_link", 0, 0), GuestAddress(&link));
  // The view keeps its own copy of the link, and later box tests pass the address of that copy,
  // not the caller's matrix.
  QT_EXPECT_EQ(memcmp(&view.link, &link, sizeof(link)), 0);
  const BoundingBox box{wt::P(0, 0, 0), wt::P(1, 1, 1)};
  // The same ViewTestBox call reaches orve_graphics_clip_box for an unlinked view; through a
  // linked one it goes to the variant that takes a matrix.
  ViewTestBox(&view.base, &box);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_clip_box_at"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_clip_box_at", 0, 3), GuestAddress(&view.link));
  const Matrix4x4 m = wt::Translation(0, 3, 0);
  const Matrix4x4* product = LinkedChunkView::ChunkMatrix(&view, &m);
  // The product is written into the view's screen matrix and returned by address, so it is valid
  // only while the view exists and that field is not overwritten. The two translations add up to
  // (10, 3, 0).
  QT_EXPECT_TRUE(product == &view.base.screen);
  QT_EXPECT_EQ(product->m[12], 10.0f);
  QT_EXPECT_EQ(product->m[13], 3.0f);
  LinkedChunkView::Destroy(&view, 2);
  // Destroying the linked view puts the base method table back, so a call through the table
  // afterwards would get the unlinked methods.
  QT_EXPECT_EQ(view.base.table, qr::guest::kChunkViewMethods);
}

QT_TEST(ChunkView, PointsInViewUnderTheViewMatrix) {
  ChunkView view;
  ChunkViewConstructFor(&view, nullptr);
  // Without a render view the view matrix is the identity, so the coordinates are tested as they
  // stand: x = 0.5 is in and x = 1.5 is out.
  const Vector4 inside = wt::P(0.5f, -0.5f, 1.0f), outside = wt::P(1.5f, 0, 0);
  QT_EXPECT_EQ(ChunkViewTestPoint(&view, &inside), 1);
  QT_EXPECT_EQ(ChunkViewTestPoint(&view, &outside), 0);
  QT_EXPECT_EQ(view.result_copy, 0);
  LinkedChunkView linked;
  const Matrix4x4 link = wt::Translation(-1, 0, 0), second = wt::Identity();
  LinkedChunkView::Construct(&linked, &link, &second);
  QT_EXPECT_EQ(LinkedChunkView::TestPoint(&linked, &outside), 1);  // 1.5 - 1 lies inside
}

// The camera instance is the one the current render view's camera word holds; no renderer, no
// view, no camera word or an empty one answer none.
QT_TEST(ChunkView, CameraInstanceThroughTheRenderView) {
  auto* renderer = static_cast<Renderer*>(MemoryAllocate(sizeof(Renderer)));
  auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  auto* word = static_cast<InstanceContext**>(MemoryAllocate(sizeof(u32)));
  // The block is left unfilled because the test compares just its address.
  auto* camera = static_cast<InstanceContext*>(MemoryAllocate(16));
  memset(renderer, 0, sizeof(Renderer));
  memset(view, 0, sizeof(RenderView));
  struct Case {
    const char* label;
    bool renderer, view, word, instance;
  };
  // Each row adds one link to the chain from renderer to view to camera word to instance, so every
  // null is met with all the links before it valid.
  const Case cases[] = {{"no renderer", false, false, false, false},
                        {"no view", true, false, false, false},
                        {"no camera word", true, true, false, false},
                        {"no camera", true, true, true, false},
                        {"a camera", true, true, true, true}};
  for (const Case& k : cases) {
    // All the links are rewritten in each round, so no row depends on what the row before it left
    // behind.
    qr::guest::MainRenderer() = k.renderer ? GuestAddress(renderer) : 0;
    renderer->view = k.view ? view : nullptr;
    view->camera = k.word ? word : nullptr;
    *word = k.instance ? camera : nullptr;
    if (CameraInstance() != (k.instance ? camera : nullptr)) QT_FAIL(k.label);
  }
}
