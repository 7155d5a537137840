// The barrel block's target search: scores by the side component and the slot priority, the mode
// test, the slot pairs, the mask, the line of sight, the 0.25 s hold and the choice against the
// current target, and the keep, on instances placed in the character's chunk's grid with the
// product's world queries.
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
#include "game/world/placement_query.h"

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
// Turns the searching character a quarter turn about y, to face +x.
void TurnToPlusX(Search& s) {
  ObjectPlace* place = s.o.context->place;
  place->rotation = Vector4{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  place->flags |= kPlaceRotationNewer;
}
InstanceContext* Target(const Search& s) { return static_cast<InstanceContext*>(HolderTarget(&s.b->target)); }
void Run(Search& s, s32 now) {
  TimeClock clock{1, now, 300};
  FUN_0015d1c0(s.b, &clock, s.o.context, nullptr);
}
s32 Score(u32 n) { return GuestPointer<s32>(qr::guest::kCharacterSortedSlots)[2 * n + 1]; }
// One candidate holding a node of class 13 at `at`, searched at time 100: it is the target, and
// its score is `score` or one below.
void ExpectTargetScored(Search& s, Vector4 at, s32 score, const char* label) {
  InstanceContext* u = Place(s, at, 1u << 13);
  Run(s, 100);
  if (Target(s) != u || Score(0) > score || Score(0) < score - 1) QT_FAIL(label);
}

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
  // Only surfaces of flag 16 hide: a wall of flag 1 does not.
  Search v = NewSearch();
  qt::GiveChunkWall(v.chunk, 1.5f, 1);
  InstanceContext* seen = Place(v, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 13);
  Run(v, 100);
  QT_EXPECT_EQ(Target(v), seen);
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
  // Keeping the target keeps the marker on it: hidden, it is shown again.
  marker->flags &= ~0x400u;
  FUN_00161c98(s.b, &clock, s.o.context, tool);
  QT_EXPECT_NE(marker->flags & 0x400u, 0u);
  // Dropping the target hides it and gives up the target's reference.
  ReferenceRecord* mine = AddReference(u);
  const u32 refs = mine->count_flags & kReferenceCountMask;
  FUN_0015d8a8(s.b);
  QT_EXPECT_EQ(marker->flags & 0x400u, 0u);
  QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, refs - 1u);
}

namespace {

// A mode node (class 14, the first mode class after 13): its +24 names the candidate's agent, whose
// CharacterPart (+16) holds the pose word (+16).
struct ModeNode {
  GameNode base;
  u32 agent;
  u32 pad[3];
};
struct Words {
  u32 w[8];
};
void GiveModeNode(InstanceContext* u, bool agent, bool part, u32 pose) {
  auto* node = AddKitNode<ModeNode, 14>(u);
  if (!agent) return;
  auto* a = qt::NewRecord<Words>();
  node->agent = GuestAddress(a);
  if (!part) return;
  auto* p = qt::NewRecord<Words>();
  a->w[4] = GuestAddress(p);
  p->w[4] = pose;
}
// A search whose third pair (21, 4) names a class outside the mode classes, so that a candidate of
// it has no mode node but the one a case gives it; the mode test asked unless `skips`.
Search ModeSearch(bool skips) {
  Search s = NewSearch();
  FUN_00161d58(s.b, 21, 4);
  if (!skips) s.b->flags &= ~0x1000u;
  return s;
}
// The pose word of the candidate's mode node's agent's part.
u32& PoseOf(InstanceContext* u) {
  auto* mode = reinterpret_cast<ModeNode*>(GetGameNode_(&u->nodes, 14));
  return GuestPointer<Words>(GuestPointer<Words>(mode->agent)->w[4])->w[4];
}

}  // namespace

// Without the block's skip flag a candidate must have a mode node whose agent's part has the stood
// pose (bit 0x200 of the part's word +16); with it, the mode node is not asked for.
QT_TEST(BarrelSearch, TheModeTest) {
  struct Case {
    const char* label;
    bool skips, node, agent, part;
    u32 pose;
    bool chosen;
  } cases[] = {
      {"the stood pose", false, true, true, true, 0x200, true},
      {"another pose", false, true, true, true, 0x100 | 0x400, false},
      {"a mode node without an agent", false, true, false, false, 0, false},
      {"an agent without a part", false, true, true, false, 0, false},
      {"no mode node", false, false, false, false, 0, false},
      {"skipped: still no mode node", true, false, false, false, 0, false},
      {"skipped: any pose", true, true, true, true, 0, true},
  };
  for (const Case& c : cases) {
    Search s = ModeSearch(c.skips);
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 21);
    if (c.node) GiveModeNode(u, c.agent, c.part, c.pose);
    Run(s, 100);
    if ((Target(s) == u) != c.chosen) QT_FAIL(c.label);
  }
}

