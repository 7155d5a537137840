// Recording fakes of the cutscene player's services (the animation code's, until they are built).
#include "game/animation/cutscene_player.h"
#include "game/instances/instance_context.h"
#include "game/objects/game_object.h"
#include "game/testkit/qtest.h"

void ForgetCutsceneAgent(InstanceContext* context) { qt::NeighbourCall("ForgetCutsceneAgent", 0, context); }

bool CutsceneSkips(GameNode* node) { return qt::NeighbourCall("CutsceneSkips", 0, node) != 0; }

bool CutsceneStreamReady(u32 controller) {
  return qt::NeighbourCall("CutsceneStreamReady", 0, controller) != 0;
}

void NoteCutsceneTold(InstanceContext* sender, InstanceContext* told) {
  qt::NeighbourCall("NoteCutsceneTold", 0, sender, told);
}
void NoteCutsceneAgent(InstanceContext* sender, InstanceContext* receiver) {
  qt::NeighbourCall("NoteCutsceneAgent", 0, sender, receiver);
}
void NoteCutscenePassedEvent() { qt::NeighbourCall("NoteCutscenePassedEvent", 0); }

void RegisterAgentTrack(u32 player, u32 model, InstanceContext* context) {
  qt::NeighbourCall("RegisterAgentTrack", 0, player, model, context);
}

void QueueObjectCutscene(u32 controller, GameObject* object, InstanceContext* context, u32 word) {
  qt::NeighbourCall("QueueObjectCutscene", 0, controller, object, context, word);
}
bool QueueCutscene(u32 controller, s32 id, TimeClock* clock, u32 flag) {
  return qt::NeighbourCall("QueueCutscene", 0, controller, id, clock, flag) != 0;
}
void UpdateCutsceneController(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("UpdateCutsceneController", 0, controller, clock);
}
void StartQueuedCutscene(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("StartQueuedCutscene", 0, controller, clock);
}
void StopCutsceneTracks(u32 controller) { qt::NeighbourCall("StopCutsceneTracks", 0, controller); }
void StopCutscene(u32 controller) { qt::NeighbourCall("StopCutscene", 0, controller); }

void ForgetCutsceneAgents() { qt::NeighbourCall("ForgetCutsceneAgents", 0); }
void NoteCutsceneDirector(InstanceContext* director) { qt::NeighbourCall("NoteCutsceneDirector", 0, director); }
void NoteCutsceneSite(BehaviourRunner* runner) { qt::NeighbourCall("NoteCutsceneSite", 0, runner); }

#include "game/animation/video_frame_calls.h"
void FUN_0029e5a0(u32 player) { qt::NeighbourCall("FUN_0029e5a0", 0, player); }
void FUN_0029eed8(u32 player) { qt::NeighbourCall("FUN_0029eed8", 0, player); }
void FUN_0029eef0(u32 player) { qt::NeighbourCall("FUN_0029eef0", 0, player); }
void FUN_0029ec60(u32 player) { qt::NeighbourCall("FUN_0029ec60", 0, player); }
