// Recording fakes of the agents' motion services not built yet, apart from the node services' fakes
// so that areas without character placement can link them.
#include "game/testkit/qtest.h"

#include "game/agents/packet_node.h"
// The node a test answers (a guest address, 0: none).
GameNode* PacketNodeOf(InstanceContext* instance) {
  return GuestPointer<GameNode>(static_cast<u32>(qt::NeighbourCall("PacketNodeOf", 0, instance)));
}
