// The cutscene player's services that the instance framework calls. Game fiber only.
#pragma once

struct InstanceContext;

// Removes the context from the cutscene player's table of agents.
void ForgetCutsceneAgent(InstanceContext* context);
