// The game's run state (G_GameState_) and the two requests on it that any code may make; the frame
// step turns a request into the settled state. Game fiber only.
#pragma once

#include "game/platform/module.h"

inline constexpr u32 kRunBoot = 0, kRunRunning = 1, kRunPauseRequested = 2, kRunPaused = 3,
                     kRunResumeRequested = 4, kRunExit = 5;

// Running becomes pause-requested and resume-requested becomes paused; other states stay.
void PauseGame();
// Pause-requested becomes running and paused becomes resume-requested; other states stay.
void ResumeGame();
