// The follow node and its follow camera: the camera anchor made in the character's chunk, the
// choice of the current camera node among those the character's triggers offer, the toggle that
// locks the camera, and the frame step that runs the follow rig.
#include "game/camera/follow_node.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/model_instances.h"
#include "game/platform/float.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_world.h"

namespace {

using namespace follow_option;

constexpr u32 kFollowNodeIdentity = 36871;
constexpr u32 kCharacterSlots = 6;

FollowCamera* CameraOf(u32* options) { return reinterpret_cast<FollowCamera*>(options); }
InstanceContext* Owner(const FollowNode* node) { return node->base.owner; }

void SetBit(u32* word, u32 bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// The rig the follow camera drives: the lens node's answer when there is one, else its own.
CameraRig* ActiveRig(FollowCamera* c) { return c->active != nullptr ? c->active : &c->rig.base; }

// The game controller's current character, or 0.
InstanceContext* CurrentCharacter() {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return nullptr;
  const u32 slot = (*reinterpret_cast<u32*>(controller + game_controller::kModeWord) >> 8) & 15u;
  if (slot >= kCharacterSlots) return nullptr;
  auto* holder = reinterpret_cast<ReferenceRecord**>(controller + game_controller::kCharacterSlots + 4 * slot);
  return static_cast<InstanceContext*>(HolderTarget(holder));
}

ChunkData* CreationChunk(const FollowNode* node) {
  const u8* creation = GuestPointer<u8>(node->creation);
  if (creation == nullptr) return nullptr;
  return static_cast<ChunkData*>(HolderTarget(reinterpret_cast<ReferenceRecord* const*>(creation + 20)));
}

void Park(FollowNode* node) {
  DetachNode(Owner(node), 0, &node->base);
  if (InstanceContext* anchor = FollowNodeAnchor(node)) CallDeactivate(anchor);
}

void ReleaseFollowMessage(FollowNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
u32 FollowNodeClass(FollowNode*) { return kFollowNodeClass; }
u32 FollowNodeIdentity(FollowNode*) { return kFollowNodeIdentity; }

void FollowNodeSetOwner(FollowNode* node, InstanceContext* owner) {
  SetContextIfNone(&node->base, owner);
  RestartCamera(node, CreationChunk(node));
}

void FollowNodeStep(FollowNode* node, TimeClock* event, s32) {
  InstanceContext* owner = Owner(node);
  if (owner == nullptr || owner->chunk == nullptr) return;
  node->base.stamp = static_cast<u32>(event->time);
  RestartCamera(node, owner->chunk);
}

s32 FollowNodeCanChangeChunk(FollowNode* node, ChunkData*, LinkView* link) {
  if ((reinterpret_cast<const u8*>(link)[2] & 4u) == 0) return 0;
  InstanceContext* anchor = FollowNodeAnchor(node);
  if (anchor == nullptr) return 1;  // nothing to carry
  if ((reinterpret_cast<const u8*>(anchor)[6] & 2u) != 0) return 0;
  return LinkedChunkTakeInstance(link, anchor);
}

void FollowNodeLeftChunk(FollowNode* node, s32) {
  if (InstanceContext* anchor = FollowNodeAnchor(node)) CallRemove(anchor);
  RemoveReference(&node->anchor);
  node->anchor = nullptr;
}

void FollowNodeRestoreCameraDefaults(FollowNode* node) {
  RestoreFollowCameraDefaults(&node->camera, CharacterAgentOf(Owner(node)));
}

}  // namespace

InstanceContext* FollowNodeAnchor(const FollowNode* node) {
  return static_cast<InstanceContext*>(HolderTarget(&node->anchor));
}

CameraViewNode* LensNodeOf(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<CameraViewNode*>(GetGameNode_(&instance->nodes, kLensNodeClass));
}

FollowNode* ConstructFollowNode(void* memory, u32 creation) {
  auto* node = static_cast<FollowNode*>(memory);
  InitGameNode_(&node->base);
  node->anchor = nullptr;
  node->creation = creation;
  node->base.table = qr::guest::kFollowNodeMethods;
  FollowCamera& c = node->camera;
  ConstructFollowCameraRig(&c.rig);
  c.options = kMade;
  // The allocator does not clear: the camera-node words, the lens answer and the countdown start
  // empty so that nothing stale is read as a node or a rig.
  c.previous = c.current = c.last_used = c.forced = nullptr;
  c.priority = 0;
  c.active = nullptr;
  c.countdown = 0.0f;
  node->word24 = 0;
  return node;
}

void DestroyFollowNode(FollowNode* node, u32 flags) {
  node->base.table = qr::guest::kFollowNodeMethods;
  if (InstanceContext* anchor = FollowNodeAnchor(node)) {
    CallRemove(anchor);
    RemoveReference(&node->anchor);
  }
  node->anchor = nullptr;
  DestroyFollowCameraRig(&node->camera.rig, 2);
  DestroyNode_(&node->base, flags);
}

InstanceContext* FollowNodeMakeCamera(FollowNode* node, ChunkData* chunk) {
  // An anchor already standing in the chunk is kept: a restart in the same chunk makes no second
  // camera instance.
  InstanceContext* held = FollowNodeAnchor(node);
  InstanceContext* anchor = held != nullptr && held->chunk == chunk && chunk != nullptr ? held
                                                                                       : CreateCameraViewInstance(chunk, nullptr);
  if (anchor != held) {
    RemoveReference(&node->anchor);
    node->anchor = anchor != nullptr ? AddReference(anchor) : nullptr;
  }
  if (anchor != nullptr) anchor->distance_clock &= 0x00FFFFFFu;  // clock 0
  return anchor;
}

void RestartCamera(FollowNode* node, ChunkData* chunk) {
  InstanceContext* anchor = FollowNodeMakeCamera(node, chunk);
  RestartFollowCamera(&node->camera, anchor, Owner(node));
  RestoreFollowCameraDefaults(&node->camera, CharacterAgentOf(Owner(node)));
  node->camera.countdown = 0.0f;
}

void RestartFollowCamera(FollowCamera* c, InstanceContext* anchor, InstanceContext* character) {
  CameraViewNode* lens = LensNodeOf(anchor);
  c->previous = c->current = c->last_used = c->forced = nullptr;
  c->options &= kKeptByRestart;
  if (character != nullptr && character->chunk != nullptr && anchor != nullptr) MoveToChunk(character->chunk, anchor);
  FollowCameraRigPrepare(&c->rig, character);
  if (lens != nullptr) c->active = CameraLensSetRig(lens, &c->rig.base, 1);
}

void RestoreFollowCameraDefaults(FollowCamera* c, u8* agent) {
  FollowCameraRigRestoreDefaults(&c->rig, agent);
  FollowCameraPositioner* p = &c->rig.positioner;
  p->mode = (c->options & kSteers) != 0 ? (p->mode | follow_mode::kProbeSteeringAllowed)
                                        : (p->mode & ~follow_mode::kProbeSteeringAllowed);
}

void ShowFollowCamera(FollowCamera* c, InstanceContext* lens_holder, u8* agent, u32 activate) {
  if ((c->options & kLocked) == 0) {
    if (CameraViewNode* lens = LensNodeOf(lens_holder)) c->active = CameraLensSetRig(lens, &c->rig.base, activate);
  }
  CallClassTableAt<void>(ActiveRig(c), kRigTableWord, 48, agent);
  c->priority = 0;
  CameraNode* old = c->current;
  c->previous = old;
  c->current = nullptr;
  ActiveRig(c)->subject = old;
}

void PutFollowCameraOnLens(u32* options, InstanceContext* camera) {
  FollowCamera* c = CameraOf(options);
  if ((c->options & kLocked) != 0) return;
  if (CameraViewNode* lens = LensNodeOf(camera)) c->active = CameraLensSetRig(lens, &c->rig.base, 1);
}

void SetFollowCameraSmoothed(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->options, kSmoothed, on != 0);
  SetBit(&c->rig.base.flags, rig_flag::kSmoothing, on != 0);
}

void SetFollowCameraSteers(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->options, kSteers, on != 0);
  FollowCameraPositioner* p = &c->rig.positioner;
  p->mode = on != 0 ? (p->mode | follow_mode::kProbeSteeringAllowed) : (p->mode & ~follow_mode::kProbeSteeringAllowed);
}

