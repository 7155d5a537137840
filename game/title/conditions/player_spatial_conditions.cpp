// The title conditions of where the player character is against the agent: facing and sight
// lines, heights, distances, speeds, the keys nearest the player, the line of fire of the last
// shooter, the camera's distance, and whether the agent can move or fall. The player comes by the
// game controller's slot or, for the squared distances, by the active character's reference; no
// player gives 0 (the squared distances 1e30). The cheap tests run before any collision query.
#include "game/agents/focus.h"
#include "game/agents/key_points.h"
#include "game/agents/mover.h"
#include "game/character/character_gun.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/platform/float.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/key_path.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/world/bounding_box.h"
#include "game/world/chunk_view.h"
#include "game/world/segment_cast.h"

using namespace title_conditions;
using spatial::Axis;
using spatial::Pass;
using spatial::Position;
using spatial::Sub;
using spatial::Unit;

namespace {

// Added to a position's height to get the point that is looked at or cast to.
constexpr f32 kAim = 0.5f;
// How far above the agent the fall probe starts.
constexpr f32 kFallLift = 2.0f;
constexpr f32 kFallMargin = 0.1f;
// The square of 40 units, compared with a squared distance so that no root is needed.
constexpr f32 kHarmRangeSquared = 1600.0f;
constexpr f32 kFireLine = 1000.0f;
// In seconds; turned into ticks before it is compared with the gun's mark.
constexpr f32 kShotWindow = 0.2f;
// Number of entries in the list that a visibility query gets to work with.
constexpr u32 kVisibilityRoom = 128;
constexpr u32 kVisibilityQueryWord = 16;
constexpr u32 kPeekBit = 1u << 9;  // bit 1 of the instance's flag byte +5
constexpr u32 kX = 0, kZ = 2;
// Byte offsets of two floats in the record at the character's kCharacterEyes, not heights.
constexpr u32 kStanding = 4, kCrouching = 12;
constexpr u32 kPose = 28;  // object state record: bit 0 crouching

Vector4 Lift(const Vector4& p, f32 dy) { return Vector4{p.x, p.y + dy, p.z, p.w}; }
Vector4 Aim(const Vector4& p) { return Lift(p, kAim); }
f32 Length(const Vector4& v) { return gm::Sqrt(gm::Dot3(v, v)); }
Agent* AgentOf(GameNode* node) { return reinterpret_cast<Agent*>(node); }
// The callers below use the result without a null test, so the node must be an agent that has its
// instance.
InstanceContext* Me(GameNode* node) { return AgentContext(AgentOf(node)); }

// The player's eye height: crouching or standing by its object state record, or always standing.
f32 EyeHeight(InstanceContext* player, bool by_pose) {
  const u32 character = CharacterAgentOf(player);
  const u32 eyes = Word(character, kCharacterEyes);
  // With `by_pose` false the state record is not read and the standing height is used.
  const bool crouching = by_pose && (Byte(Word(character, kCharacterState), kPose) & 1u) != 0;
  return Float(eyes, crouching ? kCrouching : kStanding);
}

// `axis` of `from`'s instance against the unit direction from `a` to `b`.
f32 Facing(InstanceContext* instance, u32 axis, const Vector4& a, const Vector4& b) {
  return gm::Dot3(Axis(instance, axis), Unit(Sub(b, a)));
}

// Key point `key` of `instance` facing `to`: the cosine, 0 when there is no pose.
f32 HeadFacing(InstanceContext* instance, u32 key, const Vector4& to) {
  // GetKeyPointPose fills `h` with the point and `d` with its direction; neither is used unless it
  // succeeds.
  Vector4 h{}, d{};
  if (!GetKeyPointPose(instance, key, &h, &d)) return 0.0f;
  return gm::Dot3(d, Unit(Sub(to, h)));
}

// `player_axis` picks whose axis is measured and from whose position; the other one is the target.
f32 FacingPlayer(GameNode* node, u32 axis, bool player_axis) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  const Vector4 m = Position(Me(node)), p = Position(player);
  // Only the target end is raised by kAim. For two instances level with each other and 2 units
  // apart, a viewer with a unit forward axis squarely on the target gets 2 / sqrt(4.25), about
  // 0.97, not 1.
  return player_axis ? Facing(player, axis, p, Aim(m)) : Facing(Me(node), axis, m, Aim(p));
}

// Positive when the agent is higher: agent at 7 and player at 4 give 3.
f32 HeightAbovePlayer(GameNode* node) {
  InstanceContext* player = PlayerBySlot();
  return player != nullptr ? Position(Me(node)).y - Position(player).y : 0.0f;
}

