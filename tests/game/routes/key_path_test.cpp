// Key paths: the key and sub-path arrays, the key window, routes walked from start to goal with
// their links and use counts, copying from a template agent's key path, and what they do with
// routes and arrays that break the limits.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/route_kit.h"

namespace {

KeyPath* NewKeyPath() {
  KeyPath* path = qt::NewRecord<KeyPath>();
  InitKeyPath(path);
  return path;
}

// No bounds check here, so i must lie inside the array. The tests mostly store made-up numbers
// such as 0x1000 as keys and compare them as plain values, never following them as addresses.
u32 Key(const KeyPath* p, u32 i) { return GuestPointer<u32>(p->keys)[i]; }
u32 SubPath(const KeyPath* p, u32 i) { return GuestPointer<u32>(p->sub_paths)[i]; }
// Two hops: the network holds an array of guest addresses, and each of those leads to a point
// record.
RoutePoint* PointOf(const RouteNetwork* n, u32 i) {
  return GuestPointer<RoutePoint>(GuestPointer<u32>(n->points)[i]);
}
RouteLink* LinkOf(const RouteNetwork* n, u32 i) { return GuestPointer<RouteLink>(GuestPointer<u32>(n->links)[i]); }

// A chain 0-1-2-3 in slot 4 and the route 0, 1, 2 over it (entry 0, the goal, is point 0).
struct Fixture {
  RouteGraph* graph;
  RouteNetwork* network;
};
// Route calls such as SetRoute and GetRoutePoint take no graph argument and find the current graph
// through a global, so this has to run before a test resolves route entries. In the chain, link i
// joins points i and i + 1.
Fixture NewChain() {
  Fixture f;
  f.graph = qt::NewRouteGraph();
  f.network = qt::AddRouteChain(f.graph, 4, 4);
  return f;
}
// Each entry is a slot and a point index. Entry i names point i here, so a route position in these
// tests can be read directly as a point number.
RoutePath* Route012() {
  const qt::RouteEntrySpec entries[] = {{4, 0}, {4, 1}, {4, 2}};
  return qt::NewRoutePath(entries);
}

}  // namespace

QT_TEST(KeyPath, AFreshPathHasEmptyArraysOfTenAndNoRoute) {
  KeyPath* p = qt::NewRecord<KeyPath>();
  // With every bit set beforehand, the result shows exactly what InitKeyPath clears: 0xFF turns
  // into 0xF4, so bits 0, 1 and 3 go.
  p->flags = 0xFF;
  InitKeyPath(p);
  QT_EXPECT_TRUE(p->keys != 0 && p->sub_paths != 0);
  QT_EXPECT_EQ(p->key_capacity, 10u);
  QT_EXPECT_EQ(p->key_step, 10u);
  QT_EXPECT_EQ(p->sub_path_capacity, 10u);
  QT_EXPECT_EQ(p->key_total, 0u);
  // Compared as a bit pattern: 0x3F800000 is 1.0f.
  QT_EXPECT_BITS(p->direction.w, 0x3F800000u);
  QT_EXPECT_EQ(p->route_position, kNoRoutePosition);
  QT_EXPECT_EQ(p->flags, 0xF4);  // bits 2 and 4 to 7 kept
  QT_EXPECT_EQ(p->route, nullptr);
}

// Both resets put the walk back to its start over a path left in any state: InitKeyPath with new
// arrays, ResetKeyPath with the arrays kept and a held route forgotten unreleased.
QT_TEST(KeyPath, ResetsClearTheWholeWalk) {
  const bool fresh[] = {true, false};
  for (bool init : fresh) {
    KeyPath* p = qt::NewRecord<KeyPath>();
    // No byte is left zero, so a field that a reset forgets to write shows up as 0x5A. The route
    // and array addresses are garbage as well, which means neither reset may follow or free them.
    memset(p, 0x5A, sizeof(KeyPath));
    if (init) InitKeyPath(p);
    else ResetKeyPath(p);
    const char* label = init ? "InitKeyPath" : "ResetKeyPath";
    const bool walk = p->direction.x == 0.0f && p->direction.y == 0.0f && p->direction.z == 0.0f &&
                      p->direction.w == 1.0f && p->parameter == 0.0f && p->route == nullptr &&
                      p->route_link == nullptr && p->route_position == kNoRoutePosition;
    // 0x5A has bits 1, 3, 4 and 6 set; clearing the path's own bits leaves 0x50.
    const bool bytes = p->flags == (0x5A & ~kKeyPathOwnFlags) && p->key_count == 0 && p->sub_path_count == 0 &&
                       p->sub_path == 0 && p->key == 0 && p->first_key == 0 && p->last_key == 0;
    if (!walk || !bytes) QT_FAIL(label);
    // The array totals tell the two apart: InitKeyPath zeroes them along with its new arrays,
    // while ResetKeyPath leaves the 0x5A filling because the arrays and their totals stay.
    if (init != (p->key_total == 0 && p->sub_path_total == 0)) QT_FAIL(label);
  }
}

