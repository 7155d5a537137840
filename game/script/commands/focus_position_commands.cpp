// The focus-position commands: a point computed for the agent (from its route, its perception
// stimulus, the player, a designator or a key point; then offset, noise, projection onto axes of a
// frame and a step straight ahead) stored as the focus point or the focus position, and the small
// commands that move, offset, clear or derive these points. They keep the focus model's rules
// (game/agents/focus.h). Where a source the command needs is missing (no player, no focus object
// for a key point, a point that does not resolve) nothing is stored.
#include "game/agents/focus.h"
#include "game/agents/key_points.h"
#include "game/agents/target_designator.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_placement.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/script/particle_helpers.h"
#include "game/script/tagged_value.h"

namespace {

constexpr f32 kUnitEps = 2.5e-9f;  // RSQRT: an inverse length of 0 at or below this square
// Either of these two designator codes makes Cmd60 take its point from the agent's key path
// through RouteSource; with other codes PlainSource picks the source. 250 passes true to
// PlaceNearRoutePoint, while 239 passes false and also makes StraightAhead test the route point
// before the current one.
constexpr u32 kRouteNode = 250;
constexpr u32 kRouteNodeBefore = 239;
// As the source byte of Cmd122 this means the agent itself, so no designator lookup is made.
constexpr u32 kOwnAgent = 240;
constexpr u32 kOffsetBit = 1u << 21;
constexpr u32 kNoiseBit = 1u << 22;
// Has an effect only when the agent has a current placement; otherwise Project falls back to the
// agent's own frame, and kBackToAgent is ignored with it.
constexpr u32 kSpawnFrame = 1u << 29;
constexpr u32 kBackToAgent = 1u << 31;

f32 F(ScriptCommand* c, u32 offset) { return Payload<f32>(c, offset); }
// w is 0 because this is a displacement, not a point.
Vector4 Offset(ScriptCommand* c, u32 at) {
  return Vector4{F(c, at), F(c, at + 4), F(c, at + 8), 0.0f};
}
Vector4 Here(Agent* agent) { return InstancePosition(AgentContext(agent)); }

// Null when there is no player, so callers test the result before they read a position or place
// from it.
InstanceContext* ActivePlayer() {
  return static_cast<InstanceContext*>(
      HolderTarget(reinterpret_cast<ReferenceRecord* const*>(&qr::guest::PlayerContextRef())));
}

// d scaled to unit length in x, y, z (RSQRT: zero for a zero vector), w kept.
Vector4 Unit(Vector4 d) {
  // For a zero vector k is 0 and the result has no direction, so a step of any length along it
  // adds nothing. Callers rely on this when two points coincide, instead of testing for it.
  const f32 k = RSQRT_n32(&d, kUnitEps);
  return Vector4{d.x * k, d.y * k, d.z * k, d.w};
}

// Stores under the store selector: 0 the focus point, 3 the focus position, else nothing.
void StoreBySelector(Agent* agent, const Vector4& p, u32 selector) {
  if (selector == 0) SetFocusPoint(agent, p);
  if (selector == 3) StoreFocusPosition(agent, p);
}

// Place matrix rows of the agent, brought up to date.
const Matrix4x4& AgentMatrix(Agent* agent) {
  // The matrix is read only after RotateAndTranslate. The reference points into the agent's place
  // and is not a copy.
  ObjectPlace* place = AgentContext(agent)->place;
  RotateAndTranslate(place);
  return place->matrix;
}

}  // namespace

QR_RETAIL_PORT(0x0023E7A0, ClearFocusPosition);

void Cmd110_ClearFocusPosition_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  ClearFocusPosition(AgentOf(runner));
}
QR_RETAIL_PORT(0x222688, Cmd110_ClearFocusPosition_Execute);
QR_COMMAND_CLASS_TABLE(Cmd110_ClearFocusPosition, Cmd110_ClearFocusPosition_Execute);

