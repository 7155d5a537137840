// A contact set of the physics (the contacts an instance's collisions gathered, in blocks), as the
// objects that embed one make and empty it. The physics gives it its behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;

struct ContactList {
  u32 words[24];
};
static_assert(sizeof(ContactList) == 96);

// An empty set for `owner` with the user word.
void InitContactList(ContactList* set, InstanceContext* owner, u32 user_word);
// Frees the set's blocks; bit 0 of `flags` frees the set too.
void FreeContactBlocks(ContactList* set, u32 flags);
