// Stand-ins of the cutscene player's services until it is built (game/platform/pending.h).
#include "game/animation/cutscene_player.h"
#include "game/animation/model_joints.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(ForgetCutsceneAgent);
void ForgetCutsceneAgent(InstanceContext*) { QR_NOT_BUILT_YET(ForgetCutsceneAgent); }

// No cutscene runs.
QR_PENDING_STAND_IN(CutsceneSkips);
bool CutsceneSkips(GameNode*) {
  QR_NOT_BUILT_YET(CutsceneSkips);
  return false;
}

// No model has joints yet: links use the owner's placement.
QR_PENDING_STAND_IN(ModelJointForSlot);
u32 ModelJointForSlot(InstanceContext*, u32) {
  QR_NOT_BUILT_YET(ModelJointForSlot);
  return 0;
}

QR_PENDING_STAND_IN(JointWorldMatrix);
Matrix4x4* JointWorldMatrix(u32) {
  QR_NOT_BUILT_YET(JointWorldMatrix);
  return nullptr;
}

// No cutscene skip keeps books yet: nothing to record.
QR_PENDING_STAND_IN(NoteCutsceneTold);
void NoteCutsceneTold(InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneTold); }

QR_PENDING_STAND_IN(NoteCutscenePassedEvent);
void NoteCutscenePassedEvent() { QR_NOT_BUILT_YET(NoteCutscenePassedEvent); }
