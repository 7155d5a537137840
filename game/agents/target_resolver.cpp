// The target resolver: a designator (instance and point selectors) and a space give, for the agent
// whose behaviour runs, a world point; an offset is added in the space's frame.
#include "game/agents/target_designator.h"

#include "game/agents/focus.h"
#include "game/agents/place_sync.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/agent_frames.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/route_graph.h"

namespace {

constexpr u32 kFocusObject = 251;
constexpr u32 kItself = 255;

namespace point_selector {
inline constexpr u32 kPlayer = 242;
inline constexpr u32 kArgument = 244;
inline constexpr u32 kFocusPosition = 246;
inline constexpr u32 kStoredA = 247;
inline constexpr u32 kStoredB = 248;
inline constexpr u32 kNothing = 249;
inline constexpr u32 kRoutePoint = 250;
inline constexpr u32 kFocusObject = 251;
inline constexpr u32 kStoredPoint = 252;
inline constexpr u32 kNextKey = 253;
inline constexpr u32 kCurrentKey = 254;
}  // namespace point_selector

// What a designator names: an instance, a point, or nothing.
struct Named {
  InstanceContext* instance = nullptr;
  bool has_point = false;
  Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
};

Named Instance(InstanceContext* instance) {
  Named n;
  n.instance = instance;
  return n;
}
Named Point(const Vector4& p) {
  Named n;
  n.has_point = true;
  n.point = p;
  return n;
}
// Keys and route points are x, y, z; their w is not a coordinate.
Named Key(const Vector4* key) {
  return key != nullptr ? Point(Vector4{key->x, key->y, key->z, 1.0f}) : Named{};
}

Vector4 PositionOf(InstanceContext* instance) {
  SyncPlacePosition(instance->place);
  return instance->place->position;
}

Matrix4x4 MatrixOf(ObjectPlace* place) {
  RotateAndTranslate(place);
  return place->matrix;
}

// The key path of the node's owner when it hangs from one, else its own.
KeyPath* KeysOf(Agent* agent) { return OwnerOrSelf(agent)->key_path; }

Named ByPointSelector(Agent* agent, BehaviourRunner* runner, u32 point) {
  namespace ps = point_selector;
  switch (point) {
    case ps::kPlayer: {
      const auto* reference = GuestPointer<const ReferenceRecord>(qr::guest::PlayerContextRef());
      return Instance(reference != nullptr ? static_cast<InstanceContext*>(reference->target)
                                           : nullptr);
    }
    case ps::kArgument: return Instance(runner->argument);
    case ps::kFocusPosition:
      return HasFocusPosition(agent) ? Point(agent->player_position) : Named{};
    case ps::kStoredA: return Instance(AgentRef2(agent, true));
    case ps::kStoredB: return Instance(AgentRef1(agent));
    case ps::kNothing:
    case kItself: return Named{};
    case ps::kRoutePoint: {
      const KeyPath* path = agent->key_path;
      if (path == nullptr || path->route == nullptr) return Named{};
      const RoutePoint* p = GetRoutePoint(path->route, path->route_position);
      return p != nullptr ? Key(&p->position) : Named{};
    }
    case ps::kFocusObject: return Instance(FocusObject(agent));
    case ps::kStoredPoint:
      return (agent->prototype.flags & kAgentFocusPosition) != 0
                 ? Point(agent->prototype.focus.position)
                 : Named{};
    case ps::kNextKey:
    case ps::kCurrentKey: {
      KeyPath* path = KeysOf(agent);
      if (path == nullptr) return Named{};
      if (point == ps::kNextKey) AdvanceKey(path);
      return Key(KeyAt(path, path->key));
    }
    default: {
      // Key numbers come from script data: KeyAt names nothing past the key count.
      const KeyPath* path = KeysOf(agent);
      return path != nullptr ? Key(KeyAt(path, point)) : Named{};
    }
  }
}

// A space's base point and the frame its offset is added in (none: the offset is not added).
struct Space {
  Vector4 base{0.0f, 0.0f, 0.0f, 1.0f};
  bool has_frame = false;
  Matrix4x4 frame;
};

void SetFrame(Space* s, const Matrix4x4& m) {
  s->has_frame = true;
  s->frame = m;
}

Space SpaceOf(u32 space, Agent* agent, InstanceContext* designated, bool offset_given) {
  Space s;
  InitIdentityMatrix(&s.frame);
  switch (space) {
    case 0: s.has_frame = true; break;
    case 1: {
      const CharacterPlacement* placement = agent->prototype.current_placement;
      if (placement == nullptr) break;
      s.base = placement->position;
      Rotate_(&s.frame, &placement->rotation);
      s.has_frame = true;
      break;
    }
    case 2: {
      InstanceContext* own = AgentContext(agent);
      s.base = PositionOf(own);
      SetFrame(&s, MatrixOf(own->place));
      break;
    }
    case 3:
      if (designated != nullptr) SetFrame(&s, MatrixOf(designated->place));
      break;
    case 4: {
      // The first offset given without a stored-space instance stores the designated one.
      if (agent->tracked_target == nullptr && offset_given) agent->tracked_target = designated;
      InstanceContext* stored = agent->tracked_target;
      if (stored == nullptr) break;
      s.base = PositionOf(stored);
      Matrix4x4 seen;
      InitIdentityMatrix(&seen);
      FUN_0022e2d0(AgentContext(agent), stored, &seen);
      SetFrame(&s, seen);
      break;
    }
    case 5: {
      InstanceContext* carrier =
          agent->rigid_body != nullptr ? agent->rigid_body->carrier : nullptr;
      if (carrier == nullptr) break;
      s.base = PositionOf(carrier);
      SetFrame(&s, MatrixOf(carrier->place));
      break;
    }
    case 7: {
      ObjectPlace* saved = agent->saved_place;
      if (saved == nullptr) break;
      SyncPlacePosition(saved);
      s.base = saved->position;
      SetFrame(&s, MatrixOf(saved));
      break;
    }
    default: break;  // 6 and the others: the origin, no offset
  }
  return s;
}

// ox R0 + oy R1 + oz R2 added to x, y, z.
void AddInFrame(Vector4* p, const Vector4& o, const Matrix4x4& m) {
  p->x += o.x * m.m[0] + o.y * m.m[4] + o.z * m.m[8];
  p->y += o.x * m.m[1] + o.y * m.m[5] + o.z * m.m[9];
  p->z += o.x * m.m[2] + o.y * m.m[6] + o.z * m.m[10];
}

}  // namespace

void DesignatedPosition(Vector4* out, u32 space, BehaviourRunner* runner, const Vector4* offset,
                        u32 point, u32 instance) {
  Agent* agent = RunnerAgent(runner);
  Named named;
  if (instance == kFocusObject) {
    named = Instance(FocusObject(agent));
  } else if (instance == kItself) {
    named = ByPointSelector(agent, runner, point);
  } else {
    InstanceContext* receiver = RunnerReceiver(runner, instance);
    if (receiver == nullptr) return;  // an empty receiver slot: the caller's point stands
    named = Instance(receiver);
  }
  const Space s = SpaceOf(space, agent, named.instance, offset != nullptr);
  Vector4 p = named.instance != nullptr ? PositionOf(named.instance)
              : named.has_point         ? named.point
                                        : s.base;
  if (offset != nullptr && s.has_frame) AddInFrame(&p, *offset, s.frame);
  *out = p;
}

QR_RETAIL_PORT(0x0022D9E8, DesignatedPosition);
