#pragma once
// qr::input: the SDL input system joined to the pads service. Install brings up SDL's event
// subsystem, builds the one orvo::platform::sdl::InputSystem and makes it pad 0's primary
// sampler; pad 0's motors become the controllers' rumble. The sampler also pumps SDL's events on
// the game thread (so a closed window or a quit event ends the run) and presses the keys injected
// with --inject-key at their boundaries. Other services ask whether a key is held (injected keys
// count even without SDL input), and --close-at asks for the window to close.
//
// Events that something else pumps (the window's draw device at the vertical blank) reach the
// input system through HandleSdlEvent, so no key, focus change or hot plug is lost.
//
// Game thread only; no lock.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qr {

class Pads;
struct Settings;

namespace input {

// Once: true when installed (or already installed); false, changing nothing, with sdl_input off
// or when SDL's events cannot start ("[quillrun] input: SDL events unavailable (...); neutral
// pad": pad 0 keeps the pads service's idle sampler).
bool Install(Pads& pads, const Settings& settings);
// Holds the SDL key `name` from boundary `from` through `to`, one press per boundary; false with
// "not an SDL key name: <name>" in `error` for a name SDL does not know.
bool InjectKey(const std::string& name, uint64_t from, uint64_t to, std::string* error);
// Whether the key is held now: an injected key whose window holds the clock's boundary, else
// SDL's keyboard state while installed.
bool KeyHeld(std::string_view name);
// Queues SDL_QUIT; the sampler's next pump ends the run. False when there is no event queue.
bool RequestWindowClose();
void SetPumpOwned(bool owned);
bool PumpOwned();
bool Pumping();
// One event pumped elsewhere, to the input system; false when not installed.
bool HandleSdlEvent(const SDL_Event& event);
// The input system's source report, "none" when not installed.
std::string Sources();
void Shutdown();

namespace testing {
// Shuts the input down and forgets every injection. Tests only.
void Reset();
}  // namespace testing

}  // namespace input
}  // namespace qr

// The window pump is never skipped in this system: 0.
extern "C" uint32_t qr_input_lusk_window_pump_skipped();
