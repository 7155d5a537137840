/*
 * Passes a notice to the system's kputs once per flag.
 */
#include "game/core/checked_alloc.h"

#include "game/platform/imports.h"

void SayHeapFull(const char* line, bool* said) {
  if (*said) return;
  *said = true;
  orve_system_kputs(GuestAddress(line));
}
