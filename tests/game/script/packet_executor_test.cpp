// The control-packet executor on the kit's agent: the runner's timing and waits, packets stopped
// for a missing object, keys and their facing, straight, ramped, launched, thrown and steered
// set-ups, timed turns and face-the-move turns, and the trajectory's start pose.
#include "game/agents/head_tracking.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/key_path.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

using qt::KitPacket;
using qt::PacketScene;

constexpr u32 B(f32 v) { return __builtin_bit_cast(u32, v); }
constexpr u32 kMoves = kPacketTranslates;
constexpr u32 kTurns = kPacketRotates;
constexpr u32 Kind(u32 k) { return k << kPacketMotionKindShift; }
constexpr u32 kOwnPlace = 2;  // target mode 2
constexpr u32 kLargeBits = 0x7149F2CAu;  // 1e30

// A packet aimed 10 units along +x of the agent (mode 2, offset x 10 and z 0, y missing).
KitPacket TenAlongX(u32 mode) { return KitPacket(mode | kOwnPlace).Float(4, 10.0f).Float(6, 0.0f); }
// A packet aimed at the agent's own position exactly (mode 2, all three offset slots given).
KitPacket OwnStart(u32 mode) { return KitPacket(mode | kOwnPlace).Float(4, 7.0f).Float(5, 7.0f).Float(6, 7.0f); }

}  // namespace

QT_TEST(PacketExecutor, StampsTheRunnerAndEndsPacketsWithoutMotion) {
  struct Row {
    const char* label;
    KitPacket packet;
    u32 mover_flags;    // kMoverMoveDone | kMoverTurnDone
    bool interpolated;  // agent flag bit 24
    bool flight;        // a flight record was made
  };
  const Row rows[] = {
      {"neither translate nor rotate: both done, ends at its first frame", KitPacket(Kind(1)), 3, false, false},
      {"a straight move to its own start to the bit is done at once", OwnStart(kMoves), 3, false, false},
      {"a kind-4 launch to its own start still launches", OwnStart(kMoves | Kind(kPacketKindLaunch)).Float(11, 1.0f),
       kMoverTurnDone, true, true},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.r->flags |= kRunnerMotionFinished;
    s.r->previous = s.r->packet = row.packet.Build();
    // What an earlier packet left: its wait state, wait-until time and catch-up word.
    s.r->wait_state = GuestPointer<ScriptState>(0x1234u);
    s.r->wait_until = 5;
    s.r->catch_up = 7;
    s.agent->prototype.flags |= kAgentRamped;
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.r->flags & (kRunnerMotionRunning | kRunnerMotionFinished), kRunnerMotionRunning);
    QT_EXPECT_EQ(s.r->packet_start, 100);
    QT_EXPECT_EQ(s.r->previous, nullptr);
    QT_EXPECT_EQ(s.r->wait_state, nullptr);
    QT_EXPECT_EQ(s.r->wait_until, 0);
    QT_EXPECT_EQ(s.r->catch_up, 0);
    QT_EXPECT_EQ(s.r->pose, 255u);
    QT_EXPECT_EQ(s.agent->mover->flags & 3u, row.mover_flags);
    QT_EXPECT_EQ((s.agent->prototype.flags & kAgentInterpolated) != 0, row.interpolated);
    QT_EXPECT_EQ(s.agent->prototype.flags & kAgentRamped, 0u);
    QT_EXPECT_EQ(s.agent->flight_record != nullptr, row.flight);
    QT_EXPECT_EQ(s.agent->turn_record, nullptr);  // no row turns
    if (row.flight) {
      QT_EXPECT_BITS(s.agent->mover->duration, B(1.0f));
      QT_EXPECT_BITS(s.agent->flight_record->tuning[1], B(20.0f));  // (0 + 1 · 0.5 · 40) / 1
      QT_EXPECT_BITS(s.agent->flight_record->tuning[2], B(40.0f));  // gravity by default
      QT_EXPECT_EQ(s.agent->flight_record->mover, s.agent->mover);
    }
  }

  // An agent a cutscene skip drives starts its packet owing the skipped frames: bit 31 alone.
  PacketScene skipped;
  qt::SkipDrives(&skipped.agent->prototype.base);
  skipped.r->packet = KitPacket(Kind(1)).Build();
  ExecuteControlPacket(skipped.r, skipped.clock);
  QT_EXPECT_EQ(static_cast<u32>(skipped.r->catch_up), 0x80000000u);
  qt::NoSkip();

  // The trajectory takes the start rotation only when rotating, the start position only when
  // translating, and the rotation's Euler angles only when a pose is given.
  struct Start {
    const char* label;
    u32 mode;
    bool pose;  // slot 22 = 0
    bool rotation, position, euler;  // changed from what the trajectory held
  };
  static const Start starts[] = {
      {"neither: the trajectory keeps its pose", Kind(1), false, false, false, false},
      {"rotating from its own pose: the rotation alone", kTurns | Kind(1), false, true, false, false},
      {"rotating with a pose given: the rotation and its angles", kTurns | Kind(1), true, true, false, true},
      {"translating: the position alone", kMoves | Kind(1), false, false, true, false},
  };
  for (const Start& row : starts) {
    PacketScene s;
    TrajectoryPose* pose = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
    pose->rotation = Vector4{0.5f, 0.5f, 0.5f, 0.5f};
    pose->position = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    pose->euler[0] = pose->euler[1] = pose->euler[2] = 77;
    KitPacket p = TenAlongX(row.mode);
    if (row.pose) p.Raw(22, 0);
    s.r->packet = p.Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(pose->rotation.x != 0.5f, row.rotation);
    QT_EXPECT_EQ(pose->position.x != 9.0f, row.position);
    QT_EXPECT_EQ(pose->euler[0] != 77 && pose->euler[1] != 77 && pose->euler[2] != 77, row.euler);
  }

  // With a pose given the turn starts from the zero rotation, all four components 0.
  PacketScene posed;
  posed.r->packet = TenAlongX(kTurns | Kind(1)).Raw(22, 0).Build();
  ExecuteControlPacket(posed.r, posed.clock);
  QT_ASSERT_TRUE(posed.agent->turn_record != nullptr);
  const Vector4& zero = posed.agent->turn_record->start;
  QT_EXPECT_BITS(zero.x, B(0.0f));
  QT_EXPECT_BITS(zero.y, B(0.0f));
  QT_EXPECT_BITS(zero.z, B(0.0f));
  QT_EXPECT_BITS(zero.w, B(0.0f));

  // A packet that neither translates nor faces a move makes no move record.
  PacketScene turning;
  turning.r->packet = TenAlongX(kTurns | Kind(1)).Build();
  ExecuteControlPacket(turning.r, turning.clock);
  QT_EXPECT_EQ(turning.agent->move_record, nullptr);

  // A pose given in slot 22 goes to the runner, and the move's target is not resolved: it stays
  // at the new record's origin.
  struct Pose {
    u32 slot22;  // kMissing: absent
    u8 pose;
    u32 target_x;  // bits
  };
  constexpr u32 kMissing = 0xFFFFFFFFu;
  static const Pose poses[] = {{kMissing, 255, B(11.0f)}, {0, 0, B(0.0f)}, {0x1FE, 254, B(0.0f)}};
  for (const Pose& row : poses) {
    PacketScene s;
    KitPacket p = TenAlongX(kMoves | Kind(1));
    if (row.slot22 != kMissing) p.Raw(22, row.slot22);
    s.r->packet = p.Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.r->pose, row.pose);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_BITS(s.agent->move_record->target.x, row.target_x);
  }
}

