// Save managers for module tests: the retail texts a manager is built from (names short enough for
// the host's card), a game controller whose save record the slot files hold, and frames of a
// dialogue or of a bare device, each on a host frame boundary so that the host's card requests age
// as they do in the game.
#pragma once

#include "game/core/clock.h"
#include "game/flow/save_manager.h"

namespace qt {

// The card folder's name and the slot files' names the kit writes: "QRSAVE", "bank<n>.dat".
inline constexpr const char* kKitSaveFolder = "QRSAVE";

// The texts at their retail addresses, a zeroed game controller with a progress buffer, a manager
// built over them (the game's global set to it).
SaveManager* NewKitSaveManager();
u8* KitSaveController(SaveManager* m);

// A clock the kit moves on by `step` units a frame.
struct KitClock {
  TimeClock clock = {1, 0, 0};
  s32 step = 300;
};

// One frame: a host boundary, the clock moved on, then the dialogue's frame (its slot 8).
u32 SaveFrame(SaveCode* c, KitClock* clock);
// Frames until the dialogue puts a message up, finishes, or `most` frames went by; answers the
// frames run.
u32 SaveFramesUntilSettled(SaveCode* c, KitClock* clock, u32 most = 400);
// Device steps (each on a host boundary) until the kind is over; answers the step result of the
// last step and leaves the device's status as the last step set it.
u32 StepUntilDone(SaveDevice* d, KitClock* clock, u32 most = 400);

// A PadSaveCode over the manager's device (its class table the module's own).
PadSaveCode* NewKitPadSaveCode(SaveManager* m);

// The icon title's conversion tables at their retail addresses, the kit's own: per group the
// full-width code of its first character (0x824F for '0', 0x8260 for 'A', 0x8281 for 'a') and its
// ASCII, and for the 33 other printable characters in ASCII order (' ' to '/', ':' to '@', '[' to
// '`', '{' to '~') entry i = 0x8140 + i, so that a symbol's code names its place in that order.
void UseKitIconCodes();

}  // namespace qt
