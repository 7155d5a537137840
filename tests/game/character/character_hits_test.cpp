// Hits on a playable character (the hurt blink's shield, the port option on explosions, death,
// both characters of a two-character ride), the knock-back by sector through the product's push
// step, and the damage hulls, on characters the kit builds with the product's context and parts.
#include "game/character/character_blocks.h"
#include "game/character/character_damage.h"
#include "game/character/character_hits.h"
#include "game/character/coop_link.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/objects/title_slots.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kHurtBlink = 0x400;
constexpr u32 kKnockedBack = 0x8000;
constexpr u32 kLaunchRequested = 0x4000;
constexpr u32 kDead = 0x4000;
constexpr f32 kScale = 3.5f;  // float property 1

PlayableCharacterContext* CharacterOf(const qt::ObjectInstance& o) {
  return reinterpret_cast<PlayableCharacterContext*>(o.agent);
}
u32 Health(PlayableCharacterContext* c) { return (CharacterBody(c)->state >> 6) & 0xFFu; }
void SetHealth(PlayableCharacterContext* c, u32 health) {
  u32& state = CharacterBody(c)->state;
  state = (state & ~(0xFFu << 6)) | (health << 6);
}
bool Blinking(PlayableCharacterContext* c) { return (CharacterBody(c)->base.events & kHurtBlink) != 0; }
bool Knocked(PlayableCharacterContext* c) { return (CharacterBody(c)->requests & kKnockedBack) != 0; }
JumpController* Jump(PlayableCharacterContext* c) { return static_cast<JumpController*>(c->jump_part); }
u32 LaunchEvent(PlayableCharacterContext* c) { return (Jump(c)->state >> 15) & 0xFFu; }

// The sector words as the character set-up writes them, and a 9,000-tick clock.
void SetUp() {
  s32* angles = GuestPointer<s32>(qr::guest::kCharacterAngles);
  angles[2] = -24576;
  angles[4] = 24576;
  angles[6] = -8192;
  angles[8] = 8192;
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
}

// A character of `type` with health `health`, at the origin facing +z, its jump's gravity cleared
// (the push step writes float property 1 there), its state word 0x333 (a requested state 3 in
// bits 4-7 between bits the hurt request keeps).
PlayableCharacterContext* NewVictim(u32 health, s32 type = 0) {
  static const f32 floats[] = {0.0f, kScale};
  PlayableCharacterContext* c = CharacterOf(qt::NewTunedCharacter(type, {nullptr, 0}, {floats, 2}));
  SetHealth(c, health);
  c->state = 0x333;
  Jump(c)->gravity = 0.0f;
  return c;
}
CharacterHit Hit(u8 damage, u32 flags = 0) { return CharacterHit{Vector4{1.0f, 2.0f, 3.0f, 1.0f}, flags, damage, {}}; }
void Strike(PlayableCharacterContext* c, u8 damage, u32 flags = 0, InstanceContext* source = nullptr) {
  const CharacterHit hit = Hit(damage, flags);
  CallAgentOp(&c->common.base, agent_op::kDamage, &hit, source, 1u);
}
InstanceContext* SourceAt(f32 x, f32 z) {
  InstanceContext* s = qt::NewContext(nullptr);
  const Vector4 at{x, 0.0f, z, 1.0f};
  s->place->MoveTo(&at);
  return s;
}

}  // namespace

