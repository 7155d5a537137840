// The stand-ins of the script command and condition classes not built yet (command_frame.h,
// condition_frame.h): one line per class, said the first time any of its operations runs.
#include "game/guest_map.h"
#include "game/platform/say.h"
#include "game/script/commands/command_frame.h"
#include "game/script/conditions/condition_frame.h"

namespace {

struct ScriptClassName {
  u32 table;
  const char* name;  // the guest map's name: the class's, then "Methods"
};
#define QR_SCRIPT_CLASS_NAME(name, address, size) {address, #name},
constexpr ScriptClassName kClassNames[] = {QR_GUEST_MAP_SCRIPT_CLASSES(QR_SCRIPT_CLASS_NAME)};
#undef QR_SCRIPT_CLASS_NAME
constexpr u32 kClassCount = sizeof(kClassNames) / sizeof(kClassNames[0]);
constexpr u32 kMethodsSuffix = 7;  // "Methods"
bool g_said[kClassCount];

// "[quillrun] <class>: not built yet", once per class (a table outside the list: once for all).
void SayNotBuilt(u32 table) {
  u32 i = 0;
  while (i < kClassCount && kClassNames[i].table != table) ++i;
  static bool said_unknown = false;
  bool* said = i < kClassCount ? &g_said[i] : &said_unknown;
  if (*said) return;
  *said = true;
  SayLine line;
  line.Text("[quillrun] ");
  if (i < kClassCount) {
    const char* name = kClassNames[i].name;
    u32 length = 0;
    while (name[length] != 0) ++length;
    line.Text(name, length - kMethodsSuffix);
  } else {
    line.Text("script class at ").Hex(table);
  }
  line.Text(": not built yet").Say();
}

}  // namespace

void UnbuiltCommandExecute(ScriptCommand* command, TimeClock*, BehaviourRunner*, ExecutionState*) {
  SayNotBuilt(command->table);
}

void UnbuiltCommandOperation(ScriptCommand* command, u32) { SayNotBuilt(command->table); }

f32 UnbuiltConditionCheck(ScriptCondition* condition, GameNode*, ExecutionState*, s32*) {
  SayNotBuilt(condition->table);
  return __builtin_nanf("");
}

void UnbuiltConditionOperation(ScriptCondition* condition) { SayNotBuilt(condition->table); }