QT_TEST(KeyPath, TheEleventhKeyGrowsTheArrayToTwenty) {
  KeyPath* p = NewKeyPath();
  // Taken after the path has its two arrays, so growing one of them must come out even: one new
  // array allocated, one old array freed.
  const u32 items = qt::HeapItemsInUse();
  for (u32 i = 0; i < 10; ++i) AddKey(p, 0x1000 + i);
  const u32 first_array = p->keys;
  AddKey(p, 0x100A);
  QT_EXPECT_EQ(p->key_capacity, 20u);
  QT_EXPECT_EQ(p->key_total, 11u);
  // AddKey keeps three numbers in step: the array's total, the separate count byte, and last_key,
  // the index of the newest key (11 keys, so 10).
  QT_EXPECT_EQ(p->key_count, 11);
  QT_EXPECT_EQ(p->last_key, 10);
  QT_EXPECT_TRUE(p->keys != first_array);
  for (u32 i = 0; i < 11; ++i) QT_EXPECT_EQ(Key(p, i), 0x1000 + i);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // the old array went back
  for (u32 i = 0; i < 11; ++i) AddSubPath(p, 0x2000 + i);
  QT_EXPECT_EQ(p->sub_path_capacity, 20u);
  QT_EXPECT_EQ(p->sub_path_count, 11);
  QT_EXPECT_EQ(SubPath(p, 10), 0x200Au);
}

// A key number from script data names a key only below both the key count byte and the array's
// length, and only where the array holds one.
QT_TEST(KeyPath, KeysAreReadOnlyInsideBothCounts) {
  struct Case {
    const char* label;
    u8 count;  // the key count byte over an array of three keys, the middle one empty (a fourth
               // lies past the array's count)
    u32 index;
    s32 key;   // -1 none
  } cases[] = {
      {"the last key", 3, 2, 2},           {"at the count", 3, 3, -1},
      {"past the count byte", 2, 2, -1},   {"at the array's length", 4, 3, -1},
      {"an empty entry", 3, 1, -1},        {"the first key", 3, 0, 0},
  };
  // Room for three 16-byte vectors. Only their addresses are compared, so their contents do not
  // matter.
  const Vector4* keys = reinterpret_cast<const Vector4*>(qt::NewBlock(48));
  for (const Case& c : cases) {
    KeyPath* p = NewKeyPath();
    AddKey(p, GuestAddress(&keys[0]));
    AddKey(p, 0);
    AddKey(p, GuestAddress(&keys[2]));
    AddKey(p, GuestAddress(&keys[1]));
    // The fourth key is added first and the total cut afterwards, which leaves a real address
    // sitting at index 3. With a count byte of 4, a check of that byte alone would return it; the
    // array's total of 3 is what stops the read.
    p->key_total = 3;
    p->key_count = c.count;
    if (KeyAt(p, c.index) != (c.key < 0 ? nullptr : &keys[c.key])) QT_FAIL(c.label);
  }
}

