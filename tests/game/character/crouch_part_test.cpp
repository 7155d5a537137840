// The crouch part's frames through the part machine's entry: its transitions with their events and
// cooldown, the hull tests under a ceiling, slides with their steering (with the host's slide
// steering setting on and off), and the crawl requests of the frame after a crouch starts.
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/crouch_part.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr s32 kFrame = 150;  // ticks of a frame at 60 frames a second
constexpr u32 kNone = qt::kNoQueuedSlot;
constexpr f32 kNoCeiling = 0.0f;
constexpr f32 kLowCeiling = 1.0f;  // the low hull fits under it, the standing hull does not

struct Tuning {
  f32 down = 0.25f;  // property 41
  f32 slide_time = 0.5f;  // property 46
  f32 to_crouch = 0.125f;  // property 48
};

struct Crouching {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  CrouchPart* part;
  InstanceCreationHelperPlayableCharacter* body;
  TimeClock clock;
};

// A type-0 character on the ground in motion mode 3, with a crouch tuning of its own: crawl speed
// 2, getting up 0.1875 s from a crouch and 0.375 s from a crawl, slide speed 6, steering 0.25 s,
// slide times 0.5 and 0.25 s, 0.125 s to a crouch and 0.4375 s to standing after a slide, turn
// rates 1,000 (crawl) and 2,000 (slide) units.
Crouching NewCrouching(Tuning t = {}, f32 ceiling = kNoCeiling) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  f32 floats[50] = {};
  floats[40] = 2.0f;
  floats[41] = t.down;
  floats[42] = 0.1875f;
  floats[43] = 0.375f;
  floats[44] = 6.0f;
  floats[45] = 0.25f;
  floats[46] = t.slide_time;
  floats[47] = 0.25f;
  floats[48] = t.to_crouch;
  floats[49] = 0.4375f;
  s32 flags[9] = {};
  flags[4] = 1000;
  flags[5] = 2000;
  Crouching c{qt::NewTunedCharacter(0, {flags, 9}, {floats, 50}),
              nullptr, nullptr, nullptr, TimeClock{1, 90000, kFrame}};
  c.x = reinterpret_cast<PlayableCharacterContext*>(c.o.agent);
  c.part = static_cast<CrouchPart*>(c.x->crouch_part);
  c.body = CharacterBody(c.x);
  c.body->state |= 0x4;  // on the ground
  SetModeOf(c.x, 3);
  if (ceiling != kNoCeiling) qt::GiveChunkFloor(c.o.context->chunk, ceiling, 0x00100010u);
  return c;
}

// Puts the part in `state` since `elapsed` ticks, for `duration` ticks.
void Enter(Crouching& c, u32 state, s32 elapsed, s32 duration) {
  c.part->state = (c.part->state & ~0xFFu) | state;
  c.part->stamp = c.clock.time - elapsed;
  c.part->duration = duration;
  if (state != kCrouchStanding) c.body->requests |= 0x1;
}

// One frame of the part machine's entry with the crouch button, the stick along x and the turn
// input; the claims of the frame before are cleared first, as the part machine does, and its
// requests' values left at 9.
void Frame(Crouching& c, f32 action, f32 stick = 0.0f, f32 turn = 1.0f) {
  ClearFloatClaims(c.body);
  ClearIntegerClaim(c.body);
  c.body->float_requests[0] = c.body->float_requests[1] = 9.0f;
  c.body->int_request = 9;
  c.x->input.turn = turn;
  c.x->input.move_z = stick;
  c.x->input.move_x = 0.0f;
  c.x->input.action[2] = action;
  FUN_0012e478(c.x, &c.clock, c.body);
  c.clock.time += c.clock.delta;
}

u32 State(const Crouching& c) { return c.part->state & 0xFFu; }

// The frame claimed the second float request with 0.
bool SecondRequestZero(const Crouching& c) {
  return (c.body->requests & (1u << 18)) != 0 && c.body->float_requests[1] == 0.0f;
}

