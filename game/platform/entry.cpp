// The module's entry, run by the host on the game fiber: the game's own entry (the heap break,
// the game's main function, its result to the host's exit), which never returns.
#include "game/flow/main_loop.h"
#include "game/platform/module.h"

QR_EXPORT("entry") void ModuleEntry() { EntryBody(); }
