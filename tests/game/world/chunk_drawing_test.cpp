// Chunk drawing: the camera's chunk and the chunks behind its links (depth 1, each once a frame,
// the link switch, draw kinds and the openings' tests, portal planes only for a wholly visible
// opening), the shadow pass, the chunk view set-up and the view frustum's plane sets.
#include "game/camera/camera_tuning.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/render/render_view.h"
#include "game/render/shadows.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_view.h"
#include "game/world/link_view_list.h"
#include "game/world/load_wall.h"
#include "game/world/scene_drawing.h"
#include "tests/game/world/scenery_fixture.h"
#include "tests/game/world/world_shapes.h"

namespace {

// The culling unit's answers for the next result calls, in order: 0 outside, 1 inside, 2 crossing.
void Culls(const s32* classes, u32 count) {
  qt::Fake("orve_graphics_cull_result");
  for (u32 i = 0; i < count; ++i) {
    const u32 record[3] = {classes[i] == 0 ? 1u : 0u, classes[i] == 2 ? 1u : 0u, 0};
    qt::AnswerWith("orve_graphics_cull_result", 0, 0, record, sizeof(record));
  }
}
template <u32 N>
void Culls(const s32 (&classes)[N]) {
  Culls(classes, N);
}

// A shown chunk with a scenery tree (a node without contents), never drawn yet.
ChunkData* TreeChunk() {
  ChunkData* chunk = st::NewChunk();
  chunk->scenery = GuestAddress(st::NewNode());
  chunk->flags = kChunkShown << kChunkStateShift;
  return chunk;
}

// A link from `from` to `to` of the draw kind, its far chunk known, identity matrices, with or
// without a wall (the unit square at z 5).
LinkView* Link(ChunkData* from, ChunkData* to, u32 kind, bool wall) {
  auto* link = static_cast<LinkView*>(MemoryAllocate(sizeof(LinkView)));
  memset(link, 0, sizeof(LinkView));
  link->flags = kind | kLinkViewFarChunkKnown;
  link->chunk = to;
  link->transform = wt::Identity();
  link->second_transform = wt::Translation(0, 0, 7);
  if (wall) {
    auto* w = static_cast<LoadWall*>(MemoryAllocate(sizeof(LoadWall)));
    const Vector4 corners[4] = {wt::P(0, 0, 5), wt::P(1, 0, 5), wt::P(1, 1, 5), wt::P(0, 1, 5)};
    BuildLoadWall(w, corners);
    link->load_wall = GuestAddress(w);
  }
  PushLinkView(link, &from->link_views);
  return link;
}

ObjectPlace* CameraPlace() {
  auto* place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
  memset(place, 0, sizeof(ObjectPlace));
  place->matrix = wt::Translation(0.5f, 0.5f, 0);
  return place;
}

u32 Planes(ChunkData* chunk) { return GuestAddress(chunk) + 16; }

// How often the chunk's planes were loaded (once each time it is drawn), of either kind.
u32 TimesDrawn(ChunkData* chunk) {
  u32 n = 0;
  const char* calls[] = {"orve_graphics_load_chunk_planes", "orve_graphics_load_portal_planes"};
  for (const char* call : calls) {
    for (u32 i = 0; i < qt::Calls(call); ++i) n += qt::CallArg(call, i, 0) == Planes(chunk) ? 1 : 0;
  }
  return n;
}

void StartFrame(u32 frame) {
  qr::guest::FrameCounter() = frame;
  qr::guest::LinkDrawSwitch() = 1;
}

bool Near(const Matrix4x4& a, const Matrix4x4& b) {
  for (u32 i = 0; i < 16; ++i) {
    const f32 d = a.m[i] - b.m[i];
    if (d > 1e-5f || d < -1e-5f) return false;
  }
  return true;
}

}  // namespace

