/*
 * Allocates a KitHud record and returns it cast to the HUD controller type.
 */
#include "game/testkit/loading/hud_kit.h"

#include "game/testkit/builders.h"

namespace qt {

RendererRelatedInGameController* NewKitHud() {
  return reinterpret_cast<RendererRelatedInGameController*>(NewRecord<KitHud>());
}

}  // namespace qt
