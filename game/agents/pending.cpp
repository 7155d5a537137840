// Stand-ins of the agents' services until their node code and motion code are built
// (game/platform/pending.h).
#include "game/agents/agent_sounds.h"
#include "game/agents/contact_response.h"
#include "game/agents/head_tracking.h"
#include "game/agents/instance_node.h"
#include "game/agents/instance_node_type0.h"
#include "game/agents/key_points.h"
#include "game/agents/motion_frame.h"
#include "game/platform/pending.h"

// No object node holds a placement yet.
QR_PENDING_STAND_IN(NodeTargetPlacement);
CharacterPlacement* NodeTargetPlacement(GameNode*) {
  QR_NOT_BUILT_YET(NodeTargetPlacement);
  return nullptr;
}

QR_PENDING_STAND_IN(UseOwnPlacement);
void UseOwnPlacement(GameNode*) { QR_NOT_BUILT_YET(UseOwnPlacement); }

// No motion parts: the node keeps no mover and no second motion record.
QR_PENDING_STAND_IN(CreateMotionParts);
void CreateMotionParts(InstanceNodeType0*, u32) { QR_NOT_BUILT_YET(CreateMotionParts); }

// The launch and springy-contact block stays as it was.
QR_PENDING_STAND_IN(SetContactResponseKind);
void SetContactResponseKind(u32*, u32, const u32*) { QR_NOT_BUILT_YET(SetContactResponseKind); }

QR_PENDING_STAND_IN(SetContactResponseSelector);
void SetContactResponseSelector(u32*, u32) { QR_NOT_BUILT_YET(SetContactResponseSelector); }

// Nothing moves: the motion never finishes by itself.
QR_PENDING_STAND_IN(MotionFrame);
s32 MotionFrame(BehaviourRunner*, TimeClock*) {
  QR_NOT_BUILT_YET(MotionFrame);
  return 0;
}

QR_PENDING_STAND_IN(CatchUpSkippedMove);
s32 CatchUpSkippedMove(BehaviourRunner*, TimeClock*) {
  QR_NOT_BUILT_YET(CatchUpSkippedMove);
  return 0;
}

// The agent keeps the orientation it has.
QR_PENDING_STAND_IN(StepAgentOrientation);
void StepAgentOrientation(Trajectory*, InstanceNodeType0*) { QR_NOT_BUILT_YET(StepAgentOrientation); }

QR_PENDING_STAND_IN(PacketInterpolationValue);
f32 PacketInterpolationValue(GameNode*, ControlPacket*, f32) {
  QR_NOT_BUILT_YET(PacketInterpolationValue);
  return 0.0f;
}

// No head tracking: a heard noise turns no head.
QR_PENDING_STAND_IN(StartHeadTracking);
void StartHeadTracking(HeadTrackingController*, InstanceNodeType0*) { QR_NOT_BUILT_YET(StartHeadTracking); }

QR_PENDING_STAND_IN(GetAgentExtraResource);
u32 GetAgentExtraResource(InstanceNodeType0*) {
  QR_NOT_BUILT_YET(GetAgentExtraResource);
  return 0;
}
QR_PENDING_STAND_IN(GetListenerAcousticSetting);
u32 GetListenerAcousticSetting() {
  QR_NOT_BUILT_YET(GetListenerAcousticSetting);
  return 0;
}

// No model has key points yet.
QR_PENDING_STAND_IN(KeyPointPosition);
bool KeyPointPosition(InstanceContext*, u32, Vector4*, const Vector4*) {
  QR_NOT_BUILT_YET(KeyPointPosition);
  return false;
}
