// Stand-ins of the cutscene player's services until it is built (game/platform/pending.h).
#include "game/animation/cutscene_player.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(ForgetCutsceneAgent);
void ForgetCutsceneAgent(InstanceContext*) { QR_NOT_BUILT_YET(ForgetCutsceneAgent); }
