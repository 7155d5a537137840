// The class tables of the condition classes not built yet: each keeps its own Dtor and gets the
// stand-ins (condition_frame.h) in every other slot, so that no slot names a retail address without
// a port. A class that is built fills its own table beside its Check and drops its line here.
#include "game/script/conditions/condition_frame.h"