// Disturbs a point that is already stored and stores it again: target 0 is the focus point, target
// 3 the focus position. Without that point, or with another target, nothing changes. The work is
// done on a copy that goes back through the focus setters, so the flags stay under their rules.
void Cmd62_AddNoiseToFocusPosition_Execute(ScriptCommand* command, TimeClock*,
                                           BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 target = Payload<u32>(command, 12) & 7u;
  const f32 a = GetTaggedFloat(GuestPointer<TaggedValue>(GuestAddress(command) + 16),
                               PacketProperties(&agent->prototype.base));
  const u32 flags = agent->prototype.flags;
  if (target == 0 && (flags & kAgentFocusPosition) != 0) {
    Vector4 p = agent->prototype.focus.position;
    AddVectorNoise(&p, a, F(command, 24), F(command, 20), F(command, 28));
    SetFocusPoint(agent, p);
  } else if (target == 3 && HasFocusPosition(agent)) {
    Vector4 p = agent->player_position;
    AddVectorNoise(&p, a, F(command, 24), F(command, 20), F(command, 28));
    StoreFocusPosition(agent, p);
  }
}
QR_RETAIL_PORT(0x2144D8, Cmd62_AddNoiseToFocusPosition_Execute);
QR_COMMAND_CLASS_TABLE(Cmd62_AddNoiseToFocusPosition, Cmd62_AddNoiseToFocusPosition_Execute);

void Cmd125_OffsetFocusPosition_Execute(ScriptCommand* command, TimeClock*,
                                        BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // The coordinates are changed in place, so the position bit must be set first; a focus held as
  // an instance is left alone.
  if ((agent->prototype.flags & kAgentFocusPosition) == 0) return;
  Vector4& p = agent->prototype.focus.position;
  p.x = p.x + F(command, 16);
  p.y = p.y + F(command, 20);
  p.z = p.z + F(command, 24);
  // Written without SetFocusPoint, so the rule that the two focus bits are never both set is kept
  // here by hand.
  agent->prototype.flags &= ~kAgentFocusInstance;
}
QR_RETAIL_PORT(0x222318, Cmd125_OffsetFocusPosition_Execute);
QR_COMMAND_CLASS_TABLE(Cmd125_OffsetFocusPosition, Cmd125_OffsetFocusPosition_Execute);

// A point k to the side of the agent, at right angles to the line from the player to the agent.
void Cmd121_SetFocusPositionBesidePlayer_Execute(ScriptCommand* command, TimeClock*,
                                                 BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* player = ActivePlayer();
  if (player == nullptr) return;
  // Agent and player positions are compared in x and z only; the result keeps the agent's height.
  // If the two coincide horizontally, u is zero and the agent's own position is stored.
  const Vector4 a = Here(agent);
  const Vector4 q = InstancePosition(player);
  RotateAndTranslate(player->place);
  const f32* x = &player->place->matrix.m[0];
  const Vector4 u = Unit(Vector4{a.x - q.x, 0.0f, a.z - q.z, 0.0f});
  f32 k = F(command, 12);
  // The side is chosen by the player's first matrix row, so that a given sign of k keeps its sense
  // relative to the player's facing. With the player at the origin, row (1, 0, 0), the agent at
  // (-6, 0, 8) and k = 2, u is (-0.6, 0, 0.8), the dot product is -0.6, k becomes -2 and the point
  // is (-7.6, 0, 6.8).
  if ((x[0] * u.x + x[1] * u.y) + x[2] * u.z < 0.0f) k = -k;
  SetFocusPoint(agent, Vector4{a.x + u.z * k, a.y, a.z - u.x * k, 1.0f});
}
QR_RETAIL_PORT(0x214100, Cmd121_SetFocusPositionBesidePlayer_Execute);
QR_COMMAND_CLASS_TABLE(Cmd121_SetFocusPositionBesidePlayer,
                       Cmd121_SetFocusPositionBesidePlayer_Execute);

