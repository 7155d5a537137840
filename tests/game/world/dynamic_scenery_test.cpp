// Dynamic scenery: the record read from a chunk's file, a piece's model, its looping key track
// (wrapping, blending the last frame into the first, constant tracks, visibility with its dead
// value, angles along the shorter arc), the clock that drives it and keys outside their block.
#include "game/animation/dynamic_scenery.h"
#include "game/core/clock.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/chunk_scenery.h"
#include "game/world/dynamic_scenery_node.h"
#include "game/world/scenery_meshes.h"

namespace {

constexpr u32 kChannels = 7;  // x, y, z, three angles, visibility
constexpr u32 kMeshId = 0x500;
constexpr f32 kUnitsPerRadian = 10430.378f;

// A key track: channel k is constant when bit k of `constant_flags` is set (its value the next of
// `constants`), else it takes the next of each row's `values` words.
struct Track {
  u32 frames;
  u16 constant_flags;
  u32 constant_count;
  f32 constants[kChannels];
  u32 values;
  f32 rows[4][kChannels];
  u16 first_value = 0;  // where the piece's values start in a row
};

// Only x keyed, along 0, 10, 20, 30; shown, unturned.
Track XTrack() {
  return Track{4, 0x7E, 6, {0, 0, 0, 0, 0, 1}, 1, {{0}, {10}, {20}, {30}}};
}

// Every channel constant at (1, 2, 3), unturned, with visibility v.
Track ConstantTrack(f32 v) { return Track{2, 0x7F, 7, {1, 2, 3, 0, 0, 0, v}, 0, {}}; }

DynamicSceneryPart* NewPiece(const Track& t, bool lod = false) {
  auto* piece = qt::NewRecord<DynamicSceneryPart>();
  InitDynamicSceneryPart(piece);
  piece->frame_count = t.frames;
  const u32 rows = t.frames == 0 ? 1 : t.frames;
  piece->keys.header = 1u | (t.constant_count << 11) | (t.values << 22);
  piece->keys.rows = static_cast<u16>(rows);
  qt::ItemBytes b;
  b.Byte(0);
  b.Byte(7);  // seven channels
  b.U16(t.constant_flags);
  b.U16(0);
  b.U16(t.first_value);
  for (u32 i = 0; i < t.constant_count; ++i) b.F32(t.constants[i]);
  for (u32 r = 0; r < rows; ++r) {
    for (u32 i = 0; i < t.values; ++i) b.F32(t.rows[r][i]);
  }
  qt::CopyToDiskBlock(&piece->keys.node, b.bytes, b.size);
  piece->flag = lod ? 1 : 0;
  piece->model_id = kMeshId;
  const Vector4 box[2] = {{-1, -2, -3, 1}, {1, 2, 3, 1}};
  memcpy(piece->first, box, sizeof(box));
  return piece;
}

struct Scenery {
  InstanceContext* owner;
  DynamicSceneryNode* node;
};

Scenery NewScenery(DynamicSceneryPart* piece) {
  if (GraphicsTableOf(kMeshKind)->growth == 0) qt::EmptyGraphicsTables();
  InstanceContext* owner = qt::NewContext(nullptr);
  GameNode* node = NewDynamicSceneryNode();
  AttachNodeToContext(&owner->nodes, node);
  NodeAttachToContext(node, owner);
  DynamicSceneryNode_SetModel(node, GuestAddress(piece));
  qt::ClearMovedContexts();
  return Scenery{owner, reinterpret_cast<DynamicSceneryNode*>(node)};
}

f32 X(const Scenery& s) { return s.owner->place->position.x; }
const Matrix4x4* MeshMatrix(const Scenery& s) {
  return GuestPointer<Matrix4x4>(GuestPointer<SceneryMeshes>(s.node->meshes)->matrices);
}

}  // namespace

QT_TEST(DynamicScenery, ANodeTakesItsPiece) {
  DynamicSceneryPart* piece = NewPiece(XTrack());
  Scenery s = NewScenery(piece);
  QT_EXPECT_EQ(s.node->base.table, qr::guest::kDynamicSceneryNodeMethods);
  QT_EXPECT_TRUE(GetGameNode_(&s.owner->nodes, 4) == &s.node->base);
  QT_EXPECT_EQ(s.owner->flags & 0x40000u, 0x40000u);  // an item of its cell
  QT_EXPECT_TRUE(s.node->piece == piece);
  QT_ASSERT_TRUE(s.node->player != nullptr);
  QT_EXPECT_EQ(s.node->player->descriptor, GuestAddress(piece) + 16);
  auto* meshes = GuestPointer<SceneryMeshes>(s.node->meshes);
  QT_ASSERT_TRUE(meshes != nullptr);
  QT_EXPECT_EQ(meshes->mesh_count, 1u);
  QT_EXPECT_EQ(meshes->lod_count, 0u);
  const u32 id = kMeshId;
  QT_EXPECT_EQ(GuestPointer<u32>(meshes->entries)[0],
               GuestAddress(GraphicsTable<MeshKind>::Acquire(GraphicsTableOf(kMeshKind), &id, nullptr)));
  QT_EXPECT_EQ(memcmp(s.owner->collision.local_box, piece->first, 32), 0);
  QT_EXPECT_EQ(GuestPointer<f32>(meshes->boxes)[7], 1.0f);
  // A LOD piece replaces the model: new player and meshes, the LOD from its table.
  DynamicSceneryPart* lod = NewPiece(XTrack(), true);
  DynamicSceneryNode_SetModel(&s.node->base, GuestAddress(lod));
  QT_EXPECT_EQ(s.node->player->descriptor, GuestAddress(lod) + 16);
  meshes = GuestPointer<SceneryMeshes>(s.node->meshes);
  QT_EXPECT_EQ(meshes->mesh_count, 0u);
  QT_EXPECT_EQ(meshes->lod_count, 1u);
  QT_EXPECT_EQ(GuestPointer<u32>(meshes->entries)[0],
               GuestAddress(GraphicsTable<LodKind>::Acquire(GraphicsTableOf(kLodKind), &id, nullptr)));
}