QT_TEST(PacketExecutor, WaitTimesAndWaitStates) {
  struct Row {
    const char* label;
    KitPacket packet;
    s32 wait_until;  // -1: 100 + 9,000 + the random part of r · 2 · 9,000
    u32 arrival;     // bits of the runner's arrival distance
    bool drew;       // the generator was advanced
  };
  const Row rows[] = {
      {"slot 10 absent: no wait, slot 15 only the arrival distance", KitPacket().Float(15, 2.0f), 0, B(2.0f), false},
      {"half a second: 4,500 clock units", KitPacket().Float(10, 0.5f), 4600, 0, false},
      {"a second and a random part of up to two", KitPacket().Float(10, 1.0f).Float(15, 2.0f), -1, B(2.0f), true},
  };
  for (const Row& row : rows) {
    PacketScene s;
    qt::SeedLibraryRandom(11);
    const f32 r = GetRandFloat();
    const f32 second = GetRandFloat();
    qt::SeedLibraryRandom(11);
    s.r->packet = row.packet.Build();
    QT_EXPECT_EQ(ExecuteControlPacket(s.r, s.clock), row.arrival != 0 ? 1 : 0);  // slot 15 given
    const s32 expect = row.wait_until >= 0 ? row.wait_until : 9100 + FloatToInt((r * 2.0f) * 9000.0f);
    QT_EXPECT_EQ(s.r->wait_until, expect);
    QT_EXPECT_EQ(B(s.r->arrival_distance), row.arrival);
    QT_EXPECT_EQ(B(GetRandFloat()), B(row.drew ? second : r));
  }

  // A wait state (without wait time) watches the receiver at the receiver index: it becomes the focus.
  PacketScene s;
  InstanceContext* watched = qt::NewAgentContext(nullptr, qt::NewTestAgent());
  s.r->assignment = qt::NewRecord<BehaviourAssignment>();
  s.r->assignment->receivers[1] = watched;
  s.agent->prototype.flags |= kAgentFocusPosition;
  s.r->packet = KitPacket().Raw(0, 1).Raw(21, 0x1234u).Build();
  ExecuteControlPacket(s.r, s.clock);
  QT_EXPECT_EQ(GuestAddress(s.r->wait_state), 0x1234u);
  QT_EXPECT_EQ(s.agent->prototype.focus.instance, watched);
  QT_EXPECT_EQ(s.agent->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition), kAgentFocusInstance);
  QT_EXPECT_EQ(s.r->flags & kRunnerMotionRunning, kRunnerMotionRunning);

  // Receiver 251 under a wait state keeps the focus object awake as the focus.
  PacketScene u;
  u.agent->prototype.focus.instance = watched;
  u.agent->prototype.flags |= kAgentFocusInstance | kAgentFocusPosition;
  u.r->packet = KitPacket().Raw(0, 251).Raw(21, 0x1234u).Build();
  ExecuteControlPacket(u.r, u.clock);
  QT_EXPECT_EQ(u.agent->prototype.focus.instance, watched);
  QT_EXPECT_EQ(u.agent->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition), kAgentFocusInstance);

  // Without a receiver slot the focus stays.
  PacketScene t;
  t.agent->prototype.focus.instance = watched;
  t.agent->prototype.flags |= kAgentFocusInstance;
  t.r->packet = KitPacket().Raw(21, 0x1234u).Build();
  ExecuteControlPacket(t.r, t.clock);
  QT_EXPECT_EQ(t.agent->prototype.focus.instance, watched);
}

