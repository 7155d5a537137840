#include "modtool/cli/commands.h"

namespace qr::modimport::cli {

// The pipelines behind these commands are not part of this build yet; each says so in one line and
// fails, through the same end as a finished command (so --json still prints one object).

int RunDetect(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  return Finish(line.json, result, false, "detect is not built yet", console);
}

int RunImport(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  return Finish(line.json, result, false, "import is not built yet", console);
}

int RunInspect(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  return Finish(line.json, result, false, "inspect is not built yet", console);
}

int RunVerify(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  return Finish(line.json, result, false, "verify is not built yet", console);
}

int RunRegionMap(int, char**, const Console& console) {
  std::fputs("quillrun-modtool region-map: not built yet\n", console.err);
  return 1;
}

}  // namespace qr::modimport::cli
