// The spin part's frames: fresh presses, blocked steps, spin and recovery times, the requests while
// spinning, the probe ring's angle and its pushes back from walls, and a linked pair spinning
// together, on characters the kit builds.
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/spin_part.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr s32 kFrame = 150;
constexpr u32 kNone = qt::kNoQueuedSlot;

struct Spinning {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  SpinPart* part;
  InstanceCreationHelperPlayableCharacter* body;
  TimeClock clock;
};

// A type-0 character in motion mode 3: spin speed 3, spin time `spin` s, recovery `recovery` s,
// spin turn 700 units.
Spinning NewSpinning(f32 spin = 0.5f, f32 recovery = 0.25f) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  const f32 floats[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3.0f, spin, recovery};
  const s32 flags[4] = {0, 0, 0, 700};
  Spinning s{qt::NewTunedCharacter(0, {flags, 4}, {floats, 12}),
             nullptr, nullptr, nullptr, TimeClock{1, 90000, kFrame}};
  s.x = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.part = static_cast<SpinPart*>(s.x->spin_part);
  s.body = CharacterBody(s.x);
  SetModeOf(s.x, 3);
  return s;
}

void Enter(Spinning& s, u32 state, s32 elapsed, s32 duration) {
  s.part->state = (s.part->state & ~0xFFu) | 0x40u | state;  // nothing pending
  s.part->stamp = s.clock.time - elapsed;
  s.part->duration = duration;
}

void Frame(Spinning& s, f32 drive, f32 stick = 0.0f) {
  ClearFloatClaims(s.body);
  ClearIntegerClaim(s.body);
  FUN_0014ebe0_n32(s.part, &s.clock, drive, 0.0f, stick);
  s.clock.time += s.clock.delta;
}

u32 Pending(const Spinning& s) { return (s.part->state >> 4) & 0xFu; }

}  // namespace

QT_TEST(SpinPart, PressesBlocksAndTimes) {
  struct Case {
    const char* label;
    u32 state;
    bool held;  // the drive was above 0 the frame before
    s32 elapsed, duration;
    u32 mode, pose;
    f32 recovery;
    f32 drive;
    u32 pending;  // 4: none chosen
    u32 event;
  } cases[] = {
      {"a fresh press starts a spin", 0, false, 0, 0, 3, 0, 0.25f, 1.0f, 2, 18},
      {"a held button does not restart it", 0, true, 0, 0, 3, 0, 0.25f, 1.0f, 4, kNone},
      {"a press while crouching stays idle", 0, false, 0, 0, 3, 0x1, 0.25f, 1.0f, 0, kNone},
      {"motion mode 6 allows a spin", 0, false, 0, 0, 6, 0, 0.25f, 1.0f, 2, 18},
      {"motion mode 10 allows a spin", 0, false, 0, 0, 10, 0, 0.25f, 1.0f, 2, 18},
      {"a blocked mode never starts one", 0, false, 0, 0, 0, 0, 0.25f, 1.0f, 0, kNone},
      {"motion mode 11 blocks", 0, false, 0, 0, 11, 0, 0.25f, 1.0f, 0, kNone},
      {"a blocked spin ends in recovery", 2, true, 0, 4500, 8, 0, 0.25f, 1.0f, 3, 19},
      {"pose flag 0x10 blocks a spin", 2, true, 0, 4500, 3, 0x10, 0.25f, 1.0f, 3, 19},
      {"pose flag 0x8 blocks a spin", 2, true, 0, 4500, 3, 0x8, 0.25f, 1.0f, 3, 19},
      {"crouching does not end a running spin", 2, true, 0, 4500, 3, 0x1, 0.25f, 1.0f, 4, kNone},
      {"a spin goes on within its time", 2, true, 4499, 4500, 3, 0, 0.25f, 1.0f, 4, kNone},
      {"the spin's time up ends it", 2, true, 4500, 4500, 3, 0, 0.25f, 0.0f, 3, 19},
      {"without recovery time a spin ends idle", 2, true, 4500, 4500, 3, 0, 0.0f, 0.0f, 0, kNone},
      {"recovery goes on within its time", 3, false, 2249, 2250, 3, 0, 0.25f, 1.0f, 4, kNone},
      {"recovery over", 3, false, 2250, 2250, 3, 0, 0.25f, 0.0f, 0, kNone},
  };
  for (const Case& k : cases) {
    Spinning s = NewSpinning(0.5f, k.recovery);
    Enter(s, k.state, k.elapsed, k.duration);
    if (k.held) s.part->state |= 0x100;
    SetModeOf(s.x, k.mode);
    s.body->requests |= k.pose;
    Frame(s, k.drive);
    // A start times the spin (0.5 s), an end the recovery; else the duration stays.
    const s32 duration = k.pending == 2                   ? 4500
                         : k.state == 2 && k.pending != 4 ? static_cast<s32>(k.recovery * 9000.0f)
                                                          : k.duration;
    const bool ok = Pending(s) == k.pending && (s.part->state & 0xFu) == k.state &&
                    qt::NewestSlot(s.o.context) == k.event && ((s.part->state & 0x100) != 0) == (k.drive > 0.0f) &&
                    s.part->duration == duration;
    if (!ok) QT_FAIL(k.label);
    qt::QueuedStarter queued[8];
    const u32 n = qt::QueuedStarters(s.o.context, queued, 8);
    if (k.event != kNone && (n == 0 || queued[n - 1].flag != 0 || queued[n - 1].slot != 0)) QT_FAIL(k.label);
  }
}

