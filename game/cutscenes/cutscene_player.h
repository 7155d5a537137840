// The cutscene player's services that the instance framework calls. Game fiber only.
#pragma once

#include "game/flow/cutscene_skip_hooks.h"  // CutsceneSkips
#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;

// The cutscene skip's bookkeeping (game/cutscenes/cutscene_skip_state.h holds what it keeps).
// Removes a destroyed instance from the agents, the trackers and the message ring.
void ForgetCutsceneAgent(InstanceContext* context);
// While a cutscene is recorded, adds `told` when `sender` is an agent (a message-trigger tell).
void NoteCutsceneTold(InstanceContext* sender, InstanceContext* told);
// A message from `sender` to `receiver`: into the ring while no cutscene is recorded; else the
// receiver joins when the sender is an agent, and a running skip holds for the answer.
void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver);
// Forgets the recorded cutscene: a new cutscene starts the books afresh.
void ForgetCutsceneAgents();
// Starts recording with `director` (0 allowed) and the instances it or its agents messaged in the
// last 60 frames.
void NoteCutsceneDirector(InstanceContext* director);
struct BehaviourRunner;
// Asks the host whether the graphs on the runner's behaviour stack may be skipped; keeps the first
// refused one. Only while recording and while nothing was refused.
void NoteCutsceneSite(BehaviourRunner* runner);
// Counts a raised trigger event while a run-ahead sub-frame counts them.
void NoteCutscenePassedEvent();
// The instance plays every agent track whose model id is `id` (compared as 16-bit): an id already
// registered takes the new instance; else the pair is added while fewer than 15 are registered.
// Nothing without a controller (`controller` is the VideoController's address). Also known as
// `RegisterAgentTrack`.
void RegisterCutsceneAgent(u32 controller, u32 id, InstanceContext* instance);
// The cutscene controller's operations (IsVideoReady, QueueObjectVideo, QueueVideo,
// TryStartCutscene, StartQueuedVideo, CancelQueuedVideo, VideoController::Reset) are declared in
// game/cutscenes/video_controller.h.

struct InstanceNodeType0;
// The agents' timed interpolation while a skip drives the agent: the interpolation caught up
// with the time the run-ahead moved (its end at once when that is past); the step's answer.
s32 StepSkippedInterpolation(InstanceNodeType0* node, BehaviourRunner* runner);