QT_TEST(PacketExecutor, MissingObjectsStopThePacketUntouched) {
  struct Row {
    const char* label;
    u32 slot;  // 0 receiver, 1 designator
    u32 code;
    u32 setup;  // 0 nothing, 1 a hearing record without target, 2 AgentRef removed, 3 kept
    bool stops;
  };
  static const Row rows[] = {
      {"receiver 251 without focus object", 0, 251, 0, true},
      {"designator 245 without head tracking", 1, 245, 0, true},
      {"designator 245 tracking nothing", 1, 245, 1, true},
      {"designator 247 without AgentRef2", 1, 247, 0, true},
      {"designator 247 removed: cleared", 1, 247, 2, true},
      {"designator 247 removed but kept: the target", 1, 247, 3, false},
      {"designator 248 without AgentRef1", 1, 248, 0, true},
      {"designator 248 removed: cleared", 1, 248, 2, true},
      {"designator 251 without focus object", 1, 251, 0, true},
      {"receiver 9 names nothing: no target, not stopped", 0, 9, 0, false},
  };
  for (const Row& row : rows) {
    qt::AgentParts parts;
    parts.hearing = row.setup == 1;
    PacketScene s(parts);
    InstanceContext* removed = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    removed->flags |= 1u;  // marked removed
    if (row.setup >= 2) {
      s.agent->agent_ref1 = s.agent->agent_ref2 = removed;
      if (row.setup == 3) s.agent->prototype.flags |= kAgentKeepRemovedRef2;
    }
    s.r->packet = OwnStart(kMoves | kTurns).Raw(row.slot, row.code).Build();
    ControlPacket* packet = s.r->packet;
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.r->packet == nullptr, row.stops);
    QT_EXPECT_EQ(s.agent->move_record == nullptr, row.stops);
    QT_EXPECT_EQ(s.agent->turn_record == nullptr, row.stops);
    if (row.stops) {
      QT_EXPECT_EQ(s.r->previous, packet);
      QT_EXPECT_EQ(s.r->flags & kRunnerMotionRunning, 0u);
      QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 1u);
      QT_EXPECT_EQ(s.agent->mover->flags & 3u, 0u);  // a packet without motion kind
    }
    if (row.setup == 2) QT_EXPECT_EQ(row.code == 247 ? s.agent->agent_ref2 : s.agent->agent_ref1, nullptr);
    if (row.setup == 3) QT_EXPECT_EQ(s.agent->agent_ref2, removed);
  }
}

QT_TEST(PacketExecutor, DesignatorsThatAimWithoutStopping) {
  // A mode-0 move without offset slots goes to the target itself, or to the origin without one.
  struct Row {
    const char* label;
    u32 code;
    bool player;     // a played instance at x 5
    u32 agent_flag;  // kAgentPlayerPositionValid / kAgentFocusPosition
    f32 target_x;    // stored player position x 8, focus position x 9, focus object x 4
  };
  static const Row rows[] = {
      {"242 the played instance", 242, true, 0, 5.0f},
      {"242 without a player: no target", 242, false, 0, 0.0f},
      {"246 the stored player position", 246, false, kAgentPlayerPositionValid, 8.0f},
      {"246 without its flag: no target", 246, false, kAgentFocusPosition, 0.0f},
      {"252 the focus position", 252, false, kAgentFocusPosition, 9.0f},
      {"252 without its flag: no target", 252, false, kAgentPlayerPositionValid, 0.0f},
      {"251 the focus object", 251, false, kAgentFocusInstance, 4.0f},
      {"255 no target", 255, true, kAgentPlayerPositionValid | kAgentFocusPosition, 0.0f},
  };
  for (const Row& row : rows) {
    PacketScene s;
    InstanceContext* played = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(played, 5.0f, 0.0f, 0.0f);
    qt::SetPlayedInstance(row.player ? played : nullptr);
    s.agent->player_position = Vector4{8.0f, 0.0f, 0.0f, 1.0f};
    s.agent->prototype.focus.position = Vector4{9.0f, 0.0f, 0.0f, 1.0f};
    if ((row.agent_flag & kAgentFocusInstance) != 0) {
      InstanceContext* focus = qt::NewAgentContext(nullptr, qt::NewTestAgent());
      qt::SetPlacePosition(focus, 4.0f, 0.0f, 0.0f);
      s.agent->prototype.focus.instance = focus;
    }
    s.agent->prototype.flags |= row.agent_flag;
    s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, row.code).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_TRUE(s.r->packet != nullptr);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_BITS(s.agent->move_record->target.x, B(row.target_x));
    qt::SetPlayedInstance(nullptr);
  }

  // 247 and 248 a live AgentRef2 and AgentRef1: the target.
  static const u32 kRefs[] = {247, 248};
  for (const u32 code : kRefs) {
    PacketScene s;
    InstanceContext* ref = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(ref, 7.0f, 0.0f, 0.0f);
    (code == 247 ? s.agent->agent_ref2 : s.agent->agent_ref1) = ref;
    s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, code).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_BITS(s.agent->move_record->target.x, B(7.0f));
  }

  // 250 the current route point, 249 the next one (the route walks entries 2, 1, 0 to its goal).
  struct RouteRow {
    const char* label;
    u32 code;
    f32 target_x;
    u8 position_after;
  };
  static const RouteRow route_rows[] = {
      {"250 the route's current point", 250, 1.0f, 2},
      {"249 the next point, the route advanced", 249, 2.0f, 1},
  };
  for (const RouteRow& row : route_rows) {
    qt::AgentParts parts;
    parts.key_path = true;
    PacketScene s(parts);
    qt::AddRouteChain(qt::NewRouteGraph(), 3, 4);  // points at x 0, 1, 2, 3
    const qt::RouteEntrySpec entries[] = {{3, 3}, {3, 2}, {3, 1}};
    SetRoute(s.agent->key_path, qt::NewRoutePath(entries));
    s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, row.code).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_BITS(s.agent->move_record->target.x, B(row.target_x));
    QT_EXPECT_EQ(s.agent->key_path->route_position, row.position_after);
  }

  // 245 the instance the head tracking heard; a reference to nothing stops the packet.
  for (u32 heard = 0; heard < 2; ++heard) {
    qt::AgentParts parts;
    parts.hearing = true;
    PacketScene s(parts);
    InstanceContext* source = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(source, 6.0f, 0.0f, 0.0f);
    s.agent->hearing->target = qt::NewRecord<ReferenceRecord>();
    s.agent->hearing->target->target = heard != 0 ? source : nullptr;
    s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, 245).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.r->packet != nullptr, heard != 0);
    if (heard != 0) QT_EXPECT_BITS(s.agent->move_record->target.x, B(6.0f));
  }

  // A receiver index names the assignment's receiver; under a wait state the designator aims instead.
  struct ReceiverRow {
    const char* label;
    u32 receiver;
    bool wait_state;
    f32 target_x;
  };
  static const ReceiverRow receiver_rows[] = {
      {"receiver 1 at x 3", 1, false, 3.0f},
      {"a wait state: designator 246 at x 9", 1, true, 9.0f},
      {"receiver 251 the focus object at x 4", 251, false, 4.0f},
  };
  for (const ReceiverRow& row : receiver_rows) {
    PacketScene s;
    InstanceContext* receiver = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(receiver, 3.0f, 0.0f, 0.0f);
    s.r->assignment = qt::NewRecord<BehaviourAssignment>();
    s.r->assignment->receivers[1] = receiver;
    InstanceContext* focus = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(focus, 4.0f, 0.0f, 0.0f);
    s.agent->prototype.focus.instance = focus;
    s.agent->player_position = Vector4{9.0f, 0.0f, 0.0f, 1.0f};
    s.agent->prototype.flags |= kAgentPlayerPositionValid | kAgentFocusInstance;
    KitPacket p = KitPacket(kMoves | Kind(1)).Raw(0, row.receiver).Raw(1, 246);
    if (row.wait_state) p.Raw(21, 0x1234u);
    s.r->packet = p.Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_BITS(s.agent->move_record->target.x, B(row.target_x));
  }

  // The track bit makes the target instance the tracked one; without it the tracked one stays.
  static const bool kTracks[] = {true, false};
  for (const bool track : kTracks) {
    PacketScene s;
    InstanceContext* played = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    InstanceContext* before = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlayedInstance(played);
    s.agent->tracked_target = before;
    s.r->packet = KitPacket((track ? kPacketTracks : 0) | kMoves | Kind(1)).Raw(1, 242).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.agent->tracked_target, track ? played : before);
    qt::SetPlayedInstance(nullptr);
  }
}

