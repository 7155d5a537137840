// Recording fakes of the instance services not built yet.
#include "game/instances/context_lists.h"
#include "game/testkit/qtest.h"

void UnloadChunkInstanceContexts(u32 word) { qt::NeighbourCall("UnloadChunkInstanceContexts", 0, word); }
