// The start-up sequence of quillrun, from the command line to the end of the run, and the platform
// steps it needs: the restart without address-space randomisation and the game thread's rounding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameModule;
struct QrModuleDesc;

namespace qr::startup {

struct Hooks {
  // The game module linked into the program (qr_game_module); the library itself names none, so
  // programs and tests that link no module can still link it.
  const QrModuleDesc* module = nullptr;
  // Replaces the module's entry on the game fiber (the integration tests' entries); null: the
  // module's own entry.
  void (*entry)(GameModule* module, uint32_t argument) = nullptr;
};

// Start-up's own exit statuses; a run that reaches the game ends with the run loop's status.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 2,   // the command line, a settings file, or an option this build cannot serve
  kExitDisc = 3,    // no usable disc or executable
  kExitImage = 4,   // the retail data image does not load
  kExitModule = 5,  // no game module, or its fiber cannot be made
  kExitState = 6,   // a state to load cannot be loaded
};

// Runs start-up as a list of named steps, then the run loop and the end reports; returns the
// process's exit status.
int Run(int argc, char** argv, const Hooks& hooks);

// Restarts the program in place without address-space randomisation, unless the process already
// runs so or QR_NO_RESPAWN is set (the restarted program has it set to "1"). Returns only when no
// restart happened; false with the reason when the restart failed and this process plays on.
bool EnsureNoAslr(char** argv, std::string* message);

// Rounding toward zero on the calling thread unless QR_EE_ROUNDING begins with "0"; writes the line.
void SetGameRounding();

// The --elf host file read whole (at most 64 MiB). False with "cannot read <path>" when it cannot
// be opened, else with the reader's line ("cannot read <path>: not a regular file", ...).
bool ReadHostExecutable(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace qr::startup