QT_TEST(PacketExecutor, KeysByNumberAndByDesignator) {
  struct Row {
    const char* label;
    u32 code;
    u8 current;  // the key path's current key before
    bool key_path;
    u32 target_x;  // bits
    bool wrapped;
  };
  static const Row rows[] = {
      {"the key count selects key 0 and wraps", 3, 0, true, B(10.0f), true},
      {"a number below the count selects that key", 1, 0, true, B(20.0f), false},
      {"one subtraction brings 4 to key 1", 4, 0, true, B(20.0f), false},
      {"still out of range after one subtraction: no key", 6, 0, true, B(0.0f), false},
      {"254 the current key", 254, 2, true, B(30.0f), false},
      {"253 the next key wraps to the first", 253, 2, true, B(10.0f), true},
      {"no key path: no key", 1, 0, false, B(0.0f), false},
  };
  for (const Row& row : rows) {
    qt::AgentParts parts;
    parts.key_path = row.key_path;
    PacketScene s(parts);
    if (row.key_path) s.AddKeys(3);
    if (row.key_path) s.agent->key_path->key = row.current;
    if (row.key_path && !row.wrapped) s.agent->key_path->flags |= kKeyPathWrapped;
    s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, row.code).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_EXPECT_EQ(B(s.agent->move_record->target.x), row.target_x);
    if (row.key_path && row.code != 254) QT_EXPECT_EQ((s.agent->key_path->flags & kKeyPathWrapped) != 0, row.wrapped);
  }

  // 253 from the first key: the second, the path's key moved on to it.
  qt::AgentParts parts;
  parts.key_path = true;
  PacketScene s(parts);
  s.AddKeys(3);
  s.r->packet = KitPacket(kMoves | Kind(1)).Raw(1, 253).Build();
  ExecuteControlPacket(s.r, s.clock);
  QT_ASSERT_TRUE(s.agent->move_record != nullptr);
  QT_EXPECT_BITS(s.agent->move_record->target.x, B(20.0f));
  QT_EXPECT_EQ(s.agent->key_path->key, 1u);
}

