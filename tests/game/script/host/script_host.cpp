// Host side of the script tests: the route-steps setting the straight-ahead step asks, one answer
// per test.
#include "hle/mods/tweaks.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("FocusPositionCommands.StraightAheadKeptOnRetailRouteSteps") {
  qr::route_steps::Configure(false);
}
QR_MODULE_SETUP("FocusPositionCommands.StraightAheadUndoneWhenRouteStepsReached") {
  qr::route_steps::Configure(true);
}
