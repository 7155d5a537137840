// The character's set-up, falls and landing as the running game reaches them: through the
// product's class table of the character (the set-up as its start, the fall and joint reset after
// a warp, the quiet mode and its end on the cutscene notices, the fall check, the fall start and
// the landing), the health the set-up gives and the hits that lower it, and a fall opened at a
// jump's apex that the frame closes with a landing on a kit floor. Kit characters with the
// product's contexts, parts and class tables.
#include "game/character/character_blocks.h"
#include "game/character/character_hits.h"
#include "game/character/coop_link.h"
#include "game/character/jump_controller.h"
#include "game/character/part_machine.h"
#include "game/character/resets_falls.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/core/math/geometry.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kFallTracked = 0x20;      // the body's state word
constexpr u32 kNoFallDamage = 0x1000000;  // the body's pose flags
constexpr u32 kQuietFrame = 0x100000;   // the body's motion-mode word
constexpr u32 kFullFrame = 0x10;        // the instance's flags
constexpr u32 kSetUp = 0x20000;         // the instance's flags, set by the set-up

struct Hero {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
  InstanceCreationHelperPlayableCharacter* body;
};

// A character of type 0 with int property 2 = `health` (none when 0) and float properties 1 and 18
// (the gravity of a plain fall and of a ground jump's fall, 40) and 3 (the falling speed that opens
// a fall, 2), standing at y in its kit chunk.
Hero NewHero(u32 health, f32 y) {
  const s32 with_health[3] = {0, 255, static_cast<s32>(health)};
  f32 floats[19] = {0.0f, 40.0f, 0.0f, 2.0f};
  floats[18] = 40.0f;
  qt::ObjectInstance o = qt::NewCharacterWithInts({with_health, health != 0 ? 3u : 1u}, {floats, 19});
  Hero h{o, reinterpret_cast<PlayableCharacterContext*>(o.agent), nullptr};
  h.body = CharacterBody(h.c);
  const Vector4 at{0.0f, y, 0.0f, 1.0f};
  h.o.context->place->MoveTo(&at);
  h.o.context->flags |= kFullFrame;
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::TimeToTicks() = __builtin_bit_cast(f32, 0x38E90453u);  // 1/9000
  qt::ClearCalls();
  return h;
}

u32 Health(const Hero& h) { return (h.body->state >> 6) & 0xFFu; }
ObjectInstanceContextBase* Agent(const Hero& h) { return &h.c->common.base; }

// The events the character's script was sent, oldest first (its queued starters).
u32 Events(const Hero& h, u32* out) { return qt::QueuedSlots(h.o.context, out, 8); }

// Only the fall's events (33, 34, 11) and the landings' (39 to 42): the walking part sends its own
// as the character comes down.
u32 FallEvents(const Hero& h, u32* out) {
  u32 all[8];
  const u32 n = Events(h, all);
  u32 kept = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32 e = all[i];
    if (e == 33 || e == 34 || e == 11 || (e >= 39 && e <= 42)) out[kept++] = e;
  }
  return kept;
}

void Hit(const Hero& h, u8 damage) {
  CharacterHit hit{};
  hit.point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  hit.damage = damage;
  CallAgentOp(Agent(h), agent_op::kDamage, &hit, h.o.context, 1u);
}

}  // namespace

// Each operation the character's table holds, called through it as its callers call it, leaves its
// own mark: the start, which is the set-up (type 3's start first: the health; then state code 2
// and the instance's set-up bit), operation 6 none (the default), the fall reset after a warp, the
// quiet mode and its end, the fall check of a tracked fall (the creation helper's update), the
// fall start (tracked, event 33) and the landing (event 39, the fall over).
QT_TEST(CharacterLanding, TheClassTableReachesEachOperation) {
  {
    Hero h = NewHero(40, 0.0f);
    CallAgentOp(Agent(h), agent_op::kStart, 0u);
    QT_EXPECT_EQ(Health(h), 40u);  // type 3's start, the set-up's first step
    QT_EXPECT_EQ(h.c->state & 0xFFu, 2u);
    QT_EXPECT_EQ(h.o.context->flags & kSetUp, kSetUp);
  }
  {
    Hero h = NewHero(40, 0.0f);
    CallAgentOp(Agent(h), agent_op::kOperation6, 0u);  // the default: nothing
    QT_EXPECT_NE(Health(h), 40u);
    QT_EXPECT_EQ(h.c->state & 0xFFu, 0u);
    QT_EXPECT_EQ(h.o.context->flags & kSetUp, 0u);
  }
  {
    Hero h = NewHero(0, 0.0f);
    h.body->state |= kFallTracked;
    CallAgentOp(Agent(h), agent_op::kOnWarped);
    QT_EXPECT_EQ(h.c->fall_point.y, kNoFallHeight);
    QT_EXPECT_EQ(h.body->state & kFallTracked, 0u);
    QT_EXPECT_EQ(h.body->requests & kNoFallDamage, kNoFallDamage);
  }
  {
    Hero h = NewHero(0, 0.0f);
    CallAgentOp(Agent(h), agent_op::kNotice15);
    QT_EXPECT_EQ(h.o.context->flags & kFullFrame, 0u);
    QT_EXPECT_EQ(h.body->base.events & kQuietFrame, kQuietFrame);
    CallAgentOp(Agent(h), agent_op::kNotice16);
    QT_EXPECT_EQ(h.o.context->flags & kFullFrame, kFullFrame);
    QT_EXPECT_EQ(h.body->base.events & kQuietFrame, 0u);
  }
  {
    Hero h = NewHero(0, 5.0f);
    TimeClock clock{1, 1000, 150};
    CallAgentOp(Agent(h), agent_op::kOperation23, &clock);
    QT_EXPECT_EQ(qt::Calls("FUN_00140908"), 1u);
    CallAgentOp(Agent(h), agent_op::kOperation24, 1u);
    QT_EXPECT_EQ(h.body->state & kFallTracked, kFallTracked);
    QT_EXPECT_EQ(h.c->fall_point.y, 5.0f);
    CallAgentOp(Agent(h), character_op::kLanding, 1u);
    QT_EXPECT_EQ(h.body->state & kFallTracked, 0u);
    u32 events[8];
    QT_ASSERT_EQ(Events(h, events), 2u);
    QT_EXPECT_EQ(events[0], 33u);
    QT_EXPECT_EQ(events[1], 39u);
  }
}

