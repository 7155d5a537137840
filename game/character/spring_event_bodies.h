// The two spring bodies of a character's loose pieces that follow its animation: they listen to
// animation events and hand the spring body each event with the event that follows it in a fixed
// chain (the short chain 0 -> 1; the long chain by a successor table). Reached through their class
// tables. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct SpringRig;

// Whether the chain handles the event, and the event that follows it (255: the chain ends).
bool SpringEventSuccessor(bool long_chain, u32 event, u32* successor);
// Short chain (events 0 and 1; its destructor is the spring-hung object's body destructor).
void FUN_00162210(SpringRig* body, u32 animator);
void FUN_00162270(SpringRig* body, u32 animator);
s32 FUN_001622d0(SpringRig* body, u32 event, f32 a, f32 b, f32 c);
// Long chain (17 events).
void FUN_00161dc8(SpringRig* body, u32 flags);
void FUN_00161e10(SpringRig* body, u32 animator);
void FUN_00161f50(SpringRig* body, u32 animator);
s32 FUN_0015d930(SpringRig* body, u32 event, f32 a, f32 b, f32 c);
