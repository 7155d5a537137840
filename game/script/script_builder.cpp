// The builder through which the script readers reach the two script factories.
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/script/script_factories.h"

namespace {

// Entries are found by position: 1 destroys and 2 builds, so their order must stay as it is.
const OwnClassEntry kScriptFactoryBuilderTable[3] = {
    {0, 0, nullptr},
    {0, 0, ClassMethod(&DestroyScriptBuilderObject)},
    {0, 0, ClassMethod(&BuildScriptObject)},
};

}  // namespace

u32 BuildScriptObject(ObjectBuilder* builder, u32 id, s32 kind) {
  // The kind alone picks the factory; any other kind answers 0, the same answer the factories give
  // for an id that builds nothing.
  if (kind == kBuildCommand) return BuildScriptCommand(builder, id, kind);
  if (kind == kBuildCondition) return BuildScriptCondition(builder, id, kind);
  return 0;
}

bool RegisterScriptFactoryBuilder(ObjectBuilderList* list) {
  if (list == nullptr) return false;
  auto* builder =
      static_cast<ObjectBuilder*>(QR_ALLOCATE(sizeof(ObjectBuilder), "RegisterScriptFactoryBuilder"));
  if (builder == nullptr) return false;
  builder->table = GuestAddress(kScriptFactoryBuilderTable);
  // A builder that was registered stays allocated for the list; one that was refused is freed
  // here, as nothing else holds its address.
  if (RegisterObjectBuilder(list, builder)) return true;
  MemoryDeallocate_(builder);
  return false;
}
