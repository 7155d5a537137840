// The cutscene skip's run: its start, its step once per game-flow frame and the motion operations
// its wait estimate and the agents' motion step use (its state: cutscene_skip_state.h). Game fiber
// only.
#pragma once

#include "game/platform/module.h"

struct BehaviourRunner;
struct InstanceNodeType0;

// The tick offset from the packet's start at which the agent's current move (motion kinds 3, 4 and
// 9-13) ends, found by running its motion frame by frame (at most 3,600 frames of `step` ticks);
// -1 when it does not end within them or cannot be run (no step, no packet in progress, no mover,
// a physics body). Everything the runs change is put back.
s32 SkippedMoveEndFrame(InstanceNodeType0* node, BehaviourRunner* runner, s32 step);

// Starts the skip of the recorded cutscene unless one runs: refused (one line per cutscene) when
// the host refuses a graph of the cutscene or of an agent's live levels; else the player joins
// the agents, the counters start afresh and a sound-only cutscene's stream stops.
void StartCutsceneSkip();
// The skip's step once per game-flow frame with the flow's state and its requested state: a
// recorded cutscene that ends unskipped is logged "watched" (or, noted cut, "cut short (a piece
// could not be read)") and forgotten; a running skip tracks
// its agents' states, holds for their answers, estimates their shortest wait and runs their world
// ahead by up to 60 frames, and ends when the flow leaves its cutscene states (11, 13-15, 17).
void StepCutsceneSkip(u32 state, u32 requested);
// Notes that the cutscene ends short of its end, a piece of it unreadable (until its end is
// logged).
void NoteCutsceneCut();
