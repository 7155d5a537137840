/*
 * Walks the code model table of a resource set by id and hands each model found to the slot table
 * its kind selects; the class table entry at the end makes this walk reachable as a virtual call
 * on the set.
 */
#include "game/loading/resource_hooks.h"

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/loading/resource_set.h"
#include "game/objects/code_model.h"
#include "game/objects/title_slots.h"

namespace {
constexpr u32 kTitleCodeModelIds = 200;
}  // namespace

void RegisterTitleCodeModels(GameResourcesPrototype* resources, u32 clear_first) {
  if (clear_first != 0) {
    ReleasePickupSlots();
    ReleaseProjectileSlots();
  }
  const GameObjectResourceTable* table = resources->tables[kCodeModelResources];
  for (u32 id = 0; id < kTitleCodeModelIds; ++id) {
    // TableRecord answers 0 for an empty slot, a null table or an id at or above the capacity, so
    // a smaller table only yields skips.
    auto* model = GuestPointer<CodeModel>(TableRecord(table, id));
    if (model == nullptr) continue;
    const u32 kind = CodeModelKind(model);
    if (kind == kProjectileCodeModel) {
      InstallProjectileSlot(model);
    } else if (kind == kPickupCodeModel) {
      InstallPickupSlot(model);
    }
  }
}

namespace {
const ClassTableSlot kGameResourcesHookSlots[] = {
    QR_SLOT_METHOD(kSetRegisterCodeModelsSlot, 0, &RegisterTitleCodeModels),
};
}  // namespace
QR_CLASS_TABLE(GameResourcesCodeModels, qr::guest::kGameResourcesMethods, kGameResourcesHookSlots);
