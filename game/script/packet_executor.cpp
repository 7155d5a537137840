// The control-packet executor: starts a state's packet on the runner's agent. Slots come from
// script data on discs and in mods: receiver indices outside the seven entries name nothing, key
// numbers out of range after the one subtraction give no key, and an agent without key path or
// Mover sets up nothing that needs them.
#include "game/agents/focus.h"
#include "game/agents/head_tracking.h"
#include "game/agents/trajectory.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/physics/body_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/key_path.h"
#include "game/script/packet_operands.h"
#include "game/script/packet_targets.h"

using namespace gm;

namespace {

constexpr u32 kSteeredBody = 1u << 4;  // the rigid body's flag word: steered by kind 13
constexpr u32 kThrownBackwards = 1u << 1;
constexpr FloatConstant kTurnRampFallback{
    0x461C4000u};  // 10,000: inverse of a ramped turn of no length

// What the executor works with for one packet.
struct Start {
  BehaviourRunner* r;
  Agent* agent;
  const ControlPacket* p;
  const InstancePropsHolderBase* holder;
  u32 mode;
  u32 kind;
  Vector4 position;
  u8 pose;
};

f32 FloatSlot(const Start& s, u32 slot, f32 fallback) {
  f32 v = fallback;
  GetFloatFromByteIndexInScriptControlPacket(s.p, slot, s.holder, &v);
  return v;
}
bool HasFloat(const Start& s, u32 slot, f32* out) {
  return GetFloatFromByteIndexInScriptControlPacket(s.p, slot, s.holder, out) != 0;
}

// The agent's move record, made on first use; null when the heap has no room for it.
PacketMoveRecord* MoveRecord(Agent* agent) {
  if (agent->move_record == nullptr) {
    auto* memory = QR_NEW(PacketMoveRecord, "MoveRecord");
    if (memory == nullptr) return nullptr;
    agent->move_record = InitPacketMoveRecord(memory);
  }
  agent->move_record->mover = agent->mover;
  return agent->move_record;
}

// The same for the turn record.
PacketTurnRecord* TurnRecord(Agent* agent) {
  if (agent->turn_record == nullptr) {
    auto* memory = QR_NEW(PacketTurnRecord, "TurnRecord");
    if (memory == nullptr) return nullptr;
    agent->turn_record = InitPacketTurnRecord(memory);
  }
  agent->turn_record->mover = agent->mover;
  return agent->turn_record;
}

// The focus becomes the instance (focus-instance flag = there is one, focus-position flag cleared).
void SetFocus(Agent* agent, InstanceContext* focus) {
  agent->prototype.focus.instance = focus;
  agent->prototype.flags &= ~(kAgentFocusInstance | kAgentFocusPosition);
  if (focus != nullptr) agent->prototype.flags |= kAgentFocusInstance;
}

// Steps 1 and 5: the runner's timing and wait.
void StampRunner(Start& s, TimeClock* clock, u32 receiver) {
  BehaviourRunner* r = s.r;
  r->packet_start = clock->time;
  r->wait_state = nullptr;
  r->previous = nullptr;
  r->wait_until = 0;
  r->catch_up = CutsceneSkips(&s.agent->prototype.base) ? static_cast<s32>(0x80000000u) : 0;
  r->flags = (r->flags & ~kRunnerMotionFinished) | kRunnerMotionRunning;
  f32 wait = 0.0f, extra = 0.0f;
  u32 state = 0;
  const f32 ticks = qr::guest::TicksToTime();
  if (HasFloat(s, packet_slot::kWaitTime, &wait)) {
    r->wait_until = r->packet_start + FloatToInt(wait * ticks);
    if (HasFloat(s, packet_slot::kRandomWait, &extra))
      r->wait_until += FloatToInt((GetRandFloat() * extra) * ticks);
  } else if (PacketRawWord(s.p, packet_slot::kWaitState, &state) != 0) {
    r->wait_state = GuestPointer<ScriptState>(state);
    // Without a receiver slot the agent watches what it watched: its focus stays.
    if (receiver != packet_target::kNone) {
      InstanceContext* focus = receiver == packet_target::kFocusObject
                                   ? AwakeFocus(&s.agent->prototype)
                                   : RunnerReceiver(r, receiver);
      SetFocus(s.agent, focus);
    }
  }
}

// Step 8: a key aimed at by a turning kind sets the wanted facing toward its neighbour key.
void FaceNeighbourKey(const Start& s, const KeyPath* path, u32 index, const Vector4* key) {
  if ((s.kind != kPacketKindTimedTurn && s.kind != 6) || (path->flags & kNoKeyFacing) != 0) return;
  const s32 count = path->key_count;
  s32 n = (path->flags & kKeysBackwards) != 0 ? static_cast<s32>(index) - 1
                                              : static_cast<s32>(index) + 1;
  if (n >= count) n -= count;
  if (n < 0) n += count;
  if (const Vector4* neighbour = KeyAt(path, static_cast<u32>(n)))
    YawFromPointToPoint(key, neighbour, &s.agent->wanted_facing);
}

// Keys by designator 253, 254 or a key number.
void AimAtKey(const Start& s, u32 code, PacketAim* aim) {
  KeyPath* path = s.agent->key_path;
  if (path == nullptr) return;
  u32 index = 0;
  if (code == packet_target::kNextKey) {
    AdvanceKey(path);
    index = path->key;
  } else if (code == packet_target::kKey) {
    index = path->key;
  } else {
    const u32 count = path->key_count;
    index = code < count ? code : code - count;
    path->flags =
        static_cast<u8>((path->flags & ~kKeyPathWrapped) | (code == count ? kKeyPathWrapped : 0));
  }
  aim->key = KeyAt(path, index);
  if (aim->key != nullptr) FaceNeighbourKey(s, path, index, aim->key);
}

void AimAtRoutePoint(const Start& s, bool next, PacketAim* aim) {
  KeyPath* path = s.agent->key_path;
  if (path == nullptr) return;
  if (next) AdvanceRoute(path);
  if (path->route != nullptr) aim->route_point = GetRoutePoint(path->route, path->route_position);
}

// An agent reference: none, or marked removed and not kept, stops the packet (the removed one
// cleared).
bool AimAtReference(InstanceContext*& ref, bool keep_removed, PacketAim* aim) {
  if (ref == nullptr) return false;
  if (ContextMarkedRemoved(ref) && !keep_removed) {
    ref = nullptr;
    return false;
  }
  aim->instance = ref;
  return true;
}

// Step 7: false when the designator's object is missing and the packet stops.
bool AimByDesignator(const Start& s, u32 code, PacketAim* aim) {
  Agent* agent = s.agent;
  const u32 flags = agent->prototype.flags;
  switch (code) {
    case packet_target::kPlayer:
      if (const ReferenceRecord* player =
              GuestPointer<ReferenceRecord>(qr::guest::PlayerContextRef())) {
        aim->instance = static_cast<InstanceContext*>(player->target);
      }
      return true;
    case packet_target::kHeadTracked: {
      const HeadTrackingController* head = agent->hearing;
      if (head == nullptr || head->target == nullptr || head->target->target == nullptr)
        return false;
      aim->instance = static_cast<InstanceContext*>(head->target->target);
      return true;
    }
    case packet_target::kStoredPlayerPosition:
      if ((flags & kAgentPlayerPositionValid) != 0) aim->position = &agent->player_position;
      return true;
    case packet_target::kAgentRef2:
      return AimAtReference(agent->agent_ref2, (flags & kAgentKeepRemovedRef2) != 0, aim);
    case packet_target::kAgentRef1:
      return AimAtReference(agent->agent_ref1, false, aim);
    case packet_target::kNextRoutePoint:
    case packet_target::kRoutePoint:
      AimAtRoutePoint(s, code == packet_target::kNextRoutePoint, aim);
      return true;
    case packet_target::kFocusObject:
      aim->instance = AwakeFocus(&agent->prototype);
      return aim->instance != nullptr;
    case packet_target::kFocusPosition:
      if ((flags & kAgentFocusPosition) != 0) aim->position = &agent->prototype.focus.position;
      return true;
    case packet_target::kNone:
      return true;
    default:
      AimAtKey(s, code, aim);
      return true;
  }
}

// The straight kinds: interpolated from start to target at the speed, with an optional speed ramp.
void SetUpStraight(const Start& s, PacketMoveRecord* move, Mover* mover) {
  s.agent->prototype.flags |= kAgentInterpolated;
  const f32 speed = FloatSlot(s, packet_slot::kSpeed, 0.0f);
  const Vector4& d = move->delta;
  const f32 distance = Sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
  f32 t = distance / speed;
  mover->speed = speed;
  f32 first = 0.0f, second = 0.0f;
  const bool has_first = HasFloat(s, packet_slot::kFirstRamp, &first);
  const bool has_second = HasFloat(s, packet_slot::kSecondRamp, &second);
  const bool ramped = has_first || has_second;
  if (ramped) {
    s.agent->prototype.flags |= kAgentRamped;
    move->ramp_amount = distance;
    t = ((((distance / speed) - first * 0.5f) - second * 0.5f) + first) + second;
  }
  mover->duration = t;
  mover->rate = Abs(t) <= kZeroComponent ? static_cast<f32>(kLargeFloat) : 1.0f / t;
  mover->velocity = Vector4{d.x * mover->rate, d.y * mover->rate, d.z * mover->rate, 1.0f};
  if (ramped || (s.mode & kPacketRampRequestMask) == (2u << kPacketRampRequestShift)) {
    mover->previous_velocity = mover->velocity;
    mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  }
}

void SetUpThrown(const Start& s, const PacketMoveRecord* move) {
  PacketFlightRecord* flight = MakePhysics(&s.agent->prototype.base);
  if (flight == nullptr) return;
  flight->flags &= ~kFlightModeMask;
  const f32 rate = FloatSlot(s, packet_slot::kGravity, 0.0f);
  const Vector4& d = move->delta;
  flight->vector = Vector4{d.x * rate, d.y * rate, d.z * rate, move->target.w};
  flight->tuning[0] = rate;
  flight->tuning[1] = FloatSlot(s, packet_slot::kSecondWord, 0.0f);
  flight->flags &= ~kThrownBackwards;
  if (FloatSlot(s, packet_slot::kSecondRamp, 0.0f) < 0.0f) flight->flags |= kThrownBackwards;
}

void SetUpSteered(const Start& s, Mover* mover) {
  PacketFlightRecord* flight = MakePhysics(&s.agent->prototype.base);
  if (flight == nullptr) return;
  const f32 speed = FloatSlot(s, packet_slot::kSpeed, 0.0f);
  f32 word3 = 0.0f;
  const bool has_word3 = HasFloat(s, packet_slot::kSecondWord, &word3);
  mover->steered_speed = speed;
  mover->speed = has_word3 ? 0.0f : speed;
  flight->tuning[0] = FloatSlot(s, packet_slot::kFlightTime, 1.0f);
  flight->tuning[1] = FloatSlot(s, packet_slot::kGravity, 0.0f);
  flight->tuning[2] = word3;
  flight->tuning[3] = FloatSlot(s, packet_slot::kFirstRamp, 80.0f);
  flight->flags = (flight->flags & ~kFlightModeMask) | (3u << kFlightModeShift);
  if (ObjectRigidBody* body = s.agent->rigid_body) {
    body->flags_g =
        (body->flags_g & ~kSteeredBody) | (s.kind == kPacketKindLastSteered ? kSteeredBody : 0);
  }
}

// Steps 10 and 11: the move set-up.
void SetUpMove(const Start& s, const PacketAim& aim, Mover* mover) {
  Agent* agent = s.agent;
  if ((s.mode & kPacketTranslates) == 0) {
    mover->flags |= kMoverMoveDone;
    if ((s.mode & kPacketFacesMove) != 0) {
      if (PacketMoveRecord* move = MoveRecord(agent)) {
        move->start = s.position;
        ResolveMotionTarget(move, s.r, aim);
      }
    }
    return;
  }
  PacketMoveRecord* move = MoveRecord(agent);
  if (move == nullptr) {
    mover->flags |= kMoverMoveDone;  // no room for the move: the agent stays
    return;
  }
  move->start = s.position;
  if (s.pose == 255) ResolveMotionTarget(move, s.r, aim);
  mover->flags &= ~kMoverMoveDone;
  if (s.kind == kPacketKindLaunch) {
    PacketFlightRecord* flight = MakePhysics(&agent->prototype.base);
    if (flight == nullptr) {
      mover->flags |= kMoverMoveDone;
      return;
    }
    SetUpLaunch(flight, s.p, s.holder, &move->delta, FloatSlot(s, packet_slot::kGravity, 40.0f));
    agent->prototype.flags |= kAgentInterpolated;
    return;
  }
  const Vector4 &t = move->target, &o = move->start;
  if (t.x == o.x && t.y == o.y && t.z == o.z) {
    mover->flags |= kMoverMoveDone;
    return;
  }
  switch (s.kind) {
    case 1:
    case 2:
    case 6:
    case 7:
      return;
    case kPacketKindThrown:
      SetUpThrown(s, move);
      return;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      SetUpSteered(s, mover);
      return;
    default:  // 0, 5, 8, 14, 15
      SetUpStraight(s, move, mover);
      return;
  }
}

// Step 13 with the face-the-move bit: the move's heading, with the raw Euler angles after it when
// one is missing, snapped by slot 17.
void FaceTheMove(const Start& s, PacketTurnRecord* turn) {
  s32 angles[3];
  const bool some_missing = PacketAngleTriple(s.p, packet_slot::kEulerX, angles) != 0;
  if (s.agent->move_record == nullptr) {
    turn->target = turn->start;  // no move to face: the turn is done
    return;
  }
  const Vector4 yaw = YawOfMove(&s.agent->move_record->delta);
  if (some_missing) {
    Vector4 euler;
    GetRotationXYZ(&euler, &angles[0], &angles[1], &angles[2]);
    RotateVecByVec(&turn->target, &yaw, &euler);
  } else {
    turn->target = yaw;
  }
  u32 step = 0;
  if (PacketRawWord(s.p, packet_slot::kSecondWord, &step) != 0)
    FUN_00187c48_n32(&turn->target, Bits(step));
}

// Step 14: a turn of kind 5 on the spot takes the time its angle needs at the turn speed.
void TimeTheTurn(const Start& s, const PacketTurnRecord* turn, Mover* mover) {
  s32 units = 0;
  GetFlagFromByteIndexInScriptSupport1(s.p, packet_slot::kTurnSpeed, s.holder, &units);
  const f32 w = static_cast<f32>(units) * kUnitsToRadians;
  f32 first = 0.0f, second = 0.0f;
  const bool has_first = HasFloat(s, packet_slot::kFirstRamp, &first);
  const bool has_second = HasFloat(s, packet_slot::kSecondRamp, &second);
  Vector4 from = turn->start, to = turn->target;
  s32 theta = 0;
  FUN_001876c8(&theta, &from, &to);
  f32 t = 0.0f, rate = 0.0f;
  if (PacketMoveRecord* move = has_first || has_second ? MoveRecord(s.agent) : nullptr) {
    s.agent->prototype.flags |= kAgentRamped;
    mover->speed = w;
    mover->turn_speed = w;
    move->ramp_amount = static_cast<f32>(theta) * kUnitsToRadians;
    t = ((((move->ramp_amount / w) - first * 0.5f) - second * 0.5f) + first) + second;
    if (!(t > 0.0f)) t = 0.0f;  // a NaN of a zero speed over a zero angle too
    rate = Abs(t) <= kZeroComponent ? static_cast<f32>(kTurnRampFallback) : 1.0f / t;
  } else {
    mover->turn_speed = w;
    DivideAngle(&theta, w);
    t = static_cast<f32>(theta) * kUnitsToRadians;
    rate = Abs(t) <= kZeroComponent ? static_cast<f32>(kLargeFloat) : 1.0f / t;
  }
  mover->duration = t;
  mover->rate = rate;
}

bool WithinTolerance(const Vector4& a, const Vector4& b) {
  return Abs(a.x - b.x) <= kZeroComponent && Abs(a.y - b.y) <= kZeroComponent &&
         Abs(a.z - b.z) <= kZeroComponent && Abs(a.w - b.w) <= kZeroComponent;
}

// Steps 12 to 15: the turn set-up; answers the start rotation.
Vector4 SetUpTurn(const Start& s, const PacketAim& aim, Mover* mover) {
  PacketTurnRecord* turn = TurnRecord(s.agent);
  const Vector4 start =
      s.pose == 255 ? InstanceRotation(AgentContext(s.agent)) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  if (turn == nullptr) {
    mover->flags |= kMoverTurnDone;  // no room for the turn: the agent keeps its rotation
    return start;
  }
  mover->flags &= ~kMoverTurnDone;
  turn->start = start;
  if ((s.mode & kPacketFacesMove) != 0) {
    FaceTheMove(s, turn);
  } else if (s.pose == 255) {
    ResolveTurnTarget(turn, s.r, aim);
  }
  if ((s.mode & kPacketTranslates) == 0 && s.kind == kPacketKindTimedTurn)
    TimeTheTurn(s, turn, mover);
  if (WithinTolerance(turn->start, turn->target)) mover->flags |= kMoverTurnDone;
  return turn->start;
}

// Step 16: the trajectory starts from the packet's start pose.
void StartTrajectory(const Start& s, const Vector4& rotation) {
  TrajectoryPose* c = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
  if (c == nullptr) return;
  if ((s.mode & kPacketRotates) != 0) {
    c->rotation = rotation;
    if (s.pose != 255) FUN_0018ded0(&rotation, &c->euler[0], &c->euler[1], &c->euler[2]);
  }
  if ((s.mode & kPacketTranslates) != 0) c->position = s.position;
}

// Step 6 and 7: the target; false when the packet was stopped.
bool Aim(const Start& s, u32 receiver, PacketAim* aim) {
  if (receiver != packet_target::kNone && s.r->wait_state == nullptr) {
    if (receiver == packet_target::kFocusObject) {
      aim->instance = AwakeFocus(&s.agent->prototype);
      return aim->instance != nullptr;
    }
    aim->instance = RunnerReceiver(s.r, receiver);
    return true;
  }
  u32 code = 0;
  if (PacketRawWord(s.p, packet_slot::kDesignator, &code) == 0) return true;
  return AimByDesignator(s, code, aim);
}

}  // namespace

