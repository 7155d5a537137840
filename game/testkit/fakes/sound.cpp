// Recording fakes of the game pad controller's module code: GetButtonPressure is recorded as
// "GetButtonPressure" (pad, button) and answers what the test queued (as float bits), else 0.
#include "game/sound/pad_pressure.h"
#include "game/testkit/qtest.h"

f32 GetButtonPressure(u32 pad, u32 button) {
  return __builtin_bit_cast(
      f32, static_cast<u32>(qt::NeighbourCall("GetButtonPressure", 0, pad, button)));
}