// A stick of `bits`: its length is taken toward zero as the game's arithmetic rounds, one unit
// below the move input, so 0x3F19999B makes a length of exactly 0.6.
constexpr f32 Stick(u32 bits) { return __builtin_bit_cast(f32, bits); }

// A movement node over the character whose last frame moved it by `dx` in 1/60 s (or in `step`
// seconds).
void GiveMotion(Crouching& c, f32 dx, f32 step = 0.0f) {
  auto* node = static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode)));
  InitMovementNode(node);
  qt::AddNodeToContext(c.o.context, &node->base);
  CaptureMovementNodeTransform(node);
  node->current.m[12] += dx;
  if (step != 0.0f) node->step = step;
}

}  // namespace

QT_TEST(CrouchPart, TransitionsEventsAndCooldown) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    f32 cooldown;
    f32 ceiling;
    u32 mode;
    u32 pose;       // extra pose flags
    bool airborne;
    f32 action, stick;
    Tuning tuning;
    u32 expected;
    u32 event;      // kNone: none sent
    bool cooled;    // the cooldown was set again
  } cases[] = {
      {"a press goes down", 0, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 1, 46, false},
      {"a going-down time of 0 is never entered",
       0, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {0.0f}, 0, kNone, false},
      {"a press under a ceiling goes down",
       0, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 1.0f, 0.0f, {}, 1, 46, false},
      {"a press in the cooldown does nothing", 0, 0, 0, 0.1f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 0, kNone, false},
      {"going down ends in a crouch", 1, 2250, 2250, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 2, kNone, false},
      {"going down goes on before its time",
       1, 2200, 2250, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 1, kNone, false},
      {"released from a crouch gets up", 2, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 0.0f, 0.0f, {}, 4, 49, true},
      {"released under a ceiling with the stick out crawls",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 0.0f, 1.0f, {}, 3, 47, false},
      {"released under a ceiling without the stick stays",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 0.0f, 0.6f, {}, 2, kNone, false},
      {"released from a crawl gets up without a cooldown",
       3, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 0.0f, 1.0f, {}, 4, 50, false},
      {"a crawl under a ceiling goes on", 3, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 0.0f, 1.0f, {}, 3, kNone, false},
      {"a crawl stops with the stick at 0.6", 3, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.6f, {}, 2, 48, false},
      {"a crawl stops with the stick's length exactly 0.6",
       3, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 1.0f, Stick(0x3F19999Bu), {}, 2, 48, false},
      {"a crawl goes on with the stick's length a unit above 0.6",
       3, 0, 0, 0.0f, kNoCeiling, 3, 0, false, 1.0f, Stick(0x3F19999Cu), {}, 3, kNone, false},
      {"released under a ceiling with the stick's length exactly 0.6 stays",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 0.0f, Stick(0x3F19999Bu), {}, 2, kNone, false},
      {"released under a ceiling with the stick's length a unit above 0.6 crawls",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0, false, 0.0f, Stick(0x3F19999Cu), {}, 3, 47, false},
      {"a press while getting up in the cooldown does nothing",
       4, 0, 9000, 0.1f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 4, kNone, false},
      {"a press while getting up after the cooldown goes down",
       4, 0, 9000, 0.0f, kNoCeiling, 3, 0, false, 1.0f, 0.0f, {}, 1, 46, false},
      {"getting up ends standing", 4, 2250, 2250, 0.0f, kNoCeiling, 3, 0, false, 0.0f, 0.0f, {}, 0, kNone, true},
      {"getting up under a ceiling crawls",
       4, 2250, 2250, 0.0f, kLowCeiling, 3, 0, false, 0.0f, 0.0f, {}, 3, kNone, false},
      {"in the air a crouch stands up", 2, 0, 0, 0.0f, kNoCeiling, 3, 0, true, 1.0f, 0.0f, {}, 0, kNone, true},
      {"in the air under a ceiling a crouch stays",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0, true, 1.0f, 0.0f, {}, 2, kNone, false},
      {"motion mode 12 keeps a crouch",
       2, 0, 0, 0.0f, kNoCeiling, 12, 0, false, 1.0f, 0.0f, {}, 2, kNone, false},
      {"another motion mode stands up", 2, 0, 0, 0.0f, kNoCeiling, 0, 0, false, 1.0f, 0.0f, {}, 0, kNone, true},
      {"another motion mode under a ceiling crawls",
       0, 0, 0, 0.0f, kLowCeiling, 0, 0, false, 0.0f, 0.0f, {}, 3, kNone, false},
      {"pose flag 0x2 stands up", 3, 0, 0, 0.0f, kLowCeiling, 3, 0x2, false, 1.0f, 1.0f, {}, 0, kNone, true},
      {"pose flag 0x1000 under a ceiling keeps the state",
       2, 0, 0, 0.0f, kLowCeiling, 3, 0x1000, false, 1.0f, 0.0f, {}, 2, kNone, false},
      {"pose flag 0x1000 stands up", 2, 0, 0, 0.0f, kNoCeiling, 3, 0x1000, false, 1.0f, 0.0f, {}, 0, kNone, true},
      {"a slide's end released gets up", 6, 1800, 1800, 0.0f, kNoCeiling, 8, 0, false, 0.0f, 0.0f, {}, 4, 54, true},
      {"a slide's end held crouches", 6, 1800, 1800, 0.0f, kNoCeiling, 8, 0, false, 1.0f, 0.0f, {}, 1, 53, false},
      {"a slide's end held with no time to a crouch gets up",
       6, 1800, 1800, 0.0f, kNoCeiling, 8, 0, false, 1.0f, 0.0f, {0.25f, 0.5f, 0.0f}, 4, 54, true},
      {"a slide's end under a ceiling crouches",
       6, 1800, 1800, 0.0f, kLowCeiling, 8, 0, false, 0.0f, 0.0f, {}, 1, 53, false},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching(k.tuning, k.ceiling);
    Enter(c, k.state, k.elapsed, k.duration);
    c.part->cooldown = k.cooldown;
    c.body->requests |= k.pose;
    SetModeOf(c.x, k.mode);
    if (k.airborne) c.body->state &= ~0x4u;
    const s32 now = c.clock.time;
    Frame(c, k.action, k.stick);
    const bool changed = State(c) != k.state || k.expected != k.state;
    const bool ok = State(c) == k.expected && qt::NewestSlot(c.o.context) == k.event &&
                    (k.cooled ? c.part->cooldown > 0.18f : c.part->cooldown <= k.cooldown) &&
                    (!changed || c.part->stamp == now) && ((c.body->requests & 0x1) != 0) == (k.expected != 0) &&
                    ((c.body->requests & 0x200) != 0) == (k.expected == 3);
    if (!ok) QT_FAIL(k.label);
    // An event is queued plain: no start flag, runner slot 0.
    qt::QueuedStarter queued[8];
    const u32 n = qt::QueuedStarters(c.o.context, queued, 8);
    if (k.event != kNone && (n == 0 || queued[n - 1].flag != 0 || queued[n - 1].slot != 0))
      QT_FAIL(k.label);
  }
}