s32 ExecuteControlPacket(BehaviourRunner* r, TimeClock* clock) {
  Agent* agent = RunnerAgent(r);
  Start s{r, agent, r->packet, GetPropsHolderFromInstanceNode(r->agent), r->packet->mode,
          0, {},    255};
  s.kind = (s.mode & kPacketMotionKindMask) >> kPacketMotionKindShift;
  u32 receiver = packet_target::kNone;
  PacketRawWord(s.p, packet_slot::kReceiver, &receiver);
  StampRunner(s, clock, receiver);
  s.position = InstancePosition(AgentContext(agent));
  agent->prototype.flags &= ~kAgentRamped;
  PacketAim aim{};
  if (!Aim(s, receiver, &aim)) {
    StopControlPacket(r);
    return 0;
  }
  if ((s.mode & kPacketTracks) != 0) agent->tracked_target = aim.instance;
  s32 pose = 255;
  GetIntFromByteIndexInScriptSupport1(s.p, packet_slot::kPose, s.holder, &pose);
  s.pose = static_cast<u8>(pose);
  r->pose = s.pose;
  // Without a Mover nothing can move or turn the agent: the motion step ends the packet.
  if (Mover* mover = agent->mover) {
    SetUpMove(s, aim, mover);
    Vector4 rotation = {};
    if ((s.mode & kPacketRotates) == 0) {
      mover->flags |= kMoverTurnDone;
    } else {
      rotation = SetUpTurn(s, aim, mover);
    }
    StartTrajectory(s, rotation);
  }
  f32 arrival = 0.0f;
  const bool has_arrival = HasFloat(s, packet_slot::kRandomWait, &arrival);
  r->arrival_distance = arrival;
  return has_arrival ? 1 : 0;
}
// The packet start of the neighbouring services' summary: the runner's stamps, the Mover's done
// bits, the move and turn records made on first use, the trajectory's start.
QR_RETAIL_PORT(0x0020CD10, ExecuteControlPacket);
