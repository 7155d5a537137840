// The per-frame requests of a character's CharacterPart (the InstanceCreationHelperPlayableCharacter
// at its context's +16) that the character's parts claim: the first claim of a frame wins and the
// part machine clears the claims each frame. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceCreationHelperPlayableCharacter;

// The first float request (forward scale, +36; claim bit 0x20000 of +28): 1 when claimed.
s32 FUN_00140278_n32(InstanceCreationHelperPlayableCharacter* part, f32 value);
// The second float request (side scale, +40; claim bit 0x40000 of +28): 1 when claimed.
s32 FUN_001402a8_n32(InstanceCreationHelperPlayableCharacter* part, f32 value);
// The third float request (vertical speed, +44; claim bit 0x80000 of +28): 1 when claimed.
s32 FUN_001402d8_n32(InstanceCreationHelperPlayableCharacter* part, f32 value);
// The fourth float request (air-control scale, +48; claim bit 0x100000 of +28): 1 when claimed.
s32 FUN_00140308_n32(InstanceCreationHelperPlayableCharacter* part, f32 value);
// The integer request (turn rate, +32; claim bit 0x10000 of +28): 1 when claimed.
s32 FUN_00140238(InstanceCreationHelperPlayableCharacter* part, s32 value);
