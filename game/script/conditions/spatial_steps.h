// The steps the engine's spatial conditions share (and the title's player-relative ones reuse):
// where the agent, its focus, agent reference 1 and the player are; the eye lift; the unit
// direction; the sight line through the static collision of the agent's chunk and the visibility
// ray that also stops at placed instances; the pass value; and five routines of their own
// (SightFromBeside, WayAlongAxesBlocked, SeenFrom, FocusAlongAxis, AgentRef1AlongAxis). A removed
// focus object or reference is dropped as it is read (game/agents/focus.h). The cheap tests come
// before any collision query. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_node.h"
#include "game/world/placement_query.h"

struct ScriptCondition;

namespace spatial {

inline constexpr f32 kEyeLift = 0.8f;
inline constexpr f32 kDirectionEpsilon = 2.4999998e-9f;
inline constexpr f32 kNothingToMeasure = 1e30f;
inline constexpr u32 kSightSurfaces = 128;  // sight lines and visibility rays
inline constexpr u32 kGroundSurfaces = 64;  // ground probes and the way along the axes
// The velocities of a physics body (the dynamic body of an agent's ObjectRigidBody).
inline constexpr u32 kBodyAngularVelocity = 320;
inline constexpr u32 kBodyLinearVelocity = 336;

inline Agent* AgentOf(GameNode* node) { return reinterpret_cast<Agent*>(node); }
inline Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w};
}
// The point raised by the eye lift.
inline Vector4 Eye(const Vector4& p) { return Vector4{p.x, p.y + kEyeLift, p.z, p.w}; }

// The instance's current position (the translation copied in first when it is newer).
Vector4 Position(InstanceContext* instance);
// Row `row` (0 X, 1 Y, 2 Z forward) of the instance's world matrix, brought up to date first.
Vector4 Axis(InstanceContext* instance, u32 row);
// v scaled to unit length; the zero vector when |v|^2 is not above the epsilon.
Vector4 Unit(const Vector4& v);
// The centre of the instance's world box, per axis (min + max) x 0.5.
Vector4 BoxCentre(InstanceContext* instance);

// A focus, reference or player: whether there is one, its point and its instance (null for a
// focus point).
struct Target {
  bool found;
  Vector4 point;
  InstanceContext* instance;
};
// The focus: the focus object's position or the focus point (a removed focus object dropped).
Target Focus(Agent* agent);
// The focus object alone (a focus point is no focus).
Target FocusObjectTarget(Agent* agent);
// Agent reference 1 (a removed one dropped).
Target Ref1(Agent* agent);
// The active player's instance, null for none.
InstanceContext* Player();
// The active camera instance, as a target (none without one).
Target Camera();
// The current node of the agent's planned route as (x, y, z, 1); none without a key path, a route,
// a node index inside the route or its point. `previous` takes the node before it (node 0 its own).
Target RouteNode(Agent* agent, bool previous = false);

// Whether the sight line from a to b crosses no static collision of the agent's chunk.
bool LineClear(Agent* agent, const Vector4& a, const Vector4& b);
// The pass value: twice the condition's threshold.
f32 Pass(const ScriptCondition* condition);

// A query on the caller's stack with room for `Room` instances.
template <u32 Room>
struct Query {
  PlacementQuery query;
  u32 list[Room];
};
// Sets a query up for a cast: empty, nearest hit 1e30, flags 2, the given query word +16 and 1,
// nothing skipped or hit.
void InitQuery(PlacementQuery* query, u32* list, u32 room, u32 word);
// The same query made ready for another cast: the skipped instances stay.
void ResetQuery(PlacementQuery* query);
// A visibility ray from `from` along `offset` (shortened to the hit) through the agent's chunk,
// instances of `kinds` and the static collision stopping it, the agent and its holder skipped.
s32 VisibilityRay(Agent* agent, PlacementQuery* query, const Vector4& from, Vector4* offset,
                  u32 kinds);

}  // namespace spatial

// Can the agent peek at the player from beside its cover (side true from the +side, false from
// the other): 1.0 or 0.0.
f32 SightFromBeside(GameNode* agent, bool side);
// 1 when the way from 0.5 above the agent along `offset` in its own axes meets static collision,
// else 0.
u32 WayAlongAxesBlocked(GameNode* agent, const Vector4* offset);
// The condition's pass value when the agent's box centre is visible from `point` (only
// `expected`, or the static world when it is null, may be hit first), else 0.0.
f32 SeenFrom(ScriptCondition* condition, GameNode* agent, const Vector4* point,
             InstanceContext* expected);
// |P - C|^2, C the point of the agent's axis `axis` (0 X, 1 Y, 2 Z) nearest the focus (or agent
// reference 1): the squared offset along the axis; 0.0 without a target.
f32 FocusAlongAxis(GameNode* agent, u32 axis);
f32 AgentRef1AlongAxis(GameNode* agent, u32 axis);
