// Shadows: the packed level distances and joint masks, the slot records freed with their levels
// and shapes, the node's level choice and cast length, the casts into a chunk's table (flags,
// reach, capsules skipped, the plain shape alone without a skeleton, a full table), the upright
// frames, depth clipping and half swap of the drawing, and the shadow meshes' lookups.
#include "game/animation/ogi_animator.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/graphics/graphics_kinds.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/graphics_table_classes.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/render/shadows.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

// The node's update casts only while all three bits are set. LevelReachFlagsAndLength takes them
// away one at a time and expects an empty table each time.
constexpr u32 kCastFlags = (1u << 9) | (1u << 10) | (1u << 12);

// Hands out raw memory of one common record size whatever T is, so T has to fit in
// kShadowRecordSize. No constructor runs here; each caller passes the block straight to the type's
// own Construct.
template <typename T>
T* New() {
  return static_cast<T*>(MemoryAllocate(kShadowRecordSize));
}

// Points the shadows straight down, (0, -1, 0). The expected capsule rows and the clipped depths
// are worked out from this direction, so changing it changes those numbers too.
void WriteShadowDirection() {
  f32* d = reinterpret_cast<f32*>(qr::guest::LightingConstants() + 0x80);
  d[0] = 0.0f, d[1] = -1.0f, d[2] = 0.0f, d[3] = 1.0f;
}

// The three ends of one cast: the instance that casts, the node that picks the level, and the
// chunk's table where the resulting entries are read back.
struct Caster {
  InstanceContext* c;
  ShadowNode* node;
  ChunkShadows* table;
};

// An instance at (2, 0, 3) in a chunk whose table holds `capacity` entries, with an empty shadow
// node, all three cast flags and squared distance `d`.
Caster NewCaster(u32 capacity, u32 d) {
  // Has to be in place before anything is cast, because a cast takes its direction from the
  // lighting constants.
  WriteShadowDirection();
  ChunkData* chunk = qt::NewTestChunk();
  Caster k{};
  k.table = ChunkShadows::Construct(qt::NewRecord<ChunkShadows>(), capacity);
  // A cast finds its table through this word of the instance's chunk. With 0 here the cast adds
  // nothing, which AFullTableDropsTheFifthCast uses at its end.
  chunk->world_objects[3] = GuestAddress(k.table);
  k.c = qt::NewPlacedContext(chunk, 2.0f, 0.0f, 3.0f);
  k.c->flags |= kCastFlags;
  k.c->distance_clock = d;
  k.node = InitShadowNode(static_cast<ShadowNode*>(MemoryAllocate(sizeof(ShadowNode))));
  qt::AddNodeToContext(k.c, &k.node->base);
  return k;
}

// Kind 3, width 0.5 and depth 0.25 are the values the casting tests look for in the entry, as
// kind, size[0] and size[2]. The middle size is not set here: it comes from the cast length.
ShadowShapes* NewPlainLevel(f32 distance, f32 length) {
  ShadowPlain* plain = ShadowPlain::Construct(New<ShadowPlain>(), 3, 0.5f, 0.25f);
  return ShadowShapes::ConstructPlain(New<ShadowShapes>(), plain, distance, length);
}

// Looks into the half being filled at the time of the call. After a swap the same call gives the
// other half, so a test that needs an entry after drawing must take its pointer beforehand.
ShadowEntry* Entry(ChunkShadows* t, u32 i) { return &GuestPointer<ShadowEntry>(t->filling)[i]; }
// The table's count is a pointer to the counter of the half being filled, so this reads 0 right
// after a swap although the other half still holds its entries.
u32 Count(ChunkShadows* t) { return *GuestPointer<u32>(t->count); }

u32 SkeletonClass(GameNode*) { return 3; }

// Puts the offset in the last row of an identity matrix. at.w is not used; the matrix keeps its
// own 1 there.
void Translate(Matrix4x4* m, const Vector4& at) {
  InitIdentityMatrix(m);
  m->m[12] = at.x, m->m[13] = at.y, m->m[14] = at.z;
}

