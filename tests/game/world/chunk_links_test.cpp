// Chunk link records (their reading, their chunk's list), load walls built from four corners and
// tested against points, the plane sets of the view through an opening, and the chunk list.
#include "game/core/heap.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_list.h"
#include "game/world/load_wall.h"

namespace {

// The unit square at z = 0 in both windings.
const Vector4 kSquare[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
// Corner 0 stays first and the other three run the opposite way, which flips the face normal:
// walls built from kSquare look towards -z, walls built from this one towards +z.
const Vector4 kSquareReversed[4] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}};

// Signed value of p against edge plane k, whose coefficients lie in four parallel arrays. The
// offset is scaled by p.w, so p needs w 1 to count as a point.
f32 EdgeAt(const LoadWall* w, u32 k, const Vector4& p) {
  return ((w->edge_x[k] * p.x + w->edge_y[k] * p.y) + w->edge_z[k] * p.z) + w->edge_d[k] * p.w;
}

// Adds the offset whole and ignores p.w, so p is taken as a point.
f32 PlaneAt(const Vector4& plane, const Vector4& p) { return ((plane.x * p.x + plane.y * p.y) + plane.z * p.z) + plane.w; }

LoadWall* WallOf(const Vector4* corners) {
  auto* wall = qt::NewRecord<LoadWall>();
  BuildLoadWall(wall, corners);
  return wall;
}

// A record as a chunk file holds it: flags, two matrices, and with bit 19 the four corners; `keep`
// bytes of it.
BinaryReader* RecordBytes(u32 flags, u32 keep) {
  // Flags at 0, the matrices from 4 to 131, the corners from 132 to 195. The block is always
  // whole; only `keep` decides where the reader runs out.
  u8* bytes = qt::NewBlock(4 + 128 + 64);
  memcpy(bytes, &flags, 4);
  auto* m = reinterpret_cast<f32*>(bytes + 4);
  // Each float holds its own index, so a misplaced read shows: element 15 of the second matrix
  // must come out as 16 + 15 = 31.
  for (u32 i = 0; i < 32; ++i) m[i] = static_cast<f32>(i);
  memcpy(bytes + 132, kSquare, 64);
  return qt::ReaderOver(bytes, keep);
}

ChunkData* NewChunk() { return qt::NewRecord<ChunkData>(); }

}  // namespace

QT_TEST(ChunkLinkRecords, LinkingAndUnlinkingAreIdempotent) {
  ChunkData* chunk = NewChunk();
  LinkView* v[3];
  for (LinkView*& view : v) view = ConstructChunkLinkData(qt::NewRecord<LinkView>());
  for (LinkView* view : v) ChunkDataLink(chunk, view);
  QT_EXPECT_EQ(chunk->link_views, GuestAddress(v[2]));  // each went first
  QT_EXPECT_EQ(v[2]->next, v[1]);
  QT_EXPECT_EQ(v[1]->previous, v[2]);
  QT_EXPECT_EQ(v[0]->chunk, chunk);
  QT_EXPECT_EQ(v[0]->flags, kLinkViewRegistered);
  // v[1] stands in the middle, so a second push would make it the head and break the order checked
  // below.
  ChunkDataLink(chunk, v[1]);  // linked already: the list stays
  QT_EXPECT_EQ(chunk->link_views, GuestAddress(v[2]));
  QT_EXPECT_EQ(v[1]->next, v[0]);
  ChunkDataUnlink(chunk, v[2]);  // the first of three: the second leads
  QT_EXPECT_EQ(chunk->link_views, GuestAddress(v[1]));
  QT_EXPECT_EQ(v[1]->previous, nullptr);
  QT_EXPECT_EQ(v[2]->next, nullptr);
  QT_EXPECT_EQ(v[2]->chunk, nullptr);
  QT_EXPECT_EQ(v[2]->flags & kLinkViewRegistered, 0u);
  ChunkDataUnlink(chunk, v[2]);  // unlinked already: nothing changes
  QT_EXPECT_EQ(chunk->link_views, GuestAddress(v[1]));
  ChunkDataUnlink(chunk, v[0]);  // the last
  QT_EXPECT_EQ(v[1]->next, nullptr);
  ChunkDataUnlink(chunk, v[1]);
  QT_EXPECT_EQ(chunk->link_views, 0u);
}