QT_TEST(KeyPath, StepsWrapInsideTheKeyWindow) {
  struct Case {
    const char* label;
    u8 first, last, key;
    bool forward;
    u8 expected;
    bool wrapped;
  };
  // The two directions test different ends. Forward wraps from last_key to first_key, so 2-4 goes
  // from 4 to 2. Back wraps only from key 0, to last_key, so 2-4 steps from 2 to 1 without the
  // flag and from 0 to 4 with it. The 255 case needs the flag too, which an overflowing byte
  // increment alone would not set.
  const Case cases[] = {
      {"0-4 forward from 4", 0, 4, 4, true, 0, true},  {"0-4 back from 0", 0, 4, 0, false, 4, true},
      {"0-4 forward from 2", 0, 4, 2, true, 3, false}, {"0-4 back from 3", 0, 4, 3, false, 2, false},
      {"0-4 forward to the last", 0, 4, 3, true, 4, false},
      {"2-4 forward from 4", 2, 4, 4, true, 2, true},  {"2-4 back from 2", 2, 4, 2, false, 1, false},
      {"2-4 back from 0", 2, 4, 0, false, 4, true},    {"255 forward", 0, 255, 255, true, 0, true},
  };
  for (const Case& k : cases) {
    KeyPath* p = NewKeyPath();
    p->first_key = k.first;
    p->last_key = k.last;
    p->key = k.key;
    if (k.forward) AdvanceKey(p);
    else StepKeyBack(p);
    if (p->key != k.expected || ((p->flags & kKeyPathWrapped) != 0) != k.wrapped) QT_FAIL(k.label);
  }
}

QT_TEST(KeyPath, ARouteIsWalkedFromStartToGoalAndBack) {
  Fixture f = NewChain();
  KeyPath* p = NewKeyPath();
  SetRoute(p, Route012());
  // A route of three entries starts at its last one, index 2, and positions count down to the goal
  // at 0. The held link always joins the current entry to the next one toward the goal.
  QT_EXPECT_EQ(p->route_position, 2);
  QT_EXPECT_EQ(p->route_link, LinkOf(f.network, 1));  // joins points 2 and 1
  struct Step {
    const char* label;
    bool advance;
    u8 position;
    bool wrapped;
    s32 link;  // link of the network, -1 none
  };
  // The steps share one path and depend on their order, each starting where the one before ended.
  // Reaching entry 0 does not set the wrapped flag; only a further advance from there does, and
  // the next step back clears it. Stepping back at the last entry stays put and keeps its link.
  const Step steps[] = {
      {"advance to 1", true, 1, false, 0},  {"advance to 0", true, 0, false, -1},
      {"back from 0, not wrapped", false, 1, false, 0}, {"advance to 0 again", true, 0, false, -1},
      {"advance at 0", true, 0, true, -1},  {"back from the goal", false, 1, false, 0},
      {"back to 2", false, 2, false, 1},    {"back at the last", false, 2, false, 1},
  };
  for (const Step& s : steps) {
    RouteLink* link = s.advance ? AdvanceRoute(p) : StepRouteBack(p);
    RouteLink* expected = s.link < 0 ? nullptr : LinkOf(f.network, static_cast<u32>(s.link));
    if (p->route_position != s.position || ((p->flags & kKeyPathWrapped) != 0) != s.wrapped) QT_FAIL(s.label);
    if (link != expected || p->route_link != expected) QT_FAIL(s.label);
  }
  JumpToRouteGoal(p);
  QT_EXPECT_EQ(p->route_position, 0);
  QT_EXPECT_EQ(p->route_link, nullptr);
}

QT_TEST(KeyPath, RoutesCountTheirUsesOnEveryPoint) {
  Fixture f = NewChain();
  KeyPath* a = NewKeyPath();
  KeyPath* b = NewKeyPath();
  // Entry 2 resolves to no point, so taking and releasing this route must pass over it and still
  // count points 3 and 2.
  const qt::RouteEntrySpec other[] = {{4, 3}, {4, 2}, {9, 0}};  // an entry in an empty slot
  // The baseline holds the four arrays of a and b but neither route. Two routes come and go, and
  // b's two arrays go with it, hence items - 2 at the end.
  const u32 items = qt::HeapItemsInUse();
  SetRoute(a, Route012());
  SetRoute(b, qt::NewRoutePath(other));
  // Both routes pass through point 2, so it counts two uses while points 0 and 3 count one each.
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 2u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 0)), 1u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 3)), 1u);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(f.network, 2)), 2u);  // the other bits stay
  Waypoints_ReleaseRoute(a);
  QT_EXPECT_EQ(a->route, nullptr);
  QT_EXPECT_EQ(a->route_link, nullptr);
  QT_EXPECT_EQ(a->route_position, kNoRoutePosition);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 1u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 0)), 0u);
  DestroyKeyPath(b, 2);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // both routes and b's two arrays went back
  // Only the route's entries count: an entry past its count is not touched.
  const qt::RouteEntrySpec longer[] = {{4, 1}, {4, 2}, {4, 3}};
  RoutePath* cut = qt::NewRoutePath(longer);
  // The third entry, point 3, stays in the record but now lies past the count.
  cut->count = 2;
  AcquireRoute(cut);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 1u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 3)), 0u);
  // ReleaseRoute only lowers the use counts and leaves the record alive, which is why the same
  // route can be acquired again below. Waypoints_ReleaseRoute, by contrast, also frees the route
  // and clears the path's route fields.
  ReleaseRoute(cut);
  // Counts stay within 0 to 255: 254 still rises to 255.
  PointOf(f.network, 2)->flags |= 254u << kRouteUseShift;
  AcquireRoute(cut);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 255u);
  ReleaseRoute(cut);
  RoutePath* route = Route012();
  // Setting all the count's bits puts point 0 at 255 whatever it held before.
  PointOf(f.network, 0)->flags |= kRouteUseMask << kRouteUseShift;
  AcquireRoute(route);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 0)), 255u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 1)), 1u);
  // Two releases follow one acquire to reach the lower limit: point 1 goes 1, 0 and stays at 0.
  // Point 0 did not rise above 255 when acquired, so the same two releases take it to 253.
  ReleaseRoute(route);
  ReleaseRoute(route);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 1)), 0u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 0)), 253u);
}

