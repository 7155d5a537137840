// The cutscene player's services that the instance framework calls. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;

// Removes the context from the cutscene player's table of agents.
void ForgetCutsceneAgent(InstanceContext* context);
// Whether a running cutscene skip drives the instance of the node.
bool CutsceneSkips(GameNode* node);

// Records, for the cutscene skip, that `sender` told `told` something.
void NoteCutsceneTold(InstanceContext* sender, InstanceContext* told);
// Records that a cutscene (started by `sender`) drives `receiver`'s behaviour.
void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver);
// Forgets every agent recorded for the cutscene skip: a new cutscene starts the books afresh.
void ForgetCutsceneAgents();
// Records the instance that directs the cutscene.
void NoteCutsceneDirector(InstanceContext* director);
struct BehaviourRunner;
// Records where the cutscene started (the runner) and asks the host whether it may be skipped.
void NoteCutsceneSite(BehaviourRunner* runner);
// Counts, for the cutscene skip, an event that passed.
void NoteCutscenePassedEvent();
// Registers the character's model (an OGI id without its top bit) with the player's agent tracks.
void RegisterAgentTrack(u32 player, u32 model, InstanceContext* context);
// Whether the cutscene player's (`controller`, the VideoController) sound stream is ready.
bool CutsceneStreamReady(u32 controller);

struct GameObject;
struct TimeClock;
// The cutscene controller (`controller`, the record G_VideoController points to) as the script
// commands drive it.
// Queues the cutscene of `word` placed at the context's placement matrix in its chunk, its sound
// stream requested on channel 1.
void QueueObjectCutscene(u32 controller, GameObject* object, InstanceContext* context, u32 word);
// Requests cutscene `id`'s sound stream on channel 1 (`flag` its stream flag); on success records
// the clock and becomes queued. Whether the request succeeded.
bool QueueCutscene(u32 controller, s32 id, TimeClock* clock, u32 flag);
// Starts the queued cutscene once its sound stream is ready.
void UpdateCutsceneController(u32 controller, TimeClock* clock);
// A queued cutscene starts at the clock's time when its stream is ready; else the controller waits.
void StartQueuedCutscene(u32 controller, TimeClock* clock);
// Stops the cutscene's tracks and its sound stream.
void StopCutsceneTracks(u32 controller);
// Stops the current cutscene and forgets the queued one.
void StopCutscene(u32 controller);
