// The co-op link between two characters (linking, unlinking, the per-frame swing and throw, the
// chunk change), the hull-fit test, the ground surface, touch notifications and passable marking,
// on characters the kit builds.
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/character/coop_link_joints.h"
#include "game/character/ground_touches.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_set.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/chunk_link.h"
#include "game/world/node_registration.h"

namespace {

struct Pair {
  qt::ObjectInstance a, b;
  PlayableCharacterContext* leader;
  PlayableCharacterContext* follower;
};
Pair NewPair() {
  Pair p{qt::NewCharacter(0), qt::NewCharacter(0), nullptr, nullptr};
  p.leader = reinterpret_cast<PlayableCharacterContext*>(p.a.agent);
  p.follower = reinterpret_cast<PlayableCharacterContext*>(p.b.agent);
  return p;
}
CoopLink* LinkOf(PlayableCharacterContext* c) { return static_cast<CoopLink*>(c->coop_link); }
u32 Pose(PlayableCharacterContext* c) { return CharacterBody(c)->requests; }
// The starter slots queued on a character's instance, oldest first.
u32 Slots(const qt::ObjectInstance& o, u32* out) { return qt::QueuedSlots(o.context, out, 8); }
TimeClock Clock(s32 time, s32 delta) { return TimeClock{1, time, delta}; }
s32 Ticks(f32 seconds) { return static_cast<s32>(seconds * 9000.0f); }

}  // namespace

QT_TEST(CoopLink, LinkAndRelink) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  Pair p = NewPair();
  p.b.context->flags |= 0x20000;  // moved into the leader's link
  QT_EXPECT_EQ(CharacterAgent_Link(p.leader, p.follower), 1);
  QT_ASSERT_NE(LinkOf(p.leader), static_cast<CoopLink*>(nullptr));
  QT_EXPECT_EQ(LinkOf(p.leader)->flags, 0x3001u);
  QT_EXPECT_EQ(p.b.context->flags & 0x20000u, 0u);
  QT_EXPECT_EQ(LinkOf(p.follower)->flags, 1u);
  QT_EXPECT_EQ(CharacterLink_Second(LinkOf(p.leader)), p.follower);
  QT_EXPECT_EQ(CharacterLink_Leader(LinkOf(p.follower)), p.leader);
  QT_EXPECT_EQ(Pose(p.leader) & (kPoseLeader | kPoseFollower), kPoseLeader);
  QT_EXPECT_EQ(Pose(p.follower) & (kPoseLeader | kPoseFollower), kPoseFollower);
  u32 slots[8];
  QT_EXPECT_EQ(Slots(p.a, slots), 1u);
  QT_EXPECT_EQ(slots[0], 65u);
  // Linking the same pair again breaks the old link first: 66, then 65, on both. The old link's
  // destructor handed the saved mark back to the follower's context, so the new link saves it again.
  CharacterAgent_Link(p.leader, p.follower);
  QT_EXPECT_EQ(LinkOf(p.leader)->flags, 0x3001u);
  const u32 na = Slots(p.a, slots);
  QT_ASSERT_EQ(na, 3u);
  QT_EXPECT_EQ(slots[1], 66u);
  QT_EXPECT_EQ(slots[2], 65u);
  const u32 nb = Slots(p.b, slots);
  QT_ASSERT_EQ(nb, 3u);
  QT_EXPECT_EQ(slots[1], 66u);
  CharacterAgent_Unlink(p.leader);
  QT_EXPECT_EQ(LinkOf(p.leader), static_cast<CoopLink*>(nullptr));
  QT_EXPECT_EQ(LinkOf(p.follower), static_cast<CoopLink*>(nullptr));
  QT_EXPECT_EQ(Pose(p.follower) & kPoseFollower, 0u);
  QT_EXPECT_EQ(p.b.context->flags & 0x20000u, 0x20000u);
  // Without the mark the unlink clears the context's bit.
  CharacterAgent_Link(p.leader, p.follower);
  LinkOf(p.leader)->flags &= ~0x2000u;
  p.b.context->flags |= 0x20000;
  CharacterAgent_Unlink(p.leader);
  QT_EXPECT_EQ(p.b.context->flags & 0x20000u, 0u);
  QT_EXPECT_EQ(p.b.context->flags & 1u, 0u);  // and sets nothing else: bit 0 would mark it removed
}

// A follower already linked to another leader loses that link first (66 before its new 65); the
// leader keeps its clock's time at the link.
QT_TEST(CoopLink, LinkBreaksTheFollowersOldLinkAndKeepsTheTime) {
  Pair p = NewPair();
  qt::ObjectInstance c = qt::NewCharacter(0);
  auto* second = reinterpret_cast<PlayableCharacterContext*>(c.agent);
  CharacterAgent_Link(second, p.follower);
  GetContextClock(p.a.context)->time = 4321;
  CharacterAgent_Link(p.leader, p.follower);
  QT_EXPECT_EQ(p.leader->build_word, 4321u);
  u32 slots[8];
  QT_ASSERT_EQ(Slots(p.b, slots), 3u);
  QT_EXPECT_EQ(slots[0], 65u);
  QT_EXPECT_EQ(slots[1], 66u);
  QT_EXPECT_EQ(slots[2], 65u);
  QT_EXPECT_EQ(CharacterLink_Leader(LinkOf(p.follower)), p.leader);
}

// Each side's record listens to its character's animation from the link on (the arm and hand
// joints, 2 among them) and stops when the record goes, whoever destroys it; the unlink frees the
// record it destroys.
QT_TEST(CoopLink, RecordsListenToTheAnimation) {
  Pair p = NewPair();
  OgiAnimator* a = qt::NewModelAnimator(p.a.context, 20);
  OgiAnimator* b = qt::NewModelAnimator(p.b.context, 20);
  CharacterAgent_Link(p.leader, p.follower);
  QT_EXPECT_TRUE(qt::HoldsJointController(a, 2, LinkOf(p.leader)));
  QT_EXPECT_TRUE(qt::HoldsJointController(b, 2, LinkOf(p.follower)));
  CoopLink* lead = LinkOf(p.leader);
  const u32 lead_flags = lead->flags;
  FUN_0014dc18(lead, 0);
  QT_EXPECT_FALSE(qt::HoldsJointController(a, 2, lead));
  // A destroyed record's head: the base table, the flags with the state (bits 0-3) cleared.
  const u32 kept[2] = {qr::guest::kJointHookMethods, lead_flags & ~0xFu};
  QT_EXPECT_EQ(qt::HeapItemsHolding(kept, sizeof kept), 1u);
  p.leader->coop_link = nullptr;
  MemoryDeallocate_(lead);
  CoopLink* follow = LinkOf(p.follower);
  const u32 gone[2] = {qr::guest::kJointHookMethods, follow->flags & ~0xFu};
  CharacterAgent_Unlink(p.follower);
  QT_EXPECT_FALSE(qt::HoldsJointController(b, 2, follow));
  QT_EXPECT_EQ(qt::HeapItemsHolding(gone, sizeof gone), 0u);  // destroyed and freed
}

// Events 65 and 66 are each character's own: no other instance, flag 0 and byte 0.
QT_TEST(CoopLink, LinkEventsCarryNoArguments) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  CharacterAgent_Unlink(p.leader);
  const qt::ObjectInstance* pair[] = {&p.a, &p.b};
  for (const qt::ObjectInstance* o : pair) {
    qt::QueuedStarter queued[8];
    const u32 n = qt::QueuedStarters(o->context, queued, 8);
    QT_ASSERT_EQ(n, 2u);
    for (u32 i = 0; i < n; ++i) {
      QT_EXPECT_EQ(u32(queued[i].id), u32(qt::kFirstTestStarter) + (i == 0 ? 65u : 66u));
      QT_EXPECT_TRUE(queued[i].other == nullptr);
      QT_EXPECT_EQ(u32(queued[i].flag), 0u);
      QT_EXPECT_EQ(u32(queued[i].slot), 0u);
    }
  }
}

// A new record's hand and hold points are the default box's first corner with w 1.0. Destroying a
// record drops both references, leaves the base table and frees the record itself only when
// asked.
QT_TEST(CoopLink, RecordPointsAndDestructor) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  CoopLink* lead = LinkOf(p.leader);
  CoopLink* follow = LinkOf(p.follower);
  const Vector4 corner = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  const CoopLink* links[] = {lead, follow};
  for (const CoopLink* l : links) {
    const Vector4* points[] = {&l->link_point, &l->hold[0], &l->hold[1]};
    for (const Vector4* v : points) {
      QT_EXPECT_EQ(v->x, corner.x);
      QT_EXPECT_EQ(v->y, corner.y);
      QT_EXPECT_EQ(v->z, corner.z);
      QT_EXPECT_EQ(v->w, 1.0f);
    }
  }
  ReferenceRecord* a_ref = AddReference(p.a.context);  // kept alive past the links' holds
  ReferenceRecord* b_ref = AddReference(p.b.context);
  const u32 a_holders = a_ref->count_flags & 0xFFFFFFu, b_holders = b_ref->count_flags & 0xFFFFFFu;
  const u32 items_with_links = qt::HeapItemsInUse() + qt::HeapBlocksInUse();

  FUN_0014dc18(lead, 0);
  p.leader->coop_link = nullptr;
  QT_EXPECT_TRUE(lead->follower == nullptr);
  QT_EXPECT_TRUE(lead->leader == nullptr);
  QT_EXPECT_EQ(lead->table, qr::guest::kJointHookMethods);
  QT_EXPECT_EQ(b_ref->count_flags & 0xFFFFFFu, b_holders - 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), items_with_links);

  FUN_0014dc18(follow, 1);
  p.follower->coop_link = nullptr;
  QT_EXPECT_EQ(a_ref->count_flags & 0xFFFFFFu, a_holders - 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), items_with_links - 1);
  MemoryDeallocate_(lead);
  RemoveReference(&a_ref);
  RemoveReference(&b_ref);
}