// A new route replaces the held one, which is released and freed; no route leaves none.
QT_TEST(KeyPath, SettingARouteReplacesTheHeldOne) {
  Fixture f = NewChain();
  KeyPath* p = NewKeyPath();
  const qt::RouteEntrySpec other[] = {{4, 3}, {4, 2}};
  const u32 items = qt::HeapItemsInUse();
  SetRoute(p, Route012());
  SetRoute(p, qt::NewRoutePath(other));
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 0)), 0u);
  // Point 2 lies on both routes, so its single use shows that the old route's use was given back
  // and the new one's taken.
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 2)), 1u);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 3)), 1u);
  QT_EXPECT_EQ(p->route_position, 1);
  QT_EXPECT_EQ(p->route_link, LinkOf(f.network, 2));  // joins points 2 and 3
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
  SetRoute(p, nullptr);
  QT_EXPECT_EQ(p->route, nullptr);
  QT_EXPECT_EQ(p->route_link, nullptr);
  QT_EXPECT_EQ(p->route_position, kNoRoutePosition);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 3)), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(KeyPath, ResetsDropTheRouteTheirOwnWay) {
  Fixture f = NewChain();
  KeyPath* p = NewKeyPath();
  AddKey(p, 0x1000);
  AddKey(p, 0x1004);
  p->key = 1;
  p->parameter = 0.5f;
  // The three bits separate the two resets: ResetRouteState clears only the wrapped bit,
  // ResetKeyPath clears kKeysBackwards too, and both leave 0x40 alone.
  p->flags = kKeyPathWrapped | kKeysBackwards | 0x40;
  SetRoute(p, Route012());
  ResetRouteState(p);
  QT_EXPECT_EQ(p->key, 0);
  QT_EXPECT_EQ(p->route, nullptr);
  QT_EXPECT_EQ(p->route_link, nullptr);
  QT_EXPECT_EQ(p->route_position, kNoRoutePosition);
  QT_EXPECT_EQ(p->parameter, 0.0f);
  QT_EXPECT_EQ(p->flags, kKeysBackwards | 0x40);
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 1)), 0u);
  QT_EXPECT_EQ(p->key_count, 2);
  // ResetKeyPath forgets a held route without releasing it, and keeps the arrays.
  SetRoute(p, Route012());
  ResetKeyPath(p);
  QT_EXPECT_EQ(p->route, nullptr);
  QT_EXPECT_EQ(p->key_count, 0);
  QT_EXPECT_EQ(p->flags, 0x40);
  QT_EXPECT_EQ(p->key_total, 2u);
  // The use taken by the forgotten route remains on the point. A caller that wants the uses given
  // back must release the route before calling ResetKeyPath.
  QT_EXPECT_EQ(qt::RouteUses(PointOf(f.network, 1)), 1u);
}

