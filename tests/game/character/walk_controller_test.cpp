// The walking part: walk states by stick and pad control, the turn step, idle turning, sidesteps,
// air steps, blends and the launch with a velocity, on characters the kit builds with the product's
// context, holders and parts, under the module's rounding toward zero.
#include "game/character/character_blocks.h"
#include "game/character/walk_controller.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/script/key_path.h"
#include "game/script/script_events.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

// A character of `type` on the ground facing +z: walking speed 2, running speed `run`, sidestep
// speed 1.5, a clock of one tick a second; with `limits` its turn limits (angle properties 0, 1
// and 2) are 1000, 2000 and 3000 units a second, else it has none.
struct Walker {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  WalkController* w;
  Body* b;
  s32 now;
  f32 turn;  // the turn input Step gives
};
constexpr s32 kTurnLimits[3] = {1000, 2000, 3000};
Walker NewWalker(s32 type = 0, f32 run = 5.0f, bool limits = false) {
  Walker k{limits ? qt::NewTunedCharacter(type, {kTurnLimits, 3}, {nullptr, 0}, 128) : qt::NewCharacter(type, 128),
           nullptr, nullptr, nullptr, 0, 0.0f};
  k.x = reinterpret_cast<PlayableCharacterContext*>(k.o.agent);
  k.w = static_cast<WalkController*>(k.x->walk_part);
  k.b = reinterpret_cast<Body*>(k.x->common.base.helper);
  qr::guest::TicksToTime() = 1.0f;
  qr::guest::TimeToTicks() = 1.0f;
  StoreInstanceFloatInHolder(k.o.holder, 6, 2.0f);
  StoreInstanceFloatInHolder(k.o.holder, 7, run);
  StoreInstanceFloatInHolder(k.o.holder, 8, 1.5f);
  k.b->base.events = (k.b->base.events & ~0xFFu) | 3;
  k.b->state |= 0x4u;
  return k;
}
// Makes the character pad-driven through its button-bindings node (slot 11, flag bit 0x1 of +48).
void MakePadDriven(Walker& k) {
  qt::RecordingNode* node = qt::NewRecordingNode(11);
  qt::AddNodeToContext(k.o.context, &node->base);
  *GuestPointer<u32>(GuestAddress(node) + 48) = 1;
}
// One frame of one tick with the stick's move pair, the side input and the move direction.
// Returns whether the character walks or runs.
s32 Step(Walker& k, f32 move_z, f32 move_x, f32 side = 0.0f, s32 ticks = 1, const Vector4* move = nullptr) {
  k.now += ticks;
  k.x->input.move_z = move_z;
  k.x->input.move_x = move_x;
  k.x->input.side = side;
  k.x->input.turn = k.turn;
  k.x->move = move != nullptr ? *move : Vector4{move_z, 0.0f, move_x, 1.0f};
  TimeClock clock{1, k.now, 1};
  ClearFloatClaims(k.b);  // the part machine's start of a frame
  ClearIntegerClaim(k.b);
  return FUN_0012f8c0(k.x, &clock, k.b);
}
u32 State(const Walker& k) { return k.w->state & 0xFu; }
u32 Pending(const Walker& k) { return (k.w->state >> 4) & 0xFu; }
u32 Events(Walker& k, u32* slots) { return qt::QueuedSlots(k.o.context, slots, 16); }
u32 LastEvent(Walker& k) {
  u32 slots[16];
  const u32 n = Events(k, slots);
  return n != 0 ? slots[n - 1] : 0;
}
// The forward and side scales the last frame claimed.
f32 Forward(const Walker& k) { return k.b->float_requests[0]; }
f32 Side(const Walker& k) { return k.b->float_requests[1]; }
// The turn rate the last frame claimed (0x7FFFFFFF when it claimed none).
s32 TurnClaim(const Walker& k) {
  return (k.b->requests & kIntegerClaim) != 0 ? static_cast<s32>(k.b->int_request) : 0x7FFFFFFF;
}
bool Near(f32 a, f32 b) { return a - b < 1e-3f && b - a < 1e-3f; }
// An idle frame (no stick) with the move direction `d`.
void Idle(Walker& k, const Vector4& d) { Step(k, 0.0f, 0.0f, 0.0f, 1, &d); }
// Turns the character about the up axis: the quaternion (0, s, 0, c) gives matrix row 2 (2sc, 0,
// 1 - 2s^2), so an eighth of a turn faces (0.7071, 0, 0.7071), a quarter turn +x, a half turn -z.
// Or tilts it a quarter turn: rolled about z, (0, 0, r, r), its up axis (row 1) is -x and it
// faces +z; pitched about x, (r, 0, 0, r), its up axis is +z and it faces -y.
// Its matrix is left stale, as a turn written by a script leaves it until a reader brings it up
// to date.
enum Turn : u32 { kAhead, kEighth, kQuarter, kHalf, kRolled, kPitched };
void TurnAbout(Walker& k, Turn t) {
  const f32 r = gm::Bits(0x3F3504F3u);  // sqrt(1/2)
  const Vector4 q = t == kHalf      ? Vector4{0.0f, 1.0f, 0.0f, 0.0f}
                    : t == kQuarter ? Vector4{0.0f, r, 0.0f, r}
                    : t == kRolled  ? Vector4{0.0f, 0.0f, r, r}
                    : t == kPitched ? Vector4{r, 0.0f, 0.0f, r}
                                    : Vector4{0.0f, 0.38268343f, 0.0f, 0.92387953f};  // sin, cos 22.5 degrees
  if (t != kAhead) k.x->common.base.owner->place->TurnTo(&q);
}
// Gives the character an object node (node-table slot 1) with a key path whose only key is `key`.
void GiveKeyPath(Walker& k, const Vector4& key) {
  qt::AgentParts parts;
  parts.key_path = true;
  Agent* node = qt::NewTestAgent(parts);
  AttachNodeToContext(&k.o.context->nodes, &node->prototype.base);
  InitKeyPath(node->key_path);
  auto* point = qt::NewRecord<Vector4>();
  *point = key;
  AddKey(node->key_path, GuestAddress(point));
}

}  // namespace

