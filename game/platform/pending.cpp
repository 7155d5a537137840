/*
 * Prints a line once per caller-owned flag, which it sets before printing.
 */
#include "game/platform/pending.h"

#include "game/platform/imports.h"

void NotBuiltYet(const char* line, bool* said) {
  if (*said) return;
  *said = true;
  orve_system_kputs(GuestAddress(line));
}
