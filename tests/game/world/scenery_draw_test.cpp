// Scenery drawing: meshes drawn with and without tests, the tree's render walk, and the frame's
// instance draw list with its two parts, its marking of instances in view and its drawing order.
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/instances/slot_table.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_view.h"
#include "game/world/scenery_classes.h"
#include "game/world/scenery_meshes.h"
#include "tests/game/world/scenery_fixture.h"
#include "tests/game/world/world_shapes.h"

namespace {

// The culling unit's answers for the next result calls, in order: 0 outside, 1 inside, 2 crossing,
// with the detail value 10 + n for answer n.
template <u32 N>
void NextCulls(const s32 (&classes)[N]) {
  // Installs the fake before queuing, then queues one record per answer. Calls consume the records
  // in order, so the array must follow the order in which the code under test asks, not the order
  // in which the test built its objects.
  qt::Fake("orve_graphics_cull_result");
  u32 n = 0;
  for (s32 c : classes) {
    // Word 0 flags outside and word 1 flags crossing; inside is both words zero. The detail counts
    // up from 10 across the whole array, so answers {0, 2, 1} carry 10, 11 and 12, and a test can
    // tell from the detail which answer an entry received.
    const u32 record[3] = {c == 0 ? 1u : 0u, c == 2 ? 1u : 0u, 10 + n++};
    qt::AnswerWith("orve_graphics_cull_result", 0, 0, record, sizeof(record));
  }
}

ChunkView* NewView() {
  auto* view = static_cast<ChunkView*>(MemoryAllocate(sizeof(ChunkView)));
  return ChunkViewConstructFor(view, nullptr);
}

// Meshes with `models` models then `lods` LODs from the graphics tables; entry i is the record of
// id 0x100 + i.
SceneryMeshes* NewMeshes(u16 models, u16 lods) {
  // Models take the low indices and LODs follow, so with 2 models and 1 LOD entry 2 is the LOD.
  // Tests rely on this split when they address entries by index.
  auto* m = SceneryMeshes::Construct(
      static_cast<SceneryMeshes*>(MemoryAllocate(sizeof(SceneryMeshes))), models, lods);
  // A growth of zero is taken to mean that the tables are not set up yet. Emptying them just then
  // lets a test call this helper more than once without wiping records acquired by the earlier
  // call.
  if (GraphicsTableOf(kMeshKind)->growth == 0) qt::EmptyGraphicsTables();
  for (u32 i = 0; i < MeshCount(m); ++i) {
    const u32 id = 0x100 + i;
    GraphicsTableRecord* meshes = GraphicsTableOf(kMeshKind);
    GraphicsTableRecord* lods_table = GraphicsTableOf(kLodKind);
    const u32 record = i < models
                           ? GuestAddress(GraphicsTable<MeshKind>::Acquire(meshes, &id, nullptr))
                           : GuestAddress(GraphicsTable<LodKind>::Acquire(lods_table, &id, nullptr));
    SceneryMeshes::SetMesh(m, record, i);
    // Each entry sits at its own x position, so the matrices differ from entry to entry.
    const Matrix4x4 place = wt::Translation(f32(i), 0, 0);
    SceneryMeshes::SetMatrix(m, &place, i);
    const BoundingBox box{wt::P(0, 0, 0), wt::P(2, 2, 2)};
    SceneryMeshes::SetBox(m, &box, i, 1.0f);
  }
  return m;
}

// The entries array holds guest addresses of records as 32-bit words, so the value can be compared
// directly with a logged call argument. It reads 0 once the entry has been cleared or released.
u32 Entry(const SceneryMeshes* m, u32 i) { return GuestPointer<u32>(m->entries)[i]; }

// The LOD of entry i draws `mesh` for squared distances near..far.
void LodDraws(const SceneryMeshes* m, u32 i, u32 mesh, u32 near, u32 far) {
  // The record is cast to Lod unchecked, so i must be at least the model count given to NewMeshes;
  // a lower index would overwrite a mesh record with LOD fields.
  auto* lod = GuestPointer<Lod>(Entry(m, i));
  auto* meshes = static_cast<u32*>(MemoryAllocate(4));
  meshes[0] = mesh;
  lod->meshes = GuestAddress(meshes);
  lod->mesh_count = 1;
  // Both limits are inclusive: near and far both 12 still draw at detail 12.
  lod->near_limit = near;
  lod->far_limit = far;
}

// The draw list lives in guest globals that outlast a single test, so tests that check or fill it
// call this first to start from index 0, end index 1023 and count 0.
void ResetList() { ResetInstanceDrawList(); }

}  // namespace