// A skeleton node whose animator's slots 1 and 2 name joints at `a` and `b`; slot 0 names none.
void SetSkeleton(InstanceContext* c, const Vector4& a, const Vector4& b) {
  GameNode* skeleton = qt::NewKitNode(MemoryAllocate(48), 48, qt::DefaultNodeClass(12, &SkeletonClass).address());
  const u8 parents[3] = {255, 0, 0};
  // The ids decide which animator slot gets which joint. 1 and 2 fill the slots the shapes ask
  // for, while 200 lies outside the three slots and so leaves slot 0 without a joint.
  const u8 ids[3] = {200, 1, 2};
  auto* animator = static_cast<OgiAnimator*>(MemoryAllocate(sizeof(OgiAnimator)));
  // The slots exist only after this call, so the two joint matrices can be written only below it.
  InitOgiAnimatorService(animator, GuestAddress(qt::NewSkeleton(3, parents, ids)), 3, 0);
  // The matrices hold offsets from the instance, not places in the world: with a.x = -1 and the
  // instance at x = 2, the circle is expected at x = 1.
  Translate(&GuestPointer<JointNode>(TableEntry(animator->slots, 1))->matrix, a);
  Translate(&GuestPointer<JointNode>(TableEntry(animator->slots, 2))->matrix, b);
  *GuestPointer<u32>(GuestAddress(skeleton) + 36) = GuestAddress(animator);
  qt::AddNodeToContext(c, skeleton);
}

}  // namespace

// A level keeps its distance as a whole number in the low 10 bits and the square of that number
// above them. 3.7 is cut to 3, so the word is 3 + 9 * 1024 = 9219. The slot takes its reach from
// the first level's square, here 9, ready to compare with an instance's squared distance.
QT_TEST(ShadowRecords, DistancesPackWithTheirSquares) {
  struct Case {
    f32 distance;
    u32 packed;
    u32 reach;
  };
  const Case cases[] = {
      {3.7f, 9219, 9}, {20.7f, 409620, 400}, {0.9f, 0, 0}, {1023.5f, 1023u + 1023u * 1023u * 1024u, 1046529},
      {1030.0f, 6u + 36u * 1024u, 36},  // masked to 10 bits before it is squared
  };
  for (const Case& k : cases) {
    ShadowShapes* set = ShadowShapes::Construct(New<ShadowShapes>(), k.distance, 2.0f);
    ShadowSlot* slot = ShadowSlot::Construct(static_cast<ShadowSlot*>(MemoryAllocate(12)), set, 1.5f);
    QT_EXPECT_EQ(set->distance, k.packed);
    QT_EXPECT_EQ(slot->reach, k.reach);
    QT_EXPECT_EQ(slot->first, GuestAddress(set));
    QT_EXPECT_EQ(set->plain | set->circles | set->capsules | set->next, 0u);
  }
  // A slot without a level is allowed. Its reach is 0, whatever length it is given.
  ShadowSlot* empty = ShadowSlot::Construct(static_cast<ShadowSlot*>(MemoryAllocate(12)), nullptr, 1.0f);
  QT_EXPECT_EQ(empty->reach, 0u);
}

// Each joint adds one bit to the level's mask: joints 2 and 5 give 4 + 32 = 0x24, and a capsule
// with both ends on joint 0 gives just 1. The bit is made in a signed 32-bit word and then
// widened, so joint 31 fills bits 31 to 63 and joint 33 lands on bit 1.
QT_TEST(ShadowRecords, JointsSetTheirMaskBits) {
  struct Case {
    u32 first, second;  // 255: a circle on `first`
    u64 mask;
  };
  const Case cases[] = {
      {31, 255, 0xFFFFFFFF80000000ull}, {2, 5, 0x24}, {33, 255, 0x2}, {0, 0, 1},
  };
  for (const Case& k : cases) {
    ShadowShapes* set = ShadowShapes::Construct(New<ShadowShapes>(), 10.0f, 1.0f);
    if (k.second == 255) {
      ShadowShapes::AddCircle(set, ShadowCircle::Construct(New<ShadowCircle>(), 2, k.first, 1.0f, 2.0f));
    } else {
      ShadowShapes::AddCapsule(set, ShadowCapsule::Construct(New<ShadowCapsule>(), 1, k.first, k.second, 1.0f));
    }
    QT_EXPECT_EQ(set->joint_mask, k.mask);
  }
}

