// Recording fakes of the instance services not built yet.
#include "game/instances/context_lists.h"
#include "game/testkit/qtest.h"


#include "game/instances/creation_helper.h"
// The creation helper's update, recorded with its argument.
void FUN_00140908(ObjectInstanceContextBase* character) {
  qt::NeighbourCall("FUN_00140908", 0, character);
}
