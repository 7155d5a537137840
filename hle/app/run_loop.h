// The run loop: the main stack resumes the game fiber again and again; the checkpoint handler, which
// the clock calls at the end of every frame boundary, yields the fiber with a reason when work needs
// the main stack (a savestate to write or load, the end of the run). Then the end-of-run reports.
//
// Everything runs on the game thread; the alarm handler of --run-seconds only touches the stop flag
// and the alarm, or ends the process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hle/app/command_line.h"

namespace qr::runner {

// Writes the state for `path` at `boundary`, or loads it; false with the reason.
using SaveFn = std::function<bool(const std::string& path, uint64_t boundary, std::string* error)>;
using LoadFn = std::function<bool(const std::string& path, std::string* error)>;
// Writes the sidecar of the state at `path` (the savestate runner's writer) with the caller's
// extra lines; false with the reason.
using SidecarFn = std::function<bool(const std::string& path, uint64_t boundary, const std::string& extra,
                                     std::string* error)>;
// Whether a state written is one the savestate keys asked for (only those get a sidecar).
using KeySaveFn = std::function<bool(const std::string& path)>;

struct RunConfig {
  bool stop_at_given = false;  // the stop line names --stop-at rather than --run-seconds
  SaveFn save;
  LoadFn load;
  KeySaveFn key_save;  // the savestate keys' pending save; none while they are not built
  SidecarFn sidecar;   // the savestate runner's sidecar writer; none while it is not built
};

// The sidecar of a state just written: the probe's "level=", "place=" and "game_state=" lines
// (empty when it cannot read the played character) handed to `write`, and its line.
void WriteSidecar(const std::string& path, uint64_t boundary, const SidecarFn& write);

// The --save-state requests, in command-line order; a request once done is never served again.
void SetSaveRequests(std::vector<SaveRequest> requests);
const std::vector<SaveRequest>& SaveRequests();

// The stop flag: set by the --stop-at hook and the alarm, never cleared (but by tests).
void RequestStop();
bool StopRequested();

// The checkpoint handler (installed with qr::savestate::SetCheckpointHandler). Off the game fiber
// it does nothing.
void OnCheckpoint(uint64_t boundary);

// SIGTERM and SIGINT end the run at the next boundary with status 0 and the end reports, as a
// window close does, with or without a window. Replaces SDL's own handlers of the two (which only
// post a quit event that nothing may read); a signal the starter had ignored stays ignored.
void InstallStopSignals();

// Arms the --run-seconds alarm: at the first alarm the stop flag is set and the alarm is set again
// to 2 seconds; at the second the run has stopped reaching boundaries and the process ends with 71.
void ArmRunSeconds(uint32_t seconds);
inline constexpr int kWatchdogStatus = 71;

// Resumes the game fiber until the run ends; returns the exit status (0 stop, n the game's exit
// request, 1 entry returned, 70 trap). The status is also stored with qr::SetExitStatus.
int RunLoop(const RunConfig& config);

// The end-of-run lines: clock, ticks, game time, the presentation census, the language, the mods,
// adapted calls, the game heap.
void WriteEndReports();
// The game heap's figures from guest memory; `started` false while the heap record says so.
struct HeapFigures {
  bool started = false;
  uint32_t pool = 0, at = 0, used = 0, peak = 0, free = 0;  // bytes; `at` the pool's address
  uint32_t pages = 0, free_pages = 0;                       // small pages
};
HeapFigures ReadHeap();
// The game heap's line from guest memory ("not started" when the heap record says so).
std::string HeapLine();
// The game's text 9 (the tenth line of its current text table, at most 127 bytes), or nothing
// while no texts are loaded or the table or the text lies outside guest memory.
std::optional<std::string> GameText9();
// "<language description>; game text 9 = '<text>'" ("(no texts loaded)" without one; control
// characters escaped), with its newline.
std::string LanguageLine();

namespace testing {
void Reset();
}  // namespace testing

}  // namespace qr::runner
