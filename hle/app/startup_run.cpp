// Start-up steps: the game fiber, the pads and pad logs, the run's boundary hooks, and the run
// loop with the end reports.
#include "hle/app/startup_steps.h"

#include <cfenv>
#include <memory>

#include "engine/base/env.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "hle/app/diag_hooks.h"
#include "hle/app/run_loop.h"
#include "hle/app/services.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/diag/autopilot.h"
#include "hle/diag/harness.h"
#include "hle/diag/prof.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/present_phases.h"
#include "hle/input/input.h"
#include "hle/module/game_fiber.h"
#include "hle/padlog/padlog.h"
#include "hle/savestate/keys.h"
#include "hle/savestate/runner.h"
#include "hle/savestate/savestate.h"

namespace qr::startup::steps {

namespace {

// Once, at the first boundary from `at` on: a window close, which the next pad sampling takes.
void AddCloseAt(Clock& clock, uint64_t at) {
  auto posted = std::make_shared<bool>(false);
  clock.AddBoundaryHook("close-at", [at, posted](uint64_t boundary) {
    if (*posted || boundary < at) return;
    *posted = true;
    const bool queued = input::RequestWindowClose();
    orvo::notice::Textf("[quillrun] --close-at %llu: window close posted (%s)\n",
                 (unsigned long long)boundary, queued ? "SDL_QUIT queued" : "no SDL event queue");
  });
}

void WriteFiberLines(Launch& l) {
  Module& module = l.module;
  if (l.options.verbose || l.savestates_asked) {
    const game::GameFiber& fiber = game::Get();
    orvo::host::ExecutableImage self;
    orvo::host::ExecutableImageRange(&self);
    orvo::notice::Textf(
                 "[quillrun] fiber: game stack %p (%zu MB, %s), image 0x%llx+0x%llx (slide 0x%llx), "
                 "memory %p, instance %p\n",
                 fiber.stack_base, size_t(fiber.stack_size >> 20),
                 fiber.at_wanted_address ? "at the fixed address" : "NOT at the fixed address",
                 (unsigned long long)self.start, (unsigned long long)self.size,
                 (unsigned long long)self.slide, static_cast<void*>(module.memory->begin()),
                 static_cast<void*>(&module.instance));
  }
  if (!l.options.verbose) return;
  uint32_t table_entries = 0;
  void* table_data = nullptr;
  if (wasm_rt_funcref_table_t* table = module.instance.table()) {
    table_entries = table->size;
    table_data = table->data;
  }
  GameModuleEnv& env = Env();
  orvo::notice::Textf(
               "[quillrun] fiber: env %p, env.memory %p, instance.memory %p, table data %p (%u "
               "entries)\n",
               static_cast<void*>(&env), static_cast<void*>(&env.memory),
               static_cast<void*>(module.instance.env ? &module.instance.env->memory : nullptr),
               table_data, table_entries);
}

}  // namespace

// The game fiber, with its lines; then the savestate runner's sections of the game.
Status PrepareFiber(Launch& l) {
  if (l.hooks->entry != nullptr) l.module.instance.entry = l.hooks->entry;
  std::string error;
  if (!game::Prepare(&l.module.instance, l.options.test_trap, &error)) {
    orvo::notice::Textf("[quillrun] %s\n", error.c_str());
    return kExitModule;
  }
  WriteFiberLines(l);
  // The services' own section first, so that every state brings the services up as they were.
  Services::Get().RegisterStateSection();
  savestate_runner::Register(Env(), l.module.instance);
  return kGoOn;
}

namespace {

// --trace-state: a line whenever the current, previous or next game state changes.
void AddStateTrace(Clock& clock) {
  auto last = std::make_shared<uint32_t>(UINT32_MAX);  // matches no packed triple
  clock.AddBoundaryHook("trace-state", [last](uint64_t boundary) {
    uint32_t state = 0, previous = 0, next = 0;
    if (!harness::ReadGameState(&state, &previous, &next)) return;
    const uint32_t packed = state * 64 | previous * 4096 | next;
    if (packed == *last) return;
    *last = packed;
    orvo::notice::Textf("[quillrun] game state @ boundary %llu: %s (%u) <- %s (%u), next %s (%u)\n",
                 (unsigned long long)boundary, harness::StateName(state), state,
                 harness::StateName(previous), previous, harness::StateName(next), next);
  });
}

}  // namespace

// The pads service with the --press word, and the SDL input on pad 0, before the game runs (the
// game's own start of the services asks for the same and finds them done). The pads' boundary hook
// comes before the run's own.
Status StartPads(Launch& l) {
  Pads& pads = Services::Get().pads();
  if (l.options.press != 0) pads.SetPressWord(l.options.press);
  pads.Initialise();
  input::Install(pads, GetSettings());
  return kGoOn;
}

// --play-pad and --pad-script, then --autopilot over them, then --record-pad, on the pads service;
// a failure ends start-up.
Status StartPadLogs(Launch& l) {
  const LaunchOptions& o = l.options;
  const struct {
    const std::string& path;
    bool (*start)(const std::string&, std::string*);
  } logs[] = {{o.play_pad, padlog::Play}, {o.pad_script, padlog::Script}};
  for (const auto& log : logs) {
    if (log.path.empty()) continue;
    std::string error;
    if (log.start(log.path, &error)) continue;
    orvo::notice::Textf("[quillrun] padlog: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  std::string error;
  if (!o.autopilot.empty() && !autopilot::Load(o.autopilot, &error)) {
    orvo::notice::Textf("[quillrun] autopilot: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  if (!o.record_pad.empty() && !padlog::Record(o.record_pad, &error)) {
    orvo::notice::Textf("[quillrun] padlog: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  return kGoOn;
}

// The savestate requests and the run's boundary hooks: --run-seconds, --stop-at, the
// QR_DIAG_MEMHASH / QR_DIAG_MEMDUMP dumps, --close-at and, last, --trace-state.
Status InstallRunHooks(Launch& l) {
  const LaunchOptions& o = l.options;
  runner::SetSaveRequests(o.save_requests);
  savestate::SetCheckpointHandler(runner::OnCheckpoint);
  runner::InstallStopSignals();
  if (o.run_seconds > 0) runner::ArmRunSeconds(uint32_t(o.run_seconds));
  Clock& clock = Services::Get().clock();
  if (o.stop_at != 0) {
    const uint64_t stop_at = o.stop_at;
    clock.AddBoundaryHook("stop-at", [stop_at](uint64_t boundary) {
      if (boundary < stop_at) return;
      orvo::notice::Textf("[quillrun] --stop-at %llu reached\n", (unsigned long long)boundary);
      runner::RequestStop();
    });
  }
  if (const std::optional<std::string> value = orvo::env::Text("QR_DIAG_MEMHASH")) {
    const diag::MemHashSpec spec = diag::ParseMemHash(value->c_str());
    clock.AddBoundaryHook("diag memhash", [spec](uint64_t boundary) {
      orvo::notice::Text(diag::MemHashLine(spec, boundary, GuestMemory(), GuestMemorySize()).c_str());
    });
  }
  if (const std::optional<std::string> value = orvo::env::Text("QR_DIAG_MEMDUMP")) {
    const diag::MemDumpSpec spec = diag::ParseMemDump(value->c_str());
    clock.AddBoundaryHook("diag memdump", [spec](uint64_t boundary) {
      orvo::notice::Text(diag::MemDumpLines(spec, boundary, GuestMemory(), GuestMemorySize()).c_str());
    });
  }
  if (o.close_at != 0) AddCloseAt(clock, o.close_at);
  if (o.trace_state) AddStateTrace(clock);
  return kGoOn;
}

// The game thread's name, class and rounding, --load-state, the profiler, the run loop, and the end
// reports (the audio's last).
Status RunGame(Launch& l) {
  if (!orvo::env::IsSet("QR_NO_QOS")) {
    orvo::host::SetCurrentThreadName("qr-game");
    orvo::host::PinCurrentThreadInteractive(0);
  }
  SetGameRounding();
  // --load-state, before the game first runs (the fiber is held at the module's entry and the
  // state put in place), under the game's rounding as the keys' loads in the run loop are: the
  // owners a load prepares (the renderer among them) otherwise start while the game runs, and made
  // under the host's rounding they came out different (fades a step off in the pictures).
  if (!l.options.load_state.empty()) {
    std::string error;
    if (!savestate_runner::Load(l.options.load_state, &error)) {
      orvo::notice::Textf("[quillrun] --load-state: %s\n", error.c_str());
      return kExitState;
    }
  }
  prof::StartFromEnv();
  runner::RunConfig config;
  config.stop_at_given = l.options.stop_at != 0;
  config.save = savestate_runner::Save;
  config.load = savestate_runner::Load;
  config.key_save = savestate_keys::IsPendingSave;
  config.sidecar = savestate_runner::WriteSidecar;
  const int exit_status = runner::RunLoop(config);
  // A harness run's last pictures are still with the render thread: let it draw them (at most
  // 5 s) before it stops, so that their descriptions and files are written.
  if (harness::Armed()) qr_graphics_finish_pictures(5000);
  gfx::StopRendering();
  padlog::Finish();
  // The reports are host work: the host's rounding again, so that they print as formatted.
  std::fesetround(FE_TONEAREST);
  runner::WriteEndReports();
  audio::Report();
  CloseHarness(exit_status);
  return exit_status;
}

}  // namespace qr::startup::steps
