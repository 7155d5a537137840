// The trigger record's destructor and class id, and the append of a trigger or camera node's
// targets (layout_trigger.h, trigger_node.h).
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/layout_trigger.h"
#include "game/platform/imports.h"
#include "game/script/trigger_node.h"
#include "game/platform/ports.h"

void DestroyTriggerRecord(LayoutTrigger* trigger, u32 flags) {
  trigger->table = qr::guest::kTriggerRecordMethods;
  if (trigger->targets.ids != 0) MemoryDeallocate_(GuestPointer<void>(trigger->targets.ids));
  trigger->targets.ids = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(trigger);
}

u32 GetTriggerClassId(LayoutTrigger*) { return 0x1813; }

// Targets come from disc records: a list already full refuses the rest, said once.
s32 AppendNodeTarget(BaseTriggerNode* node, u32 value, u32 room) {
  const u32 count = TriggerTargetCount(node->word);
  if (count >= room || count >= 0xFF) {
    static bool said = false;
    if (!said) {
      said = true;
      orve_system_kputs(GuestAddress(
          "[quillrun] trigger: more targets than its node holds; the rest are dropped\n"));
    }
    return 0;
  }
  *GuestPointer<u32>(GuestAddress(node) + offsetof(BaseTriggerNode, targets) + 4 * count) = value;
  node->word = (node->word & ~0xFF00u) | ((count + 1) << 8);
  return 1;
}

s32 TriggerNodeAddInstance(BaseTriggerNode* node, InstanceContext* instance) {
  return AppendNodeTarget(node, GuestAddress(instance));
}
QR_RETAIL_PORT(0x001F6298, TriggerNodeAddInstance);  // also known as `AddInstance`

namespace {
const ClassTableSlot kTriggerRecordSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyTriggerRecord)};
}  // namespace
QR_CLASS_TABLE(LayoutTrigger, qr::guest::kTriggerRecordMethods, kTriggerRecordSlots);
QR_CLASS_TABLE(GameTrigger, qr::guest::kGameTriggerMethods, kTriggerRecordSlots);
QR_CLASS_TABLE(GameCamera, qr::guest::kGameCameraMethods, kTriggerRecordSlots);
