// The barrel block's target search: scores by the side component and the slot priority, the mask,
// the line of sight and the 0.25 s hold, on instances placed in the character's chunk's grid with
// the product's world queries.
#include "game/character/barrel_search.h"
#include "game/camera/follow_node.h"
#include "game/character/character_blocks.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_hull.h"

namespace {

// A character at the origin facing +z with a block searching a 20-unit box around it, slot pairs
// (13, `priority`) and (16, 2), the mode test skipped and node kind `mask` refused.
struct Search {
  qt::ObjectInstance o;
  BarrelBlock* b;
  ChunkData* chunk;
};
Search NewSearch(u8 priority = 3, u32 mask = 0) {
  Search s{qt::NewCharacter(1), qt::NewRecord<BarrelBlock>(), nullptr};
  s.chunk = s.o.context->chunk;
  qt::GiveChunkGrid(s.chunk);
  qr::guest::TicksToTime() = 9000.0f;
  FUN_0015d098(s.b);
  s.b->flags |= 0x1000;
  s.b->blocking_classes = mask;
  s.b->offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_00161d58(s.b, 13, priority);
  FUN_00161d58(s.b, 16, 2);
  const Vector4 lo{-10.0f, -10.0f, -10.0f, 1.0f}, hi{10.0f, 10.0f, 10.0f, 1.0f};
  BuildBoxHull(&s.b->hull, &lo, &hi);
  return s;
}
// An instance with a unit box at `at` holding a node of each of the classes in `kinds`.
InstanceContext* Place(Search& s, Vector4 at, u32 kinds) {
  InstanceContext* c = qt::NewContext(nullptr);
  for (u32 k = 0; k < 32; ++k) {
    if ((kinds & (1u << k)) != 0) qt::AddNodeToContext(c, &qt::NewRecordingNode(k)->base);
  }
  c->place->MoveTo(&at);
  const Vector4 lo{-0.5f, -0.5f, -0.5f, 1.0f}, hi{0.5f, 0.5f, 0.5f, 1.0f};
  qt::GiveBoxHull(c, lo, hi);
  qt::PlaceWorldInstance(s.chunk, c, kinds);
  return c;
}
InstanceContext* Target(const Search& s) { return static_cast<InstanceContext*>(HolderTarget(&s.b->target)); }
void Run(Search& s, s32 now) {
  TimeClock clock{1, now, 300};
  FUN_0015d1c0(s.b, &clock, s.o.context, nullptr);
}
s32 Score(u32 n) { return GuestPointer<s32>(qr::guest::kCharacterSortedSlots)[2 * n + 1]; }

template <u32 kClass>
u32 ClassOf(GameNode*) {
  return kClass;
}
// A kit node laid out as N in node slot kClass of `c`.
template <typename N, u32 kClass>
N* AddKitNode(InstanceContext* c) {
  auto* n = reinterpret_cast<N*>(
      qt::NewKitNode(qt::NewRecord<N>(), sizeof(N), qt::DefaultNodeClass(9, &ClassOf<kClass>).address()));
  qt::AddNodeToContext(c, &n->base);
  return n;
}

}  // namespace

QT_TEST(BarrelSearch, ScoresAndChoice) {
  struct Case {
    const char* label;
    Vector4 at;
    s32 score;  // within one of it (rounding toward zero)
  } cases[] = {
      {"straight ahead scores its priority only", {0.0f, 0.0f, 5.0f, 1.0f}, 3 << 24},
      {"straight behind the same", {0.0f, 0.0f, -5.0f, 1.0f}, 3 << 24},
      {"off to the side: |d|^2 x 0.6 x 100 more", {3.0f, 0.0f, 4.0f, 1.0f}, (3 << 24) + 1500},
  };
  for (const Case& c : cases) {
    Search s = NewSearch();
    InstanceContext* u = Place(s, c.at, 1u << 13);
    Run(s, 100);
    if (Target(s) != u || Score(0) > c.score || Score(0) < c.score - 1) QT_FAIL(c.label);
  }
  // The lowest score wins; a priority of 128..255 (negative) beats every other.
  Search s = NewSearch(200, 1u << 20);
  InstanceContext* side = Place(s, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 16);
  InstanceContext* ahead = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 16);
  Run(s, 100);
  QT_EXPECT_EQ(Target(s), ahead);
  (void)side;
  InstanceContext* marked = Place(s, Vector4{5.0f, 0.0f, 5.0f, 1.0f}, (1u << 13) | (1u << 20));
  s.b->target_time = 0;
  Run(s, 100 + 2250);  // the hold is over, but the best carries a refused kind: no target
  QT_EXPECT_NE(Score(0), 0);
  QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
  (void)marked;
}

QT_TEST(BarrelSearch, HoldAndSight) {
  Search s = NewSearch();
  InstanceContext* first = Place(s, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 13);
  Run(s, 100);
  QT_EXPECT_EQ(Target(s), first);
  // A better one appears: the current one, still confirmed within 0.25 s, is kept.
  InstanceContext* better = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  s.b->target_time = 1000;
  Run(s, 1000 + 2249);
  QT_EXPECT_EQ(Target(s), first);
  Run(s, 1000 + 2250);
  QT_EXPECT_EQ(Target(s), better);
  // A wall between the block and a candidate removes it even inside the hull.
  Search w = NewSearch();
  qt::GiveChunkWall(w.chunk, 1.5f, 16);
  InstanceContext* hidden = Place(w, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 13);
  Run(w, 100);
  QT_EXPECT_EQ(Target(w), static_cast<InstanceContext*>(nullptr));
  (void)hidden;
  // Dropping releases the target.
  FUN_0015d8a8(s.b);
  QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
}

QT_TEST(BarrelSearch, TheSearchKeepsTheMarkerOnTheTarget) {
  // The hand tool's first linked instance becomes the marker, placed 2 short of the chosen target's
  // box centre on the line from the character's camera anchor, and shown; the aim point is the
  // centre.
  Search s = NewSearch();
  InstanceContext* marker = qt::NewContext(nullptr);
  InstanceContext* tool = qt::NewContext(nullptr);
  auto* attachment = AddKitNode<AttachmentNode, kAttachmentNodeClass>(tool);
  attachment->state = 1;
  attachment->linked[0] = marker;
  InstanceContext* eye = qt::NewContext(nullptr);
  const Vector4 behind{0.0f, 0.0f, -5.0f, 1.0f};
  eye->place->MoveTo(&behind);
  AddKitNode<FollowNode, kFollowNodeClass>(s.o.context)->anchor = AddReference(eye);
  InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  TimeClock clock{1, 100, 300};
  FUN_0015d1c0(s.b, &clock, s.o.context, tool);
  QT_ASSERT_EQ(Target(s), u);
  QT_EXPECT_EQ(HolderTarget(&s.b->marker), static_cast<void*>(marker));
  QT_EXPECT_NE(marker->flags & 0x400u, 0u);
  QT_EXPECT_NEAR(marker->place->matrix.m[14], 3.0f, 1e-4f);
  QT_EXPECT_NEAR(s.b->aim_point.z, 5.0f, 1e-4f);
  // Dropping the target hides it.
  FUN_0015d8a8(s.b);
  QT_EXPECT_EQ(marker->flags & 0x400u, 0u);
}
