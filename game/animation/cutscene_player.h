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
// Counts, for the cutscene skip, an event that passed.
void NoteCutscenePassedEvent();
// Registers the character's model (an OGI id without its top bit) with the player's agent tracks.
void RegisterAgentTrack(u32 player, u32 model, InstanceContext* context);
// Whether the cutscene player's (`controller`, the VideoController) sound stream is ready.
bool CutsceneStreamReady(u32 controller);
