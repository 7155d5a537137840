// The gun's barrel in use and what it aims at. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct BarrelBlock;
struct Gun;
struct InstanceContext;
struct PlayableCharacterContext;

// Barrel 2 for type 5; barrel 3 for type 1 in the game controller's mode 24; else barrel 1 on a
// ride and 0 on foot.
u32 BarrelInUse(const Gun* gun);
// The target of the barrel in use, null when none.
InstanceContext* FUN_0014a730(const Gun* gun);
// 1 and the barrel's aim point when it holds a live target, else 0.
s32 FUN_00161d28(const BarrelBlock* barrel, Vector4* out);
// The barrel in use's aim point, else the centre of the box of the main node's target (+280; a
// removed one is forgotten); 0 when neither.
s32 FUN_0014a7d0(const Gun* gun, Vector4* out);
// The second half of FUN_0014a7d0 alone, for a character without a gun.
s32 NodeTargetCentre(PlayableCharacterContext* character, Vector4* out);
