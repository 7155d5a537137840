// The collider-motion, launch and impulse commands: collider motion switched on and off, launches
// toward a designated point on a ballistic path (by flight time or peak height) or with a given
// velocity, impulses on a designated instance, the focus's magnet pull and the radial push of the
// bodies near the agent. The mover's previous velocity always receives the current one before a
// velocity replaces it. Floats from script data never make a non-finite velocity or impulse: a
// component that is not finite becomes 0.
#include "game/agents/agent_body.h"
#include "game/agents/focus.h"
#include "game/agents/steering.h"
#include "game/agents/target_designator.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/commands/body_commands.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/world/placement_query.h"

namespace {

// The commands read flag bits from their payload, build a vector, either turned from the agent's
// axes or computed as a ballistic velocity, and pass it to the mover, the rigid body or the
// dynamic body. Cmd72 and Cmd193 share LaunchTarget and the two ballistic solvers but number their
// flag bits differently. Cmd70, Cmd72 and Cmd131 also change the body's flags_f and flags_g, which
// Cmd71 partly undoes through ClearColliderMotionBits. Cmd76, Cmd131 and Cmd168 push at a point
// instead of replacing a velocity. A command that finds no body or target to act on ends quietly.
constexpr u32 kPhysicsBodyNodeClass = 5;
constexpr u32 kRouteCodeA = 250;
constexpr u32 kRouteCodeB = 239;
constexpr u32 kOwnerLaunchCleared = 1u << 6;  // owner node flags bit 6
constexpr u32 kContextHeld = 1u << 6;
constexpr f32 kNear = 5e-5f;
// About the square of 5e-5, since it is used beside a squared length.
constexpr f32 kUnitEps = 2.4999998e-9f;
// Both the size of Cmd168's result list and the limit on how many entries it reads back.
constexpr u32 kBoxQueryRoom = 64;
constexpr u32 kBoxKindMask = 32;

// The offset is in bytes from the start of the body. The launches read offset 164 this way and
// pass it to the solvers as g.
f32& BodyFloat(ObjectRigidBody* body, u32 offset) {
  return *GuestPointer<f32>(GuestAddress(body) + offset);
}
// `bit` is a bit number from 0 to 31, not a mask.
bool Set(u32 word, u32 bit) { return (word & (1u << bit)) != 0; }
void SetBit(u32* word, u32 bit, bool on) {
  *word = on ? (*word | (1u << bit)) : (*word & ~(1u << bit));
}
// Infinity minus infinity and NaN minus NaN are both NaN, which never equals 0, so both become 0,
// while 3 - 3 is 0 and keeps 3. The test depends on IEEE arithmetic and would not survive
// fast-math options.
f32 Finite(f32 v) { return v - v == 0.0f ? v : 0.0f; }
Vector4 FiniteVector(const Vector4& v) {
  return Vector4{Finite(v.x), Finite(v.y), Finite(v.z), Finite(v.w)};
}

// The mover takes V: its previous velocity (+48) becomes its current one (+32), which becomes V.
void MoverTakes(Agent* agent, const Vector4& v) {
  // An agent without a mover is accepted, so callers need no check of their own.
  if (agent->mover == nullptr) return;
  auto* velocity = GuestPointer<Vector4>(GuestAddress(agent->mover) + 32);
  // The current velocity has to be saved before the next line overwrites it. Only the incoming
  // vector is cleaned; the saved one is copied as it is.
  velocity[1] = velocity[0];
  velocity[0] = FiniteVector(v);
}

// v turned by the place's matrix (brought up to date first).
Vector4 Turned(ObjectPlace* place, const Vector4* v) {
  RotateAndTranslate(place);
  Vector4 out{};
  TransformVector_(&place->matrix, v, &out);
  return out;
}

Vector4 Origin() {
  const auto* box = reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox());
  Vector4 t = box[0];
  // w is 1 because the result is used as a point.
  t.w = 1.0f;
  return t;
}