// A leader's record that made its arm chain destroys it with itself: the controller and its five
// links go back to the heap, and a record destroyed in place holds no chain after it.
QT_TEST(CoopLink, DestructorFreesTheArmChain) {
  qt::SetUpCoopArmChain({0.3f, 0.3f, 0.05f, 0.256f, 0.3f}, {-0.5f, -1.0f, 1.0f, 1.5f, 0.5f});
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  CoopLink* lead = LinkOf(p.leader);
  const u32 items_before = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f}, reach{0.4f, 0.0f, 1.0f, 1.0f};
  FUN_0014d5f0(lead, &origin, &reach);
  QT_EXPECT_TRUE(lead->chain != nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), items_before + 6);

  FUN_0014dc18(lead, 0);
  p.leader->coop_link = nullptr;
  QT_EXPECT_TRUE(lead->chain == nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), items_before);
  MemoryDeallocate_(lead);
}

// A record built over used memory: every field the constructor owns is set, on either side.
QT_TEST(CoopLink, ConstructorSetsEveryField) {
  Pair p = NewPair();
  const Vector4 at{2.0f, 3.0f, 4.0f, 1.0f};  // a position newer than the matrix
  const Vector4 corner = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  auto* l = static_cast<CoopLink*>(MemoryAllocate(sizeof(CoopLink)));
  for (u32 side = 0; side < 2; ++side) {
    memset(l, 0x5A, sizeof(CoopLink));
    p.b.context->place->MoveTo(&at);
    QT_EXPECT_EQ(FUN_0014d7f8(l, p.follower, p.leader, side), l);
    QT_EXPECT_EQ(l->table, qr::guest::kCoopLinkMethods);
    QT_EXPECT_TRUE(l->owner == p.follower);
    QT_EXPECT_TRUE(l->chain == nullptr);
    QT_EXPECT_EQ(l->ramp, 0.0f);
    QT_EXPECT_EQ(l->blend, 1.0f);
    QT_EXPECT_EQ(l->flags, side != 0 ? 0x1001u : 1u);
    QT_EXPECT_TRUE(HolderTarget(side != 0 ? &l->follower : &l->leader) == p.a.context);
    QT_EXPECT_TRUE((side != 0 ? l->leader : l->follower) == nullptr);
    QT_EXPECT_BITS(l->remembered.x, 0x501502F9u);  // 1e10
    QT_EXPECT_EQ(l->swing_seconds, 0.0f);
    QT_EXPECT_EQ(l->swing_cooldown, 0.0f);
    const Vector4* points[] = {&l->link_point, &l->hold[0], &l->hold[1]};
    for (const Vector4* v : points) {
      QT_EXPECT_TRUE(v->x == corner.x && v->y == corner.y && v->z == corner.z && v->w == 1.0f);
    }
    if (side == 0) {  // the follower's own place, brought up to date, and carried direction
      QT_EXPECT_TRUE(l->target.x == at.x && l->target.y == at.y && l->target.z == at.z &&
                     l->target.w == 1.0f);
      QT_EXPECT_TRUE(l->carried.x == 0.0f && l->carried.y == 0.0f && l->carried.z == 0.0f &&
                     l->carried.w == 1.0f);
      QT_EXPECT_EQ(l->distance, 1.0f);
    }
    FUN_0014dc18(l, 0);
  }
  MemoryDeallocate_(l);
}

// The walk reset puts a used walk part back: state 1, the default corner in its three points,
// its four words 0; the hold mode writes state 34 into the low byte and motion mode 3.
QT_TEST(CoopLink, WalkResetAndHoldMode) {
  Pair p = NewPair();
  auto* walk = static_cast<WalkController*>(p.leader->walk_part);
  QT_ASSERT_TRUE(walk != nullptr);
  const Vector4 corner = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  walk->state = 0x1207u;
  walk->reserved = 9;
  walk->vector_64 = walk->vector_112 = walk->vector_128 = Vector4{7, 7, 7, 7};
  walk->words_92[0] = walk->words_92[1] = walk->words_144[0] = walk->words_144[1] = 5;
  FUN_00160570(walk);
  QT_EXPECT_EQ(walk->state, 1u);
  QT_EXPECT_EQ(walk->reserved, 0u);
  const Vector4* points[] = {&walk->vector_64, &walk->vector_112, &walk->vector_128};
  for (const Vector4* v : points) {
    QT_EXPECT_TRUE(v->x == corner.x && v->y == corner.y && v->z == corner.z && v->w == 1.0f);
  }
  QT_EXPECT_EQ(walk->words_92[0] | walk->words_92[1] | walk->words_144[0] | walk->words_144[1],
               0u);
  walk->state = 0x1207u;
  SetModeOf(p.leader, 9);
  FUN_001603e0(walk);
  QT_EXPECT_EQ(walk->state, 0x1222u);
  QT_EXPECT_EQ(ModeOf(p.leader), 3u);
}

QT_TEST(CoopLink, SwingsAtMostOnceAQuarterSecondAndThrowsWaitHalfASecond) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  const s32 start = static_cast<s32>(p.leader->build_word);
  float* action2 = &p.leader->input.action[2];
  *action2 = 1.0f;
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(p.leader);
  // Within the first half second: the action goes to neither a throw nor a swing.
  TimeClock clock = Clock(start + Ticks(0.25f), Ticks(0.1f));
  body->requests |= 0x2;  // would be a high throw
  FUN_0012e9e8(p.leader, &clock, body);
  QT_EXPECT_EQ(LinkOf(p.leader)->flags & 0xFu, 1u);
  QT_EXPECT_NE(LinkOf(p.leader), static_cast<CoopLink*>(nullptr));
  body->requests &= ~0x2u;
  // After it: a swing (state 2 on both links, motion mode 3 becomes 9).
  SetModeOf(p.leader, 3);
  clock = Clock(start + Ticks(1.0f), Ticks(0.1f));
  FUN_0012e9e8(p.leader, &clock, body);
  QT_EXPECT_EQ(LinkOf(p.leader)->flags & 0xFu, 2u);
  QT_EXPECT_EQ(LinkOf(p.follower)->flags & 0xFu, 2u);
  QT_EXPECT_EQ(ModeOf(p.leader), 9u);
  // The swing ends once more than a second has passed, with a quarter second of cooldown.
  clock = Clock(start + Ticks(2.1f), Ticks(0.1f));
  FUN_0012e9e8(p.leader, &clock, body);
  QT_EXPECT_EQ(LinkOf(p.leader)->flags & 0xFu, 1u);
  QT_EXPECT_EQ(ModeOf(p.leader), 3u);
  QT_EXPECT_EQ(LinkOf(p.leader)->swing_cooldown, 0.25f - 0.1f);
  clock = Clock(start + Ticks(2.2f), Ticks(0.1f));
  FUN_0012e9e8(p.leader, &clock, body);
  QT_EXPECT_EQ(LinkOf(p.leader)->flags & 0xFu, 1u);  // still cooling down
}

namespace {

// What the follower's launch (operation 21) was given.
struct LaunchLog {
  u32 calls;
  void* self;
  Vector4 local;
  void* leader;
  f32 value;
};
LaunchLog g_launch;
void RecordLaunch(void* self, const Vector4* local, void* leader, f32 value) {
  g_launch = LaunchLog{g_launch.calls + 1, self, *local, leader, value};
}

}  // namespace

