// The line-of-sight and visibility conditions: a clear sight line between eye points (to the focus,
// the current route node, the camera), a view cone (forward axis or key point direction, cosine
// strictly above the threshold) and then a clear line, the agent's box centre inside the camera's
// view volume (and seen by the camera), and the agent visible from its focus or agent reference 1
// through placed instances too. Clear lines and the camera answer 1.0 or 0.0; cones and the
// seen-from classes the pass value (twice the threshold) or 0.0. The cone is tested before any
// collision query, the camera's line only for a point inside the view; a missing target, camera,
// route node or key point gives 0.0.
#include "game/agents/key_points.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/world/chunk_view.h"
#include "game/world/collision_information.h"

using namespace spatial;

namespace {

constexpr u32 kForward = 2;
constexpr u32 kStackView = 2;  // destroy flags: the view stays on the stack

InstanceContext* Self(GameNode* node) { return AgentContext(AgentOf(node)); }

f32 ClearLine(GameNode* node, const Vector4& a, const Vector4& b) {
  return Truth(LineClear(AgentOf(node), a, b));
}

// The cone (cosine of `axis` and the direction from `from` to `to` above the threshold), then the
// line from `line_from` to `to`.
f32 SeesThrough(ScriptCondition* c, GameNode* node, const Vector4& axis, const Vector4& from,
                const Vector4& line_from, const Vector4& to) {
  if (!(gm::Dot3(axis, Unit(Sub(to, from))) > c->threshold)) return 0.0f;
  return LineClear(AgentOf(node), line_from, to) ? Pass(c) : 0.0f;
}

// The cone of key point `key` of `instance` toward `to`, then the line from its joint.
f32 HeadSees(ScriptCondition* c, GameNode* node, InstanceContext* instance, const Vector4& to) {
  Vector4 h{}, d{};
  if (!GetKeyPointPose(instance, ConditionParameterByte(c), &h, &d)) return 0.0f;
  return SeesThrough(c, node, d, h, h, to);
}

// Whether the camera's view holds the centre of the agent's world box (w the maximum's); the
// centre is written to `centre`.
bool InCameraView(GameNode* node, Vector4* centre) {
  const BoundingBox* b = WorldBox(&Self(node)->collision);
  *centre =
      Vector4{b->min.x + (b->max.x - b->min.x) * 0.5f, b->min.y + (b->max.y - b->min.y) * 0.5f,
              b->min.z + (b->max.z - b->min.z) * 0.5f, b->max.w};
  ChunkView view;
  ChunkViewConstruct(&view);
  ChunkViewTestPoint(&view, centre);
  const s32 inside = view.result_copy;
  ChunkViewDestroy(&view, kStackView);
  return inside == 1;
}

}  // namespace

f32 Cond24_ClearLineOfSightToFocus_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  return ClearLine(node, Eye(Position(Self(node))), Eye(f.point));
}
QR_RETAIL_PORT(0x2265F8, Cond24_ClearLineOfSightToFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond24_ClearLineOfSightToFocus, Cond24_ClearLineOfSightToFocus_Check);

f32 Cond28_ClearLineOfSightToRouteNode_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                             s32*) {
  const spatial::Target q = RouteNode(AgentOf(node));
  if (!q.found) return 0.0f;
  return ClearLine(node, Eye(Position(Self(node))), Eye(q.point));
}
QR_RETAIL_PORT(0x2276E0, Cond28_ClearLineOfSightToRouteNode_Check);
QR_CONDITION_CLASS_TABLE(Cond28_ClearLineOfSightToRouteNode,
                         Cond28_ClearLineOfSightToRouteNode_Check);

// No lift at the camera's end.
f32 Cond38_ClearLineOfSightToCamera_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target c = Camera();
  if (!c.found) return 0.0f;
  return ClearLine(node, Eye(Position(Self(node))), c.point);
}
QR_RETAIL_PORT(0x227C10, Cond38_ClearLineOfSightToCamera_Check);
QR_CONDITION_CLASS_TABLE(Cond38_ClearLineOfSightToCamera, Cond38_ClearLineOfSightToCamera_Check);