QT_TEST(CrouchPart, CooldownBlocksAPressForAFifthOfASecond) {
  Crouching c = NewCrouching();
  Enter(c, kCrouchGettingUp, 2250, 2250);
  Frame(c, 0.0f);
  QT_ASSERT_EQ(State(c), 0u);
  s32 frames = 0;
  while (State(c) == 0 && frames < 30) {
    Frame(c, 1.0f);
    ++frames;
  }
  // 0.2 s at 1/60 s a frame, the frame that stood up counting as the first; 1/60 s taken toward
  // zero leaves a trace of the cooldown after twelve frames, so the press counts one frame later.
  QT_EXPECT_EQ(frames, 13);
  QT_EXPECT_EQ(State(c), 1u);
}

// With ticks of 0.2 s, the frame that gets up takes the whole cooldown: the next frame's press
// counts.
QT_TEST(CrouchPart, CooldownEndsAfterExactlyAFifthOfASecond) {
  Crouching c = NewCrouching();
  qr::guest::TimeToTicks() = 0.2f;
  qr::guest::TicksToTime() = 5.0f;
  c.clock.delta = 1;
  Enter(c, kCrouchCrouched, 0, 0);
  Frame(c, 0.0f);
  QT_ASSERT_EQ(State(c), 4u);
  QT_EXPECT_EQ(c.part->cooldown, 0.0f);
  Frame(c, 1.0f);
  QT_EXPECT_EQ(State(c), 1u);
}