QT_TEST(SceneryMeshes, BoxRadiusIsHalfTheDiagonal) {
  SceneryMeshes* m = NewMeshes(1, 0);
  // A box with equal corners must give radius 0. SetBox stores the radius in min.w and its last
  // argument in max.w.
  const BoundingBox point{wt::P(3, 3, 3), wt::P(3, 3, 3)};
  SceneryMeshes::SetBox(m, &point, 0, 1.0f);
  const auto* box = GuestPointer<BoundingBox>(m->boxes);
  // Comparing bits instead of values also rejects a negative zero.
  QT_EXPECT_BITS(box->min.w, 0u);
  QT_EXPECT_EQ(box->max.w, 1.0f);
  const BoundingBox cube{wt::P(0, 0, 0), wt::P(2, 2, 2)};
  // The cube's diagonal is sqrt(4 + 4 + 4) = sqrt(12), and half of that is sqrt(3). The pointer
  // taken before this call is read again below, so SetBox has to write into the existing array.
  SceneryMeshes::SetBox(m, &cube, 0, 0.5f);
  QT_EXPECT_EQ(box->min.w, gm::Sqrt(3.0f));
  QT_EXPECT_EQ(box->max.w, 0.5f);
}

QT_TEST(SceneryMeshes, DrawWithoutTestsDrawsEveryEntry) {
  SceneryMeshes* m = NewMeshes(2, 2);
  ChunkView* view = NewView();
  // Cleared first, so the 1 expected in both fields afterwards must come from the draw itself.
  view->result = view->result_copy = 0;
  LodDraws(m, 2, 0x900, 0, kNoFarLimit);  // the second LOD has no meshes
  // The return value counts entries, not draws: two models and two LODs give 4, while the LOD
  // without meshes leaves three draw calls.
  QT_EXPECT_EQ(SceneryMeshesDraw(m, view), 4u);
  QT_EXPECT_EQ(view->result, 1);
  QT_EXPECT_EQ(view->result_copy, 1);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_load_model"), 4u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_result"), 4u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_placed_model"), 3u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 1, 0), Entry(m, 1));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 2, 0), 0x900u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 2, 1), GuestAddress(view));
  // Matrices are 64 bytes each and share the entry index, so the LOD at entry 2 is drawn with the
  // matrix 128 bytes into the array.
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 2, 2), m->matrices + 2 * 64);
  // The next model is loaded before the current one is drawn.
  QT_EXPECT_TRUE(
      qt::CalledBefore("orve_graphics_cull_load_model", "orve_graphics_draw_placed_model", 1, 0));
}

QT_TEST(SceneryMeshes, DrawCulledCountsTheVisibleEntries) {
  SceneryMeshes* m = NewMeshes(2, 1);
  ChunkView* view = NewView();
  const s32 answers[] = {0, 2, 1};  // model 0 out, model 1 crossing, the LOD in
  NextCulls(answers);
  LodDraws(m, 2, 0x900, 12, 12);  // only at the LOD's own detail value
  // Here the count covers drawn entries: model 0 is outside and drops out, crossing model 1
  // counts, and the LOD counts because its detail, 10 + 2 = 12, meets its limits.
  QT_EXPECT_EQ(SceneryMeshes::DrawCulled(m, view), 2u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box_at"), 3u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_placed_model"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 0, 0), Entry(m, 1));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_placed_model", 1, 0), 0x900u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_cull_matrices"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_cull_matrices", 0, 0), GuestAddress(&view->clip));
}

