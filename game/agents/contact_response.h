// What the script system uses of the agents' motion code: the two setters of the 28-word launch
// and springy-contact parameter block (built with the agents; a stand-in until then).
#pragma once

#include "game/platform/module.h"

// Kinds 1 to 7: kinds 2 and 3 first copy the four words into words 19 to 22; kinds 1, 2, 3 and 7
// then set bits 6 to 9 of word 23 to the kind; kinds 4, 5 and 6 set bit 0, 1 or 2 of word 23.
void SetContactResponseKind(u32* block, u32 kind, const u32* words);
// Bits 28 to 30 of word 26 := value & 7.
void SetContactResponseSelector(u32* block, u32 value);
