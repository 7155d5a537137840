// Recording fake of the agents' node sound range.
#include "game/agents/agent_sounds.h"
#include "game/testkit/qtest.h"

void SetNodeSoundRange(GameNode* agent, u32 first, u32 last, f32 value) {
  qt::NeighbourCall("SetNodeSoundRange", 0, agent, first, last, __builtin_bit_cast(u32, value));
}