QT_TEST(PacketExecutor, TurningKindsFaceTheNeighbourKey) {
  struct Row {
    const char* label;
    u32 kind;
    u8 key_flags;
    u32 code;   // the key aimed at, of keys at x 10, 20, 30
    f32 yaw_y;  // the wanted facing's y (w is its magnitude's partner)
  };
  const Row rows[] = {
      {"kind 5 forwards: toward the next key along +x", kPacketKindTimedTurn, 0, 1, 0.70710677f},
      {"kind 6 backwards: toward the previous key along -x", 6, kKeysBackwards, 1, -0.70710677f},
      {"forwards from the last key: the first, along -x", kPacketKindTimedTurn, 0, 2, -0.70710677f},
      {"backwards from the first key: the last, along +x", 6, kKeysBackwards, 0, 0.70710677f},
      {"no facing flag: unchanged", kPacketKindTimedTurn, kNoKeyFacing, 1, 0.0f},
      {"kind 1 does not face", 1, 0, 1, 0.0f},
  };
  for (const Row& row : rows) {
    qt::AgentParts parts;
    parts.key_path = true;
    PacketScene s(parts);
    s.AddKeys(3);
    s.agent->key_path->flags |= row.key_flags;
    s.agent->wanted_facing = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    s.r->packet = KitPacket(Kind(row.kind)).Raw(1, row.code).Build();
    ExecuteControlPacket(s.r, s.clock);
    // The heading's arc-cosine polynomial is good to a few angle units.
    QT_EXPECT_NEAR(s.agent->wanted_facing.y, row.yaw_y, 1e-4f);
    QT_EXPECT_NEAR(s.agent->wanted_facing.w, row.yaw_y != 0.0f ? 0.70710677f : 1.0f, 1e-4f);
  }
}

QT_TEST(PacketExecutor, EachKindsMoveSetUp) {
  // 10 units along +x at speed 5 (gravity 2 for the thrown kind, a flight time 1 for the launch).
  struct Row {
    u32 kind;
    bool interpolated;  // agent flag bit 24
    s32 flight_mode;    // -1: no flight record
    u32 duration;       // the Mover's, bits
  };
  static const Row rows[] = {
      {0, true, -1, B(2.0f)},   {1, false, -1, 0},        {2, false, -1, 0},        {3, false, 0, 0},
      {4, true, 1, B(1.0f)},    {5, true, -1, B(2.0f)},   {6, false, -1, 0},        {7, false, -1, 0},
      {8, true, -1, B(2.0f)},   {9, false, 3, 0},         {10, false, 3, 0},        {11, false, 3, 0},
      {12, false, 3, 0},        {13, false, 3, 0},        {14, true, -1, B(2.0f)},  {15, true, -1, B(2.0f)},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.agent->mover->flags |= kMoverMoveDone;  // as the last packet's move left it
    s.r->packet = TenAlongX(kMoves | Kind(row.kind)).Float(2, 5.0f).Float(11, 1.0f).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ((s.agent->prototype.flags & kAgentInterpolated) != 0, row.interpolated);
    const PacketFlightRecord* f = s.agent->flight_record;
    QT_EXPECT_EQ(f == nullptr ? -1 : static_cast<s32>((f->flags & kFlightModeMask) >> kFlightModeShift),
                 row.flight_mode);
    QT_EXPECT_BITS(s.agent->mover->duration, row.duration);
    QT_EXPECT_EQ(s.agent->mover->flags & kMoverMoveDone, 0u);
  }
}

QT_TEST(PacketExecutor, StraightMovesAndRamps) {
  struct Row {
    const char* label;
    KitPacket packet;
    u32 duration, rate;  // bits
    u32 velocity_x, cruise_x;
    bool ramped;
    u32 speed = B(5.0f);  // the Mover's, slot 2
  };
  const Row rows[] = {
      {"10 units at speed 5: 2 s", TenAlongX(kMoves).Float(2, 5.0f), B(2.0f), B(0.5f), B(5.0f), B(0.0f), false},
      {"ramps 1 and 1: 3 s, the velocity parked as cruise velocity",
       TenAlongX(kMoves).Float(2, 5.0f).Float(19, 1.0f).Float(20, 1.0f), B(3.0f), 0, B(0.0f), 0, true},
      {"slot 20 alone: the other ramp counts 0, 2.5 s", TenAlongX(kMoves).Float(2, 5.0f).Float(20, 1.0f), B(2.5f), 0,
       B(0.0f), 0, true},
      {"slot 19 alone: 2.5 s", TenAlongX(kMoves).Float(2, 5.0f).Float(19, 1.0f), B(2.5f), 0, B(0.0f), 0, true},
      {"the ramp request parks the velocity without ramp slots",
       TenAlongX(kMoves | (2u << kPacketRampRequestShift)).Float(2, 5.0f), B(2.0f), B(0.5f), B(0.0f), B(5.0f), false},
      {"speed 0: an unbounded duration and no velocity", TenAlongX(kMoves), 0x7F800000u, B(0.0f), B(0.0f), B(0.0f),
       false, B(0.0f)},
      {"200,000 a second: 5e-5 s exactly, too short to invert: 1e30", TenAlongX(kMoves).Float(2, 200000.0f), 0x3851B717u,
       kLargeBits, 0x72FC6F7Cu, B(0.0f), false, B(200000.0f)},
      {"a float slower: one float longer, inverted", TenAlongX(kMoves).Raw(2, B(200000.0f) - 1), 0x3851B718u, 0x469C3FFFu,
       0x48434FFEu, B(0.0f), false, B(200000.0f) - 1},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.r->packet = row.packet.Build();
    ExecuteControlPacket(s.r, s.clock);
    const Mover* m = s.agent->mover;
    QT_EXPECT_BITS(m->duration, row.duration);
    QT_EXPECT_EQ((s.agent->prototype.flags & kAgentRamped) != 0, row.ramped);
    QT_EXPECT_EQ(s.agent->prototype.flags & kAgentInterpolated, kAgentInterpolated);
    QT_EXPECT_EQ(m->flags & 3u, kMoverTurnDone);
    QT_EXPECT_BITS(m->velocity.x, row.velocity_x);
    QT_EXPECT_BITS(m->velocity.y, B(0.0f));
    QT_EXPECT_BITS(m->velocity.z, B(0.0f));
    QT_EXPECT_BITS(m->velocity.w, B(1.0f));
    QT_EXPECT_BITS(m->speed, row.speed);
    if (row.ramped) {
      QT_EXPECT_BITS(s.agent->move_record->ramp_amount, B(10.0f));
      QT_EXPECT_NEAR(m->rate * m->duration, 1.0f, 1e-6f);
      QT_EXPECT_NEAR(m->previous_velocity.x, 10.0f * m->rate, 1e-5f);
    } else {
      QT_EXPECT_BITS(m->rate, row.rate);
      QT_EXPECT_BITS(m->previous_velocity.x, row.cruise_x);
    }
    QT_EXPECT_BITS(s.agent->move_record->delta.x, B(10.0f));
    QT_EXPECT_BITS(s.agent->move_record->delta.w, B(1.0f));
  }
}

