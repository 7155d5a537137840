// One line to the user's terminal from module code (through orve_system_kputs). `line` is module
// data (a literal) ending in a newline; outside text never goes into it unescaped.
#pragma once

#include "game/platform/imports.h"

inline void Say(const char* line) { orve_system_kputs(GuestAddress(line)); }

// Says `line` the first time only; `said` is the caller's own flag (a static at the call site).
inline void SayOnce(const char* line, bool* said) {
  if (*said) return;
  *said = true;
  Say(line);
}