QT_TEST(SpinPart, SpinTimeZeroEndsOnTheNextFrame) {
  Spinning s = NewSpinning(0.0f);
  Frame(s, 1.0f);
  QT_ASSERT_EQ(Pending(s), 2u);
  const s32 started = s.clock.time;
  Frame(s, 1.0f, 1.0f);
  QT_EXPECT_EQ(s.part->state & 0xFu, 2u);  // taken at this frame's start, and stamped
  QT_EXPECT_EQ(s.part->stamp, started);
  QT_EXPECT_EQ(Pending(s), 3u);
  // Spinning with the stick out asks for the spin speed and turn.
  QT_EXPECT_EQ(s.body->float_requests[0], 3.0f);
  QT_EXPECT_EQ(s.body->int_request, 700u);
  Frame(s, 1.0f, 0.0f);
  QT_EXPECT_EQ(s.part->state & 0xFu, 3u);
  // Spinning with the stick at rest asks for no speed and no turn.
  Spinning t = NewSpinning();
  Enter(t, 2, 0, 4500);
  t.body->int_request = 700;
  t.body->float_requests[0] = 3.0f;
  Frame(t, 1.0f, 0.0f);
  QT_EXPECT_EQ(t.body->float_requests[0], 0.0f);
  QT_EXPECT_EQ(t.body->int_request, 0u);
}

// The step's probes: a linked spin reaches 1.4 and pushes by 0.8, a lone one reaches 1.0 and
// pushes by 1.3 (a wall at 0.95: 0.45 left of the linked probe, the lone one's least 0.3).
QT_TEST(SpinPart, LinkedSpinsReachFarther) {
  struct Case {
    u32 state;
    f32 push;  // along x
  } cases[] = {{1, 1.4f * 0.45f * -0.8f}, {2, 1.0f * 0.3f * -1.3f}};
  for (const Case& c : cases) {
    Spinning s = NewSpinning();
    qt::GiveChunkWall(s.o.context->chunk, 0.95f, 0x00100010u);
    Enter(s, c.state, 0, 4500);
    s.part->angle = 56879;  // the first probe along +x
    s.body->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    Frame(s, 1.0f);
    const f32 dx = s.body->vectors[0].x - c.push;
    if (dx > 0.001f || dx < -0.001f) QT_FAIL(c.state == 1 ? "linked" : "alone");
  }
}