// The agent's key point toward the player's aim point, or the player's toward the agent's.
f32 HeadLooking(const ScriptCondition* c, GameNode* node, bool player_looks) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  // The parameter names a key point on whichever instance does the looking.
  const u32 key = ConditionParameterByte(c);
  return player_looks ? HeadFacing(player, key, Aim(Position(Me(node))))
                      : HeadFacing(Me(node), key, Aim(Position(player)));
}

f32 ClearLineToPlayer(GameNode* node) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  // Both ends are raised by kAim, and facing plays no part.
  return Truth(spatial::LineClear(AgentOf(node), Aim(Position(Me(node))), Aim(Position(player))));
}

// The sight test of 543 and 544: `viewer`'s forward axis toward the other, then the line between
// the two aim points.
f32 SeesOther(ScriptCondition* c, GameNode* node, bool player_looks) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  const Vector4 m = Position(Me(node)), p = Position(player);
  // Swapping viewer and end points here lets one body serve both directions.
  InstanceContext* viewer = player_looks ? player : Me(node);
  const Vector4 from = player_looks ? p : m, to = player_looks ? m : p;
  // Strictly greater, so a cosine equal to the threshold fails. Written as a negated test, it also
  // turns a NaN away. The facing uses the bare positions; the line below uses the raised ones.
  if (!(Facing(viewer, kZ, from, to) > c->threshold)) return 0.0f;
  return spatial::LineClear(AgentOf(node), Aim(from), Aim(to)) ? Pass(c) : 0.0f;
}

// The key-point sight tests of 554 and 556.
f32 HeadSees(ScriptCondition* c, GameNode* node, bool player_looks) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  Vector4 h{}, d{};
  if (!GetKeyPointPose(player_looks ? player : Me(node), ConditionParameterByte(c), &h, &d))
    return 0.0f;
  // The player's eye height is used in both directions: by pose when raising the agent's position,
  // standing when raising the player's own.
  const Vector4 q = player_looks ? Lift(Position(Me(node)), EyeHeight(player, true))
                                 : Lift(Position(player), EyeHeight(player, false));
  if (!(gm::Dot3(d, Unit(Sub(q, h))) > c->threshold)) return 0.0f;
  // The line starts at the key point itself, not at the instance's position.
  return spatial::LineClear(AgentOf(node), h, q) ? Pass(c) : 0.0f;
}

// A visibility ray from `from` along `offset`: clear when it hits nothing or the player first.
bool RayReachesPlayer(GameNode* node, const Vector4& from, Vector4 offset, u32 kinds,
                      InstanceContext* player) {
  spatial::Query<kVisibilityRoom> q;
  spatial::InitQuery(&q.query, q.list, kVisibilityRoom, kVisibilityQueryWord);
  // The ray starts at or inside the agent, which would otherwise be able to block its own view.
  SkipInQuery(&q.query, Me(node));
  // Zero means that nothing was hit, which counts as a clear view; otherwise the instance hit has
  // to be the player.
  if (spatial::VisibilityRay(AgentOf(node), &q.query, from, &offset, kinds) == 0) return true;
  return q.query.hit == player;
}

// Narrows down in steps: the key point's pose, the player within 40 units of that point, the
// point's direction toward the player's eyes, and last the ray.
f32 AmIHarmful(ScriptCondition* c, GameNode* node) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  Vector4 h{}, d{};
  if (!GetKeyPointPose(Me(node), ConditionParameterByte(c), &h, &d)) return 0.0f;
  const Vector4 p = Position(player);
  // Measured from the key point to the player's position, not to the eyes; at exactly 40 units the
  // test fails.
  if (!(gm::DistanceSquared3(h, p) < kHarmRangeSquared)) return 0.0f;
  const Vector4 q = Lift(p, EyeHeight(player, true));
  if (!(gm::Dot3(d, Unit(Sub(q, h))) > c->threshold)) return 0.0f;
  return RayReachesPlayer(node, h, Sub(q, h), kSolidNodeKinds, player) ? Pass(c) : 0.0f;
}

// Runs from box centre to box centre with no facing or range test, and takes its node kinds from
// the guest's mask instead of kSolidNodeKinds.
f32 PlayerVisible(ScriptCondition* c, GameNode* node) {
  InstanceContext* player = PlayerBySlot();
  if (player == nullptr) return 0.0f;
  const Vector4 mine = spatial::BoxCentre(Me(node));
  const Vector4 offset = Sub(spatial::BoxCentre(player), mine);
  return RayReachesPlayer(node, mine, offset, qr::guest::VisibilityKindMask(), player) ? Pass(c)
                                                                                       : 0.0f;
}