QT_TEST(WalkController, WalkStatesByStickAndPad) {
  struct Case {
    const char* label;
    bool pad;
    f32 run, stick;
    u32 pending, event;
    f32 side = 0.0f, side_speed = 1.5f;
    u32 requests = 0, event_byte = 3, side_bit = 0;  // body requests, its event's low byte, walk bits
    bool disabled = false;
    u32 crouch = 0;  // the crouch part's state word
    u32 from = 1;    // the walk state before the frame
  } cases[] = {
      {"full stick runs", false, 5.0f, 0.97f, 5, 15},
      {"full stick without a running speed walks", false, 0.0f, 0.97f, 4, 14},
      {"full stick with a running speed of 0.5 runs", false, 0.5f, 0.97f, 5, 15},
      {"below 0.3 without a pad stands", false, 5.0f, 0.29f, 2, 12},
      {"above 0.3 walks", false, 5.0f, 0.31f, 4, 14},
      {"a pad walks from a touch", true, 5.0f, 0.01f, 4, 14},
      {"crouching keeps it held (its first state), no event", false, 5.0f, 0.97f, 0, 0, 0.0f, 1.5f, 0x1},
      {"event 9 takes pose 9 before all", false, 5.0f, 0.97f, 8, 0, 1.0f, 1.5f, 0x1, 9, 0x1000},
      {"a disabled character reads no stick", false, 5.0f, 0.97f, 2, 12, 1.0f, 1.5f, 0, 3, 0, true},
      {"side input sidesteps right before running", false, 5.0f, 0.97f, 6, 17, 1.0f, 1.5f, 0, 3, 0x1000},
      {"no sidestep speed: the side input is not read", false, 5.0f, 0.97f, 5, 15, 1.0f, 0.0f},
      {"a sidestep speed within 5e-5 of 0 is none", false, 5.0f, 0.97f, 5, 15, 1.0f, 4e-5f},
      {"a sidestep speed of -6e-5 is one", false, 5.0f, 0.97f, 6, 17, 1.0f, -6e-5f, 0, 3, 0x1000},
      {"a sidestep speed of 5e-5 exactly is none", false, 5.0f, 0.97f, 5, 15, 1.0f, gm::Bits(0x3851B717u)},
      {"a sidestep speed of -5e-5 exactly is none", false, 5.0f, 0.97f, 5, 15, 1.0f, -gm::Bits(0x3851B717u)},
      {"crouching (state 1): the side input is not read", false, 5.0f, 0.97f, 5, 15, 1.0f, 1.5f, 0, 3, 0, false, 1},
      {"a crouch state of 0 with other bits reads it", false, 5.0f, 0.97f, 6, 17, 1.0f, 1.5f, 0, 3, 0x1000, false,
       0xE00},
      {"a side input of 0.5 sidesteps right", false, 5.0f, 0.0f, 6, 17, 0.5f, 1.5f, 0, 3, 0x1000},
      {"a side input of -0.5 sidesteps left", false, 5.0f, 0.0f, 6, 16, -0.5f, 1.5f, 0, 3, 0x1000},
      {"crouching while walking: held, no event", false, 5.0f, 0.97f, 1, 0, 0.0f, 1.5f, 0x1, 3, 0x400, false, 0, 4},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, c.run);
    if (c.pad) MakePadDriven(k);
    StoreInstanceFloatInHolder(k.o.holder, 8, c.side_speed);
    k.b->requests = (k.b->requests & ~0x1u) | c.requests;
    k.b->base.events = (k.b->base.events & ~0xFFu) | c.event_byte;
    if (c.disabled) k.x->state |= 0x4000u;
    QT_ASSERT_TRUE(k.x->crouch_part != nullptr);
    static_cast<CrouchPart*>(k.x->crouch_part)->state = c.crouch;
    k.w->state = (k.w->state & ~0xFu) | c.from;
    Step(k, 0.0f, c.stick, c.side);
    if (Pending(k) != c.pending || LastEvent(k) != c.event) QT_FAIL(c.label);
    // The walk events go without another instance, start flag or runner slot.
    for (MessageLink* m = k.o.context->pending_messages; m != nullptr; m = m->next) {
      const auto* e = static_cast<const ScriptEventCaller*>(HolderTarget(&m->event));
      if (e != nullptr && (e->flag != 0 || e->slot != 0 || e->other != nullptr)) QT_FAIL(c.label);
    }
    const u32 side_given = (c.side_bit & 0x1000u) != 0 ? 0x100u : 0u;
    if ((k.b->requests & 0x1C00u) != c.side_bit || (k.w->state & 0x100u) != side_given)
      QT_FAIL(c.label);
  }
  // The stick thresholds at their exact values: running above 0.96, walking above 0.3, or above
  // 1e-4 under a pad; the value itself does not pass.
  struct Threshold {
    const char* label;
    bool pad;
    u32 stick;  // its bits
    s32 next;
  } thresholds[] = {
      {"0.96 walks", false, 0x3F75C28Fu, 4},
      {"just above 0.96 runs", false, 0x3F75C290u, 5},
      {"0.3 stands", false, 0x3E99999Au, 2},
      {"just above 0.3 walks", false, 0x3E99999Bu, 4},
      {"1e-4 under a pad stands", true, 0x38D1B717u, 2},
      {"just above 1e-4 under a pad walks", true, 0x38D1B718u, 4},
  };
  for (const Threshold& c : thresholds) {
    Walker k = NewWalker();
    if (c.pad) MakePadDriven(k);
    TimeClock clock{1, 1, 1};
    if (FUN_0014efe0_n32(k.w, &clock, gm::Bits(c.stick), 0.0f) != c.next) QT_FAIL(c.label);
  }
  // The choice keeps a state it would choose again (answers 0): pose 9, held, a sidestep with a
  // fresh side input, standing; the air state in the air.
  struct Again {
    const char* label;
    u32 state;
    f32 side;
    u32 event_byte = 3, requests = 0;
    bool air = false;
  } agains[] = {
      {"pose 9", 8, 0.0f, 9},
      {"held while crouching", 1, 0.0f, 3, 0x1},
      {"sidestepping", 6, 1.0f},
      {"standing", 2, 0.0f},
      {"airborne", 7, 0.0f, 3, 0, true},
  };
  for (const Again& c : agains) {
    Walker k = NewWalker();
    k.w->state = (k.w->state & ~0xFFu) | c.state;
    k.b->base.events = (k.b->base.events & ~0xFFu) | c.event_byte;
    k.b->requests |= c.requests;
    if (c.air) k.b->state &= ~0x4u;
    TimeClock clock{1, 1, 1};
    if (FUN_0014efe0_n32(k.w, &clock, 0.0f, c.side) != 0 || LastEvent(k) != 0) QT_FAIL(c.label);
  }
  // A requested state becomes current at the next step, which stamps its time (+12); an idle
  // step stamps the time the character last stood (+16).
  {
    Walker k = NewWalker();
    k.now = 40;
    Step(k, 0.0f, 0.0f);  // held: the choice stands it (pending 2), stamping 41
    QT_EXPECT_EQ(static_cast<s32>(k.w->words_8[2]), 41);
    Step(k, 0.0f, 0.5f, 0.0f, 5);  // standing from 46; walking requested
    QT_EXPECT_EQ(State(k), 2u);
    QT_EXPECT_EQ(static_cast<s32>(k.w->words_8[1]), 46);
    QT_EXPECT_EQ(static_cast<s32>(k.w->words_8[2]), 41);
    Step(k, 0.0f, 0.5f, 0.0f, 3);
    QT_EXPECT_EQ(State(k), 4u);
    QT_EXPECT_EQ(static_cast<s32>(k.w->words_8[1]), 49);
  }
  // Walking and running speeds: a pad-driven character goes at the stick times the running speed
  // in both; otherwise at the walking or running speed whatever the stick.
  struct Speed {
    const char* label;
    bool pad;
    f32 stick;
    u32 state;
    f32 forward;
    u32 bits;  // the walk bits it publishes in the body's requests
  } speeds[] = {
      {"pad walking at half stick", true, 0.5f, 4, 2.5f, 0x400},
      {"pad running at half stick", true, 0.5f, 5, 2.5f, 0x800},
      {"walking", false, 0.5f, 4, 2.0f, 0x400},
      {"running", false, 0.97f, 5, 5.0f, 0x800},
      {"standing", false, 0.0f, 2, 0.0f, 0},
      {"standing with the stick pushed", false, 0.5f, 2, 0.0f, 0},
      {"pad standing at half stick", true, 0.5f, 2, 2.5f, 0},
  };
  for (const Speed& s : speeds) {
    Walker k = NewWalker();
    if (s.pad) MakePadDriven(k);
    k.w->state = (k.w->state & ~0xFFu) | (s.state << 4);
    k.b->requests |= 0x1C00u;
    const s32 moving = Step(k, 0.0f, s.stick);
    if (State(k) != s.state || Forward(k) != s.forward || Side(k) != 0.0f || (k.b->requests & 0x1C00u) != s.bits ||
        moving != (s.bits != 0 ? 1 : 0))
      QT_FAIL(s.label);
  }
}