namespace {

InstanceContext* NamedInstance(Agent* node, u32 code) { return Designated(node, code); }
// Asks the node's own class table; a nonzero return means that `out` holds a point.
bool NamedPoint(Agent* node, u32 code, Vector4* out) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kDesignatedPoint, code, out) != 0;
}
// The current position of the instance the node names for `code`, else the point it names.
bool NamedPosition(Agent* node, u32 code, Vector4* out) {
  if (InstanceContext* instance = NamedInstance(node, code)) {
    *out = InstancePosition(instance);
    return true;
  }
  return NamedPoint(node, code, out);
}
// The destination code is interpreted by the agent's class table, not by the selector values of
// StoreBySelector.
void StorePointUnder(Agent* agent, u32 code, const Vector4* point) {
  CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kStorePoint, code, point);
}

}  // namespace

void Cmd122_SetFocusPositionToAgent_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 source = Payload<u8>(command, 14);
  // The byte at +14 chooses whose designators are used, and the byte at +12 is then resolved by
  // that node. The result is still stored on the running agent.
  Agent* from = source == kOwnAgent ? agent : ActiveObjectNode(Designated(agent, source));
  if (from == nullptr) return;
  InstanceContext* target = NamedInstance(from, Payload<u8>(command, 12));
  Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
  if (target != nullptr) {
    point = InstancePosition(target);
  } else if (!NamedPoint(from, Payload<u8>(command, 12), &point)) {
    return;
  }
  const u32 destination = Payload<u8>(command, 13);
  // Storing the instance itself is tried first; the point is the fallback when the method returns
  // 0. `target` is null here when the code resolved only to a point.
  if (CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kStoreInstance, destination,
                       target) == 0) {
    StorePointUnder(agent, destination, &point);
  }
}
QR_RETAIL_PORT(0x2111A8, Cmd122_SetFocusPositionToAgent_Execute);
QR_COMMAND_CLASS_TABLE(Cmd122_SetFocusPositionToAgent, Cmd122_SetFocusPositionToAgent_Execute);

void Cmd169_SetFocusPositionAlong_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // Bits 24 to 27 as a signed number: the left shift drops the top four bits and the arithmetic
  // right shift extends the sign. 0x02000000 gives 2, 0x0F000000 gives -1.
  const s32 mode = static_cast<s32>(Payload<u32>(command, 12) << 4) >> 28;
  Vector4 from{}, to{};
  if (!NamedPosition(agent, Payload<u8>(command, 13), &from)) {
    // Only mode 2 replaces a missing start point, using the agent's position. A missing end point
    // stops the command in every mode.
    if (mode != 2) return;
    from = Here(agent);
  }
  if (!NamedPosition(agent, Payload<u8>(command, 14), &to)) return;
  const Vector4 u = Unit(Vector4{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f});
  const f32 distance = F(command, 16);
  // The distance is not limited to the segment: from (0, 0, 0) towards (0, 0, 10), 4 gives (0, 0,
  // 4), 15 goes past the end and a negative value goes behind the start. If both ends coincide,
  // the start is stored.
  const Vector4 r{from.x + distance * u.x, from.y + distance * u.y, from.z + distance * u.z, 1.0f};
  StorePointUnder(agent, Payload<u8>(command, 12), &r);
}
QR_RETAIL_PORT(0x215460, Cmd169_SetFocusPositionAlong_Execute);
QR_COMMAND_CLASS_TABLE(Cmd169_SetFocusPositionAlong, Cmd169_SetFocusPositionAlong_Execute);