QT_TEST(ShadowRecords, ShapesStartOnTheDefaultPointAndJoinTheirListFirst) {
  ShadowShapes* set = ShadowShapes::Construct(New<ShadowShapes>(), 10.0f, 1.0f);
  ShadowCircle* a = ShadowCircle::Construct(New<ShadowCircle>(), 2, 4, 1.0f, 2.0f);
  ShadowCircle* b = ShadowCircle::Construct(New<ShadowCircle>(), 2, 5, 3.0f, 4.0f);
  ShadowShapes::AddCircle(set, a);
  ShadowShapes::AddCircle(set, b);
  // A new shape goes to the head of the list, so the circle added last is found first and the
  // older one ends the chain with a next of 0.
  QT_EXPECT_EQ(set->circles, GuestAddress(b));
  QT_EXPECT_EQ(b->next, GuestAddress(a));
  QT_EXPECT_EQ(a->next, 0u);
  QT_EXPECT_EQ(a->offset[0] + a->offset[1] + a->offset[2], 0.0f);
  QT_EXPECT_EQ(a->one, 1.0f);
  ShadowPlain* square = ShadowPlain::ConstructSquare(New<ShadowPlain>(), 1, 0.5f);
  QT_EXPECT_EQ(square->width, 0.5f);
  QT_EXPECT_EQ(square->depth, 0.5f);
  QT_EXPECT_EQ(square->kind, 1u);
}

// The tokens form two runs, 187 to 190 and 269 to 272, and in both the middle two kinds are
// exchanged: 188 gives 2 and 189 gives 1. Numbers on either side of a run give -1.
QT_TEST(ShadowRecords, TokensGiveKinds) {
  const s32 kinds[][2] = {{187, 0}, {188, 2}, {189, 1}, {190, 3}, {269, 4}, {270, 6},
                          {271, 5}, {272, 7}, {191, -1}, {0, -1},  {273, -1}};
  for (const auto& k : kinds) QT_EXPECT_EQ(ShadowShapeOfToken(static_cast<u32>(k[0])), k[1]);
}

