// Recording fakes of the agents' motion services not built yet, apart from the node services' fakes
// so that areas without character placement can link them.
#include "game/testkit/qtest.h"


#include "game/agents/particle_set.h"
// The object node's per-frame effects, recorded.
void FUN_002403d8(ParticleSet* set, TimeClock* clock, InstanceNodeType0* node) {
  qt::NeighbourCall("FUN_002403d8", 0, set, clock, node);
}
