// The four sound groups: the levels the game stores for them (the player's settings, in 1/4,096),
// the cutscene factor of each, and the fades of all groups. The host scales every voice by its
// group's level. Game groups 0-3 are host groups 1-4; a group outside 0-3 is ignored. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

void SetGroupVolume(s32 group, f32 left, f32 right);
// The mean of the stored levels, 1.0 = full; 0 for a group outside 0-3.
f32 GroupVolumeLevel(s32 group);
void ResetSound();
void PauseSound();
void ResumeSound();
void FadeSoundGroups(f32 duration);
void FadeToCutsceneVolumes();
void FadeFromCutsceneVolumes();
f32 RemainingShare(f32 elapsed, f32 duration, f32 level);

// The sound system's own use: group g's stored levels, both sent as trunc(factor × level).
void SendGroupLevels(u32 group, f32 factor);
// Both halves of group g's stored level replaced by their mean.
void FoldGroupLevels(u32 group);
// All four stored levels set to full.
void SetFullGroupLevels();
