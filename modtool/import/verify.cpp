#include <algorithm>
#include <exception>
#include <set>

#include "engine/app/host/disc_overlay.h"
#include "engine/app/host/mod_folder_rules.h"
#include "engine/base/failure.h"
#include "engine/hash/sha256.h"
#include "engine/platform/host.h"
#include "modtool/formats/files.h"
#include "modtool/formats/json.h"
#include "modtool/import/disc_record.h"
#include "modtool/import/disc_view.h"
#include "modtool/import/import.h"

namespace qr::modimport {

namespace {

constexpr uint64_t kMiB = 1048576;

using orvo::Fail;

// The files the overlay took from the mod's layer that no row names: the game would lay them over
// the disc unchecked.
std::vector<std::string> Unlisted(const orvo::app::DiscOverlay& overlay, const std::string& id,
                                  const std::vector<VerifyRow>& rows) {
  std::set<std::string> listed;
  for (const VerifyRow& row : rows) listed.insert(orvo::app::DiscOverlay::NormalizePath(row.path));
  std::vector<std::string> out;
  for (const orvo::app::DiscOverlay::File& f : overlay.files()) {
    if (std::find(f.by.begin(), f.by.end(), id) == f.by.end()) continue;
    if (listed.count(f.path) == 0) out.push_back(f.path);
  }
  return out;
}

// One note when the disc is not the image mod.json records as its base (by size, then SHA-1). The
// SHA-1 comes from the import cache beside the mod folder when it holds this image, else from
// reading the image; nothing is written.
bool BaseNote(const json::Value& doc, const std::string& image, const std::string& folder,
              Progress& progress, Verification* out, std::string* error) {
  const json::Value* base = doc.Get("base");
  const json::Value* disc = base != nullptr ? base->Get("disc") : nullptr;
  if (disc == nullptr || disc->kind != json::ValueKind::Object) return true;
  const uint64_t recorded_size = disc->Unsigned("size", 0);
  const std::string recorded_sha1 = detail::Lower(disc->String("sha1", ""));
  if (recorded_size == 0 && recorded_sha1.empty()) return true;
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string parent = io::Utf8(io::Path(trimmed).parent_path());
  Progress silent;
  silent.cancel = progress.cancel;
  detail::Plan quiet(silent, {{"", 1.0}});
  detail::DiscRecord record;
  std::string why;
  const std::string kNotBase = "your disc image is not the one this mod was made over: ";
  io::File f;
  if (recorded_size != 0 && f.OpenRead(image) && f.size != recorded_size) {
    out->notes.push_back(kNotBase + "it has " + std::to_string(f.size) + " bytes, mod.json records " +
                         std::to_string(recorded_size));
    return true;
  }
  f.Close();
  if (recorded_sha1.empty()) return true;
  if (!record.Measure(image, parent, &quiet, &why)) {
    if (progress.cancel && progress.cancel()) return Fail(error, "The check was stopped.");
    return true;  // the image read for the rows; a failure here only leaves the note out
  }
  if (record.sha1 != recorded_sha1)
    out->notes.push_back(kNotBase + "its SHA-1 is " + record.sha1 + ", mod.json records " +
                         recorded_sha1);
  return true;
}

// Why the scan would pass over the folder's entry of its mods folder without reading it, or "".
std::string EntryProblem(const std::string& mods, const std::string& name) {
  std::vector<orvo::host::DirectoryEntry> entries;
  if (!orvo::host::ListDirectory(mods, &entries)) return "its mods folder does not list";
  for (const orvo::host::DirectoryEntry& e : entries) {
    if (e.name != name) continue;
    if (!orvo::app::ModEntrySkipped(e.name, e.is_directory, e.is_link)) return "";
    if (e.is_link) return "it is a symbolic link, and the game takes only real folders";
    if (!e.is_directory) return "it is not a folder";
    return "the game passes over a folder of that name";
  }
  return "it is not in its mods folder";
}

// What the game's scan does with `folder`, seen as an entry of its parent folder.
std::string GameVerdict(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  const std::string mods = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  std::string why = EntryProblem(mods, name);
  orvo::app::ModFolderRead read;
  if (why.empty()) why = orvo::app::CheckModFolder(mods, name, nullptr, &read);
  if (!why.empty()) return "skips it: " + why;
  return read.kind == 2 ? "loads it as a language pack" : "loads it as a disc mod";
}

// The base checks of the mod's ranges files as mod.json records them, into `layer`.
void AddBaseChecks(const json::Value& files, orvo::app::DiscOverlay::Layer* layer) {
  for (const json::Value& e : files.items) {
    if (e.String("form", "") != "ranges" || e.Unsigned("base_bytes", 0) == 0) continue;
    orvo::app::DiscOverlay::BaseCheck check;
    check.path = e.String("path", "");
    check.bytes = e.Unsigned("base_bytes", 0);
    check.sha256 = e.String("base_sha256", "");
    check.sampled_sha256 = e.String("base_sample_sha256", "");
    check.windows = uint32_t(e.Unsigned("base_sample_windows", 0));
    check.window_bytes = e.Unsigned("base_sample_window_bytes", 0);
    layer->base_checks.push_back(std::move(check));
  }
}

// Reading the composed files: the disc, the read buffer and the progress over all their bytes.
struct RowReader {
  const orvo::app::DiscOverlay& overlay;
  Progress& progress;
  detail::Plan& plan;
  uint64_t total;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kMiB);
  uint64_t read_so_far = 0;
};

// Reads the composed file of the entry `e` whole into `row` and compares it with mod.json's
// record; false (with the error set) when the check is stopped.
bool CheckRow(RowReader& r, const json::Value& e, VerifyRow* row, std::string* error) {
  row->path = e.String("path", "");
  row->form = e.String("form", "");
  row->recorded_bytes = e.Unsigned("bytes", 0);
  row->recorded_sha256 = detail::Lower(e.String("sha256", ""));
  orvo::app::IsoFs::Entry entry;
  if (!r.overlay.Find(row->path, &entry) || entry.directory) {
    row->note = "not on the composed disc";
    return true;
  }
  row->bytes = entry.size;
  orvo::hash::Sha256 sha;
  for (uint64_t at = 0; at < entry.size;) {
    const uint64_t n = std::min<uint64_t>(kMiB, entry.size - at);
    const uint64_t got = r.overlay.ReadBytes(uint64_t{entry.sector} * 2048 + at, n, r.buffer.data());
    if (got != n) {
      row->note = "does not read whole";
      return true;
    }
    sha.Update(r.buffer.data(), size_t(n));
    at += n;
    r.read_so_far += n;
    if (r.progress.cancel && r.progress.cancel()) return Fail(error, "The check was stopped.");
    r.plan.Step(r.total == 0 ? 1.0 : double(r.read_so_far) / double(r.total));
  }
  uint8_t digest[orvo::hash::Sha256::kDigestSize];
  sha.Finish(digest);
  row->sha256 = orvo::hash::Sha256::Hex(digest);
  if (row->bytes != row->recorded_bytes) {
    row->note = "composes to " + std::to_string(row->bytes) + " bytes, mod.json says " +
                std::to_string(row->recorded_bytes);
  } else if (row->recorded_sha256.empty() || row->sha256 == row->recorded_sha256) {
    row->ok = true;
  } else {
    row->note = "composes to other bytes than mod.json records";
  }
  return true;
}

// The verdict from the rows: their faults, files the game lays over the disc unlisted, and
// whether the game's scan loads the folder at all.
void SumUp(const orvo::app::DiscOverlay& overlay, const std::string& folder, Verification* out) {
  out->ok = !out->rows.empty() && out->problems.empty();
  for (const VerifyRow& row : out->rows) {
    if (row.ok) continue;
    out->ok = false;
    out->problems.push_back(row.path + ": " + row.note);
  }
  if (out->rows.empty()) out->problems.push_back("its mod.json lists no files");
  for (std::string& path : Unlisted(overlay, out->id, out->rows)) {
    out->ok = false;
    out->problems.push_back(path + ": the game lays it over the disc, but its mod.json does not "
                                   "list it");
  }
  out->game = GameVerdict(folder);
  if (out->game.rfind("skips", 0) == 0) {
    out->ok = false;
    out->problems.push_back("the game " + out->game);
  }
}

bool RunVerify(const std::string& folder, const std::string& image, Progress& progress,
               Verification* out, std::string* error) {
  std::string text;
  if (!io::ReadWhole(io::Join(folder, "mod.json"), kMiB, &text))
    return Fail(error, "There is no mod.json in " + folder + ".");
  json::Value doc;
  std::string why;
  if (!json::Parse(text, &doc, &why)) return Fail(error, "Its mod.json does not read (" + why + ").");
  if (doc.kind != json::ValueKind::Object) return Fail(error, "Its mod.json does not read ().");
  const json::Value* id = doc.Get("id");
  out->id = id != nullptr && id->kind == json::ValueKind::String ? id->text : detail::FileName(folder);

  const json::Value* files = doc.Get("files");
  const bool listed = files != nullptr && files->kind == json::ValueKind::Array;
  orvo::app::DiscOverlay::Layer layer;
  layer.id = out->id;
  layer.folder = folder;
  if (listed) AddBaseChecks(*files, &layer);
  orvo::app::DiscOverlay overlay({layer});
  if (!overlay.Open(image, &why)) return Fail(error, "Your disc image cannot be read (" + why + ").");
  for (const std::string& failed : overlay.report().failed)
    out->problems.push_back("the game would leave it out: " + failed);
  uint64_t total = 0;
  if (listed)
    for (const json::Value& e : files->items) total += e.Unsigned("bytes", 0);
  detail::Plan plan(progress, {{"Checking the mod", 1.0}});
  plan.Enter(0);
  RowReader reader{overlay, progress, plan, total};
  if (listed) {
    for (const json::Value& e : files->items) {
      VerifyRow row;
      if (!CheckRow(reader, e, &row, error)) return false;
      out->rows.push_back(std::move(row));
    }
  }
  SumUp(overlay, folder, out);
  return BaseNote(doc, image, folder, progress, out, error);
}

}  // namespace

bool Verify(const std::string& folder, const std::string& image, Progress& progress,
            Verification* verification, std::string* error) {
  *verification = Verification();
  try {
    return RunVerify(folder, image, progress, verification, error);
  } catch (const std::exception& e) {
    return Fail(error, std::string("The check failed: ") + e.what() + ".");
  }
}

}  // namespace qr::modimport
