// Stand-ins of the game pad controller's module code until it is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/sound/pad_pressure.h"

// No button is pressed.
QR_PENDING_STAND_IN(GetButtonPressure);
f32 GetButtonPressure(u32, u32) {
  QR_NOT_BUILT_YET(GetButtonPressure);
  return 0.0f;
}
