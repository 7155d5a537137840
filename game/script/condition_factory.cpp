#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/script/script_factories.h"

namespace {

struct ConditionRow {
  u32 table;      // the class table, 0: the id builds nothing
  u16 stored_id;  // the header word as made
  u16 size;       // 20, or 24 and 28 for the classes with variant words
  u8 variant[2];  // the words at +20 and +24 of those classes
};

constexpr ConditionRow kConditionRows[] = {
#include "game/script/condition_rows.inc"
};
constexpr u32 kConditionIds = sizeof(kConditionRows) / sizeof(kConditionRows[0]);
static_assert(kConditionIds == 645);

const ConditionRow* RowOf(u32 id) {
  if (id >= kConditionIds || kConditionRows[id].table == 0) return nullptr;
  return &kConditionRows[id];
}

}  // namespace

u32 ScriptConditionSize(u32 id) {
  const ConditionRow* row = RowOf(id);
  return row != nullptr ? row->size : 0;
}

u32 BuildScriptCondition(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCondition) return 0;
  const ConditionRow* row = RowOf(id);
  if (row == nullptr) return 0;
  auto* condition = static_cast<ScriptCondition*>(QR_ALLOCATE(row->size, "BuildScriptCondition"));
  if (condition == nullptr) return 0;
  // Made empty: argument, threshold and weight are 0 until the reader fills them.
  condition->parameter = 0;
  condition->threshold = 0.0f;
  condition->weight = 0.0f;
  condition->table = row->table;
  for (u32 i = 0; kConditionBytes + 4 * i < row->size; ++i) condition->variant[i] = row->variant[i];
  condition->header = row->stored_id;
  return GuestAddress(condition);
}

void ScriptCondition::Destroy(ScriptCondition* condition, u32 flags) {
  condition->table = qr::guest::kScriptConditionMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(condition);
}

QR_RETAIL_PORT(0x122F70, ScriptCondition::Destroy);

namespace {
const ClassTableSlot kConditionBaseSlots[] = {
    QR_SLOT_METHOD(kConditionDestroySlot, 0, &ScriptCondition::Destroy),
};
}  // namespace
QR_CLASS_TABLE(ScriptCondition, qr::guest::kScriptConditionMethods, kConditionBaseSlots);