QT_TEST(ChunkLinkRecords, ForgettingLinksToAChunkTakesOutEveryOneNamingIt) {
  ChunkData* chunk = NewChunk();
  ChunkData* far = NewChunk();
  ChunkData* other = NewChunk();
  ChunkData* names[4] = {far, other, far, other};
  LinkView* v[4];
  for (u32 i = 0; i < 4; ++i) {
    v[i] = ConstructChunkLinkData(qt::NewRecord<LinkView>());
    ChunkDataLink(chunk, v[i]);
    // The far chunk has to be named after linking, because ChunkDataLink sets the view's chunk to
    // the owner.
    v[i]->chunk = names[i];
  }
  // The list runs v[3], v[2], v[1], v[0], so the matches are one in the middle and the last.
  // Unlinking clears a view's next, so a walk has to fetch the following view before it takes one
  // out.
  ChunkDataForgetLinksTo(chunk, far);
  QT_EXPECT_EQ(chunk->link_views, GuestAddress(v[3]));
  QT_EXPECT_EQ(v[3]->next, v[1]);
  QT_EXPECT_EQ(v[1]->next, nullptr);
  for (u32 i = 0; i < 4; i += 2) {
    QT_EXPECT_EQ(v[i]->flags & kLinkViewRegistered, 0u);
    QT_EXPECT_EQ(v[i]->chunk, nullptr);
  }
  QT_EXPECT_EQ(v[1]->chunk, other);
}

QT_TEST(ChunkLinkRecords, ReadingFromAChunkFile) {
  struct Case {
    const char* label;
    u32 flags;
    u32 keep;       // bytes of the record the section still holds
    bool read;
    bool wall;
    // Compared only after a successful read; the zeros in the failing rows are placeholders.
    u32 flags_after;
  };
  constexpr u32 kFileBits = 0x70000u;  // bits 16-18, which the file may not set
  // 132 bytes are the flags and both matrices (4 + 128), 196 add the four corners. 100 bytes end
  // halfway through the second matrix, and 180 leave only three of the four corners.
  const Case cases[] = {
      {"no wall", kFileBits | 0x2A, 132, true, false, 0x2A},
      {"a wall", kFileBits | kLinkViewHasWall, 196, true, true, kLinkViewHasWall},
      {"matrices cut short", 0x2A, 100, false, false, 0},
      {"corners cut short", kLinkViewHasWall, 180, false, false, 0},
  };
  for (const Case& c : cases) {
    LinkView* view = ConstructChunkLinkData(qt::NewRecord<LinkView>());
    BinaryReader* reader = RecordBytes(c.flags, c.keep);
    // Counted once the view and the reader exist, so a difference can only come from the read
    // itself.
    const u32 items = qt::HeapItemsInUse();
    const bool read = ReadChunkLinkData(view, reader);
    if (read != c.read || (view->load_wall != 0) != c.wall) QT_FAIL(c.label);
    if (c.read && (view->flags != c.flags_after || view->second_transform.m[15] != 31.0f)) QT_FAIL(c.label);
    if (!c.wall && qt::HeapItemsInUse() != items) QT_FAIL(c.label);  // no wall left behind
    if (c.wall) {
      const auto* wall = GuestPointer<const LoadWall>(view->load_wall);
      // Corner 2 of kSquare is (1, 1, 0) and its winding faces -z, so both values show that the
      // wall was built from the record's corners.
      if (wall->corners[2].y != 1.0f || wall->face.z != -1.0f) QT_FAIL(c.label);  // built from them
    }
    DestroyChunkLinkData(view, 1);
  }
}

QT_TEST(ChunkLinkRecords, RotationThroughTheLinkMatrix) {
  LinkView* view = ConstructChunkLinkData(qt::NewRecord<LinkView>());
  // A half turn about y, with a move that rotations ignore.
  view->transform = Matrix4x4{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 5, 6, 7, 1}};
  // Starting from no rotation, the result is the link's own turn.
  Vector4 q{0, 0, 0, 1};
  TransformRotationThroughLink(view, &q);
  // A half turn about y is (0, 1, 0, 0) or (0, -1, 0, 0). Both signs mean the same rotation, hence
  // the absolute value.
  QT_EXPECT_NEAR(gm::Abs(q.y), 1.0f, 1e-6f);
  QT_EXPECT_NEAR(q.w, 0.0f, 1e-6f);
}

QT_TEST(LoadWalls, EdgePlanesHoldTheCentreInEitherWinding) {
  const Vector4* windings[2] = {kSquare, kSquareReversed};
  const Vector4 centre{0.5f, 0.5f, 0.0f, 1.0f};
  for (const Vector4* corners : windings) {
    LoadWall* wall = WallOf(corners);
    // Reversing the corners would reverse normals taken from the winding alone. The inner side
    // must be positive both ways, since the holding test relies on that sign.
    for (u32 k = 0; k < 4; ++k) QT_EXPECT_GT(EdgeAt(wall, k, centre), 0.0f);
    Vector4 middle;
    WallMiddle(wall, &middle);
    QT_EXPECT_EQ(middle.x, 0.5f);
    QT_EXPECT_EQ(middle.y, 0.5f);
    QT_EXPECT_EQ(middle.z, 0.0f);
    QT_EXPECT_EQ(middle.w, 1.0f);
  }
}

