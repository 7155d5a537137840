// The two character surface sounds of the sliding ride: a sound of the character's sound slots
// chosen by the surface it stands on, played once at the character with a volume and a pitch factor
// that grow with `speed`. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CharacterSurfacePart;

// Slots 7 (type 7 and 9: 8, type 8: 9); pitch factor clamp(0.05 s + 1, 0.5, 2), volume
// clamp(0.045 s + 0.2, 0.2, 1.3).
void PlayCharacterSurfaceSound(CharacterSurfacePart* part, f32 speed);
// Slots 4 (type 7 and 9: 5, type 8: 6); pitch factor clamp(0.75 |s| + 0.8, 0.5, 2), volume
// clamp(0.25 |s| + 0.3, 0.2, 2).
void PlayCharacterSurfaceSound2(CharacterSurfacePart* part, f32 speed);

// The curves, for the tests.
struct SurfaceSoundLevels {
  f32 pitch_factor;
  f32 volume;
};
SurfaceSoundLevels SurfaceSoundCurve(f32 speed);
SurfaceSoundLevels SurfaceSound2Curve(f32 speed);
