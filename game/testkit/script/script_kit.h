// Script builders for module tests (named in an area's GAME list): the registry with the command
// and condition factories registered, as the game context leaves it for the script readers.
#pragma once

#include "game/instances/object_builder.h"

namespace qt {

// The one registry (made on first demand) with a command-factory builder and then a
// condition-factory builder registered on kit class tables; answers the registry.
ObjectBuilderList* RegisterScriptFactories();

}  // namespace qt
