// The module's entry, run by the host on the game fiber. The port of the retail entry (heap break,
// the game's main function, the exit import) is called from here once it exists; until then the
// entry returns, which the host reports as "entry returned".
#include "game/platform/module.h"

QR_EXPORT("entry") void ModuleEntry() {}
