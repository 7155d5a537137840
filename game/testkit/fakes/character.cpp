// Recording fakes of the playable character's code that is not built yet (the parts themselves are
// the product's).
#include "game/character/character_aim.h"
#include "game/character/character_parts.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

// Controls handlers: recorded with their counts; the record is a handler with its class table and
// no binding entries.
#include "game/character/controls_handler.h"
#include "game/guest_map.h"
ControlsHandler* ControlsHandler::Construct(ControlsHandler* c, u32 analog_count, u32 digital_count) {
  qt::NeighbourCall("ControlsHandler::Construct", 0, c, analog_count, digital_count);
  c->bindings = ButtonBindings{};
  c->table = qr::guest::kControlsHandlerMethods;
  return c;
}