// The height of a relative-height launch: h plus the rise to the target when it is positive; a
// lower target adds minus zero.
f32 RelativeHeight(f32 h, const Vector4& p, const Vector4& t) {
  const f32 rise = t.y - p.y;
  // With h = 3, a rise of 2 gives 5 and a rise of -2 leaves 3. Adding minus zero returns h
  // exactly, even when h is itself minus zero. A NaN rise fails the comparison and also leaves h.
  return h + (rise > 0.0f ? rise : -0.0f);
}

GameNode* PhysicsBodyNode(InstanceContext* context) {
  return GetGameNode_(&context->nodes, kPhysicsBodyNodeClass);
}

}  // namespace

void Cmd70_ContinueColliderMotion_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  body->flags_f |= kBodyColliderMotion;
  const u32 bits = Payload<u32>(command, 12);
  if (Set(bits, 0)) {
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    // Bit 0 stops the mover: the old velocity moves to the previous slot and zero becomes current.
    // Turning the zero vector still brings the place's matrix up to date.
    MoverTakes(agent, Turned(AgentContext(agent)->place, &zero));
  }
  // Each tuning has its own bit, and a clear bit leaves the body's present value alone.
  if (Set(bits, 2)) SetTuning3(body, Payload<f32>(command, 36));
  if (Set(bits, 1)) SetTuning1(body, Payload<f32>(command, 32));
  if (Set(bits, 3)) SetTuning4(body, Payload<f32>(command, 40));
  if (Set(bits, 4)) {
    body->flags_f |= kBodyColliderMotionKeep;
    body->flags_g &= ~kBodyContactBits;
  }
}
QR_RETAIL_PORT(0x244710, Cmd70_ContinueColliderMotion_Execute);
QR_COMMAND_CLASS_TABLE(Cmd70_ContinueColliderMotion, Cmd70_ContinueColliderMotion_Execute);

void Cmd71_RevertColliderMotion_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  if (ObjectRigidBody* body = AgentOf(runner)->rigid_body) ClearColliderMotionBits(body);
}
QR_RETAIL_PORT(0x253BB8, Cmd71_RevertColliderMotion_Execute);
QR_COMMAND_CLASS_TABLE(Cmd71_RevertColliderMotion, Cmd71_RevertColliderMotion_Execute);

namespace {

// The target point of a launch: the origin seed, then the route point (codes 250 and 239, id 72
// only) or the designator's point.
Vector4 LaunchTarget(ScriptCommand* command, BehaviourRunner* runner, bool route) {
  Agent* agent = AgentOf(runner);
  const u32 b = Payload<u32>(command, 32);
  // The word at 32 packs several fields: bits 0 to 3 and 4 to 11 go to DesignatedPosition, bits 12
  // to 19 are the target code, and the flags start at bit 20.
  const u32 code = (b >> 12) & 0xFFu;
  Vector4 t = Origin();
  // With `route` false, codes 250 and 239 go to DesignatedPosition like any other code.
  if (route && (code == kRouteCodeA || code == kRouteCodeB)) {
    PlaceNearRoutePoint(agent->key_path, &t, agent, 1, Payload<f32>(command, 56),
                        Payload<f32>(command, 60), Payload<f32>(command, 64), 0.0f, 0.0f);
  } else {
    // The vector at 16 is a target offset here, used only when bit 21 is set. When bit 20 is set
    // the callers take the same vector as the velocity itself and never come here.
    const Vector4* offset = Set(b, 21) ? &Payload<Vector4>(command, 16) : nullptr;
    DesignatedPosition(&t, b & 0xFu, runner, offset, code, (b >> 4) & 0xFFu);
  }
  return t;
}

// The velocity of id 72's ballistic launch (zero without a time or a height).
Vector4 BallisticVelocity(ScriptCommand* command, BehaviourRunner* runner, ObjectRigidBody* body) {
  const u32 b = Payload<u32>(command, 32);
  const Vector4 p = InstancePosition(AgentContext(AgentOf(runner)));
  const Vector4 t = LaunchTarget(command, runner, true);
  Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
  const f32 g = BodyFloat(body, 164);
  const f32 value = Payload<f32>(command, 68);
  // Height is tested first, so it wins when bits 28 and 29 are both set. The number at 68 is a
  // height or a flight time depending on which branch takes it.
  if (Set(b, 29)) {
    const f32 h = Set(Payload<u32>(command, 36), 3) ? RelativeHeight(value, p, t) : value;
    LaunchByHeight(&p, &t, &v, g, h);
  } else if (Set(b, 28)) {
    LaunchByTime(&p, &t, &v, g, value);
  }
  return v;
}

}  // namespace

