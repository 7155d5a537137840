// The cutscene player's operations built so far: the registration of agents.
#include "game/animation/video_controller.h"

#include "game/animation/cutscene_player.h"

// Records which instance context plays the agent with a given id, replacing the context in every
// entry that already has that id and otherwise appending a new entry.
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
  // A full table still accepts a new context for a known id; only a new id is dropped.
  if (found || v->agent_count >= kCutsceneAgentsMax) return;
  v->agent_ids[v->agent_count] = wanted;
  v->agents[v->agent_count] = GuestAddress(instance);
  ++v->agent_count;
}
