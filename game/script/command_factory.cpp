#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/script/script_factories.h"

namespace {

struct CommandRow {
  u32 table;  // the class table, 0: the id builds nothing
  u32 size;   // bytes, header included
};

constexpr CommandRow kCommandRows[] = {
#include "game/script/command_rows.inc"
};
constexpr u32 kCommandIds = sizeof(kCommandRows) / sizeof(kCommandRows[0]);
static_assert(kCommandIds == 663);

const CommandRow* RowOf(u32 id) {
  if (id >= kCommandIds || kCommandRows[id].table == 0) return nullptr;
  return &kCommandRows[id];
}

}  // namespace

u32 ScriptCommandSize(u32 id) {
  const CommandRow* row = RowOf(id);
  return row != nullptr ? row->size : 0;
}

u32 ScriptCommandClassSize(u32 table) {
  for (const CommandRow& row : kCommandRows) {
    if (row.table == table && table != 0) return row.size;
  }
  return 0;
}

u32 BuildScriptCommand(ObjectBuilder*, u32 id, s32 kind) {
  if (kind != kBuildCommand) return 0;
  const CommandRow* row = RowOf(id);
  if (row == nullptr) return 0;
  auto* command = static_cast<ScriptCommand*>(QR_ALLOCATE(row->size, "BuildScriptCommand"));
  if (command == nullptr) return 0;
  // Made empty: the payload is zero until the reader fills it.
  memset(command, 0, row->size);
  command->table = row->table;
  command->header = kCommandMade;
  command->next = 0;
  return GuestAddress(command);
}

void DestroyScriptCommandBase(ScriptCommand* command, u32 flags) {
  command->table = qr::guest::kScriptCommandInterfaceMethods;
  // The first command owns its list, and each command goes after its successor: the rest is
  // turned round in place and destroyed from its last command in a loop, each cut off before its
  // own destructor runs, so a long list never nests destructor calls.
  u32 last_first = ReverseChain<ScriptCommand>(command->next);
  command->next = 0;
  while (last_first != 0) {
    auto* next = GuestPointer<ScriptCommand>(last_first);
    last_first = next->next;
    next->next = 0;
    CallClassTableAt(next, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  }
  if ((flags & 1u) != 0) MemoryDeallocate2_(command);
}

QR_RETAIL_PORT(0x2083A0, DestroyScriptCommandBase);

namespace {
const ClassTableSlot kCommandBaseSlots[] = {
    QR_SLOT_METHOD(kCommandDestroySlot, 0, &DestroyScriptCommandBase),
};
}  // namespace
QR_CLASS_TABLE(ScriptCommandInterface, qr::guest::kScriptCommandInterfaceMethods,
               kCommandBaseSlots);
