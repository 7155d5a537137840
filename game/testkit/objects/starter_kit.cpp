/*
 * Lists an instance's queued script events by walking its pending messages from the tail back to
 * the head, skipping messages with no target or another class.
 */
#include "game/testkit/objects/starter_kit.h"

#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/script/script_events.h"

namespace qt {

u32 QueuedStarters(InstanceContext* context, QueuedStarter* out, u32 max) {
  MessageLink* oldest = context->pending_messages;
  while (oldest != nullptr && oldest->next != nullptr) oldest = oldest->next;
  u32 n = 0;
  for (MessageLink* m = oldest; m != nullptr; m = m->previous) {
    auto* e = static_cast<ScriptEventCaller*>(HolderTarget(&m->event));
    if (e == nullptr || e->head.class_code != kScriptEventCode) continue;
    // Counting goes on past max: three starters with max 2 fill two entries and return 3.
    if (n < max)
      out[n] = QueuedStarter{e->starter, static_cast<u8>(e->flag & 1u), e->other, e->slot};
    ++n;
  }
  return n;
}

}  // namespace qt