QT_TEST(CrouchPart, CrawlRequestsFollowThePreviousFrame) {
  Crouching c = NewCrouching();
  Frame(c, 1.0f, 1.0f, 0.5f);
  QT_EXPECT_EQ(State(c), 1u);
  QT_EXPECT_EQ(c.body->requests & (kIntegerClaim | kFloatClaims), 0u);  // the first frame asks nothing
  Frame(c, 1.0f, 1.0f, 0.5f);
  QT_EXPECT_EQ(c.body->float_requests[0], 2.0f);
  QT_EXPECT_TRUE(SecondRequestZero(c));
  QT_EXPECT_EQ(static_cast<s32>(c.body->int_request), 500);
  Frame(c, 1.0f, 0.5f, 0.5f);  // the stick within 0.6: standing still
  QT_EXPECT_EQ(c.body->float_requests[0], 0.0f);
  QT_EXPECT_EQ(c.body->int_request, 0u);
  Frame(c, 1.0f, Stick(0x3F19999Bu), 0.5f);  // a length of exactly 0.6: still
  QT_EXPECT_EQ(c.body->float_requests[0], 0.0f);
  Frame(c, 1.0f, Stick(0x3F19999Cu), 0.5f);  // a unit above: crawling
  QT_EXPECT_EQ(c.body->float_requests[0], 2.0f);
}

// The step answers whether the new state is other than standing.
QT_TEST(CrouchPart, TheStepAnswersWhetherItCrouches) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    f32 action;
    bool crouching;
  } cases[] = {
      {"standing", 0, 0, 0, 0.0f, false},
      {"a press goes down", 0, 0, 0, 1.0f, true},
      {"crouched", 2, 0, 0, 1.0f, true},
      {"getting up's end", 4, 2250, 2250, 0.0f, false},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, k.state, k.elapsed, k.duration);
    if (FUN_00143fd0_n32(c.part, &c.clock, k.action, 0.0f, 1.0f) != k.crouching) QT_FAIL(k.label);
  }
}