QT_TEST(SceneryMeshes, NothingDrawableDrawsNothing) {
  struct Case {
    const char* label;
    u16 models, lods;
    bool clear_first;
  };
  const Case cases[] = {{"empty", 0, 0, false}, {"entry 0 cleared", 2, 1, true}};
  for (const Case& c : cases) {
    // Both cases run in one test and share the call log, so it is cleared before each to keep the
    // zero counts below meaningful.
    qt::ClearCalls();
    SceneryMeshes* m = NewMeshes(c.models, c.lods);
    // Clearing entry 0 alone stops the drawing of the whole set, although entries 1 and 2 still
    // hold records.
    if (c.clear_first) GuestPointer<u32>(m->entries)[0] = 0;
    ChunkView* view = NewView();
    // The untested draw still returns the full entry count, 3 in the second case, while the culled
    // draw returns 0 because nothing was visible.
    QT_EXPECT_EQ(SceneryMeshesDraw(m, view), u32(c.models) + c.lods);
    QT_EXPECT_EQ(SceneryMeshes::DrawCulled(m, view), 0u);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_placed_model"), 0u);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_load_model"), 0u);
  }
}

QT_TEST(SceneryMeshes, ReleaseCellMeshesKeepsOrDropsTheRecord) {
  SceneryCell* cell = st::NewLeaf();
  ReleaseCellMeshes(cell, 1);  // no meshes: nothing happens
  cell->meshes = NewMeshes(1, 1);
  SceneryMeshes* kept = cell->meshes;
  // One record in the mesh table and one in the LOD table; the sum falling to 0 below shows that
  // both kinds are released.
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count + GraphicsTableOf(kLodKind)->count, 2u);
  ReleaseCellMeshes(cell, 1);
  QT_EXPECT_TRUE(cell->meshes == kept);
  QT_EXPECT_EQ(GraphicsTableOf(kMeshKind)->count + GraphicsTableOf(kLodKind)->count, 0u);
  QT_EXPECT_EQ(Entry(kept, 0), 0u);
  QT_EXPECT_EQ(Entry(kept, 1), 0u);
  // With 0 the cell's pointer is cleared as well. The entries were already zeroed by the call
  // above, so release has to accept empty entries.
  ReleaseCellMeshes(cell, 0);
  QT_EXPECT_TRUE(cell->meshes == nullptr);
}

QT_TEST(SceneryRender, AsleepOrHiddenInstancesAreMarkedButNotListed) {
  ResetList();
  ChunkView* view = NewView();
  SceneryCell* cell = st::NewLeaf();
  const u32 model = st::NewModel(0x600);
  // Just the first of the four should be listed. The second adds flag bit 0, the third lacks
  // 0x400, and the last has 0x400 but no model.
  st::Placed shown = st::NewInstance(0x400, model), asleep = st::NewInstance(0x401, model);
  st::Placed hidden = st::NewInstance(0, model), bare = st::NewInstance(0x400, 0, false, true);
  const st::Placed all[] = {shown, asleep, hidden, bare};
  for (const st::Placed& p : all) st::PushFront(&cell->instances, p.context);
  // The top byte of this word is the clock and the low 24 bits are the detail. A nonzero clock is
  // planted so that a walk overwriting the whole word would be caught.
  hidden.context->distance_clock = 0x07000000u;
  QT_EXPECT_EQ(DrawCellInstances(&cell->instances, view), 1u);
  for (const st::Placed& p : all) QT_EXPECT_EQ(p.context->flags & 0x200, 0x200u);
  QT_EXPECT_EQ(hidden.context->distance_clock >> 24, 7u);  // the clock byte is kept
  QT_EXPECT_EQ(qr::guest::InstanceContextListIndex(), 1);
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[0], GuestAddress(shown.context));
  QT_EXPECT_EQ(qr::guest::InstanceContextListCount(), 1u);
  // Four loads for four instances, although one is listed: being left off the list does not spare
  // an instance the culling step.
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_load_model"), 4u);
}

