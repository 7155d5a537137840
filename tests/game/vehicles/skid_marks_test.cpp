// Skid-mark trails over the product's screen-model imports and a kit floor's contact list: the
// start fade, ignored and over-long moves, the ring of 100 with its pending deletes, stretches over
// two triangles, the sloped shade, idling, drawing, clearing and a full pending-delete list.
#include "game/guest_map.h"
#include "game/physics/contact_list.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/skid_marks.h"

namespace {

constexpr u32 kMarked = 0x800;  // byte +9 bit 3 of the surface flags word
constexpr u32 kUnmarked = 0x100;
const Vector4 kSide{1.0f, 0.0f, 0.0f, 0.0f};

struct Ground {
  ContactList* contacts;
};

// A floor at y = 0 of `flags` over the whole level and a contact list holding its two triangles.
Ground NewGround(u32 flags) {
  qt::InitInstanceFramework();
  qt::SeedLibraryRandom(7);
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkFloor(chunk, 0.0f, flags);
  InstanceContext* owner = qt::NewContext(chunk);
  auto* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, owner, flags);
  const BoundingBox box{{-50.0f, -1.0f, -50.0f, 1.0f}, {50.0f, 1.0f, 50.0f, 1.0f}};
  FUN_00293048(list, &box);
  return Ground{list};
}

SkidTrail* NewTrail(f32 length = 3.0f) {
  auto* trail = qt::NewRecord<SkidTrail>();
  ConstructSkidTrail(trail);
  trail->length = length;
  trail->last_point = Vector4{1000.0f, 0.0f, 1000.0f, 1.0f};  // far away: the first point draws nothing
  return trail;
}

u32 Models() { return qt::Calls("orve_graphics_end_screen_model"); }

void Lay(SkidTrail* trail, Ground g, f32 x, f32 z, f32 offset = 0.0f, f32 width = 0.2f) {
  const Vector4 p{x, 0.1f, z, 1.0f};
  LaySkidMark(trail, &p, &kSide, g.contacts, offset, width);
}

}  // namespace

QT_TEST(SkidMarks, MovesAndStretches) {
  Ground g = NewGround(kMarked);
  SkidTrail* trail = NewTrail();
  // The first point is far from the stored one: the trail starts there and draws nothing.
  Lay(trail, g, 0.2f, 20.0f);
  QT_EXPECT_EQ(trail->active, 1u);
  QT_EXPECT_EQ(Models(), 0u);
  QT_EXPECT_GT(trail->length, 20.0f);
  const f32 length = trail->length;
  // A move of 0.3 or less changes nothing but the gap count.
  trail->gap_count = 2;
  Lay(trail, g, 0.2f, 20.2f);
  QT_EXPECT_EQ(trail->length, length);
  QT_EXPECT_EQ(trail->last_point.z, 20.0f);
  QT_EXPECT_EQ(trail->gap_count, 0);
  // A stretch of 1.5 or more moves the trail on without a mark.
  Lay(trail, g, 0.2f, 22.0f);
  QT_EXPECT_EQ(Models(), 0u);
  QT_EXPECT_EQ(trail->last_point.z, 22.0f);
  // A stretch in between over one triangle makes one model in the ring.
  Lay(trail, g, 0.2f, 22.5f);
  QT_EXPECT_EQ(Models(), 1u);
  QT_EXPECT_NE(trail->marks[0], 0u);
  QT_EXPECT_EQ(trail->mark_index, 1);
  // An inactive trail takes even a short move.
  ClearSkidMarks(trail);
  Lay(trail, g, 0.2f, 22.6f);
  QT_EXPECT_EQ(trail->last_point.z, 22.6f);
}

QT_TEST(SkidMarks, UnmarkedGroundTakesNoMarksButTheTrailAdvances) {
  Ground g = NewGround(kUnmarked);
  SkidTrail* trail = NewTrail();
  Lay(trail, g, 0.2f, 1.0f);
  Lay(trail, g, 0.2f, 1.5f);
  QT_EXPECT_EQ(Models(), 0u);
  QT_EXPECT_EQ(trail->last_point.z, 1.5f);
}

QT_TEST(SkidMarks, WidthFadesInOverTheFirstLength) {
  Ground g = NewGround(kMarked);
  struct Case {
    f32 length;
    f32 least, most;  // of the width drawn for 1.0 (the random factor 0.65..1.15)
  } cases[] = {{0.0f, 0.0f, 0.0f}, {3.0f, 0.65f, 1.15f}};
  for (const Case& c : cases) {
    SkidTrail* trail = NewTrail(c.length);
    Lay(trail, g, 0.0f, 5.0f, 0.0f, 1.0f);
    const f32 width = trail->last_point.y - trail->last_low_point.y;
    QT_EXPECT_GE(width, c.least);
    QT_EXPECT_LE(width, c.most);
  }
}

