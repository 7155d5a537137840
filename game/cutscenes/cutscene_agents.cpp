// The cutscene player's agent registration: the instances that play the agent tracks of a model
// id. Kept apart from the player's other operations, which need far more of the game.
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/video_controller.h"
#include "game/platform/ports.h"

void RegisterCutsceneAgent(u32 controller, u32 id, InstanceContext* instance) {
  auto* v = GuestPointer<VideoController>(controller);
  if (v == nullptr) return;
  const s16 wanted = static_cast<s16>(id);
  const u32 count = v->agent_count < 16 ? v->agent_count : 16;
  bool found = false;
  for (u32 i = 0; i < count; ++i) {
    if (v->agent_ids[i] != wanted) continue;
    v->agents[i] = GuestAddress(instance);
    found = true;
  }
  if (found || v->agent_count >= kCutsceneAgentsMax) return;
  v->agent_ids[v->agent_count] = wanted;
  v->agents[v->agent_count] = GuestAddress(instance);
  ++v->agent_count;
}

QR_RETAIL_PORT(0x0029F1E0, RegisterCutsceneAgent);