QT_TEST(SceneryRender, CulledWalkListsByAnswerAndCountsVisibleInstances) {
  ResetList();
  ChunkView* view = NewView();
  SceneryCell* cell = st::NewLeaf();
  const u32 model = st::NewModel(0x600);
  // The outside instance starts with 0x200 already set, so the check below proves that the walk
  // clears an old mark and does not merely skip setting a new one.
  st::Placed out = st::NewInstance(0x600, model), in = st::NewInstance(0x400, model);
  st::Placed cross = st::NewInstance(0x400, model), no_model = st::NewInstance(0x400, 0);
  st::Placed late = st::NewInstance(0x400, model, true);
  // Front to back: late, no_model, cross, in, out.
  const st::Placed all[] = {out, in, cross, no_model, late};
  for (const st::Placed& p : all) st::PushFront(&cell->instances, p.context);
  const s32 answers[] = {0, 1, 2, 1, 0};  // late, no_model, cross, in, out
  NextCulls(answers);
  // Four are counted: late, no_model, cross and in. The late one counts despite its outside
  // answer, and no_model counts although it cannot be listed, which is why the list count below is
  // 3.
  QT_EXPECT_EQ(DrawCellInstancesCulled(&cell->instances, view), 4u);
  QT_EXPECT_EQ(late.context->distance_clock & 0xFFFFFFu, 0u);  // late: detail 0 whatever the test
  QT_EXPECT_EQ(cross.context->distance_clock & 0xFFFFFFu, 12u);
  QT_EXPECT_EQ(out.context->flags & 0x200, 0u);
  QT_EXPECT_EQ(no_model.context->flags & 0x200, 0x200u);
  // The early part grows up from slot 0 and takes the instance wholly in view. The index is the
  // next free slot, so one entry leaves it at 1.
  QT_EXPECT_EQ(qr::guest::InstanceContextListIndex(), 1);
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[0], GuestAddress(in.context));
  // The other part grows down from slot 1023. Late comes first in the walk and takes 1023, the
  // crossing instance takes 1022, and 1021 is the next free slot.
  QT_EXPECT_EQ(qr::guest::InstanceContextListEndIndex(), 1021);
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[1023], GuestAddress(late.context));
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[1022], GuestAddress(cross.context));
  QT_EXPECT_EQ(qr::guest::InstanceContextListCount(), 3u);
}

QT_TEST(SceneryRender, LateNodesGoToTheLatePartEvenWhollyInView) {
  ResetList();
  ChunkView* view = NewView();
  SceneryCell* cell = st::NewLeaf();
  st::Placed late = st::NewInstance(0x400, st::NewModel(0x600), true);
  // The low 24 bits start nonzero, so the expected 0x03000000 shows both effects: detail forced to
  // 0 and clock byte 3 kept.
  late.context->distance_clock = 0x03ABCDEFu;
  st::PushFront(&cell->instances, late.context);
  QT_EXPECT_EQ(DrawCellInstances(&cell->instances, view), 1u);
  QT_EXPECT_EQ(late.context->distance_clock, 0x03000000u);
  QT_EXPECT_EQ(qr::guest::InstanceContextListIndex(), 0);
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[1023], GuestAddress(late.context));
}

