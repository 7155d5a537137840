// The follow node and its follow camera: the camera anchor made in the character's chunk, the
// choice of the current camera node among those the character's triggers offer, the toggle that
// locks the camera, and the frame step that runs the follow rig.
#include "game/camera/follow_node.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/camera/rig_parts.h"
#include "game/character/character_shared.h"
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
#include "game/platform/ports.h"

namespace {

using namespace follow_option;

constexpr u32 kFollowNodeIdentity = 36871;
constexpr u32 kCharacterSlots = 6;

InstanceContext* Owner(const FollowNode* node) { return node->base.owner; }


// The game controller's current character, or 0.
InstanceContext* CurrentCharacter() {
  // Null comes back without a controller record, for a slot out of range, or when the slot's
  // reference has no target; FollowNodeUpdate takes null as no rival and keeps its camera running.
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return nullptr;
  // The slot is bits 8 to 11 of the mode word, so 0x0325 selects slot 3. Four bits can hold 0 to
  // 15 but the table has six entries, so 6 and above must be turned away before the holder address
  // is formed.
  const u32 slot = (*reinterpret_cast<u32*>(controller + game_controller::kModeWord) >> 8) & 15u;
  if (slot >= kCharacterSlots) return nullptr;
  auto* holder =
      reinterpret_cast<ReferenceRecord**>(controller + game_controller::kCharacterSlots + 4 * slot);
  return static_cast<InstanceContext*>(HolderTarget(holder));
}

ChunkData* CreationChunk(const FollowNode* node) {
  const u8* creation = GuestPointer<u8>(node->creation);
  if (creation == nullptr) return nullptr;
  return static_cast<ChunkData*>(
      HolderTarget(reinterpret_cast<ReferenceRecord* const*>(creation + 20)));
}

// Unlike FollowNodeLeftChunk, parking keeps the anchor reference, so a later restart in the same
// chunk can take up the same camera instance.
void Park(FollowNode* node) {
  UnregisterNode(Owner(node), 0, &node->base);
  if (InstanceContext* anchor = FollowNodeAnchor(node)) CallDeactivate(anchor);
}

// Nothing is read from the message, but its holder still has to be handed to ReleaseEventCaller.
void ReleaseFollowMessage(FollowNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
u32 FollowNodeClass(FollowNode*) { return kFollowNodeClass; }
u32 FollowNodeIdentity(FollowNode*) { return kFollowNodeIdentity; }

// The owner goes in first because RestartCamera passes Owner(node) on. The chunk comes from the
// creation record here, whereas FollowNodeStep takes it from the owner.
void FollowNodeSetOwner(FollowNode* node, InstanceContext* owner) {
  SetContextIfNone(&node->base, owner);
  RestartCamera(node, CreationChunk(node));
}

// Fills the table's restart slot, so it rebuilds the camera instead of advancing it by a frame;
// FollowNodeUpdate does the latter. An owner that stands in no chunk leaves the camera as it was.
void FollowNodeStep(FollowNode* node, TimeClock* event, s32) {
  InstanceContext* owner = Owner(node);
  if (owner == nullptr || owner->chunk == nullptr) return;
  node->base.stamp = static_cast<u32>(event->time);
  RestartCamera(node, owner->chunk);
}

// Past the two flag tests, the result is that of LinkedChunkTakeInstance for the anchor: the node
// can follow its character through a link only if its camera instance can go too.
s32 FollowNodeCanChangeChunk(FollowNode* node, ChunkData*, LinkView* link) {
  if ((reinterpret_cast<const u8*>(link)[2] & 4u) == 0) return 0;
  InstanceContext* anchor = FollowNodeAnchor(node);
  if (anchor == nullptr) return 1;  // nothing to carry
  if ((reinterpret_cast<const u8*>(anchor)[6] & 2u) != 0) return 0;
  return LinkedChunkTakeInstance(link, anchor);
}

void FollowNodeLeftChunk(FollowNode* node, s32) {
  // The instance is reached through the reference, so it is removed before the reference is
  // dropped. The null anchor then makes the next FollowNodeMakeCamera create a new instance.
  if (InstanceContext* anchor = FollowNodeAnchor(node)) CallRemove(anchor);
  RemoveReference(&node->anchor);
  node->anchor = nullptr;
}

}  // namespace


FollowNode* ConstructFollowNode(void* memory, u32 creation) {
  auto* node = static_cast<FollowNode*>(memory);
  InitGameNode_(&node->base);
  node->anchor = nullptr;
  node->creation = creation;
  node->base.table = qr::guest::kFollowNodeMethods;
  FollowCamera& c = node->camera;
  ConstructFollowCameraRig(&c.rig);
  // Smoothing, steering and running start on (0x23); ignoring triggers, the toggle and the lock
  // start off.
  c.options = kMade;
  // The allocator does not clear: the camera-node words, the lens answer and the countdown start
  // empty so that nothing stale is read as a node or a rig.
  c.previous = c.current = c.last_used = c.forced = nullptr;
  c.priority = 0;
  c.active = nullptr;
  c.countdown = 0.0f;
  node->event_flags = 0;
  return node;
}

void DestroyFollowNode(FollowNode* node, u32 flags) {
  node->base.table = qr::guest::kFollowNodeMethods;
  if (InstanceContext* anchor = FollowNodeAnchor(node)) {
    CallRemove(anchor);
    RemoveReference(&node->anchor);
  }
  node->anchor = nullptr;
  // The rig is embedded in the node, so it must be gone before DestroyNode_, which alone receives
  // the caller's flags.
  DestroyFollowCameraRig(&node->camera.rig, 2);
  DestroyNode_(&node->base, flags);
}

InstanceContext* FollowNodeMakeCamera(FollowNode* node, ChunkData* chunk) {
  // An anchor already standing in the chunk is kept: a restart in the same chunk makes no second
  // camera instance.
  InstanceContext* held = FollowNodeAnchor(node);
  // The null test on chunk matters because a held anchor that is in no chunk would otherwise match
  // a null chunk and be reused.
  InstanceContext* anchor = held != nullptr && held->chunk == chunk && chunk != nullptr
                                ? held
                                : CreateCameraViewInstance(chunk, nullptr);
  // A failed creation also comes through here: the old reference is dropped and the anchor becomes
  // null.
  if (anchor != held) {
    RemoveReference(&node->anchor);
    node->anchor = anchor != nullptr ? AddReference(anchor) : nullptr;
  }
  // The clock is the top byte, and the low 24 bits survive: 0x05001234 becomes 0x00001234.
  if (anchor != nullptr) anchor->distance_clock &= 0x00FFFFFFu;  // clock 0
  return anchor;
}

void RestartCamera(FollowNode* node, ChunkData* chunk) {
  // The character's defaults are applied after the restart, so they win wherever both write the
  // same field.
  InstanceContext* anchor = FollowNodeMakeCamera(node, chunk);
  RestartFollowCamera(&node->camera, anchor, Owner(node));
  RestoreCameraDefaults(node);
  node->camera.countdown = 0.0f;
}

s32 FollowNodeUpdate(FollowNode* node, TimeClock* event) {
  InstanceContext* character = CurrentCharacter();
  // Another current character parks this node on every update, yet UpdateNode still runs for it.
  if (character != nullptr && character != Owner(node)) {
    Park(node);
    return UpdateNode(&node->base, event);
  }
  if ((event->flags & 1u) != 0) {
    FollowCamera& c = node->camera;
    c.countdown -= static_cast<f32>(event->delta) * qr::guest::TimeToTicks();
    // A step longer than the time left ends at zero: 0.010 less 0.016 would give -0.006.
    if (c.countdown < 0.0f) c.countdown = 0.0f;
    u8* agent = reinterpret_cast<u8*>(CharacterAgentOf(Owner(node)));
    // A character without its agent has no camera frame.
    if (agent != nullptr) StepFollowCamera(&c, event, agent, FollowNodeAnchor(node));
    node->event_flags &= ~1u;
  } else {
    node->event_flags |= 1u;
  }
  return UpdateNode(&node->base, event);
}

namespace {
const ClassTableSlot kFollowNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseFollowMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyFollowNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &FollowNodeSetOwner),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &FollowNodeCanChangeChunk),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &FollowNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &FollowNodeLeftChunk),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &FollowNodeStep),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &FollowNodeUpdate),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(follow_node_slot::kIdentity, 0, &FollowNodeIdentity),
    QR_SLOT_METHOD(follow_node_slot::kMakeCamera, 0, &FollowNodeMakeCamera),
    QR_SLOT_METHOD(follow_node_slot::kRestoreCameraDefaults, 0, &RestoreCameraDefaults),
};
}  // namespace
QR_CLASS_TABLE(FollowNode, qr::guest::kFollowNodeMethods, kFollowNodeSlots);

QR_RETAIL_PORT(0x0017B3E0, ConstructFollowNode);
