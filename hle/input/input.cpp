/*
 * Drives pad 0 from SDL input and mixes in scripted key presses. Install starts SDL events if
 * needed, chains the SIGINT handler and gives Pads a sampler and a motor sink. Each sample of pad
 * 0 then pumps events (while the pump is owned here), presses the injected keys and reads one
 * frame, in that order. Injections are timed by the clock's boundary count and shared between the
 * sampler and KeyHeld. Shutdown drops the input system but keeps the injections and the signal
 * chain.
 */
#include "hle/input/input.h"

#include <signal.h>

#include <memory>
#include <vector>

#include "engine/base/notice.h"
#include "engine/platform/sdl/input_system.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/prof.h"
#include "hle/module/guest_memory.h"
#include "hle/pads/pads.h"

namespace qr::input {
namespace {

using orvo::platform::sdl::InputSettings;
using orvo::platform::sdl::InputSystem;
using orvo::platform::sdl::PadReading;

// A scripted key press: from 10 to 12 presses at boundaries 10, 11 and 12.
struct Injection {
  int32_t scancode = 0;
  uint64_t from = 0, to = 0;  // both inclusive
  bool pressed = false;
  bool done = false;
  uint64_t pressed_at = 0;
};

bool g_installed = false;
// Set only when Install itself started SDL events, so Shutdown leaves alone a subsystem that was
// already running.
bool g_events_started = false;
bool g_pump_owned = true;
std::unique_ptr<InputSystem> g_system;
std::vector<Injection>& Injections() {
  static std::vector<Injection>* list = new std::vector<Injection>();  // lives until exit
  return *list;
}

// SDL turns an interrupt (Ctrl-C) into SDL_QUIT, as a window close; its handler is chained
// behind ours, which notes the signal so the run's end says what stopped it (there may be no
// window at all).
volatile sig_atomic_t g_interrupted = 0;
struct sigaction g_sdl_interrupt {};

// SA_SIGINFO tells which handler member of the saved action is valid. For a default action, SIGINT
// is reset and raised again, so the process ends as it would without this handler.
void OnInterrupt(int signal, siginfo_t* info, void* context) {
  g_interrupted = 1;
  if (g_sdl_interrupt.sa_flags & SA_SIGINFO) {
    g_sdl_interrupt.sa_sigaction(signal, info, context);
  } else if (g_sdl_interrupt.sa_handler == SIG_DFL) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else if (g_sdl_interrupt.sa_handler != SIG_IGN) {
    g_sdl_interrupt.sa_handler(signal);
  }
}

// Runs once per process: a second sigaction would save OnInterrupt as the previous handler, and it
// would then call itself without end.
void ChainInterrupt() {
  static bool chained = false;
  if (chained) return;
  chained = true;
  struct sigaction ours {};
  ours.sa_sigaction = OnInterrupt;
  ours.sa_flags = SA_SIGINFO;
  sigemptyset(&ours.sa_mask);
  ::sigaction(SIGINT, &ours, &g_sdl_interrupt);
}

uint64_t BoundaryNow() { return Services::Get().clock().boundary_count(); }

// An injection seen at boundary `now`: done once the boundary runs back past its last press (a
// savestate load); true when it presses now.
bool Fires(Injection& injection, uint64_t now) {
  if (injection.done) return false;
  // Last pressed at 100 and now at 40 means the clock ran back. An equal boundary does not retire
  // it, so the sampler and KeyHeld can both see the press at one boundary.
  if (injection.pressed && injection.pressed_at > now) {
    injection.done = true;
    return false;
  }
  if (now < injection.from || now > injection.to) return false;
  injection.pressed = true;
  injection.pressed_at = now;
  return true;
}

void Pump() {
  static const uint16_t section = prof::Register("pads: SDL event pump");
  prof::SectionScope scope(section);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT && g_interrupted) {
      orvo::notice::User("system", "interrupted (SIGINT): exit");
      RequestExit(0);
    }
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      orvo::notice::Diag("qr.gfx", "window closed: exit");
      RequestExit(0);
    }
    g_system->HandleEvent(event);
  }
}

void PressInjectedKeys() {
  // Without a keyboard object nothing fires here, but KeyHeld can still report the injections.
  if (Injections().empty() || g_system->kbm() == nullptr) return;
  const uint64_t now = BoundaryNow();
  for (Injection& injection : Injections()) {
    if (Fires(injection, now)) g_system->kbm()->InjectKey(injection.scancode);
  }
}