QT_TEST(SceneryRender, ListDrawsEarlyPartUpThenLatePartDown) {
  ResetList();
  ChunkData* chunk = st::NewChunk();
  auto* lights = static_cast<ChunkLightController*>(MemoryAllocate(sizeof(ChunkLightController)));
  CreateChunkLightController(lights, 0);
  // A planted weight that the gathering must overwrite; without it, a gathering that did not run
  // could go unnoticed in slot 0.
  lights->gathered.weights[0] = 7.0f;
  chunk->light_controller = GuestAddress(lights);
  st::Placed p[4];
  const bool late[4] = {false, true, false, true};
  for (u32 i = 0; i < 4; ++i) {
    p[i] = st::NewInstance(0x400, st::NewModel(0x600 + i), late[i]);
    p[i].context->chunk = chunk;
    p[i].node->light_parameter = 0;  // no own light
  }
  // The list is filled by hand, so all three counters must agree with the slots: two early entries
  // give index 2, two late ones in 1023 and 1022 give end index 1021, and the count is 4.
  qr::guest::InstanceContextCache()[0] = GuestAddress(p[0].context);
  qr::guest::InstanceContextCache()[1] = GuestAddress(p[2].context);
  qr::guest::InstanceContextListIndex() = 2;
  qr::guest::InstanceContextCache()[1023] = GuestAddress(p[1].context);
  qr::guest::InstanceContextCache()[1022] = GuestAddress(p[3].context);
  qr::guest::InstanceContextListEndIndex() = 1021;
  qr::guest::InstanceContextListCount() = 4;
  DrawQueuedInstances();
  // The helper programs are selected once for the whole list, not once per instance.
  QT_ASSERT_EQ(qt::Calls("orve_graphics_use_helper_programs"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_use_helper_programs", 0, 1), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 4u);
  // The early part is drawn from slot 0 upward, giving 0x600 and 0x602, then the late part from
  // 1023 downward, giving 0x601 and 0x603. The flag passed to the draw is 1 for the early part and
  // 2 for the late one.
  const u32 order[4] = {0x600, 0x602, 0x601, 0x603};
  const u32 flags[4] = {1, 1, 2, 2};
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", i, 0), order[i]);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", i, 3), flags[i]);
  }
  // The gathering ran on the chunk's light set: no light enabled, every slot empty.
  for (f32 w : lights->gathered.weights) QT_EXPECT_EQ(w, -1.0f);
  QT_EXPECT_EQ(qr::guest::DrawnChunk(), GuestAddress(chunk));
  for (const st::Placed& q : p) QT_EXPECT_EQ(q.node->model, 0u);  // one-frame requests
}

QT_TEST(SceneryRender, NoListedInstanceUsesNoHelperPrograms) {
  ResetList();
  // With a count of 0 the drawing must leave before it selects the helper programs.
  DrawQueuedInstances();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_use_helper_programs"), 0u);
}

QT_TEST(SceneryRender, AnimatedModelsArePosedByTheirAnimator) {
  ChunkData* chunk = st::NewChunk();
  const u32 model = st::NewModel(0x600);
  st::Placed p = st::NewInstance(0x400, model);
  // The model's rigid part on joint 0 of a pose of this frame (animator +32: frame +4, matrices +8).
  *GuestPointer<u8>(model + 64) = 1;
  auto* joints = static_cast<u8*>(MemoryAllocate(1));
  *joints = 0;
  *GuestPointer<u32>(model + 92) = GuestAddress(joints);
  auto* animator = static_cast<u32*>(MemoryAllocate(64));
  memset(animator, 0, 64);
  auto* pose = static_cast<Matrix4x4*>(MemoryAllocate(64));
  *pose = wt::Identity();
  // Word 9 is byte 36, the pose's frame at 32 + 4, and word 10 is byte 40, its matrices. The frame
  // must equal the current counter for the pose to belong to this frame.
  animator[9] = qr::guest::FrameCounter();
  animator[10] = GuestAddress(pose);
  p.node->animator = GuestAddress(animator);
  const Matrix4x4 c = wt::Identity();
  qt::ClearCalls();
  // The final argument reaches the rigid draw as its flags, checked below as argument 3.
  DrawInstanceModel(p.context, &c, 0, 2);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_rigid_model"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 0, 0), 0x600u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_rigid_model", 0, 3), 2u);
  // The animator is a request for one draw, so the node must not carry it into the next.
  QT_EXPECT_EQ(p.node->animator, 0u);
  QT_EXPECT_TRUE(chunk != nullptr);
}

