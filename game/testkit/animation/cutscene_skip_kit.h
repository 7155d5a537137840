// Sets up the cutscene skip's books through its own operations, for tests of the code that asks
// or feeds them (CutsceneSkips, NoteCutsceneAgent, ...).
#pragma once

#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/testkit/builders.h"

namespace qt {

// A cutscene directed by `director` is recorded (no skip runs).
inline void RecordCutscene(InstanceContext* director) {
  ForgetCutsceneAgents();
  NoteCutsceneDirector(director);
}

// A skip runs and drives `node`'s instance; a node without an instance is given a zeroed one.
inline void SkipDrives(GameNode* node) {
  if (node->owner == nullptr) node->owner = NewRecord<InstanceContext>();
  if (SkipState().director == 0) NoteCutsceneDirector(node->owner);
  AddSkipAgent(GuestAddress(node->owner));
  SkipState().skipping = 1;
}

// No skip runs and no cutscene is recorded.
inline void NoSkip() {
  SkipState().skipping = 0;
  ForgetCutsceneAgents();
}

// Trigger events are counted from now on, from 0 (as in a run-ahead sub-frame).
inline void CountPassedEvents() {
  SkipState().counting_events = 1;
  SkipState().passed_events = 0;
}

}  // namespace qt