// The two throws: the high one (the throw-high pose) puts the follower 2.25 above the leader and
// launches it at 19 along the facing and 16 up with 40; the spin throw (the leader spinning) puts
// it one ahead and 0.4 up, at 33 along and 10.5 up with 25. Each tells both characters (70 high,
// 69 spin, the follower's with the leader as the asker), lifts the follower off the ground and
// lets go of what it stood on, and moves its motion mode (3 to 14 high, 3 to 13 spin).
QT_TEST(CoopLink, TheThrowsValues) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  enum Facing { kPlain, kTurned, kTilted };  // +z; +x by a newer quaternion; (0, 0.6, 0.8)
  struct Case {
    const char* label;
    bool high;
    Facing facing;
    u32 mode_before, mode_after;
    f32 x, y, z;     // the follower's place after
    f32 lx, ly, lz;  // the launch velocity in the follower's frame
    f32 value;
    u32 event;
    bool follower_turned = false;  // its rows x (0, 0, -1), z (1, 0, 0)
  } cases[] = {
      {"high", true, kPlain, 3, 14, 0.0f, 2.25f, 0.0f, 0.0f, 16.0f, 19.0f, 40.0f, 70},
      {"high from mode 13", true, kPlain, 13, 14, 0.0f, 2.25f, 0.0f, 0.0f, 16.0f, 19.0f, 40.0f, 70},
      {"high, turned", true, kTurned, 3, 14, 0.0f, 2.25f, 0.0f, 19.0f, 16.0f, 0.0f, 40.0f, 70},
      {"high, tilted", true, kTilted, 3, 14, 0.0f, 2.25f, 0.0f, 0.0f, 27.4f, 15.2f, 40.0f, 70},
      {"spin", false, kPlain, 3, 13, 0.0f, 0.4f, 1.0f, 0.0f, 10.5f, 33.0f, 25.0f, 69},
      {"spin from mode 14", false, kPlain, 14, 3, 0.0f, 0.4f, 1.0f, 0.0f, 10.5f, 33.0f, 25.0f, 69},
      {"spin, turned", false, kTurned, 3, 13, 1.0f, 0.4f, 0.0f, 33.0f, 10.5f, 0.0f, 25.0f, 69},
      {"spin, tilted", false, kTilted, 3, 13, 0.0f, 1.0f, 0.8f, 0.0f, 30.3f, 26.4f, 25.0f, 69},
      {"high, the follower turned", true, kPlain, 3, 14, 0.0f, 2.25f, 0.0f, -19.0f, 16.0f, 0.0f, 40.0f, 70, true},
  };
  for (const Case& c : cases) {
    g_launch = LaunchLog{};
    Pair p = NewPair();
    p.b.context->chunk = p.a.context->chunk;
    CharacterAgent_Link(p.leader, p.follower);
    p.follower->common.base.table = qt::ClassTable::New(27).Entry(168, &RecordLaunch).address();
    p.leader->input.action[2] = 1.0f;
    if (c.high) CharacterBody(p.leader)->requests |= 0x2;
    else SetModeOf(p.leader, 6);
    ObjectPlace* place = p.a.context->place;
    if (c.facing == kTurned) {
      place->rotation = Vector4{0.0f, 0.70710677f, 0.0f, 0.70710677f};
      place->flags |= kPlaceRotationNewer;
    } else if (c.facing == kTilted) {
      f32* m = place->matrix.m;
      m[4] = 0.0f, m[5] = 0.8f, m[6] = -0.6f;
      m[8] = 0.0f, m[9] = 0.6f, m[10] = 0.8f;
    }
    if (c.follower_turned) {
      f32* m = p.b.context->place->matrix.m;
      m[0] = 0.0f, m[1] = 0.0f, m[2] = -1.0f;
      m[8] = 1.0f, m[9] = 0.0f, m[10] = 0.0f;
    }
    SetModeOf(p.follower, c.mode_before);
    CharacterBody(p.follower)->state |= 0x4;
    p.follower->state |= 0x2301;  // a ground kind beside an odd state code and a kept bit
    const u32 kept_state = p.follower->state & ~0xF00u;
    InstanceContext* ground = qt::NewContext(nullptr);
    p.follower->first_holder = AddReference(ground);
    ReferenceRecord* kept = AddReference(ground);  // the ground lives on: the holder is cleared by the throw
    p.follower->ground_stamp = 5;
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + Ticks(1.0f), 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    const Vector4& at = p.b.context->place->position;
    bool ok = g_launch.calls == 1 && g_launch.self == p.follower && g_launch.leader == p.a.context &&
              g_launch.value == c.value && gm::Abs(at.x - c.x) < 1e-4f && gm::Abs(at.y - c.y) < 1e-4f &&
              gm::Abs(at.z - c.z) < 1e-4f && gm::Abs(g_launch.local.x - c.lx) < 1e-4f &&
              gm::Abs(g_launch.local.y - c.ly) < 1e-4f &&
              gm::Abs(g_launch.local.z - c.lz) < 1e-4f && ModeOf(p.follower) == c.mode_after &&
              (CharacterBody(p.follower)->state & 0x4) == 0 && p.follower->state == kept_state &&
              p.follower->first_holder == nullptr && p.follower->ground_stamp == 0 &&
              (kept->count_flags & kReferenceCountMask) == 1;
    u32 slots[8];
    ok = ok && Slots(p.a, slots) >= 1 && slots[Slots(p.a, slots) - 1] == c.event;
    ok = ok && Slots(p.b, slots) >= 1 && slots[Slots(p.b, slots) - 1] == c.event;
    qt::QueuedStarter queued[8];
    const u32 n = qt::QueuedStarters(p.b.context, queued, 8);
    ok = ok && n >= 1 && queued[n - 1].other == p.a.context && queued[n - 1].flag == 0 &&
         queued[n - 1].slot == 0;
    const u32 m = qt::QueuedStarters(p.a.context, queued, 8);
    ok = ok && m >= 1 && queued[m - 1].other == nullptr && queued[m - 1].flag == 0 && queued[m - 1].slot == 0;
    if (!ok) QT_FAIL(c.label);
  }
}

// The throw asks for room at a point halfway up as well as at the target: a floor between them
// refuses it.
QT_TEST(CoopLink, TheThrowAsksForRoomHalfwayToo) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    bool high;
    f32 floor;
    bool thrown;
  } cases[] = {
      {"high: a floor at 2 under the target", true, 2.0f, false},
      {"high: nothing in the way", true, 100.0f, true},
  };
  for (const Case& c : cases) {
    g_launch = LaunchLog{};
    Pair p = NewPair();
    p.b.context->chunk = p.a.context->chunk;
    CharacterAgent_Link(p.leader, p.follower);
    p.follower->common.base.table = qt::ClassTable::New(27).Entry(168, &RecordLaunch).address();
    qt::GiveChunkFloor(p.a.context->chunk, c.floor, 0x00100010u);
    p.leader->input.action[2] = 1.0f;
    if (c.high) CharacterBody(p.leader)->requests |= 0x2;
    else SetModeOf(p.leader, 6);
    SetModeOf(p.follower, 3);
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + Ticks(1.0f), 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    if ((g_launch.calls == 1) != c.thrown) QT_FAIL(c.label);
  }
}