QT_TEST(SceneryRender, FullListMarksButListsNoMore) {
  ResetList();
  qr::guest::InstanceContextListIndex() = 600;
  // Free slots run from the index to the end index inclusive, so the list is full once the index
  // exceeds the end: 600 to 599 leaves none.
  qr::guest::InstanceContextListEndIndex() = 599;  // the parts have met
  // Address of the word just past the 1024 four-byte slots; its value is saved and compared at the
  // end to catch a write beyond the cache.
  const u32 guard = qr::guest::kInstanceContextCache + 4 * 1024;
  const u32 after = *GuestPointer<u32>(guard);
  ChunkView* view = NewView();
  SceneryCell* cell = st::NewLeaf();
  st::Placed a = st::NewInstance(0x400, st::NewModel(0x600));
  // A late instance joins the early one so that both ends of the full list are tried.
  st::Placed b = st::NewInstance(0x400, st::NewModel(0x601), true);
  st::PushFront(&cell->instances, a.context);
  st::PushFront(&cell->instances, b.context);
  QT_EXPECT_EQ(DrawCellInstances(&cell->instances, view), 0u);
  QT_EXPECT_EQ(a.context->flags & 0x200, 0x200u);
  QT_EXPECT_EQ(b.context->flags & 0x200, 0x200u);
  QT_EXPECT_EQ(qr::guest::InstanceContextListIndex(), 600);
  QT_EXPECT_EQ(qr::guest::InstanceContextListEndIndex(), 599);
  QT_EXPECT_EQ(qr::guest::InstanceContextListCount(), 0u);
  QT_EXPECT_EQ(*GuestPointer<u32>(guard), after);
}

QT_TEST(SceneryRender, TreeWalkSkipsWhatIsOutsideAndTrustsWhatIsInside) {
  ChunkView* view = NewView();
  SceneryNode* node = st::NewNode();
  SceneryCell* leaf = st::NewLeaf();
  node->children[1] = leaf;
  leaf->meshes = NewMeshes(1, 0);
  const s32 outside[] = {0};
  NextCulls(outside);
  QT_EXPECT_EQ(
      CallClassTableAt(&node->tree.base, SceneryCell::kTableWord, cell_slot::kRender, 2, view, 0u),
      0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), 1u);  // the node only, no child
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_placed_model"), 0u);
  // The log is cleared between the walks so that each set of counts belongs to one walk.
  qt::ClearCalls();
  // Mode 1: no cell test at any level, the leaf's mesh drawn without one.
  QT_EXPECT_EQ(
      CallClassTableAt(&node->tree.base, SceneryCell::kTableWord, cell_slot::kRender, 1, view, 0u),
      1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box_at"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_placed_model"), 1u);
  qt::ClearCalls();
  // Crossing: the node is tested, its leaf tested again and drawn with tests.
  const s32 crossing[] = {2, 2, 1};
  // The answers go to the node, the leaf and the leaf's mesh in that order: two cell box tests,
  // then one placed box test, whose inside answer makes the returned count 1.
  NextCulls(crossing);
  QT_EXPECT_EQ(
      CallClassTableAt(&node->tree.base, SceneryCell::kTableWord, cell_slot::kRender, 0, view, 0u),
      1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box"), 2u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_test_box_at"), 1u);
}