// A time reaching F/25 seconds wraps back by whole track lengths; the last frame blends into the
// first.
QT_TEST(DynamicScenery, TheTrackWrapsAndBlendsItsLastFrameIntoItsFirst) {
  Scenery s = NewScenery(NewPiece(XTrack()));
  DoDynamicSceneryAnimation(&s.node->base, 0.15f);  // frame 3.75: between 30 and frame 0's 0
  QT_EXPECT_NEAR(X(s), 7.5f, 1e-4f);
  QT_EXPECT_NEAR(MeshMatrix(s)->m[12], 7.5f, 1e-4f);
  QT_EXPECT_NEAR(s.owner->place->matrix.m[12], 7.5f, 1e-4f);
  DoDynamicSceneryAnimation(&s.node->base, 0.05f);  // 0.2 s: one track length back, frame 1
  QT_EXPECT_NEAR(s.node->time, 0.04f, 1e-4f);
  QT_EXPECT_NEAR(X(s), 10.0f, 0.03f);
  DoDynamicSceneryAnimation(&s.node->base, 0.26f);  // past the end again: frame 3.5
  QT_EXPECT_NEAR(s.node->time, 0.14f, 1e-4f);
  QT_EXPECT_NEAR(X(s), 15.0f, 0.03f);
}

QT_TEST(DynamicScenery, AConstantTrackQueuesItsInstanceOnce) {
  Scenery s = NewScenery(NewPiece(ConstantTrack(1.0f)));
  DoDynamicSceneryAnimation(&s.node->base, 0.0f);
  QT_EXPECT_EQ(MovedContexts().count, 1u);
  QT_EXPECT_EQ(X(s), 1.0f);
  QT_EXPECT_EQ(s.owner->place->position.z, 3.0f);
  qt::ClearMovedContexts();
  DoDynamicSceneryAnimation(&s.node->base, 0.02f);
  DoDynamicSceneryAnimation(&s.node->base, 0.02f);
  QT_EXPECT_EQ(MovedContexts().count, 0u);
}

// Above 0.5 shows, below hides, exactly 0.5 (or no number) leaves the shown flag as it is.
QT_TEST(DynamicScenery, VisibilityHasADeadValueAtOneHalf) {
  const struct {
    const char* label;
    f32 v;
    bool shown, want;
  } cases[] = {{"above", 0.75f, false, true}, {"below", 0.25f, true, false},
               {"half, shown", 0.5f, true, true}, {"half, hidden", 0.5f, false, false},
               {"no number", __builtin_nanf(""), true, true}};
  for (const auto& c : cases) {
    Scenery s = NewScenery(NewPiece(ConstantTrack(c.v)));
    s.owner->flags = c.shown ? s.owner->flags | 0x400u : s.owner->flags & ~0x400u;
    GuestPointer<Matrix4x4>(GuestPointer<SceneryMeshes>(s.node->meshes)->matrices)->m[12] = 0.0f;
    DoDynamicSceneryAnimation(&s.node->base, 0.0f);
    if (((s.owner->flags & 0x400u) != 0) != c.want) QT_FAIL(c.label);
    // A hidden piece's meshes are not placed.
    if ((MeshMatrix(s)->m[12] == 1.0f) != c.want) QT_FAIL(c.label);
  }
}

// Keys of 0xFF00 and 0x0100 units blend through 0, not through 0x8000; a constant angle is
// converted as it stands. Each read shifts the cursor's flags and mask.
QT_TEST(DynamicScenery, AnglesBlendAlongTheShorterArc) {
  f32* words = static_cast<f32*>(MemoryAllocate(12));
  words[0] = 65280.0f / kUnitsPerRadian;  // the current frame's key
  words[1] = 256.0f / kUnitsPerRadian;    // the next frame's
  words[2] = 1.0f;                        // a constant of one radian
  TrackCursor c{0x2, 0x7, GuestAddress(&words[2]), GuestAddress(&words[0]), GuestAddress(&words[1])};
  s32 angle = 12345;
  ReadTrackAngle(&angle, &c, 0.5f);
  QT_EXPECT_LE(angle, 2);
  QT_EXPECT_GE(angle, -2);
  QT_EXPECT_EQ(c.row, GuestAddress(&words[1]));
  QT_EXPECT_EQ(c.next_row, GuestAddress(&words[2]));
  QT_EXPECT_EQ(c.flags, 1u);
  QT_EXPECT_EQ(c.mask, 3u);
  ReadTrackAngle(&angle, &c, 0.5f);
  QT_EXPECT_EQ(angle, 10430);
  QT_EXPECT_EQ(c.constants, GuestAddress(&words[3]));
}