QT_TEST(CoopLink, ThrowMovesAndLaunchesTheFollowerOrIsRefused) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    bool blocked;
  } cases[] = {{"thrown", false}, {"refused where the follower does not fit", true}};
  for (const Case& c : cases) {
    qt::ClearCalls();
    Pair p = NewPair();
    p.b.context->chunk = p.a.context->chunk;
    CharacterAgent_Link(p.leader, p.follower);
    if (c.blocked) qt::GiveChunkFloor(p.a.context->chunk, 2.5f, 0x00100010u);  // across both test points
    // The follower's launch (operation 21) recorded.
    const u32 table = qt::ClassTable::New(27).Entry(168, +[](void* self, void*, void*) {
                        qt::NeighbourCall("Launch", 0, self);
                      }).address();
    p.follower->common.base.table = table;
    p.leader->input.action[2] = 1.0f;
    CharacterBody(p.leader)->requests |= 0x2;
    SetModeOf(p.follower, 3);
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + Ticks(1.0f), 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    const auto* walk = static_cast<const WalkController*>(p.leader->walk_part);
    // The walk state 34 and motion mode 3 come first; a throw's unlink then resets the walk.
    bool ok = (walk->state & 0xFF) == (c.blocked ? 34u : 1u) && ModeOf(p.leader) == 3;
    if (c.blocked) {
      ok = ok && LinkOf(p.leader) != nullptr && qt::Calls("Launch") == 0;
    } else {
      ok = ok && LinkOf(p.leader) == nullptr && qt::Calls("Launch") == 1 &&
           p.b.context->place->position.y == 2.25f && ModeOf(p.follower) == 14 &&
           (CharacterBody(p.follower)->base.events & 0x400) != 0 && p.follower->stood_hull == -1;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(CharacterShared, HullFitPushAndExclusions) {
  struct Case {
    const char* label;
    f32 floor;
    u32 kind, push;
    bool fits;
    bool pushed;
    f32 lift = 0.0f;     // the height offset
    f32 pending = 0.0f;  // a pending position this far above the place's, 0 none
  } cases[] = {
      {"standing hull into the floor, push off", 0.25f, 0, 0, false, false},
      {"standing hull into the floor, push on", 0.25f, 0, 1, false, true},
      {"the low hull clears a floor above its top", 1.0f, 3, 1, true, false},
      {"kind 7 tests the low hull too", 1.0f, 7, 0, true, false},
      {"kind 8 tests the standing hull", 1.0f, 8, 0, false, false},
      // The start is the place's position raised by the height offset, a pending one taken first.
      {"the height offset lifts the hull clear", 0.25f, 0, 0, true, false, 0.5f},
      {"a pending position lifts it clear", 0.25f, 0, 0, true, false, 0.0f, 0.5f},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewCharacter(0);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    qt::GiveChunkFloor(o.context->chunk, c.floor, 0x00100010u);
    x->height_offset = c.lift;
    if (c.pending != 0.0f) {
      ObjectPlace* place = o.context->place;
      place->matrix.m[12] = place->position.x;
      place->matrix.m[13] = place->position.y + c.pending;
      place->matrix.m[14] = place->position.z;
      place->matrix.m[15] = 1.0f;
      place->flags |= 0x4u;
    }
    CharacterBody(x)->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    const bool fits = FUN_001380f0(x, c.kind, c.push, nullptr, nullptr);
    const Vector4& v = CharacterBody(x)->vectors[0];
    const bool pushed = v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
    if (fits != c.fits || pushed != c.pushed) QT_FAIL(c.label);
  }
  // A wall the hull reaches into pushes it out sideways: the push-out's x and z are added as well.
  const bool acrosses[] = {false, true};
  for (const bool across : acrosses) {
    qt::ObjectInstance o = qt::NewCharacter(0);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    const Vector4 at = o.context->place->position;
    Vector4 wall[6] = {{0.2f, -2.0f, -2.0f, 1.0f}, {0.2f, 4.0f, -2.0f, 1.0f}, {0.2f, 4.0f, 2.0f, 1.0f},
                       {0.2f, -2.0f, -2.0f, 1.0f}, {0.2f, 4.0f, 2.0f, 1.0f},  {0.2f, -2.0f, 2.0f, 1.0f}};
    for (Vector4& v : wall) {
      if (across) v = Vector4{v.z, v.y, v.x, 1.0f};
      v = Vector4{v.x + at.x, v.y + at.y, v.z + at.z, 1.0f};
    }
    qt::GiveChunkTriangles(o.context->chunk, wall, 2, 0x00100010u);
    CharacterBody(x)->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    QT_EXPECT_FALSE(FUN_001380f0(x, 0, 1, nullptr, nullptr));
    const Vector4& v = CharacterBody(x)->vectors[0];
    if (!((across ? v.z : v.x) < 0.0f) || (across ? v.x : v.z) != 0.0f) QT_FAIL(across ? "z" : "x");
  }
}

// Another character's hull where the character stands stops the fit, unless it is the instance
// stood on or the co-op partner.
QT_TEST(CharacterShared, HullFitExcludesWhatItStandsOnAndItsPartner) {
  struct Case {
    const char* label;
    bool stood_on, linked, fits;
    bool follower = false;  // the follower tests, the leader in its way
  } cases[] = {
      {"another character in the way", false, false, false},
      {"the instance stood on", true, false, true},
      {"the co-op partner", false, true, true},
      {"the co-op partner, from the follower", false, true, true, true},
      {"another character in the follower's way", false, false, false, true},
  };
  for (const Case& c : cases) {
    Pair p = NewPair();
    qt::ObjectInstance& other = c.follower ? p.a : p.b;
    PlayableCharacterContext* tester = c.follower ? p.follower : p.leader;
    qt::GiveBoxHull(other.context, Vector4{-1.0f, 0.0f, -1.0f, 1.0f}, Vector4{1.0f, 2.0f, 1.0f, 1.0f});
    ChunkData* chunk = (c.follower ? p.b : p.a).context->chunk;  // the tester's
    qt::PlaceWorldInstance(chunk, other.context, other.context->nodes.classes);
    if (c.stood_on) tester->first_holder = AddReference(other.context);
    if (c.linked) CharacterAgent_Link(p.leader, p.follower);
    if (FUN_001380f0(tester, 0, 0, nullptr, nullptr) != c.fits) QT_FAIL(c.label);
  }
  // Standing on a third character while linked excludes both it and the partner. Kind 0 with a
  // touch record tells the character of each instance in the way, once.
  const bool links[] = {true, false};
  for (const bool linked : links) {
    Pair p = NewPair();
    qt::ObjectInstance third = qt::NewCharacter(0);
    ChunkData* chunk = p.a.context->chunk;
    qt::ObjectInstance* in_the_way[] = {&p.b, &third};
    for (qt::ObjectInstance* o : in_the_way) {
      qt::GiveBoxHull(o->context, Vector4{-1.0f, 0.0f, -1.0f, 1.0f}, Vector4{1.0f, 2.0f, 1.0f, 1.0f});
      qt::PlaceWorldInstance(chunk, o->context, o->context->nodes.classes);
    }
    p.leader->first_holder = AddReference(third.context);
    if (linked) CharacterAgent_Link(p.leader, p.follower);
    qt::RecordCharacterTouchesAndDamage(&p.leader->common.base);
    qt::ClearCalls();
    const Vector4 touch{0.5f, 0.25f, 0.75f, 1.0f};
    const bool fits = FUN_001380f0(p.leader, 0, 0, &touch, nullptr);
    QT_EXPECT_EQ(fits, linked);
    QT_EXPECT_EQ(qt::Calls("CharacterTouch"), linked ? 0u : 1u);
    if (!linked) QT_EXPECT_EQ(qt::CallArg("CharacterTouch", 0, 0), GuestAddress(p.b.context));
  }
}

QT_TEST(GroundTouches, SurfacesReleaseAndStanding) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  u8 surface[144] = {};
  *reinterpret_cast<u16*>(surface + 96) = 7;
  FUN_0013f5c8(p.leader, reinterpret_cast<CollisionSurface*>(surface));
  QT_EXPECT_EQ(p.follower->surface, reinterpret_cast<CollisionSurface*>(surface));  // shared with the follower
  // Standing on a world triangle: nothing is released and the standing test answers 0.
  p.leader->state = 0x100;
  CharacterAgent_LetGoOfStanding(p.leader);
  QT_EXPECT_EQ(p.follower->surface, reinterpret_cast<CollisionSurface*>(surface));
  QT_EXPECT_EQ(FUN_0013f748(p.leader, nullptr), 0);
  // On an instance's hull whose reference went: answers 1 for 0; the release clears both surfaces.
  p.leader->state = 0x300;
  QT_EXPECT_EQ(FUN_0013f748(p.leader, nullptr), 1);
  InstanceContext* under = qt::NewContext(nullptr);
  p.leader->first_holder = AddReference(under);
  QT_EXPECT_EQ(FUN_0013f748(p.leader, under), 1);
  QT_EXPECT_EQ(FUN_0013f748(p.leader, nullptr), 0);
  CharacterAgent_LetGoOfStanding(p.leader);
  QT_EXPECT_EQ(p.leader->state & 0xF00u, 0u);
  QT_EXPECT_EQ(p.leader->first_holder, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(p.follower->surface, static_cast<CollisionSurface*>(nullptr));
}

QT_TEST(GroundTouches, TouchCodes) {
  struct Case {
    const char* label;
    u32 mode;
    f32 ny, vy;
    bool follower;
    u32 touched_codes[2];
    u32 own_code;  // the notification back (0 none)
    u32 answer;    // FUN_00131f20
  } cases[] = {
      {"falling onto a character while spinning", 6, -1.0f, -3.0f, false, {4, 6}, 3, 15},
      {"from below", 3, 1.0f, 0.0f, false, {5, 0}, 3, 5},
      {"from the side", 3, 0.0f, 0.0f, false, {3, 0}, 3, 3},
      {"a thrown character", 13, -1.0f, -3.0f, false, {13, 0}, 3, 13},
      {"a follower always 9", 6, -1.0f, -3.0f, true, {9, 0}, 3, 9},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(a.agent);
    SetModeOf(x, c.mode);
    x->velocity.y = c.vy;
    if (c.follower) CharacterBody(x)->requests |= kPoseFollower;
    const Vector4 normal{0.0f, c.ny, 0.0f, 1.0f};
    FUN_00132018(x, b.context, &normal);
    u32 told[4] = {}, back[4] = {};
    const u32 n = qt::ObjectEventKinds(b.context, told, 4);
    const u32 m = qt::ObjectEventKinds(a.context, back, 4);
    const u32 expected = c.touched_codes[1] != 0 ? 2u : 1u;
    const bool ok = n == expected && told[0] == c.touched_codes[0] && told[1] == c.touched_codes[1] && m == 1 &&
                    back[0] == c.own_code && FUN_00131f20(x, &normal) == c.answer;
    if (!ok) QT_FAIL(c.label);
  }
  // A leader touching its own follower tells nothing.
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  const Vector4 side{1.0f, 0.0f, 0.0f, 1.0f};
  FUN_00132018(p.leader, p.b.context, &side);
  u32 kinds[4];
  QT_EXPECT_EQ(qt::ObjectEventKinds(p.b.context, kinds, 4), 0u);
}

// A link's chunk change: nothing through a view without bit 0x4 of its byte +2; a follower's target
// point is carried whole, its direction turned only; a leader's matrix is carried and its follower
// offered to the far chunk (0 when the follower is gone).
QT_TEST(CoopLink, ChunkChangeCarriesTheLinkAcrossAView) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  CoopLink* lead = LinkOf(p.leader);
  CoopLink* follow = LinkOf(p.follower);
  auto* view = qt::NewRecord<LinkView>();
  // A quarter turn about z, then 10 along x.
  const f32 rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  for (u32 i = 0; i < 16; ++i) view->transform.m[i] = rows[i];
  view->chunk = qt::NewTestChunk();
  follow->target = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  follow->carried = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_0015fd10(follow, 0, view), 0);
  QT_EXPECT_EQ(FUN_0015fd10(lead, 0, view), 0);
  QT_EXPECT_EQ(follow->target.x, 1.0f);
  QT_EXPECT_EQ(p.b.context->chunk == view->chunk, false);

  view->flags = kLinkViewPassesAttached;  // bit 0x4 of byte +2
  QT_EXPECT_EQ(FUN_0015fd10(follow, 0, view), 1);
  const Vector4 target{8.0f, 1.0f, 3.0f, 1.0f}, carried{0.0f, 1.0f, 0.0f, 1.0f};
  QT_EXPECT_TRUE(memcmp(&follow->target, &target, sizeof target) == 0);
  QT_EXPECT_TRUE(memcmp(&follow->carried, &carried, sizeof carried) == 0);

  InitIdentityMatrix(&lead->matrix);
  QT_EXPECT_EQ(FUN_0015fd10(lead, 0, view), 1);
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(lead->matrix.m[i], rows[i]);
  QT_EXPECT_EQ(p.b.context->chunk, view->chunk);  // the follower went with the leader
  RemoveReference(&lead->follower);
  lead->follower = nullptr;  // a link holding no follower
  QT_EXPECT_EQ(FUN_0015fd10(lead, 0, view), 0);
}

