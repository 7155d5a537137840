// Recording fakes of the graphics front's services not built yet.
#include "game/graphics/graphics_item.h"
#include "game/testkit/qtest.h"

void StartShadowPass(u32 mode) { qt::NeighbourCall("StartShadowPass", 0, mode); }
