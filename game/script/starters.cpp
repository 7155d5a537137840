// Starters of an object instance context: one starter of its game object's table queued for the
// instance's own scripts as a script event (event_caller.h).
#include "game/core/heap.h"
#include "game/core/checked_alloc.h"
#include "game/instances/event_caller.h"
#include "game/instances/reference.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/script/script_events.h"

s32 ExecuteEvent(ObjectInstanceContextBase* x, u32 slot, InstanceContext* other, u32 flag,
                 u8 byte) {
  const GameObject* o = x->object;
  if (o == nullptr || (x->flags & kStartersSuppressed) != 0 || slot >= (o->scripts.count & 0xFFu))
    return 0;
  if (o->scripts.items == 0) return 1;
  const u16 id = GuestPointer<const u16>(o->scripts.items)[slot];
  if (id != 0xFFFF) QueueStarter(x, &id, other, flag, byte);
  return 1;
}

void QueueStarter(ObjectInstanceContextBase* x, const u16* starter, InstanceContext* other,
                  u32 flag, u8 byte) {
  InstanceContext* owner = x->owner;
  ReferenceRecord* holder = owner != nullptr ? AddReference(owner) : nullptr;
  auto* caller = QR_NEW(ScriptEventCaller, "QueueStarter");
  if (caller == nullptr) {
    RemoveReference(&holder);  // the starter is dropped
    return;
  }
  InitScriptEventCaller(caller, starter, byte, flag, &holder, other, kInstanceNodeClasses);
  if (owner != nullptr) {
    PostEvent(&caller->head, owner);
  } else {
    // Nowhere to queue it: the caller goes at once.
    DestroyEventCaller(&caller->head, 3);
  }
}
