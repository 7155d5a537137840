// What the script system uses of the agents' motion code: the two setters of the contact response
// that the launch and springy-contact parameter parser fills (a motion block read as 28 words:
// words 19 to 22 the response vector, word 23 the response word, word 26 the block's mode).
#pragma once

#include "game/platform/module.h"

// Kinds 2 and 3 first copy the four words into words 19 to 22; kinds 1, 2, 3 and 7 then set bits 6
// to 9 of word 23 to the kind; kinds 4, 5 and 6 set bit 0, 1 or 2 of word 23; kind 0 and kinds
// above 7 change nothing. Also known as `FUN_0023f570`.
void SetContactResponseKind(u32* block, u32 kind, const u32* words);
// Bits 28 to 30 of word 26 := value & 7. Also known as `FUN_0023fa70`.
void SetContactResponseSelector(u32* block, u32 value);
