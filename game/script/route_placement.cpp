// PlaceNearRoutePoint: a position inside a route point's free circle (its radius less the
// agent's), so that agents aiming at one route point do not stack on one spot.
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/script/key_path.h"

namespace {

constexpr f32 kLiftPerUnit = 4.5f;

Vector4 Unit(f32 x, f32 y, f32 z) {
  const Vector4 v{x, y, z, 0.0f};
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{x * k, y * k, z * k, 0.0f};
}

Vector4 Towards(const Vector4& to, const Vector4& from) {
  return Unit(to.x - from.x, to.y - from.y, to.z - from.z);
}

// The agent's position (brought up from its matrix when stale) and its radius.
Vector4 AgentPosition(const Agent* agent) {
  const InstanceContext* context = agent->prototype.base.owner;
  if (context == nullptr || context->place == nullptr) return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return FUN_0019ab68(context->place)->position;
}
f32 AgentRadius(const Agent* agent) { return agent->radius; }

// The corner the route makes at p toward q and the agent.
Vector4 CornerPull(const Vector4& p, const Vector4& q, const Vector4& agent, f32 rc) {
  const Vector4 a = Towards(q, p);
  const Vector4 b = Towards(agent, p);
  const Vector4 c = Unit((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  return Vector4{p.x + rc * c.x, p.y + rc * c.y, p.z + rc * c.z, 1.0f};
}

void Spread(Vector4* t, f32 re) {
  const f32 x = GetRandFloat_(1.0f);
  const f32 z = GetRandFloat_(1.0f);
  const Vector4 s = Unit(x, 0.0f, z);
  t->x = t->x + re * s.x;
  t->y = t->y + re * s.y;
  t->z = t->z + re * s.z;
}

void Pull(Vector4* t, const Vector4& agent, f32 r, f32 d, f32 f, f32 h) {
  const Vector4 u = Towards(agent, *t);
  const f32 height = t->y;
  const f32 rd = r * d, rf = r * f;
  t->x = t->x + (rd * u.x - rf * u.z);
  t->z = t->z + (rd * u.z + rf * u.x);
  t->y = t->y + (kLiftPerUnit * h + rd * height);
}

// Back onto the circle's edge, along the three-dimensional direction, when outside it horizontally.
void Clamp(Vector4* t, const Vector4& p, f32 r) {
  const f32 dx = p.x - t->x, dz = p.z - t->z;
  if (!(r * r < dx * dx + dz * dz)) return;
  const Vector4 n = Towards(*t, p);
  *t = Vector4{p.x + r * n.x, p.y + r * n.y, p.z + r * n.z, 1.0f};
}

}  // namespace

void PlaceNearRoutePoint(const KeyPath* path, Vector4* out, const Agent* agent, s32 current, f32 c,
                         f32 d, f32 e, f32 f, f32 h) {
  if (path->route == nullptr) return;
  const u32 position = path->route_position;
  const u32 index = current != 0 ? position : (position == 0 ? 0 : position - 1);
  const RoutePoint* point = GetRoutePoint(path->route, index);
  if (point == nullptr) return;
  const Vector4 p{point->position.x, point->position.y, point->position.z, 1.0f};
  const f32 r = point->position.w - AgentRadius(agent);
  const Vector4 at = AgentPosition(agent);
  Vector4 t = p;
  bool moved = false;
  if (c != 0.0f && index != 0) {
    const RoutePoint* next = GetRoutePoint(path->route, index - 1);
    if (next != nullptr) {
      t = CornerPull(p, next->position, at, r * c);
      moved = true;
    }
  }
  if (e != 0.0f) {
    Spread(&t, r * e);
    moved = true;
  }
  if (d > 0.0f || f > 0.0f || h > 0.0f) {
    Pull(&t, at, r, d, f, h);
    moved = true;
  }
  if (moved) Clamp(&t, p, r);
  *out = Vector4{t.x, t.y, t.z, 1.0f};
}
