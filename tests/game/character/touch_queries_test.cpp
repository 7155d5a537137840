// The touch queries of a full frame on a kit character standing in a kit chunk with a placement
// grid: the swing window of a follower, the hit boxes of modes 6, 10 and 13 for leaders, followers
// and unlinked characters, the scenery sphere and the pick-ups of the current player only. The
// character's touch operation (class operation 19) is recorded as "Touch".
#include "game/character/touch_queries.h"

#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/pickup_node.h"
#include "game/objects/playable_character_context.h"
#include "game/particles/particle_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/box_hull_cache.h"
#include "game/world/collision_hull.h"

namespace {

constexpr u32 kSwingKind = 1u << 12;    // in 0x5F000 and 0x15F000
constexpr u32 kSceneryKind = 1u << 14;  // 0x4000
constexpr u32 kOtherKindBit = 1u << 0;  // in none of the queries' masks
// Slots are byte offsets into the class table at eight bytes an operation, so operation 19 sits at
// 19 * 8 = 152. The damage slot below follows the same rule: 72 / 8 = operation 9.
constexpr u32 kTouchSlot = 152;

// Reduces the touch vector to one flag that is 1 only for exactly (0, 0, 0, 1). Touched() demands
// that flag, so a call with the right instance but another vector counts as a call and not as a
// touch.
void RecordTouch(void* self, u32 instance, const Vector4* touch) {
  const bool unit = touch->x == 0.0f && touch->y == 0.0f && touch->z == 0.0f && touch->w == 1.0f;
  qt::NeighbourCall("Touch", 0, self, instance, static_cast<u32>(unit));
}

constexpr u32 kDamageSlot = 72;
// Arguments are stored in the order self, kind, valid, source, notify; ParticleSpheresHurt reads
// them back by index 1 to 4.
void RecordDamage(void* self, const DamageRecord* record, InstanceContext* source, u32 notify) {
  qt::NeighbourCall("Damage", 0, self, record->kind, static_cast<u32>(record->valid), source,
                    notify);
}

struct Scene {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
  ChunkData* chunk;
};
// Sets the chunk's grid up before Place() puts instances into it, and a 20-entry class table, just
// large enough for operation 19. It also zeroes the global player reference and drops recorded
// calls, so a test has to set the player after building its last scene.
Scene NewScene(s32 type = 1) {
  Scene s{qt::NewCharacter(type), nullptr, nullptr};
  s.c = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.chunk = s.o.context->chunk;
  qt::GiveChunkGrid(s.chunk);
  s.c->common.base.table = qt::ClassTable::New(20)
                               .Entry(kTouchSlot, &RecordTouch)
                               .Entry(kDamageSlot, &RecordDamage)
                               .address();
  qr::guest::PlayerContextRef() = 0;
  qt::ClearCalls();
  return s;
}
// An instance with a 0.2 box at `at` of node kinds `kinds`, in the scene's grid.
InstanceContext* Place(Scene& s, Vector4 at, u32 kinds) {
  InstanceContext* i = qt::NewContext(nullptr);
  i->place->MoveTo(&at);
  qt::GiveBoxHull(i, Vector4{-0.1f, -0.1f, -0.1f, 1.0f}, Vector4{0.1f, 0.1f, 0.1f, 1.0f});
  qt::PlaceWorldInstance(s.chunk, i, kinds);
  return i;
}
// Searches the whole call record, whatever character made the touch, and ignores repeats. Tests
// that care about duplicates compare qt::Calls("Touch") as well.
bool Touched(const InstanceContext* i) {
  for (u32 k = 0; k < qt::Calls("Touch"); ++k) {
    if (qt::CallArg("Touch", k, 1) == GuestAddress(i) && qt::CallArg("Touch", k, 2) == 1)
      return true;
  }
  return false;
}
// Clears both pose bits before setting the new one, so leader and follower are never both on; a
// pose of 0 leaves the character unlinked. Other request bits keep their values.
void SetPose(Scene& s, u32 pose) {
  CharacterBody(s.c)->requests =
      (CharacterBody(s.c)->requests & ~(kPoseLeader | kPoseFollower)) | pose;
}
// Leaves the leader and follower references to the caller, since which of them is filled decides
// whose swing time the query reads.
CoopLink* NewLink(u32 state, f32 swing_seconds) {
  auto* link = qt::NewRecord<CoopLink>();
  link->flags = state;
  link->swing_seconds = swing_seconds;
  return link;
}

}  // namespace