// The slot pairs: the first whose slot holds a node of the candidate gives its priority, which must
// be above 0 (or the candidate carries a blocking kind); a removed candidate is never taken.
QT_TEST(BarrelSearch, SlotPairsRemovedAndTheMask) {
  struct Case {
    const char* label;
    u8 priority;  // of the first pair, slot 13
    u32 kinds;
    bool removed;
    bool chosen;
    s32 score;  // the first entry's, straight ahead
  } cases[] = {
      {"the first pair's slot", 3, 1u << 13, false, true, 3 << 24},
      {"the second pair's slot", 3, 1u << 16, false, true, 2 << 24},
      {"both: the first pair's priority", 5, (1u << 13) | (1u << 16), false, true, 5 << 24},
      {"priority 0 is no pair", 0, 1u << 13, false, false, -1},
      {"priority 0, the second pair not asked", 0, (1u << 13) | (1u << 16), false, false, -1},
      {"removed", 3, 1u << 13, true, false, -1},
      {"a slot no pair names", 3, 1u << 17, false, false, -1},
  };
  for (const Case& c : cases) {
    Search s = NewSearch(c.priority);
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, c.kinds);
    if (c.removed) u->flags |= 0x1u;
    Run(s, 100);
    if ((Target(s) == u) != c.chosen) QT_FAIL(c.label);
    if (c.chosen && Score(0) != c.score) QT_FAIL(c.label);
  }
  // Only the pairs the flags count are read: with the count cut to one, slot 16's pair is none.
  Search s = NewSearch();
  s.b->flags = (s.b->flags & ~0xF00u) | 0x100u;
  InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 16);
  Run(s, 100);
  QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
  (void)u;
  // A candidate of a blocking kind with no pair is gathered and, the best, leaves no target.
  Search m = NewSearch(3, 1u << 18);
  Place(m, Vector4{0.0f, 0.0f, -4.0f, 1.0f}, 1u << 18);
  Place(m, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  Run(m, 100);
  QT_EXPECT_EQ(Target(m), static_cast<InstanceContext*>(nullptr));
  QT_EXPECT_EQ(Score(0), 0);
  QT_EXPECT_EQ(Score(1), 3 << 24);
}

// The choice against the current target: confirmed while it stays the best; dropped at once when
// it has left the search and none is best; replaced at once, the time restarted, when it no longer
// qualifies; replaced after the hold without touching the time.
QT_TEST(BarrelSearch, TheChoiceAgainstTheCurrentTarget) {
  // Kept as the best: its time is now.
  {
    Search s = NewSearch();
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    QT_ASSERT_EQ(Target(s), u);
    Run(s, 700);
    QT_EXPECT_EQ(s.b->target_time, 700u);
  }
  // Left the search within the hold, none better: dropped; the time is not touched.
  {
    Search s = NewSearch();
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    QT_ASSERT_EQ(Target(s), u);
    u->flags |= 0x1u;  // removed: no longer found as a candidate
    Run(s, 200);
    QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
    QT_EXPECT_EQ(s.b->target_time, 100u);
  }
  // Seen but not the best (a blocker ahead of it), within the hold: kept.
  {
    Search s = NewSearch(3, 1u << 18);
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    QT_ASSERT_EQ(Target(s), u);
    InstanceContext* blocker = Place(s, Vector4{0.0f, 0.0f, -4.0f, 1.0f}, 1u << 18);
    Run(s, 200);
    QT_EXPECT_EQ(Target(s), u);
    QT_EXPECT_EQ(s.b->target_time, 100u);
    // After the hold the blocker's none is taken.
    Run(s, 100 + 2250);
    QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
    (void)blocker;
  }
  // No longer qualifying (its pair's node gone from the mode test) while a better one is seen:
  // replaced at once and its time restarted.
  {
    Search s = ModeSearch(false);
    InstanceContext* first = Place(s, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 21);
    GiveModeNode(first, true, true, 0x200);
    Run(s, 100);
    QT_ASSERT_EQ(Target(s), first);
    InstanceContext* better = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 21);
    GiveModeNode(better, true, true, 0x200);
    Run(s, 200);
    QT_EXPECT_EQ(Target(s), first);  // still qualifying, within the hold
    QT_EXPECT_EQ(s.b->target_time, 100u);
    PoseOf(first) = 0;  // the pose gone
    Run(s, 300);
    QT_EXPECT_EQ(Target(s), better);
    QT_EXPECT_EQ(s.b->target_time, 300u);
  }
  // Replaced after the hold: the time stays the old one.
  {
    Search s = NewSearch();
    InstanceContext* first = Place(s, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    ReferenceRecord* mine = AddReference(first);
    const u32 held = mine->count_flags & kReferenceCountMask;
    InstanceContext* better = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100 + 2250);
    QT_EXPECT_EQ(Target(s), better);
    QT_EXPECT_EQ(s.b->target_time, 100u);
    // The old target's reference went with it (the table's entry for it stays).
    QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, held - 1u);
  }
}

