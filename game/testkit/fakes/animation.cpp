// Recording fakes of the cutscene player's services.
#include "game/animation/cutscene_player.h"
#include "game/testkit/qtest.h"

void ForgetCutsceneAgent(InstanceContext* context) { qt::NeighbourCall("ForgetCutsceneAgent", 0, context); }
