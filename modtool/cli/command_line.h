#pragma once
// The entry of quillrun-modtool: the command-line grammar, the usage text, the result object and how
// it is finished, the progress lines on standard error and the exit codes (0 done, 1 the command
// failed, 2 the command line is wrong).

#include <cstdio>
#include <string>
#include <vector>

#include "modtool/formats/json.h"
#include "modtool/formats/progress.h"

namespace qr::modimport::cli {

// Where the entry prints; the program passes stdout and stderr, tests pass files of their own.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// The parsed command line. Every field starts empty or off.
struct CommandLine {
  std::string command;  // the first argument
  std::string target;   // the one positional argument after it
  std::string iso;      // --iso
  std::string mods;     // --mods
  bool json = false;    // --json
  bool quiet = false;   // --quiet
};

// The seven lines printed for --help and for every malformed command line.
extern const char kUsage[];

// Runs one command and answers the process exit code. SIGINT, SIGTERM and SIGHUP stop a running
// command (its progress's cancel answers yes): it cleans up, fails with its "stopped" sentence, and
// the signal is raised again once the command has ended.
int Main(int argc, char** argv, const Console& console = Console());

// A progress sink that prints "[modtool] <stage> <percent>%" lines on the console's error stream:
// a new stage always prints its first report, within a stage only a rise of 5 points or 100 prints.
// Silent (nothing printed) under --json or --quiet. It never asks to cancel.
Progress StderrProgress(bool silent, std::FILE* err = stderr);

// The common end of detect, import, inspect and verify. With --json the result object gets "ok"
// (and "error" when not ok) and is printed as the only thing on the output stream; a failure is also
// printed as one line on the error stream. Answers 0 when ok, else 1.
int Finish(bool json, const json::Value& result, bool ok, const std::string& message,
           const Console& console = Console());

// A JSON array of the strings, in order.
json::Value Strings(const std::vector<std::string>& list);

}  // namespace qr::modimport::cli