// A target qualifies with a first pair's priority above 0: 1 does, 0 does not.
QT_TEST(BarrelSearch, KeepAsksAPriorityAbove0) {
  const u8 priorities[] = {0, 1};
  for (u8 p : priorities) {
    Search s = NewSearch(p);
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    s.b->target = AddReference(u);
    s.b->target_time = 100;
    TimeClock clock{1, 900, 300};
    FUN_00161c98(s.b, &clock, s.o.context, nullptr);
    QT_EXPECT_EQ(s.b->target_time, p != 0 ? 900u : 100u);
  }
}

// Keeping the target confirms it (its time the clock's) while it qualifies; a removed target, one
// failing the mode test, or none, leaves the time.
QT_TEST(BarrelSearch, KeepConfirmsAQualifyingTarget) {
  struct Case {
    const char* label;
    bool removed, fails_mode, none;
    u32 time_after;
  } cases[] = {
      {"qualifying", false, false, false, 900},
      {"removed", true, false, false, 100},
      {"failing the mode test", false, true, false, 100},
      {"no target", false, false, true, 0},
  };
  for (const Case& c : cases) {
    Search s = ModeSearch(false);
    InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 21);
    GiveModeNode(u, true, true, 0x200);
    if (!c.none) {
      Run(s, 100);
      QT_ASSERT_EQ(Target(s), u);
    }
    if (c.removed) u->flags |= 0x1u;
    if (c.fails_mode) {
      auto* mode = reinterpret_cast<ModeNode*>(GetGameNode_(&u->nodes, 14));
      mode->agent = 0;
    }
    TimeClock clock{1, 900, 300};
    FUN_00161c98(s.b, &clock, s.o.context, nullptr);
    if (s.b->target_time != c.time_after) QT_FAIL(c.label);
  }
}

// The query takes the kinds 0x1000 to 0x200000: an instance of kind 1 alone is not found, one of
// kind 0x1000 is (here both of the blocking kinds, so that a found one leaves no target).
QT_TEST(BarrelSearch, TheQuerysKinds) {
  struct Case {
    const char* label;
    u32 kind;
    bool found;
  } cases[] = {
      {"kind 1 is not asked for", 1u << 0, false},
      {"kind 0x1000 is", 1u << 12, true},
      {"kind 0x200000 is", 1u << 21, true},
      {"kind 0x400000 is not", 1u << 22, false},
  };
  for (const Case& c : cases) {
    Search s = NewSearch(3, c.kind);
    InstanceContext* good = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Place(s, Vector4{0.0f, 0.0f, -4.0f, 1.0f}, c.kind);
    Run(s, 100);
    if ((Target(s) == nullptr) != c.found) QT_FAIL(c.label);
    if (!c.found && Target(s) != good) QT_FAIL(c.label);
  }
}

