// The playable character's frame: the part updates run in their fixed order around the place and
// collision-cache refresh, the ground probe, the input reset and the speed clamp. The character's
// class runs it as its per-frame update (context operation 22, with the frame's clock), which the
// type-0 instance node's update calls each frame. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct PlayableCharacterContext;
struct TimeClock;

// One frame of the character: a disabled frame (state bit 0x4000), a body-box frame (bit 0x8000),
// a reduced frame (the body's bit 0x100000, the instance not active, or its model node's byte +139
// bit 0) or a full frame.
void FUN_00137ab0(PlayableCharacterContext* character, TimeClock* clock);
// The ground probe of a full frame: a ray 8 units down from the lifted player position through
// the character's chunk; the probe point (+208) ends at the hit (or the ray's end) plus 0.02 up and
// state bit 0x1000 says whether it hit. Answers the probe point's y.
f32 FUN_00134d28(PlayableCharacterContext* character);
// The collision-cache refresh: the character's place brought up to date and the cached triangles
// (+688) listed again for the box around its position (wider and taller for type 5).
void FUN_001369e8(PlayableCharacterContext* character);