// Passable marking of the solid list's instance volumes by a kind bit of their objects' instance
// flags: objects without the bit pass, objects with it stop, unless they are characters thrown or
// flying (motion modes 13 and 14); other volumes and instances without a main node are left.
QT_TEST(GroundTouches, PassableMarking) {
  constexpr u32 kBit = 5;
  qt::ObjectInstance plain = qt::NewObjectInstance(4), solid = qt::NewObjectInstance(4);
  qt::ObjectInstance thrown = qt::NewCharacter(0), flying = qt::NewCharacter(0), walking = qt::NewCharacter(0);
  qt::ObjectInstance* stopped[] = {&solid, &thrown, &flying, &walking};
  for (qt::ObjectInstance* o : stopped) o->holder->instance_flags |= 1u << kBit;
  SetModeOf(reinterpret_cast<PlayableCharacterContext*>(thrown.agent), 13);
  SetModeOf(reinterpret_cast<PlayableCharacterContext*>(flying.agent), 14);
  SetModeOf(reinterpret_cast<PlayableCharacterContext*>(walking.agent), 3);
  struct Case {
    const char* label;
    InstanceContext* owner;
    u32 kind;
    bool passable;
  } cases[] = {
      {"without the bit", plain.context, kVolumeHull, true},
      {"with the bit", solid.context, kVolumeHull, false},
      {"a thrown character", thrown.context, kVolumeHull, true},
      {"a flying character", flying.context, kVolumeHull, true},
      {"a walking character", walking.context, kVolumeHull, false},
      {"no main node", qt::NewContext(nullptr), kVolumeHull, false},
      {"a triangle", nullptr, kVolumeTriangle, false},
      {"an instance's volume not marked as its own", plain.context, 0, false},
  };
  auto* set = qt::NewRecord<ContactSet>();
  const u32 n = sizeof cases / sizeof cases[0];
  for (u32 i = 0; i < n; ++i) {
    set->a.volumes[i].owner = GuestAddress(cases[i].owner);
    set->a.volumes[i].kind = cases[i].kind;
  }
  set->a.count = static_cast<s32>(n);
  FUN_00135568(nullptr, set, 0);  // bit 0: nothing
  for (u32 i = 0; i < n; ++i) QT_EXPECT_EQ(set->a.volumes[i].kind & kVolumeDetectOnly, 0u);
  FUN_00135568(nullptr, set, kBit);
  for (u32 i = 0; i < n; ++i) {
    if (((set->a.volumes[i].kind & kVolumeDetectOnly) != 0) != cases[i].passable) QT_FAIL(cases[i].label);
  }
}

namespace {
u32 HoldsAnObject(GameNode*) { return 1; }
u32 ObjectNodeClass(GameNode*) { return 1; }
}  // namespace

// The object a follower holds goes to the midpoint of the pair's link points, unless a point lies
// 1000 or farther from the origin.
QT_TEST(CoopLink, HeldObjectFollowsThePairWithinTheBound) {
  struct Case {
    const char* label;
    f32 leader_x, follower_x;
    bool moved;
  } cases[] = {
      {"near points", 1.0f, 3.0f, true},
      {"just inside", 999.0f, 997.0f, true},
      {"the follower's point at 1000", 998.0f, 1000.0f, false},
      {"the leader's point at 1000", 1000.0f, 998.0f, false},
      {"the follower's point just inside", 997.0f, 999.5f, true},
      {"the leader's point past 1000", -1001.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    LinkOf(p.leader)->flags |= 0x200;  // the pair holds an object
    LinkOf(p.leader)->link_point = Vector4{c.leader_x, 0.0f, 0.0f, 1.0f};
    LinkOf(p.follower)->link_point = Vector4{c.follower_x, 0.0f, 0.0f, 1.0f};
    void* memory = MemoryAllocate(288);
    GameNode* node = qt::NewKitNode(memory, 288,
                                    qt::DefaultNodeClass(48, &ObjectNodeClass).Entry(120, &HoldsAnObject).address());
    RegisterNode(p.b.context, 1, node);
    InstanceContext* held = qt::NewContext(nullptr);
    *GuestPointer<u32>(GuestAddress(node) + 284) = GuestAddress(held);
    TimeClock clock = Clock(0, 0);
    FUN_0012e9e8(p.follower, &clock, CharacterBody(p.follower));
    RotateAndTranslate(held->place);
    const f32 x = held->place->matrix.m[12];
    const f32 expected = c.moved ? (c.leader_x + c.follower_x) * 0.5f : 0.0f;
    if (x != expected) QT_FAIL(c.label);
  }
}

// The held object's up axis turns onto the leader-to-follower line (the shortest turn, applied
// after the object's own rotation, so its facing about the old up axis is kept), its rows come out
// orthonormal, and it is marked moved (bit 0x10 of its byte +4 cleared). A pair along the object's
// up axis, either way, leaves the rotation as it was (no turn axis).
QT_TEST(CoopLink, HeldObjectTurnsUpAlongThePair) {
  const f32 h = 0.70710678f;
  struct Case {
    const char* label;
    Vector4 leader, follower;
    f32 row0[3], row1[3], row2[3];
  } cases[] = {
      // the object starts a quarter turn about y: row 0 (0, 0, -1), row 2 (1, 0, 0)
      {"along x", {1.0f, 0.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      {"along -z", {0.0f, 0.0f, 2.0f, 1.0f}, {0.0f, 0.0f, -2.0f, 1.0f},
       {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}},
      {"half way up x", {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.0f}, {h, h, 0.0f}, {h, -h, 0.0f}},
      {"along the up axis", {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 3.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"down the up axis", {0.0f, 3.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    LinkOf(p.leader)->flags |= 0x200;  // the pair holds an object
    LinkOf(p.leader)->link_point = c.leader;
    LinkOf(p.follower)->link_point = c.follower;
    void* memory = MemoryAllocate(288);
    GameNode* node = qt::NewKitNode(memory, 288,
                                    qt::DefaultNodeClass(48, &ObjectNodeClass).Entry(120, &HoldsAnObject).address());
    RegisterNode(p.b.context, 1, node);
    InstanceContext* held = qt::NewContext(nullptr);
    const Vector4 quarter_y{0.0f, h, 0.0f, h};
    held->place->TurnTo(&quarter_y);
    *reinterpret_cast<u8*>(&held->flags) |= 0x10;
    *GuestPointer<u32>(GuestAddress(node) + 284) = GuestAddress(held);
    TimeClock clock = Clock(0, 0);
    FUN_0012e9e8(p.follower, &clock, CharacterBody(p.follower));
    RotateAndTranslate(held->place);
    const f32* m = held->place->matrix.m;
    QT_EXPECT_EQ(*reinterpret_cast<u8*>(&held->flags) & 0x10, 0);
    for (u32 k = 0; k < 3; ++k) {
      QT_EXPECT_NEAR(m[k], c.row0[k], 1e-3f);
      QT_EXPECT_NEAR(m[4 + k], c.row1[k], 1e-3f);
      QT_EXPECT_NEAR(m[8 + k], c.row2[k], 1e-3f);
      QT_EXPECT_NEAR(m[12 + k], ((&c.leader.x)[k] + (&c.follower.x)[k]) * 0.5f, 1e-5f);
    }
  }
}

// A held object whose matrix carries a scale of 2 and stray fourth words, already at the pair's
// midpoint: its rows come out of length 1 with fourth words 0, the translation's fourth word 1,
// and it still goes on the moved-contexts list though its position did not change.
QT_TEST(CoopLink, HeldObjectMatrixCleanedUp) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  LinkOf(p.leader)->flags |= 0x200;  // the pair holds an object
  LinkOf(p.leader)->link_point = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  LinkOf(p.follower)->link_point = Vector4{3.0f, 0.0f, 0.0f, 1.0f};
  void* memory = MemoryAllocate(288);
  GameNode* node = qt::NewKitNode(memory, 288,
                                  qt::DefaultNodeClass(48, &ObjectNodeClass).Entry(120, &HoldsAnObject).address());
  RegisterNode(p.b.context, 1, node);
  InstanceContext* held = qt::NewContext(nullptr);
  // a quarter turn about y, scaled by 2
  const Matrix4x4 start{{0.0f, 0.0f, -2.0f, 0.5f, 0.0f, 2.0f, 0.0f, 0.5f, 2.0f, 0.0f, 0.0f, 0.5f,
                         2.0f, 0.0f, 0.0f, 3.0f}};
  SetPlaceMatrix(held->place, &start);
  qt::ClearMovedContexts();
  *GuestPointer<u32>(GuestAddress(node) + 284) = GuestAddress(held);
  TimeClock clock = Clock(0, 0);
  FUN_0012e9e8(p.follower, &clock, CharacterBody(p.follower));
  RotateAndTranslate(held->place);
  const f32 expected[16] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, -1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f};
  for (u32 k = 0; k < 16; ++k) QT_EXPECT_NEAR(held->place->matrix.m[k], expected[k], 1e-3f);
  QT_EXPECT_EQ(held->flags & kContextOnMovedList, kContextOnMovedList);
}

// The two link points: from the leader's link while it holds (sub-state 0x200) and from the
// follower's through its leader; neither for a character of neither pose, a link not holding, or a
// follower without its link.
QT_TEST(CoopLink, LinkPointsOfAHoldingPair) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    bool from_follower;
    u32 pose_cleared;  // pose bits taken off the asking character
    u32 sub_state;
    bool follower_link;
    s32 found;
  };
  static const Case cases[] = {
      {"the leader", false, 0, 0x200, true, 1},
      {"the follower", true, 0, 0x200, true, 1},
      {"neither pose", true, 0x600000, 0x200, true, 0},
      {"not holding", false, 0, 0x100, true, 0},
      {"the follower's link gone", false, 0, 0x200, false, 0},
  };
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    CoopLink* lead = LinkOf(p.leader);
    CoopLink* follow = LinkOf(p.follower);
    lead->flags = (lead->flags & ~0xF00u) | k.sub_state;
    lead->link_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    follow->link_point = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
    PlayableCharacterContext* asking = k.from_follower ? p.follower : p.leader;
    CharacterBody(asking)->requests &= ~k.pose_cleared;
    if (!k.follower_link) p.follower->coop_link = nullptr;
    Vector4 a{}, b{};
    const s32 got = FUN_0013fbc0(asking, &a, &b);
    bool ok = got == k.found;
    if (k.found != 0) ok = ok && a.y == 2.0f && b.y == 5.0f;
    if (!k.follower_link) p.follower->coop_link = follow;
    if (!ok) QT_FAIL(k.label);
  }
}

// A swing's start: both links' state 2, both instances marked swinging, event 68 to each character
// (no instance named, no flag, slot 0), the start stamped; none from a leader spinning (mode 6, 10).
QT_TEST(CoopLink, SwingStart) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    u32 mode;
    s32 started;
  };
  static const Case cases[] = {{"walking", 3, 1}, {"spinning, mode 6", 6, 0}, {"spinning, mode 10", 10, 0}};
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    SetModeOf(p.leader, k.mode);
    CoopLink* lead = LinkOf(p.leader);
    lead->swing_stamp = 5;
    p.a.context->flags &= ~0x400u;
    p.b.context->flags &= ~0x400u;
    qt::QueuedStarter before[8];
    const u32 leader_queued = qt::QueuedStarters(p.a.context, before, 8);
    const u32 follower_queued = qt::QueuedStarters(p.b.context, before, 8);
    const u32 now = 12345;
    const s32 got = FUN_0014dd18(lead, &now);
    bool ok = got == k.started;
    const bool on = k.started != 0;
    ok = ok && ((lead->flags & 0xFu) == 2u) == on && ((LinkOf(p.follower)->flags & 0xFu) == 2u) == on;
    ok = ok && ((p.a.context->flags & 0x400u) != 0) == on && ((p.b.context->flags & 0x400u) != 0) == on;
    ok = ok && lead->swing_stamp == (on ? now : 5u);
    const qt::ObjectInstance* both[2] = {&p.a, &p.b};
    const u32 earlier[2] = {leader_queued, follower_queued};
    for (u32 i = 0; i < 2; ++i) {
      qt::QueuedStarter queued[8];
      const u32 n = qt::QueuedStarters(both[i]->context, queued, 8);
      ok = ok && n == earlier[i] + (on ? 1u : 0u);
      if (on && n > 0) {
        const qt::QueuedStarter& q = queued[n - 1];
        ok = ok && q.id == qt::kFirstTestStarter + 68 && q.other == nullptr && q.flag == 0 && q.slot == 0;
      }
    }
    if (!ok) QT_FAIL(k.label);
  }
}

