// The node controllers' base class, the joint hooks' base destroy and the object-event and builder
// base destroys the title code reaches at their own retail addresses.
#include "game/title/controllers/node_controller.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/object_builder.h"
#include "game/platform/ports.h"

// Supplies the defaults that node controllers fall back on, plus the base destroys of joint hooks,
// object events and builders. The head written here holds the class table through which a
// controller's methods are called. Start, Frame, Restart and Stop are empty, so a class without
// its own version still has something to call in each slot. The event and builder destroys only
// forward to shared destructors.
void InitNodeControllerHead(NodeController* controller, u32 table, u32 owner, u32 kind) {
  controller->table = table;
  controller->owner = owner;
  controller->kind = static_cast<u8>(kind);
}

void NodeController_Destroy(NodeController* controller, u32 flags) {
  // Derived parts are finished by now, so the base table goes back in before the optional free.
  // With flags 0 the object stays allocated and later calls reach the base methods.
  controller->table = qr::guest::kNodeControllerMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(controller);
}
QR_RETAIL_PORT(0x122EF0, NodeController_Destroy);
void NodeController_Start(NodeController*) {}
QR_RETAIL_PORT(0x122F20, NodeController_Start);
void NodeController_Frame(NodeController*, u32) {}
QR_RETAIL_PORT(0x122F28, NodeController_Frame);
void NodeController_Restart(NodeController*) {}
QR_RETAIL_PORT(0x122F30, NodeController_Restart);
void NodeController_Stop(NodeController*) {}
QR_RETAIL_PORT(0x122F38, NodeController_Stop);

// The describe slot has no base method in this table, so call it only on a class whose own table
// fills it.
const ClassTableSlot kNodeControllerSlots[] = {
    QR_SLOT_METHOD(kNodeControllerDestroySlot, 0, &NodeController_Destroy),
    QR_SLOT_METHOD(kNodeControllerStartSlot, 0, &NodeController_Start),
    QR_SLOT_METHOD(kNodeControllerFrameSlot, 0, &NodeController_Frame),
    QR_SLOT_METHOD(kNodeControllerRestartSlot, 0, &NodeController_Restart),
    QR_SLOT_METHOD(kNodeControllerStopSlot, 0, &NodeController_Stop),
};
QR_CLASS_TABLE(NodeController, qr::guest::kNodeControllerMethods, kNodeControllerSlots);

// A hook's table word is its first word, so it is written through the pointer itself, unlike a
// controller's at +8.
void JointHook_Destroy(u32* hook, u32 flags) {
  *hook = qr::guest::kJointHookMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(hook);
}
QR_RETAIL_PORT(0x122F40, JointHook_Destroy);
const ClassTableSlot kJointHookSlots[] = {QR_SLOT_METHOD(kDestructorSlot, 0, &JointHook_Destroy)};
QR_CLASS_TABLE(JointHook, qr::guest::kJointHookMethods, kJointHookSlots);

void GameEvent_ApplyNothing(void*) {}
QR_RETAIL_PORT(0x123000, GameEvent_ApplyNothing);

// The flags pass through unchanged, which leaves the decision to free with the shared destructor.
void GameEvent_Destroy(EventCaller* event, u32 flags) {
  DestroyEventCaller(event, flags);
}
QR_RETAIL_PORT(0x123068, GameEvent_Destroy);
void GameEvent_ArgumentEventDestroy(EventCaller* event, u32 flags) {
  DestroyEventCaller(event, flags);
}
QR_RETAIL_PORT(0x123008, GameEvent_ArgumentEventDestroy);
void GameEvent_EventCallerDestroy(EventCaller* event, u32 flags) {
  DestroyEventCaller(event, flags);
}
QR_RETAIL_PORT(0x122FA0, GameEvent_EventCallerDestroy);

// Both builder destroys end in the same function, so a change made there reaches both.
void DestroyItemBuilderBase(ObjectBuilder* builder, u32 flags) {
  DestroyScriptBuilderObject(builder, flags);
}
QR_RETAIL_PORT(0x122EC0, DestroyItemBuilderBase);
void DestroyScriptBuilder(ObjectBuilder* builder, u32 flags) {
  DestroyScriptBuilderObject(builder, flags);
}
QR_RETAIL_PORT(0x11C220, DestroyScriptBuilder);