QT_TEST(WalkController, TurnStep) {
  struct Case {
    const char* label;
    f32 turn;
    s32 limit, delta, rate;
  } cases[] = {
      {"45 degrees right: half of it", 0.25f, 100000, 1, 4096},
      {"45 degrees left: all of it", -0.25f, 100000, 1, -8192},
      {"right within the limit", 0.25f, 3000, 1, 3000},
      {"left within the limit", -0.25f, 3000, 1, -3000},
      {"beyond 135 degrees: all of it", 0.9f, 100000, 1, 29491},
      {"no frame time: no rate", 0.25f, 100000, 0, 0},
      // g = trunc(t x 180 x 182.04445); factors 0.05 + 0.45 (g/8192)^2 below 45 degrees, from 0.5
      // to 1 right and from 1 to 1.5 left up to 135 degrees, 1 beyond.
      {"18 degrees right: near 5% of it", 0.1f, 100000, 1, 399},
      {"18 degrees left: the same", -0.1f, 100000, 1, -399},
      {"90 degrees right: 75%", 0.5f, 100000, 1, 12288},
      {"90 degrees left: 125%", -0.5f, 100000, 1, -20480},
      {"135 degrees right: all of it", 0.75f, 100000, 1, 24576},
      {"135 degrees left: all of it", -0.75f, 100000, 1, -24576},
      {"a half turn right: 32768 units", 1.0f, 100000, 1, 32768},
      {"150 degrees right", gm::Bits(0x3F555FFFu), 100000, 1, 27311},
      // Inputs whose step truncates next to an integer: the bands' edges and divisors exact.
      {"just below 45 degrees right (g 8191)", gm::Bits(0x3E7FF808u), 100000, 1, 4094},
      {"22.5 degrees right", gm::Bits(0x3E000818u), 100000, 1, 665},
      {"39 degrees right", gm::Bits(0x3E600018u), 100000, 1, 2828},
      {"just below 135 degrees right (g 24575)", gm::Bits(0x3F3FFE00u), 100000, 1, 24574},
      {"just beyond 45 degrees left", gm::Bits(0xBE800C1Fu), 100000, 1, -8195},
      {"45 degrees left by a hair", gm::Bits(0xBE800020u), 100000, 1, -8192},
      {"two seconds: the limit doubles for the step, the rate is halved", 0.9f, 3000, 2, 3000},
      {"two seconds within the limit: half the step a second", 0.1f, 3000, 2, 199},
      {"two seconds left", -0.9f, 3000, 2, -3000},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.w->vector_128 = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    TimeClock clock{1, 100, c.delta};
    FUN_0014f330_n32(k.w, &clock, &c.limit, c.turn);
    if (static_cast<s32>(k.w->words_144[1]) != c.rate) QT_FAIL(c.label);
  }
}

// The frame's turn-rate claim by walk state: the turn input steered within the state's
// limit: angle property 0 standing or turning in place, 1 walking, 2 running, the jump's air turn
// limit in the air, 8 radians a second in pose 9. One tick of one second, a turn input of three
// half turns (98,304 units), beyond every limit.
QT_TEST(WalkController, TurnClaimsByStateAndLimit) {
  struct Case {
    const char* label;
    u32 state;  // requested before the frame; 7 and 8 are reached by their own frames
    f32 turn, stick;
    s32 claim;
    bool limits = true, disabled = false;
  } cases[] = {
      {"standing: angle 0", 2, 3.0f, 0.0f, 1000},
      {"turning in place: angle 0", 3, 3.0f, 0.0f, 1000},
      {"standing, to the left", 2, -3.0f, 0.0f, -1000},
      {"walking: angle 1", 4, 3.0f, 0.5f, 2000},
      {"walking to the left", 4, -3.0f, 0.5f, -2000},
      {"running: angle 2", 5, 3.0f, 0.97f, 3000},
      {"in the air: the jump's limit", 7, 3.0f, 0.5f, 4000},
      {"pose 9: 83,443 units a second", 8, 3.0f, 0.5f, 83443},
      {"pose 9 to the left", 8, -3.0f, 0.5f, -83443},
      {"a character without limits does not turn", 2, 3.0f, 0.0f, 0, false},
      {"a disabled character reads no turn input", 2, 3.0f, 0.0f, 0, true, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, 5.0f, c.limits);
    static_cast<JumpController*>(k.x->jump_part)->air_turn_limit = 4000;
    if (c.disabled) k.x->state |= 0x4000u;
    k.turn = c.turn;
    if (c.state == 7) {
      k.b->state &= ~0x4u;  // off the ground: the choice takes the jump's limit
    } else if (c.state == 8) {
      k.b->base.events = (k.b->base.events & ~0xFFu) | 9;
    } else {
      k.w->state = (k.w->state & ~0xFFu) | (c.state << 4);
    }
    if (c.state >= 7) Step(k, 0.0f, c.stick);
    Step(k, 0.0f, c.stick);
    if (State(k) != c.state || TurnClaim(k) != c.claim) QT_FAIL(c.label);
  }
}

