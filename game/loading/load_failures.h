// Loads that cannot complete: a section its reader refuses (a header or item table the file cannot
// hold, a kind past any the game reads, a whole file of a kind its owner passes over) or a file
// that is missing. The section framework reports each one here with the owner it was read for,
// which says one line naming the file and why, and ends the section at its owner with nothing
// handed out where it can, so nothing waits for it; an owner's waiter (the chunk loader, the
// screens that show a picture) asks here whether its owner's load failed and takes its failure
// branch. The newest few owners are kept; an owner is forgotten when it is queued again or asked.
// Game fiber only.
#pragma once

#include "game/platform/module.h"
#include "game/platform/types.h"

// What became of a failed load's owner.
enum class LoadFailure : u8 {
  kNone,   // no failure kept
  kEnded,  // the section was ended at the owner with nothing handed out
  kOpen,   // the owner was not told of an end (it passed over the file's kind)
};

// Says "[quillrun] loading: "<file>": <why>" (the file escaped; `why` a literal) and keeps `owner`
// among the failed, with whether its section was ended.
void ReportLoadFailure(const void* owner, const char* file, const char* why, LoadFailure how);
// Keeps `owner` among the failed without a line (its caller said its own).
void KeepLoadFailure(const void* owner, LoadFailure how);
// What failed of `owner`'s load since it was last queued (kNone: nothing); forgotten either way.
LoadFailure TakeLoadFailure(const void* owner);
// Forgets `owner` (its load starts anew, or it is made at an address a failed owner had).
void ForgetLoadFailure(const void* owner);
