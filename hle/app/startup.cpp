#include "hle/app/startup.h"

#include <sys/personality.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"
#include "hle/app/disc_choice.h"
#include "hle/app/startup_steps.h"
#include "hle/gfx/frame_front.h"

namespace qr::startup {

bool EnsureNoAslr(char** argv, std::string* message) {
  const int current = ::personality(0xffffffff);
  if (current != -1 && (current & ADDR_NO_RANDOMIZE)) return true;
  // Re-read at every call: a failed restart has set it for this process too.
  if (orvo::env::ReadNow("QR_NO_RESPAWN")) return true;
  std::string error;
  const std::string self = orvo::host::ExecutableImagePath(&error);
  if (current == -1 || ::personality(uint32_t(current) | ADDR_NO_RANDOMIZE) == -1) {
    if (message) *message = std::string("cannot switch address-space randomisation off: ") + std::strerror(errno);
    return false;
  }
  ::setenv("QR_NO_RESPAWN", "1", 1);
  std::fflush(nullptr);
  orvo::host::ExecReplaceProcess(self.c_str(), argv);
  // Still here: the restart failed; put the personality back and play on.
  const int saved = errno;
  ::personality(uint32_t(current));
  if (message) *message = std::string("cannot restart without address-space randomisation: ") + std::strerror(saved);
  return false;
}

void SetGameRounding() {
  if (orvo::env::FirstChar("QR_EE_ROUNDING") == '0') {
    orvo::notice::Text("[quillrun] fpu: the host's round-to-nearest on the game thread (QR_EE_ROUNDING=0)\n");
    return;
  }
  if (std::fesetround(FE_TOWARDZERO) != 0) {
    orvo::notice::Text("[quillrun] fesetround(FE_TOWARDZERO) refused\n");
    return;
  }
  orvo::notice::Text(
      "[quillrun] fpu: rounding toward zero on the game thread (the EE's mode; QR_EE_ROUNDING=0 opts "
      "out)\n");
}

bool ReadHostExecutable(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // The retail executable is about 3 MB; anything far larger is not one.
  constexpr uint64_t kMaxBytes = 64 << 20;
  orvo::file::ReadFault fault;
  if (orvo::file::ReadWhole(path, kMaxBytes, bytes, error, &fault)) return true;
  if (fault == orvo::file::ReadFault::kMissing || fault == orvo::file::ReadFault::kCannotOpen)
    *error = "cannot read " + path;
  return false;
}

namespace steps {

void Restart(char** argv, const char* cause) {
  std::string message;
  if (!EnsureNoAslr(argv, &message)) orvo::notice::Textf("[quillrun] restart for %s: %s\n", cause, message.c_str());
}

}  // namespace steps

namespace {

using namespace steps;

// Start-up, in order. A new stage is one more function here.
constexpr Status (*kSteps[])(Launch&) = {
    ParseArguments,        // command line, verbosity, the restart
    ChooseImage,           // --iso, the remembered image or the chooser
    FindFolders,           // settings, memory cards, mods
    IdentifyDisc,          // identity, region selection, disc preparation
    ReadSettings,          // both readings of the settings file, then published
    ConfigureDisplay,      // the display settings and the on-screen text providers
    InstallBuiltinMods,    // the built-in mods and the clock's first hook, "mods"
    TakeModsFolder,        // the mods folder, the order, the mods switched on, --mod
    InstallServices,       // the disc services' boundary hooks
    ConfigureAudio,        // audio on, or off under --no-audio
    ArmHarness,            // --harness-out: the harness and its start keys
    MakeModule,            // the game module over MainMemory
    ReadExecutable,        // the retail executable
    LoadImage,             // the retail data image
    InstallTestRequests,   // the test requests' finder and QR_TEST_ACTIONS
    PatchCode,             // code pointers and vtable thunks; a dry run ends here
    PrepareFiber,          // the game fiber
    StartPads,             // the pads service, --press and the SDL input on pad 0
    StartPadLogs,          // --play-pad, --pad-script, --autopilot, --record-pad
    InstallRunHooks,       // savestate requests and the run's boundary hooks
    RunGame,               // --load-state, the run loop and the end reports
};

}  // namespace

int Run(int argc, char** argv, const Hooks& hooks) {
  AttachParentConsole();
  // Mod layers and the disc keep files open; the payload cache bounds them, this is headroom.
  orvo::host::RaiseOpenFileLimit();
  Launch launch;
  launch.argc = argc;
  launch.argv = argv;
  launch.hooks = &hooks;
  int status = kExitOk;
  for (const auto step : kSteps) {
    if (const Status s = step(launch)) {
      status = *s;
      break;
    }
  }
  // Whatever step ended the run, the drawing thread stops before main returns: the exit handlers
  // that run before ours destroy the static objects of the libraries it draws with.
  gfx::StopRendering();
  return status;
}

}  // namespace qr::startup