// The facing: the forward axis is row 2 of the character's placement, brought up to date, and the
// move direction is taken against it, by the idle choice (within 5 degrees stands, event 12; else
// turns in place, event 13) and by the walk's claims (along the move direction: forward scale
// speed x cos a, side scale -speed x sin a).
QT_TEST(WalkController, FacingAndMoveDirection) {
  struct Idler {
    const char* label;
    Turn turned;
    Vector4 move;
    u32 event;
  } idlers[] = {
      {"facing +z, moving +z: stands", kAhead, {0.0f, 0.0f, 1.0f, 1.0f}, 12},
      {"facing +z, moving -z: turns", kAhead, {0.0f, 0.0f, -1.0f, 1.0f}, 13},
      {"facing -z, moving -z: stands", kHalf, {0.0f, 0.0f, -1.0f, 1.0f}, 12},
      {"facing -z, moving +z: turns", kHalf, {0.0f, 0.0f, 1.0f, 1.0f}, 13},
      {"facing +x, moving +x: stands", kQuarter, {1.0f, 0.0f, 0.0f, 1.0f}, 12},
      {"facing +x, moving +z: turns", kQuarter, {0.0f, 0.0f, 1.0f, 1.0f}, 13},
      {"a move direction of x^2 + z^2 below 5e-5 is none", kAhead, {0.007f, 0.0f, 0.0f, 1.0f}, 12},
      {"x^2 + z^2 above 5e-5 is one", kAhead, {0.0071f, 0.0f, 0.0f, 1.0f}, 13},
      {"x^2 + z^2 of 5e-5 exactly is one", kAhead, {gm::Bits(0x3BE56042u), 0.0f, 0.001f, 1.0f}, 13},
      {"the move direction's y is not read", kHalf, {0.0f, 5.0f, -1.0f, 1.0f}, 12},
  };
  for (const Idler& c : idlers) {
    Walker k = NewWalker();
    k.w->state = (k.w->state & ~0xFFu) | (3u << 4);  // turning in place: the choice sends 12 anew
    TurnAbout(k, c.turned);
    Idle(k, c.move);
    const Vector4& face = k.w->vector_128;  // reset by every step
    if (LastEvent(k) != c.event || face.x != 0.0f || face.z != 0.0f || face.w != 1.0f) QT_FAIL(c.label);
  }
  // The facing window at its edges: 910 units (5 degrees) off either way stands, 911 turns. The
  // directions are found with the game's signed angle.
  const Vector4 ahead{0.0f, 0.0f, 1.0f, 1.0f};
  const s32 edges[] = {910, 911, -910, -911};
  for (s32 units : edges) {
    Vector4 d{};
    bool found = false;
    for (s32 i = 0; i < 50000 && !found; ++i) {  // tan 5 degrees is 0.0875; +x turns right, negative
      d = Vector4{(units < 0 ? 1.0f : -1.0f) * (0.085f + static_cast<f32>(i) * 1e-7f), 0.0f, 1.0f, 1.0f};
      s32 a = 0;
      FUN_0018e560(&a, &d, &ahead);
      found = a == units;
    }
    QT_ASSERT_TRUE(found);
    Walker k = NewWalker();
    k.w->state = (k.w->state & ~0xFFu) | (3u << 4);
    Idle(k, d);
    QT_EXPECT_EQ(LastEvent(k), (units == 910 || units == -910) ? 12u : 13u);
  }
  // Walking (speed 2) along the move direction against the facing.
  struct Walk {
    const char* label;
    Turn turned;
    f32 x, z;
    f32 forward, side;
    bool exact;
  } walks[] = {
      {"facing -z, moving -z: straight on", kHalf, 0.0f, -0.5f, 2.0f, 0.0f, true},
      {"facing +z, moving -z: backwards", kAhead, 0.0f, -0.5f, -2.0f, 0.0f, false},
      {"facing +z, moving +x: to the right", kAhead, 0.5f, 0.0f, 0.0f, 2.0f, false},
      {"facing -z, moving +x: to the left", kHalf, 0.5f, 0.0f, 0.0f, -2.0f, false},
      {"facing 45 degrees right, moving +z: 45 degrees to the left", kEighth, 0.0f, 0.5f, 1.41421f, -1.41421f, false},
      {"a move direction below 5e-5: straight on", kAhead, 0.007f, 0.0f, 2.0f, 0.0f, true},
      {"above 5e-5: along it", kAhead, 0.0071f, 0.0f, 0.0f, 2.0f, false},
      {"5e-5 exactly: along it, 82 degrees right", kAhead, gm::Bits(0x3BE56042u), 0.001f, 0.28284f, 1.97990f, false},
  };
  for (const Walk& c : walks) {
    Walker k = NewWalker();
    qr::guest::TicksToTime() = 9000.0f;  // not yet a second since it stood: along the direction
    k.w->state = (k.w->state & ~0xFFu) | (4u << 4);
    TurnAbout(k, c.turned);
    Step(k, c.x, c.z);
    const bool ok = c.exact ? Forward(k) == c.forward && Side(k) == c.side
                            : Near(Forward(k), c.forward) && Near(Side(k), c.side);
    if (State(k) != 4 || !ok) QT_FAIL(c.label);
  }
}