void SetFollowCameraIgnoresTriggers(u32* options, u32 on) {
  FollowCamera* c = CameraOf(options);
  SetBit(&c->rig.base.flags, rig_flag::kNoHints, on != 0);
  SetBit(&c->options, kIgnoresTriggers, on != 0);
}

void FollowCameraReadPad(FollowCamera* c, const GamePad* pad) {
  c->options &= ~kToggle;
  CallClassTableAt<void>(ActiveRig(c), kRigTableWord, 72, pad);
}

u32 FollowCameraTakes(FollowCamera* c, CameraNode* node, u8* agent) {
  const MainCamera* r = node != nullptr ? node->camera : nullptr;
  c->forced = nullptr;
  if (r == nullptr) return 0;  // a record refused on reading applies nothing
  const u32 f = r->camera_flags;
  bool ok = true;
  if ((f & (1u << 26)) != 0) ok = c->last_used != nullptr;
  if ((r->camera_options & 1u) != 0) ok = ok && (c->options & kRideSteps) != 0;
  const u8 group = r->camera_group;
  if (group != 0 && c->last_used != nullptr && c->last_used->camera != nullptr) {
    const u8 used = c->last_used->camera->camera_group;
    if (used != 0 && used != group) return 0;
  }
  if (!ok) return 0;
  const bool on_foot = AgentWord(agent, agent_field::kRide) == 0;
  const u8* record = GuestPointer<u8>(AgentWord(agent, agent_field::kRecord));
  const bool full_rate = record != nullptr && (record[20] & 4u) != 0;
  if (on_foot && (f & (1u << 27)) == 0 && node != c->last_used && !full_rate &&
      (c->rig.positioner.mode & follow_mode::kNoFacingOnce) == 0) {
    return 0;
  }
  u32 d = 1;
  if (auto* position = GuestPointer<CameraSubtypeBase>(r->position_subtype)) {
    if (CallClassTableAt<u32>(position, kSubtypeTableWord, kSubtypeGetTypeSlot) == kKeyedCameraId) {
      d = *(reinterpret_cast<const u8*>(position) + 37);
      if (d == 1) return 0;
      d ^= 1u;
    }
  }
  c->forced = (r->camera_options & 1u) != 0 ? node : nullptr;
  return d;
}