QT_TEST(KeyPath, ASpawnedAgentCopiesItsTemplatesKeysAndSubPaths) {
  KeyPath* from = NewKeyPath();
  // Twelve keys exceed the first capacity of ten, so the copy has to grow the target's array to 20
  // as well.
  for (u32 i = 0; i < 12; ++i) AddKey(from, 0x3000 + 16 * i);
  AddSubPath(from, 0x4000);
  AddSubPath(from, 0x4100);
  // The window is set after the keys are added because AddKey moves last_key to the newest key.
  from->first_key = 2;
  from->last_key = 9;
  from->key = 5;
  from->flags = kKeysBackwards | kKeyPathWrapped | 0x20;
  from->direction = Vector4{0, 1, 0, 0};
  from->parameter = 0.25f;
  from->sub_path = 1;
  KeyPath* p = NewKeyPath();
  // These entries must vanish: a copy replaces the target's contents and does not append to them,
  // so the total ends at 12, not 13.
  AddKey(p, 0x9999);
  AddSubPath(p, 0x9998);
  p->flags = kNoKeyFacing | 0x80;
  CopyKeys(p, from);
  CopySubPaths(p, from);
  QT_EXPECT_EQ(p->key_total, 12u);
  QT_EXPECT_EQ(p->key_capacity, 20u);
  for (u32 i = 0; i < 12; ++i) QT_EXPECT_EQ(Key(p, i), 0x3000 + 16 * i);
  QT_EXPECT_EQ(p->key_count, 12);
  QT_EXPECT_EQ(p->first_key, 2);
  QT_EXPECT_EQ(p->last_key, 9);
  QT_EXPECT_EQ(p->key, 5);
  // The path's own bits come from the template, clear ones included, so kNoKeyFacing is lost. The
  // remaining bits stay the target's: its 0x80 survives and the template's 0x20 is not taken.
  QT_EXPECT_EQ(p->flags, kKeysBackwards | kKeyPathWrapped | 0x80);
  QT_EXPECT_EQ(p->sub_path_total, 2u);
  QT_EXPECT_EQ(SubPath(p, 0), 0x4000u);
  QT_EXPECT_EQ(SubPath(p, 1), 0x4100u);
  QT_EXPECT_EQ(p->sub_path_count, 2);
  QT_EXPECT_EQ(p->sub_path, 0);  // not copied
  QT_EXPECT_EQ(p->parameter, 0.25f);
  QT_EXPECT_BITS(p->direction.y, 0x3F800000u);
}

// A copy takes as many of the template's keys and sub-paths as its count bytes say, never more than
// its arrays hold.
QT_TEST(KeyPath, ACopyTakesTheCountBytesWorth) {
  struct Case {
    const char* label;
    u32 held;   // entries in the template's arrays
    u8 count;   // its count bytes
    u32 copied;
  } cases[] = {
      {"the byte below the array's count", 3, 2, 2},
      {"the byte equal to it", 3, 3, 3},
      {"the byte past it", 3, 5, 3},
      {"a byte of 0", 3, 0, 0},
  };
  for (const Case& c : cases) {
    KeyPath* from = NewKeyPath();
    for (u32 i = 0; i < c.held; ++i) {
      AddKey(from, 0x3000 + 16 * i);
      AddSubPath(from, 0x4000 + 16 * i);
    }
    // Set by hand to part the count bytes from the array totals, which the Add calls keep equal.
    // The copy takes the smaller of the two: 3 held with a byte of 5 gives 3.
    from->key_count = from->sub_path_count = c.count;
    KeyPath* p = NewKeyPath();
    CopyKeys(p, from);
    CopySubPaths(p, from);
    // The count byte itself is copied unchanged, even when it is 5 over three entries, so whoever
    // reads the copied keys still has to check both counts, as KeyAt does.
    if (p->key_total != c.copied || p->sub_path_total != c.copied || p->key_count != c.count ||
        p->sub_path_count != c.count)
      QT_FAIL(c.label);
    for (u32 i = 0; i < c.copied; ++i)
      if (Key(p, i) != 0x3000 + 16 * i || SubPath(p, i) != 0x4000 + 16 * i) QT_FAIL(c.label);
  }
}