QT_TEST(SpinPart, ProbeRingAngleAndWallPushes) {
  struct Angle {
    u32 from, to;
  } angles[] = {{0, 8657}, {56878, 65535}, {56879, 65536}, {60000, 3121}};
  for (const Angle& a : angles) {
    Spinning s = NewSpinning();
    s.part->angle = a.from;
    FUN_0014e500_n32(s.part, 1.0f, -1.3f);
    QT_EXPECT_EQ(s.part->angle, a.to);
  }
  struct Wall {
    const char* label;
    f32 x;
    f32 push;  // along x
  } walls[] = {
      {"no wall in reach", 2.0f, 0.0f},
      {"a hit near the probe's end pushes 0.3 x radius x factor", 0.95f, 0.3f * -1.3f},
      {"a hit half way pushes by the half left", 0.5f, 0.5f * -1.3f},
  };
  for (const Wall& w : walls) {
    Spinning s = NewSpinning();
    qt::GiveChunkWall(s.o.context->chunk, w.x, 0x00100010u);
    s.part->angle = 56879;  // the first probe along +x
    CharacterBody(s.x)->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    FUN_0014e500_n32(s.part, 1.0f, -1.3f);
    const Vector4& v = CharacterBody(s.x)->vectors[0];
    const f32 dx = v.x - w.push;
    if (dx > 0.001f || dx < -0.001f || v.z > 0.001f || v.z < -0.001f) QT_FAIL(w.label);
  }
}