void Cmd72_ColliderLaunchNow_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  Agent* agent = AgentOf(runner);
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  body->flags_f |= kBodyColliderMotion;
  const u32 b = Payload<u32>(command, 32);
  const u32 extra = Payload<u32>(command, 36);
  // Bit 20 takes the payload vector in the agent's own axes and turns it; otherwise the velocity
  // is solved from the target. The solver reads g from the body, which is why the null check comes
  // first.
  if (Set(b, 20)) {
    MoverTakes(agent, Turned(AgentContext(agent)->place, &Payload<Vector4>(command, 16)));
  } else {
    MoverTakes(agent, BallisticVelocity(command, runner, body));
  }
  // The velocity is already computed, so the arc used the value at 164 as it was before these
  // tunings.
  if (Set(b, 24)) SetTuning4(body, Payload<f32>(command, 48));
  if (Set(b, 23)) SetTuning3(body, Payload<f32>(command, 44));
  if (Set(b, 22)) SetTuning1(body, Payload<f32>(command, 40));
  auto* owner = GuestPointer<Agent>(body->owner_node);
  if (Set(b, 25)) FUN_002549b8_n32(body, Payload<f32>(command, 52));
  // This bit follows the payload both ways: a launch without extra bit 4 clears it.
  SetBit(&body->flags_g, 2, Set(extra, 4));
  body->carrier = nullptr;
  body->support = 0;
  if (Set(b, 27)) body->flags_f |= kBodyColliderMotionKeep;
  // Must run before the next line, which clears bits 19 to 21 of flags_f. Bit 24 of flags_g
  // records whether bit 19 or 20 was set: with only bit 21 set it ends up clear.
  SetBit(&body->flags_g, 24, (body->flags_f & (3u << 19)) != 0);
  body->flags_f &= ~(7u << 19);
  body->flags_g &= ~((1u << 1) | (1u << 5));
  if (Set(b, 27)) body->flags_g &= ~kBodyContactBits;
  if (owner != nullptr) owner->prototype.flags &= ~kOwnerLaunchCleared;
}
QR_RETAIL_PORT(0x244CC8, Cmd72_ColliderLaunchNow_Execute);
QR_COMMAND_CLASS_TABLE(Cmd72_ColliderLaunchNow, Cmd72_ColliderLaunchNow_Execute);

