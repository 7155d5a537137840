// The character's state latch and hurt blink, the ground snap over a chunk's floor, and the type-5
// hitbox contact with its touch codes and target kinds, on characters the kit builds with the
// product's context, holders and parts.
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/state_latch.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_information.h"

namespace {

constexpr u32 kShown = 0x400;
constexpr u32 kHurtBlink = 0x400;
constexpr u32 kKnockedBack = 0x8000;

PlayableCharacterContext* CharacterOf(const qt::ObjectInstance& o) {
  return reinterpret_cast<PlayableCharacterContext*>(o.agent);
}
void SetHealth(PlayableCharacterContext* c, u32 health) {
  u32& state = CharacterBody(c)->state;
  state = (state & ~(0xFFu << 6)) | (health << 6);
}
void UseNineThousandTicks() {
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

// A character in its hurt state since tick 1000 for `duration` ticks, blinking and knocked back.
PlayableCharacterContext* Hurt(u32 health, s32 duration) {
  PlayableCharacterContext* c = CharacterOf(qt::NewCharacter(0));
  c->state = kStateHurt | (kNoStateRequest << 4);
  c->state_stamp = 1000;
  c->hurt_blink_ticks = duration;
  CharacterBody(c)->base.events |= kHurtBlink;
  CharacterBody(c)->requests |= kKnockedBack;
  SetHealth(c, health);
  c->common.base.owner->flags |= kShown;
  return c;
}

}  // namespace

QT_TEST(StateLatch, RequestsBecomeCurrent) {
  struct Case {
    const char* label;
    u32 state;
    u32 after;
    u32 stamp;
  } cases[] = {
      {"3 is no request: nothing changes", 0x532, 0x532, 77},
      {"a request becomes current, the request 3", 0x520, 0x532, 5000},
      {"the current code again restarts the stamp", 0x22, 0x32, 5000},
      {"a request of 0 ends the hurt state", 0x01, 0x30, 5000},
  };
  UseNineThousandTicks();
  for (const Case& k : cases) {
    PlayableCharacterContext* c = CharacterOf(qt::NewCharacter(0));
    c->state = k.state;
    c->state_stamp = 77;
    TimeClock clock{1, 5000, 40};
    FUN_001315e0(c, &clock);
    if (c->state != k.after || c->state_stamp != k.stamp) QT_FAIL(k.label);
  }
  // Outside the hurt state only the latch acts: the blink bit, the pose and the flags stay.
  PlayableCharacterContext* c = Hurt(1, 100);
  c->state = 0x32;
  c->common.base.owner->flags &= ~kShown;
  TimeClock clock{1, 90000, 40};
  FUN_001315e0(c, &clock);
  QT_EXPECT_EQ(c->common.base.owner->flags & kShown, 0u);
  QT_EXPECT_EQ(CharacterBody(c)->base.events & kHurtBlink, kHurtBlink);
  QT_EXPECT_EQ(CharacterBody(c)->requests & kKnockedBack, kKnockedBack);
}

// At 9,000 ticks a second the blink period is 1,800 ticks, shown for its first 1,440; the pose
// ends at 2,700 ticks; the duration here is 18,000 ticks.
QT_TEST(StateLatch, HurtBlinkAndItsEnd) {
  struct Case {
    const char* label;
    u32 health;
    s32 elapsed;
    bool shown, knocked, blinking;
    u32 state;
  } cases[] = {
      {"start of a period", 2, 0, true, true, true, 0x31},
      {"last shown tick", 2, 1440, true, true, true, 0x31},
      {"hidden past 0.16 s", 2, 1441, false, true, true, 0x31},
      {"shown again in the next period", 2, 1801, true, true, true, 0x31},
      {"the pose ends at 0.3 s", 2, 2700, true, false, true, 0x31},
      {"but not a tick before", 2, 2699, true, true, true, 0x31},
      {"3 health or more does not blink", 3, 1500, true, true, true, 0x31},
      {"the end is shown in a hidden phase, state 0 asked", 2, 18000 + 1500, true, false, false, 0x01},
  };
  UseNineThousandTicks();
  for (const Case& k : cases) {
    PlayableCharacterContext* c = Hurt(k.health, 18000);
    c->common.base.owner->flags &= ~kShown;  // each case shows the character itself, or not
    TimeClock clock{1, 1000 + k.elapsed, 40};
    FUN_001315e0(c, &clock);
    const bool shown = (c->common.base.owner->flags & kShown) != 0;
    const bool knocked = (CharacterBody(c)->requests & kKnockedBack) != 0;
    const bool blinking = (CharacterBody(c)->base.events & kHurtBlink) != 0;
    if (shown != k.shown || knocked != k.knocked || blinking != k.blinking || c->state != k.state) QT_FAIL(k.label);
  }
  // The blink ends at its duration exactly, shown though the phase is a hidden one.
  {
    PlayableCharacterContext* c = Hurt(2, 1500);
    c->common.base.owner->flags &= ~kShown;
    TimeClock clock{1, 1000 + 1500, 40};
    FUN_001315e0(c, &clock);
    QT_EXPECT_EQ(c->common.base.owner->flags & kShown, kShown);
    QT_EXPECT_EQ(CharacterBody(c)->base.events & kHurtBlink, 0u);
  }
  // The requested 0 becomes current at the next step.
  PlayableCharacterContext* c = Hurt(1, 10);
  TimeClock clock{1, 2000, 40};
  FUN_001315e0(c, &clock);
  FUN_001315e0(c, &clock);
  QT_EXPECT_EQ(c->state, 0x30u);
}

// A clock too slow for a period of one tick keeps the character shown (no division by zero).
QT_TEST(StateLatch, BlinkPeriodBelowOneTick) {
  qr::guest::TicksToTime() = 4.0f;  // 0.2 s is 0.8 ticks
  qr::guest::TimeToTicks() = 0.25f;
  PlayableCharacterContext* c = Hurt(1, 100);
  c->common.base.owner->flags &= ~kShown;
  TimeClock clock{1, 1003, 1};
  FUN_001315e0(c, &clock);
  QT_EXPECT_EQ(c->common.base.owner->flags & kShown, kShown);
}

QT_TEST(GroundSnap, FindsTheFloorOrClearsTheBit) {
  struct Case {
    const char* label;
    f32 floor;
    u32 surface;
    s32 found;
    u32 kinds = 0;  // not 0: the floor is the top of a box instance of these node kinds instead
    bool self = false;  // the character's own box (y 3 to 4.8) in the grid, of a kind searched
    // The character stands at an x whose bits are the floor box's guest address, with the free
    // data stack filled with it too: the snap's one exclusion is its own context, and a word
    // read past it (the start point's x, or a stale stack slot) must not pass the floor over.
    bool x_names_floor = false;
  } cases[] = {
      {"a floor within lift and reach", 0.0f, 0x00100010u, 1},
      {"a floor 1 above the feet, under the lift", 4.0f, 0x00100010u, 1},
      {"no floor within 22 below the start", -30.0f, 0x00100010u, 0},
      // The search takes instances of node kinds 0x15B010 only.
      {"an instance of kind 0x10", 0.0f, 0, 1, 0x10u},
      {"an instance of kind 0x100000", 0.0f, 0, 1, 0x100000u},
      {"an instance of kind 0x1 is no floor", 0.0f, 0, 0, 0x1u},
      {"an instance of kind 0x8 is no floor", 0.0f, 0, 0, 0x8u},
      {"the character's own box is passed over", 0.0f, 0x00100010u, 1, 0, true},
      {"one exclusion: no word past it is read", 0.0f, 0, 1, 0x10u, false, true},
  };
  for (const Case& k : cases) {
    qt::ObjectInstance o = qt::NewCharacter(0);
    PlayableCharacterContext* c = CharacterOf(o);
    InstanceContext* box = nullptr;
    if (k.kinds == 0) {
      qt::GiveChunkFloor(o.context->chunk, k.floor, k.surface);
    } else {
      box = qt::NewKindsBox(o.context->chunk, Vector4{-9.0f, k.floor - 1.0f, -8.0f, 1.0f},
                            Vector4{11.0f, k.floor, 12.0f, 1.0f}, k.kinds);
    }
    Vector4 at{1.0f, 3.0f, 2.0f, 1.0f};
    if (k.x_names_floor) at.x = __builtin_bit_cast(f32, GuestAddress(box));  // about 1e-38
    o.context->place->MoveTo(&at);
    o.context->place->flags = kPlaceTranslationNewer;  // the matrix's translation is newer
    o.context->place->matrix.m[12] = at.x;
    o.context->place->matrix.m[13] = at.y;
    o.context->place->matrix.m[14] = at.z;
    o.context->place->position = Vector4{};
    if (k.self) {
      qt::GiveBoxHull(o.context, Vector4{-0.5f, 0.0f, -0.5f, 1.0f}, Vector4{0.5f, 1.8f, 0.5f, 1.0f});
      o.context->nodes.classes |= 0x10u;
      o.context->flags |= qt::kQueriedInstance;
      qt::SortIntoChunk(o.context->chunk, o.context);
    }
    c->height_offset = 0.5f;
    CharacterBody(c)->state ^= k.found != 0 ? 0 : 0x4u;  // the bit starts set where it must clear
    if (k.x_names_floor) qt::FillFreeDataStack(GuestAddress(box));
    const s32 got = FUN_00136800_n32(c, 2.0f, 20.0f);
    const Vector4& p = o.context->place->position;
    const bool on_ground = (CharacterBody(c)->state & 0x4u) != 0;
    bool ok = got == k.found && on_ground == (k.found != 0) && p.x == at.x && p.z == 2.0f;
    if (k.found != 0) {
      ok = ok && gm::Abs(p.y - k.floor) <= 0.004f && c->height_offset == 0.0f &&
           (o.context->place->flags & 0x5u) == kPlacePositionNewer &&
           (o.context->flags & kContextOnMovedList) != 0;
    } else {
      ok = ok && p.y == 3.0f && c->height_offset == 0.5f;  // the pending position taken in only
    }
    if (!ok) QT_FAIL(k.label);
  }
}

namespace {

// Eight hulls one unit wide along x, hull k from x = 2k to 2k + 1.
void GiveEightHulls(InstanceContext* c) {
  BoundingBox boxes[8];
  for (u32 k = 0; k < 8; ++k) {
    const f32 x = static_cast<f32>(2 * k);
    boxes[k] = BoundingBox{Vector4{x, 0.0f, 0.0f, 1.0f}, Vector4{x + 1.0f, 1.0f, 1.0f, 1.0f}};
  }
  qt::GiveModelHulls(c, boxes, 8);
}
// An instance of node kinds `kinds` whose box covers x0..x1 (y and z within the hulls').
InstanceContext* Nearby(ChunkData* chunk, f32 x0, f32 x1, u32 kinds = 0x2000) {
  InstanceContext* c = qt::NewContext(chunk);
  const Vector4 at{0.5f * (x0 + x1), 0.5f, 0.5f, 1.0f};
  c->place->MoveTo(&at);
  const f32 h = 0.5f * (x1 - x0);
  *LocalBox(&c->collision) = BoundingBox{Vector4{-h, -0.25f, -0.25f, 1.0f}, Vector4{h, 0.25f, 0.25f, 1.0f}};
  qt::PlaceWorldInstance(chunk, c, kinds);
  return c;
}
u32 Events(InstanceContext* c, qt::PostedObjectEvent* out) { return qt::PostedObjectEvents(c, out, 4); }

}  // namespace

QT_TEST(HitboxContact, TouchCodesByHull) {
  qt::ObjectInstance o = qt::NewCharacter(5);
  PlayableCharacterContext* c = CharacterOf(o);
  ChunkData* chunk = o.context->chunk;
  GiveEightHulls(o.context);
  InstanceContext* last = Nearby(chunk, 14.2f, 14.8f);                // hull 7 only
  InstanceContext* two = Nearby(chunk, 0.2f, 2.8f, 0x8000);            // hulls 0 and 1
  InstanceContext* gap = Nearby(chunk, 1.2f, 1.8f);                    // between hulls 0 and 1
  InstanceContext* far = Nearby(chunk, 30.0f, 31.0f);                  // outside the box
  auto* look = static_cast<LookController*>(c->look_part);
  QT_ASSERT_NE(look, static_cast<LookController*>(nullptr));
  look->fixed = 7;
  FUN_00136ae0(c);
  qt::PostedObjectEvent e[4];
  QT_ASSERT_EQ(Events(last, e), 1u);
  QT_EXPECT_EQ(e[0].kind, 6u);
  QT_EXPECT_EQ(e[0].node_classes, 0x2000u);
  QT_EXPECT_EQ(e[0].sender, o.context);
  QT_ASSERT_EQ(Events(two, e), 2u);
  QT_EXPECT_EQ(e[0].kind, 3u);
  QT_EXPECT_EQ(e[1].kind, 3u);
  QT_EXPECT_EQ(e[0].node_classes, 0x8000u);
  QT_EXPECT_EQ(Events(gap, e), 0u);
  QT_EXPECT_EQ(Events(far, e), 0u);
  QT_EXPECT_EQ(Events(o.context, e), 0u);
  // The gun has no live target and the main node no box: no aim point. With a live target in the
  // type-5 barrel (2) its aim point is kept.
  QT_EXPECT_EQ(look->fixed, 0u);
  Gun* gun = static_cast<Gun*>(c->gun);
  gun->barrels[2].target = AddReference(qt::NewContext(nullptr));
  gun->barrels[2].aim_point = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
  FUN_00136ae0(c);
  QT_EXPECT_EQ(look->fixed, 1u);
  QT_EXPECT_EQ(look->fixed_point.y, 5.0f);
}

QT_TEST(HitboxContact, TargetKinds) {
  qt::ObjectInstance leader = qt::NewCharacter(0);
  qt::ObjectInstance follower = qt::NewCharacter(0);
  qt::ObjectInstance stranger = qt::NewCharacter(0);
  PlayableCharacterContext* c = CharacterOf(leader);
  QT_ASSERT_EQ(CharacterAgent_Link(c, CharacterOf(follower)), 1);
  struct Case {
    const char* label;
    InstanceContext* touched;
    u32 classes;  // 0: as the kit made it
    u32 kind;
  } cases[] = {
      {"itself", leader.context, 0, 0},
      {"the follower it leads", follower.context, 0, 0},
      {"another character", stranger.context, 0, 0x1000},
      {"0x1000 before every other bit", qt::NewContext(nullptr), 0x1000 | 0x2000 | 0x10, 0x1000},
      {"0x100000 before 0x8000", qt::NewContext(nullptr), 0x108010, 0x100000},
      {"0x10 last", qt::NewContext(nullptr), 0x10 | 0x1, 0x10},
      {"none of them", qt::NewContext(nullptr), 0x800, 0},
      {"0x2000 before 0x4000", qt::NewContext(nullptr), 0x6000, 0x2000},
      {"0x4000 before 0x100000", qt::NewContext(nullptr), 0x104000, 0x4000},
      {"0x8000 before 0x10000", qt::NewContext(nullptr), 0x18000, 0x8000},
      {"0x10000 before 0x20000", qt::NewContext(nullptr), 0x30000, 0x10000},
      {"0x20000 before 0x40000", qt::NewContext(nullptr), 0x60000, 0x20000},
      {"0x40000 before 0x10", qt::NewContext(nullptr), 0x40010, 0x40000},
      {"0x4000 alone", qt::NewContext(nullptr), 0x4000, 0x4000},
      {"0x10000 alone", qt::NewContext(nullptr), 0x10000, 0x10000},
      {"0x20000 alone", qt::NewContext(nullptr), 0x20000, 0x20000},
      {"0x40000 alone", qt::NewContext(nullptr), 0x40000, 0x40000},
      {"0x80000 is not a target kind", qt::NewContext(nullptr), 0x80000, 0},
  };
  for (const Case& k : cases) {
    if (k.classes != 0) k.touched->nodes.classes = k.classes;
    if (FUN_00131e40(c, k.touched) != k.kind) QT_FAIL(k.label);
  }
  // The follower's view: its leader is another character.
  QT_EXPECT_EQ(FUN_00131e40(CharacterOf(follower), leader.context), 0x1000u);
  // The link alone does not spare the follower: the leader's pose bit must say it leads.
  CharacterBody(c)->requests &= ~kPoseLeader;
  QT_EXPECT_EQ(FUN_00131e40(c, follower.context), 0x1000u);
}

// The touch query takes the node kinds 0x5B010 only, and the first instance found is touched too.
// Its room holds 256 instances: of more over the character, 256 are touched (one event each, from
// hull 7) and the rest are not.
QT_TEST(HitboxContact, QueriedKinds) {
  struct Case {
    const char* label;
    u32 kinds;
    u32 events;  // over all the instances
    u32 instances = 1;
  } cases[] = {
      {"kind 0x10 alone", 0x10, 1},
      {"kind 0x1 is not queried", 0x1, 0},
      {"kind 0x40000", 0x40000, 1},
      {"257 instances: the room's 256 touched", 0x2000, 256, 257},
  };
  for (const Case& k : cases) {
    qt::ObjectInstance o = qt::NewCharacter(5);
    GiveEightHulls(o.context);
    InstanceContext* placed[257];
    for (u32 i = 0; i < k.instances; ++i) placed[i] = Nearby(o.context->chunk, 14.2f, 14.8f, k.kinds);
    FUN_00136ae0(CharacterOf(o));
    u32 events = 0;
    bool each_once = true;
    for (u32 i = 0; i < k.instances; ++i) {
      qt::PostedObjectEvent e[4];
      const u32 n = Events(placed[i], e);
      events += n;
      each_once = each_once && n <= 1;
    }
    if (events != k.events || !each_once) QT_FAIL(k.label);
  }
}