// The track runs on the instance clock's elapsed time, and not at all while the clock is stopped.
QT_TEST(DynamicScenery, AStoppedClockHoldsTheTrack) {
  Scenery s = NewScenery(NewPiece(XTrack()));
  qr::guest::TimeToTicks() = 0.01f;
  TimeClock clock{0, 0, 5};
  QT_EXPECT_EQ(DynamicSceneryNodeUpdate(s.node, &clock), 1);
  QT_EXPECT_EQ(s.node->time, 0.0f);
  QT_EXPECT_EQ(X(s), 0.0f);
  clock.flags = kClockRunning;
  QT_EXPECT_EQ(DynamicSceneryNodeUpdate(s.node, &clock), 1);
  QT_EXPECT_NEAR(s.node->time, 0.05f, 1e-6f);
  QT_EXPECT_NEAR(X(s), 12.5f, 1e-3f);
}

// A track of no frames stays on frame 0; keys outside the key block, or a block not loaded, leave
// the piece where it is.
QT_TEST(DynamicScenery, BadKeysLeaveThePiece) {
  Track none = XTrack();
  none.frames = 0;
  Scenery still = NewScenery(NewPiece(none));
  still.owner->place->position.x = 5.0f;
  DoDynamicSceneryAnimation(&still.node->base, 1.0f);
  QT_EXPECT_EQ(still.node->time, 0.0f);
  QT_EXPECT_EQ(X(still), 0.0f);  // frame 0's key

  Track past = XTrack();
  past.first_value = 1;  // the last row's value would lie past the block
  Scenery bad = NewScenery(NewPiece(past));
  bad.owner->place->position.x = 5.0f;
  DoDynamicSceneryAnimation(&bad.node->base, 0.13f);
  QT_EXPECT_EQ(X(bad), 5.0f);
  QT_EXPECT_EQ(bad.node->said_bad_keys, 1u);

  DynamicSceneryPart* unloaded = NewPiece(XTrack());
  Scenery gone = NewScenery(unloaded);
  unloaded->keys.node = -1;
  gone.owner->place->position.x = 5.0f;
  DoDynamicSceneryAnimation(&gone.node->base, 0.05f);
  QT_EXPECT_EQ(X(gone), 5.0f);
  QT_EXPECT_EQ(gone.node->said_bad_keys, 0u);
}

// The record: its first word, the count and the pieces read in order over their defaults; a count
// the bytes cannot hold, or a heap that cannot serve it, leaves it without pieces.
QT_TEST(DynamicScenery, ReadingTheRecord) {
  qt::ItemBytes b;
  b.U32(0xABCD);
  b.U16(2);
  for (u32 i = 0; i < 2; ++i) {
    b.U32(100 + i);  // first word
    b.U32(0);        // hulls
    b.U32(8);        // frames
    b.U32(0);        // key layout
    b.U16(0);        // key rows: no block
    b.Byte(static_cast<u8>(i));
    b.U32(0x700 + i);
    for (u32 k = 0; k < 8; ++k) b.F32(f32(k));
  }
  DynamicSceneryBlock record{};
  ReadDynamicScenery(&record, qt::ReaderOf(b));
  QT_EXPECT_EQ(record.header, 0xABCDu);
  QT_ASSERT_EQ(record.part_count, 2u);
  auto* parts = GuestPointer<DynamicSceneryPart>(record.parts);
  QT_EXPECT_EQ(*GuestPointer<u32>(record.parts - 16), 2u);
  QT_EXPECT_EQ(parts[1].first_word, 101u);
  QT_EXPECT_EQ(parts[1].frame_count, 8u);
  QT_EXPECT_EQ(parts[1].flag, 1u);
  QT_EXPECT_EQ(parts[1].model_id, 0x701u);
  QT_EXPECT_EQ(parts[1].keys.node, -1);

  b.size = 6;
  b.U32(0);  // a count of 2 over four bytes
  ReadDynamicScenery(&record, qt::ReaderOf(b));
  QT_EXPECT_EQ(record.part_count, 0u);
  QT_EXPECT_EQ(record.parts, 0u);

  qt::ItemBytes one;
  one.U32(1);
  one.U16(1);
  for (u32 k = 0; k < 64; ++k) one.Byte(0);
  BinaryReader* reader = qt::ReaderOf(one);
  qt::FillHeap();
  ReadDynamicScenery(&record, reader);
  QT_EXPECT_EQ(record.part_count, 0u);
  QT_EXPECT_EQ(record.parts, 0u);
}
