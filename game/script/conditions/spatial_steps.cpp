/*
 * Supplies the geometry behind the spatial script conditions: points and axes of instances,
 * optional targets, collision lines and visibility rays. Lookups return a Target whose found flag
 * has to be tested first, since an empty one carries a zero point. A visibility test runs in a
 * fixed order: InitQuery over a list the caller owns, SkipInQuery for the agent, then
 * VisibilityRay, which rewrites its offset; ResetQuery goes between two casts on one query. The
 * larger routines at global scope combine these steps into a float or a 0/1 word.
 */
#include "game/script/conditions/spatial_steps.h"

#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/script/key_path.h"
#include "game/script/script_objects.h"
#include "game/title/commands/collectible_commands.h"
#include "game/world/bounding_box.h"
#include "game/world/chunk_view.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

constexpr f32 kNoHit = 1e30f;   // float bits 0x7149F2CA
constexpr u32 kVisibilityQueryWord = 16;
constexpr u32 kVisibilityRoom = 128;
constexpr u32 kPeekBit = 1u << 9;          // bit 1 of the instance's flag byte +5
constexpr f32 kPeekRangeSquared = 625.0f;  // 25 units
constexpr f32 kCoverFactor = 1.8f;
constexpr f32 kWayLift = 0.5f;

}  // namespace

namespace spatial {

Vector4 Position(InstanceContext* instance) { return FUN_0019ab68(instance->place)->position; }

// Row 2 starts at word 8 of the matrix; row 3 would be the translation, not an axis. The row is
// returned as stored, without normalising, so any scale in the matrix reaches the callers.
Vector4 Axis(InstanceContext* instance, u32 row) {
  RotateAndTranslate(instance->place);
  const f32* m = &instance->place->matrix.m[4 * row];
  return Vector4{m[0], m[1], m[2], m[3]};
}

Vector4 Unit(const Vector4& v) {
  const f32 k = RSQRT_n32(&v, kDirectionEpsilon);
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}

Vector4 BoxCentre(InstanceContext* instance) {
  const BoundingBox* b = WorldBox(&instance->collision);
  return Vector4{(b->min.x + b->max.x) * 0.5f, (b->min.y + b->max.y) * 0.5f,
                 (b->min.z + b->max.z) * 0.5f, (b->min.w + b->max.w) * 0.5f};
}

Target Focus(Agent* agent) {
  const u32 flags = agent->prototype.flags;
  // The object bit decides before the point bit: when it is set but FocusObject returns null, the
  // answer is no target, and the focus point is not tried instead.
  if ((flags & kAgentFocusInstance) != 0) {
    InstanceContext* object = FocusObject(agent);
    if (object == nullptr) return Target{};
    return Target{true, Position(object), object};
  }
  if ((flags & kAgentFocusPosition) != 0)
    return Target{true, agent->prototype.focus.position, nullptr};
  return Target{};
}

Target FocusObjectTarget(Agent* agent) {
  InstanceContext* object = FocusObject(agent);
  return object != nullptr ? Target{true, Position(object), object} : Target{};
}

Target Ref1(Agent* agent) {
  InstanceContext* ref = AgentRef1(agent);
  return ref != nullptr ? Target{true, Position(ref), ref} : Target{};
}

InstanceContext* Player() { return ActivePlayerContext(); }

Target Camera() {
  InstanceContext* camera = CameraInstance();
  return camera != nullptr ? Target{true, Position(camera), camera} : Target{};
}

// Route node indices come from the agent's state and the script data: one at or past the route's
// node count names no node.
Target RouteNode(Agent* agent, bool previous) {
  const KeyPath* path = agent->key_path;
  if (path == nullptr || path->route == nullptr) return Target{};
  u32 index = path->route_position;
  // The index is unsigned, so stepping back from 0 would wrap and name no node. The range test
  // follows the step: with 4 nodes and position 4, the current node is none but the previous one
  // is node 3.
  if (previous && index != 0) index -= 1;
  if (index >= path->route->count) return Target{};
  const RoutePoint* point = GetRoutePoint(path->route, index);
  if (point == nullptr) return Target{};
  const Vector4& q = point->position;
  return Target{true, Vector4{q.x, q.y, q.z, 1.0f}, nullptr};
}

bool LineClear(Agent* agent, const Vector4& a, const Vector4& b) {
  Vector4 hit{};
  return GetCollisionCheck(AgentContext(agent)->chunk, &a, &b, kSightSurfaces, nullptr, &hit,
                           nullptr) == 0;
}

// A threshold of 0.5 passes as 1.0, a threshold of 3 as 6.
f32 Pass(const ScriptCondition* condition) { return 2.0f * condition->threshold; }

void InitQuery(PlacementQuery* query, u32* list, u32 room, u32 word) {
  query->results = GuestAddress(list);
  query->capacity = static_cast<u16>(room);
  // Stored before ResetQuery runs, because that only masks one bit out of this word and the query
  // on the caller's stack starts uninitialised.
  query->words_12[kQueryFlags] = kQueryRequireAll;  // the overflow bit clear
  query->words_12[kQueryRequired] = word;
  query->words_12[kQueryRejected] = 1;
  query->skipped[0] = query->skipped[1] = 0;
  ResetQuery(query);
}

void ResetQuery(PlacementQuery* query) {
  query->count = 0;
  query->distance = kNoHit;
  query->words_12[kQueryFlags] &= ~kQueryOverflowed;
  query->hit = nullptr;
}

s32 VisibilityRay(Agent* agent, PlacementQuery* query, const Vector4& from, Vector4* offset,
                  u32 kinds) {
  return LineOfSight(AgentContext(agent)->chunk, &from, offset, kSightSurfaces, query, kinds);
}

}  // namespace spatial

