#pragma once
// The commands behind the entry. Each fills its members of the result object and prints its text
// lines (only without --json), then ends through Finish; region-map takes the command line whole.

#include "modtool/cli/command_line.h"

namespace qr::modimport::cli {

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