// The link's blend from the follower link's distance ((d - 1.1) x 2.857143, within 0..1), on the
// leader's link too; its ramp rising 10 a second up to 1.
QT_TEST(CoopLink, BlendAndRampOfTheFrame) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    bool leader;
    f32 distance;  // of the follower's link; the leader's is 5
    f32 ramp;
    f32 seconds;
    f32 blend_after, ramp_after;
  };
  static const Case cases[] = {
      {"follower, half way", false, 1.275f, 0.0f, 0.05f, 0.5f, 0.5f},
      {"leader: the follower's distance", true, 1.275f, 0.25f, 0.05f, 0.5f, 0.75f},
      {"below 1.1", false, 1.0f, 0.95f, 0.05f, 0.0f, 1.0f},
      {"above the top", true, 2.0f, 0.5f, 0.1f, 1.0f, 1.0f},
  };
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    CoopLink* lead = LinkOf(p.leader);
    CoopLink* follow = LinkOf(p.follower);
    lead->distance = 5.0f;
    follow->distance = k.distance;
    CoopLink* l = k.leader ? lead : follow;
    l->ramp = k.ramp;
    l->blend = -3.0f;
    TimeClock clock = Clock(100, static_cast<s32>(k.seconds * 9000.0f + 0.5f));
    FUN_0014de38_n32(l, &clock, 0.0f);
    const bool ok = gm::Abs(l->blend - k.blend_after) <= 1e-4f && gm::Abs(l->ramp - k.ramp_after) <= 1e-4f;
    if (!ok) QT_FAIL(k.label);
  }
}

// A swing lasts while at most a second has passed since its start (exactly one second still
// swings); then both links go back to state 1, the follower's pending nibble cleared, and the
// cooldown is a quarter second less the frame.
QT_TEST(CoopLink, SwingEndsOnlyPastOneSecond) {
  qr::guest::TimeToTicks() = 1.0f / 8192.0f;  // a second is 8,192 ticks, exactly
  struct Case {
    const char* label;
    s32 ticks;  // since the swing's start
    bool ends;
  };
  static const Case cases[] = {{"half a second", 4096, false}, {"one second", 8192, false}, {"past it", 8193, true}};
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    CoopLink* lead = LinkOf(p.leader);
    CoopLink* follow = LinkOf(p.follower);
    lead->flags = (lead->flags & ~0xFu) | 2u;
    follow->flags = (follow->flags & ~0xFFu) | 0x32u;
    lead->swing_stamp = 1000;
    lead->swing_cooldown = 0.0f;
    TimeClock clock = Clock(1000 + k.ticks, 128);
    FUN_0014de38_n32(lead, &clock, 0.0f);
    bool ok = lead->swing_seconds == static_cast<f32>(k.ticks) / 8192.0f;
    if (k.ends) {
      ok = ok && (lead->flags & 0xFu) == 1u && (follow->flags & 0xFFu) == 1u &&
           lead->swing_cooldown == 0.25f - 128.0f / 8192.0f;
    } else {
      ok = ok && (lead->flags & 0xFu) == 2u && (follow->flags & 0xFFu) == 0x32u && lead->swing_cooldown == 0.0f;
    }
    if (!ok) QT_FAIL(k.label);
  }
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

// A character without a link leaves the thrown modes 13 and 14 for 3 unless its walk state (the
// low nibble) is the holding state 9; other modes stay.
QT_TEST(CoopLink, UnlinkedCharacterLeavesTheThrownModes) {
  struct Case {
    const char* label;
    u32 mode, walk_state, mode_after;
  };
  static const Case cases[] = {
      {"thrown high, walking", 13, 0x1, 3}, {"thrown spinning, walking", 14, 0x5, 3},
      {"holding", 13, 0x9, 13},             {"holding, high bits set", 14, 0x1209, 14},
      {"another mode", 7, 0x1, 7},
  };
  for (const Case& k : cases) {
    Pair p = NewPair();
    QT_ASSERT_EQ(LinkOf(p.leader), static_cast<CoopLink*>(nullptr));
    static_cast<WalkController*>(p.leader->walk_part)->state = k.walk_state;
    SetModeOf(p.leader, k.mode);
    TimeClock clock = Clock(100, 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    if (ModeOf(p.leader) != k.mode_after) QT_FAIL(k.label);
  }
}

// The leader's action 2 starts a swing only once more than half a second of the link has passed
// (exactly half a second is not enough), and nothing starts one without it.
QT_TEST(CoopLink, SwingNeedsTheActionPastHalfASecond) {
  qr::guest::TimeToTicks() = 1.0f / 8192.0f;  // half a second is 4,096 ticks, exactly
  struct Case {
    const char* label;
    f32 action;
    s32 ticks;  // since the link was made
    u32 state;
  };
  static const Case cases[] = {{"no action", 0.0f, 8192, 1}, {"half a second", 1.0f, 4096, 1},
                               {"past half a second", 1.0f, 4097, 2}};
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    SetModeOf(p.leader, 3);
    p.leader->input.action[2] = k.action;
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + k.ticks, 16);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    if ((LinkOf(p.leader)->flags & 0xFu) != k.state) QT_FAIL(k.label);
  }
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

// A spinning leader's action 2 throws its follower forward: the link ends, the follower is
// launched from a point a unit ahead (0.4 up) and its mode 3 becomes 13.
QT_TEST(CoopLink, ASpinningLeaderThrowsItsFollower) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  const u32 spins[] = {6, 10};
  for (u32 mode : spins) {
    qt::ClearCalls();
    Pair p = NewPair();
    p.b.context->chunk = p.a.context->chunk;
    CharacterAgent_Link(p.leader, p.follower);
    const u32 table = qt::ClassTable::New(27).Entry(168, +[](void* self, void*, void*) {
                        qt::NeighbourCall("Launch", 0, self);
                      }).address();
    p.follower->common.base.table = table;
    p.leader->input.action[2] = 1.0f;
    SetModeOf(p.leader, mode);
    SetModeOf(p.follower, 3);
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + Ticks(1.0f), 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    const bool ok = LinkOf(p.leader) == nullptr && qt::Calls("Launch") == 1 &&
                    gm::Abs(p.b.context->place->position.y - Exact(0.4f)) <= 1e-5f &&
                    ModeOf(p.follower) == 13;
    if (!ok) QT_FAIL(mode == 6 ? "mode 6" : "mode 10");
  }
}

// Only the follower's frame places the held object: the leader's, over the same node, leaves it.
QT_TEST(CoopLink, TheLeadersFrameLeavesTheHeldObject) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  LinkOf(p.leader)->flags |= 0x200;
  LinkOf(p.leader)->link_point = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  LinkOf(p.follower)->link_point = Vector4{3.0f, 0.0f, 0.0f, 1.0f};
  void* memory = MemoryAllocate(288);
  GameNode* node = qt::NewKitNode(memory, 288,
                                  qt::DefaultNodeClass(48, &ObjectNodeClass).Entry(120, &HoldsAnObject).address());
  RegisterNode(p.a.context, 1, node);
  InstanceContext* held = qt::NewContext(nullptr);
  *GuestPointer<u32>(GuestAddress(node) + 284) = GuestAddress(held);
  TimeClock clock = Clock(0, 0);
  FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
  RotateAndTranslate(held->place);
  QT_EXPECT_EQ(held->place->matrix.m[12], 0.0f);
}

namespace {
u32 MayNotAct(GameNode*) { return 0; }
}  // namespace