namespace {
// The set and its two pools share one allocation, so the set can point at the array beside it for
// as long as the collector exists.
struct Collector {
  PoolSet set;
  PoolSetPool pools[2];
};
Collector* NewCollector() {
  auto* c = static_cast<Collector*>(MemoryAllocate(sizeof(Collector)));
  memset(c, 0, sizeof(Collector));
  c->set.pools = c->pools;
  for (PoolSetPool& p : c->pools) {
    // The pool grows by this many slots at a time, so the first items collected bring the capacity
    // from 0 to 10.
    p.pool.step = 10;
    // Set after the memset, because the zero it leaves could be read as slot 0 being free.
    p.pool.first_free = -1;
  }
  return c;
}
void SetLocalBox(InstanceContext* c, f32 lo, f32 hi) {
  // Only x spans the full lo to hi; y and z get a tenth of it. For 5 to 6 they cover 0.5 to 0.6,
  // still within a view reaching 1, so x alone decides the answer.
  auto* box = reinterpret_cast<Vector4*>(c->collision.local_box);
  box[0] = wt::P(lo, lo * 0.1f, lo * 0.1f);
  box[1] = wt::P(hi, hi * 0.1f, hi * 0.1f);
}
}  // namespace

QT_TEST(SceneryCollect, AllTakesBothListsByKind) {
  SceneryCell* cell = st::NewLeaf();
  st::Placed a = st::NewInstance(0, 0), item = st::NewInstance(0x40000, 0);
  st::Placed other = st::NewInstance(0, 0);
  // A different class bit from the requested 1 << 3, so this instance must be left out although it
  // shares a list with one that is taken.
  other.context->nodes.classes = 1u << 6;
  st::PushFront(&cell->instances, a.context);
  st::PushFront(&cell->instances, other.context);
  st::PushFront(&cell->items, item.context);
  Collector* c = NewCollector();
  CollectCellInstancesAll(cell, &c->set, 1u << 3);
  // One instance from each list. With no view to test against, both land in pool 0 and pool 1
  // stays empty.
  QT_EXPECT_EQ(c->pools[0].pool.used, 2);
  QT_EXPECT_EQ(c->pools[1].pool.used, 0);
  QT_EXPECT_EQ(c->pools[0].pool.capacity, 10);
}

// The host's clip boxes under an identity view whose clip region is the view itself.
QT_TEST(SceneryCollect, InViewSortsByTheBoxTest) {
  ChunkView* view = NewView();
  for (u32 i = 0; i < 4; ++i) view->clip.m[i] = 1.0f;
  SceneryCell* cell = st::NewLeaf();
  st::Placed in = st::NewInstance(0, 0), cross = st::NewInstance(0, 0), out = st::NewInstance(0, 0);
  SetLocalBox(in.context, -0.5f, 0.5f);
  // With the view ending at 1, x from 0.5 to 1.5 straddles the edge, while -0.5 to 0.5 lies inside
  // and 5 to 6 lies beyond it.
  SetLocalBox(cross.context, 0.5f, 1.5f);
  SetLocalBox(out.context, 5.0f, 6.0f);
  st::PushFront(&cell->instances, in.context);
  st::PushFront(&cell->instances, cross.context);
  st::PushFront(&cell->items, out.context);
  Collector* c = NewCollector();
  CollectCellInstancesInView(cell, &c->set, 1u << 3, view);
  // Three tests for two instances and one item show that both lists are tested. Inside goes to
  // pool 0, crossing to pool 1, and outside to neither.
  QT_EXPECT_EQ(qt::Calls("orve_graphics_clip_box_at"), 3u);
  QT_ASSERT_EQ(c->pools[0].pool.used, 1);
  QT_ASSERT_EQ(c->pools[1].pool.used, 1);
  QT_EXPECT_EQ(GuestPointer<u32>(c->pools[0].pool.items)[0], GuestAddress(in.context));
  QT_EXPECT_EQ(GuestPointer<u32>(c->pools[1].pool.items)[0], GuestAddress(cross.context));
}
