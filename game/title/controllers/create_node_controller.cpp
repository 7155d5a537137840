// The create-node-controller command.
#include "game/title/controllers/create_node_controller.h"

#include "game/agents/node_controller_slot.h"
#include "game/animation/ogi_node.h"
#include "game/core/checked_alloc.h"
#include "game/script/behaviour_runner.h"
#include "game/script/token_list.h"
#include "game/title/controllers/title_controllers.h"

namespace {

constexpr u16 kKeyword = 0xFFFF;

// A new controller of `kind` for `node`, null for a kind outside 0-3 or a full heap.
NodeController* MakeController(u32 kind, u32 node) {
  // Indexed by kind, so the order must follow the kind numbers; a size in the wrong place would
  // give a constructor too little memory.
  static constexpr u32 kBytes[] = {kJointAimControllerBytes, kMaskControllerBytes,
                                   kSplineControllerBytes, kSkateControllerBytes};
  // Must come before the table is indexed: the kind is a byte from the command and can be as high
  // as 255.
  if (kind > kSkateControllerKind) return nullptr;
  void* memory = QR_ALLOCATE(kBytes[kind], "Cmd645_CreateNodeController_Execute");
  if (memory == nullptr) return nullptr;
  switch (kind) {
    case kJointAimControllerKind:
      return reinterpret_cast<NodeController*>(
          JointAimController::Construct(static_cast<JointAimController*>(memory), node, kind));
    case kMaskControllerKind: return &MaskController_Construct(memory, node, kind)->head;
    case kSplineControllerKind: return &SplineController_Construct(memory, node, kind)->head;
    // The range test above leaves only the skate kind for this case.
    default: return &SkateController_Construct(memory, node, kind)->head;
  }
}

}  // namespace

void Cmd645_CreateNodeController_Execute(ScriptCommand* command, TimeClock*,
                                         BehaviourRunner* runner, ExecutionState*) {
  const u32 word = Payload<u32>(command, 12);
  void* node = runner->agent;
  const u32 held = *GuestPointer<u32>(GuestAddress(node) + kObjectNodeControllerWord);
  // With the flag set, a node that already holds a controller keeps it and nothing is allocated.
  if ((word & kCreateOnlyWithoutController) != 0 && held != 0) return;
  NodeController* controller = MakeController(word & 0xFFu, GuestAddress(node));
  // When no controller could be made, the slot is not touched and the node keeps what it held.
  if (controller != nullptr) SetNodeController(node, controller);
}

void Cmd645_CreateNodeController_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != kKeyword) return;
    u32& word = Payload<u32>(command, 12);
    if (t->value == 253) word |= kCreateOnlyWithoutController;
    // Keywords 666 to 669 become kinds 0 to 3, so 668 gives 2. Only the low byte is replaced, so
    // the bits above it stay, and the last kind keyword wins.
    if (t->value >= 666 && t->value <= 669) word = (word & ~0xFFu) | (t->value - 666);
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd645_CreateNodeController, &Cmd645_CreateNodeController_Execute,
                             &Cmd645_CreateNodeController_ParseTokens);
