// Stand-ins of the instance framework's services that character placement builds
// (game/platform/pending.h).
#include "game/instances/placement_store.h"
#include "game/platform/pending.h"

// No placement to send the character to: nothing done.
QR_PENDING_STAND_IN(DismissToStore);
s32 DismissToStore(PlacementStore*, InstanceContext*) {
  QR_NOT_BUILT_YET(DismissToStore);
  return 1;
}