QT_TEST(KeyPath, EntriesOutsideTheGraphGiveNoPointAndNoLink) {
  Fixture f = NewChain();
  const qt::RouteEntrySpec entries[] = {{4, 1}, {130, 0}, {4, 3}, {4, 9}, {7, 0}, {4, 2}};
  RoutePath* route = qt::NewRoutePath(entries);
  struct Case {
    const char* label;
    u32 entry;
    s32 point;  // -1 none
    s32 link;   // to the entry before, -1 none
  };
  // Entry numbers are cut to a byte, so 256 reads entry 0.
  const Case cases[] = {
      {"entry 0", 0, 1, -1},         {"slot 130", 1, -1, -1},    {"after slot 130", 2, 3, -1},
      {"index 9", 3, -1, -1},        {"empty slot", 4, -1, -1},  {"after the empty slot", 5, 2, -1},
      {"entry 256 is entry 0", 256, 1, -1},
  };
  for (const Case& k : cases) {
    RoutePoint* expected = k.point < 0 ? nullptr : PointOf(f.network, static_cast<u32>(k.point));
    if (GetRoutePoint(route, k.entry) != expected) QT_FAIL(k.label);
    // A link needs a point at this entry and at the one before. Entry 2 resolves to point 3, yet
    // entry 1 has no point, so there is no link; entry 0 has nothing before it.
    if (RouteEntryLink(route, k.entry) != nullptr) QT_FAIL(k.label);
  }
  const qt::RouteEntrySpec joined[] = {{4, 1}, {4, 2}};
  QT_EXPECT_EQ(RouteEntryLink(qt::NewRoutePath(joined), 1), LinkOf(f.network, 1));
  QT_EXPECT_EQ(RouteEntryLink(qt::NewRoutePath(joined), 257), LinkOf(f.network, 1));  // entry 257 is 1
  // Clears the global through which entries find their graph; the same entry 0 that resolved above
  // now gives no point.
  qr::guest::MiniBigBoi() = 0;
  QT_EXPECT_EQ(GetRoutePoint(route, 0), nullptr);
  // Without a route the walking does nothing.
  KeyPath* p = NewKeyPath();
  // A link planted without a route shows that the walking calls return before touching the field,
  // rather than clearing it.
  p->route_link = LinkOf(f.network, 0);
  QT_EXPECT_EQ(AdvanceRoute(p), nullptr);
  QT_EXPECT_EQ(StepRouteBack(p), nullptr);
  JumpToRouteGoal(p);
  QT_EXPECT_EQ(p->route_position, kNoRoutePosition);
  QT_EXPECT_EQ(p->route_link, LinkOf(f.network, 0));
}

QT_TEST(KeyPath, AOneEntryRouteStaysAtItsOnlyEntry) {
  // The result is not needed, but the graph must exist for the route's entry to resolve.
  NewChain();
  const qt::RouteEntrySpec entries[] = {{4, 2}};
  KeyPath* p = NewKeyPath();
  SetRoute(p, qt::NewRoutePath(entries));
  QT_EXPECT_EQ(p->route_position, 0);
  // The only entry is start and goal at once, so advancing wraps immediately, and stepping back
  // clears the flag without moving.
  AdvanceRoute(p);
  QT_EXPECT_TRUE((p->flags & kKeyPathWrapped) != 0);
  StepRouteBack(p);
  QT_EXPECT_EQ(p->route_position, 0);
  QT_EXPECT_EQ(p->flags & kKeyPathWrapped, 0);
}

QT_TEST(KeyPath, AHeapRefusingTheGrownArrayLeavesThePath) {
  KeyPath* p = NewKeyPath();
  for (u32 i = 0; i < 10; ++i) AddKey(p, i);
  // Made before the heap is emptied, since the record itself needs memory.
  KeyPath* bare = qt::NewRecord<KeyPath>();
  qt::ExhaustHeapCache();
  // The eleventh key needs a larger array. When that is refused the key is dropped, and the old
  // array, its capacity and all the counts stay as they were.
  AddKey(p, 10);
  QT_EXPECT_EQ(p->key_total, 10u);
  QT_EXPECT_EQ(p->key_count, 10);
  QT_EXPECT_EQ(p->last_key, 9);
  QT_EXPECT_EQ(p->key_capacity, 10u);
  InitKeyPath(bare);  // no arrays to be had
  QT_EXPECT_EQ(bare->keys, 0u);
  QT_EXPECT_EQ(bare->key_capacity, 0u);
  // With a capacity of 0 even the first entry needs an allocation, so it is dropped in the same
  // way.
  AddSubPath(bare, 5);
  QT_EXPECT_EQ(bare->sub_path_total, 0u);
  // Has no expectation of its own: it has to get through a path whose array addresses are 0.
  DestroyKeyPath(bare, 0);
}
