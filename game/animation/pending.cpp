// Stand-ins of the cutscene player's services, the spring rigs' joint posing and the model node's
// animator steps until they are built (game/platform/pending.h).
#include "game/animation/cutscene_player.h"
#include "game/animation/joint_pose.h"
#include "game/animation/ogi_animator.h"
#include "game/core/math/matrix.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(ForgetCutsceneAgent);
void ForgetCutsceneAgent(InstanceContext*) { QR_NOT_BUILT_YET(ForgetCutsceneAgent); }

// No cutscene runs.
QR_PENDING_STAND_IN(CutsceneSkips);
bool CutsceneSkips(GameNode*) {
  QR_NOT_BUILT_YET(CutsceneSkips);
  return false;
}

// No cutscene skip keeps books yet: nothing to record. No cutscene plays: its stream is never ready.
QR_PENDING_STAND_IN(CutsceneStreamReady);
bool CutsceneStreamReady(u32) {
  QR_NOT_BUILT_YET(CutsceneStreamReady);
  return false;
}

QR_PENDING_STAND_IN(NoteCutsceneTold);
void NoteCutsceneTold(InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneTold); }

QR_PENDING_STAND_IN(NoteCutsceneAgent);
void NoteCutsceneAgent(InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneAgent); }

QR_PENDING_STAND_IN(NoteCutscenePassedEvent);
void NoteCutscenePassedEvent() { QR_NOT_BUILT_YET(NoteCutscenePassedEvent); }

QR_PENDING_STAND_IN(RegisterAgentTrack);
void RegisterAgentTrack(u32, u32, InstanceContext*) { QR_NOT_BUILT_YET(RegisterAgentTrack); }

// No cutscene controller yet: nothing is queued, started or stopped.
QR_PENDING_STAND_IN(QueueObjectCutscene);
void QueueObjectCutscene(u32, GameObject*, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(QueueObjectCutscene);
}
QR_PENDING_STAND_IN(QueueCutscene);
bool QueueCutscene(u32, s32, TimeClock*, u32) {
  QR_NOT_BUILT_YET(QueueCutscene);
  return false;
}
QR_PENDING_STAND_IN(UpdateCutsceneController);
void UpdateCutsceneController(u32, TimeClock*) { QR_NOT_BUILT_YET(UpdateCutsceneController); }
QR_PENDING_STAND_IN(StartQueuedCutscene);
void StartQueuedCutscene(u32, TimeClock*) { QR_NOT_BUILT_YET(StartQueuedCutscene); }
QR_PENDING_STAND_IN(StopCutsceneTracks);
void StopCutsceneTracks(u32) { QR_NOT_BUILT_YET(StopCutsceneTracks); }
QR_PENDING_STAND_IN(StopCutscene);
void StopCutscene(u32) { QR_NOT_BUILT_YET(StopCutscene); }

// The spring rigs' joints are neither moved nor turned, found joints none, and a joint's matrix is
// the identity.
QR_PENDING_STAND_IN(TranslateJoint_n32);
void TranslateJoint_n32(u32, const Vector4*, f32) { QR_NOT_BUILT_YET(TranslateJoint_n32); }
QR_PENDING_STAND_IN(FUN_00298520);
void FUN_00298520(u32, const Vector4*) { QR_NOT_BUILT_YET(FUN_00298520); }
QR_PENDING_STAND_IN(CreateJointTransform);
void CreateJointTransform(u32, u32, u32, Matrix4x4* out) {
  QR_NOT_BUILT_YET(CreateJointTransform);
  InitIdentityMatrix(out);
}
QR_PENDING_STAND_IN(FUN_002987f8);
u32 FUN_002987f8(u32, u32, u32) {
  QR_NOT_BUILT_YET(FUN_002987f8);
  return 0;
}
// The model node's animator steps: the joint matrices are never valid, nothing is held.
QR_PENDING_STAND_IN(AnimateOgi);
s32 AnimateOgi(u32, u32, TimeClock*, s32, u32) {
  QR_NOT_BUILT_YET(AnimateOgi);
  return 0;
}
QR_PENDING_STAND_IN(ReuseJointMatrices);
s32 ReuseJointMatrices(u32, u32, s32, u32) {
  QR_NOT_BUILT_YET(ReuseJointMatrices);
  return 0;
}
QR_PENDING_STAND_IN(ForgetJointMatrices);
s32 ForgetJointMatrices(u32) {
  QR_NOT_BUILT_YET(ForgetJointMatrices);
  return 0;
}
QR_PENDING_STAND_IN(ReleaseAnimatorOgi);
void ReleaseAnimatorOgi(u32) { QR_NOT_BUILT_YET(ReleaseAnimatorOgi); }
QR_PENDING_STAND_IN(SetAnimatorPlace);
void SetAnimatorPlace(u32, ObjectPlace*) { QR_NOT_BUILT_YET(SetAnimatorPlace); }

QR_PENDING_STAND_IN(ForgetCutsceneAgents);
void ForgetCutsceneAgents() { QR_NOT_BUILT_YET(ForgetCutsceneAgents); }
QR_PENDING_STAND_IN(NoteCutsceneDirector);
void NoteCutsceneDirector(InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneDirector); }
QR_PENDING_STAND_IN(NoteCutsceneSite);
void NoteCutsceneSite(BehaviourRunner*) { QR_NOT_BUILT_YET(NoteCutsceneSite); }