QT_TEST(CrouchPart, SlidesStartSteerAndLoseTheirSpeed) {
  {
    Crouching c = NewCrouching();
    c.body->requests |= 0x800;
    c.x->move = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    GiveMotion(c, 2.0f / 60.0f);
    c.part->state |= 0x600;
    c.part->strength = 0.0f;  // as a slide's end left it
    c.part->direction = Vector4{5.0f, 5.0f, 5.0f, 0.0f};
    Frame(c, 1.0f);
    QT_ASSERT_EQ(State(c), 5u);
    QT_EXPECT_EQ(c.part->state & 0x600u, 0u);  // a slide starts plain and unsteered
    QT_EXPECT_EQ(qt::NewestSlot(c.o.context), 51u);
    QT_EXPECT_EQ(c.part->direction.x, 0.0f);
    QT_EXPECT_EQ(c.part->direction.y, 0.0f);
    QT_EXPECT_EQ(c.part->direction.z, 1.0f);
    QT_EXPECT_EQ(c.part->speed_factor, 1.0f);
    QT_EXPECT_EQ(c.part->strength, 1.0f);
    QT_EXPECT_EQ(ModeOf(c.x), 8u);  // sliding: motion mode 3 becomes 8
    // Steering time 0.25 s plus slide time 0.5 s less the slide-end time 0.25 s.
    QT_EXPECT_EQ(c.part->duration, 4500);
  }
  struct Start {
    const char* label;
    f32 dx;
    f32 slide_time;
    u32 pose;
    bool slides;  // else only a plain crouch begins
    f32 step = 0.0f;
  } starts[] = {
      {"moving exactly 1 unit a second", 0.5f, 0.5f, 0x800, false, 0.5f},
      {"moving at most 1 unit a second", 1.0f / 60.0f, 0.5f, 0x800, false},
      {"a slide whose time comes to 0", 2.0f / 60.0f, 0.0f, 0x800, false},
      {"moving 1.25 units a second", 1.25f / 60.0f, 0.5f, 0x800, true},
      {"moving without pose flag 0x800", 2.0f / 60.0f, 0.5f, 0, false},
  };
  for (const Start& k : starts) {
    Crouching c = NewCrouching({0.25f, k.slide_time});
    c.body->requests |= k.pose;
    GiveMotion(c, k.dx, k.step);
    Frame(c, 1.0f);
    if (State(c) != (k.slides ? 5u : 1u) || qt::NewestSlot(c.o.context) != (k.slides ? 51u : 46u))
      QT_FAIL(k.label);
  }
  struct Case {
    const char* label;
    f32 factor;
    s32 elapsed;
    u32 expected;
    u32 event;
  } cases[] = {
      {"a slide below factor 0.2 ends at once", 0.19f, 0, 6, 54},
      {"a slide at factor 0.2 goes on", 0.2f, 0, 5, kNone},
      {"a slide a unit below factor 0.2 ends at once",
       __builtin_bit_cast(f32, 0x3E4CCCCCu), 0, 6, 54},
      {"a slide's time up ends it", 1.0f, 4500, 6, kNone},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, kCrouchSliding, k.elapsed, 4500);
    SetModeOf(c.x, 8);
    c.part->speed_factor = k.factor;
    c.part->cooldown = 0.1f;
    c.part->strength = 0.5f;
    c.body->scale = 0.5f;
    Frame(c, 1.0f, 0.0f, 0.5f);
    const bool lost = k.event == 54;  // and the cooldown is dropped
    const bool ok = State(c) == k.expected && qt::NewestSlot(c.o.context) == k.event &&
                    c.part->speed_factor == k.factor * 0.5f &&
                    c.body->float_requests[0] == (lost ? 0.0f : 3.0f) && SecondRequestZero(c) &&
                    // the slide's turn rate by the turn input and the strength
                    c.body->int_request == (lost ? 0u : 500u) && (c.part->cooldown == 0.0f) == lost;
    if (!ok) QT_FAIL(k.label);
  }
}

// A slide one tick before its steering ends, heading along x while the character faces z: a
// quarter turn (16,384 units) to go in 1/9000 s, or in half a frame with the fixed steering.
static s32 LastSteeringTurn() {
  Crouching c = NewCrouching();
  Enter(c, kCrouchSliding, 2249, 4500);
  SetModeOf(c.x, 8);
  c.part->direction = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
  c.part->speed_factor = 1.0f;
  GetContextClock(c.o.context)->delta = kFrame;
  Frame(c, 1.0f);
  return static_cast<s32>(c.body->int_request);
}

