// The builders of the two script factories. The retail class tables of two of the game context's
// builders name the factories, but which two and at what retail addresses is the retail data's:
// the module registers a builder of its own for each, on class tables of its own, after the game
// context's ten, so every script read (and BuildObject) finds them first for kinds -10 and -11.
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/script/script_factories.h"

namespace {

const OwnClassEntry kCommandBuilderTable[3] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyScriptBuilderObject),
    QR_OWN_SLOT_METHOD(kBuilderBuildSlot, &BuildScriptCommand),
};
const OwnClassEntry kConditionBuilderTable[3] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &DestroyScriptBuilderObject),
    QR_OWN_SLOT_METHOD(kBuilderBuildSlot, &BuildScriptCondition),
};

bool RegisterOwnBuilder(ObjectBuilderList* list, const OwnClassEntry* table) {
  auto* builder =
      static_cast<ObjectBuilder*>(QR_ALLOCATE(sizeof(ObjectBuilder), "ScriptFactoryBuilder"));
  if (builder == nullptr) return false;
  builder->table = GuestAddress(table);
  if (RegisterObjectBuilder(list, builder)) return true;
  MemoryDeallocate_(builder);
  return false;
}

}  // namespace

bool RegisterScriptFactoryBuilders(ObjectBuilderList* list) {
  if (list == nullptr) return false;
  const bool commands = RegisterOwnBuilder(list, kCommandBuilderTable);
  const bool conditions = RegisterOwnBuilder(list, kConditionBuilderTable);
  return commands && conditions;
}
