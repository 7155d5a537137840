/*
 * Drives the game fiber from the host side and reports on the run when it ends. At a frame
 * boundary OnCheckpoint looks for due saves, key requests and stops, and yields with a reason;
 * RunLoop, which resumed the fiber, acts on that reason and either resumes it or ends the run.
 * Paths cross that switch in file-level strings, since a yield carries only a reason, a value and
 * a boundary. Signal handlers merely leave flags for the next boundary, except when the watchdog
 * finds the game hung. The report functions read the clock and guest memory afterwards.
 */
#include "hle/app/run_loop.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/probe.h"
#include "hle/gfx/present_phases.h"
#include "hle/language/table.h"
#include "hle/mods/order.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"
#include "hle/module/indirect.h"
#include "hle/module/run.h"
#include "hle/savestate/keys.h"
#include "hle/savestate/savestate.h"

namespace qr::runner {
namespace {

// A lock inside the atomic could already be held by the very code the signal interrupted, and the
// handler would then wait forever.
static_assert(std::atomic<int32_t>::is_always_lock_free, "the alarm handler needs a lock-free flag");

std::vector<SaveRequest> g_saves;
// Set just before the yield that needs it and read by RunLoop when the yield arrives; one path at
// a time is enough because the fiber waits meanwhile.
std::string g_pending_save;
std::string g_pending_load;
std::atomic<int32_t> g_stop{0};

// An array rather than a pointer, so that sizeof gives the handler the length without a call.
constexpr char kWatchdogLine[] =
    "[quillrun] --run-seconds: the game stopped reaching frame boundaries\n";

// Works in two stages. With --run-seconds 10 the first alarm at 10 s sets the flag and arms
// another; a game that still reaches boundaries stops there and RunLoop cancels the alarm. If it
// does not, the second alarm at 12 s ends the process. A stop requested earlier makes the first
// alarm act as the second.
void OnAlarm(int) {
  if (g_stop.load(std::memory_order_relaxed) != 0) {
    // Async-signal-safe only: a hung run must not look like success.
    ssize_t ignored = ::write(STDERR_FILENO, kWatchdogLine, sizeof kWatchdogLine - 1);
    (void)ignored;
    ::_exit(kWatchdogStatus);
  }
  g_stop.store(1, std::memory_order_relaxed);
  ::alarm(2);
}

// The signal that asked the run to end (SIGTERM or SIGINT), 0 while none did; the next boundary
// acts on it.
volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal) { g_stop_signal = signal; }

void YieldIfOnFiber(game::Reason reason, int value, uint64_t boundary) {
  if (game::Get().in_game) game::Yield(reason, value, boundary);
}

// Does no bounds check; callers compare the address with the memory size first.
uint32_t Word(const uint8_t* memory, uint32_t address) {
  return orvo::bytes::Load32(memory + address);
}

}  // namespace

void SetSaveRequests(std::vector<SaveRequest> requests) { g_saves = std::move(requests); }
const std::vector<SaveRequest>& SaveRequests() { return g_saves; }

// Takes effect at the next checkpoint. Relaxed order is enough because the flag announces no other
// data.
void RequestStop() { g_stop.store(1, std::memory_order_relaxed); }
bool StopRequested() { return g_stop.load(std::memory_order_relaxed) != 0; }

// The order matters: saves come before loads and stops, so a save due at the boundary where the
// run ends is still taken. After handling a save, RunLoop resumes the fiber and this function
// carries on with its next test.
void OnCheckpoint(uint64_t boundary) {
  if (!game::Get().in_game) return;
  // An index and a fresh size test survive a yield; an iterator or reference kept in the frame
  // would be stale if the frame came back in another process.
  for (size_t i = 0; i < g_saves.size(); ++i) {
    // Requests already passed count as due: one for boundary 100 is taken at 103 if that is the
    // first checkpoint to see it.
    if (g_saves[i].done || g_saves[i].boundary > boundary) continue;
    // Marked before the yield, because afterwards the list may belong to another process and be
    // shorter than this index.
    g_saves[i].done = true;
    g_pending_save = g_saves[i].path;
    YieldIfOnFiber(game::kSaveState, 0, boundary);
  }
  // No local here may own heap memory across a yield: a state saved at this yield brings the frame
  // back in another process (or after the memory was freed), and its destructor would free memory
  // that is not its own.
  if (savestate::TakeSaveRequest(g_pending_save)) YieldIfOnFiber(game::kSaveState, 0, boundary);
  if (savestate::TakeLoadRequest(g_pending_load)) YieldIfOnFiber(game::kLoadState, 0, boundary);
  if (StopRequested()) YieldIfOnFiber(game::kStop, 0, boundary);
  // The flag is copied once, so the test and the name printed agree. Since g_stop stays clear on
  // this path, RunLoop takes the yielded 0 as the exit status.
  if (const int signal = g_stop_signal; signal != 0) {
    const char* name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    orvo::notice::User("system", "interrupted (%s): exit", name);
    YieldIfOnFiber(game::kStop, 0, boundary);
  }
}

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls that can be restarted go on instead of failing with EINTR in code
  // that does not expect it.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT}) {
    // A signal the starter had ignored (a background job's SIGINT) stays ignored.
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

