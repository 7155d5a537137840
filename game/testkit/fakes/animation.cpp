// Recording fakes of the cutscene player's and the animation code's services. The record makers
// leave the empty contents the resource code relies on; the destructors free what they are asked to.
#include "game/animation/animation_player.h"
#include "game/animation/animation_records.h"
#include "game/animation/cutscene_player.h"
#include "game/animation/joint_pose.h"
#include "game/core/math/matrix.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/objects/game_object.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

void ForgetCutsceneAgent(InstanceContext* context) { qt::NeighbourCall("ForgetCutsceneAgent", 0, context); }

bool CutsceneSkips(GameNode* node) { return qt::NeighbourCall("CutsceneSkips", 0, node) != 0; }

bool CutsceneStreamReady(u32 controller) {
  return qt::NeighbourCall("CutsceneStreamReady", 0, controller) != 0;
}

// Answers by the float's bits (qt::F32Answer); 0.0 unless set.
f32 GetAnimationProgress(u32 player, u32 slot) {
  const u64 bits = qt::NeighbourCall("GetAnimationProgress", 0, player, slot);
  return __builtin_bit_cast(f32, static_cast<u32>(bits));
}

// The kit's models (qt::NewJointedModel): the model node's record at +36 names at +16 a holder
// whose first word is the joint array and, in the kit, whose second word is the array's length.
u32 ModelJointForSlot(InstanceContext* instance, u32 slot) {
  u32 joint = 0;
  if ((instance->nodes.classes & (1u << kModelNodeClass)) != 0) {
    const u32 node = GuestAddress(instance->nodes.nodes[kModelNodeClass]);
    const u32 record = *GuestPointer<u32>(node + 36);
    const u32 holder = record != 0 ? *GuestPointer<u32>(record + 16) : 0;
    if (holder != 0 && slot < GuestPointer<u32>(holder)[1]) joint = GuestPointer<u32>(*GuestPointer<u32>(holder))[slot];
  }
  return static_cast<u32>(qt::NeighbourCall("ModelJointForSlot", joint, instance, slot));
}

// A kit joint is its world matrix.
Matrix4x4* JointWorldMatrix(u32 joint) {
  return GuestPointer<Matrix4x4>(static_cast<u32>(qt::NeighbourCall("JointWorldMatrix", joint, joint)));
}

// As the animation's contract gives it: the set's +24 table of matrix addresses, entry `joint`.
bool CopyJointTransform(u32 set, s32 joint, Matrix4x4* out) {
  const u32 table = set != 0 ? *GuestPointer<u32>(set + 24) : 0;
  const u32 matrix = table != 0 && joint >= 0 ? GuestPointer<u32>(table)[joint] : 0;
  const bool copied = qt::NeighbourCall("CopyJointTransform", matrix != 0 ? 1 : 0, set, joint, out) != 0;
  if (copied && matrix != 0) memcpy(out, GuestPointer<Matrix4x4>(matrix), sizeof(Matrix4x4));
  return copied && matrix != 0;
}

void NoteCutsceneTold(InstanceContext* sender, InstanceContext* told) {
  qt::NeighbourCall("NoteCutsceneTold", 0, sender, told);
}
void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver) {
  qt::NeighbourCall("NoteCutsceneAgent", 0, sender, receiver);
}
void NoteCutscenePassedEvent() { qt::NeighbourCall("NoteCutscenePassedEvent", 0); }

void InitAnimation(void* record) {
  qt::NeighbourCall("InitAnimation", 0, record);
  u32* w = static_cast<u32*>(record);
  memset(w, 0, 36);
  w[1] = w[5] = w[8] = 0xFFFFFFFFu;
}
void ReadAnimation(void* record, BinaryReader* reader) { qt::NeighbourCall("ReadAnimation", 0, record, reader); }
void DestroyAnimationBlock(void* record, u32 flags) {
  qt::NeighbourCall("DestroyAnimationBlock", 0, record, flags);
  if ((flags & 1) != 0) MemoryDeallocate_(record);
}

