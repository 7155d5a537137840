// The title conditions of what happened to the agent's own object and where it stands on its key
// path: the touch windows (the last touch's kind within the record's argument, in seconds), the
// hit flags of its Agent record, the crate, hit-point and pay-gate values of its object records,
// the ride its character (or the active character) sits on, the current edge's flags and the flags
// of the current or previous point of its planned route. A missing record gives 0.
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/script/key_path.h"
#include "game/title/conditions/title_condition_reads.h"

using namespace title_conditions;

namespace {

// Object state record fields.
constexpr u32 kTouchKind = 0;
constexpr u32 kTouchTime = 4;
constexpr u32 kDamaging = 17;
constexpr u32 kStatus = 20;
// The Agent record's hit and state flags.
constexpr u32 kAgentFlags = 48;
// Node kinds of the crate, the hit-point object and the pay gate.
constexpr u32 kCrateNode = 13;
constexpr u32 kHitPointNode = 15;
constexpr u32 kPayGateNode = 18;
// Route point flags that 615 asks to be clear.
constexpr u32 kBusyPointFlags = 0x56u;

// Whether the last touch of the agent's main object lies within the argument's window (seconds).
bool Recent(const ScriptCondition* condition, GameNode* agent, const s32* now, u32* kind) {
  const u32 state = MainObjectState(agent);
  if (state == 0 || now == nullptr) return false;
  const s32 touched = static_cast<s32>(Word(state, kTouchTime));
  const f32 elapsed = qr::guest::TimeToTicks() * static_cast<f32>(*now - touched);
  *kind = Byte(state, kTouchKind);
  return elapsed <= ConditionArgument(condition);
}

f32 Touched(const ScriptCondition* condition, GameNode* agent, const s32* now, u32 a, u32 b) {
  u32 kind = 0;
  return Truth(Recent(condition, agent, now, &kind) && (kind == a || kind == b));
}
f32 TouchedAny(const ScriptCondition* condition, GameNode* agent, const s32* now, u32 lowest) {
  u32 kind = 0;
  return Truth(Recent(condition, agent, now, &kind) && kind >= lowest);
}

u32 AgentFlags(GameNode* agent) {
  return Word(reinterpret_cast<Agent*>(agent)->prototype.linked_record, kAgentFlags);
}
f32 AgentFlag(GameNode* agent, u32 mask) { return Truth((AgentFlags(agent) & mask) != 0); }

u32 KindState(GameNode* agent, u32 kind) {
  return Word(KindObject(Self(agent), kind), kObjectState);
}

// The ride of the agent's own character, 0 on foot or without a character.
u32 OwnRide(GameNode* agent) { return Word(CharacterAgentOf(Self(agent)), kCharacterRide); }
f32 OwnRideIs(GameNode* agent, u32 type) {
  const u32 ride = OwnRide(agent);
  return Truth(ride != 0 && RideType(ride) == type);
}
// The agent's character when its instance has one, else the active character.
f32 RideOfEitherIs(GameNode* agent, u32 type) {
  InstanceContext* self = Self(agent);
  const bool own = self != nullptr && GetGameNode_(&self->nodes, kCharacterNode) != nullptr;
  const u32 character = own ? CharacterAgentOf(self) : qr::guest::ActiveCharacterAgent();
  const u32 ride = Word(character, kCharacterRide);
  return Truth(ride != 0 && RideType(ride) == type);
}
f32 PlayerCrouchRide() {
  const u32 ride = Word(CharacterAgentOf(PlayerByReference()), kCharacterRide);
  return ride != 0 && RideType(ride) == 3 ? Number(Byte(ride, kRideCrouch)) : 0.0f;
}

KeyPath* PathOf(GameNode* agent) { return reinterpret_cast<Agent*>(agent)->key_path; }

// The current edge's flags (its u16 +4) tested against `mask`; a finished walk (flag bit 3) or no
// planned route gives 0 unless `any_walk`.
f32 EdgeFlag(GameNode* agent, u32 mask, bool any_walk = false) {
  const KeyPath* path = PathOf(agent);
  if (path == nullptr || path->route_link == nullptr) return 0.0f;
  if (!any_walk && (path->route == nullptr || (path->flags & kKeyPathWrapped) != 0)) return 0.0f;
  return Truth((path->route_link->value & mask) != 0);
}

// The point of the current route node (or of the node before it, node 0 its own); indices come
// from the agent's state: one at or past the route's node count names no point.
const RoutePoint* RoutePointOf(GameNode* agent, bool previous) {
  const KeyPath* path = PathOf(agent);
  if (path == nullptr || path->route == nullptr) return nullptr;
  u32 index = path->route_position;
  if (previous && index != 0) index -= 1;
  if (index >= path->route->count) return nullptr;
  return GetRoutePoint(path->route, index);
}
f32 PointFlag(GameNode* agent, u32 bit, bool previous = false) {
  const RoutePoint* point = RoutePointOf(agent, previous);
  return Truth(point != nullptr && ((point->point_flags >> bit) & 1u) != 0);
}
f32 PointFree(GameNode* agent) {
  const RoutePoint* point = RoutePointOf(agent, false);
  return Truth(point != nullptr && (point->point_flags & kBusyPointFlags) == 0);
}

}  // namespace