// The follower's frame leaves the held object when its node may not act, when the leader spins
// (mode 6 or 10) or when the pair does not hold; an object whose byte +4 has bit 0x1 is let go
// (the node's word +284 cleared) unless the node's byte +138 has bit 0x10. A word +284 of 0 holds
// nothing, whatever the node's bit.
QT_TEST(CoopLink, HeldObjectLeftOrLetGo) {
  struct Case {
    const char* label;
    bool may_act;
    u32 leader_mode;
    u32 sub_state;
    u32 object_bit, node_bit;
    bool moved, kept;
    bool none_held = false;  // the node's word +284 is 0
  };
  static const Case cases[] = {
      {"placed", true, 3, 0x200, 0, 0, true, true},
      {"the node may not act", false, 3, 0x200, 0, 0, false, true},
      {"the leader spins, mode 6", true, 6, 0x200, 0, 0, false, true},
      {"the leader spins, mode 10", true, 10, 0x200, 0, 0, false, true},
      {"not holding", true, 3, 0x100, 0, 0, false, true},
      {"the object's bit 0x1: let go", true, 3, 0x200, 0x1, 0, false, false},
      {"the object's bit 0x1 under the node's 0x10", true, 3, 0x200, 0x1, 0x10, true, true},
      {"no object under the node's 0x10", true, 3, 0x200, 0, 0x10, false, true, true},
  };
  for (const Case& k : cases) {
    Pair p = NewPair();
    CharacterAgent_Link(p.leader, p.follower);
    SetModeOf(p.leader, k.leader_mode);
    LinkOf(p.leader)->flags = (LinkOf(p.leader)->flags & ~0xF00u) | k.sub_state;
    LinkOf(p.leader)->link_point = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    LinkOf(p.follower)->link_point = Vector4{3.0f, 0.0f, 0.0f, 1.0f};
    void* memory = MemoryAllocate(288);
    GameNode* node = qt::NewKitNode(
        memory, 288,
        qt::DefaultNodeClass(48, &ObjectNodeClass).Entry(120, k.may_act ? &HoldsAnObject : &MayNotAct).address());
    RegisterNode(p.b.context, 1, node);
    *GuestPointer<u8>(GuestAddress(node) + 138) = static_cast<u8>(k.node_bit);
    InstanceContext* held = qt::NewContext(nullptr);
    held->flags |= k.object_bit;
    u32* word = GuestPointer<u32>(GuestAddress(node) + 284);
    *word = k.none_held ? 0 : GuestAddress(held);
    TimeClock clock = Clock(0, 0);
    FUN_0012e9e8(p.follower, &clock, CharacterBody(p.follower));
    RotateAndTranslate(held->place);
    const bool moved = held->place->matrix.m[12] == 2.0f;
    const bool kept = *word == (k.none_held ? 0 : GuestAddress(held));
    if (moved != k.moved || kept != k.kept) QT_FAIL(k.label);
  }
}

// The thrown follower's motion mode: a high throw makes 13 and 3 into 14, a spinning throw makes 3
// into 13 and 14 into 3; other modes stay. Either throw marks the follower thrown (bit 0x400).
QT_TEST(CoopLink, ThrownFollowersMode) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  struct Case {
    const char* label;
    bool high;
    u32 from, to;
  };
  static const Case cases[] = {
      {"high from 13", true, 13, 14},   {"high from 3", true, 3, 14},   {"high from 7", true, 7, 7},
      {"spinning from 3", false, 3, 13}, {"spinning from 14", false, 14, 3},
      {"spinning from 13", false, 13, 13}, {"spinning from 7", false, 7, 7},
  };
  for (const Case& k : cases) {
    Pair p = NewPair();
    p.b.context->chunk = p.a.context->chunk;
    CharacterAgent_Link(p.leader, p.follower);
    p.follower->common.base.table = qt::ClassTable::New(27).Entry(168, +[](void*, void*, void*) {}).address();
    p.leader->input.action[2] = 1.0f;
    if (k.high) {
      CharacterBody(p.leader)->requests |= 0x2;
      SetModeOf(p.leader, 3);
    } else {
      SetModeOf(p.leader, 6);
    }
    SetModeOf(p.follower, k.from);
    CharacterBody(p.follower)->base.events &= ~0x400u;
    TimeClock clock = Clock(static_cast<s32>(p.leader->build_word) + Ticks(1.0f), 10);
    FUN_0012e9e8(p.leader, &clock, CharacterBody(p.leader));
    const bool ok = LinkOf(p.leader) == nullptr && ModeOf(p.follower) == k.to &&
                    (CharacterBody(p.follower)->base.events & 0x400u) != 0;
    if (!ok) QT_FAIL(k.label);
  }
}

namespace {

// A character's touch of a plain context that holds the node classes of `mask` (no character).
struct Touch {
  qt::ObjectInstance a;
  PlayableCharacterContext* x;
  InstanceContext* touched;
};
Touch NewTouch(u32 mask) {
  Touch t{qt::NewCharacter(0), nullptr, qt::NewContext(nullptr)};
  t.x = reinterpret_cast<PlayableCharacterContext*>(t.a.agent);
  t.touched->nodes.classes = mask;
  return t;
}
u32 Told(InstanceContext* c, qt::PostedObjectEvent* out) { return qt::PostedObjectEvents(c, out, 4); }

}  // namespace

// The touched context is named by the first of its kind bits in the notifications' order; the
// plain notification does not read 0x10, and a context without one of them is told nothing.
QT_TEST(GroundTouches, KindBitOrder) {
  struct Case {
    const char* label;
    u32 mask;
    u32 full, plain;  // the bit each notification names (0: none told)
  } cases[] = {
      {"a character before the rest", 0x17F010u, 0x1000, 0x1000},
      {"0x2000 before 0x4000", 0x17E010u, 0x2000, 0x2000},
      {"0x4000 before 0x100000", 0x17C010u, 0x4000, 0x4000},
      {"0x100000 before 0x8000", 0x178010u, 0x100000, 0x100000},
      {"0x8000 before 0x10000", 0x078010u, 0x8000, 0x8000},
      {"0x10000 before 0x20000", 0x070010u, 0x10000, 0x10000},
      {"0x20000 before 0x40000", 0x060010u, 0x20000, 0x20000},
      {"0x40000 before 0x10", 0x040010u, 0x40000, 0x40000},
      {"0x10 only in the full notification", 0x10u, 0x10, 0},
      {"other classes name nothing", 0xFEFu | 0x80000u | 0x200000u, 0, 0},
  };
  for (const Case& c : cases) {
    for (s32 form = 0; form < 2; ++form) {
      Touch t = NewTouch(c.mask);
      const Vector4 side{1.0f, 0.0f, 0.0f, 1.0f};
      if (form == 0) FUN_00132018(t.x, t.touched, &side);
      else FUN_00132748(t.x, t.touched, &side);
      qt::PostedObjectEvent told[4];
      const u32 n = Told(t.touched, told);
      const u32 want = form == 0 ? c.full : c.plain;
      const bool ok = want == 0 ? n == 0
                                : n == 1 && told[0].node_classes == want && told[0].kind == 3 &&
                                      told[0].sender == t.a.context;
      if (!ok) QT_FAIL(c.label);
    }
  }
}

// The codes of the full notification and of the code query, by the toucher's motion mode, the
// contact normal's y and its vertical speed; the plain notification reads the normal alone.
QT_TEST(GroundTouches, TouchCodesByModeNormalAndSpeed) {
  struct Case {
    const char* label;
    u32 mode;
    f32 ny, vy;
    u32 first, second;  // told by the full notification (second 0: one only)
    u32 answer;         // the code query
    u32 plain;          // told by the plain notification
  } cases[] = {
      {"mode 7 is told its mode", 7, 0.0f, 0.0f, 7, 0, 7, 3},
      {"mode 8", 8, 1.0f, 0.0f, 8, 0, 8, 5},
      {"mode 9 is not a mode code", 9, 0.0f, 0.0f, 3, 0, 3, 3},
      {"mode 10", 10, -1.0f, -3.0f, 10, 0, 10, 4},
      {"mode 11", 11, 0.0f, 0.0f, 11, 0, 11, 3},
      {"mode 12", 12, 0.0f, 0.0f, 12, 0, 12, 3},
      {"mode 14", 14, 0.0f, 0.0f, 14, 0, 14, 3},
      {"mode 15 is not", 15, 0.0f, 0.0f, 3, 0, 3, 3},
      {"falling faster than 1 onto it", 3, -1.0f, -1.01f, 4, 0, 4, 4},
      {"falling at 1 is a side touch", 3, -1.0f, -1.0f, 3, 0, 3, 4},
      {"a normal short of -1 is a side touch", 3, -0.999f, -3.0f, 3, 0, 3, 3},
      {"rising from below", 3, 1.0f, 0.5f, 5, 0, 5, 5},
      {"still from below", 3, 1.0f, 0.0f, 5, 0, 5, 5},
      {"sinking from below is a side touch", 3, 1.0f, -0.01f, 3, 0, 3, 5},
      {"mode 6 from below: 5 then 6", 6, 1.0f, 0.0f, 5, 6, 16, 5},
      {"mode 6 falling onto it: 4 then 6", 6, -1.0f, -2.0f, 4, 6, 15, 4},
      {"mode 6 from the side: 6 once", 6, 0.0f, 0.0f, 6, 0, 6, 3},
      {"mode 5 from the side", 5, 0.0f, 0.0f, 3, 0, 3, 3},
  };
  for (const Case& c : cases) {
    for (s32 form = 0; form < 2; ++form) {
      Touch t = NewTouch(0x2000);
      SetModeOf(t.x, c.mode);
      t.x->velocity.y = c.vy;
      const Vector4 normal{0.0f, c.ny, 0.0f, 1.0f};
      if (form == 0) FUN_00132018(t.x, t.touched, &normal);
      else FUN_00132748(t.x, t.touched, &normal);
      qt::PostedObjectEvent told[4];
      const u32 n = Told(t.touched, told);
      qt::PostedObjectEvent back[4];
      bool ok = Told(t.a.context, back) == 0;  // only a touched character is told back
      if (form == 0) {
        ok = ok && n == (c.second != 0 ? 2u : 1u) && told[0].kind == c.first &&
             (c.second == 0 || told[1].kind == c.second) && FUN_00131f20(t.x, &normal) == c.answer;
      } else {
        ok = ok && n == 1 && told[0].kind == c.plain;
      }
      if (!ok) QT_FAIL(c.label);
    }
  }
}

