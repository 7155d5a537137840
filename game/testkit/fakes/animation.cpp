// Recording fakes of the cutscene player's services, the spring rigs' joint posing and the model
// node's animator steps (the animation code's, until they are built).
#include "game/animation/cutscene_player.h"
#include "game/animation/joint_pose.h"
#include "game/animation/ogi_animator.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/objects/game_object.h"
#include "game/testkit/qtest.h"

void ForgetCutsceneAgent(InstanceContext* context) { qt::NeighbourCall("ForgetCutsceneAgent", 0, context); }

bool CutsceneSkips(GameNode* node) { return qt::NeighbourCall("CutsceneSkips", 0, node) != 0; }

bool CutsceneStreamReady(u32 controller) {
  return qt::NeighbourCall("CutsceneStreamReady", 0, controller) != 0;
}

void NoteCutsceneTold(InstanceContext* sender, InstanceContext* told) {
  qt::NeighbourCall("NoteCutsceneTold", 0, sender, told);
}
void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver) {
  qt::NeighbourCall("NoteCutsceneAgent", 0, sender, receiver);
}
void NoteCutscenePassedEvent() { qt::NeighbourCall("NoteCutscenePassedEvent", 0); }

void RegisterAgentTrack(u32 player, u32 model, InstanceContext* context) {
  qt::NeighbourCall("RegisterAgentTrack", 0, player, model, context);
}

void QueueObjectCutscene(u32 controller, GameObject* object, InstanceContext* context, u32 word) {
  qt::NeighbourCall("QueueObjectCutscene", 0, controller, object, context, word);
}
bool QueueCutscene(u32 controller, s32 id, TimeClock* clock, u32 flag) {
  return qt::NeighbourCall("QueueCutscene", 0, controller, id, clock, flag) != 0;
}
void UpdateCutsceneController(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("UpdateCutsceneController", 0, controller, clock);
}
void StartQueuedCutscene(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("StartQueuedCutscene", 0, controller, clock);
}
void StopCutsceneTracks(u32 controller) { qt::NeighbourCall("StopCutsceneTracks", 0, controller); }
void StopCutscene(u32 controller) { qt::NeighbourCall("StopCutscene", 0, controller); }

// Joint posing: recorded (floats by their bits); a joint's matrix is the identity and a found
// joint what the test answers (none by default).
void TranslateJoint_n32(u32 joint, const Vector4* offset, f32 weight) {
  qt::NeighbourCall("TranslateJoint_n32", 0, joint, __builtin_bit_cast(u32, offset->x),
                    __builtin_bit_cast(u32, offset->y), __builtin_bit_cast(u32, offset->z),
                    __builtin_bit_cast(u32, weight));
}
void FUN_00298520(u32 joint, const Vector4* q) {
  qt::NeighbourCall("FUN_00298520", 0, joint, __builtin_bit_cast(u32, q->x), __builtin_bit_cast(u32, q->y),
                    __builtin_bit_cast(u32, q->z), __builtin_bit_cast(u32, q->w));
}
void CreateJointTransform(u32 joint, u32 axis_word, u32 zero, Matrix4x4* out) {
  InitIdentityMatrix(out);
  qt::NeighbourCall("CreateJointTransform", 0, joint, axis_word, zero, out);
}
u32 FUN_002987f8(u32 skeleton, u32 id, u32 one) {
  return static_cast<u32>(qt::NeighbourCall("FUN_002987f8", 0, skeleton, id, one));
}
// The model node's animator steps answer what the test sets (0 unless set).
s32 AnimateOgi(u32 animator, u32 model, TimeClock* event, s32 mode, u32 word) {
  return static_cast<s32>(qt::NeighbourCall("AnimateOgi", 0, animator, model, event, mode, word));
}
s32 ReuseJointMatrices(u32 animator, u32 model, s32 drawn, u32 word) {
  return static_cast<s32>(qt::NeighbourCall("ReuseJointMatrices", 0, animator, model, drawn, word));
}
s32 ForgetJointMatrices(u32 animator) {
  return static_cast<s32>(qt::NeighbourCall("ForgetJointMatrices", 0, animator));
}
void ReleaseAnimatorOgi(u32 animator) { qt::NeighbourCall("ReleaseAnimatorOgi", 0, animator); }
void SetAnimatorPlace(u32 animator, ObjectPlace* place) { qt::NeighbourCall("SetAnimatorPlace", 0, animator, place); }

void ForgetCutsceneAgents() { qt::NeighbourCall("ForgetCutsceneAgents", 0); }
void NoteCutsceneDirector(InstanceContext* director) { qt::NeighbourCall("NoteCutsceneDirector", 0, director); }
void NoteCutsceneSite(BehaviourRunner* runner) { qt::NeighbourCall("NoteCutsceneSite", 0, runner); }
