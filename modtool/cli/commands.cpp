/*
 * Runs the detect, import, inspect and verify commands, each in the same order: call the mod
 * tool's library, copy its answer into the result object, print text lines if --json is off, and
 * end in Finish. The result members are set whether or not the call succeeded, so a JSON reader
 * finds the same keys after a failure. Text for people goes through Shown, while the result object
 * receives the strings unescaped. Region-map stands apart and hands its arguments and streams
 * straight on.
 */
#include "modtool/cli/commands.h"

#include "engine/base/escape.h"
#include "modtool/formats/files.h"
#include "modtool/import/import.h"
#include "modtool/import/resolve.h"
#include "modtool/regionmap/region_map_maker.h"

namespace qr::modimport::cli {

namespace {

// Names, paths and texts in these lines come from mods and disc images: their control bytes are
// written out rather than sent to the terminal.
std::string Shown(const std::string& text) { return orvo::text::EscapeControls(text); }

}  // namespace

// The result still holds raw control bytes, so callers pass it through Shown before printing. The
// test looks at the disk: a folder mod whose target is no directory gets no label in front.
std::string KindLine(Kind kind, const std::string& target, const std::string& detected) {
  if (kind == Kind::folder && !io::IsDir(target)) return detected;
  return std::string(KindLabel(kind)) + ": " + detected;
}

// The progress parameter is unnamed because detection reports none; it is there to match the other
// commands.
int RunDetect(const CommandLine& line, json::Value& result, Progress&, const Console& console) {
  std::string detected;
  const Kind kind = Detect(line.target, &detected);
  result.Set("kind", json::Value::Str(SourceKindName(kind)));
  result.Set("label", json::Value::Str(KindLabel(kind)));
  result.Set("detected", json::Value::Str(detected));
  if (!line.json)
    std::fprintf(console.out, "%s\n", Shown(KindLine(kind, line.target, detected)).c_str());
  const bool ok = kind != Kind::none;
  // Kind::none is the failure case, and the detected text then doubles as the error message.
  // Without --json that text appears on both streams: in the description line above and in
  // Finish's error line.
  return Finish(line.json, result, ok, ok ? std::string() : detected, console);
}

int RunImport(const CommandLine& line, json::Value& result, Progress& progress,
              const Console& console) {
  Report report;
  std::string error;
  const bool ok = Import(line.target, line.iso, line.mods, progress, &report, &error);
  // Copied even when Import failed; the members then hold whatever the report contained at that
  // point, or its initial values. Only "ok", added by Finish, tells a reader whether the import
  // succeeded.
  result.Set("id", json::Value::Str(report.id));
  result.Set("name", json::Value::Str(report.name));
  result.Set("mod_json", json::Value::Str(report.mod_json));
  result.Set("files_changed", Strings(report.files_changed));
  result.Set("files_added", Strings(report.files_added));
  result.Set("warnings", Strings(report.warnings));
  result.Set("bytes_written", json::Value::Num(report.bytes_written));
  result.Set("code_changes", Strings(report.code_changes));
  result.Set("code_changes_unsupported", json::Value::Bool(report.code_changes_unsupported));
  result.Set("replaced", json::Value::Bool(report.replaced));
  if (ok && !line.json) {
    std::FILE* out = console.out;
    std::fprintf(out, "imported %s as %s (%s)%s\n", Shown(report.name).c_str(),
                 Shown(report.id).c_str(), Shown(report.mod_json).c_str(),
                 report.replaced ? ", replacing the mod of that id" : "");
    for (const auto& f : report.files_changed)
      std::fprintf(out, "  changed  %s\n", Shown(f).c_str());
    for (const auto& f : report.files_added) std::fprintf(out, "  added    %s\n", Shown(f).c_str());
    // Unsupported code changes do not fail the import: they are listed here and the exit code
    // stays 0. The list is printed only under this flag, while the JSON carries code_changes
    // either way.
    if (report.code_changes_unsupported) {
      std::fprintf(out,
                   "  code changes not supported (%zu function(s)): the mod's data changes apply, "
                   "its code changes cannot\n",
                   report.code_changes.size());
      for (const auto& c : report.code_changes) std::fprintf(out, "    %s\n", Shown(c).c_str());
    }
    for (const auto& w : report.warnings) std::fprintf(out, "  note: %s\n", Shown(w).c_str());
    // The cast matches %llu, since a 64-bit count may be a different type from one platform to
    // another.
    std::fprintf(out, "  %llu bytes written\n",
                 static_cast<unsigned long long>(report.bytes_written));
  }
  return Finish(line.json, result, ok, error, console);
}

int RunInspect(const CommandLine& line, json::Value& result, Progress& progress,
               const Console& console) {
  Inspection in;
  std::string error;
  // Two separate answers come back: ran says whether the inspection itself worked, in.importable
  // whether the mod could be imported. The text lines need only the first, so a refused mod is
  // still described in full.
  const bool ran = Inspect(line.target, line.iso, progress, &in, &error);
  result.Set("kind", json::Value::Str(SourceKindName(in.kind)));
  result.Set("label", json::Value::Str(KindLabel(in.kind)));
  result.Set("detected", json::Value::Str(in.detected));
  result.Set("name", json::Value::Str(in.name));
  result.Set("author", json::Value::Str(in.author));
  result.Set("version", json::Value::Str(in.version));
  result.Set("description", json::Value::Str(in.description));
  result.Set("notes", Strings(in.notes));
  result.Set("importable", json::Value::Bool(in.importable));
  result.Set("refusal", json::Value::Str(in.refusal));
  result.Set("files_changed", Strings(in.files_changed));
  result.Set("files_added", Strings(in.files_added));
  result.Set("files_removed", Strings(in.files_removed));
  result.Set("archive_entries_changed", Strings(in.archive_entries_changed));
  result.Set("archive_entries_added", Strings(in.archive_entries_added));
  result.Set("code_changes", Strings(in.code_changes));
  json::Value data = json::Value::Obj();
  // One member per area, named after the area, so the keys of this object depend on the mod.
  for (const auto& [area, count] : in.data_changes) data.Set(area, json::Value::Num(count));
  result.Set("data_changes", std::move(data));
  result.Set("warnings", Strings(in.warnings));
  result.Set("needs_apply", json::Value::Bool(in.needs_apply));
  result.Set("patch_format", json::Value::Str(in.patch_format));
  result.Set("temporary_bytes", json::Value::Num(in.temporary_bytes));
  if (ran && !line.json) {
    std::FILE* out = console.out;
    std::fprintf(out, "%s\n", Shown(KindLine(in.kind, line.target, in.detected)).c_str());
    if (!in.name.empty()) std::fprintf(out, "  name     %s\n", Shown(in.name).c_str());
    if (!in.author.empty()) std::fprintf(out, "  author   %s\n", Shown(in.author).c_str());
    if (!in.version.empty()) std::fprintf(out, "  version  %s\n", Shown(in.version).c_str());
    for (const auto& n : in.notes) std::fprintf(out, "  says     %s\n", Shown(n).c_str());
    if (!in.patch_format.empty())
      std::fprintf(out, "  format   %s\n", Shown(in.patch_format).c_str());
    for (const auto& f : in.files_changed) std::fprintf(out, "  changes  %s\n", Shown(f).c_str());
    for (const auto& f : in.files_added) std::fprintf(out, "  adds     %s\n", Shown(f).c_str());
    for (const auto& f : in.files_removed) std::fprintf(out, "  lacks    %s\n", Shown(f).c_str());
    for (const auto& e : in.archive_entries_changed)
      std::fprintf(out, "  archive  changes %s\n", Shown(e).c_str());
    for (const auto& e : in.archive_entries_added)
      std::fprintf(out, "  archive  adds %s\n", Shown(e).c_str());
    for (const auto& [area, count] : in.data_changes)
      std::fprintf(out, "  program  %s: %llu byte(s) changed\n", Shown(area).c_str(),
                   static_cast<unsigned long long>(count));
    for (const auto& c : in.code_changes)
      std::fprintf(out, "  code     %s (not supported)\n", Shown(c).c_str());
    // A refused patch says only why: the space an import would need is no matter then.
    if (in.needs_apply && in.importable)
      std::fprintf(out,
                   "  its files are known once it is applied (import needs %llu bytes of temporary "
                   "space)\n",
                   static_cast<unsigned long long>(in.temporary_bytes));
    for (const auto& w : in.warnings) std::fprintf(out, "  note: %s\n", Shown(w).c_str());
    // The verdict goes through Shown as a whole because the refusal may quote names from the mod.
    const std::string verdict =
        in.importable ? "it can be imported" : "it cannot be imported: " + in.refusal;
    std::fprintf(out, "  %s\n", Shown(verdict).c_str());
  }
  // A refused mod exits with 1 even though its inspection ran, so scripts can use inspect as a
  // test. The refusal then serves as the error message; for an importable mod Finish ignores the
  // message.
  const bool ok = ran && in.importable;
  return Finish(line.json, result, ok, ran ? in.refusal : error, console);
}

int RunVerify(const CommandLine& line, json::Value& result, Progress& progress,
              const Console& console) {
  Verification v;
  std::string error;
  // As with inspect, ran means the check could be carried out and v.ok means the mod passed it. A
  // mod that fails the check still gets its full table.
  const bool ran = Verify(line.target, line.iso, progress, &v, &error);
  result.Set("id", json::Value::Str(v.id));
  json::Value rows = json::Value::Arr();
  // Each row carries the found size and hash beside the recorded ones, so a JSON reader can see
  // what differs; the text table prints only the found values.
  for (const VerifyRow& r : v.rows) {
    json::Value row = json::Value::Obj();
    row.Set("path", json::Value::Str(r.path));
    row.Set("form", json::Value::Str(r.form));
    row.Set("bytes", json::Value::Num(r.bytes));
    row.Set("recorded_bytes", json::Value::Num(r.recorded_bytes));
    row.Set("sha256", json::Value::Str(r.sha256));
    row.Set("recorded_sha256", json::Value::Str(r.recorded_sha256));
    row.Set("ok", json::Value::Bool(r.ok));
    row.Set("note", json::Value::Str(r.note));
    rows.Push(std::move(row));
  }
  result.Set("files", std::move(rows));
  result.Set("problems", Strings(v.problems));
  result.Set("notes", Strings(v.notes));
  result.Set("game", json::Value::Str(v.game));
  if (ran && !line.json) {
    std::FILE* out = console.out;
    // The widths are minimums: a path over 28 characters pushes the later columns right and is not
    // cut. The two spaces before the note are left out with it, so a row without a note ends at
    // its hash.
    for (const VerifyRow& r : v.rows)
      std::fprintf(out, "  %-4s %-28s %-8s %12llu bytes  %s%s%s\n", r.ok ? "ok" : "BAD",
                   Shown(r.path).c_str(), Shown(r.form).c_str(),
                   static_cast<unsigned long long>(r.bytes), Shown(r.sha256).c_str(),
                   r.note.empty() ? "" : "  ", Shown(r.note).c_str());
    for (const auto& p : v.problems) std::fprintf(out, "  problem: %s\n", Shown(p).c_str());
    for (const auto& n : v.notes) std::fprintf(out, "  note: %s\n", Shown(n).c_str());
    // Searching backwards from position 0 makes this a prefix test. The line completes "the game"
    // with a sentence that starts with "loads"; any other text in v.game reaches only the JSON.
    if (v.game.rfind("loads", 0) == 0) std::fprintf(out, "  the game %s\n", Shown(v.game).c_str());
    std::fprintf(
        out, "%s %s\n", Shown(v.id).c_str(),
        v.ok ? "verifies: every file composes to what its mod.json records" : "does NOT verify");
  }
  const bool ok = ran && v.ok;
  std::string message = error;
  // Only the first problem becomes the error message, with a fixed sentence when none is listed;
  // the full list is in "problems". This is also set for a mod that verifies, which does no harm
  // because Finish uses the message only on failure.
  if (ran) message = v.problems.empty() ? "it does not verify" : v.problems[0];
  return Finish(line.json, result, ok, message, console);
}

int RunRegionMap(int argc, char** argv, const Console& console) {
  // Finish is not involved, so the exit code and all output come from the called command.
  return orvo::app::RegionMapCommand(argc, argv, console.out, console.err);
}

}  // namespace qr::modimport::cli
