/*
 * Switches an instance node between its embedded placement and a separately allocated copy that
 * the node owns. second_placement holds the copy or null, and current_placement points at
 * whichever of the two is in use.
 */
#include "game/agents/second_placement.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/platform/ports.h"

void ClearComebackPlacement(InstanceNodePrototype* node) {
  // Redirected before the copy is freed, so current_placement is not left pointing at released
  // memory.
  node->current_placement = &node->placement;
  if (CharacterPlacement* own = node->second_placement) {
    StringDelete(&own->chunk);
    MemoryDeallocate_(own);
  }
  node->second_placement = nullptr;
}

// The class-table method that drops the own copy for kinds 0 and 1 only.
void FUN_0023d300(InstanceNodePrototype* node, u32 kind) {
  if (kind == 0 || kind == 1) ClearComebackPlacement(node);
}
QR_RETAIL_PORT(0x0023D300, FUN_0023d300);

CharacterPlacement* SetComebackPlacement(InstanceNodePrototype* node,
                                         const CharacterPlacement* placement) {
  CharacterPlacement* own = node->second_placement;
  if (own == nullptr) {
    own = QR_NEW(CharacterPlacement, "SetComebackPlacement");
    if (own == nullptr) return nullptr;
    own->chunk = GameString{};
    CopyCharacterPlacement(own, placement);
    // Stored once the copy is filled; later calls find it here and assign into the same record.
    node->second_placement = own;
  } else {
    CharacterPlacement::Assign(own, placement);
  }
  node->current_placement = own;
  return own;
}

CharacterPlacement* NodeTargetPlacement(GameNode* node) {
  // Answers the embedded placement even while the node's own copy is current.
  return &reinterpret_cast<InstanceNodePrototype*>(node)->placement;
}

void UseOwnPlacement(GameNode* node) {
  ClearComebackPlacement(reinterpret_cast<InstanceNodePrototype*>(node));
}

QR_RETAIL_PORT(0x0023D4C0, ClearComebackPlacement);
QR_RETAIL_PORT(0x0023D510, SetComebackPlacement);