// The shared table keeps 56 candidates: with 60 in sight its entry 55 is written and entry 56 is
// not.
QT_TEST(BarrelSearch, TheCandidateTableKeeps56) {
  Search s = NewSearch();
  // Two rings of 30 at 8 units, 12 degrees apart, 3 above and 3 below.
  f32 x = 0.0f, z = 8.0f;
  for (u32 i = 0; i < 30; ++i) {
    Place(s, Vector4{x, -3.0f, z, 1.0f}, 1u << 13);
    Place(s, Vector4{x, 3.0f, z, 1.0f}, 1u << 13);
    const f32 c = 0.9781476f, n = 0.2079117f;
    const f32 nx = c * x + n * z, nz = c * z - n * x;
    x = nx, z = nz;
  }
  s32* words = GuestPointer<s32>(qr::guest::kCharacterSortedSlots);
  words[2 * 55 + 1] = -7;
  words[2 * 56 + 1] = -7;
  Run(s, 100);
  QT_EXPECT_NE(Score(55), -7);
  QT_EXPECT_EQ(Score(56), -7);
}

// What the hull query finds: not a removed instance (even of a blocking kind), not the searching
// character itself, and only instances whose position lies inside the hull (a box that only reaches
// into it is not enough).
QT_TEST(BarrelSearch, WhatTheQueryFinds) {
  {
    Search s = NewSearch(3, 1u << 18);
    InstanceContext* good = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    InstanceContext* removed = Place(s, Vector4{0.0f, 0.0f, -4.0f, 1.0f}, 1u << 18);
    removed->flags |= 0x1u;
    Run(s, 100);
    QT_EXPECT_EQ(Target(s), good);
  }
  {
    // The character itself, queryable and of a blocking kind, is skipped.
    Search s = NewSearch(3, 1u << 18);
    qt::PlaceWorldInstance(s.chunk, s.o.context, 1u << 18);
    InstanceContext* good = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    QT_EXPECT_EQ(Target(s), good);
  }
  {
    // At 10.4 the unit box reaches into the hull (to 10) but the position is outside it.
    Search s = NewSearch();
    Place(s, Vector4{0.0f, 0.0f, 10.4f, 1.0f}, 1u << 13);
    Run(s, 100);
    QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
    InstanceContext* inside = Place(s, Vector4{0.0f, 0.0f, 9.6f, 1.0f}, 1u << 13);
    s.b->target_time = 0;
    Run(s, 100);
    QT_EXPECT_EQ(Target(s), inside);
  }
}

// The side component is the direction's dot with the whole first row of the search placement:
// its y and z count too (a raised candidate ahead scores its priority only; turned to +x, one to
// the side scores |d|^2 x 0.6 x 100 more).
QT_TEST(BarrelSearch, TheSideComponentTakesTheWholeFirstRow) {
  struct Case {
    const char* label;
    bool turned;
    Vector4 at;
    s32 score;  // within one of it
  } cases[] = {
      {"raised straight ahead", false, {0.0f, 3.0f, 4.0f, 1.0f}, 3 << 24},
      {"turned: raised straight ahead", true, {4.0f, 3.0f, 0.0f, 1.0f}, 3 << 24},
      {"turned: off to the side", true, {4.0f, 0.0f, 3.0f, 1.0f}, (3 << 24) + 1500},
  };
  for (const Case& c : cases) {
    Search s = NewSearch();
    if (c.turned) TurnToPlusX(s);
    ExpectTargetScored(s, c.at, c.score, c.label);
  }
}

// A table entry taken over by another candidate gives up its old reference.
QT_TEST(BarrelSearch, AReusedEntryReleasesItsOldReference) {
  Search s = NewSearch();
  InstanceContext* a = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  Run(s, 100);
  QT_ASSERT_EQ(Target(s), a);
  ReferenceRecord* mine = AddReference(a);
  a->flags |= 0x1u;  // removed: neither found nor qualifying
  InstanceContext* b = Place(s, Vector4{0.0f, 0.0f, 6.0f, 1.0f}, 1u << 13);
  Run(s, 200);
  QT_EXPECT_EQ(Target(s), b);
  QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, 1u);  // the entry's and the target's gone
}

// The table is sorted by score, ascending, whatever order the candidates were placed in.
QT_TEST(BarrelSearch, TheTableIsSortedByScore) {
  const f32 orders[2][5] = {{3.0f, 0.0f, 4.0f, 1.0f, 2.0f}, {4.0f, 3.0f, 2.0f, 1.0f, 0.0f}};
  for (const auto& xs : orders) {
    Search s = NewSearch();
    for (f32 x : xs) Place(s, Vector4{x, 0.0f, 5.0f, 1.0f}, 1u << 13);
    Run(s, 100);
    for (u32 i = 0; i + 1 < 5; ++i) QT_EXPECT_LT(Score(i), Score(i + 1));
  }
}

