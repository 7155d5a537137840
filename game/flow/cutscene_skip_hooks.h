// The game flow's queries and routines of the cutscene skip (its state: game/animation/
// cutscene_skip_state.h), as the flow, script commands, conditions and motion steps use them.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

// Whether a running cutscene skip drives the instance of `node` (0 allowed: false).
bool CutsceneSkips(GameNode* node);
// As CutsceneSkips, and false while the skip holds its run-ahead for the agents' answers.
bool CutsceneEndsWaits(GameNode* node);
// The skip's running byte.
u8 CutsceneSkipping();
// Whether a running skip has waited on nothing its agents drive for 120 frames or more.
bool CutsceneSkipStalled();
// Ends a running skip: the given-back line when it stalled, the summary line, the agents' line
// ("skipped") and the cutscene forgotten. Nothing when no skip runs.
void EndCutsceneSkip();
// One line "[qr.cutscene] <label>, <n> agents:" and the agents' names (at most 2,048 bytes).
void LogAgents(const char* label);