QT_TEST(PacketExecutor, ThrownAndSteeredKinds) {
  // Each over a flight record an earlier packet left thrown backwards (flight mode 1).
  struct Thrown {
    const char* label;
    KitPacket packet;
    u32 backwards;  // flight flag bit 1
    u32 vector_x, tuning0, tuning1;  // bits
  };
  const KitPacket thrown_kind = TenAlongX(kMoves | Kind(kPacketKindThrown));
  const Thrown throws[] = {
      {"slot 19 below 0: thrown backwards", KitPacket(thrown_kind).Float(16, 2.0f).Float(17, 3.0f).Float(19, -1.0f), 2u,
       B(20.0f), B(2.0f), B(3.0f)},
      {"slot 19 at 0: forwards", KitPacket(thrown_kind).Float(16, 2.0f).Float(17, 3.0f).Float(19, 0.0f), 0u, B(20.0f),
       B(2.0f), B(3.0f)},
      {"slots 16, 17 and 19 absent: no velocity, both tuning words 0, forwards", thrown_kind, 0u, B(0.0f), B(0.0f),
       B(0.0f)},
  };
  for (const Thrown& row : throws) {
    PacketScene thrown;
    thrown.agent->flight_record = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
    thrown.agent->flight_record->flags |= 2u;
    thrown.r->packet = row.packet.Build();
    ExecuteControlPacket(thrown.r, thrown.clock);
    PacketFlightRecord* f = thrown.agent->flight_record;
    QT_ASSERT_TRUE(f != nullptr);
    QT_EXPECT_EQ(f->flags & kFlightModeMask, 0u);
    QT_EXPECT_EQ(f->flags & 2u, row.backwards);
    QT_EXPECT_BITS(f->vector.x, row.vector_x);
    QT_EXPECT_BITS(f->tuning[0], row.tuning0);
    QT_EXPECT_BITS(f->tuning[1], row.tuning1);
  }

  // Each over a flight record whose tuning words an earlier packet left at 9.
  struct Row {
    const char* label;
    u32 kind;
    bool word3;  // slot 17 given (4)
    u32 body_bit;
    bool speed;    // slot 2 given (6)
    bool gravity;  // slot 16 given (5)
  };
  static const Row rows[] = {
      {"kind 13 marks its body", 13, false, 1u << 4, true, false},
      {"kind 9 clears the mark; slot 17 stops the plain speed", 9, true, 0, true, true},
      {"kind 11 without slot 2: no speed of either kind", 11, false, 0, false, true},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    s.agent->rigid_body->flags_g = row.body_bit ^ (1u << 4);
    s.agent->flight_record = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
    for (f32& word : s.agent->flight_record->tuning) word = 9.0f;
    KitPacket p = TenAlongX(kMoves | Kind(row.kind));
    if (row.speed) p.Float(2, 6.0f);
    if (row.word3) p.Float(17, 4.0f);
    if (row.gravity) p.Float(16, 5.0f);
    s.r->packet = p.Build();
    ExecuteControlPacket(s.r, s.clock);
    const PacketFlightRecord* g = s.agent->flight_record;
    QT_ASSERT_TRUE(g != nullptr);
    QT_EXPECT_EQ(g->flags & kFlightModeMask, 3u << kFlightModeShift);
    const u32 speed = row.speed ? B(6.0f) : B(0.0f);
    QT_EXPECT_BITS(s.agent->mover->steered_speed, speed);
    QT_EXPECT_BITS(s.agent->mover->speed, row.word3 ? B(0.0f) : speed);
    QT_EXPECT_BITS(g->tuning[0], B(1.0f));
    QT_EXPECT_BITS(g->tuning[1], row.gravity ? B(5.0f) : B(0.0f));
    QT_EXPECT_BITS(g->tuning[2], row.word3 ? B(4.0f) : B(0.0f));
    QT_EXPECT_BITS(g->tuning[3], B(80.0f));
    QT_EXPECT_EQ(s.agent->rigid_body->flags_g, row.body_bit);  // bit 4 alone, the others kept clear
  }
}