void Cmd193_LaunchAtTarget_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  const u32 b = Payload<u32>(command, 32);
  Vector4 v{0.0f, 0.0f, 0.0f, 0.0f};
  if (Set(b, 20)) {
    v = Turned(AgentContext(agent)->place, &Payload<Vector4>(command, 16));
  } else {
    const Vector4 p = InstancePosition(AgentContext(agent));
    const Vector4 t = LaunchTarget(command, runner, false);
    const f32 g = BodyFloat(body, 164);
    const f32 value = Payload<f32>(command, 36);
    // Same order as in Cmd72, height before time, but the bits are 23 and 22, bit 24 makes the
    // height relative, and the value is at 36. With neither bit the velocity stays zero and the
    // mover still takes it.
    if (Set(b, 23)) {
      const f32 h = Set(b, 24) ? RelativeHeight(value, p, t) : value;
      LaunchByHeight(&p, &t, &v, g, h);
    } else if (Set(b, 22)) {
      LaunchByTime(&p, &t, &v, g, value);
    }
  }
  // Cleaned here because LaunchBody receives this same vector; MoverTakes cleans only the copy it
  // stores.
  v = FiniteVector(v);
  MoverTakes(agent, v);
  // The mover already has its velocity at this point, so a body without a dynamic body is still
  // launched through the mover.
  if (body->dynamic_body == 0) return;
  LaunchBody(agent, &v, Finite(Payload<f32>(command, 44)), Finite(Payload<f32>(command, 40)));
}
QR_RETAIL_PORT(0x2452F0, Cmd193_LaunchAtTarget_Execute);
QR_COMMAND_CLASS_TABLE(Cmd193_LaunchAtTarget, Cmd193_LaunchAtTarget_Execute);

namespace {

InstanceContext* ImpulseTarget(Agent* agent, BehaviourRunner* runner, u32 bits) {
  const u32 code = bits & 0xFFu;
  // A designator in the low byte comes first. Without one, bit 10 chooses the runner's argument
  // over the agent itself. The result may be null, and the caller checks it.
  if (code != kNoDesignator) return Designated(agent, code);
  return Set(bits, 10) ? runner->argument : AgentContext(agent);
}

void AddAngularMomentum(GameNode* node, const f32* amount) {
  f32* momentum = GuestPointer<f32>(GuestAddress(node) + 144);
  // Each component is cleaned on its own, so one NaN does not discard the other two.
  for (u32 i = 0; i < 3; ++i) momentum[i] += Finite(amount[i]);
  *GuestPointer<u32>(GuestAddress(node) + 24) |= 1u;
}

}  // namespace

void Cmd76_ApplyImpulse_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 bits = Payload<u32>(command, 12);
  InstanceContext* target = ImpulseTarget(agent, runner, bits);
  if (target == nullptr || ObjectNodeOf(target) == nullptr) return;
  // Bit 12 selects the linear impulse. Without it the command can only add angular momentum, which
  // needs bit 11; with both bits set the angular part is not applied.
  if (!Set(bits, 12)) {
    GameNode* node = PhysicsBodyNode(target);
    if (Set(bits, 11) && node != nullptr) AddAngularMomentum(node, &Payload<f32>(command, 32));
    return;
  }
  // The impulse is given in the axes of the agent running the command, not those of the target.
  const Vector4 impulse =
      FiniteVector(Turned(AgentContext(agent)->place, &Payload<Vector4>(command, 16)));
  Agent* active = ActiveObjectNode(target);
  // Called before rigid_body is read, so the test below sees the state this call leaves.
  if (active != nullptr) FollowOwnMotionBlock(active);
  if (active != nullptr && active->rigid_body != nullptr) {
    const Vector4 at = InstancePosition(target);
    PushRigidBody(active->rigid_body, &impulse, &at);
    // Returning here keeps the impulse from being applied a second time through the physics node.
    return;
  }
  GameNode* node = PhysicsBodyNode(target);
  if (node == nullptr) return;
  const Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
  ApplyImpulseAt(reinterpret_cast<DynamicBody*>(node), &impulse, &centre);
}
QR_RETAIL_PORT(0x245758, Cmd76_ApplyImpulse_Execute);
QR_COMMAND_CLASS_TABLE(Cmd76_ApplyImpulse, Cmd76_ApplyImpulse_Execute);