namespace {

// Without a focus point the callers work from the world origin, not from the agent.
Vector4 FocusPointOrOrigin(Agent* agent) {
  if ((agent->prototype.flags & kAgentFocusPosition) != 0) return agent->prototype.focus.position;
  return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

// With a distance: the point put `distance` from the agent horizontally, then moved sideways, up
// and back along the agent-to-point direction u.
void OffsetAtDistance(ScriptCommand* command, Agent* agent, u32 flags, Vector4* p) {
  const Vector4 a = Here(agent);
  // Example: agent at the origin, point (3, 5, 4) and distance 10 give u = (0.6, 0, 0.8) and the
  // point (6, 5, 8). A sideways value of 1 moves it to (5.2, 5, 8.6), and a back value of 2 then
  // to (4, 5, 7). A point straight above the agent gives a zero u, so x and z become the agent's.
  const Vector4 u = Unit(Vector4{p->x - a.x, 0.0f, p->z - a.z, 0.0f});
  const f32 distance = F(command, 36);
  p->x = a.x + distance * u.x;
  p->z = a.z + distance * u.z;
  p->w = 1.0f;
  if ((flags & 8u) != 0) {
    p->x = p->x - u.z * F(command, 24);
    p->z = p->z + u.x * F(command, 24);
  }
  if ((flags & 16u) != 0) p->y = p->y + F(command, 28);
  if ((flags & 32u) != 0) {
    p->x = p->x - u.x * F(command, 32);
    p->z = p->z - u.z * F(command, 32);
  }
}

}  // namespace

void Cmd204_SetFocusPositionOffset_Execute(ScriptCommand* command, TimeClock*,
                                           BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 flags = Payload<u32>(command, 40);
  Vector4 p = FocusPointOrOrigin(agent);
  // Bits 1, 2 and 4 replace coordinates before anything is added, so the distance and the offsets
  // below start from the replaced values.
  if ((flags & 1u) != 0) p.x = F(command, 12);
  if ((flags & 2u) != 0) p.y = F(command, 16);
  if ((flags & 4u) != 0) p.z = F(command, 20);
  // Bits 8, 16 and 32 have two readings: with a positive distance they move along the
  // agent-to-point direction, otherwise along the world axes.
  if (F(command, 36) > 0.0f) {
    OffsetAtDistance(command, agent, flags, &p);
  } else {
    if ((flags & 8u) != 0) p.x = p.x + F(command, 24);
    if ((flags & 16u) != 0) p.y = p.y + F(command, 28);
    if ((flags & 32u) != 0) p.z = p.z + F(command, 32);
  }
  SetFocusPoint(agent, p);
}
QR_RETAIL_PORT(0x215850, Cmd204_SetFocusPositionOffset_Execute);
QR_COMMAND_CLASS_TABLE(Cmd204_SetFocusPositionOffset, Cmd204_SetFocusPositionOffset_Execute);

void Cmd205_SetFocusPositionAtAngle_Execute(ScriptCommand* command, TimeClock*,
                                            BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const Vector4 q = FocusPointOrOrigin(agent);
  const Vector4 a = Here(agent);
  // Flattened to the horizontal plane, so the turn about the vertical axis leaves the height
  // alone.
  Vector4 u = Unit(Vector4{q.x - a.x, 0.0f, q.z - a.z, 0.0f});
  s32 units = 0;
  AngleFrom(&units, 1, F(command, 16));
  const Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
  TurnAboutAxis(&u, &up, &units, 1);
  const f32 distance = F(command, 12);
  // The step starts at the focus point, not at the agent, and the result goes to the focus
  // position; the focus point that was read stays as it was. With the agent at the origin, the
  // focus point at (0, 0, 10), angle 0 and distance 5, (0, 0, 15) is stored.
  StoreFocusPosition(agent, Vector4{q.x + distance * u.x, q.y + distance * u.y,
                                    q.z + distance * u.z, q.w});
}
QR_RETAIL_PORT(0x215C68, Cmd205_SetFocusPositionAtAngle_Execute);
QR_COMMAND_CLASS_TABLE(Cmd205_SetFocusPositionAtAngle, Cmd205_SetFocusPositionAtAngle_Execute);

namespace {

// Cmd60's word at +32 and what it decides.
struct FocusPositionBits {
  // Bits 0 to 7 and 16 to 19 are passed to DesignatedPosition, 8 to 15 are the designator, 21
  // turns on the offset, 22 the noise, 23 to 25 are the store selector, 26 to 28 the projection
  // axes, 29 selects the spawn frame and 31 the move back to the agent.
  u32 bits;
  u32 Designator() const { return (bits >> 8) & 0xFFu; }
  bool Route() const { return Designator() == kRouteNode || Designator() == kRouteNodeBefore; }
};

void RouteSource(ScriptCommand* command, Agent* agent, FocusPositionBits b, Vector4* p) {
  // Without a key path p keeps the origin set by the caller. The offset still applies and the
  // command goes on, since this source has no way to cancel it.
  if (agent->key_path != nullptr) {
    PlaceNearRoutePoint(agent->key_path, p, agent, b.Designator() == kRouteNode, F(command, 48),
                        F(command, 72), F(command, 52), F(command, 64), F(command, 68));
  }
  if ((b.bits & kOffsetBit) != 0) {
    p->x = p->x + F(command, 16);
    p->y = p->y + F(command, 20);
    p->z = p->z + F(command, 24);
  }
}

// The first source whose field is set; false when its instance is missing (nothing is stored).
bool PlainSource(ScriptCommand* command, BehaviourRunner* runner, FocusPositionBits b, Vector4* p) {
  Agent* agent = AgentOf(runner);
  if (F(command, 56) != 0.0f) {
    // Returns true with p untouched, so the later steps run on the caller's origin.
    if (agent->perception_set == 0) return true;
    const f32* stimulus = GuestPointer<const f32>(agent->perception_set + 112);
    const Vector4 a = Here(agent);
    const f32 s = F(command, 56);
    *p = Vector4{a.x + s * stimulus[0], a.y + s * stimulus[1], a.z + s * stimulus[2], 1.0f};
  } else if (F(command, 60) != 0.0f) {
    InstanceContext* player = ActivePlayer();
    if (player == nullptr) return false;
    const Vector4 a = Here(agent);
    const Vector4 q = InstancePosition(player);
    // Points from the player to the agent, so a positive value at +60 steps away from the player
    // and a negative one towards it.
    const Vector4 u = Unit(Vector4{a.x - q.x, a.y - q.y, a.z - q.z, 1.0f});
    const f32 s = F(command, 60);
    *p = Vector4{a.x + s * u.x, a.y + s * u.y, a.z + s * u.z, 1.0f};
  } else if (Payload<u8>(command, 76) == 0xFF) {
    const Vector4 offset = Offset(command, 16);
    DesignatedPosition(p, (b.bits >> 16) & 0xFu, runner,
                 (b.bits & kOffsetBit) != 0 ? &offset : nullptr, b.Designator(),
                 b.bits & 0xFFu);
  } else {
    const bool on_focus = (Payload<u32>(command, 36) & 1u) != 0;
    InstanceContext* x = on_focus ? FocusObject(agent) : AgentContext(agent);
    if (x == nullptr) return false;
    KeyPointPosition(x, Payload<u8>(command, 76), p, nullptr);
  }
  return true;
}

// P keeps only its components along the chosen axes of the frame (spawn record or the agent's
// place), measured from the frame's origin.
void Project(Agent* agent, FocusPositionBits b, Vector4* p) {
  Matrix4x4 spawn_rows;
  const Matrix4x4* rows;
  Vector4 origin;
  const CharacterPlacement* spawn = agent->prototype.current_placement;
  const bool from_spawn = (b.bits & kSpawnFrame) != 0 && spawn != nullptr;
  if (from_spawn) {
    // The rows are built in a local matrix that `rows` points to, so they are valid only inside
    // this function.
    Rotate_(&spawn_rows, &spawn->rotation);
    rows = &spawn_rows;
    origin = spawn->position;
  } else {
    rows = &AgentMatrix(agent);
    origin = Here(agent);
  }
  const Vector4 d{p->x - origin.x, p->y - origin.y, p->z - origin.z, 0.0f};
  Vector4 r = origin;
  for (u32 axis = 0; axis < 3; ++axis) {
    // Bits 26, 27 and 28 keep the first, second and third row. With world-aligned rows, origin (1,
    // 0, 1), point (4, 5, 6) and bits 26 and 28 set, the result is (4, 0, 6): the height falls to
    // that of the origin.
    if ((b.bits & (1u << (26 + axis))) == 0) continue;
    const f32* row = &rows->m[4 * axis];
    const f32 along = (d.x * row[0] + d.y * row[1]) + d.z * row[2];
    r.x = r.x + row[0] * along;
    r.y = r.y + row[1] * along;
    r.z = r.z + row[2] * along;
  }
  *p = r;
  // Carries the displacement from the spawn point over to the agent: spawn (10, 0, 0), point (12,
  // 0, 3) and agent (50, 0, 50) give (52, 0, 53).
  if (from_spawn && (b.bits & kBackToAgent) != 0) {
    const Vector4 a = Here(agent);
    *p = Vector4{p->x - origin.x + a.x, p->y - origin.y + a.y, p->z - origin.z + a.z, 1.0f};
  }
}

// The point moved to the same distance straight ahead of the agent; on a route the step is undone
// while the agent is outside half the current route point's radius, when the route-steps setting
// says so.
void StraightAhead(Agent* agent, FocusPositionBits b, Vector4* p) {
  const Vector4 kept = *p;
  const Vector4 o = Here(agent);
  const f32* z = &AgentMatrix(agent).m[8];
  Vector4 d{p->x - o.x, p->y - o.y, p->z - o.z, 0.0f};
  // The length includes the height difference. For an agent at the origin whose third row is (0,
  // 0, 1), the point (3, 0, 4) becomes (0, 0, 5).
  const f32 s = gm::Sqrt(gm::LengthSquared3(&d));
  *p = Vector4{o.x + s * z[0], o.y + s * z[1], o.z + s * z[2], 1.0f};
  KeyPath* path = agent->key_path;
  if (!b.Route() || path == nullptr || path->route == nullptr) return;
  u32 node = path->route_position;
  // The first route point has none before it, so index 0 stays and does not wrap.
  if (b.Designator() == kRouteNodeBefore && node != 0) node = node - 1;
  const RoutePoint* point = GetRoutePoint(path->route, node);
  if (point == nullptr) return;
  const f32 half = point->position.w * 0.5f;
  // Measured from the moved point, not from the agent, and in x and z only. With a w of 4 the
  // limit is 2, so a moved point 3 away is put back to `kept` if the setting is nonzero.
  const f32 dx = p->x - point->position.x, dz = p->z - point->position.z;
  if (half * half < dx * dx + dz * dz && Platform::System::RouteStepsReached() != 0) *p = kept;
}

}  // namespace

void Cmd60_SetFocusPosition_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const FocusPositionBits b{Payload<u32>(command, 32)};
  Vector4 p{0.0f, 0.0f, 0.0f, 1.0f};
  if (b.Route()) {
    RouteSource(command, agent, b, &p);
  } else {
    // A missing instance ends the command before anything is stored, so the earlier focus stays.
    if (!PlainSource(command, runner, b, &p)) return;
    if ((b.bits & kNoiseBit) != 0) AddVectorNoise(&p, F(command, 40), F(command, 44), 1.0f, 1.0f);
  }
  // The test is needed because Project with no axis bit would collapse the point onto the frame's
  // origin.
  if ((b.bits & (7u << 26)) != 0) Project(agent, b, &p);
  // Runs after the projection, so the distance it keeps is that of the projected point.
  if ((Payload<u32>(command, 36) & 2u) != 0) StraightAhead(agent, b, &p);
  StoreBySelector(agent, p, (b.bits >> 23) & 7u);
}
QR_RETAIL_PORT(0x213700, Cmd60_SetFocusPosition_Execute);
QR_COMMAND_CLASS_TABLE(Cmd60_SetFocusPosition, Cmd60_SetFocusPosition_Execute);