void ArmRunSeconds(uint32_t seconds) {
  if (seconds == 0) return;
  // The handler is installed before the alarm is armed, because an unhandled SIGALRM ends the
  // process. Zero seconds means no limit.
  struct sigaction action {};
  action.sa_handler = OnAlarm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGALRM, &action, nullptr);
  ::alarm(seconds);
}

void WriteSidecar(const std::string& path, uint64_t boundary, const SidecarFn& write) {
  std::string level;
  const std::string extra = probe::SidecarLines(&level);
  // This text is printed when no writer is set; a writer that fails can replace it.
  std::string error = "the savestate runner is not built yet";
  if (write && write(path, boundary, extra, &error)) {
    orvo::notice::Textf("[quillrun] savestate: %s.meta written (%s)\n", path.c_str(),
                 level.empty() ? "no level loaded" : level.c_str());
  } else {
    orvo::notice::Textf("[quillrun] savestate: %s.meta not written: %s\n", path.c_str(), error.c_str());
  }
}

// Each pass runs the game until its next yield. Saves and loads, successful or not, go round
// again; every other reason leaves the loop with a status.
int RunLoop(const RunConfig& config) {
  int status = 0;
  for (;;) {
    const uint32_t reason = game::Resume();
    const game::GameFiber& fiber = game::Get();
    if (reason == game::kSaveState) {
      std::string error = "the savestate runner is not built yet";
      // An empty callback counts as a failed save and leaves the default error text in place.
      const bool saved = config.save && config.save(g_pending_save, fiber.boundary, &error);
      if (!saved) {
        orvo::notice::Textf("[quillrun] savestate: %s not saved: %s\n", g_pending_save.c_str(),
                     error.c_str());
      } else if (config.key_save && config.key_save(g_pending_save)) {
        WriteSidecar(g_pending_save, fiber.boundary, config.sidecar);
      }
      // Told of failures too, with the error text, and only after the sidecar step is over.
      savestate_keys::Saved(g_pending_save, saved, error);
      continue;
    }
    if (reason == game::kLoadState) {
      std::string error = "the savestate runner is not built yet";
      const bool loaded = config.load && config.load(g_pending_load, &error);
      if (loaded) {
        orvo::notice::Textf("[quillrun] savestate: %s loaded in place\n", g_pending_load.c_str());
      } else {
        orvo::notice::Textf("[quillrun] savestate: %s not loaded: %s (the game continues)\n",
                     g_pending_load.c_str(), error.c_str());
      }
      savestate_keys::Loaded(g_pending_load, loaded, "");
      continue;
    }
    if (reason == game::kStop) {
      // The flag is tested first, so a requested stop gives 0 whatever value the fiber yielded.
      if (StopRequested()) {
        orvo::notice::Textf("[quillrun] %s: exit 0\n",
                     config.stop_at_given ? "--stop-at" : "--run-seconds elapsed");
        status = 0;
      } else {
        status = fiber.value;
      }
    } else if (reason == game::kEntryReturned) {
      orvo::notice::Text("[quillrun] entry returned (unexpected)\n");
      status = 1;
    } else {
      // Only a trap yield carries a trap code in its value; for an unknown reason the reason
      // number itself is printed. Both end with status 70.
      const uint32_t code = reason == game::kTrap ? uint32_t(fiber.value) : 0;
      if (reason == game::kTrap) {
        orvo::notice::Textf("[quillrun] trap in game code: %s (code %u)\n", qr_trap_name(code),
                     code);
      } else {
        orvo::notice::Textf("[quillrun] trap in game code: the fiber yielded reason %u\n", reason);
      }
      status = 70;
    }
    break;
  }
  // The run has ended: the watchdog's status would now misreport it.
  ::alarm(0);
  SetExitStatus(status);
  return status;
}

HeapFigures ReadHeap() {
  HeapFigures h;
  const uint8_t* memory = GuestMemory();
  constexpr uint32_t kRecord = 0x31B338;
  // The size limit is the record's start plus 104, just past the last word read, at offset 100.
  // Unless the word at offset 48 is 1, the figures keep their defaults and count as not started.
  if (!memory || GuestMemorySize() < 0x31B3A0 || Word(memory, kRecord + 48) != 1) return h;
  h.started = true;
  h.pool = Word(memory, kRecord + 32);
  h.at = Word(memory, kRecord + 28);
  h.used = Word(memory, kRecord + 24);
  h.peak = Word(memory, kRecord + 44);
  h.free = Word(memory, kRecord + 20);
  h.pages = Word(memory, kRecord + 64);
  h.free_pages = Word(memory, kRecord + 100);
  return h;
}

std::string HeapLine() {
  const HeapFigures h = ReadHeap();
  if (!h.started) return "[quillrun] heap: not started\n";
  char line[256];
  std::snprintf(line, sizeof line,
                "[quillrun] heap: pool %u bytes at 0x%08X, used %u, peak %u, free %u; small pages "
                "used %u of %u (free %u)\n",
                h.pool, h.at, h.used, h.peak, h.free, h.pages - h.free_pages, h.pages, h.free_pages);
  return line;
}