namespace {

// A held focus shares the pull with its holder's body at the midpoint: half each way.
bool PushWithHolder(InstanceContext* focus, ObjectRigidBody* body, Vector4 pull, const Vector4& p) {
  // A false result means nothing has been pushed, so the caller must apply the whole pull to the
  // agent's body itself.
  if ((focus->flags & kContextHeld) == 0) return false;
  Agent* holder = ObjectNodeOf(focus->attachment_parent);
  if (holder == nullptr ||
      CallClassTableAt(holder, GameNode::kTableWord, agent_slot::kMayAct) == 0 ||
      holder->rigid_body == nullptr) {
    return false;
  }
  const Vector4& at = holder->prototype.box_centre;
  // With the holder's centre at x = 2 and the agent at x = 6, both pushes act at x = 4.
  const Vector4 q{(at.x + p.x) / 2.0f, (at.y + p.y) / 2.0f, (at.z + p.z) / 2.0f, 1.0f};
  // `pull` is a copy, so halving and negating it do not reach the caller. A pull of 8 becomes +4
  // on the agent's body and -4 on the holder's, and the two cancel in sum.
  pull = Vector4{pull.x / 2.0f, pull.y / 2.0f, pull.z / 2.0f, pull.w};
  PushAtPoint(body, &pull, &q);
  pull = Vector4{-pull.x, -pull.y, -pull.z, pull.w};
  PushAtPoint(holder->rigid_body, &pull, &q);
  return true;
}

}  // namespace

void Cmd131_MagnetPullToFocus_Execute(ScriptCommand*, TimeClock* clock, BehaviourRunner* runner,
                                      ExecutionState*) {
  Agent* agent = AgentOf(runner);
  // The magnet is the focus's body, not the agent's. A missing awake focus, active node or body
  // each ends the command before the agent is changed.
  InstanceContext* focus = AwakeFocus(&agent->prototype);
  Agent* focus_node = focus != nullptr ? ActiveObjectNode(focus) : nullptr;
  ObjectRigidBody* magnet = focus_node != nullptr ? GetOrCreateBody(focus_node) : nullptr;
  if (magnet == nullptr) return;
  const Vector4 p = InstancePosition(AgentContext(agent));
  Vector4 pull{0.0f, 0.0f, 0.0f, 1.0f};
  MagnetPull(magnet, &p, &pull);
  const f32 dt = AgentStepSeconds(agent, clock);
  // Scaling by the step length makes the push follow the length of the step: a pull of 60 over 0.5
  // seconds gives 30. w is not scaled.
  pull = FiniteVector(Vector4{pull.x * dt, pull.y * dt, pull.z * dt, pull.w});
  // The agent's rigid_body is read only after this call.
  FollowOwnMotionBlock(agent);
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  body->flags_f |= kBodyColliderMotion | kBodyColliderMotionKeep;
  body->flags_g &= ~kBodyContactBits;
  // The shared push replaces the one below; running both would pull the agent one and a half
  // times.
  if (PushWithHolder(focus, body, pull, p)) return;
  Vector4 q = agent->prototype.box_centre;
  q.w = 1.0f;
  PushAtPoint(body, &pull, &q);
}
QR_RETAIL_PORT(0x245AD0, Cmd131_MagnetPullToFocus_Execute);
QR_COMMAND_CLASS_TABLE(Cmd131_MagnetPullToFocus, Cmd131_MagnetPullToFocus_Execute);