QT_TEST(PacketExecutor, TimedTurns) {
  constexpr u32 kQuarterY = 0x3FC90FDBu;  // π/2 about y
  struct Row {
    const char* label;
    KitPacket packet;
    u32 rate;        // bits; 0: 1 / the duration
    f32 duration;    // a quarter turn measures π/4 (the half-angle), to a few angle units
    u32 done;        // the Mover's done bits
    f32 turn_speed;  // radians a second
    bool ramped;
  };
  // Mode 2 with every Euler slot given turns to the agent's own rotation: no angle to turn.
  const Row rows[] = {
      {"a ramped turn of no duration: inverse 10,000",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 1.0f).Float(7, 0).Float(8, 0).Float(9, 0).Float(19, 0).Float(20, 0),
       0x461C4000u, 0.0f, 3, 1.0f, true},
      {"no turn speed over no angle: 0 / 0 is no duration either, inverse 10,000",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(7, 0).Float(8, 0).Float(9, 0).Float(19, 0).Float(20, 0), 0x461C4000u,
       0.0f, 3, 0.0f, true},
      {"an unramped one: 1e30", KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 1.0f).Float(7, 0).Float(8, 0).Float(9, 0),
       kLargeBits, 0.0f, 3, 1.0f, false},
      {"a quarter turn about y at one radian a second", KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 1.0f).Raw(8, kQuarterY),
       0, 0.7853982f, kMoverMoveDone, 1.0f, false},
      {"a quarter turn about y at two radians a second: half the time",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 2.0f).Raw(8, kQuarterY), 0, 0.3926991f, kMoverMoveDone, 2.0f,
       false},
      {"ramps 1 and 0.5 at two radians a second: π/8, less half of each, plus each",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 2.0f).Raw(8, kQuarterY).Float(20, 1.0f).Float(19, 0.5f), 0,
       0.3926991f + 0.75f, kMoverMoveDone, 2.0f, true},
      {"ramps of 5e-5 each on no angle: 5e-5 s exactly, still inverse 10,000",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 1.0f).Float(7, 0).Float(8, 0).Float(9, 0).Raw(19, 0x3851B717u)
           .Raw(20, 0x3851B717u),
       0x461C4000u, __builtin_bit_cast(f32, 0x3851B717u), 3, 1.0f, true},
      {"slot 19 alone: the first ramp counts 0",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 2.0f).Raw(8, kQuarterY).Float(19, 0.5f), 0, 0.3926991f + 0.25f,
       kMoverMoveDone, 2.0f, true},
      {"slot 20 alone: the second ramp counts 0",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 2.0f).Raw(8, kQuarterY).Float(20, 1.0f), 0, 0.3926991f + 0.5f,
       kMoverMoveDone, 2.0f, true},
      {"a ramp of -2 leaves less than nothing: no duration, inverse 10,000",
       KitPacket(kTurns | Kind(5) | kOwnPlace).Float(3, 2.0f).Raw(8, kQuarterY).Float(20, -2.0f), 0x461C4000u, 0.0f,
       kMoverMoveDone, 2.0f, true},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.agent->mover->flags |= kMoverTurnDone;  // as the last packet's turn left it
    s.r->packet = row.packet.Build();
    ExecuteControlPacket(s.r, s.clock);
    const Mover* m = s.agent->mover;
    if (row.rate != 0) {
      QT_EXPECT_BITS(m->duration, B(row.duration));
      QT_EXPECT_BITS(m->rate, row.rate);
    } else {
      QT_EXPECT_NEAR(m->duration, row.duration, 2e-4f);
      QT_EXPECT_NEAR(m->rate * m->duration, 1.0f, 1e-6f);
    }
    QT_EXPECT_EQ(m->flags & 3u, row.done);
    QT_EXPECT_NEAR(m->turn_speed, row.turn_speed, 1e-4f);
    QT_EXPECT_EQ((s.agent->prototype.flags & kAgentRamped) != 0, row.ramped);
    if (row.ramped) {
      QT_EXPECT_NEAR(m->speed, row.turn_speed, 1e-4f);
      QT_EXPECT_NEAR(s.agent->move_record->ramp_amount, row.done == 3 ? 0.0f : 0.7853982f, 2e-4f);
    }
  }
}

QT_TEST(PacketExecutor, ATimedTurnWithoutTurnSpeedHasNone) {
  PacketScene s;
  s.agent->mover->turn_speed = 3.0f;
  s.r->packet = KitPacket(kTurns | Kind(5) | kOwnPlace).Raw(8, 0x3FC90FDBu).Build();
  ExecuteControlPacket(s.r, s.clock);
  QT_EXPECT_BITS(s.agent->mover->turn_speed, B(0.0f));
}

QT_TEST(PacketExecutor, ATurnWithinToleranceIsDoneAtOnce) {
  // From the zero rotation to a spawn rotation off by one component (mode 1, every Euler slot
  // given): done up to 5e-5 exactly, not one float above it.
  constexpr u32 kTolerance = 0x3851B717u;  // 5e-5
  struct Row {
    const char* label;
    u32 component;  // x, y, z, w
    u32 bits;
    u32 done;  // the Mover's done bits
  };
  static const Row rows[] = {
      {"x at the tolerance", 0, kTolerance, 3},      {"x past it", 0, kTolerance + 1, kMoverMoveDone},
      {"y at the tolerance", 1, kTolerance, 3},      {"y past it", 1, kTolerance + 1, kMoverMoveDone},
      {"z at the tolerance", 2, kTolerance, 3},      {"z past it", 2, kTolerance + 1, kMoverMoveDone},
      {"w at the tolerance", 3, kTolerance, 3},      {"w past it", 3, kTolerance + 1, kMoverMoveDone},
      {"z below zero past it", 2, kTolerance + 1 + 0x80000000u, kMoverMoveDone},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.context->place->rotation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    s.context->place->flags &= ~kPlaceMatrixNewer;
    CharacterPlacement* spawn = s.agent->prototype.current_placement;
    spawn->rotation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    (&spawn->rotation.x)[row.component] = __builtin_bit_cast(f32, row.bits);
    s.r->packet = KitPacket(kTurns | Kind(1) | 1u).Float(7, 0).Float(8, 0).Float(9, 0).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.agent->mover->flags & 3u, row.done);
  }
}