QT_TEST(SkidMarks, TheOuterEdgeSlopesDownAndShadesTheMark) {
  Ground g = NewGround(kMarked);
  SkidTrail* trail = NewTrail();
  Lay(trail, g, 0.2f, 1.0f);
  Lay(trail, g, 0.2f, 1.5f);
  QT_ASSERT_EQ(Models(), 1u);
  // Level ground, a horizontal side: the mark's plane leans 45 degrees, away from the light.
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_set_screen_model_material", 0, 0), u64(qr::guest::SkidMaterialAlternate()));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_set_screen_model_colour", 0, 0), 0u);  // the fresh trail's
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_set_screen_model_colour", 1, 0), 0x20FFFFFFu);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_set_screen_model_colour", 3, 0), 0x00FFFFFFu);
  QT_EXPECT_EQ(trail->inner_colour, 0x20FFFFFFu);
  QT_EXPECT_EQ(trail->outer_colour, 0x00FFFFFFu);
}

QT_TEST(SkidMarks, AStretchOverTwoTrianglesMakesTwoModels) {
  Ground g = NewGround(kMarked);
  SkidTrail* trail = NewTrail();
  // The floor's two triangles meet along x = z.
  Lay(trail, g, 0.5f, 0.0f);
  Lay(trail, g, 0.0f, 0.5f);
  QT_EXPECT_EQ(Models(), 2u);
  QT_EXPECT_EQ(trail->mark_index, 2);
}

QT_TEST(SkidMarks, TheRingKeepsAHundredAndDefersTheRest) {
  Ground g = NewGround(kMarked);
  SkidTrail* trail = NewTrail();
  qr::guest::PendingModelTotal() = 0;
  for (u32 i = 0; i <= kSkidRing; ++i) Lay(trail, g, 0.2f, 0.5f * static_cast<f32>(i) + 0.3f);
  QT_ASSERT_EQ(Models(), kSkidRing);
  QT_EXPECT_EQ(qr::guest::PendingModelTotal(), 0u);
  Lay(trail, g, 0.2f, 0.5f * static_cast<f32>(kSkidRing + 1) + 0.3f);
  QT_EXPECT_EQ(trail->mark_index, 1);
  QT_ASSERT_EQ(qr::guest::PendingModelTotal(), 1u);
  QT_EXPECT_NE(qr::guest::PendingModelList()[0], 0u);
  // Drawing asks for every model of the ring with the view's matrices.
  auto* view = qt::NewBlock(352);
  qt::FieldAt<f32>(view, 192 + 56) = 2.0f;
  qr::guest::CurrentRenderView() = GuestAddress(view);
  DrawSkidMarks(trail);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_screen_model"), kSkidRing);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_screen_model", 0, 2), u64(GuestAddress(view) + 128));
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_screen_model", 0, 3), u64(GuestAddress(view) + 320));
  // Clearing defers the whole ring and ends the trail.
  ClearSkidMarks(trail);
  QT_EXPECT_EQ(qr::guest::PendingModelTotal(), 1u + kSkidRing);
  QT_EXPECT_EQ(trail->active, 0u);
  QT_EXPECT_EQ(trail->length, 0.0f);
  DestroySkidTrail(trail, 2);
  QT_EXPECT_EQ(qr::guest::PendingModelTotal(), 1u + kSkidRing);
}

QT_TEST(SkidMarks, TheFourthIdleFrameEndsTheTrail) {
  SkidTrail* trail = NewTrail(4.0f);
  trail->active = 1;
  trail->marks[3] = 77;
  for (s32 frame = 1; frame <= 3; ++frame) {
    IdleSkidMarks(trail);
    QT_EXPECT_EQ(trail->gap_count, frame);
    QT_EXPECT_EQ(trail->active, 1u);
  }
  IdleSkidMarks(trail);
  QT_EXPECT_EQ(trail->gap_count, 0);
  QT_EXPECT_EQ(trail->active, 0u);
  QT_EXPECT_EQ(trail->length, 0.0f);
  QT_EXPECT_EQ(trail->marks[3], 77u);
}

QT_TEST(SkidMarks, AFullPendingListRefusesTheHandle) {
  qr::guest::PendingModelTotal() = qr::guest::kPendingModelListCount;
  const u32 last = qr::guest::PendingModelList()[qr::guest::kPendingModelListCount - 1];
  const u32 after = qr::guest::FreedModelList()[0];
  const u32 dropped = DroppedSkidMarks();
  FreeSkidMark(0x4444);
  FreeSkidMark(0);  // no handle: nothing to count
  QT_EXPECT_EQ(qr::guest::PendingModelTotal(), qr::guest::kPendingModelListCount);
  QT_EXPECT_EQ(qr::guest::PendingModelList()[qr::guest::kPendingModelListCount - 1], last);
  QT_EXPECT_EQ(qr::guest::FreedModelList()[0], after);
  QT_EXPECT_EQ(DroppedSkidMarks(), dropped + 1);
}