QT_TEST(ChunkDrawing, AChunkWithoutATreeIsNotDrawnNorItsLinksFollowed) {
  ChunkData* camera = st::NewChunk();
  camera->flags = kChunkHasTree | kChunkDrawn;
  ChunkData* far = TreeChunk();
  Link(camera, far, 1, false);
  StartFrame(1);
  DrawScene(camera, CameraPlace(), nullptr);
  QT_EXPECT_EQ(camera->flags & kChunkHasTree, 0u);
  QT_EXPECT_EQ(camera->drawing_stamp, 0u);
  QT_EXPECT_EQ(TimesDrawn(far), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_load_culling_view"), 1u);
}

// The camera's chunk and the chunks linked to it, not the chunks linked to those; links of draw
// kind 1 and links without a wall are visible without a test.
QT_TEST(ChunkDrawing, DepthOneThroughUntestedLinks) {
  ChunkData* camera = TreeChunk();
  ChunkData* first = TreeChunk();
  ChunkData* second = TreeChunk();
  ChunkData* beyond = TreeChunk();
  LinkView* kind_one = Link(camera, first, 1, true);
  LinkView* no_wall = Link(camera, second, 3, false);
  Link(first, beyond, 1, false);
  StartFrame(9);
  const s32 answers[] = {1, 1, 1};  // the three trees' root cells
  Culls(answers);
  DrawScene(camera, CameraPlace(), nullptr);
  QT_EXPECT_EQ(TimesDrawn(camera), 1u);
  QT_EXPECT_EQ(TimesDrawn(first), 1u);
  QT_EXPECT_EQ(TimesDrawn(second), 1u);
  QT_EXPECT_EQ(TimesDrawn(beyond), 0u);
  QT_EXPECT_EQ(beyond->flags & 0xFFFFu, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), 3u);  // no opening was tested
  QT_EXPECT_EQ((kind_one->flags & kLinkVisibilityMask) >> kLinkVisibilityShift, 1u);
  QT_EXPECT_EQ((no_wall->flags & kLinkVisibilityMask) >> kLinkVisibilityShift, 1u);
  QT_EXPECT_EQ(first->drawing_stamp, 9u);
  QT_EXPECT_EQ(first->flags & 0xFFFFu, 9u);
  // The far chunk's placement through the link: its matrix into the camera chunk's is the link's
  // second matrix, and the linked view carries the link's two matrices.
  QT_EXPECT_TRUE(Near(ChunkMatrices(first)->to_camera_chunk, wt::Translation(0, 0, 7)));
  QT_ASSERT_EQ(qt::Calls("orve_graphics_cull_load_link"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_load_link", 0, 1), GuestAddress(&no_wall->transform));
}

QT_TEST(ChunkDrawing, TheSwitchByteOffDrawsOnlyTheCamerasChunk) {
  ChunkData* camera = TreeChunk();
  ChunkData* far = TreeChunk();
  Link(camera, far, 1, false);
  StartFrame(3);
  qr::guest::LinkDrawSwitch() = 0;
  const s32 answers[] = {1};
  Culls(answers);
  DrawScene(camera, CameraPlace(), nullptr);
  QT_EXPECT_EQ(TimesDrawn(camera), 1u);
  QT_EXPECT_EQ(TimesDrawn(far), 0u);
}

// Two links to one chunk: drawn once a frame, and again the next frame.
QT_TEST(ChunkDrawing, AChunkReachedTwiceIsDrawnOnceAFrame) {
  ChunkData* camera = TreeChunk();
  ChunkData* far = TreeChunk();
  Link(camera, far, 1, false);
  Link(camera, far, 1, false);
  for (u32 frame = 1; frame <= 2; ++frame) {
    StartFrame(frame);
    const s32 answers[] = {1, 1};
    Culls(answers);
    DrawScene(camera, CameraPlace(), nullptr);
    QT_EXPECT_EQ(TimesDrawn(far), frame);
    QT_EXPECT_EQ(TimesDrawn(camera), frame);
  }
  // The same frame once more draws nothing.
  DrawScene(camera, CameraPlace(), nullptr);
  QT_EXPECT_EQ(TimesDrawn(camera), 2u);
}

// An opening that is wholly in view narrows the far chunk to the portal; one crossing the view's
// edge draws it with its chunk planes; one outside does not draw it.
QT_TEST(ChunkDrawing, PortalPlanesOnlyForAWhollyVisibleOpening) {
  const struct {
    const char* label;
    s32 opening;  // the opening's test answer
    u32 portal, plain;
  } cases[] = {{"wholly in view", 1, 1, 0}, {"crossing", 2, 0, 1}, {"outside", 0, 0, 0}};
  for (const auto& c : cases) {
    ChunkData* camera = TreeChunk();
    ChunkData* far = TreeChunk();
    LinkView* link = Link(camera, far, 2, true);
    StartFrame(5);
    qt::ClearCalls();
    const s32 answers[] = {1, c.opening, 1};  // the root, the opening, the far root when drawn
    Culls(answers, c.opening == 0 ? 2 : 3);
    DrawScene(camera, CameraPlace(), nullptr);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), c.opening == 0 ? 2u : 3u);
    QT_EXPECT_EQ((link->flags & kLinkVisibilityMask) >> kLinkVisibilityShift, u32(c.opening));
    QT_EXPECT_EQ(qt::Calls("orve_graphics_load_portal_planes"), c.portal);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_load_chunk_planes"), 1u + c.plain);
    if (c.portal != 0) QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_portal_planes", 0, 0), Planes(far));
  }
}

// The shadow pass opens only for a chunk with a shadow table; a chunk whose tree drew nothing last
// steps its table instead of drawing it.
QT_TEST(ChunkDrawing, ShadowsOnlyWithACasterTable) {
  ChunkData* chunk = TreeChunk();
  const Matrix4x4 camera = wt::Identity(), frustum = wt::Identity();
  DrawShadows(chunk, &camera, &frustum);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_begin_shadows"), 0u);
  auto* table = ChunkShadows::Construct(static_cast<ChunkShadows*>(MemoryAllocate(sizeof(ChunkShadows))), 2);
  chunk->world_objects[3] = GuestAddress(table);
  *GuestPointer<u32>(table->count) = 1;
  const u32 filling = table->filling;
  DrawShadows(chunk, &camera, &frustum);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_begin_shadows"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_end_shadows"), 1u);
  QT_EXPECT_NE(table->filling, filling);  // swapped, not drawn
}

