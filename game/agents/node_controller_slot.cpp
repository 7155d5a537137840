// The object node's controller word.
#include "game/agents/node_controller_slot.h"

#include "game/core/virtual_call.h"
#include "game/title/controllers/node_controller.h"
#include "game/platform/ports.h"

void SetNodeController(void* node, NodeController* controller) {
  u32* word = GuestPointer<u32>(GuestAddress(node) + kObjectNodeControllerWord);
  if (*word != 0) {
    NodeController* old = GuestPointer<NodeController>(*word);
    CallClassTableAt(old, NodeController::kTableWord, kNodeControllerStopSlot);
    CallClassTableAt(old, NodeController::kTableWord, kNodeControllerDestroySlot, 3u);
  }
  *word = GuestAddress(controller);
  CallClassTableAt(controller, NodeController::kTableWord, kNodeControllerStartSlot);
}
QR_RETAIL_PORT(0x0023E420, SetNodeController);