// The hit reaches the character through its class's take-damage operation (entry at byte 72).
QT_TEST(CharacterHits, BlinkShieldsSmallHits) {
  SetUp();
  struct Case {
    const char* label;
    bool blinking;
    u8 damage;
    u32 health;
    bool recorded, knocked;
    s32 ticks;
    u32 state;
    u32 before = 100;  // the health before
  } cases[] = {
      {"30 in hurt blink does nothing", true, 30, 100, false, false, 123, 0x333},
      {"49 in hurt blink does nothing", true, 49, 100, false, false, 123, 0x333},
      {"50 in hurt blink lands", true, 50, 50, true, true, 123, 0x333},
      {"60 in hurt blink lands, the countdown runs on", true, 60, 40, true, true, 123, 0x333},
      {"30 outside hurt blink starts a 2 s blink", false, 30, 70, true, true, 18000, 0x313},
      {"0 is recorded and does nothing else", false, 0, 100, true, false, 123, 0x333},
      {"an odd health: 51 less 50 leaves 1", false, 50, 1, true, true, 18000, 0x313, 51},
  };
  for (const Case& k : cases) {
    PlayableCharacterContext* c = NewVictim(k.before);
    if (k.blinking) CharacterBody(c)->base.events |= kHurtBlink;
    c->hurt_blink_ticks = 123;
    Strike(c, k.damage, 0, SourceAt(0.0f, -5.0f));
    const bool recorded = c->common.base.damage.point.y == 2.0f && c->common.base.damage.valid == k.damage;
    const bool ok = Health(c) == k.health && recorded == k.recorded && Knocked(c) == k.knocked &&
                    c->hurt_blink_ticks == k.ticks && c->state == k.state &&
                    Blinking(c) == (k.blinking || k.knocked) && (LaunchEvent(c) == 80) == k.knocked;
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(CharacterHits, DeathAndTheDead) {
  SetUp();
  struct Case {
    const char* label;
    u32 health;
    u8 damage;
  } cases[] = {{"the exact remaining health", 50, 50}, {"more than is left", 20, 255}};
  for (const Case& k : cases) {
    PlayableCharacterContext* c = NewVictim(k.health);
    InstanceContext* source = SourceAt(3.0f, 0.0f);
    Strike(c, k.damage, 0, source);
    const bool ok = Health(c) == 0 && c->input.mask == 0xFFFFFFFFu && (c->state & kDead) != 0 && !Knocked(c) &&
                    !Blinking(c) && qt::NewestSlot(c->common.base.owner) == 67;
    if (!ok) QT_FAIL(k.label);
    // The death event names the source, with a start flag of 0 and runner slot 0.
    qt::QueuedStarter queued[16] = {};
    const u32 n = qt::QueuedStarters(c->common.base.owner, queued, 16);
    if (n == 0 || n > 16 || queued[n - 1].other != source || queued[n - 1].flag != 0 || queued[n - 1].slot != 0)
      QT_FAIL(k.label);
  }
  // A dead character takes nothing: no record, no event.
  PlayableCharacterContext* c = NewVictim(0);
  Strike(c, 10);
  QT_EXPECT_EQ(c->common.base.damage.point.y, 0.0f);
  QT_EXPECT_EQ(qt::NewestSlot(c->common.base.owner), qt::kNoQueuedSlot);
  // The title and watching states ignore hits.
  const u32 states[] = {7, 13};
  for (u32 state : states) {
    u8* controller = qt::NewBlock(64);
    qt::FieldAt<u64>(controller, 8) = static_cast<u64>(state) << 44;
    qr::guest::GameControllerCopy3() = GuestAddress(controller);
    PlayableCharacterContext* v = NewVictim(100);
    Strike(v, 60);
    QT_EXPECT_EQ(Health(v), 100u);
  }
}

namespace {

void RecordRidePush(VehicleBase* ride, const Vector4*, u32 local) {
  qt::NeighbourCall("RidePush", 0, ride, local);
}
// A ride record with the push entry; `flags` kMainRide for a main ride, 0 for a passenger seat.
u32 NewRide(u32 flags, u32 partner) {
  auto* ride = qt::NewRecord<VehicleBase>();
  ride->ride_flags = flags;
  ride->partner = partner;
  ride->table = qt::ClassTable::New(18).Entry(ride_slot::kPush, &RecordRidePush).address();
  return GuestAddress(ride);
}

}  // namespace

// On a two-character ride the main rider's health decides and both end with it, whichever of the
// two is hit; a hoverboard's or a wrestled creature's agent at the ride's partner word is no victim.
QT_TEST(CharacterHits, TwoCharacterRides) {
  SetUp();
  struct Case {
    const char* label;
    bool hit_seated;
    u8 damage;
    u32 health;
    bool dead;
  } cases[] = {
      {"the rider hit", false, 30, 70, false},
      {"the seated partner hit: the main rider first", true, 30, 70, false},
      {"both die", true, 100, 0, true},
  };
  for (const Case& k : cases) {
    PlayableCharacterContext* rider = NewVictim(100, 1);
    PlayableCharacterContext* seated = NewVictim(60, 1);
    rider->vehicle = NewRide(kMainRide, GuestAddress(seated));
    seated->vehicle = NewRide(0, GuestAddress(rider));
    qt::ClearCalls();
    Strike(k.hit_seated ? seated : rider, k.damage, 0, SourceAt(0.0f, -5.0f));
    bool ok = Health(rider) == k.health && Health(seated) == k.health;
    if (k.dead) {
      ok = ok && qt::NewestSlot(rider->common.base.owner) == 67 && qt::NewestSlot(seated->common.base.owner) == 67;
    } else {
      ok = ok && Blinking(rider) && Blinking(seated) && qt::Calls("RidePush") == 2 &&
           LaunchEvent(rider) == 80 && LaunchEvent(seated) == 80;
    }
    if (!ok) QT_FAIL(k.label);
  }
  PlayableCharacterContext* rider = NewVictim(100, 5);
  u8* board = qt::NewBlock(sizeof(PlayableCharacterContext));
  rider->vehicle = NewRide(kMainRide, GuestAddress(board));
  Strike(rider, 30);
  QT_EXPECT_EQ(Health(rider), 70u);
  for (u32 i = 0; i < sizeof(PlayableCharacterContext); ++i) {
    if (board[i] != 0) QT_FAIL("the board's agent was written");
  }
}

// The reaction code by the source's sector (the character faces +z); the push is 5 across and
// 12.5 up, scaled into the jump by float property 1.
QT_TEST(CharacterHits, KnockBackBySector) {
  SetUp();
  struct Case {
    const char* label;
    f32 sx, sz, vx;
    u32 code;
    f32 hx, hz;  // the walk blend across (both 0: no blend, the velocity zeroed)
  } cases[] = {
      {"from behind: pushed ahead", 0.0f, -5.0f, 0.0f, 80, 0.0f, 5.0f},
      {"from ahead: pushed back", 0.0f, 5.0f, 0.0f, 81, 0.0f, -5.0f},
      {"from +x", 5.0f, 0.0f, 0.0f, 82, -5.0f, 0.0f},
      {"from -x", -5.0f, 0.0f, 0.0f, 83, 5.0f, 0.0f},
      {"on the character: straight up", 0.0f, 0.0f, 0.0f, 80, 0.0f, 0.0f},
      {"on the character, moving +x: a quarter of the velocity counts", 0.0f, 0.0f, 4.0f, 82, -5.0f, 0.0f},
      // A quarter of it is 0.001 (0x3A83126F), whose square is 1e-6 exactly: across enough.
      {"on the character, across 1e-6 exactly: pushed 5 along it", 0.0f, 0.0f, -gm::Bits(0x3B83126Fu), 83, 5.0f,
       0.0f},
  };
  for (const Case& k : cases) {
    PlayableCharacterContext* c = NewVictim(100);
    c->velocity = Vector4{k.vx, 7.0f, 0.0f, 1.0f};
    FUN_001371f0(c, SourceAt(k.sx, k.sz));
    auto* walk = static_cast<u8*>(c->walk_part);
    const bool blend = (qt::FieldAt<u32>(walk, 0) & 0x200u) != 0;
    bool ok = LaunchEvent(c) == k.code && (Jump(c)->state & kLaunchRequested) != 0 &&
              __builtin_bit_cast(f32, Jump(c)->speed_bits) == 12.5f && Jump(c)->gravity == kScale && Knocked(c);
    if (k.hx == 0.0f && k.hz == 0.0f) {
      ok = ok && !blend && c->velocity.x == 0.0f && c->velocity.y == 0.0f && c->velocity.z == 0.0f && c->velocity.w == 1.0f;
    } else {
      const Vector4& h = qt::FieldAt<Vector4>(walk, 32);
      ok = ok && blend && gm::Abs(h.x - k.hx) < 1e-5f && h.y == 0.0f && gm::Abs(h.z - k.hz) < 1e-5f;
    }
    if (!ok) QT_FAIL(k.label);
  }
}

// Away from the origin and turned an eighth (facing (0.7071, 0, 0.7071)), its matrix stale: the
// push runs from the source (or, without one, from the character itself) to the character's place
// less a quarter of its velocity, flat, made 5 long, and its sector is read against the facing.
// The walk blend takes it as given (w 1), in world axes.
QT_TEST(CharacterHits, KnockBackMovedAndTurned) {
  SetUp();
  struct Case {
    const char* label;
    bool source;
    f32 sx, sz, vx, vz;
    u32 code;
    f32 hx, hz;
  } cases[] = {
      {"from behind-left: 31 degrees right of ahead", true, 2.0f, 18.0f, 0.0f, 0.0f, 80, 4.85071f, 1.21268f},
      {"on the character, its velocity back: 31 degrees left of ahead", true, 10.0f, 20.0f, -4.0f, -16.0f, 80,
       1.21268f, 4.85071f},
      {"no source: against its velocity, to the left", false, 0.0f, 0.0f, -8.0f, 16.0f, 83, 2.23607f, -4.47214f},
      {"from ahead-right: to the right", true, 18.0f, 16.0f, 0.0f, 0.0f, 82, -4.47214f, 2.23607f},
      {"from ahead: back", true, 13.0f, 23.0f, 0.0f, 0.0f, 81, -3.53553f, -3.53553f},
  };
  for (const Case& k : cases) {
    PlayableCharacterContext* c = NewVictim(100);
    ObjectPlace* place = c->common.base.owner->place;
    const Vector4 at{10.0f, 3.0f, 20.0f, 1.0f};
    const Vector4 eighth{0.0f, 0.38268343f, 0.0f, 0.92387953f};  // sin, cos 22.5 degrees about y
    place->MoveTo(&at);
    place->TurnTo(&eighth);
    c->velocity = Vector4{k.vx, 7.0f, k.vz, 1.0f};
    FUN_001371f0(c, k.source ? SourceAt(k.sx, k.sz) : nullptr);
    auto* walk = static_cast<u8*>(c->walk_part);
    const Vector4& h = qt::FieldAt<Vector4>(walk, 32);
    const bool ok = LaunchEvent(c) == k.code &&
                    __builtin_bit_cast(f32, Jump(c)->speed_bits) == 12.5f &&
                    (qt::FieldAt<u32>(walk, 0) & 0x200u) != 0 && gm::Abs(h.x - k.hx) < 1e-5f && h.y == 0.0f &&
                    gm::Abs(h.z - k.hz) < 1e-5f && h.w == 1.0f;
    if (!ok) QT_FAIL(k.label);
  }
}

// The sector words' edges belong to the inner sector: a source at +x is at -16383 units (a quarter
// turn right as the angle step gives it, truncated), one at -x at 16383; with an edge moved onto
// that angle the source is still inside it, one unit further in it is outside.
QT_TEST(CharacterHits, SectorEdges) {
  const struct {
    const char* label;
    f32 sx;
    u32 word;  // the sector word moved: 2 behind's low edge, 4 its high edge, 6 the side's low, 8 its high
    s32 edge;
    u32 code;
  } cases[] = {
      {"+x at the side's low edge: ahead", 5.0f, 6, -16383, 80},
      {"+x past it: right", 5.0f, 6, -16382, 82},
      {"+x at behind's low edge: right", 5.0f, 2, -16383, 82},
      {"+x past it: behind", 5.0f, 2, -16382, 81},
      {"-x at the side's high edge: ahead", -5.0f, 8, 16383, 80},
      {"-x past it: left", -5.0f, 8, 16382, 83},
      {"-x at behind's high edge: left", -5.0f, 4, 16383, 83},
      {"-x past it: behind", -5.0f, 4, 16382, 81},
  };
  for (const auto& k : cases) {
    SetUp();
    GuestPointer<s32>(qr::guest::kCharacterAngles)[k.word] = k.edge;
    PlayableCharacterContext* c = NewVictim(100);
    FUN_001371f0(c, SourceAt(k.sx, 0.0f));
    if (LaunchEvent(c) != k.code) QT_FAIL(k.label);
  }
  SetUp();
}

// An explosion of 80 in hurt blink: spared while the port option is on, landing while it is off;
// outside the blink, and a plain hit of 80 in it, land either way. The option is the product's
// host answer (host/explosions_host.cpp sets it).
namespace {
void ExplosionsOf80(bool option_on) {
  SetUp();
  struct Case {
    const char* label;
    bool blinking;
    u32 flags;
    bool spared;
  } cases[] = {
      {"an explosion in hurt blink", true, kHitExplosion, option_on},
      {"an explosion outside it", false, kHitExplosion, false},
      {"a plain hit in hurt blink", true, 0, false},
  };
  for (const Case& k : cases) {
    PlayableCharacterContext* c = NewVictim(100);
    if (k.blinking) CharacterBody(c)->base.events |= kHurtBlink;
    Strike(c, 80, k.flags);
    if (Health(c) != (k.spared ? 100u : 20u)) QT_FAIL(k.label);
    // A hit that lands is recorded with its kind bits.
    if (!k.spared && c->common.base.damage.kind != k.flags) QT_FAIL(k.label);
  }
}
}  // namespace
QT_TEST(CharacterHits, ExplosionsWithTheOptionOn) { ExplosionsOf80(true); }
QT_TEST(CharacterHits, ExplosionsWithTheOptionOff) { ExplosionsOf80(false); }

// Hull 0 is the flat damage box (as is entry 8 at its address), hull 5 the pyramid (apex at the
// origin, its base at z = 1); an entry that holds no hull meets nothing.
QT_TEST(CharacterHits, DamageHulls) {
  MakeFlatBoxHull();
  MakePyramidHull();
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* self = qt::NewContext(chunk);
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  self->place->MoveTo(&origin);
  auto place = [chunk](f32 x, f32 y, f32 z) {
    InstanceContext* c = qt::NewContext(chunk);
    const Vector4 at{x, y, z, 1.0f};
    c->place->MoveTo(&at);
    *LocalBox(&c->collision) = BoundingBox{Vector4{-0.05f, -0.05f, -0.05f, 1.0f}, Vector4{0.05f, 0.05f, 0.05f, 1.0f}};
    qt::PlaceWorldInstance(chunk, c, 0x2000u);
    return c;
  };
  InstanceContext* flat = place(1.5f, 0.0f, 1.5f);  // in the flat box only
  InstanceContext* tall = place(0.0f, 2.0f, 0.8f);  // in the pyramid only
  struct Case {
    const char* label;
    u32 hull;
    InstanceContext* met;  // null: nothing
  } cases[] = {{"hull 0", 0, flat}, {"hull 8, the same box", 8, flat}, {"hull 5, the pyramid", 5, tall},
               {"hull 1: no hull", 1, nullptr}, {"hull 14", 14, nullptr}};
  for (const Case& k : cases) {
    u32 results[4];
    PlacementQuery q;
    InitGatherQuery(&q, results, 4);
    const u32 n = FUN_001415c8(self, k.hull, 0x2000u, &q);
    const bool ok = k.met != nullptr ? n == 1 && q.count == 1 && qt::QueryHolds(q, k.met) : n == 0 && q.count == 0;
    if (!ok) QT_FAIL(k.label);
  }
}

// The flat damage box is 4 wide and deep and 0.3 high about the instance: a small instance just
// inside each side face is met, one past it is not; one whose box reaches over a face is met
// though its position is outside. The box goes where the querying instance stands, even when its
// matrix is stale.
QT_TEST(CharacterHits, FlatDamageBoxFaces) {
  MakeFlatBoxHull();
  const struct {
    const char* label;
    f32 x, y, z;
    bool met;
    f32 self_x = 0.0f;  // where the querying instance stands along x
  } cases[] = {
      {"+x inside", 1.9f, 0.0f, 0.0f, true},   {"+x past", 2.5f, 0.0f, 0.0f, false},
      {"-x inside", -1.9f, 0.0f, 0.0f, true},  {"-x past", -2.5f, 0.0f, 0.0f, false},
      {"+z inside", 0.0f, 0.0f, 1.9f, true},   {"+z past", 0.0f, 0.0f, 2.5f, false},
      {"-z inside", 0.0f, 0.0f, -1.9f, true},  {"-z past", 0.0f, 0.0f, -2.5f, false},
      {"above", 0.0f, 0.3f, 0.0f, false},      {"below", 0.0f, -0.3f, 0.0f, false},
      {"+x outside, its box over the face", 2.03f, 0.0f, 0.0f, true},
      {"moved to x 10: +x inside", 11.9f, 0.0f, 0.0f, true, 10.0f},
      {"moved to x 10: the origin is outside", 0.0f, 0.0f, 0.0f, false, 10.0f},
  };
  for (const auto& k : cases) {
    ChunkData* chunk = qt::NewTestChunk();
    InstanceContext* self = qt::NewContext(chunk);
    const Vector4 origin{k.self_x, 0.0f, 0.0f, 1.0f};
    self->place->MoveTo(&origin);
    InstanceContext* c = qt::NewContext(chunk);
    const Vector4 at{k.x, k.y, k.z, 1.0f};
    c->place->MoveTo(&at);
    *LocalBox(&c->collision) = BoundingBox{Vector4{-0.05f, -0.05f, -0.05f, 1.0f}, Vector4{0.05f, 0.05f, 0.05f, 1.0f}};
    qt::PlaceWorldInstance(chunk, c, 0x2000u);
    u32 results[4];
    PlacementQuery q;
    InitGatherQuery(&q, results, 4);
    if ((FUN_001415c8(self, 8, 0x2000u, &q) == 1) != k.met) QT_FAIL(k.label);
  }
}