void StepFollowCamera(FollowCamera* c, const TimeClock* event, u8* agent, InstanceContext* anchor) {
  const MainCamera* record = c->current != nullptr ? c->current->camera : nullptr;
  const bool allow_toggle = c->current == nullptr || record == nullptr || (record->camera_flags & 2u) != 0;
  if (c->current != c->last_used) c->rig.state &= ~follow_rig::kRideStateMask;
  if ((agent[agent_field::kCameraState] & 0x40u) != 0 && c->forced != nullptr) {
    c->current = c->forced;
    c->options |= kForcedTaken;
  }
  bool clear_current = false;
  if ((c->options & kToggle) != 0 && allow_toggle) {
    c->options ^= kLocked;
    if (CameraViewNode* lens = LensNodeOf(anchor)) {
      const s32 ticks = FloatToInt(0.5f * qr::guest::TicksToTime());
      c->active = CameraLensBlendTo(lens, &c->rig.base, ticks, 0);
    }
    c->options &= ~kToggle;
    clear_current = (c->options & kLocked) != 0;
  }
  if (!clear_current && (c->options & kLocked) == 0) {
    ActiveRig(c)->subject = c->current;
  } else {
    c->current = nullptr;
  }
  CameraRig* rig = ActiveRig(c);
  SetBit(&rig->flags, rig_flag::kSmoothing, (c->options & kSmoothed) != 0);
  SetBit(&rig->flags, rig_flag::kNoHints, (c->options & kIgnoresTriggers) != 0);
  if ((c->options & kRuns) != 0) CallClassTableAt<void>(rig, kRigTableWord, 80, event, agent);
  if ((c->options & kRideSteps) == 0 && (AgentWord(agent, agent_field::kMode) & 0x4000u) != 0) c->options |= kRideSteps;
  c->last_used = c->current;
}

s32 FollowNodeUpdate(FollowNode* node, TimeClock* event) {
  InstanceContext* character = CurrentCharacter();
  if (character != nullptr && character != Owner(node)) {
    Park(node);
    return UpdateNode(&node->base, event);
  }
  if ((event->flags & 1u) != 0) {
    FollowCamera& c = node->camera;
    c.countdown -= static_cast<f32>(event->delta) * qr::guest::TimeToTicks();
    if (c.countdown < 0.0f) c.countdown = 0.0f;
    u8* agent = CharacterAgentOf(Owner(node));
    // A character without its agent has no camera frame.
    if (agent != nullptr) StepFollowCamera(&c, event, agent, FollowNodeAnchor(node));
    node->word24 &= ~1u;
  } else {
    node->word24 |= 1u;
  }
  return UpdateNode(&node->base, event);
}

namespace {
const ClassTableSlot kFollowNodeSlots[] = {
    {node_slot::kHandleMessage, 0, ClassMethod(&ReleaseFollowMessage)},
    {node_slot::kDestroy, 0, ClassMethod(&DestroyFollowNode)},
    {node_slot::kAttachToContext, 0, ClassMethod(&FollowNodeSetOwner)},
    {node_slot::kCanChangeChunk, 0, ClassMethod(&FollowNodeCanChangeChunk)},
    {node_slot::kGetNodeIndex, 0, ClassMethod(&FollowNodeClass)},
    {node_slot::kLeaveChunk, 0, ClassMethod(&FollowNodeLeftChunk)},
    {node_slot::kRestart, 0, ClassMethod(&FollowNodeStep)},
    {node_slot::kUpdate, 0, ClassMethod(&FollowNodeUpdate)},
    {node_slot::kOnUnlisted, 0, ClassMethod(&NodeIgnoresUnlisted)},
    {80, 0, ClassMethod(&FollowNodeIdentity)},
    {88, 0, ClassMethod(&FollowNodeMakeCamera)},
    {96, 0, ClassMethod(&FollowNodeRestoreCameraDefaults)},
};
}  // namespace
QR_CLASS_TABLE(FollowNode, qr::guest::kFollowNodeMethods, kFollowNodeSlots);
