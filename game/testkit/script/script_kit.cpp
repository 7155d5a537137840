/*
 * Wraps the command and condition factory functions in heap-made builders, each with a class table
 * holding its function in the build slot, and hands them to the shared registry, the command
 * builder first.
 */
#include "game/testkit/script/script_kit.h"

#include "game/core/heap.h"
#include "game/script/script_factories.h"
#include "game/testkit/builders.h"

namespace qt {
namespace {

template <typename F>
ObjectBuilder* NewBuilder(F build) {
  auto* builder = static_cast<ObjectBuilder*>(MemoryAllocate(sizeof(ObjectBuilder)));
  builder->table = ClassTable::New(3).Entry(kBuilderBuildSlot, build).address();
  return builder;
}

}  // namespace

ObjectBuilderList* RegisterScriptFactories() {
  ObjectBuilderList* list = GetObjectBuilderList();
  RegisterObjectBuilder(list, NewBuilder(&BuildScriptCommand));
  RegisterObjectBuilder(list, NewBuilder(&BuildScriptCondition));
  return list;
}

}  // namespace qt