// The two eye lifts cancel in the direction; they stay in the line's ends.
f32 Cond26_CanSeeFocus_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  const Vector4 eye = Eye(Position(Self(node)));
  return SeesThrough(c, node, Axis(Self(node), kForward), eye, eye, Eye(f.point));
}
QR_RETAIL_PORT(0x226CF0, Cond26_CanSeeFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond26_CanSeeFocus, Cond26_CanSeeFocus_Check);

f32 Cond25_FocusAgentCanSeeMe_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = FocusObjectTarget(AgentOf(node));
  if (!f.found) return 0.0f;
  const Vector4 eye = Eye(f.point);
  return SeesThrough(c, node, Axis(f.instance, kForward), eye, eye, Eye(Position(Self(node))));
}
QR_RETAIL_PORT(0x226FD8, Cond25_FocusAgentCanSeeMe_Check);
QR_CONDITION_CLASS_TABLE(Cond25_FocusAgentCanSeeMe, Cond25_FocusAgentCanSeeMe_Check);

f32 Cond41_HeadCanSeeFocus_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  return HeadSees(c, node, Self(node), Eye(f.point));
}
QR_RETAIL_PORT(0x228118, Cond41_HeadCanSeeFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond41_HeadCanSeeFocus, Cond41_HeadCanSeeFocus_Check);

f32 Cond150_AgentRef1InViewCone_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target r = Ref1(AgentOf(node));
  if (!r.found) return 0.0f;
  return HeadSees(c, node, Self(node), Eye(r.point));
}
QR_RETAIL_PORT(0x2283B0, Cond150_AgentRef1InViewCone_Check);
QR_CONDITION_CLASS_TABLE(Cond150_AgentRef1InViewCone, Cond150_AgentRef1InViewCone_Check);

f32 Cond44_FocusHeadCanSeeMe_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = FocusObjectTarget(AgentOf(node));
  if (!f.found) return 0.0f;
  return HeadSees(c, node, f.instance, Eye(Position(Self(node))));
}
QR_RETAIL_PORT(0x228AB0, Cond44_FocusHeadCanSeeMe_Check);
QR_CONDITION_CLASS_TABLE(Cond44_FocusHeadCanSeeMe, Cond44_FocusHeadCanSeeMe_Check);

f32 Cond37_InCameraFrustrum_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  if (CameraInstance() == nullptr) return 0.0f;
  Vector4 centre{};
  return Truth(InCameraView(node, &centre));
}
QR_RETAIL_PORT(0x227B10, Cond37_InCameraFrustrum_Check);
QR_CONDITION_CLASS_TABLE(Cond37_InCameraFrustrum, Cond37_InCameraFrustrum_Check);

// The line runs from the camera's position to the box centre, not to an eye point.
f32 Cond39_CameraCanSeeMe_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target c = Camera();
  if (!c.found) return 0.0f;
  Vector4 centre{};
  if (!InCameraView(node, &centre)) return 0.0f;
  return ClearLine(node, c.point, centre);
}
QR_RETAIL_PORT(0x227D48, Cond39_CameraCanSeeMe_Check);
QR_CONDITION_CLASS_TABLE(Cond39_CameraCanSeeMe, Cond39_CameraCanSeeMe_Check);

// The focus object itself does not hide the agent; a focus point has no instance to pass.
f32 Cond136_FocusVisible_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  return SeenFrom(c, node, &f.point, f.instance);
}
QR_RETAIL_PORT(0x226820, Cond136_FocusVisible_Check);
QR_CONDITION_CLASS_TABLE(Cond136_FocusVisible, Cond136_FocusVisible_Check);

f32 Cond149_AgentRef1Visible_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target r = Ref1(AgentOf(node));
  if (!r.found) return 0.0f;
  return SeenFrom(c, node, &r.point, r.instance);
}
QR_RETAIL_PORT(0x226AF0, Cond149_AgentRef1Visible_Check);
QR_CONDITION_CLASS_TABLE(Cond149_AgentRef1Visible, Cond149_AgentRef1Visible_Check);