// The ring's instance probe: an instance of the probe's kinds on its way is touched, and pushes the
// character back unless its main object node's holder gives way (bit 0x10 of its byte +1 clear).
QT_TEST(SpinPart, ProbedInstancesAreTouchedAndPushBack) {
  struct Node {
    GameNode base;
    u32 agent;  // +24
  };
  enum : s32 { kNoNode = -1, kNoAgent = -2, kNoHolder = -3 };
  struct Case {
    const char* label;
    u32 kinds;
    s32 holder_byte;  // byte +1 of the main node's holder, or what the node lacks
    s32 dx, dz;       // the box's side of the character: +x the ring's first probe, +z its second,
                      // -z its fourth
    bool touched;
    f32 push;         // along the probe
  } cases[] = {
      {"an instance without a main node pushes", 0x10, kNoNode, 1, 0, true, 0.5f * -1.3f},
      {"a main node without an agent pushes", 0x2000, kNoAgent, 1, 0, true, 0.5f * -1.3f},
      {"an agent without a holder pushes", 0x2000, kNoHolder, 1, 0, true, 0.5f * -1.3f},
      {"a holder with bit 0x10 clear gives way", 0x2000, 0x00, 1, 0, true, 0.0f},
      {"a holder with bit 0x10 set holds", 0x2000, 0x10, 1, 0, true, 0.5f * -1.3f},
      {"bit 0x20 of the holder gives way", 0x2000, 0x20, 1, 0, true, 0.0f},
      {"a kind outside the probe's mask", 0x1, kNoNode, 1, 0, false, 0.0f},
      {"the second probe pushes along z", 0x10, kNoNode, 0, 1, true, 0.5f * -1.3f},
      {"the fourth probe pushes along -z", 0x10, kNoNode, 0, -1, true, 0.5f * -1.3f},
  };
  // The character stands at (5, 0, 5); the probes start 0.965345 above its position, and the box
  // spans only that height.
  const Vector4 at{5.0f, 0.0f, 5.0f, 1.0f};
  for (const Case& c : cases) {
    Spinning s = NewSpinning();
    s.o.context->place->MoveTo(&at);
    qt::RecordCharacterTouchesAndDamage(&s.x->common.base);
    Vector4 centre{};
    GetPlayerPosition(&s.x->common.base, &centre);
    const f32 cx = centre.x + 0.6f * static_cast<f32>(c.dx), cz = centre.z + 0.6f * static_cast<f32>(c.dz);
    const f32 half_x = c.dx != 0 ? 0.1f : 0.2f, half_z = c.dz != 0 ? 0.1f : 0.2f;
    const Vector4 lo{cx - half_x, centre.y + 0.9f, cz - half_z, 1.0f};
    const Vector4 hi{cx + half_x, centre.y + 1.05f, cz + half_z, 1.0f};
    InstanceContext* box = qt::NewKindsBox(s.o.context->chunk, lo, hi, c.kinds);
    if (c.holder_byte != kNoNode) {
      u8* holder = qt::NewBlock(16);
      holder[1] = static_cast<u8>(c.holder_byte);
      u8* agent = qt::NewBlock(16);
      if (c.holder_byte != kNoHolder) *reinterpret_cast<u32*>(agent + 12) = GuestAddress(holder);
      auto* node = qt::NewRecord<Node>();
      node->base.owner = box;
      if (c.holder_byte != kNoAgent) node->agent = GuestAddress(agent);
      box->nodes.nodes[13] = &node->base;
    }
    s.part->angle = 56879;  // the first probe along +x
    s.body->vectors[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    qt::ClearCalls();
    FUN_0014e500_n32(s.part, 1.0f, -1.3f);
    bool touched = false;
    for (u32 n = 0; n < qt::Calls("CharacterTouch"); ++n) {
      if (qt::CallArg("CharacterTouch", n, 0) != GuestAddress(box)) continue;
      touched = true;  // told with the vector (0, 0, 0, 1)
      const bool still = qt::CallArg("CharacterTouch", n, 1) == 0 && qt::CallArg("CharacterTouch", n, 2) == 0 &&
                         qt::CallArg("CharacterTouch", n, 3) == 0 && qt::CallArg("CharacterTouch", n, 4) == 0x3F800000u;
      if (!still) QT_FAIL(c.label);
    }
    const Vector4& v = s.body->vectors[0];
    const f32 ex = v.x - c.push * static_cast<f32>(c.dx), ez = v.z - c.push * static_cast<f32>(c.dz);
    if (touched != c.touched || ex > 0.001f || ex < -0.001f || ez > 0.001f || ez < -0.001f) QT_FAIL(c.label);
  }
}

QT_TEST(SpinPart, LinkedPairsSpinTogether) {
  Spinning a = NewSpinning();
  Spinning b = NewSpinning();
  QT_ASSERT_EQ(CharacterAgent_Link(a.x, b.x), 1);
  a.part->state &= ~0x100u;
  Frame(a, 1.0f);
  QT_EXPECT_EQ(Pending(a), 1u);
  QT_EXPECT_EQ(qt::NewestSlot(a.o.context), 18u);
  QT_EXPECT_EQ(qt::NewestSlot(b.o.context), 18u);
  // The end tells the follower, restarts its swing joints at its placement (brought up to date
  // first) and clears its link's pending state.
  Enter(a, kSpinLinked, 4500, 4500);
  auto* joints = static_cast<JointMotionPart*>(b.x->joint_motion_part);
  joints->entries[0].steps[0] = joints->entries[0].steps[1] = Vector4{5.0f, 5.0f, 5.0f, 1.0f};
  auto* follower_link = static_cast<CoopLink*>(b.x->coop_link);
  follower_link->flags |= 0x30;
  const Vector4 turned{0.0f, 1.0f, 0.0f, 0.0f};  // half a turn about y, not yet brought up to date
  b.o.context->place->TurnTo(&turned);
  Frame(a, 0.0f);
  QT_EXPECT_EQ(Pending(a), 3u);
  QT_EXPECT_EQ(qt::NewestSlot(b.o.context), 19u);
  for (s32 i = 0; i < joints->count; ++i) {
    const Vector4& x = joints->entries[i].steps[0];
    const Vector4& origin = joints->entries[i].steps[1];
    if (x.x != -1.0f || x.y != 0.0f || x.z != 0.0f || x.w != 1.0f) QT_FAIL("the swing's x point, turned");
    if (origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f || origin.w != 1.0f) QT_FAIL("the swing's origin");
  }
  QT_EXPECT_EQ(follower_link->flags & 0xF0u, 0u);
  // A linked character with pose flag 0x2 does not start.
  Spinning c = NewSpinning();
  Spinning d = NewSpinning();
  CharacterAgent_Link(c.x, d.x);
  c.body->requests |= 0x2;
  Frame(c, 1.0f);
  QT_EXPECT_EQ(Pending(c), 0u);
  // A follower's own spin has no partner to tell (its link names none).
  Frame(d, 1.0f);
  QT_EXPECT_EQ(Pending(d), 1u);
  // A link swinging (its state 2) blocks a running spin; its state 3 does not.
  const u32 link_states[] = {2, 3};
  for (u32 link_state : link_states) {
    Enter(a, kSpinLinked, 0, 4500);
    auto* link = static_cast<CoopLink*>(a.x->coop_link);
    const u32 saved = link->flags;
    link->flags = (link->flags & ~0xFu) | link_state;
    Frame(a, 0.0f);
    link->flags = saved;
    if ((Pending(a) == 3u) != (link_state == 2)) QT_FAIL("a link's swing blocks the spin");
  }
}

// The part machine's spin entry: the drive is analog action 1, or 2 with a gun; motion mode 3
// becomes 6 while spinning and 6 becomes 3 otherwise; a character without a spin part only clears
// pose flag 0x40.
QT_TEST(SpinPart, ActionPartStepDrivesTheSpinAndItsMotionMode) {
  struct Case {
    const char* label;
    u32 state;
    u32 mode_before, mode_after;
    f32 action1, action2;
    bool gun;
    u32 pending;  // 4: none chosen
  } cases[] = {
      {"spinning turns mode 3 into 6", 2, 3, 6, 0.0f, 0.0f, false, 4},
      {"a linked spin turns mode 3 into 6", 1, 3, 6, 0.0f, 0.0f, false, 4},
      {"spinning leaves mode 8 (which ends the spin)", 2, 8, 8, 0.0f, 0.0f, false, 3},
      {"idle turns mode 6 back into 3", 0, 6, 3, 0.0f, 0.0f, false, 4},
      {"recovering turns mode 6 back into 3", 3, 6, 3, 0.0f, 0.0f, false, 4},
      {"without a gun action 1 drives", 0, 3, 3, 1.0f, 0.0f, false, 2},
      {"without a gun action 2 does not", 0, 3, 3, 0.0f, 1.0f, false, 4},
      {"with a gun action 2 drives", 0, 3, 3, 0.0f, 1.0f, true, 2},
      {"with a gun action 1 does not", 0, 3, 3, 1.0f, 0.0f, true, 4},
  };
  for (const Case& k : cases) {
    Spinning s = NewSpinning();
    Enter(s, k.state, 0, 45000);
    SetModeOf(s.x, k.mode_before);
    s.x->input.action[1] = k.action1;
    s.x->input.action[2] = k.action2;
    if (k.gun) s.x->gun = qt::NewBlock(16);  // only its presence is read
    FUN_0012e8e0(s.x, &s.clock, s.body);
    s.x->gun = nullptr;
    const bool ok = ModeOf(s.x) == k.mode_after && Pending(s) == k.pending;
    if (!ok) QT_FAIL(k.label);
  }
  Spinning s = NewSpinning();
  s.x->spin_part = nullptr;
  s.body->requests |= 0x41u;
  SetModeOf(s.x, 6);
  FUN_0012e8e0(s.x, &s.clock, s.body);
  QT_EXPECT_EQ(s.body->requests & 0x41u, 0x1u);
  QT_EXPECT_EQ(ModeOf(s.x), 6u);
}
