// The facing and head-direction conditions: the cosine between a forward axis (the agent's, the
// focus object's, the camera's or a key point's direction) and the unit direction to the other
// thing, the forward cosine in the ground plane, and on which side of the agent its focus or
// agent reference 1 lies. Each reads its target first (dropping a removed focus object or
// reference), then the axes or the pose, then the direction; a missing target, camera, route node
// or key point gives 0.0. No line of sight is tested here.
#include "game/agents/key_points.h"
#include "game/platform/ports.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/conditions/spatial_steps.h"

using namespace spatial;

namespace {

constexpr u32 kForward = 2;
constexpr u32 kSide = 0;

// The forward axis of `instance` against the unit direction from `from` to `to`.
f32 Facing(InstanceContext* instance, const Vector4& from, const Vector4& to) {
  const Vector4 z = Axis(instance, kForward);
  return gm::Dot3(z, Unit(Sub(to, from)));
}

// The pose of key point `key` of `instance` against the unit direction from its joint to `to`.
f32 HeadFacing(InstanceContext* instance, u32 key, const Vector4& to) {
  Vector4 h{}, d{};
  if (!GetKeyPointPose(instance, key, &h, &d)) return 0.0f;
  return gm::Dot3(d, Unit(Sub(to, h)));
}

InstanceContext* Self(GameNode* node) { return AgentContext(AgentOf(node)); }

}  // namespace

f32 Cond22_MeFacingFocus_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  return Facing(Self(node), Position(Self(node)), Eye(f.point));
}
QR_RETAIL_PORT(0x225CF8, Cond22_MeFacingFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond22_MeFacingFocus, Cond22_MeFacingFocus_Check);

f32 Cond23_FocusFacingMe_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = FocusObjectTarget(AgentOf(node));
  if (!f.found) return 0.0f;
  return Facing(f.instance, f.point, Eye(Position(Self(node))));
}
QR_RETAIL_PORT(0x226378, Cond23_FocusFacingMe_Check);
QR_CONDITION_CLASS_TABLE(Cond23_FocusFacingMe, Cond23_FocusFacingMe_Check);

f32 Cond27_MeFacingRouteNode_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target q = RouteNode(AgentOf(node));
  if (!q.found) return 0.0f;
  return Facing(Self(node), Position(Self(node)), Eye(q.point));
}
QR_RETAIL_PORT(0x227580, Cond27_MeFacingRouteNode_Check);
QR_CONDITION_CLASS_TABLE(Cond27_MeFacingRouteNode, Cond27_MeFacingRouteNode_Check);

// No eye lift at the camera.
f32 Cond35_MeFacingCamera_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target c = Camera();
  if (!c.found) return 0.0f;
  return Facing(Self(node), Position(Self(node)), c.point);
}
QR_RETAIL_PORT(0x2277F8, Cond35_MeFacingCamera_Check);
QR_CONDITION_CLASS_TABLE(Cond35_MeFacingCamera, Cond35_MeFacingCamera_Check);

f32 Cond36_CameraFacingMe_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target c = Camera();
  if (!c.found) return 0.0f;
  return Facing(c.instance, c.point, Eye(Position(Self(node))));
}
QR_RETAIL_PORT(0x227978, Cond36_CameraFacingMe_Check);
QR_CONDITION_CLASS_TABLE(Cond36_CameraFacingMe, Cond36_CameraFacingMe_Check);

f32 Cond148_AgentRef1SideOffset_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target r = Ref1(AgentOf(node));
  if (!r.found) return 0.0f;
  return Facing(Self(node), Position(Self(node)), Eye(r.point));
}
QR_RETAIL_PORT(0x225F70, Cond148_AgentRef1SideOffset_Check);
QR_CONDITION_CLASS_TABLE(Cond148_AgentRef1SideOffset, Cond148_AgentRef1SideOffset_Check);

// The y terms stay in the normalisation but not in the dot product: a focus above or below the
// agent reads nearer 0.
f32 Cond126_FocusForwardDot_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  const Vector4 p = Position(Self(node));
  const Vector4 z = Axis(Self(node), kForward);
  const Vector4 u = Unit(Sub(f.point, p));
  return z.x * u.x + z.z * u.z;
}
QR_RETAIL_PORT(0x226118, Cond126_FocusForwardDot_Check);
QR_CONDITION_CLASS_TABLE(Cond126_FocusForwardDot, Cond126_FocusForwardDot_Check);

// Ids 128 to 131: the target by the first variant word (0 the focus, 1 agent reference 1) and the
// half-axis by the second (1 the +X side, 0 the -X side); 0.0 on the other side.
f32 Cond128_AngleToFocus_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentOf(node);
  const spatial::Target t = c->variant[0] == 0 ? Focus(agent) : Ref1(agent);
  if (!t.found) return 0.0f;
  const Vector4 p = Position(Self(node));
  Vector4 d = Sub(t.point, p);
  d.w = 1.0f;
  const f32 n = gm::Dot3(Axis(Self(node), kSide), Unit(d));
  if (c->variant[1] == 1) return n >= 0.0f ? n : 0.0f;
  return n <= 0.0f ? -n : 0.0f;
}
QR_RETAIL_PORT(0x228D50, Cond128_AngleToFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond128_AngleToFocus, Cond128_AngleToFocus_Check);

f32 Cond40_HeadLookingAtFocus_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  return HeadFacing(Self(node), ConditionParameterByte(c), Eye(f.point));
}
QR_RETAIL_PORT(0x227EE8, Cond40_HeadLookingAtFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond40_HeadLookingAtFocus, Cond40_HeadLookingAtFocus_Check);

f32 Cond42_HeadLookingAtRouteNode_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target q = RouteNode(AgentOf(node));
  if (!q.found) return 0.0f;
  return HeadFacing(Self(node), ConditionParameterByte(c), Eye(q.point));
}
QR_RETAIL_PORT(0x228578, Cond42_HeadLookingAtRouteNode_Check);
QR_CONDITION_CLASS_TABLE(Cond42_HeadLookingAtRouteNode, Cond42_HeadLookingAtRouteNode_Check);

f32 Cond43_FocusHeadLookingAtMe_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = FocusObjectTarget(AgentOf(node));
  if (!f.found) return 0.0f;
  return HeadFacing(f.instance, ConditionParameterByte(c), Eye(Position(Self(node))));
}
QR_RETAIL_PORT(0x228878, Cond43_FocusHeadLookingAtMe_Check);
QR_CONDITION_CLASS_TABLE(Cond43_FocusHeadLookingAtMe, Cond43_FocusHeadLookingAtMe_Check);