f32 MeToPlayer(GameNode* node) {
  InstanceContext* player = PlayerByReference();
  // A player in another chunk counts as nothing to measure, however near the coordinates may look.
  if (player == nullptr || player->chunk != Me(node)->chunk) return spatial::kNothingToMeasure;
  return gm::DistanceSquared3(Position(Me(node)), Position(player));
}

// The focus read after the player, so that no player leaves a removed focus object in place.
f32 FocusToPlayer(GameNode* node) {
  InstanceContext* player = PlayerByReference();
  if (player == nullptr) return spatial::kNothingToMeasure;
  const spatial::Target f = spatial::Focus(AgentOf(node));
  if (!f.found) return spatial::kNothingToMeasure;
  return gm::DistanceSquared3(f.point, Position(player));
}

f32 FocusPointToPlayer(GameNode* node) {
  InstanceContext* player = PlayerByReference();
  const Agent* agent = AgentOf(node);
  // The stored focus position is used only while its flag is set. It is read straight from the
  // agent, without the lookup that FocusToPlayer does.
  if (player == nullptr || (agent->prototype.flags & kAgentFocusPosition) == 0) {
    return spatial::kNothingToMeasure;
  }
  return gm::DistanceSquared3(agent->prototype.focus.position, Position(player));
}

// Subtracts speeds, not velocities: agent at 5 and player at 3 give 2, and equal speeds in
// opposite directions give 0. Negative when the player is faster.
f32 SpeedDifference(GameNode* node) {
  const u32 character = CharacterAgentOf(PlayerBySlot());
  // The mover is tested here because GetMoverVelocity below works on it.
  if (character == 0 || AgentOf(node)->mover == nullptr) return 0.0f;
  const Vector4 vp = CharacterVelocity(character);
  Vector4 vm{};
  GetMoverVelocity(node, &vm);
  return Length(vm) - Length(vp);
}

// The current key is read only below the key count; 255 (none) names no key.
f32 OtherKeyNearer(GameNode* node) {
  InstanceContext* player = PlayerBySlot();
  const KeyPath* path = AgentOf(node)->key_path;
  if (player == nullptr || path == nullptr || path->key >= path->key_count) return 0.0f;
  const Vector4* current = KeyAt(path, path->key);
  if (current == nullptr) return 0.0f;
  const Vector4 p = Position(player);
  const f32 d0 = gm::DistanceSquared3(*current, p);
  for (u32 k = 0; k < path->key_count; ++k) {
    const Vector4* key = KeyAt(path, k);
    // Skips the current key by address, along with indices that have no key.
    if (key == nullptr || key == current) continue;
    if (gm::DistanceSquared3(*key, p) < d0) return 1.0f;
  }
  return 0.0f;
}

f32 InLineOfFire(GameNode* node) {
  InstanceContext* shooter = Target(qr::guest::ShooterReference());
  const u32 gun = Word(CharacterAgentOf(shooter), kCharacterGun);
  // Also covers a missing shooter, whose gun reads as 0, so `shooter` can be used freely below.
  if (gun == 0) return 0.0f;
  // The shot must be recent: 0.2 seconds, converted to whole ticks.
  if (!WithinTicksOfMark(gun, FloatToInt(qr::guest::TicksToTime() * kShotWindow))) return 0.0f;
  const Vector4 c = Position(shooter), f = Axis(shooter, kZ);
  const Vector4 m = Position(Me(node));
  // Only an agent in front of the shooter goes on; this test uses the full 3D direction, while the
  // distance below is flat.
  if (!(gm::Dot3(f, Unit(Sub(m, c))) > 0.0f)) return 0.0f;
  // The line and the agent's point are both flattened to y 0, so a difference in height does not
  // take the agent out of the line of fire.
  const Vector4 line[2] = {Vector4{c.x, 0.0f, c.z, 0.0f},
                           Vector4{c.x + kFireLine * f.x, 0.0f, c.z + kFireLine * f.z, 0.0f}};
  const f32 d2 = PointLineDistanceSquared(line, Vector4{m.x, 0.0f, m.z, 0.0f});
  // The agent's own box sets the allowed width. With r = 2 the limit is 4, so a squared distance
  // of 3 passes and 4 does not.
  const f32 r = GetMaxCoordDistInBB(WorldBox(&Me(node)->collision));
  return Truth(d2 < r * r);
}

f32 Way(ScriptCondition* c, GameNode* node, f32 x, f32 z, bool pass_when_blocked) {
  // A step along the agent's axes. The callers fill x or z with plus or minus the threshold, so
  // the threshold is also the distance probed.
  const Vector4 v{x, 0.0f, z, 1.0f};
  const bool blocked = WayAlongAxesBlocked(node, &v) != 0;
  return blocked == pass_when_blocked ? Pass(c) : 0.0f;
}