Pads::Sample SamplePad0(unsigned port, unsigned slot, float dt) {
  Pads::Sample sample;
  if (port != 0 || slot != 0) return sample;
  // The sampler stays set in Pads after Shutdown, so it can run with no input system; the pad is
  // then neutral and only the setting decides whether it is connected.
  if (!g_system) {
    sample.connected = GetSettings().pad_connected ? 1 : 0;
    return sample;
  }
  if (g_pump_owned) Pump();
  // Must come before Frame, so that the injected keys are there for this sample's reading.
  PressInjectedKeys();
  PadReading state;
  {
    static const uint16_t section = prof::Register("pads: the controller read (InputSystem)");
    prof::SectionScope scope(section);
    state = g_system->Frame(dt);
  }
  sample.connected = g_system->Connected() || GetSettings().pad_connected ? 1 : 0;
  sample.buttons = state.buttons;
  sample.lx = state.lx;
  sample.ly = state.ly;
  sample.rx = state.rx;
  sample.ry = state.ry;
  return sample;
}

}  // namespace

// A repeated call returns true and ignores the new settings until Shutdown. On false, Pads has
// been given neither sampler nor sink.
bool Install(Pads& pads, const Settings& settings) {
  if (g_installed) return true;
  if (!settings.sdl_input) return false;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
      orvo::notice::User("input", "SDL events unavailable (%s); neutral pad", SDL_GetError());
      return false;
    }
    g_events_started = true;
  }
  // Comes after the SDL event start-up, so that the action saved for chaining is the one in force
  // once SDL has set up its own.
  ChainInterrupt();
  g_system = std::make_unique<InputSystem>();
  InputSettings input;
  input.kbm = settings.kbm;
  input.gamepad = true;
  input.deadzone = 0.15f;
  input.sensitivity = 1.33f;
  g_system->Init(input);
  // Seconds per sample: 50 Hz gives 0.02, and 0 falls back to 60. The lambda copies the value, so
  // a later rate change does not reach it.
  const float dt = 1.0f / float(settings.hz != 0 ? settings.hz : 60);
  pads.SetSampler([dt](unsigned port, unsigned slot) { return SamplePad0(port, slot, dt); });
  // Pad 0's motors drive the controllers. The console pad accepts the change whatever the host's
  // device does with it, so a run goes the same with or without a controller that rumbles.
  pads.SetMotorSink([](unsigned port, unsigned slot, uint8_t small, uint8_t large) {
    if (port == 0 && slot == 0 && g_system) g_system->Rumble(small, large);
    return true;
  });
  g_installed = true;
  if (settings.verbose) {
    orvo::notice::User("input", "SDL InputSystem on pad 0 (%s)", g_system->Sources().c_str());
  }
  return true;
}

// Works before Install, since the list does not depend on the input system. The range is stored
// unchecked; one with from above to never fires.
bool InjectKey(const std::string& name, uint64_t from, uint64_t to, std::string* error) {
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
  if (scancode == SDL_SCANCODE_UNKNOWN) {
    if (error) *error = "not an SDL key name: " + name;
    return false;
  }
  Injections().push_back({int32_t(scancode), from, to, false, false, 0});
  return true;
}

// Injections are asked first and count even when nothing is installed. Asking is not passive:
// Fires records the press.
bool KeyHeld(std::string_view name) {
  const std::string key(name);
  const SDL_Scancode scancode = SDL_GetScancodeFromName(key.c_str());
  if (scancode == SDL_SCANCODE_UNKNOWN) return false;
  if (!Injections().empty()) {
    const uint64_t now = BoundaryNow();
    for (Injection& injection : Injections()) {
      if (injection.scancode == int32_t(scancode) && Fires(injection, now)) return true;
    }
  }
  if (!g_installed || SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  int n = 0;
  const uint8_t* keys = SDL_GetKeyboardState(&n);
  // SDL owns the array, which is indexed by scancode and changes only as events are pumped.
  return keys != nullptr && int(scancode) < n && keys[scancode] != 0;
}

// Only queues the quit; the exit is requested when Pump later polls it.
bool RequestWindowClose() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return SDL_PushEvent(&event) == 1;
}

void SetPumpOwned(bool owned) { g_pump_owned = owned; }
bool PumpOwned() { return g_pump_owned; }
bool Pumping() { return g_pump_owned && g_installed; }

bool HandleSdlEvent(const SDL_Event& event) {
  return g_installed && g_system && g_system->HandleEvent(event);
}

std::string Sources() { return g_installed && g_system ? g_system->Sources() : "none"; }

// The input system goes before the SDL events it was started on. A second call does nothing more,
// and Install may follow.
void Shutdown() {
  if (g_system) {
    g_system->Shutdown();
    g_system.reset();
  }
  if (g_events_started) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    g_events_started = false;
  }
  g_installed = false;
}

namespace testing {
void Reset() {
  Shutdown();
  Injections().clear();
  g_pump_owned = true;
}
}  // namespace testing

}  // namespace qr::input

// A constant, whatever the pump's state.
extern "C" uint32_t qr_input_lusk_window_pump_skipped() { return 0; }