// The steering turn rate at a slide's start: the angle between the slide direction and the
// character's forward axis (its place turned by `yaw` since its matrix was last built) over the
// steering time; a direction whose every component is within 5e-5 of 0, and the steering's end,
// take the slide's own turn rate (2,000 units) instead.
QT_TEST(CrouchPart, SlideSteeringTurnsTowardTheFacing) {
  constexpr f32 kEps = __builtin_bit_cast(f32, 0x3851B717u);  // 5e-5
  struct Case {
    const char* label;
    Vector4 direction;
    s32 yaw;
    s32 elapsed;
    s32 turn;  // the turn rate asked
  } cases[] = {
      {"an eighth of a turn over 0.25 s", {1.0f, 0.0f, 0.0f, 0.0f}, 8192, 0, 32768},
      // The angle of a quarter turn reads 16,383 units.
      {"a quarter turn over 0.25 s", {1.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 65532},
      {"a quarter turn the other way", {-1.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 65532},
      {"heading where it faces", {0.0f, 0.0f, 1.0f, 0.0f}, 0, 0, 0},
      {"x within 5e-5", {kEps, 0.0f, 0.0f, 0.0f}, 0, 0, 2000},
      {"y within 5e-5", {0.0f, kEps, 0.0f, 0.0f}, 0, 0, 2000},
      {"z within 5e-5", {0.0f, 0.0f, kEps, 0.0f}, 0, 0, 2000},
      {"the steering's end", {1.0f, 0.0f, 0.0f, 0.0f}, 0, 2250, 2000},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, kCrouchSliding, k.elapsed, 4500);
    SetModeOf(c.x, 8);
    c.part->direction = k.direction;
    c.part->speed_factor = 1.0f;
    GetContextClock(c.o.context)->delta = kFrame;
    Vector4 turned{};
    RotationFromYaw(&turned, &k.yaw);
    c.o.context->place->TurnTo(&turned);
    Frame(c, 1.0f);
    if (static_cast<s32>(c.body->int_request) != k.turn) QT_FAIL(k.label);
  }
}

QT_TEST(CrouchPart, SlideSteeringFixedBoundsTheLastTurn) {
  const s32 turn = LastSteeringTurn();
  QT_EXPECT_TRUE(turn > 1960000 && turn < 1970000);  // 16,384 x 120
}

QT_TEST(CrouchPart, SlideSteeringRetailDividesByTheTickLeft) {
  const s32 turn = LastSteeringTurn();
  QT_EXPECT_TRUE(turn > 140000000);  // 16,384 x 9,000
}

// The state word's bit 0x400 (the crouch lets a jump start) and bit 0x200 (the slide variant,
// motion mode 12 in place of 8), with the motion mode written back from its value before the frame.
QT_TEST(CrouchPart, SteeredAndVariantBitsAndTheMotionMode) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    f32 factor;
    u32 pose;
    u32 bits, mode;  // the state word's high bits and the motion mode before the frame
    u32 expected_state, expected_bits, expected_mode;
  } cases[] = {
      {"a slide a tick before its steering's end", 5, 2249, 4500, 1.0f, 0, 0x600, 8, 5, 0x200, 12},
      {"a slide at its steering's end", 5, 2250, 4500, 1.0f, 0, 0, 3, 5, 0x400, 8},
      {"a slide losing its speed", 5, 0, 4500, 0.19f, 0, 0, 12, 6, 0x400, 8},
      {"a slide's end", 6, 1800, 1800, 1.0f, 0, 0x200, 12, 4, 0, 8},
      {"a forced stand-up", 2, 0, 0, 1.0f, 0x1000, 0, 3, 0, 0x400, 3},
      {"an asked stand-up", 2, 0, 0, 1.0f, 0x2, 0, 8, 0, 0, 3},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, k.state, k.elapsed, k.duration);
    c.part->state = (c.part->state & ~0x600u) | k.bits;
    c.part->speed_factor = k.factor;
    c.body->requests |= k.pose;
    SetModeOf(c.x, k.mode);
    Frame(c, 0.0f);
    const bool ok = State(c) == k.expected_state && (c.part->state & 0x600u) == k.expected_bits &&
                    ModeOf(c.x) == k.expected_mode;
    if (!ok) QT_FAIL(k.label);
  }
}

// A standing-hull test that fails against a box over the crouching character tells the character's
// touch operation of the box with the touch direction (tuning vector 5); the test at getting up's
// end tells nothing but pushes the body out (its push vector, body vector 0), the others do not.
QT_TEST(CrouchPart, AStandUpUnderABoxTouchesIt) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    bool touches, pushes;
  } cases[] = {
      {"released from a crouch", 2, 0, 0, true, false},
      {"released from a crawl", 3, 0, 0, true, false},
      {"getting up's end", 4, 2250, 2250, false, true},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    GuestPointer<Vector4>(qr::guest::kCameraTuningVectors)[5] = Vector4{0.25f, 0.5f, 0.75f, 1.0f};
    qt::RecordCharacterTouchesAndDamage(&c.x->common.base);
    InstanceContext* box = qt::NewKindsBox(c.o.context->chunk, Vector4{-3.0f, 1.0f, -3.0f, 1.0f},
                                           Vector4{3.0f, 4.0f, 3.0f, 1.0f}, 0x1000u);
    Enter(c, k.state, k.elapsed, k.duration);
    c.body->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    qt::ClearCalls();
    Frame(c, 0.0f, 1.0f);
    const Vector4& push = c.body->vectors[0];
    const bool pushed = push.x != 0.0f || push.y != 0.0f || push.z != 0.0f;
    bool told = false;
    for (u32 n = 0; n < qt::Calls("CharacterTouch"); ++n)
      told = told || (qt::CallArg("CharacterTouch", n, 0) == GuestAddress(box) &&
                      qt::CallArg("CharacterTouch", n, 1) == 0x3F000000u &&
                      qt::CallArg("CharacterTouch", n, 2) == 0x3E800000u &&
                      qt::CallArg("CharacterTouch", n, 3) == 0x3F400000u);
    if (State(c) != 3u || told != k.touches || pushed != k.pushes) QT_FAIL(k.label);
  }
}