std::optional<std::string> GameText9() {
  const uint8_t* memory = GuestMemory();
  // The sum is widened to 64 bits so that it cannot wrap.
  if (memory == nullptr || GuestMemorySize() < uint64_t(guest::kCurrentTextTable) + 4) return {};
  const uint32_t table = Word(memory, guest::kCurrentTextTable);
  // Entries are four-byte words, so entry 9 lies 36 bytes in. The highest table address accepted
  // is 0xFFFFFFDB, where adding 36 gives exactly 0xFFFFFFFF.
  if (table == 0 || table > UINT32_MAX - 36u) return {};
  const uint8_t* entry = GuestRange(table + 36u, 4);
  if (entry == nullptr) return {};
  const char* text = GuestString(orvo::bytes::Load32(entry), 128);
  if (text == nullptr) return {};
  return std::string(text);
}

// A loaded but empty text prints as '', which keeps it distinct from no texts at all.
std::string LanguageLine() {
  const std::optional<std::string> text = GameText9();
  return "[quillrun] " + language::Describe() + "; game text 9 = '" +
         (text ? orvo::text::EscapeControls(*text) : std::string("(no texts loaded)")) + "'\n";
}

// Call it while guest memory still exists, or the language and heap lines can only say that
// nothing is loaded or started.
void WriteEndReports() {
  const Clock::Census c = Services::Get().clock().GetCensus();
  const char* mode = c.play ? "play" : "deterministic";
  orvo::notice::Textf("[quillrun] clock: %llu boundaries, %llu fields, %llu parks, %llu late, %llu timeouts "
               "(%s %u Hz); catch-up %llu boundaries, %llu fields dropped\n",
               (unsigned long long)c.boundaries, (unsigned long long)c.fields,
               (unsigned long long)c.parks, (unsigned long long)c.late,
               (unsigned long long)c.park_timeouts, mode, c.rate,
               (unsigned long long)c.catch_up_boundaries, (unsigned long long)c.fields_dropped);
  // A rate of 0 is taken as 60, which avoids dividing by zero: 50 Hz gives 20.0 ms a field, 60 Hz
  // or 0 gives 16.7.
  const double field_ms = 1000.0 / (c.rate == 0 ? 60 : c.rate);
  // With no ticks measured both means are 0 instead of a division by zero.
  const double mean = c.ticks_timed ? c.total_tick_ms / double(c.ticks_timed) : 0.0;
  const double cpu_mean = c.ticks_timed ? c.game_cpu_ms / double(c.ticks_timed) : 0.0;
  orvo::notice::Textf("[quillrun] ticks: %llu measured, %llu over the field (%.1f ms), max %.1f ms, mean "
               "%.2f ms, cpu mean %.2f ms\n",
               (unsigned long long)c.ticks_timed, (unsigned long long)c.ticks_over_field, field_ms,
               c.longest_tick_ms, mean, cpu_mean);
  // T0 is converted at 576,000 counts a second, so 5,760,000 counts are 10.000 s.
  const double game_s = double(c.t0_since_start) / 576000.0;
  // Wall time is compared only in play mode and only when it is above zero, as it is a divisor: 10
  // s of game time in 12.5 s of wall prints 80.00 %.
  if (c.play && c.seconds_to_last_boundary > 0) {
    orvo::notice::Textf("[quillrun] game time: %.3f s on the game's clock (T0 %llu counts, %llu a field at "
                 "%u Hz) in %.3f s of wall (%.2f %%)\n",
                 game_s, (unsigned long long)c.t0_since_start, (unsigned long long)c.t0_per_field,
                 c.rate, c.seconds_to_last_boundary,
                 double(c.t0_since_start) * 100.0 / 576000.0 / c.seconds_to_last_boundary);
  } else {
    orvo::notice::Textf("[quillrun] game time: %.3f s on the game's clock (T0 %llu counts, %llu a field at "
                 "%u Hz) over %llu boundaries (%s)\n",
                 game_s, (unsigned long long)c.t0_since_start, (unsigned long long)c.t0_per_field,
                 c.rate, (unsigned long long)c.boundaries, mode);
  }
  char census[2048] = {};
  qr_graphics_present_census(census, sizeof census);
  orvo::notice::Textf("[quillrun] %s\n", census);
  orvo::notice::Text(LanguageLine().c_str());
  orvo::notice::Textf("[quillrun] %s\n", mods::CensusRow().c_str());
  const AdaptedCallTotals adapted = AdaptedCalls();
  orvo::notice::Textf("[quillrun] call_indirect adapted: %llu calls at %u distinct sites (adapted at the "
               "call site; 0 traps)\n",
               (unsigned long long)adapted.calls, adapted.sites);
  orvo::notice::Text(HeapLine().c_str());
}

namespace testing {
void Reset() {
  g_saves.clear();
  g_pending_save.clear();
  g_pending_load.clear();
  g_stop.store(0);
}
}  // namespace testing

}  // namespace qr::runner