void InitOGI(void* record) {
  qt::NeighbourCall("InitOGI", 0, record);
  u32* w = static_cast<u32*>(record);
  memset(w, 0, 144);
  w[1] = 0xFFFFFFFFu;
}
void ReadOgi(void* record, BinaryReader* reader) { qt::NeighbourCall("ReadOgi", 0, record, reader); }
void DestroyOgiRecord(void* record, u32 flags) {
  qt::NeighbourCall("DestroyOgiRecord", 0, record, flags);
  if ((flags & 1) != 0) MemoryDeallocate_(record);
}

// The kit's game objects keep their OGI ids in their `ogis` array.
void GetOgiID_FromScriptSlots(u16* out, const GameObject* object, u32 slot) {
  u16 id = 0xFFFF;
  if (object != nullptr && slot < object->ogis.count && object->ogis.items != 0) {
    id = GuestPointer<u16>(object->ogis.items)[slot];
  }
  *out = static_cast<u16>(qt::NeighbourCall("GetOgiID_FromScriptSlots", id, object, slot));
}
void SetInstanceOGI_(GameNode* node, u32 model, u32 first, u32 second) {
  qt::NeighbourCall("SetInstanceOGI_", 0, node, model, first, second);
}
// A made player carries every flag the caller must keep or clear, and a blend time of -7.
void InitAnimationPlayer(AnimationPlayer* player, u32 animation, f32 rate) {
  qt::NeighbourCall("InitAnimationPlayer", 0, player, animation, __builtin_bit_cast(u32, rate));
  player->flags = 0x80000027u;
  player->blend_ticks = -7;
}
void FinishAnimationPlayer(AnimationPlayer* player, u32 flags) {
  qt::NeighbourCall("FinishAnimationPlayer", 0, player, flags);
}
// Records the player's flags and blend time as they are when it is started.
void StartAnimatorSlot(u32 animator, AnimationPlayer* player, u32 slot) {
  qt::NeighbourCall("StartAnimatorSlot", 0, animator, player->flags, player->blend_ticks, slot);
}
void StopAnimatorSlot(u32 animator, s32 ticks, u32 slot) {
  qt::NeighbourCall("StopAnimatorSlot", 0, animator, ticks, slot);
}

void RegisterAgentTrack(u32 player, u32 model, InstanceContext* context) {
  qt::NeighbourCall("RegisterAgentTrack", 0, player, model, context);
}

#include "game/animation/ogi_render.h"
void SetupOGIRender(u32 ogi, const Matrix4x4* matrix, u32 animator_a, u32 animator_b, u32 light_set,
                    u32 flags) {
  qt::NeighbourCall("SetupOGIRender", 0, ogi, matrix, animator_a, animator_b, light_set, flags);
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
// Material animations: recorded; a record is cleared, nothing is read, stepping leaves it as the
// test set it.
#include "game/animation/material_animation.h"
void ClearMaterialAnimation(MaterialAnimation* animation) {
  qt::NeighbourCall("ClearMaterialAnimation", 0, animation);
  memset(animation, 0, sizeof(MaterialAnimation));
}
void ReadMaterialAnimation(MaterialAnimation* animation, Stream* stream) {
  qt::NeighbourCall("ReadMaterialAnimation", 0, animation, stream);
}
void StepMaterialAnimation(MaterialAnimation* animation, f32 seconds) {
  qt::NeighbourCall("StepMaterialAnimation", 0, animation, __builtin_bit_cast(u32, seconds));
}
void RestartMaterialAnimation(MaterialAnimation* animation) {
  qt::NeighbourCall("RestartMaterialAnimation", 0, animation);
}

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
// The animator's steps answer what the test sets (0 unless set).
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
void DeleteOgiAnimator(u32 animator) { qt::NeighbourCall("DeleteOgiAnimator", 0, animator); }

// Answers the queued matrix address (0: the joint has none).
Matrix4x4* AnimatorJointMatrix(u32 animator, u32 joint) {
  return GuestPointer<Matrix4x4>(static_cast<u32>(qt::NeighbourCall("AnimatorJointMatrix", 0, animator, joint)));
}
