#include "modtool/cli/commands.h"

#include "modtool/formats/files.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::cli {

std::string KindLine(Kind kind, const std::string& target, const std::string& detected) {
  if (kind == Kind::folder && !io::IsDir(target)) return detected;
  return std::string(KindLabel(kind)) + ": " + detected;
}

// The pipelines behind these commands are not part of this build yet; each says so in one line and
// fails, through the same end as a finished command (so --json still prints one object).

int RunDetect(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  std::string detected;
  const Kind kind = Detect(line.target, &detected);
  result.Set("kind", json::Value::Str(SourceKindName(kind)));
  result.Set("label", json::Value::Str(KindLabel(kind)));
  result.Set("detected", json::Value::Str(detected));
  if (!line.json) std::fprintf(console.out, "%s\n", KindLine(kind, line.target, detected).c_str());
  const bool ok = kind != Kind::none;
  return Finish(line.json, result, ok, ok ? std::string() : detected, console);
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