QR_TITLE_CONDITION_CLASS_TABLE(Cond520_AgentWasTouched, TouchedAny(condition, agent, now, 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond521_AgentWasSpun, Touched(condition, agent, now, 6, 10));
QR_TITLE_CONDITION_CLASS_TABLE(Cond522_AgentWasKneeDropped, Touched(condition, agent, now, 7, 11));
QR_TITLE_CONDITION_CLASS_TABLE(Cond523_AgentWasSlid, Touched(condition, agent, now, 8, 8));
QR_TITLE_CONDITION_CLASS_TABLE(Cond532_WillHitWall, Touched(condition, agent, now, 9, 9));
QR_TITLE_CONDITION_CLASS_TABLE(Cond533_WillRunOffCliff, Touched(condition, agent, now, 13, 14));
QR_TITLE_CONDITION_CLASS_TABLE(Cond534_AgentWasAttacked, TouchedAny(condition, agent, now, 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond535_AgentWasJumpedOn, Touched(condition, agent, now, 4, 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond536_AgentWasWalkedInto, Touched(condition, agent, now, 3, 3));
QR_TITLE_CONDITION_CLASS_TABLE(Cond537_AgentWasHeadbutted, Touched(condition, agent, now, 5, 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond531_WillHitLowWall, 0.0f);

QR_TITLE_CONDITION_CLASS_TABLE(Cond589_HitByPunch, AgentFlag(agent, 1u << 16));
QR_TITLE_CONDITION_CLASS_TABLE(Cond590_HitByBodySlam2, AgentFlag(agent, 1u << 18));
QR_TITLE_CONDITION_CLASS_TABLE(Cond591_HitBySpinHitbox, AgentFlag(agent, 1u << 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond592_HitByBodySlamHitbox, AgentFlag(agent, 1u << 24));
QR_TITLE_CONDITION_CLASS_TABLE(Cond610_HitByVandrelBolt, AgentFlag(agent, 1u << 7));
QR_TITLE_CONDITION_CLASS_TABLE(Cond588_ObjectContextFlag17, AgentFlag(agent, 1u << 17));
QR_TITLE_CONDITION_CLASS_TABLE(Cond611_ObjectContextFlag1, AgentFlag(agent, 1u << 1));
QR_TITLE_CONDITION_CLASS_TABLE(Cond625_ObjectContextFlag25, AgentFlag(agent, 1u << 25));
QR_TITLE_CONDITION_CLASS_TABLE(Cond626_ObjectContextFlag2, AgentFlag(agent, 1u << 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond636_ObjectContextFlag19, AgentFlag(agent, 1u << 19));
QR_TITLE_CONDITION_CLASS_TABLE(Cond638_ObjectContextFlags3or22, AgentFlag(agent, 0x400008u));

QR_TITLE_CONDITION_CLASS_TABLE(Cond518_AgentIsOnGround,
                               Bit(Byte(Word(MainObject(agent), kObjectInstance), 0), 3));
QR_TITLE_CONDITION_CLASS_TABLE(Cond569_AttachedContextFlag8,
                               Bit(Byte(MainObjectState(agent), kDamaging), 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond519_CrateHasRedMirlo,
                               Truth((Half(KindState(agent, kCrateNode), kStatus) & 0x3FCu) != 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond524_AgentHitPoints,
                               Number((Word(KindState(agent, kHitPointNode), kStatus) >> 6) &
                                      0xFFu));
QR_TITLE_CONDITION_CLASS_TABLE(Cond539_MirloNeededForPayGate,
                               Number(Word(KindState(agent, kPayGateNode), kStatus) & 0xFFFu));

QR_TITLE_CONDITION_CLASS_TABLE(Cond577_CharacterVehiclePointer, Truth(OwnRide(agent) != 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond593_CharacterHasVehicle, Truth(OwnRide(agent) != 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond595_VehicleTypeNot2, OwnRideIs(agent, 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond596_IsVehicleScuffglide, OwnRideIs(agent, 3));
QR_TITLE_CONDITION_CLASS_TABLE(Cond597_VehicleTypeNot4, OwnRideIs(agent, 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond598_IsVehicle3, RideOfEitherIs(agent, 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond594_IsVehicleTumblefray, RidesTumblefray(Self(agent)));
QR_TITLE_CONDITION_CLASS_TABLE(Cond627_PlayerVehicle1Value, RidesTumblefray(PlayerByReference()));
QR_TITLE_CONDITION_CLASS_TABLE(Cond620_PlayerSplineVehicleValue, PlayerCrouchRide());
QR_TITLE_CONDITION_CLASS_TABLE(Cond640_SecondCharacterVehicleValue,
                               Float(Word(qr::guest::ActiveCharacterAgent(), kCharacterRide),
                                     kRideHeight));

QR_TITLE_CONDITION_CLASS_TABLE(Cond547_EdgeNeedsJump, EdgeFlag(agent, 1u << 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond550_EdgeNeedsLongJump, EdgeFlag(agent, 1u << 3));
QR_TITLE_CONDITION_CLASS_TABLE(Cond551_EdgeNeedsHighJump, EdgeFlag(agent, 1u << 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond602_PathSegmentFlag0, EdgeFlag(agent, 1u << 8));
QR_TITLE_CONDITION_CLASS_TABLE(Cond548_EdgeNeedsFlying, EdgeFlag(agent, 1u << 5, true));

QR_TITLE_CONDITION_CLASS_TABLE(Cond583_SubPathPointFlag0, PointFlag(agent, 0));
QR_TITLE_CONDITION_CLASS_TABLE(Cond546_NodeIsAirborne, PointFlag(agent, 1));
QR_TITLE_CONDITION_CLASS_TABLE(Cond612_SubPathPointFlag2, PointFlag(agent, 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond614_SubPathPointFlag2b, PointFlag(agent, 2));
QR_TITLE_CONDITION_CLASS_TABLE(Cond600_SubPathPointFlag4, PointFlag(agent, 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond607_SubPathPointFlag4b, PointFlag(agent, 4));
QR_TITLE_CONDITION_CLASS_TABLE(Cond599_SubPathPointFlag5, PointFlag(agent, 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond606_SubPathPointFlag5b, PointFlag(agent, 5));
QR_TITLE_CONDITION_CLASS_TABLE(Cond601_SubPathPointFlag6, PointFlag(agent, 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond608_SubPathPointFlag6b, PointFlag(agent, 6));
QR_TITLE_CONDITION_CLASS_TABLE(Cond615_SubPathPointFlags56, PointFree(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond613_SubPathPreviousPointFlag2, PointFlag(agent, 2, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond604_SubPathPreviousPointFlag4, PointFlag(agent, 4, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond603_SubPathPreviousPointFlag5, PointFlag(agent, 5, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond605_SubPathPreviousPointFlag6, PointFlag(agent, 6, true));