// The shadow pass reaches the chunks linked to the camera's chunk (not those behind them, nor
// through a link of draw kind 0), each with its own table.
QT_TEST(ChunkDrawing, ShadowsOfTheLinkedChunks) {
  ChunkData* camera = TreeChunk();
  ChunkData* linked = TreeChunk();
  ChunkData* never = TreeChunk();
  ChunkData* beyond = TreeChunk();
  Link(camera, linked, 2, false);
  Link(camera, never, 0, false);
  Link(linked, beyond, 1, false);
  ChunkShadows* tables[4];
  ChunkData* chunks[4] = {camera, linked, never, beyond};
  for (u32 i = 0; i < 4; ++i) {
    tables[i] = ChunkShadows::Construct(static_cast<ChunkShadows*>(MemoryAllocate(sizeof(ChunkShadows))), 2);
    chunks[i]->world_objects[3] = GuestAddress(tables[i]);
    *GuestPointer<u32>(tables[i]->count) = 1;
  }
  u32 filling[4];
  for (u32 i = 0; i < 4; ++i) filling[i] = tables[i]->filling;
  const Matrix4x4 m = wt::Identity();
  DrawShadows(camera, &m, &m);
  const bool stepped[4] = {true, true, false, false};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(tables[i]->filling != filling[i], stepped[i]);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_begin_shadows"), 1u);
}

// After the set-up the inverse undoes the chunk's rigid matrix; the linked set-up leaves the same
// matrices and loads the portal planes instead. A view bound to no render view keeps its view
// matrix.
QT_TEST(ChunkDrawing, ChunkViewSetUp) {
  auto* rv = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  memset(rv, 0, sizeof(RenderView));
  rv->world_to_screen = wt::Translation(0, 0, 2);
  rv->world_to_screen.m[0] = 2.0f;
  ChunkView view;
  ChunkViewConstructFor(&view, rv);
  Matrix4x4 rigid = wt::Translation(3, 4, 5);
  rigid.m[0] = 0, rigid.m[2] = -1, rigid.m[8] = 1, rigid.m[10] = 0;  // a quarter turn about y
  const Matrix4x4 camera = wt::Translation(1, 2, 3);
  ChunkViewMatrices plain, linked;
  plain.to_camera_chunk = linked.to_camera_chunk = rigid;
  SetUpChunkView(&plain, &view, &camera);
  QT_EXPECT_TRUE(view.camera_place == &plain.camera);
  QT_EXPECT_EQ(memcmp(&plain.camera, &camera, sizeof(camera)), 0);
  Matrix4x4 product;
  MultiplyMatrices(&plain.inverse, &plain.to_camera_chunk, &product);
  QT_EXPECT_TRUE(Near(product, wt::Identity()));
  Matrix4x4 expected;
  MultiplyMatrices(&rigid, &rv->world_to_screen, &expected);
  QT_EXPECT_TRUE(Near(plain.view, expected));
  const Vector4 planes[6] = {};
  SetUpLinkedChunkView(&linked, &view, &camera, planes);
  QT_EXPECT_EQ(memcmp(&linked, &plain, sizeof(plain)), 0);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_load_chunk_planes"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_load_portal_planes"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_load_portal_planes", 0, 1), GuestAddress(planes));
  ChunkView unbound;
  ChunkViewConstructFor(&unbound, nullptr);
  linked.view = wt::Translation(8, 8, 8);
  SetUpChunkView(&linked, &unbound, &camera);
  QT_EXPECT_TRUE(Near(linked.view, wt::Translation(8, 8, 8)));
  QT_EXPECT_TRUE(Near(linked.inverse, plain.inverse));
}

// The two plane sets: the frustum's planes at scale 1 and with the sides widened five times; the
// record's matrix is left alone.
QT_TEST(ChunkDrawing, TheViewFrustumsPlaneSets) {
  ViewFrustum frustum;
  frustum.angle = 10923;
  frustum.matrix = wt::Translation(1, 1, 1);
  Platform::SetViewFrustum(&frustum, 0.5f, 500.0f, 1.25f);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);
  Vector4 near_set[6], far_set[6];
  ViewFrustumPlanes(0.5f, 500.0f, 1.25f, 1.0f, near_set, &frustum.angle);
  ViewFrustumPlanes(0.5f, 500.0f, 1.25f, 5.0f, far_set, &frustum.angle);
  QT_EXPECT_EQ(memcmp(qr::guest::ViewPlanes(), near_set, sizeof(near_set)), 0);
  QT_EXPECT_EQ(memcmp(qr::guest::FarViewPlanes(), far_set, sizeof(far_set)), 0);
  QT_EXPECT_NE(memcmp(near_set, far_set, sizeof(near_set)), 0);
  QT_EXPECT_TRUE(Near(frustum.matrix, wt::Translation(1, 1, 1)));
}