using namespace spatial;

f32 SightFromBeside(GameNode* node, bool side) {
  Agent* agent = AgentOf(node);
  InstanceContext* self = AgentContext(agent);
  InstanceContext* player = Player();
  if (player == nullptr || (self->flags & kPeekBit) == 0) return 0.0f;
  const Vector4 ca = BoxCentre(self), cp = BoxCentre(player);
  Vector4 d = Sub(cp, ca);
  // The negated less-than also turns away a NaN distance.
  if (!(gm::Dot3(d, d) < kPeekRangeSquared)) return 0.0f;
  const f32 extent = GetMaxCoordDistInBB(WorldBox(&self->collision));
  // Taken while d still spans the whole way to the player; the ray below shortens d to the hit.
  const Vector4 u = Unit(d);

  Query<kVisibilityRoom> q;
  InitQuery(&q.query, q.list, kVisibilityRoom, kVisibilityQueryWord);
  SkipInQuery(&q.query, self);
  const u32 kinds = qr::guest::SightKindMask();
  if (VisibilityRay(agent, &q.query, ca, &d, kinds) == 0) return 0.0f;
  const f32 cover = kCoverFactor * extent;
  // d now ends at the hit, so this asks whether the cover is close: with an extent of 2 the hit
  // must lie nearer than 3.6, compared as 12.96 squared.
  if (!(gm::Dot3(d, d) < cover * cover)) return 0.0f;

  // Horizontal and at right angles to u: for u = (0, 0, 1) and extent 2 it is (2, 0, 0), which
  // side true adds and side false subtracts.
  const Vector4 o{extent * u.z, 0.0f, extent * -u.x, 0.0f};
  const Vector4 origin = side ? Vector4{ca.x + o.x, ca.y + o.y, ca.z + o.z, ca.w}
                              : Vector4{ca.x - o.x, ca.y - o.y, ca.z - o.z, ca.w};
  // Clears the first ray's hit and nearest distance, which would otherwise carry over into the
  // second cast; the agent stays skipped.
  ResetQuery(&q.query);
  Vector4 peek = Sub(cp, origin);
  if (VisibilityRay(agent, &q.query, origin, &peek, kinds) == 0) return 1.0f;
  // The ray ends at the centre of the player's box, so the player may be what stops it, and that
  // counts as seen.
  return q.query.hit == player ? 1.0f : 0.0f;
}

u32 WayAlongAxesBlocked(GameNode* node, const Vector4* v) {
  Agent* agent = AgentOf(node);
  InstanceContext* self = AgentContext(agent);
  const Vector4 p = Position(self);
  const Vector4 a{p.x, p.y + kWayLift, p.z, p.w};
  const Vector4 x = Axis(self, 0), y = Axis(self, 1), z = Axis(self, 2);
  // Starts from the lifted point, so both ends keep the 0.5 lift; v = (0, 0, 2) reaches two
  // forward rows ahead of a.
  const Vector4 b{((a.x + v->x * x.x) + v->y * y.x) + v->z * z.x,
                  ((a.y + v->x * x.y) + v->y * y.y) + v->z * z.y,
                  ((a.z + v->x * x.z) + v->y * y.z) + v->z * z.z, a.w};
  Vector4 hit{};
  return GetCollisionCheck(self->chunk, &a, &b, kGroundSurfaces, nullptr, &hit, nullptr) != 0 ? 1u
                                                                                              : 0u;
}

// With no expected instance a static hit leaves the hit word 0, which equals it: the agent counts
// as seen through static collision (what the retail scripts were made against).
f32 SeenFrom(ScriptCondition* condition, GameNode* node, const Vector4* point,
             InstanceContext* expected) {
  Agent* agent = AgentOf(node);
  InstanceContext* self = AgentContext(agent);
  Vector4 d = Sub(BoxCentre(self), *point);
  Query<kVisibilityRoom> q;
  InitQuery(&q.query, q.list, kVisibilityRoom, kVisibilityQueryWord);
  // The ray ends inside the agent's own box, which would otherwise be able to stop it.
  SkipInQuery(&q.query, self);
  const s32 hit = VisibilityRay(agent, &q.query, *point, &d, qr::guest::VisibilityKindMask());
  if (hit != 0 && q.query.hit != expected) return 0.0f;
  return Pass(condition);
}

namespace {

// |P - C|^2 with C = P + A t, t = A . (target - P): the squared offset along the axis (the measure
// the retail scripts were tuned against, not the distance off the axis).
f32 AlongAxis(Agent* agent, u32 axis, const spatial::Target& target) {
  if (!target.found) return 0.0f;
  InstanceContext* self = AgentContext(agent);
  const Vector4 a = Axis(self, axis);
  const Vector4 p = Position(self);
  const f32 t = gm::Dot3(a, Sub(target.point, p));
  // With P at the origin, axis (0, 0, 1) and target (3, 0, 4), t is 4 and C is (0, 0, 4), so the
  // result is 16, not the 9 measured off the axis.
  const Vector4 c{p.x + a.x * t, p.y + a.y * t, p.z + a.z * t, p.w};
  return gm::DistanceSquared3(p, c);
}

}  // namespace

// The axes first, then the target, as the routines read them.
f32 FocusAlongAxis(GameNode* node, u32 axis) {
  Agent* agent = AgentOf(node);
  // Called only to bring the matrix up to date before Focus runs; AlongAxis reads the row again
  // for its value.
  Axis(AgentContext(agent), axis);
  return AlongAxis(agent, axis, Focus(agent));
}

f32 AgentRef1AlongAxis(GameNode* node, u32 axis) {
  Agent* agent = AgentOf(node);
  Axis(AgentContext(agent), axis);
  return AlongAxis(agent, axis, Ref1(agent));
}
