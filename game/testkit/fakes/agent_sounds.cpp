// Recording fakes of the agents' sound support: no further resource and no acoustic setting unless
// the test answers them.
#include "game/agents/agent_sounds.h"
#include "game/testkit/qtest.h"

u32 GetAgentExtraResource(InstanceNodeType0* agent) {
  return static_cast<u32>(qt::NeighbourCall("GetAgentExtraResource", 0, agent));
}
u32 GetListenerAcousticSetting() { return static_cast<u32>(qt::NeighbourCall("GetListenerAcousticSetting", 0)); }

void SetNodeSoundRange(GameNode* agent, u32 first, u32 last, f32 value) {
  qt::NeighbourCall("SetNodeSoundRange", 0, agent, first, last, __builtin_bit_cast(u32, value));
}
