// Loads that cannot complete: a section its reader refuses (a header or item table the file cannot
// hold, a kind its owner does not read) or a file that is missing. The section framework reports
// each one here with the owner it was read for, says one line naming the file and why, and then
// ends the section at its owner with nothing handed out, so nothing waits for it; an owner's
// waiter (the chunk loader) asks here whether its owner's load failed and takes its failure
// branch. A few owners are kept (the newest); an owner is forgotten when it is queued again or
// asked. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Says "[quillrun] loading: "<file>": <why>" (the file escaped; `why` a literal) and keeps `owner`
// among the failed.
void ReportLoadFailure(const void* owner, const char* file, const char* why);
// Whether `owner`'s load failed since it was last queued; it is forgotten either way.
bool TakeLoadFailure(const void* owner);
// Forgets `owner` (its load starts anew, or it is made at an address a failed owner had).
void ForgetLoadFailure(const void* owner);