// The duration each transition gives its new state, from the tuning (0.25 s going down, 0.1875 s
// and 0.375 s getting up, 0.25 s a slide's end, 0.125 s and 0.4375 s after it).
QT_TEST(CrouchPart, TransitionsTakeTheirDurations) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    f32 factor;
    f32 action, stick;
    u32 expected;
    s32 ticks;
  } cases[] = {
      {"a press goes down", 0, 0, 0, 1.0f, 1.0f, 0.0f, 1, 2250},
      {"a press while getting up", 4, 0, 9000, 1.0f, 1.0f, 0.0f, 1, 2250},
      {"released from a crouch", 2, 0, 0, 1.0f, 0.0f, 0.0f, 4, 1687},
      {"released from a crawl", 3, 0, 0, 1.0f, 0.0f, 1.0f, 4, 3375},
      {"a slide's time up", 5, 4500, 4500, 1.0f, 1.0f, 0.0f, 6, 2250},
      {"a slide losing its speed", 5, 0, 4500, 0.19f, 1.0f, 0.0f, 6, 3937},
      {"a slide's end held", 6, 1800, 1800, 1.0f, 1.0f, 0.0f, 1, 1125},
      {"a slide's end released", 6, 1800, 1800, 1.0f, 0.0f, 0.0f, 4, 3937},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, k.state, k.elapsed, k.duration);
    c.part->speed_factor = k.factor;
    SetModeOf(c.x, k.state >= kCrouchSliding ? 8 : 3);
    Frame(c, k.action, k.stick);
    if (State(c) != k.expected || c.part->duration != k.ticks) QT_FAIL(k.label);
  }
}

// A slide's end fades its strength over its time: forward speed and turn rate (by the turn input
// 0.5) follow it, and the speed factor takes the body's factor each frame; at its end both are 0.
QT_TEST(CrouchPart, ASlideEndFadesItsStrength) {
  struct Case {
    const char* label;
    s32 elapsed;
    f32 strength, forward;
    u32 turn;
    u32 expected;
    f32 stick;  // the crawl requests that follow ask for nothing the slide claimed
  } cases[] = {
      {"at its start", 0, 1.0f, 6.0f, 1000, kCrouchSlideEnding, 0.0f},
      {"a quarter through", 450, 0.75f, 4.5f, 750, kCrouchSlideEnding, 1.0f},
      {"half way", 900, 0.5f, 3.0f, 500, kCrouchSlideEnding, 0.0f},
      {"at its end, held", 1800, 0.0f, 0.0f, 0, kCrouchGoingDown, 1.0f},
  };
  for (const Case& k : cases) {
    Crouching c = NewCrouching();
    Enter(c, kCrouchSlideEnding, k.elapsed, 1800);
    SetModeOf(c.x, 8);
    c.part->speed_factor = 1.0f;
    c.body->scale = 0.5f;
    Frame(c, 1.0f, k.stick, 0.5f);
    const bool ok = State(c) == k.expected && c.part->strength == k.strength &&
                    c.body->float_requests[0] == k.forward && SecondRequestZero(c) &&
                    c.body->int_request == k.turn && c.part->speed_factor == 0.5f;
    if (!ok) QT_FAIL(k.label);
  }
}
