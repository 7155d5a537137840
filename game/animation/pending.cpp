// Stand-ins of the cutscene player's services until it is built (game/platform/pending.h).
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/cutscene_player.h"
#include "game/animation/joint_pose.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/libc/string.h"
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

// No skeleton gives matrices yet: every joint is without one.
QR_PENDING_STAND_IN(CopyJointTransform);
bool CopyJointTransform(u32, s32, Matrix4x4*) {
  QR_NOT_BUILT_YET(CopyJointTransform);
  return false;
}

// No cutscene skip keeps books yet: nothing to record.
// No cutscene plays: its stream is never ready.
QR_PENDING_STAND_IN(CutsceneStreamReady);
bool CutsceneStreamReady(u32) {
  QR_NOT_BUILT_YET(CutsceneStreamReady);
  return false;
}

// No animation runs: nothing is left to play.
QR_PENDING_STAND_IN(GetAnimationProgress);
f32 GetAnimationProgress(u32, u32) {
  QR_NOT_BUILT_YET(GetAnimationProgress);
  return 0.0f;
}

QR_PENDING_STAND_IN(NoteCutsceneTold);
void NoteCutsceneTold(InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneTold); }

QR_PENDING_STAND_IN(NoteCutsceneAgent);
void NoteCutsceneAgent(InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(NoteCutsceneAgent); }

QR_PENDING_STAND_IN(NoteCutscenePassedEvent);
void NoteCutscenePassedEvent() { QR_NOT_BUILT_YET(NoteCutscenePassedEvent); }

// Until the animation code exists its records stay empty: made with the empty contents, read as
// nothing, freed whole.
QR_PENDING_STAND_IN(InitAnimation);
void InitAnimation(void* record) {
  QR_NOT_BUILT_YET(InitAnimation);
  u32* w = static_cast<u32*>(record);
  memset(w, 0, 36);
  w[1] = 0xFFFFFFFFu;
  w[5] = 0xFFFFFFFFu;
  w[8] = 0xFFFFFFFFu;
}
QR_PENDING_STAND_IN(ReadAnimation);
void ReadAnimation(void*, BinaryReader*) { QR_NOT_BUILT_YET(ReadAnimation); }
QR_PENDING_STAND_IN(DestroyAnimationBlock);
void DestroyAnimationBlock(void* record, u32 flags) {
  QR_NOT_BUILT_YET(DestroyAnimationBlock);
  if ((flags & 1) != 0) MemoryDeallocate_(record);
}

QR_PENDING_STAND_IN(InitOGI);
void InitOGI(void* record) {
  QR_NOT_BUILT_YET(InitOGI);
  u32* w = static_cast<u32*>(record);
  memset(w, 0, 144);
  w[1] = 0xFFFFFFFFu;
}
QR_PENDING_STAND_IN(ReadOgi);
void ReadOgi(void*, BinaryReader*) { QR_NOT_BUILT_YET(ReadOgi); }
QR_PENDING_STAND_IN(DestroyOgiRecord);
void DestroyOgiRecord(void* record, u32 flags) {
  QR_NOT_BUILT_YET(DestroyOgiRecord);
  if ((flags & 1) != 0) MemoryDeallocate_(record);
}

// No model changes and no animation plays yet.
QR_PENDING_STAND_IN(GetOgiID_FromScriptSlots);
void GetOgiID_FromScriptSlots(u16* out, const GameObject*, u32) {
  QR_NOT_BUILT_YET(GetOgiID_FromScriptSlots);
  *out = 0xFFFF;
}
QR_PENDING_STAND_IN(SetInstanceOGI_);
void SetInstanceOGI_(GameNode*, u32, u32, u32) { QR_NOT_BUILT_YET(SetInstanceOGI_); }
QR_PENDING_STAND_IN(InitAnimationPlayer);
void InitAnimationPlayer(AnimationPlayer* player, u32, f32) {
  QR_NOT_BUILT_YET(InitAnimationPlayer);
  memset(player, 0, sizeof *player);
}
QR_PENDING_STAND_IN(FinishAnimationPlayer);
void FinishAnimationPlayer(AnimationPlayer*, u32) { QR_NOT_BUILT_YET(FinishAnimationPlayer); }
QR_PENDING_STAND_IN(StartAnimatorSlot);
void StartAnimatorSlot(u32, AnimationPlayer*, u32) { QR_NOT_BUILT_YET(StartAnimatorSlot); }
QR_PENDING_STAND_IN(StopAnimatorSlot);
void StopAnimatorSlot(u32, s32, u32) { QR_NOT_BUILT_YET(StopAnimatorSlot); }

QR_PENDING_STAND_IN(RegisterAgentTrack);
void RegisterAgentTrack(u32, u32, InstanceContext*) { QR_NOT_BUILT_YET(RegisterAgentTrack); }


#include "game/animation/ogi_render.h"
// The model is not drawn.
QR_PENDING_STAND_IN(SetupOGIRender);
void SetupOGIRender(u32, const Matrix4x4*, u32, u32, u32, u32) { QR_NOT_BUILT_YET(SetupOGIRender); }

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
#include "game/animation/material_animation.h"
#include "game/loading/stream.h"
// No pass animates yet: a record is cleared and stays still. Its data's length is not known, so the
// rest of the material's item is left unread (the stream at its end).
QR_PENDING_STAND_IN(ClearMaterialAnimation);
void ClearMaterialAnimation(MaterialAnimation* animation) {
  QR_NOT_BUILT_YET(ClearMaterialAnimation);
  memset(animation, 0, sizeof(MaterialAnimation));
}
QR_PENDING_STAND_IN(ReadMaterialAnimation);
void ReadMaterialAnimation(MaterialAnimation*, Stream* stream) {
  QR_NOT_BUILT_YET(ReadMaterialAnimation);
  StreamSetEOF(stream);
}
QR_PENDING_STAND_IN(StepMaterialAnimation);
void StepMaterialAnimation(MaterialAnimation*, f32) { QR_NOT_BUILT_YET(StepMaterialAnimation); }
QR_PENDING_STAND_IN(RestartMaterialAnimation);
void RestartMaterialAnimation(MaterialAnimation*) { QR_NOT_BUILT_YET(RestartMaterialAnimation); }

// No skeleton is posed yet: joints are neither moved nor turned, found joints none, and a joint's
// matrix is the identity.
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
// No animator evaluates yet: the joint matrices are never valid, nothing is held.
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
QR_PENDING_STAND_IN(DeleteOgiAnimator);
void DeleteOgiAnimator(u32) { QR_NOT_BUILT_YET(DeleteOgiAnimator); }

// No joint has a matrix: shadows on joints take the placement matrix.
QR_PENDING_STAND_IN(AnimatorJointMatrix);
Matrix4x4* AnimatorJointMatrix(u32, u32) {
  QR_NOT_BUILT_YET(AnimatorJointMatrix);
  return nullptr;
}
