/*
 * Turns an argument list into one command run and an exit code. Main parses the words into a
 * CommandLine, refuses incomplete ones before work starts, then puts signal handlers and a
 * progress sink around the chosen Run function. The handlers, the cancel callback and the final
 * raise share one process-wide flag, so two runs must not overlap in a process. Apart from
 * region-map, the Run functions end in Finish, which picks exit code 0 or 1; Main's own refusals
 * give 2.
 */
#include "modtool/cli/command_line.h"

#include <signal.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>

#include "engine/base/escape.h"
#include "modtool/cli/commands.h"

namespace qr::modimport::cli {

const char kUsage[] =
    "usage:\n"
    "  quillrun-modtool import  <mod> --iso <disc image> --mods <mods folder> [--json]\n"
    "  quillrun-modtool inspect <mod> --iso <disc image> [--json]\n"
    "  quillrun-modtool verify  <mods folder>/<id> --iso <disc image> [--json]\n"
    "  quillrun-modtool detect  <mod> [--json]\n"
    "  quillrun-modtool region-map --pal <the European disc> --disc <another region's disc> "
    "[--out FILE] [--symbols FILE] [--json] [--force]\n"
    "A mod is a Mod Crate (.zip or folder), a modified disc image, an xdelta, PPF or BPS patch, or a "
    "folder of files.\n";

namespace {

int UsageError(const Console& console) {
  std::fputs(kUsage, console.err);
  return 2;
}

// The number of the last signal caught, 0 for none. The handler does nothing but store here,
// because little else is allowed inside a signal handler.
volatile std::sig_atomic_t g_caught = 0;

void OnStopSignal(int signal) { g_caught = signal; }

// While a command runs, SIGINT, SIGTERM and SIGHUP ask it to stop: its loops see the cancel, it
// removes its work folders on the way out and reports that it was stopped. The handlers are
// installed once (a second signal ends the process at once); afterwards the earlier ones are
// restored and a caught signal is raised again, so the process ends as the signal asked.
class StopOnSignals {
 public:
  StopOnSignals() {
    // Cleared before the handlers go in: a signal left from an earlier run must not cancel this
    // one, and clearing later could wipe out a new one.
    g_caught = 0;
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    // The reset to the default action is per signal number: a second SIGINT ends the process,
    // while a SIGTERM after one SIGINT is still only recorded.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~StopOnSignals() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    const int caught = g_caught;
    if (caught == 0) return;
    // Death by a signal skips the usual flushing at exit, so buffered output is written out first.
    std::fflush(nullptr);
    // The default action replaces the handler just restored for this signal, so the raise is not
    // swallowed by an earlier handler or an ignored signal.
    std::signal(caught, SIG_DFL);
    std::raise(caught);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  static bool Caught() { return g_caught != 0; }

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction previous_[kCount];
};

}  // namespace

Progress StderrProgress(bool silent, std::FILE* err) {
  struct Last {
    std::string stage;
    int percent = -1;
  };
  // Shared because copies of the std::function must go on comparing against the same last printed
  // line.
  auto last = std::make_shared<Last>();
  Progress p;
  p.report = [silent, last, err](const std::string& stage, double fraction) {
    if (silent) return;
    // Rounds to the nearest whole percent: 0.126 gives 13.1, cut to 13.
    const int percent = int(std::fma(fraction, 100.0, 0.5));
    if (stage == last->stage) {
      if (percent == last->percent) return;
      // After 10%, 14% is held back and 15% prints. After 97% only 100% can still print, hence its
      // exemption; a falling percentage stays silent too.
      if (percent != 100 && percent < last->percent + 5) return;
    }
    std::fprintf(err, "[modtool] %s %d%%\n", stage.c_str(), percent);
    last->stage = stage;
    last->percent = percent;
  };
  return p;
}

int Finish(bool json, const json::Value& result, bool ok, const std::string& message,
           const Console& console) {
  if (json) {
    json::Value copy = result;
    copy.Set("ok", json::Value::Bool(ok));
    if (!ok) copy.Set("error", json::Value::Str(message));
    const std::string text = json::Write(copy);
    std::fwrite(text.data(), 1, text.size(), console.out);
    std::fflush(console.out);
  }
  // The message may quote a mod's names: its control bytes are written out.
  if (!ok)
    std::fprintf(console.err, "quillrun-modtool: %s\n",
                 orvo::text::EscapeControls(message).c_str());
  return ok ? 0 : 1;
}

json::Value Strings(const std::vector<std::string>& list) {
  json::Value array = json::Value::Arr();
  for (const auto& s : list) array.Push(json::Value::Str(s));
  return array;
}

int Main(int argc, char** argv, const Console& console) {
  if (argc < 2) return UsageError(console);
  const std::string first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, console.out);
    return 0;
  }
  // Handed over before the parser below, which knows none of its options, and before the signal
  // handlers are installed.
  if (first == "region-map") return RunRegionMap(argc - 1, argv + 1, console);
  if (argc == 2) return UsageError(console);

  CommandLine line;
  line.command = first;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last word, --iso has no value and ends up as an unknown option. Otherwise the next
    // word is taken whatever it looks like, and a repeated option keeps the last value.
    if (arg == "--iso" && i + 1 < argc) {
      line.iso = argv[++i];
    } else if (arg == "--mods" && i + 1 < argc) {
      line.mods = argv[++i];
    } else if (arg == "--json") {
      line.json = true;
    } else if (arg == "--quiet") {
      line.quiet = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(console.err, "quillrun-modtool: unknown option %s\n%s",
                   orvo::text::EscapeControls(arg).c_str(), kUsage);
      return 2;
    } else {
      if (!line.target.empty()) {
        std::fprintf(console.err, "quillrun-modtool: one mod at a time (%s)\n%s",
                     orvo::text::EscapeControls(arg).c_str(), kUsage);
        return 2;
      }
      line.target = arg;
    }
  }
  // An unknown command without --iso also stops here; with a target and --iso it gets as far as
  // the "unknown command" line.
  if (line.target.empty() || (line.command != "detect" && line.iso.empty()) ||
      (line.command == "import" && line.mods.empty()))
    return UsageError(console);

  // Declared before progress and result so that it is destroyed last: the signal is raised only
  // after the command has returned and its locals are gone.
  StopOnSignals stop;
  Progress progress = StderrProgress(line.json || line.quiet, console.err);
  progress.cancel = [] { return StopOnSignals::Caught(); };
  json::Value result = json::Value::Obj();
  result.Set("command", json::Value::Str(line.command));
  result.Set("target", json::Value::Str(line.target));

  if (line.command == "detect") return RunDetect(line, result, progress, console);
  if (line.command == "import") return RunImport(line, result, progress, console);
  if (line.command == "inspect") return RunInspect(line, result, progress, console);
  if (line.command == "verify") return RunVerify(line, result, progress, console);
  std::fprintf(console.err, "quillrun-modtool: unknown command %s\n%s",
               orvo::text::EscapeControls(line.command).c_str(), kUsage);
  return 2;
}

}  // namespace qr::modimport::cli