// The plain notification with a direction: normalised, below -0.9 and falling faster than 1 it
// is a touch from above, above 0.9 one from below, else from the side.
QT_TEST(GroundTouches, DirectionTouchCodes) {
  struct Case {
    const char* label;
    Vector4 direction;
    f32 vy;
    u32 code;
  } cases[] = {
      {"straight down, falling", {0.0f, -2.0f, 0.0f, 0.0f}, -1.5f, 4},
      {"straight down at 1", {0.0f, -2.0f, 0.0f, 0.0f}, -1.0f, 3},
      {"down at y -0.928, falling", {0.0f, -1.0f, 0.4f, 0.0f}, -3.0f, 4},
      {"down at y -0.894 is aside", {0.0f, -1.0f, 0.5f, 0.0f}, -3.0f, 3},
      {"up at y 0.928", {0.4f, 1.0f, 0.0f, 0.0f}, -3.0f, 5},
      {"up at y 0.894 is aside", {0.5f, 1.0f, 0.0f, 0.0f}, 0.0f, 3},
      {"straight up, not moving", {0.0f, 3.0f, 0.0f, 0.0f}, 0.0f, 5},
  };
  for (const Case& c : cases) {
    Touch t = NewTouch(0x4000);
    const Vector4 v{0.0f, c.vy, 0.0f, 1.0f};
    FUN_001377c8(t.x, t.touched, 0, &v, &c.direction);
    qt::PostedObjectEvent told[4];
    const bool ok = Told(t.touched, told) == 1 && told[0].kind == c.code && told[0].node_classes == 0x4000;
    if (!ok) QT_FAIL(c.label);
  }
}

namespace {

u32 ModelClass(GameNode*) { return 1; }
struct TouchCall {
  u32 calls;
  GameNode* node;
  InstanceContext* toucher;
  u32 others;  // the other integer arguments or'd
} touch_call;
void RecordTouchCall(GameNode* node, InstanceContext* toucher, u32 a2, u32 a3, u32 a4, u32 a5) {
  ++touch_call.calls;
  touch_call.node = node;
  touch_call.toucher = toucher;
  touch_call.others = a2 | a3 | a4 | a5;
}

}  // namespace

// A touched context whose flags have bit 0x8000 has its model node's operation 27 called with the
// toucher's context (the other arguments 0), by both notifications; when no kind bit names it, by the plain one only.
QT_TEST(GroundTouches, TouchedModelNodeIsCalled) {
  struct Case {
    const char* label;
    u32 flags;
    bool model;
    u32 mask;
    bool full, plain;  // called by each
  } cases[] = {
      {"a context that wants touch calls", 0x8000, true, 0x2000, true, true},
      {"without a kind bit", 0x8000, true, 0x0, false, true},
      {"one that does not", 0x4000 | 0x10000, true, 0x2000, false, false},
      {"without a model node", 0x8000, false, 0x2000, false, false},
  };
  for (const Case& c : cases) {
    for (s32 form = 0; form < 2; ++form) {
      Touch t = NewTouch(0);
      GameNode* node = nullptr;
      if (c.model) {
        node = qt::NewKitNode(qt::NewBlock(32), 32,
                              qt::DefaultNodeClass(28, &ModelClass).Entry(216, &RecordTouchCall).address());
        qt::AddNodeToContext(t.touched, node);
      }
      t.touched->nodes.classes = c.mask | (c.model ? 0x2u : 0u);
      t.touched->flags |= c.flags;
      touch_call = TouchCall{};
      const Vector4 side{1.0f, 0.0f, 0.0f, 1.0f};
      qt::FillFreeDataStack(0x5A5A5A5Au);  // the call's other arguments are 0, not what the stack held
      if (form == 0) FUN_00132018(t.x, t.touched, &side);
      else FUN_00132748(t.x, t.touched, &side);
      const bool called = form == 0 ? c.full : c.plain;
      const bool ok = called ? touch_call.calls == 1 && touch_call.node == node && touch_call.toucher == t.a.context &&
                                   touch_call.others == 0
                               : touch_call.calls == 0;
      if (!ok) QT_FAIL(c.label);
    }
  }
  // Touching itself calls and tells nothing.
  Touch t = NewTouch(0x2000);
  t.a.context->flags |= 0x8000;
  touch_call = TouchCall{};
  const Vector4 side{1.0f, 0.0f, 0.0f, 1.0f};
  FUN_00132018(t.x, t.a.context, &side);
  FUN_00132748(t.x, t.a.context, &side);
  qt::PostedObjectEvent told[4];
  QT_EXPECT_EQ(Told(t.a.context, told), 0u);
}

// The ground surface's code goes to the model node's word +304 (-1 for none), down the chain of a
// leader and its follower; letting go of an instance's hull clears the ground kind bits alone, the
// stamp and the surface, releases its reference (its holder cleared, another holder keeping the
// record) and keeps a reference whose target is gone.
QT_TEST(GroundTouches, SurfaceCodesAndLettingGo) {
  Pair p = NewPair();
  CharacterAgent_Link(p.leader, p.follower);
  qt::KitObjectNode* lead = qt::NewObjectNode(0, 0, false);
  qt::KitObjectNode* follow = qt::NewObjectNode(0, 0, false);
  qt::AddNodeToContext(p.a.context, &lead->base);
  qt::AddNodeToContext(p.b.context, &follow->base);
  const auto code = [](qt::KitObjectNode* n) { return *GuestPointer<s32>(GuestAddress(n) + 304); };
  u8* surface = qt::NewBlock(144);
  *reinterpret_cast<u16*>(surface + 96) = 0x8007;
  QT_EXPECT_EQ(FUN_0013f5c8(p.leader, reinterpret_cast<CollisionSurface*>(surface)), &follow->base);
  QT_EXPECT_EQ(code(lead), 0x8007);
  QT_EXPECT_EQ(code(follow), 0x8007);
  // The follower alone: the leader keeps its surface.
  QT_EXPECT_EQ(FUN_0013f5c8(p.follower, nullptr), &follow->base);
  QT_EXPECT_EQ(code(follow), -1);
  QT_EXPECT_EQ(code(lead), 0x8007);
  QT_EXPECT_EQ(p.leader->surface, reinterpret_cast<CollisionSurface*>(surface));
  FUN_0013f5c8(p.leader, reinterpret_cast<CollisionSurface*>(surface));

  struct Case {
    const char* label;
    u32 state;
    bool target_gone;
    u32 after;
    bool let_go;
  } cases[] = {
      {"on a hull", 0x1201, false, 0x1001, true},
      {"on a moving hull", 0x2300, false, 0x2000, true},
      {"on a hull whose owner went", 0x200, true, 0x0, true},
      {"on a world triangle", 0x1100, false, 0x1100, false},
      {"kind 0x600 is not an instance's", 0x600, false, 0x600, false},
      {"kind 0xA00 neither", 0xA00, false, 0xA00, false},
  };
  for (const Case& c : cases) {
    FUN_0013f5c8(p.leader, reinterpret_cast<CollisionSurface*>(surface));
    p.leader->state = c.state;
    p.leader->ground_stamp = 77;
    InstanceContext* under = qt::NewContext(nullptr);
    p.leader->first_holder = AddReference(under);
    ReferenceRecord* kept = AddReference(under);  // another holder keeps the record
    if (c.target_gone) p.leader->first_holder->target = nullptr;  // its context destroyed
    ReferenceRecord* held = p.leader->first_holder;
    const u32 holders = held->count_flags & kReferenceCountMask;
    CharacterAgent_LetGoOfStanding(p.leader);
    const u32 released = holders - (kept->count_flags & kReferenceCountMask);
    bool ok = p.leader->state == c.after && released == (c.let_go && !c.target_gone ? 1u : 0u);
    if (c.let_go) {
      ok = ok && p.leader->surface == nullptr && p.leader->ground_stamp == 0 && code(lead) == -1 &&
           code(follow) == -1 && p.follower->surface == nullptr &&
           p.leader->first_holder == (c.target_gone ? held : nullptr);
    } else {
      ok = ok && p.leader->ground_stamp == 77 && code(lead) == 0x8007 && p.leader->first_holder == held;
    }
    if (!ok) QT_FAIL(c.label);
  }
  // Standing on a hull without a reference is standing on no instance in particular.
  p.leader->state = 0x200;
  p.leader->first_holder = nullptr;
  QT_EXPECT_EQ(FUN_0013f748(p.leader, nullptr), 1);
  QT_EXPECT_EQ(FUN_0013f748(p.leader, p.b.context), 0);
}

// Passable marking reads bit k of the objects' flags for k from 1 to 31; 0 and 32 and above mark
// nothing.
QT_TEST(GroundTouches, PassableMarkingBitNumbers) {
  struct Case {
    u32 k;
    u32 flags;
    bool passable;
  } cases[] = {
      {1, 0x1, true}, {1, 0x2, false}, {31, 0x7FFFFFFFu, true}, {31, 0x80000000u, false},
      {32, 0x0, false}, {33, 0x0, false},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewObjectInstance(4);
    o.holder->instance_flags = c.flags;
    auto* set = qt::NewRecord<ContactSet>();
    set->a.volumes[0].owner = GuestAddress(o.context);
    set->a.volumes[0].kind = kVolumeHull;
    set->a.volumes[1] = set->a.volumes[0];  // a volume past the count, left from before
    set->a.count = 1;
    FUN_00135568(nullptr, set, c.k);
    if (((set->a.volumes[0].kind & kVolumeDetectOnly) != 0) != c.passable) QT_FAIL("bit number");
    if ((set->a.volumes[1].kind & kVolumeDetectOnly) != 0) QT_FAIL("a volume past the count");
  }
}
