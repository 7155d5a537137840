/*
 * Runs the trigger node of a layout camera and the events it sends. For a visiting instance,
 * CameraNodeEnteredOrStayed posts a CameraEvent that names the node's own instance to the visitor,
 * then one that names the visitor to the trigger's targets. Both events carry the node pointer,
 * through which a receiver can reach the camera record. The node owns that record from
 * InitCameraNode until DestroyCameraNode. The tables at the end bind the functions to their class
 * slots.
 */
#include "game/camera/camera_nodes.h"

#include "game/camera/main_camera.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/reference.h"

namespace {

// A new caller naming `named` (0: none) for the node, or null when the heap is full.
CameraEvent* NewCameraEvent(CameraNode* node, InstanceContext* named) {
  // The reference is taken before the allocation, so a failed allocation has to give it back. On
  // success InitCameraEvent takes it over and nothing is released here.
  ReferenceRecord* reference = named != nullptr ? AddReference(named) : nullptr;
  auto* caller = QR_NEW(CameraEvent, "CameraNode::EnteredOrStayed");
  if (caller == nullptr) {
    RemoveReference(&reference);
    return nullptr;
  }
  return InitCameraEvent(caller, &reference, node->trigger.node_classes, node);
}

void AttachCameraNode(CameraNode* node, InstanceContext* context) {
  AttachTriggerNode(&node->trigger, context);
}
void RestartCameraNode(CameraNode* node, TimeClock*, s32) {
  BaseTriggerNode::Reset(&node->trigger);
}
void ReleaseCameraMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
void CameraNodeNothing(CameraNode*) {}

}  // namespace

GameNode* InitCameraNode(void* memory, ChunkData* chunk, const LayoutTrigger* camera) {
  auto* node = static_cast<CameraNode*>(memory);
  TriggerNode_Construct(&node->trigger, chunk, camera);
  node->trigger.base.table = qr::guest::kCameraNodeMethods;
  node->trigger.word |= kCameraNodeWordFlag;
  // The const_cast only satisfies the accessor's signature; the layout trigger is read here, not
  // written. The record it names belongs to the node from now on.
  node->camera =
      GuestPointer<MainCamera>(*CameraDescriptionWord(const_cast<LayoutTrigger*>(camera)));
  node->camera_caller = 0;
  return &node->trigger.base;
}

void DestroyCameraNode(CameraNode* node, u32 flags) {
  node->trigger.base.table = qr::guest::kCameraNodeMethods;
  // Flags 3 have the record freed as well as destroyed, whereas the caller's `flags` go only to
  // the trigger part below.
  if (node->camera != nullptr) DestroyMainCamera(node->camera, 3);
  node->camera = nullptr;
  DestroyBaseTriggerNode(&node->trigger, flags);
}

void CameraNodeEnteredOrStayed(CameraNode* node, InstanceContext* instance) {
  // The first event is cached because it names the same owner for each visitor, so one caller can
  // serve them all until CameraNodeForgetEvent clears the word.
  if (node->camera_caller == 0) {
    node->camera_caller = GuestAddress(NewCameraEvent(node, node->trigger.base.owner));
  }
  PostEvent(GuestPointer<EventCaller>(node->camera_caller), instance);
  CameraEvent* second = nullptr;
  const u32 count = TriggerTargetCount(node->trigger.word);
  // The count comes from the trigger word, so it is also capped by the room in `targets` to keep
  // the index inside the array.
  for (u32 k = 0; k < count && k < kTriggerNodeTargetRoom; ++k) {
    // Made on the first pass only: a trigger without targets allocates nothing, and one with three
    // targets posts the same caller three times.
    if (k == 0) second = NewCameraEvent(node, instance);
    if (second == nullptr) return;
    PostEvent(&second->head, node->trigger.targets[k]);
  }
}

void CameraNodeForgetEvent(CameraNode* node) { node->camera_caller = 0; }
u32 CameraNodeClass(CameraNode*) { return kCameraNodeClass; }
u32 CameraNodeTypeId(CameraNode*) { return kCameraNodeTypeId; }

CameraEvent* InitCameraEvent(CameraEvent* caller, ReferenceRecord** reference, u32 value,
                             CameraNode* node) {
  // Two tables are passed because the base constructor installs the plain event caller's table
  // before the CameraEvent one.
  InitEventCaller(&caller->head, kCameraEventCode, reference, value, qr::guest::kEventCallerMethods,
                  qr::guest::kCameraEventMethods);
  caller->node = node;
  return caller;
}

void DestroyCameraEvent(CameraEvent* caller, u32 flags) {
  DestroyEventCaller(&caller->head, flags);
}

namespace {
// The node operations, then (from +80) the node's own: GetType, EnteredOrStayed, ForgetEvent and
// three that do nothing.
const ClassTableSlot kCameraNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseCameraMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyCameraNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &AttachCameraNode),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &CameraNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &RestartCameraNode),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateNode),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(camera_node_slot::kGetType, 0, &CameraNodeTypeId),
    QR_SLOT_METHOD(camera_node_slot::kEnteredOrStayed, 0, &CameraNodeEnteredOrStayed),
    QR_SLOT_METHOD(camera_node_slot::kForgetEvent, 0, &CameraNodeForgetEvent),
    QR_SLOT_METHOD(camera_node_slot::kNothing1, 0, &CameraNodeNothing),
    QR_SLOT_METHOD(camera_node_slot::kNothing2, 0, &CameraNodeNothing),
    QR_SLOT_METHOD(camera_node_slot::kNothing3, 0, &CameraNodeNothing),
};
const ClassTableSlot kCameraEventSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraEvent)};
}  // namespace
QR_CLASS_TABLE(CameraNode, qr::guest::kCameraNodeMethods, kCameraNodeSlots);
QR_CLASS_TABLE(CameraEvent, qr::guest::kCameraEventMethods, kCameraEventSlots);