// Walking and running go straight along the facing one second (9,000 ticks) after the character
// last stood, whatever the move direction; before that along the move direction.
QT_TEST(WalkController, StrideGoesStraightASecondAfterStanding) {
  struct Case {
    const char* label;
    f32 run;
    s32 after;  // ticks since the character stood
    bool straight;
  } cases[] = {
      {"walking, 8,999 ticks on: along the move direction", 0.0f, 8999, false},
      {"walking, 9,000 ticks on: straight", 0.0f, 9000, true},
      {"running, 8,999 ticks on", 5.0f, 8999, false},
      {"running, 9,000 ticks on", 5.0f, 9000, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(0, c.run);
    qr::guest::TicksToTime() = 9000.0f;
    Step(k, 0.0f, 0.0f);  // stands at tick 1
    const f32 x = 0.6f, z = 0.8f;  // full stick, 37 degrees right of the facing
    Step(k, x, z);        // walking or running requested
    Step(k, x, z, 0.0f, c.after - 1);
    const f32 speed = c.run > 0.0f ? 5.0f : 2.0f;
    const bool straight = Forward(k) == speed && Side(k) == 0.0f;
    if (State(k) != (c.run > 0.0f ? 5u : 4u) || straight != c.straight || !(Side(k) >= 0.0f)) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, IdleStandsOrTurnsInPlace) {
  // Move directions 4 and 6 degrees off the facing (sin, cos).
  struct Case {
    const char* label;
    f32 x, z;
    u32 pending, events;
  } cases[] = {
      {"within 5 degrees: stands, event 12 once", 0.0697565f, 0.9975641f, 2, 1},
      {"beyond 5 degrees: turns in place, event 13 each update", 0.1045285f, 0.9945219f, 3, 3},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    for (u32 i = 0; i < 3; ++i) {
      k.x->move = Vector4{c.x, 0.0f, c.z, 1.0f};
      k.now += 1;
      TimeClock clock{1, k.now, 1};
      FUN_0012f8c0(k.x, &clock, k.b);  // the stick is idle
    }
    u32 slots[16];
    if (Pending(k) != 0 && Pending(k) != c.pending) QT_FAIL(c.label);
    if (Events(k, slots) != c.events || slots[0] != (c.pending == 2 ? 12u : 13u)) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, Sidesteps) {
  // A type-5 sidestep lasts 2,250 ticks with the input held; others end on release.
  qr::guest::TicksToTime() = 9000.0f;
  Walker k = NewWalker(5);
  qr::guest::TicksToTime() = 9000.0f;
  Step(k, 0.0f, 0.0f, 1.0f);
  QT_EXPECT_EQ(LastEvent(k), 17u);
  QT_EXPECT_EQ(Pending(k), 6u);
  Step(k, 0.0f, 0.0f, 1.0f, 100);
  QT_EXPECT_EQ(State(k), 6u);
  QT_EXPECT_EQ(Side(k), 1.5f);  // facing ahead, moving sideways at the sidestep speed
  Step(k, 0.0f, 0.0f, 1.0f, 2249);
  QT_EXPECT_EQ(Pending(k), 0u);
  Step(k, 0.0f, 0.0f, 1.0f, 1);
  QT_EXPECT_EQ(Pending(k), 2u);
  QT_EXPECT_EQ(LastEvent(k), 12u);

  Walker o = NewWalker(0);
  Step(o, 0.0f, 0.0f, -1.0f);
  QT_EXPECT_EQ(LastEvent(o), 16u);
  Step(o, 0.0f, 0.0f, -1.0f, 5000);
  QT_EXPECT_EQ(State(o), 6u);
  QT_EXPECT_EQ(Pending(o), 0u);
  QT_EXPECT_EQ(Side(o), -1.5f);  // facing ahead, moving to the left (the input's side)
  Step(o, 0.0f, 0.0f, 0.0f);
  QT_EXPECT_EQ(Pending(o), 2u);

  // Facing the first key of the object node's key path (its point less the character's, flat,
  // normalised): the turn claim reaches it in one frame (16,383 units a quarter turn right, 32,768
  // a half turn); the sidestep moves along the facing's cross the up axis, times minus the side
  // input. A key point under the character gives no target: the side input (1.5, 49,152 units)
  // turns within 180 degrees a second for type 5 and not at all for others.
  struct Key {
    const char* label;
    s32 type;
    Vector4 offset;  // the key point from the character's position (10, 0, 20)
    s32 claim;
    Vector4 face, move;
  } keys[] = {
      {"a key to the right", 0, {1.0f, 7.0f, 0.0f, 1.0f}, 16383, {1.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.5f, 1.0f}},
      {"a key far to the right", 0, {4.0f, -2.0f, 0.0f, 1.0f}, 16383, {1.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, -1.5f, 1.0f}},
      {"a key behind", 0, {0.0f, 0.0f, -3.0f, 1.0f}, 32768, {0.0f, 0.0f, -1.0f, 1.0f}, {-1.5f, 0.0f, 0.0f, 1.0f}},
      {"a key under the character, type 5", 5, {0.0f, 5.0f, 0.0f, 1.0f}, 32768, {0.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, 0.0f, 1.0f}},
      {"a key under the character, type 0", 0, {0.0f, 5.0f, 0.0f, 1.0f}, 0, {0.0f, 0.0f, 0.0f, 1.0f},
       {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Key& c : keys) {
    Walker p = NewWalker(c.type);
    const Vector4 at{10.0f, 0.0f, 20.0f, 1.0f};
    p.x->common.base.owner->place->MoveTo(&at);
    GiveKeyPath(p, Vector4{at.x + c.offset.x, at.y + c.offset.y, at.z + c.offset.z, 1.0f});
    Step(p, 0.0f, 0.0f, 1.5f);
    Step(p, 0.0f, 0.0f, 1.5f);
    const Vector4& f = p.w->vector_128;
    const Vector4& m = p.w->vector_112;
    if (State(p) != 6 || TurnClaim(p) != c.claim) QT_FAIL(c.label);
    if (!Near(f.x, c.face.x) || f.y != 0.0f || !Near(f.z, c.face.z) || f.w != c.face.w) QT_FAIL(c.label);
    if (!Near(m.x, c.move.x) || m.y != 0.0f || !Near(m.z, c.move.z) || m.w != 1.0f) QT_FAIL(c.label);
    // Released, the sidestep ends; standing, the target is gone, the turn input (none) steers and
    // the side scale is claimed 0.
    Step(p, 0.0f, 0.0f);
    Step(p, 0.0f, 0.0f);
    const Vector4& gone = p.w->vector_128;
    if (State(p) != 2 || TurnClaim(p) != 0 || gone.x != 0.0f || gone.z != 0.0f) QT_FAIL(c.label);
    if ((p.b->requests & kFloatClaims) != (3u << 17) || Side(p) != 0.0f) QT_FAIL(c.label);
  }
  // Without a key path the sidestep faces along the forward axis, its four words (half round:
  // -z; an eighth of a turn: (0.7071, 0, 0.7071), w 0) and moves to its right: the facing cross
  // the character's own up axis (row 1), so a tilted character sidesteps across its tilt.
  struct Ahead {
    const char* label;
    Turn turned;
    Vector4 face, move;
  } aheads[] = {
      {"half round", kHalf, {0.0f, 0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 1.0f}},
      {"an eighth of a turn", kEighth, {0.70711f, 0.0f, 0.70711f, 0.0f}, {0.70711f, 0.0f, -0.70711f, 1.0f}},
      {"rolled: up along -x, moving up", kRolled, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
      {"pitched: up along +z, facing down, moving +x", kPitched, {0.0f, -1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Ahead& c : aheads) {
    Walker p = NewWalker();
    const Vector4 at{10.0f, 0.0f, 20.0f, 1.0f};
    p.x->common.base.owner->place->MoveTo(&at);
    TurnAbout(p, c.turned);
    Step(p, 0.0f, 0.0f, 1.0f);
    Step(p, 0.0f, 0.0f, 1.0f);
    const Vector4& f = p.w->vector_128;
    const Vector4& m = p.w->vector_112;
    // A level character's y words are 0 exactly.
    const bool fy = c.face.y == 0.0f ? f.y == 0.0f : Near(f.y, c.face.y);
    const bool my = c.move.y == 0.0f ? m.y == 0.0f : Near(m.y, c.move.y);
    if (!Near(f.x, c.face.x) || !fy || !Near(f.z, c.face.z) || f.w != 0.0f) QT_FAIL(c.label);
    if (!Near(m.x, c.move.x) || !my || !Near(m.z, c.move.z) || m.w != 1.0f) QT_FAIL(c.label);
    if (TurnClaim(p) != 0) QT_FAIL(c.label);
  }
  // A pad-driven sidestep goes at the running speed where one is given, else the walking speed.
  struct PadSide {
    const char* label;
    f32 run, side;
  } pads[] = {{"at the running speed", 5.0f, 5.0f},
              {"a running speed below 1 is one", 0.5f, 0.5f},
              {"no running speed: walking", 0.0f, 2.0f}};
  for (const PadSide& c : pads) {
    Walker p = NewWalker(0, c.run);
    MakePadDriven(p);
    Step(p, 0.0f, 0.0f, 1.0f);
    Step(p, 0.0f, 0.0f, 1.0f);
    if (State(p) != 6 || Side(p) != c.side) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, AirStepsAndBlends) {
  struct Case {
    const char* label;
    u32 jump_bits;  // CharacterPart +28
    f32 stick, forward;
    bool pad = false;
  } cases[] = {
      {"a plain jump follows the stick", 0, 0.5f, 1.5f},
      {"kind 5 goes straight at the full air speed", 0x8, 0.5f, 3.0f},
      {"kind 8 the same", 0x80, 0.0f, 3.0f},
      {"the requests' other bits make no straight jump", 0x77, 0.5f, 1.5f},
      {"under a pad: the stick times the running speed", 0, 0.5f, 2.5f, true},
      {"under a pad, kind 5 too", 0x8, 0.5f, 2.5f, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    if (c.pad) MakePadDriven(k);
    static_cast<JumpController*>(k.x->jump_part)->air_speed = 3.0f;
    k.b->state &= ~0x4u;
    Step(k, 0.0f, c.stick);  // off the ground: airborne, taking the jump's air speed
    k.b->requests = (k.b->requests & ~0x88u) | c.jump_bits;
    Step(k, 0.0f, c.stick);
    if (State(k) != 7 || Pending(k) != 0 || Forward(k) != c.forward) QT_FAIL(c.label);  // airborne holds
  }
  // A hover's untimed blend holds in the air with the stick idle and moves at the hover speed.
  Walker k = NewWalker();
  k.b->state &= ~0x4u;
  FUN_00160420_n32(k.w, 0, 4.0f, 4.0f);
  Step(k, 0.0f, 0.0f);
  Step(k, 0.0f, 0.0f);
  QT_EXPECT_EQ(State(k), 9u);
  QT_EXPECT_EQ(Pending(k), 0u);
  QT_EXPECT_EQ(Forward(k), 4.0f);
  // It holds with the stick at 0.3 exactly; above it, the air state is chosen.
  struct AirHold {
    const char* label;
    u32 stick;  // its bits
    s32 next;
  } air_holds[] = {{"the stick at 0.3 holds", 0x3E99999Au, 0}, {"just above 0.3 goes airborne", 0x3E99999Bu, 7}};
  for (const AirHold& c : air_holds) {
    Walker h = NewWalker();
    h.b->state &= ~0x4u;
    FUN_00160420_n32(h.w, 0, 4.0f, 4.0f);
    TimeClock clock{1, 1, 1};
    s32 next = 0;
    FUN_0014fb10_n32(h.w, &clock, &next, gm::Bits(c.stick), 0.0f);
    if (next != c.next) QT_FAIL(c.label);
  }
  // On the ground an untimed blend holds while the body's bit 0x8000 is set, and lets the state
  // be chosen again once it is not.
  const u32 holds[] = {0x8000u, 0x4000u, 0x10000u};
  for (u32 bits : holds) {
    Walker g = NewWalker();
    g.b->requests |= bits;
    FUN_00160420_n32(g.w, 0, 4.0f, 4.0f);
    Step(g, 0.0f, 0.0f);
    const u32 pending = bits == 0x8000u ? 0u : 2u;
    if (State(g) != 9 || Pending(g) != pending || Forward(g) != 4.0f) QT_FAIL("a held blend");
  }
  // Pose 9 (event 9) goes at the stick times 4, or times the running speed under a pad, along the
  // move direction.
  struct Pose {
    const char* label;
    bool pad;
    f32 x, forward, side;
  } poses[] = {{"pose 9 at 4 a stick", false, 0.0f, 2.0f, 0.0f},
               {"pose 9 under a pad", true, 0.0f, 2.5f, 0.0f},
               {"pose 9 along the move direction, 37 degrees right", false, 0.3f, 1.6f, 1.2f}};
  for (const Pose& c : poses) {
    Walker p = NewWalker();
    if (c.pad) MakePadDriven(p);
    p.b->base.events = (p.b->base.events & ~0xFFu) | 9;
    const f32 z = c.x != 0.0f ? 0.4f : 0.5f;
    Step(p, c.x, z);
    Step(p, c.x, z);
    const bool exact = c.x == 0.0f ? Forward(p) == c.forward && Side(p) == 0.0f
                                   : Near(Forward(p), c.forward) && Near(Side(p), c.side);
    if (State(p) != 8 || Pending(p) != 0 || !exact) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, LaunchWithAVelocity) {
  struct Case {
    const char* label;
    Vector4 velocity;
    u32 event;
    bool blend;
  } cases[] = {
      {"vertical: the horizontal motion stops", {0.0f, 6.0f, 0.0f, 0.0f}, 23, false},
      {"forward and up: a vector blend", {0.0f, 6.0f, 2.0f, 0.0f}, 23, true},
      {"only the event's low byte", {0.0f, 6.0f, 0.0f, 0.0f}, 0x16F, false},
      {"0.005 across is still vertical", {0.005f, 6.0f, 0.0f, 0.0f}, 23, false},
      {"0.005 back is still vertical", {0.0f, 6.0f, -0.005f, 0.0f}, 23, false},
      {"just above 0.005 across is a blend", {gm::Bits(0x3BA3D70Bu), 6.0f, 0.0f, 0.0f}, 23, true},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker();
    k.x->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    CharacterAgent_PushBack(k.x, &c.velocity, c.event, 0, 12.0f);
    const auto* j = static_cast<const JumpController*>(k.x->jump_part);
    const bool ok = (j->state & 0x4000u) != 0 && ((j->state >> 15) & 0xFFu) == (c.event & 0xFFu) &&
                    gm::Bits(j->speed_bits) == 6.0f && j->gravity == 12.0f &&
                    (Pending(k) == 9) == c.blend && (k.w->state & 0x600u) == (c.blend ? 0x200u : 0u) &&
                    (c.blend ? gm::Bits(k.w->words_8[10]) == c.velocity.x &&  // the end vector's x, z
                                   gm::Bits(k.w->words_8[12]) == c.velocity.z
                             : k.x->velocity.x == 0.0f && k.x->velocity.w == 1.0f);
    if (!ok) QT_FAIL(c.label);
  }
  // The velocity is split along the character's own up axis (row 1, its matrix brought up to
  // date): the part along it goes to the jump, the rest to the walk blend; a local velocity is
  // turned by the character's matrix first.
  struct Axis {
    const char* label;
    Turn turned;
    u32 local;
    Vector4 velocity;
    f32 along;
    Vector4 across;  // the blend's end (x, y, z)
  } axes[] = {
      {"turned a quarter, a world velocity as given", kQuarter, 0, {0.0f, 6.0f, 2.0f, 0.0f}, 6.0f, {0.0f, 0.0f, 2.0f}},
      {"turned a quarter, a local velocity along its facing", kQuarter, 1, {0.0f, 6.0f, 2.0f, 0.0f}, 6.0f,
       {2.0f, 0.0f, 0.0f}},
      {"rolled: up along -x", kRolled, 0, {3.0f, 6.0f, 2.0f, 0.0f}, -3.0f, {0.0f, 6.0f, 2.0f}},
      {"pitched: up along +z", kPitched, 0, {2.0f, 6.0f, 3.0f, 0.0f}, 3.0f, {2.0f, 6.0f, 0.0f}},
  };
  for (const Axis& c : axes) {
    Walker k = NewWalker();
    TurnAbout(k, c.turned);
    CharacterAgent_PushBack(k.x, &c.velocity, 23, c.local, 12.0f);
    const auto* j = static_cast<const JumpController*>(k.x->jump_part);
    const bool ok = Near(gm::Bits(j->speed_bits), c.along) && Pending(k) == 9 && Near(gm::Bits(k.w->words_8[10]), c.across.x) &&
                    Near(gm::Bits(k.w->words_8[11]), c.across.y) && Near(gm::Bits(k.w->words_8[12]), c.across.z);
    if (!ok) QT_FAIL(c.label);
  }
  // Still is 0.005 at most across the up axis on each of the three axes: a character pitched up
  // exactly (its matrix set: up +z, facing -y) launched with 0.005 along y stops.
  struct Across {
    const char* label;
    u32 y;  // the velocity's y bits
    bool blend;
  } acrosses[] = {{"0.005 along y is still", 0x3BA3D70Au, false}, {"just above it is a blend", 0x3BA3D70Bu, true}};
  for (const Across& c : acrosses) {
    Walker k = NewWalker();
    const Matrix4x4 pitched{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
    SetPlaceMatrix(k.x->common.base.owner->place, &pitched);
    k.x->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    const Vector4 v{0.0f, gm::Bits(c.y), 6.0f, 0.0f};
    CharacterAgent_PushBack(k.x, &v, 23, 0, 12.0f);
    const bool still = k.x->velocity.x == 0.0f && k.x->velocity.w == 1.0f && Pending(k) != 9;
    if (still == c.blend || (k.w->state & 0x400u) != 0) QT_FAIL(c.label);
  }
  // A character without jump or walking parts keeps its velocity.
  qt::ObjectInstance o = qt::NewCharacter(4);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  x->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  const Vector4 v{0.0f, 6.0f, 0.0f, 0.0f};
  CharacterAgent_PushBack(x, &v, 23, 0, 12.0f);
  QT_EXPECT_EQ(x->velocity.x, 1.0f);
}

QT_TEST(WalkController, BlendRequestsAndTimedBlend) {
  // The blend requests' state words over every bit set (pending 9, vector 0x200, timed 0x400).
  struct Word {
    const char* label;
    bool vector;
    s32 ticks;
    u32 from, to;
  } words[] = {
      {"a timed speed blend", false, 4, 0xFFFu, 0xD9Fu},
      {"an untimed speed blend", false, 0, 0xFFFu, 0x99Fu},
      {"a timed vector blend", true, 4, 0xFFFu, 0xF9Fu},
      {"an untimed vector blend", true, 0, 0xFFFu, 0xB9Fu},
      {"a speed blend from nothing", false, 4, 0x0u, 0x490u},
      {"a vector blend from nothing", true, 0, 0x0u, 0x290u},
      {"an untimed speed blend from nothing", false, 0, 0x0u, 0x90u},
  };
  for (const Word& c : words) {
    Walker k = NewWalker();
    k.w->state = c.from;
    const Vector4 s0{1.0f, 0.0f, 2.0f, 1.0f}, s1{3.0f, 0.0f, 4.0f, 1.0f};
    if (c.vector) {
      FUN_00160468(k.w, &s0, &s1, c.ticks);
    } else {
      FUN_00160420_n32(k.w, c.ticks, 2.0f, 6.0f);
    }
    const bool ends = c.vector ? gm::Bits(k.w->words_8[6]) == 1.0f && gm::Bits(k.w->words_8[10]) == 3.0f
                               : gm::Bits(k.w->words_84[0]) == 2.0f && gm::Bits(k.w->words_84[1]) == 6.0f;
    if (k.w->state != c.to || static_cast<s32>(k.w->words_8[0]) != c.ticks || !ends) QT_FAIL(c.label);
  }
  // A timed speed blend of 4 ticks from 2 to 6 goes by the square of the time's fraction, then
  // holds the end speed and lets the state be chosen again; in the air the air speed follows.
  struct Point {
    const char* label;
    s32 ticks;
    f32 forward;
    u32 pending;
  } points[] = {
      {"at its start", 0, 2.0f, 0},
      {"half way: a quarter of the change", 2, 3.0f, 0},
      {"three quarters: 9/16 of it", 3, 4.25f, 0},
      {"at its end: the end speed, then standing", 4, 6.0f, 2},
  };
  for (const Point& c : points) {
    for (u32 i = 0; i < 2; ++i) {
      const bool air = i == 1;
      Walker k = NewWalker();
      FUN_00160420_n32(k.w, 4, 2.0f, 6.0f);
      Step(k, 0.0f, 0.0f);  // the blend becomes current, its start stamped
      if (air) k.b->state &= ~0x4u;
      k.w->words_92[0] = gm::BitsOf(-1.0f);  // the air speed
      Step(k, 0.0f, 0.0f, 0.0f, c.ticks);
      const f32 air_speed = gm::Bits(k.w->words_92[0]);
      if (State(k) != 9 || Forward(k) != c.forward || Side(k) != 0.0f ||
          Pending(k) != (air && c.ticks == 4 ? 7u : c.pending) || air_speed != (air ? c.forward : -1.0f))
        QT_FAIL(c.label);
    }
  }
}

// A timed vector blend of 4 ticks from (1, 2, 3) to (5, 6, 7): the current velocity (+64) goes
// by the square of the time's fraction (w 1), then holds the end (all four words); the forward
// speed is its length and the turn rate 0, whatever it was.
QT_TEST(WalkController, TimedVectorBlend) {
  struct Point {
    const char* label;
    s32 ticks;
    Vector4 v;
    u32 speed;  // the length's bits
    u32 pending;
  } points[] = {
      {"at its start", 0, {1.0f, 2.0f, 3.0f, 1.0f}, 0x406F7750u, 0},
      {"half way: a quarter of the change", 2, {2.0f, 3.0f, 4.0f, 1.0f}, 0x40AC5345u, 0},
      {"three quarters: 9/16 of it", 3, {3.25f, 4.25f, 5.25f, 1.0f}, 0x40EFDDDBu, 0},
      {"at its end: the end whole, then standing", 4, {5.0f, 6.0f, 7.0f, 0.0f}, 0x4127CF35u, 2},
  };
  for (const Point& c : points) {
    Walker k = NewWalker(0, 5.0f, true);
    const Vector4 s0{1.0f, 2.0f, 3.0f, 0.0f}, s1{5.0f, 6.0f, 7.0f, 0.0f};
    FUN_00160468(k.w, &s0, &s1, 4);
    Step(k, 0.0f, 0.0f);  // the blend becomes current, its start stamped
    k.turn = 3.0f;        // no turn step runs in a blend
    k.w->words_144[1] = 500;  // a turn rate left from before
    Step(k, 0.0f, 0.0f, 0.0f, c.ticks);
    const Vector4& v = k.w->vector_64;
    if (State(k) != 9 || v.x != c.v.x || v.y != c.v.y || v.z != c.v.z || v.w != c.v.w) QT_FAIL(c.label);
    if (k.w->words_144[0] != c.speed || TurnClaim(k) != 0 || Pending(k) != c.pending) QT_FAIL(c.label);
  }
  // The blend's velocity is read against the facing (its matrix brought up to date): a character
  // turned a quarter (facing +x) blending along +x goes straight ahead, along -z to its right
  // (the side scale's sign of a move to +x facing +z).
  struct Facing {
    const char* label;
    Vector4 end;
    f32 forward, side;
  } facings[] = {{"along its facing", {3.0f, 0.0f, 0.0f, 0.0f}, 3.0f, 0.0f},
                 {"to its right", {0.0f, 0.0f, -3.0f, 0.0f}, 0.0f, 3.0f}};
  for (const Facing& c : facings) {
    Walker k = NewWalker();
    TurnAbout(k, kQuarter);
    FUN_00160468(k.w, &c.end, &c.end, 0);
    Step(k, 0.0f, 0.0f);
    if (State(k) != 9 || !Near(Forward(k), c.forward) || !Near(Side(k), c.side)) QT_FAIL(c.label);
  }
}

QT_TEST(WalkController, PadControlAndSpeeds) {
  struct Case {
    const char* label;
    s32 type;
    u32 flags;  // the bindings node's +48, none when 0xFFFFFFFF
    s32 pad;
  } cases[] = {
      {"type 4 is always pad-driven", 4, 0xFFFFFFFFu, 1},
      {"no bindings node", 0, 0xFFFFFFFFu, 0},
      {"bindings with bit 0", 0, 0x1u, 1},
      {"bindings with bit 1 only", 0, 0x2u, 0},
  };
  for (const Case& c : cases) {
    Walker k = NewWalker(c.type);
    if (c.flags != 0xFFFFFFFFu) {
      qt::RecordingNode* node = qt::NewRecordingNode(11);
      qt::AddNodeToContext(k.o.context, &node->base);
      *GuestPointer<u32>(GuestAddress(node) + 48) = c.flags;
    }
    if (FUN_0013fc88(k.x) != c.pad) QT_FAIL(c.label);
  }
  // The running speed where one is given, else the walking speed.
  struct Run {
    f32 run, speed;
  } runs[] = {{5.0f, 5.0f}, {0.0f, 2.0f}, {-1.0f, 2.0f}, {1e-6f, 1e-6f}};
  for (const Run& r : runs) {
    Walker k = NewWalker(0, r.run);
    QT_EXPECT_EQ(FUN_00160250(k.w), r.speed);
  }
  // A character without a walking part publishes no walk bits and does not walk.
  qt::ObjectInstance o = qt::NewCharacter(4);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* b = reinterpret_cast<Body*>(x->common.base.helper);
  b->requests = 0x1C01u;
  TimeClock clock{1, 1, 1};
  QT_EXPECT_EQ(FUN_0012f8c0(x, &clock, b), 0);
  QT_EXPECT_EQ(b->requests, 0x1u);
  // The launch's jump request keeps the jump's other bits.
  Walker k = NewWalker();
  auto* j = static_cast<JumpController*>(k.x->jump_part);
  j->state = 0xFFFFFFFFu;
  FUN_0015ee48_n32(j, 0x16F, 6.0f, 12.0f);
  QT_EXPECT_EQ(j->state, 0xFF803FFFu | (0x6Fu << 15) | 0x4000u);
  j->state = 0;
  FUN_0015ee48_n32(j, 0x16F, 6.0f, 12.0f);
  QT_EXPECT_EQ(j->state, (0x6Fu << 15) | 0x4000u);
}
