#pragma once
// The commands behind the entry. Each fills its members of the result object and prints its text
// lines (only without --json), then ends through Finish; region-map takes the command line whole.

#include "modtool/cli/command_line.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::cli {

// The one-line description of a mod that detect and inspect print: the kind's label, ": " and
// what was found; only what was found for files that came as a single loose file or in a zip.
std::string KindLine(Kind kind, const std::string& target, const std::string& detected);

int RunDetect(const CommandLine& line, json::Value& result, Progress& progress,
              const Console& console);
int RunImport(const CommandLine& line, json::Value& result, Progress& progress,
              const Console& console);
int RunInspect(const CommandLine& line, json::Value& result, Progress& progress,
               const Console& console);
int RunVerify(const CommandLine& line, json::Value& result, Progress& progress,
              const Console& console);

// argv[0] is "region-map"; answers the exit code.
int RunRegionMap(int argc, char** argv, const Console& console);

}  // namespace qr::modimport::cli