// The start (and the set-up, which runs it first) gives the character int property 2 as its
// health, and hits lower it: 30 of 100
// leaves 70 and starts the hurt blink, in which 20 is refused and 60 (50 or more passes the blink)
// leaves 10, and 50 more kills. Without the property the health stays 0 and no hit does anything.
QT_TEST(CharacterLanding, TheSetUpGivesHealthThatHitsLower) {
  Hero h = NewHero(100, 0.0f);
  QT_EXPECT_EQ(Health(h), 0u);  // before the set-up
  CallAgentOp(Agent(h), agent_op::kStart, 0u);
  QT_EXPECT_EQ(Health(h), 100u);
  struct Step {
    const char* label;
    u8 damage;
    u32 health;
    bool dead;
  };
  const Step steps[] = {{"30 of 100", 30, 70, false},
                        {"20 in the blink: refused", 20, 70, false},
                        {"60 in the blink", 60, 10, false},
                        {"50 of 10: death", 50, 0, true}};
  for (const Step& s : steps) {
    Hit(h, s.damage);
    if (Health(h) != s.health || ((h.c->state & 0x4000u) != 0) != s.dead) QT_FAIL(s.label);
  }
  Hero none = NewHero(0, 0.0f);
  CallAgentOp(Agent(none), agent_op::kStart, 0u);
  const u32 state = none.c->state;
  Hit(none, 30);
  QT_EXPECT_EQ(Health(none), 0u);
  QT_EXPECT_EQ(none.c->state, state);
}

// The landing check of the character's frame, each way: a tracked fall runs the fall check (the
// creation helper's update), a character moving down faster than float property 3 opens a fall
// (event 33), a slower one does not, and a character that snaps is put on the ground.
QT_TEST(CharacterLanding, TheFrameLandingCheck) {
  struct Case {
    const char* label;
    u32 body_state;
    f32 vertical_speed;
    bool checks, opens;
  };
  const Case cases[] = {{"a tracked fall", kFallTracked, -5.0f, true, false},
                        {"moving down at 3", 0, -3.0f, false, true},
                        {"moving down at 1", 0, -1.0f, false, false}};
  for (const Case& k : cases) {
    Hero h = NewHero(0, 30.0f);
    h.body->state |= k.body_state;
    h.c->velocity.y = k.vertical_speed;
    TimeClock clock{1, 1000, 0};  // no time passes: the move does not change the speed
    Type3Update(CharacterAsType3(h.c), &clock);
    u32 events[8];
    const u32 n = Events(h, events);
    const bool opened = n == 1 && events[0] == 33 && (h.body->state & kFallTracked) != 0;
    if ((qt::Calls("FUN_00140908") == 1) != k.checks || opened != k.opens) QT_FAIL(k.label);
  }
}

// A jump's apex opens a fall without a word (the apex passes 0) and the frames that follow bring
// the character down onto the floor, where the landing ends the fall and no fall opens again: from 3 above it a plain
// landing (39); from 12, a hard fall on the way (34 at a drop of 10) and a hard landing (41).
QT_TEST(CharacterLanding, AFallFromTheApexEndsInALanding) {
  struct Case {
    const char* label;
    f32 height;
    u32 count;
    u32 events[2];
  };
  const Case cases[] = {{"from 3: a plain landing", 3.0f, 1, {39, 0}},
                        {"from 12: a hard fall and landing", 12.0f, 2, {34, 41}}};
  for (const Case& k : cases) {
    Hero h = NewHero(0, k.height);
    qt::GiveChunkFloor(h.o.context->chunk, 0.0f, 0x00100010u);
    auto* jump = static_cast<JumpController*>(h.c->jump_part);
    QT_ASSERT_TRUE(jump != nullptr);
    h.body->state &= ~0x4u;  // in the air
    FUN_00148818(jump, 2, 0);
    QT_EXPECT_EQ(h.body->state & kFallTracked, kFallTracked);
    TimeClock clock{1, 1000, 150};  // 1/60 s a frame
    for (u32 frame = 0; frame < 180 && (h.body->state & kFallTracked) != 0; ++frame) {
      FUN_00137ab0(h.c, &clock);
      clock.time += clock.delta;
    }
    u32 events[8];
    const u32 n = FallEvents(h, events);
    bool ok = n == k.count && (h.body->state & kFallTracked) == 0 && (h.body->state & 0x4u) != 0;
    for (u32 i = 0; ok && i < k.count; ++i) ok = events[i] == k.events[i];
    ok = ok && gm::Abs(h.o.context->place->position.y) < 0.1f;
    if (!ok) QT_FAIL(k.label);
  }
}