namespace {

// Written as a negated range test so that a NaN, which fails both comparisons, counts as outside.
// Rewriting it as two outward comparisons would reverse that.
bool Outside(f32 v) { return !(v <= kNear && v >= -kNear); }

// The box's centre: the place's position moved by the offset in the place's axes when the offset
// is more than 5e-5 on some axis (a NaN counts as more).
Vector4 BoxCentre(ScriptCommand* command, InstanceContext* context) {
  Vector4 c = InstancePosition(context);
  const f32 ox = Payload<f32>(command, 16), oy = Payload<f32>(command, 20),
            oz = Payload<f32>(command, 24);
  // A negligible offset returns the plain position and skips the matrix update.
  if (!Outside(ox) && !Outside(oy) && !Outside(oz)) return c;
  RotateAndTranslate(context->place);
  const f32* m = context->place->matrix.m;
  // The axes are read from elements 0 to 2, 4 to 6 and 8 to 10. An offset of (0, 0, 2) moves the
  // centre by twice elements 8, 9 and 10.
  c.x += ox * m[0] + oy * m[4] + oz * m[8];
  c.y += ox * m[1] + oy * m[5] + oz * m[9];
  c.z += ox * m[2] + oy * m[6] + oz * m[10];
  return c;
}

// The radial impulse on one body: strength s along R, growing linearly to the edge strength at
// the box's size when one is given (a size of 0 or less has no edge term).
void PushAway(ScriptCommand* command, GameNode* node, const Vector4& r) {
  // u is the reciprocal of the length of r, so s * u * r has length s.
  const f32 u = RSQRT_n32(&r, kUnitEps);
  const f32 s = Payload<f32>(command, 32);
  const f32 size = Payload<f32>(command, 28);
  f32 k = 0.0f;
  Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
  if (Payload<u8>(command, 40) != 0) {
    // The slope from centre to edge. With s = 10, edge strength 4 and size 3, k is -2: a body at
    // distance 1 gets 10 - 2 = 8 and one at distance 3 gets 10 - 6 = 4. The size test also avoids
    // dividing by zero.
    if (size > 0.0f) k = (Payload<f32>(command, 36) - s) / size;
    // The same byte that turns on the edge term moves the point of application from zero to y = 3.
    point.y = 3.0f;
  }
  const Vector4 impulse = FiniteVector(
      Vector4{s * u * r.x + k * r.x, s * u * r.y + k * r.y, s * u * r.z + k * r.z, 1.0f});
  ApplyImpulseAt(reinterpret_cast<DynamicBody*>(node), &impulse, &point);
}

}  // namespace

void Cmd168_MoveInstancesInBox_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  InstanceContext* context = AgentContext(AgentOf(runner));
  if (context->chunk == nullptr) return;
  const Vector4 centre = BoxCentre(command, context);
  // The radius is the payload float that PushAway uses as the size, so the edge strength is
  // reached at the rim of the searched sphere.
  const f32 region[4] = {centre.x, centre.y, centre.z, Payload<f32>(command, 28)};
  u32 list[kBoxQueryRoom] = {};
  PlacementQuery query;
  InitGatherQuery(&query, list, kBoxQueryRoom);
  // Keeps the agent's own instance out of the results, so the command does not push its own agent.
  SkipInQuery(&query, context);
  u32 n = ChunkInstancesInSphere(context->chunk, region, kBoxKindMask, &query, 0);
  // The returned count is not trusted to fit the list: 70 would be cut to 64, and the rest are not
  // pushed.
  if (n > kBoxQueryRoom) n = kBoxQueryRoom;
  for (u32 i = 0; i < n; ++i) {
    auto* k = GuestPointer<InstanceContext>(list[i]);
    GameNode* node = k != nullptr ? PhysicsBodyNode(k) : nullptr;
    if (node == nullptr) continue;
    const Vector4 at = InstancePosition(k);
    // The vector runs from the centre to the body, so a positive strength pushes outward and a
    // negative one pulls inward.
    PushAway(command, node, Vector4{at.x - centre.x, at.y - centre.y, at.z - centre.z, 0.0f});
  }
}
QR_RETAIL_PORT(0x245F80, Cmd168_MoveInstancesInBox_Execute);
QR_CLASS_TABLE(Cmd168_MoveInstancesInBox, qr::guest::kCmd168_MoveInstancesInBoxMethods,
               (CommandSlots<&Cmd168_MoveInstancesInBox_Dtor, &Cmd168_MoveInstancesInBox_GetSize,
                             &Cmd168_MoveInstancesInBox_Execute>::kSlots));