QT_TEST(ShadowRecords, ReplacingAndClearingSlotsFreesEverythingBelow) {
  ShadowNode* node = InitShadowNode(static_cast<ShadowNode*>(MemoryAllocate(sizeof(ShadowNode))));
  // The census is taken after the node was allocated, so the node itself is part of this number.
  // That is why the last check expects one item less.
  const u32 items = qt::HeapItemsInUse();
  // Builds nine blocks: the slot, two levels, a plain shape for each level, two circles on the far
  // level and two capsules on the near one. Shapes hang on both levels so that a release that
  // stops at the first level or at the first shape of a list shows in the census.
  const auto full_slot = [] {
    ShadowShapes* near = NewPlainLevel(10.0f, 1.0f);
    ShadowShapes* far = NewPlainLevel(20.0f, 2.0f);
    near->next = GuestAddress(far);
    for (u32 i = 0; i < 2; ++i) {
      ShadowShapes::AddCircle(far, ShadowCircle::Construct(New<ShadowCircle>(), 2, i, 1.0f, 1.0f));
      ShadowShapes::AddCapsule(near, ShadowCapsule::Construct(New<ShadowCapsule>(), 1, i, i + 1, 1.0f));
    }
    return ShadowSlot::Construct(static_cast<ShadowSlot*>(MemoryAllocate(12)), near, 0.0f);
  };
  ShadowNode::SetSlot(node, 1, full_slot());
  const u32 one_slot = qt::HeapItemsInUse();
  ShadowNode::SetSlot(node, 1, full_slot());  // the first one's records all go
  // An equal count means the second slot's blocks came in and the first slot's went out. Anything
  // left behind would make the number larger.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), one_slot);
  ShadowNode::ClearSlot(node, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(node->slots[1], 0u);
  // Slot numbers past the node change nothing, not even the bytes after it.
  ShadowSlot* kept = full_slot();
  const u32 after = *GuestPointer<u32>(GuestAddress(node) + sizeof(ShadowNode));
  ShadowNode::SetSlot(node, 4, kept);
  ShadowNode::ClearSlot(node, 200);
  QT_EXPECT_EQ(*GuestPointer<u32>(GuestAddress(node) + sizeof(ShadowNode)), after);
  // The refused call did not take ownership, so the slot is still whole and can be stored in a
  // valid place. From here the node owns it and frees it when destroyed.
  ShadowNode::SetSlot(node, 3, kept);
  ShadowNode::SetSlot(node, 0, full_slot());
  NodeDestroy(&node->base, 3);  // through the class table: both slots and the node
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

// Follows one update from the squared distance to the entry. The length runs linearly with the
// plain distance between two levels: at 25 the distance is 5, halfway from 0 to 10, so the slot's
// 0 and the near level's 2 give 1. At 225 it is 15, halfway from 10 to 20, so 2 and 4 give 3. A
// squared distance equal to the reach no longer casts, and neither does a length of 0.
QT_TEST(ShadowCasting, LevelReachFlagsAndLength) {
  struct Case {
    const char* label;
    u32 d;             // squared distance
    u32 clear_flag;    // a cast flag taken away
    u8 shown;          // the active slot
    u32 reach;         // 0: as made
    f32 length_at_0;   // the slot's
    u32 entries;
    f32 depth;         // the entry's distance from the shadow point
  };
  const Case cases[] = {
      {"level 0 blend", 25, 0, 0, 0, 0.0f, 1, 1.0f},
      {"at distance 0", 0, 0, 0, 0, 4.0f, 1, 4.0f},
      {"at the reach", 100, 0, 0, 0, 0.0f, 0, 0},
      {"second level blend", 225, 0, 0, 10000, 0.0f, 1, 3.0f},
      {"past the last level", 625, 0, 0, 10000, 0.0f, 0, 0},
      {"flag 9 missing", 25, 1u << 9, 0, 0, 0.0f, 0, 0},
      {"flag 10 missing", 25, 1u << 10, 0, 0, 0.0f, 0, 0},
      {"flag 12 missing", 25, 1u << 12, 0, 0, 0.0f, 0, 0},
      {"empty active slot", 25, 0, 2, 0, 0.0f, 0, 0},
      {"active slot past the node", 25, 0, 9, 0, 0.0f, 0, 0},
      {"no length", 0, 0, 0, 0, 0.0f, 0, 0},
  };
  for (const Case& k : cases) {
    Caster cast = NewCaster(4, k.d);
    cast.c->flags &= ~k.clear_flag;
    ShadowShapes* near = NewPlainLevel(10.0f, 2.0f);
    near->next = GuestAddress(NewPlainLevel(20.0f, 4.0f));
    ShadowSlot* slot = ShadowSlot::Construct(static_cast<ShadowSlot*>(MemoryAllocate(12)), near, k.length_at_0);
    // As made, the reach is the near level's 100, which would stop the cast before the second
    // level is considered. Raising it to 10000 lets 225 reach the blend and 625 run past the last
    // level.
    if (k.reach != 0) slot->reach = k.reach;
    ShadowNode::SetSlot(cast.node, 0, slot);
    cast.node->shown_slot = k.shown;
    NodeUpdate(&cast.node->base, qt::NewRecord<TimeClock>());
    if (Count(cast.table) != k.entries) QT_FAIL(k.label);
    // Without a cast the first entry was never written, so there is nothing to compare.
    if (k.entries == 0) continue;
    const ShadowEntry* e = Entry(cast.table, 0);
    if (e->size[1] != k.depth) QT_FAIL(k.label);
    if (e->size[0] != 0.5f || e->size[2] != 0.25f || e->kind != 3) QT_FAIL(k.label);
    if (e->frame.m[12] != 2.0f || e->frame.m[14] != 3.0f) QT_FAIL(k.label);
  }
}

// Entries are added in the order circle, capsule, plain. A capsule needs an axis with some length
// that is not parallel to the line towards the shadow point; otherwise its cross product vanishes
// and it is left out, while the circle and the plain shape are still cast.
QT_TEST(ShadowCasting, CirclesAndCapsulesOnTheJoints) {
  struct Case {
    const char* label;
    bool skeleton;
    Vector4 a, b;  // the two joints' offsets from the instance
    u32 entries;   // circle, capsule, plain
  };
  const Case cases[] = {
      {"across the shadow", true, {-1, 0, 0, 1}, {1, 0, 0, 1}, 3},
      {"pointing at the shadow point", true, {0, 2, 0, 1}, {0, 3, 0, 1}, 2},
      {"of no length", true, {1, 1, 1, 1}, {1, 1, 1, 1}, 2},
      {"without a skeleton", false, {-1, 0, 0, 1}, {1, 0, 0, 1}, 1},
  };
  for (const Case& k : cases) {
    qt::ClearCalls();
    Caster cast = NewCaster(4, 25);
    if (k.skeleton) SetSkeleton(cast.c, k.a, k.b);
    ShadowShapes* level = NewPlainLevel(10.0f, 2.0f);
    ShadowShapes::AddCircle(level, ShadowCircle::Construct(New<ShadowCircle>(), 2, 1, 0.75f, 0.5f));
    ShadowShapes::AddCapsule(level, ShadowCapsule::Construct(New<ShadowCapsule>(), 1, 1, 2, 0.3f));
    // Joint 1 at a, joint 2 at b (in the instance's frame); joint 0 has no matrix.
    CastShadow(level, cast.c, 1.0f);
    if (Count(cast.table) != k.entries) QT_FAIL(k.label);
    if (!k.skeleton) continue;
    const ShadowEntry* circle = Entry(cast.table, 0);
    // The circle stands on joint 1 in the world, and its two sizes go to size[0] and size[2],
    // leaving the middle one for the depth.
    if (circle->frame.m[12] != 2.0f + k.a.x || circle->size[0] != 0.75f || circle->size[2] != 0.5f) QT_FAIL(k.label);
    if (k.entries != 3) continue;
    // The capsule's basis: its axis in row 2, the mid point in row 3, the half length.
    const ShadowEntry* capsule = Entry(cast.table, 1);
    const f32* m = capsule->frame.m;
    if (m[8] != 1.0f || m[9] != 0.0f || m[12] != 2.0f || m[13] != 0.0f || m[14] != 3.0f) QT_FAIL(k.label);
    // The joints lie 2 apart, so the half length is 1. size[1] is the cast length passed in, and
    // 0.3 is the capsule's own radius.
    if (capsule->size[2] != 1.0f || capsule->size[1] != 1.0f || capsule->size[0] != 0.3f) QT_FAIL(k.label);
    if (m[0] != 0.0f || m[1] != 0.0f || m[2] != -1.0f) QT_FAIL(k.label);  // u x t
    if (m[4] != 0.0f || m[5] != -1.0f || m[6] != 0.0f) QT_FAIL(k.label);  // (u x t) x u
  }
}

// The capacity counts for each half. A full half refuses further entries with a null result and
// keeps what it has; after a swap the other half starts empty and accepts entries again.
QT_TEST(ShadowCasting, AFullTableDropsTheFifthCast) {
  Caster cast = NewCaster(4, 25);
  ShadowShapes* level = NewPlainLevel(10.0f, 2.0f);
  for (u32 i = 0; i < 5; ++i) CastShadow(level, cast.c, 1.0f);
  QT_EXPECT_EQ(Count(cast.table), 4u);
  QT_EXPECT_EQ(ChunkShadows::Add(cast.table, 0, 0, 0, 0, 1, 1, 1), nullptr);
  ChunkShadows::Swap(cast.table);
  QT_EXPECT_EQ(Count(cast.table), 0u);
  QT_EXPECT_NE(ChunkShadows::Add(cast.table, 0, 0, 0, 0, 1, 1, 1), nullptr);
  // A chunk without a table takes nothing.
  cast.c->chunk->world_objects[3] = 0;
  // There is no value to check here: the test passes by getting through the call with no table to
  // write to.
  CastShadow(level, cast.c, 1.0f);
}

// The frame keeps the entry's place but stands upright: row 0 is the up axis crossed with the
// entry's row 2, brought to length 1, and row 2 is row 0 crossed with up. For (1, 0, 0) that gives
// (0, 0, -1) and (1, 0, 0) again. In the first case row 2 is itself vertical, the cross product is
// zero, and the unit axes stand in.
QT_TEST(ChunkShadowDrawing, UprightFrames) {
  f32* axes = reinterpret_cast<f32*>(qr::guest::UnitAxes());
  const f32 image[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  for (u32 i = 0; i < 12; ++i) axes[i] = image[i];
  struct Case {
    Vector4 row2;
    Vector4 c, t;
  };
  const Case cases[] = {
      {{0, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}},
      {{1, 0, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}},
      {{0, 0, 2, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
  };
  for (const Case& k : cases) {
    ShadowEntry* e = qt::NewRecord<ShadowEntry>();
    e->frame.m[8] = k.row2.x, e->frame.m[9] = k.row2.y, e->frame.m[10] = k.row2.z;
    e->frame.m[12] = 5.0f, e->frame.m[15] = 1.0f;
    Matrix4x4 f;
    ShadowUprightFrame(e, &f);
    const f32 want[16] = {k.c.x, k.c.y, k.c.z, 0, 0, 1, 0, 0, k.t.x, k.t.y, k.t.z, 0, 5, 0, 0, 1};
    // Adding 0.0f turns a negative zero left by the cross products into a plain zero before the
    // comparison.
    for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(f.m[i] + 0.0f, want[i]);
  }
}

QT_TEST(ChunkShadowDrawing, EntriesInViewDrawTheirKindsMeshThenTheHalvesSwap) {
  ChunkShadows* table = ChunkShadows::Construct(qt::NewRecord<ChunkShadows>(), 4);
  for (u32 i = 0; i < 8; ++i) qr::guest::DefaultMeshIDs()[i] = GuestAddress(qt::NewRecord<RigidModel>());
  const u8 kinds[] = {2, 255, 5};
  for (u8 kind : kinds) {
    // The depth of 3 would carry the shadow from y = 0 down to y = -3, well past the plane at y =
    // -1, so clipping has something to cut.
    ShadowEntry* e = ChunkShadows::Add(table, kind, 0, 0, 0, 0.0f, 3.0f, 0.0f);
    InitIdentityMatrix(&e->frame);
    e->frame.m[12] = kind == 5 ? 100.0f : 0.0f;  // the third stands outside the view
  }
  // Every point inside five planes; the sixth cuts y below -1 (x beyond 50 for the third).
  Vector4 planes[6];
  // With a zero normal and a distance of 1 the plane's value is 1 for every point, so it never
  // rejects or clips. Only the two planes replaced below have an effect: the third entry gives
  // -100 + 50 = -50 and is dropped.
  for (Vector4& p : planes) p = Vector4{0, 0, 0, 1};
  planes[0] = Vector4{0, 1, 0, 1};
  planes[1] = Vector4{-1, 0, 0, 50};
  Matrix4x4 frustum;
  InitIdentityMatrix(&frustum);
  // Taken before drawing, because the swap at the end of Draw makes Entry look into the other
  // half.
  ShadowEntry* first = Entry(table, 0);
  qt::ClearCalls();
  ChunkShadows::Draw(table, planes, nullptr, &frustum);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_draw_shadow_mesh"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_shadow_mesh", 0, 0), qr::guest::DefaultMeshIDs()[2]);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_draw_shadow_mesh", 1, 0), qr::guest::DefaultMeshIDs()[0]);  // kind 255
  QT_EXPECT_EQ(first->size[1], 1.0f);  // the depth clipped at y = -1
  QT_EXPECT_EQ(table->count, GuestAddress(&table->counts[1]));
  QT_EXPECT_EQ(table->filling, table->halves[1]);
  QT_EXPECT_EQ(Count(table), 0u);
  ChunkShadows::Destroy(table, 1);
}

QT_TEST(ShadowMeshes, LookupsAndReferences) {
  InitGraphicsResourceTables(1, 0xFFFF);
  GraphicsTableRecord* meshes = GraphicsTableOf(kMeshKind);
  RigidModel* mesh = Platform::Graphics::NewMesh(3);
  QT_ASSERT_NE(mesh, nullptr);
  MeshInsert(meshes, &mesh, 3);
  // A filler that is no valid mesh, so the check below can tell a word written as 0 from one left
  // alone.
  for (u32 i = 0; i < 8; ++i) qr::guest::DefaultMeshIDs()[i] = 0xDEAD;
  // With false the kinds are only looked up in the mesh table by their number; the one mesh
  // inserted under 3 is the one found.
  LoadShadowMeshes(false);
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(qr::guest::DefaultMeshIDs()[i], i == 3 ? GuestAddress(mesh) : 0u);
  // A mesh already in the table only gains a reference (its hold flag cleared); nothing is opened.
  mesh->header.word = (mesh->header.word & ~kGraphicsCountMask) | kGraphicsHold | 2u;
  qt::ClearCalls();
  QT_EXPECT_EQ(LoadShadowMesh(meshes, "shadow", 3), mesh);
  // The count goes from 2 to 3 and the hold bit is gone, so the masked word is exactly 3.
  QT_EXPECT_EQ(mesh->header.word & (kGraphicsCountMask | kGraphicsHold), 3u);
  QT_EXPECT_EQ(qt::Calls("orve_files_open"), 0u);
  // With no names every kind is left without a mesh and nothing is read.
  InitShadows(true);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_set_up_shadow_pass"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_files_open"), 0u);
  // Kind 3 is cleared too, although its mesh was found in the table above: this path goes by the
  // names, not by the table.
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(qr::guest::DefaultMeshIDs()[i], 0u);
}

QT_TEST(ShadowMeshes, ReadFromTheShadowFolder) {
  InitGraphicsResourceTables(1, 0xFFFF);
  // Copies the text with its terminating zero to the heap, since the name table holds guest
  // addresses.
  const auto text = [](const char* s) {
    const u32 n = static_cast<u32>(strlen(s)) + 1;
    char* block = static_cast<char*>(MemoryAllocate(n));
    memcpy(block, s, n);
    return GuestAddress(block);
  };
  for (u32 i = 0; i < 8; ++i) qr::guest::ShadowMeshNames()[i] = 0;
  qr::guest::ShadowMeshNames()[1] = text("blob");
  qr::guest::ShadowMeshNames()[2] = text("none");  // no such file
  memcpy(qr::guest::ShadowFolderName(), "shadows", 8);
  memcpy(qr::guest::ShadowMeshSuffix(), ".msh", 5);
  GraphicsTableRecord* models = GraphicsTableOf(kModelKind);
  GraphicsTableRecord* meshes = GraphicsTableOf(kMeshKind);
  // The load points both tables at the shadow folder for a while, so their own folder words are
  // remembered for the check at the end.
  const u32 model_folder = models->folder.text, mesh_folder = meshes->folder.text;
  qt::ClearCalls();
  LoadShadowMeshes(true);
  // Each name costs two opens, one for the model and one for the mesh with its suffix, even when
  // the first fails. The six kinds without a name open nothing.
  QT_EXPECT_EQ(qt::Calls("orve_files_open"), 4u);  // blob, blob.msh, none, none.msh
  const auto* mesh = GuestPointer<RigidModel>(qr::guest::DefaultMeshIDs()[1]);
  QT_ASSERT_NE(mesh, nullptr);
  QT_EXPECT_EQ(mesh->header.id, 1u);
  QT_EXPECT_EQ(mesh->header.word & kGraphicsCountMask, 1u);
  QT_EXPECT_EQ(MeshFind(meshes, 1)->resource, GuestAddress(mesh));
  // The mesh is filed under its kind, 1, but the model under 104. The file missing for kind 2
  // would have been 105, and that entry must not exist.
  const GraphicsEntry* model = ModelFind(models, 104);
  QT_ASSERT_NE(model, nullptr);
  QT_EXPECT_EQ(GuestPointer<RigidModelData>(model->resource)->header.word & kGraphicsCountMask, 1u);
  QT_EXPECT_EQ(qr::guest::DefaultMeshIDs()[2], 0u);
  QT_EXPECT_EQ(ModelFind(models, 105), nullptr);
  QT_EXPECT_EQ(qr::guest::DefaultMeshIDs()[0], 0u);
  // The tables' own folders are back and the names as they were.
  QT_EXPECT_EQ(models->folder.text, model_folder);
  QT_EXPECT_EQ(meshes->folder.text, mesh_folder);
  QT_EXPECT_EQ(strcmp(GuestPointer<char>(qr::guest::ShadowMeshNames()[1]), "blob"), 0);
}