// The window is open at both ends: 0.21 and 0.98 touch, 0.2 and 0.99 do not. The state is compared
// as a value in the low bits: 0x12 still counts as 2, while 3 is refused although it contains the
// bit of 2.
QT_TEST(TouchQueries, SwingTouchInTheMiddleOfTheSwingOnly) {
  struct Case {
    const char* label;
    u32 pose;
    u32 state;
    f32 seconds;
    bool through_leader;  // the swing time read from the leader's link
    bool touched;
  } cases[] = {
      {"early in the swing", kPoseFollower, 2, 0.21f, false, true},
      {"late in the swing", kPoseFollower, 2, 0.98f, false, true},
      {"at 0.2: not yet", kPoseFollower, 2, 0.2f, false, false},
      {"at 0.99: over", kPoseFollower, 2, 0.99f, false, false},
      {"the leader's swing time", kPoseFollower, 2, 0.5f, true, true},
      {"the leader's swing over", kPoseFollower, 2, 0.995f, true, false},
      {"linked, not swinging", kPoseFollower, 1, 0.5f, false, false},
      {"state 3 is not swinging", kPoseFollower, 3, 0.5f, false, false},
      {"state 2 under higher bits swings", kPoseFollower, 0x12, 0.5f, false, true},
      {"not a follower", 0, 2, 0.5f, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    qt::SetKeyPointPose(s.o.context, 0, Vector4{0.0f, 0.0f, 0.0f, 1.0f},
                        Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    // The four instances isolate one condition each. This one, spanning z 0.5 to 0.7 and y -0.4 to
    // -0.2, is the only one the swing box may reach.
    InstanceContext* ahead = Place(s, Vector4{0.0f, -0.3f, 0.6f, 1.0f}, kSwingKind);
    InstanceContext* behind = Place(s, Vector4{0.0f, -0.3f, -1.0f, 1.0f}, kSwingKind);
    InstanceContext* above = Place(s, Vector4{0.0f, 0.3f, 0.4f, 1.0f}, kSwingKind);  // over the box's top
    // Shares its position with `ahead`, so nothing but the kind mask can keep it out.
    InstanceContext* other_kind = Place(s, Vector4{0.0f, -0.3f, 0.6f, 1.0f}, kOtherKindBit);
    // With a leader, the follower's own time is fixed at 0.5, inside the window. The 0.995 case
    // can then only come out untouched if the time is taken from the leader's link.
    CoopLink* own = NewLink(k.state, k.through_leader ? 0.5f : k.seconds);
    if (k.through_leader) {
      Scene leader = NewScene();
      leader.c->coop_link = NewLink(2, k.seconds);
      own->leader = AddReference(leader.o.context);
    } else {
      own->follower = AddReference(qt::NewContext(nullptr));  // a leader's link names its follower
    }
    s.c->coop_link = own;
    SetPose(s, k.pose);
    // Cleared after all the setup, so the exact count below covers the query alone.
    qt::ClearCalls();
    FUN_00130af0(s.c);
    if (Touched(ahead) != k.touched || Touched(behind) || Touched(above) || Touched(other_kind)) QT_FAIL(k.label);
    if (qt::Calls("Touch") != (k.touched ? 1u : 0u)) QT_FAIL(k.label);  // each result touched once, nothing past them
  }
  // The box goes into the shared hit-box set once.
  const BoxHullCache* set = CharacterHitboxSet();
  QT_ASSERT_NE(set, static_cast<const BoxHullCache*>(nullptr));
  // Checked after all ten cases: a query that added its box anew on each call would leave a larger
  // count.
  QT_EXPECT_EQ(set->count, 1);
}

// A leader swaps both the standing box and the profile's hull for the larger box, which is why
// `side` turns false where `far` turns true. A follower tests nothing in any of the three modes.
QT_TEST(TouchQueries, HitBoxesByModeAndPairing) {
  struct Case {
    const char* label;
    u32 mode;
    u32 pose;
    bool near, far, side;  // inside the standing box, the larger box only, the profile's hull only
  } cases[] = {
      {"walking: no hit boxes", 3, 0, false, false, false},
      {"mode 6 alone: standing box and hull", 6, 0, true, false, true},
      {"mode 10 alone", 10, 0, true, false, true},
      {"mode 13 alone", 13, 0, true, false, true},
      {"mode 13 leader: the larger box only", 13, kPoseLeader, true, true, false},
      {"mode 6 leader", 6, kPoseLeader, true, true, false},
      {"mode 6 follower: nothing", 6, kPoseFollower, false, false, false},
      {"mode 10 follower", 10, kPoseFollower, false, false, false},
      {"mode 13 follower", 13, kPoseFollower, false, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    BoxHullCache* set = CharacterHitboxSet();
    const Vector4 slo{-0.5f, 0.0f, -0.5f, 1.0f}, shi{0.5f, 1.0f, 0.5f, 1.0f};
    // The larger box reaches x = 2 to take in `far` (x 1.4 to 1.6) but stops at z = 0.5, short of
    // `side` (z 1.4 to 1.6). Extending it in z would blur the difference between the larger box
    // and the profile's hull.
    const Vector4 llo{-2.0f, 0.0f, -2.0f, 1.0f}, lhi{2.0f, 1.0f, 0.5f, 1.0f};
    s.c->hit_boxes[0] = GuestAddress(BoxHullOf(set, &slo, &shi));
    s.c->hit_boxes[1] = GuestAddress(BoxHullOf(set, &llo, &lhi));
    auto* profile = static_cast<CharacterCollisionProfile*>(s.c->collision_profile);
    QT_ASSERT_NE(profile, static_cast<CharacterCollisionProfile*>(nullptr));
    const Vector4 plo{-0.5f, 0.0f, 1.0f, 1.0f}, phi{0.5f, 1.0f, 2.0f, 1.0f};
    // Replaces the profile's standing hull with one at z 1 to 2, apart from both hit boxes, so a
    // touch on `side` can come only from the hull.
    BuildBoxHull(&profile->standing, &plo, &phi);
    InstanceContext* near = Place(s, Vector4{0.0f, 0.5f, 0.0f, 1.0f}, kSwingKind);
    InstanceContext* far = Place(s, Vector4{1.5f, 0.5f, 0.0f, 1.0f}, kSwingKind);
    InstanceContext* side = Place(s, Vector4{0.0f, 0.5f, 1.5f, 1.0f}, kSwingKind);
    InstanceContext* other_kind = Place(s, Vector4{0.0f, 0.5f, 0.0f, 1.0f}, kOtherKindBit);
    SetModeOf(s.c, k.mode);
    SetPose(s, k.pose);
    qt::ClearCalls();
    FUN_00130cb0(s.c);
    if (Touched(near) != k.near || Touched(far) != k.far || Touched(side) != k.side || Touched(other_kind))
      QT_FAIL(k.label);
  }
}

namespace {

constexpr u32 kOtherKind = 5;
// The kind is a template argument because a class table entry is a plain function address and
// cannot carry a value of its own.
template <u32 Kind>
u32 NodeKind(GameNode*) {
  return Kind;
}
// A main node (class 1) of a title object whose class answers `Kind`; its +132 names `linked`.
template <u32 Kind>
InstanceNodePrototype* AddMainNode(InstanceContext* context, ObjectInstanceContextBase* linked) {
  constexpr u32 bytes = sizeof(InstanceNodeType1);
  // The node answers two separate questions: its node class, always 1, and its title kind, which
  // is `Kind`.
  const u32 table = qt::DefaultNodeClass(48, &NodeKind<1>)
                        .Entry(title_node_slot::kGetKind, &NodeKind<Kind>)
                        .address();
  auto* node =
      reinterpret_cast<InstanceNodePrototype*>(qt::NewKitNode(MemoryAllocate(bytes), bytes, table));
  node->linked_record = GuestAddress(linked);
  qt::AddNodeToContext(context, &node->base);
  return node;
}

}  // namespace

// Two reaches are told apart: touches within 1.0 of the centre, which modes 6 and 10 suppress, and
// pick-ups within 1.5, which depend on being the current player and not on the mode.
QT_TEST(TouchQueries, SphereTouchAndPickUps) {
  struct Case {
    const char* label;
    u32 mode;
    bool player;
    bool touched, picked;
  } cases[] = {
      {"walking player: touch and pick-ups", 3, true, true, true},
      {"mode 6 player: pick-ups only", 6, true, false, true},
      {"mode 10 player: pick-ups only", 10, true, false, true},
      {"another character: touch, no pick-ups", 3, false, true, false},
      {"another character in mode 6: nothing", 6, false, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    qt::SetWorldBox(s.o.context, Vector4{-0.5f, 0.0f, -0.5f, 1.0f},
                    Vector4{0.5f, 2.0f, 0.5f, 1.0f});
    // The sphere's centre is the world box's middle: (0, 1, 0).
    InstanceContext* touched = Place(s, Vector4{0.0f, 1.8f, 0.0f, 1.0f}, kSceneryKind);
    InstanceContext* other_kind = Place(s, Vector4{0.0f, 1.8f, 0.0f, 1.0f}, kOtherKindBit);
    // Its box starts at y = 2.2, so it is 1.2 from the centre at y = 1: past the touch reach,
    // inside the pick-up reach.
    InstanceContext* out_of_touch = Place(s, Vector4{0.0f, 2.3f, 0.0f, 1.0f}, kSceneryKind);
    qt::ObjectInstance other = qt::NewCharacter(1);
    InstanceNodePrototype* kept_node = AddMainNode<kOtherKind>(out_of_touch, other.agent);
    // The nearest face is at x = 1.1, again between 1.0 and 1.5.
    InstanceContext* pick_up = Place(s, Vector4{1.2f, 1.0f, 0.0f, 1.0f}, kSceneryKind);
    InstanceNodePrototype* pick_node = AddMainNode<kPickupKind>(pick_up, nullptr);
    // Starts with a position focus so that the switch to an instance focus shows the query wrote
    // to the node.
    pick_node->flags = kAgentFocusPosition;
    SetModeOf(s.c, k.mode);
    if (k.player) qr::guest::PlayerContextRef() = GuestAddress(AddReference(s.o.context));
    qt::ClearCalls();
    TimeClock clock{1, 100, 10};
    FUN_00130e58(s.c, &clock);
    const bool picked =
        pick_node->focus.instance == s.o.context && pick_node->flags == kAgentFocusInstance;
    // The message is looked for on the other character, which the node on `out_of_touch` names
    // through its linked record, not on `out_of_touch` itself.
    const bool told = qt::NewestSlot(other.context) == 1;
    bool ok = Touched(touched) == k.touched && !Touched(pick_up) && picked == k.picked &&
              told == k.picked;
    // Within 1.5 but not 1.0: never touched, but told.
    ok = ok && !Touched(out_of_touch) && !Touched(other_kind);
    if (!ok) QT_FAIL(k.label);
    (void)kept_node;
    qr::guest::PlayerContextRef() = 0;
  }
}

QT_TEST(TouchQueries, CurrentPlayerCharacter) {
  // Both scenes are built before the reference is set, because NewScene() zeroes it.
  Scene s = NewScene();
  Scene other = NewScene();
  QT_EXPECT_FALSE(FUN_0013f488(s.c));  // no reference: only a character without an instance
  qr::guest::PlayerContextRef() = GuestAddress(AddReference(s.o.context));
  QT_EXPECT_TRUE(FUN_0013f488(s.c));
  QT_EXPECT_FALSE(FUN_0013f488(other.c));
  qr::guest::PlayerContextRef() = 0;
}

namespace {

constexpr u32 kRideSphereSlot = 128;

// Puts the ride five units from the character in x, so a hit on one sphere cannot be mistaken for
// a hit on the other.
void RideSphere(void* ride, Vector4* centre, f32* radius) {
  *centre = Vector4{5.0f, 0.0f, 0.0f, 1.0f};
  *radius = 0.5f;
}

}  // namespace

// On foot the centre is y = 1 + 1.5 = 2.5 and the reach 0.9 + 1 = 1.9, so an offset of 1.95 misses
// both above and below. Riding, a sphere 1.4 from the ride's centre hits although the ride's own
// radius is 0.5, so the particle's radius is added there too.
QT_TEST(TouchQueries, ParticleSpheresHurt) {
  struct Case {
    const char* label;
    bool riding;
    Vector4 sphere;
    bool hurt;
  } cases[] = {
      {"a sphere about the raised position", false, {0.0f, 1.0f + 1.5f, 0.0f, 1.0f}, true},
      {"a sphere just beyond 0.9 + 1", false, {0.0f, 1.0f + 1.5f + 1.95f, 0.0f, 1.0f}, false},
      {"and just below the raised position", false, {0.0f, 1.0f + 1.5f - 1.95f, 0.0f, 1.0f}, false},
      {"riding: the ride's sphere", true, {5.0f, 0.0f, 1.4f, 1.0f}, true},
      {"riding: not the character's own", true, {0.0f, 2.5f, 0.0f, 1.0f}, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    s.c->height_offset = 1.5f;
    if (k.riding) {
      u8* ride = qt::NewBlock(256);
      *reinterpret_cast<u32*>(ride + VehicleBase::kTableWord) =
          qt::ClassTable::New(20).Entry(kRideSphereSlot, &RideSphere).address();
      s.c->vehicle = GuestAddress(ride);
    }
    qt::PutParticleSphere(k.sphere);
    FUN_00131040(s.c);
    s.c->vehicle = 0;  // the kit ride is not one to tear down
    // No separate clearing is needed here: NewScene() emptied the record for this case. The exact
    // count also catches damage dealt twice.
    bool ok = qt::Calls("Damage") == (k.hurt ? 1u : 0u);
    if (k.hurt) {
      // The record is valid and of kind 8, the source is the character's own instance, and notify
      // is set.
      ok = ok && qt::CallArg("Damage", 0, 1) == 8 && qt::CallArg("Damage", 0, 2) == 1 &&
           qt::CallArg("Damage", 0, 3) == GuestAddress(s.o.context) &&
           qt::CallArg("Damage", 0, 4) == 1;
    }
    if (!ok) QT_FAIL(k.label);
  }
  // The emitter count is global; zeroing it keeps the last sphere from reaching later queries.
  qr::guest::ParticleSphereEmitterCount() = 0;
}
