// The game flow's queries and routines of the cutscene skip (its state: game/animation/
// cutscene_skip_state.h), as the flow, script commands, conditions and motion steps use them.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct GameNode;
struct InstanceContext;
struct NearWait;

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
// The clock units the context's base animation still has to run at time `t`, plus 1: the
// longest remaining time of its animator's base slot, shortened by the blends of the queued
// players that follow; 0 without an animator.
s32 AnimationLeft(InstanceContext* context, s32 t);
// Whether a near wait (or, without its inside flag, a far wait) passes: the squared distance of
// the two instances against the condition's threshold. False when an instance is missing.
bool NearWaitPasses(const NearWait* wait);
// Appends the nodes of a loaded chunk that a run-ahead sub-frame updates (agents' nodes of
// classes 1, 3, 6, 11, 12 and 15, in the update order of the classes) to the chunk-node table,
// up to its 512 entries; the last node taken from each list is marked.
void GatherChunkNodes(ChunkData* chunk);