QT_TEST(LoadWalls, BuildingInPlaceFromItsOwnCorners) {
  auto* wall = qt::NewRecord<LoadWall>();
  memcpy(wall->corners, kSquareReversed, sizeof kSquareReversed);
  // Source and destination are the same array here, so the build must not overwrite a corner it
  // has yet to read.
  BuildLoadWall(wall, wall->corners);
  QT_EXPECT_EQ(wall->face.z, 1.0f);
  QT_EXPECT_EQ(wall->corners[3].x, 1.0f);
  // With this winding z = 1 is in front; for a wall built from kSquare the same point lies behind.
  const Vector4 in_front{0.5f, 0.5f, 1.0f, 1.0f};
  QT_EXPECT_TRUE(LoadWallHolds(wall, &in_front));
}

// The face plane of the first winding is z = 0 with its normal towards -z.
QT_TEST(LoadWalls, HoldingPointsInFrontOfTheOpening) {
  LoadWall* wall = WallOf(kSquare);
  struct Case {
    const char* label;
    Vector4 p;
    bool holds;
  };
  // The distance in front is -z here and must lie strictly between 0 and 2, so both ends are
  // refused. The edges are inclusive: at x = 1 the edge value is 0 and the point still counts.
  const Case cases[] = {
      {"one unit in front", {0.5f, 0.5f, -1.0f, 1.0f}, true},
      {"on the plane", {0.5f, 0.5f, 0.0f, 1.0f}, false},
      {"two units in front", {0.5f, 0.5f, -2.0f, 1.0f}, false},
      {"just under two", {0.5f, 0.5f, -1.9990234f, 1.0f}, true},
      {"behind", {0.5f, 0.5f, 1.0f, 1.0f}, false},
      {"past an edge", {1.5f, 0.5f, -1.0f, 1.0f}, false},
      {"on an edge", {1.0f, 0.5f, -1.0f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    if (LoadWallHolds(wall, &c.p) != c.holds) QT_FAIL(c.label);
  }
}

QT_TEST(LoadWalls, PortalPlanesTurnTowardsTheOpening) {
  struct Case {
    const char* label;
    const Vector4* corners;
    f32 last_sign;  // plane 5 against plane 4: 1 equal, -1 opposite
  };
  const Case cases[] = {{"plane 4 as built", kSquare, 1.0f}, {"plane 4 turned", kSquareReversed, -1.0f}};
  // Five units out on the -z side, level with the middle of the opening.
  const Vector4 eye{0.5f, 0.5f, -5.0f, 1.0f};
  const Vector4 centre{0.5f, 0.5f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    Vector4 planes[6];
    PortalPlanes(c.corners, planes, &eye);
    for (u32 k = 1; k < 5; ++k) {
      if (!(PlaneAt(planes[k], centre) > 0.0f)) QT_FAIL(c.label);
    }
    if (PlaneAt(planes[0], centre) != 0.0f) QT_FAIL(c.label);  // the opening's own plane
    // Plane 5 keeps plane 4 as it was before the turn towards the opening. The two are equal when
    // no turn was needed and negated otherwise.
    const f32 s = c.last_sign;
    // Compared by value, not by bytes: negating a zero coefficient gives -0, which still equals 0.
    if (planes[5].x != s * planes[4].x || planes[5].y != s * planes[4].y || planes[5].z != s * planes[4].z ||
        planes[5].w != s * planes[4].w) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(LoadWalls, PlaneSides) {
  const Vector4 plane{0.0f, 1.0f, 0.0f, -2.0f};
  struct Case {
    const char* label;
    Vector4 p;
    s32 side;
  };
  // The plane is y = 2, so y = 3 gives 1, y = 1 gives -1 and y = 2 gives 0. NaN is neither above
  // nor below zero and ends up as on the plane.
  const Case cases[] = {
      {"in front", {0, 3, 0, 1}, kInFront},
      {"behind", {0, 1, 0, 1}, kBehind},
      {"on it", {7, 2, 9, 1}, kOnPlane},
      {"NaN", {0, __builtin_nanf(""), 0, 1}, kOnPlane},
  };
  for (const Case& c : cases) {
    if (PlaneSideOf(&plane, &c.p) != c.side) QT_FAIL(c.label);
  }
  Vector4 planes[6] = {plane};
  // The answer is the side before the turn. The plane becomes (0, -1, 0, 2), where the same point
  // at y = 1 gives -1 + 2 = 1, in front.
  QT_EXPECT_EQ(FacePlaneTowards(planes, 0, &cases[1].p), kBehind);
  QT_EXPECT_EQ(planes[0].y, -1.0f);  // turned to face the point
  QT_EXPECT_EQ(planes[0].w, 2.0f);
}

QT_TEST(ChunkList, AddingPutsTheChunkFirst) {
  ChunkList list{};
  ChunkData* a = NewChunk();
  a->next = NewChunk();  // stale links of a chunk in no list
  a->previous = NewChunk();
  ChunkListAdd(&list, a);
  QT_EXPECT_EQ(list.head, a);
  QT_EXPECT_EQ(a->next, nullptr);
  QT_EXPECT_EQ(a->previous, nullptr);
  ChunkData* b = NewChunk();
  ChunkListAdd(&list, b);
  QT_EXPECT_EQ(list.head, b);
  QT_EXPECT_EQ(b->next, a);
  QT_EXPECT_EQ(a->previous, b);
  QT_EXPECT_EQ(b->previous, nullptr);
}

QT_TEST(ChunkList, RemovingUnlinksAndForgetsLinksToTheChunk) {
  struct Case {
    const char* label;
    u32 count;
    u32 removed;  // index from the head
  };
  const Case cases[] = {{"the only chunk", 1, 0}, {"the first of three", 3, 0}, {"the middle", 3, 1}, {"the last", 3, 2}};
  for (const Case& c : cases) {
    ChunkList list{};
    ChunkData* chunks[3];
    // Adding puts a chunk first, so filling from the last index makes chunks[i] the i-th from the
    // head.
    for (u32 i = 0; i < c.count; ++i) ChunkListAdd(&list, chunks[c.count - 1 - i] = NewChunk());
    ChunkData* gone = chunks[c.removed];
    // Every other chunk links to the removed one and to itself.
    LinkView* to_gone[3] = {};
    LinkView* to_self[3] = {};
    for (u32 i = 0; i < c.count; ++i) {
      if (i == c.removed) continue;
      to_gone[i] = qt::NewRecord<LinkView>();
      to_self[i] = qt::NewRecord<LinkView>();
      ChunkDataLink(chunks[i], to_gone[i]);
      // Linked second, this view leads its chunk's list and the one to the removed chunk follows
      // it. It keeps the owner as its chunk, so the removal must leave it alone.
      ChunkDataLink(chunks[i], to_self[i]);
      to_gone[i]->chunk = gone;
    }
    ChunkListRemove(&list, gone);
    if (gone->next != nullptr || gone->previous != nullptr) QT_FAIL(c.label);
    // The head changes only when the first chunk goes: to the second one, or to null if there was
    // no other.
    ChunkData* expected_head = c.count == 1 ? nullptr : chunks[c.removed == 0 ? 1 : 0];
    if (list.head != expected_head || (expected_head != nullptr && expected_head->previous != nullptr)) {
      QT_FAIL(c.label);
    }
    u32 walked = 0;
    for (ChunkData* k = list.head; k != nullptr; k = k->next) ++walked;
    if (walked != c.count - 1) QT_FAIL(c.label);
    for (u32 i = 0; i < c.count; ++i) {
      if (i == c.removed) continue;
      if ((to_gone[i]->flags & kLinkViewRegistered) != 0 || to_gone[i]->chunk != nullptr) QT_FAIL(c.label);
      if (to_self[i]->chunk != chunks[i] || chunks[i]->link_views != GuestAddress(to_self[i])) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ChunkList, DestroyingLeavesTheChunksUnlinkedAndAlive) {
  auto* list = qt::NewRecord<ChunkList>();
  ChunkData* chunks[3];
  for (ChunkData*& c : chunks) ChunkListAdd(list, c = NewChunk());
  ChunkData* focus = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  CreateChunkData(focus, list, "focus");
  AssignChunkData(&list->focus, focus);
  ReferenceRecord* record = list->focus;
  // The list's focus is the only counted reference to this chunk.
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 1u);
  // With bit 0 clear the list's memory stays, so its fields can still be read below.
  DestroyChunkList(list, 0);
  QT_EXPECT_EQ(list->head, nullptr);
  QT_EXPECT_EQ(list->focus, nullptr);
  for (ChunkData* c : chunks) {
    QT_EXPECT_EQ(c->next, nullptr);
    QT_EXPECT_EQ(c->previous, nullptr);
  }
  // Counted after the first destruction, which emptied the list and dropped the focus, so the
  // second can free nothing but the list record.
  const u32 items = qt::HeapItemsInUse();
  DestroyChunkList(list, 1);  // bit 0 frees the list
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}