// A target that has left the hull (but still qualifies) while a blocking kind is best is dropped
// within the hold: it was not seen.
QT_TEST(BarrelSearch, ATargetThatLeftTheHullIsDropped) {
  Search s = NewSearch(3, 1u << 18);
  InstanceContext* u = Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  Run(s, 100);
  QT_ASSERT_EQ(Target(s), u);
  Place(s, Vector4{0.0f, 0.0f, -4.0f, 1.0f}, 1u << 18);
  const Vector4 far{0.0f, 0.0f, 50.0f, 1.0f};
  u->place->MoveTo(&far);
  Run(s, 200);
  QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
}

// The entries' comparison orders by score: negative when the first is lower, positive when higher,
// 0 for equal scores.
QT_TEST(BarrelSearch, TheEntriesComparison) {
  struct Entry {
    u32 reference;
    s32 score;
  };
  const Entry low{0, -5}, high{0, 7}, same{0, 7};
  QT_EXPECT_LT(func_00161C28(&low, &high), 0);
  QT_EXPECT_GT(func_00161C28(&high, &low), 0);
  QT_EXPECT_EQ(func_00161C28(&high, &same), 0);
}

// The search centre is the character's place moved by the block's offset, turned with it: a
// candidate straight ahead of the moved centre scores its priority alone, in both a plain and a
// turned character.
QT_TEST(BarrelSearch, TheOffsetMovesTheCentre) {
  struct Case {
    const char* label;
    bool turned;
    Vector4 at;
    s32 score;  // within one of it
  } cases[] = {
    {"plain: the centre at (1, 2, 6)", false, {1.0f, 2.0f, 11.0f, 1.0f}, 3 << 24},
    {"plain: (3, 0, 4) off it", false, {4.0f, 2.0f, 10.0f, 1.0f}, (3 << 24) + 1500},
    {"turned to +x: the centre at (6, 2, -1)", true, {11.0f, 2.0f, -1.0f, 1.0f}, 3 << 24},
  };
  for (const Case& c : cases) {
    Search s = NewSearch();
    s.b->offset = Vector4{1.0f, 2.0f, 6.0f, 1.0f};
    if (c.turned) TurnToPlusX(s);
    ExpectTargetScored(s, c.at, c.score, c.label);
  }
}

// A priority of 128..255 makes a negative score (taken through the blocking kinds), sorted first
// whichever order the query found it in, so that it leaves no target.
QT_TEST(BarrelSearch, ANegativeScoreIsSortedFirst) {
  for (u32 order = 0; order < 2; ++order) {
    Search s = NewSearch(200, 1u << 20);
    for (u32 k = 0; k < 2; ++k) {
      if (k == order) Place(s, Vector4{3.0f, 0.0f, 4.0f, 1.0f}, (1u << 13) | (1u << 20));
      else Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 16);
    }
    Run(s, 100);
    QT_EXPECT_EQ(Target(s), static_cast<InstanceContext*>(nullptr));
    QT_EXPECT_LT(Score(0), 0);
    QT_EXPECT_GT(Score(1), 0);
  }
}

// Candidates of equal scores keep the query's order: the first the hull query finds is chosen.
QT_TEST(BarrelSearch, TiesKeepTheQuerysOrder) {
  Search s = NewSearch();
  Place(s, Vector4{0.0f, 0.0f, 5.0f, 1.0f}, 1u << 13);
  Place(s, Vector4{0.0f, 0.0f, -5.0f, 1.0f}, 1u << 13);
  Run(s, 100);
  QT_ASSERT_EQ(Score(0), Score(1));
  // The same query over the search placement the block kept.
  u32 found[64] = {};
  PlacementQuery query{};
  query.results = GuestAddress(found);
  query.capacity = 64;
  query.words_12[0] = 2;
  query.words_12[2] = 1;
  SkipInQuery(&query, s.o.context);
  const u32 n = ChunkInstancesInHull(s.chunk, &s.b->hull, reinterpret_cast<Matrix4x4*>(s.b->words_176),
                                     0x3FF000, &query, 1);
  QT_ASSERT_EQ(n, 2u);
  QT_EXPECT_EQ(GuestAddress(Target(s)), found[0]);
}