QT_TEST(PacketExecutor, FaceTheMoveWithAllOrSomeEulerSlots) {
  struct Row {
    const char* label;
    KitPacket packet;
    f32 y, w;  // magnitudes of the target rotation's y and w
  };
  const Row rows[] = {
      {"all three Euler slots: the yaw of the move alone",
       TenAlongX(kMoves | kTurns | kPacketFacesMove | Kind(1)).Float(7, 0).Raw(8, 0x3FC90FDBu).Float(9, 0), 0.70710677f,
       0.70710677f},
      {"slot 8 alone: the move's quarter turn and the given quarter turn", TenAlongX(kMoves | kTurns | kPacketFacesMove | Kind(1)).Raw(8, 0x3FC90FDBu),
       1.0f, 0.0f},
      {"not translating: the turn still faces the move",
       TenAlongX(kTurns | kPacketFacesMove | Kind(1)).Float(7, 0).Raw(8, 0x3FC90FDBu).Float(9, 0), 0.70710677f,
       0.70710677f},
  };
  for (const Row& row : rows) {
    PacketScene s;
    s.r->packet = row.packet.Build();
    ExecuteControlPacket(s.r, s.clock);
    const PacketTurnRecord* t = s.agent->turn_record;
    QT_ASSERT_TRUE(t != nullptr);
    QT_EXPECT_NEAR(__builtin_fabsf(t->target.y), row.y, 1e-4f);
    QT_EXPECT_NEAR(__builtin_fabsf(t->target.w), row.w, 1e-4f);
    QT_EXPECT_NEAR(t->target.x, 0.0f, 1e-5f);
    QT_EXPECT_NEAR(t->target.z, 0.0f, 1e-5f);
    // The trajectory starts from the start rotation, and from the start position when translating.
    const TrajectoryPose* pose = reinterpret_cast<const TrajectoryPose*>(s.agent->trajectory);
    QT_EXPECT_BITS(pose->rotation.w, B(1.0f));
    QT_EXPECT_BITS(pose->position.x, (row.packet.mode() & kMoves) != 0 ? B(1.0f) : B(0.0f));
  }
}

QT_TEST(PacketExecutor, TheMoveAndTurnRecordsLinkTheMover) {
  // Made on first use, or kept from an earlier packet with a stale link, both records take the
  // agent's Mover at every packet that uses them.
  static const bool kKept[] = {false, true};
  for (const bool kept : kKept) {
    PacketScene s;
    if (kept) {
      Mover* stale = qt::NewRecord<Mover>();
      s.agent->move_record = InitPacketMoveRecord(qt::NewRecord<PacketMoveRecord>());
      s.agent->turn_record = InitPacketTurnRecord(qt::NewRecord<PacketTurnRecord>());
      s.agent->move_record->mover = s.agent->turn_record->mover = stale;
    }
    s.r->packet = TenAlongX(kMoves | kTurns | Kind(1)).Build();
    ExecuteControlPacket(s.r, s.clock);
    QT_ASSERT_TRUE(s.agent->move_record != nullptr);
    QT_ASSERT_TRUE(s.agent->turn_record != nullptr);
    QT_EXPECT_EQ(s.agent->move_record->mover, s.agent->mover);
    QT_EXPECT_EQ(s.agent->turn_record->mover, s.agent->mover);
  }
}

QT_TEST(PacketExecutor, AFullHeapLeavesTheAgentWhereItIs) {
  // The scenes are made first; then the heap refuses every request.
  struct Row {
    const char* label;
    KitPacket packet;
    bool move_record;  // made before the heap filled
    bool turn_record;  // made before the heap filled, its target left at 9
    u32 done;          // the Mover's done bits
  };
  const Row rows[] = {
      {"no room for the move record: the move is done", TenAlongX(kMoves | Kind(1)), false, false, 3},
      {"no room for the turn record: the turn is done", TenAlongX(kTurns | Kind(1)), false, false, 3},
      {"no room for a launch's flight record: the move is done",
       TenAlongX(kMoves | kTurns | Kind(kPacketKindLaunch)).Float(11, 1.0f), true, false, 3},
      {"a move record made earlier: the move goes on", TenAlongX(kMoves | Kind(1)), true, false, kMoverTurnDone},
      {"facing a move it has no room to record: the turn ends where it starts",
       TenAlongX(kTurns | kPacketFacesMove | Kind(1)), false, true, 3},
  };
  constexpr u32 kRows = sizeof(rows) / sizeof(rows[0]);
  PacketScene scenes[kRows];
  for (u32 i = 0; i < kRows; ++i) {
    if (rows[i].move_record) scenes[i].agent->move_record = InitPacketMoveRecord(qt::NewRecord<PacketMoveRecord>());
    if (rows[i].turn_record) {
      scenes[i].agent->turn_record = InitPacketTurnRecord(qt::NewRecord<PacketTurnRecord>());
      scenes[i].agent->turn_record->target = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    }
    scenes[i].r->packet = rows[i].packet.Build();
  }
  qt::FillHeap();
  for (u32 i = 0; i < kRows; ++i) {
    PacketScene& s = scenes[i];
    ExecuteControlPacket(s.r, s.clock);
    QT_EXPECT_EQ(s.agent->mover->flags & 3u, rows[i].done);
    QT_EXPECT_EQ(s.agent->turn_record != nullptr, rows[i].turn_record);
    if (rows[i].turn_record) {
      QT_EXPECT_BITS(s.agent->turn_record->target.y, B(0.0f));
      QT_EXPECT_BITS(s.agent->turn_record->target.w, B(1.0f));
    }
    QT_EXPECT_EQ(s.agent->flight_record, nullptr);
    QT_EXPECT_EQ(s.agent->prototype.flags & kAgentInterpolated, 0u);
    QT_EXPECT_TRUE(s.r->packet != nullptr);
  }
}