f32 CanFall(ScriptCondition* c, GameNode* node) {
  InstanceContext* me = Me(node);
  const Vector4 m = Position(me);
  const f32 t = c->threshold;
  // Starting above the agent keeps the probe from beginning level with, or just under, the floor
  // it stands on.
  const Vector4 from = Lift(m, kFallLift);
  // The lift cancels out, so the probe ends `t` below the agent's position: at height 10 with t =
  // 3 it runs from 12 down to 7.
  const Vector4 to{m.x + 0.0f, (m.y + kFallLift) - (t + kFallLift), m.z + 0.0f, 1.0f};
  Vector4 hit{};
  // Ground found along the way means no fall of that depth, hence 0.
  if (GetCollisionCheck(me->chunk, &from, &to, spatial::kGroundSurfaces, nullptr, &hit, nullptr) !=
      0) {
    return 0.0f;
  }
  // Larger than the threshold for each t above -0.1: t = 3 gives 6.1, and t = 0 still gives 0.1
  // thanks to the margin.
  return 2.0f * t + kFallMargin;
}

f32 CameraAhead(GameNode* node) {
  InstanceContext* camera = CameraInstance();
  if (camera == nullptr || (Me(node)->flags & kPeekBit) != 0) return 0.0f;
  const Vector4 c = Position(camera), f = Axis(camera, kZ);
  // The difference is not normalised, so this is a distance along the camera's forward axis. It is
  // positive when the agent is behind the camera: a camera at z 10 looking along +z gives 6 for an
  // agent at z 4 and -5 for one at z 15.
  return gm::Dot3(f, Sub(c, Position(Me(node))));
}

}  // namespace

QR_TITLE_CONDITION_CLASS_TABLE(Cond540_MeFacingPlayer, FacingPlayer(agent, kZ, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond541_PlayerFacingMe, FacingPlayer(agent, kZ, true));
// Uses the player's x axis, so the sign tells on which side of the player the agent is and 0 means
// straight ahead or behind.
QR_TITLE_CONDITION_CLASS_TABLE(Cond618_PlayerSideOffset, FacingPlayer(agent, kX, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond552_HeightAbovePlayer, HeightAbovePlayer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond553_HeadLookingAtPlayer, HeadLooking(condition, agent, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond555_PlayerHeadLookingAtMe, HeadLooking(condition, agent, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond542_ClearLineOfSightToPlayer, ClearLineToPlayer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond543_CanSeePlayer, SeesOther(condition, agent, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond544_PlayerCanSeeMe, SeesOther(condition, agent, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond554_HeadCanSeePlayer, HeadSees(condition, agent, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond556_PlayerHeadCanSeeMe, HeadSees(condition, agent, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond568_AmIHarmful, AmIHarmful(condition, agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond582_PlayerVisible, PlayerVisible(condition, agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond584_PlayerVisible2, SightFromBeside(agent, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond585_PlayerVisible3, SightFromBeside(agent, true));

QR_TITLE_CONDITION_CLASS_TABLE(Cond517_MeToPlayerSqrDist, MeToPlayer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond538_PlayerToMyFocusSqrDist, FocusToPlayer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond616_FocusPositionToPlayerDistanceSquared,
                               FocusPointToPlayer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond609_PlayerVectorLengthDifference, SpeedDifference(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond619_PlayerNearCurrentKey, OtherKeyNearer(agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond581_GlobalInstanceOp581, InLineOfFire(agent));

// Of this group, 525 and 526 probe along z and 527 and 528 along x, with the sign of the threshold
// choosing the direction.
QR_TITLE_CONDITION_CLASS_TABLE(Cond525_CanMoveForwards,
                               Way(condition, agent, 0.0f, condition->threshold, false));
QR_TITLE_CONDITION_CLASS_TABLE(Cond526_CanMoveBackwards,
                               Way(condition, agent, 0.0f, -condition->threshold, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond527_CanStrafeLeft,
                               Way(condition, agent, -condition->threshold, 0.0f, true));
QR_TITLE_CONDITION_CLASS_TABLE(Cond528_CanStrafeRight,
                               Way(condition, agent, condition->threshold, 0.0f, true));
// The threshold is the depth of the drop to test for, not only the value to compare with.
QR_TITLE_CONDITION_CLASS_TABLE(Cond530_CanFall, CanFall(condition, agent));
QR_TITLE_CONDITION_CLASS_TABLE(Cond635_CameraForwardDistance, CameraAhead(agent));
