/*
 * Turns the mods folder into registry entries and language packs, and answers questions about
 * them. ScanFolder drops the previous scan's results, then passes each listed folder through
 * CheckFolder and Take: disc mods go to the shared Entries list, packs to this unit's own State.
 * List joins the stored descriptions with the registry's current switches and overlay positions,
 * and FindInfo searches that list. ReadModFile looks an id up in both places and reads below its
 * folder, so it finds only what the latest scan accepted.
 */
#include "hle/mods/folders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/app/host/disc_tables.h"
#include "engine/app/host/mod_folder_rules.h"
#include "engine/base/escape.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"
#include "hle/mods/json.h"
#include "hle/mods/manifests.h"
#include "hle/mods/order.h"

namespace qr::mods {
namespace {

using json::Value;

// Holds only what the registry does not: the scanned path and the packs. Disc mods live in
// Entries, so a reset has to clear both places.
struct Folders {
  std::string path;
  std::vector<Info> packs;
};

Folders& State() {
  static Folders folders;
  return folders;
}

bool SkippedSilently(const orvo::host::DirectoryEntry& entry) {
  return orvo::app::ModEntrySkipped(entry.name, entry.is_directory, entry.is_link);
}

// The folder holds a folder (not a link) named "disc".
bool HasDiscFolder(const std::string& folder) {
  std::vector<orvo::host::DirectoryEntry> entries;
  if (!orvo::host::ListDirectory(folder, &entries)) return false;
  // Once an entry named "disc" is found its type decides: a file or a link of that name gives
  // false.
  for (const auto& e : entries)
    if (e.name == "disc") return e.is_directory && !e.is_link;
  return false;
}

Info NewInfo(const std::string& id, Kind kind, const std::string& folder, const std::string& text) {
  Info info;
  info.id = id;
  info.kind = kind;
  info.from_folder = true;
  info.folder = folder;
  info.manifest = text;
  return info;
}

// A number member as a count: negative numbers give 0, fractions are cut toward zero.
uint64_t Count64(double n) {
  // Written as a negated comparison so that NaN gives 0 too.
  if (!(n > 0.0)) return 0;
  // Converting a double of 2^64 or more to uint64_t is undefined, so such values stop at the
  // maximum: 1e20 gives UINT64_MAX, while 2.9 gives 2.
  if (n >= 18446744073709551616.0) return UINT64_MAX;
  return uint64_t(n);
}

FileRow ReadFileRow(const Value& row) {
  FileRow f;
  f.path = row.String("path", "");
  f.form = row.String("form", "");
  f.bytes = row.Unsigned("bytes", 0);
  f.base_bytes = row.Unsigned("base_bytes", 0);
  f.base_sha256 = row.String("base_sha256", "");
  f.base_sample_sha256 = row.String("base_sample_sha256", "");
  f.base_sample_windows = uint32_t(row.Unsigned("base_sample_windows", 0));
  f.base_sample_window_bytes = row.Unsigned("base_sample_window_bytes", 0);
  return f;
}

// A member of the wrong kind is treated like a missing one, so callers skip it and the rest of the
// description is still read.
const Value* Member(const Value& object, const char* key, Value::Kind kind) {
  const Value* v = object.Get(key);
  return v && v->kind == kind ? v : nullptr;
}

void ReadExecutable(const Value& executable, Info* info) {
  if (const Value* data = Member(executable, "data_changes", Value::Kind::Object)) {
    // Keys and values are parallel lists; the loop stops at the shorter one, and a value that is
    // not a number drops only its own pair.
    for (size_t i = 0; i < data->items.size() && i < data->keys.size(); ++i)
      if (data->items[i].kind == Value::Kind::Number)
        info->data_changes.emplace_back(data->keys[i], Count64(data->items[i].number));
  }
  if (const Value* code = Member(executable, "code_changes", Value::Kind::Array)) {
    for (const Value& item : code->items)
      if (item.kind == Value::Kind::String) info->code_changes.push_back(item.text);
  }
}

// A file of the mod folder `folder` (the mods folder + "/" + id), opened from the mods folder on,
// so the mod's folder itself is never reached through a link either.
template <typename Bytes>
bool ReadBelowMods(const std::string& folder, const std::string& id, const std::string& relative,
                   uint64_t max_bytes, Bytes* out) {
  // Cuts "/" and the id off the end: "/m/abc" with id "abc" keeps 6 - 3 - 1 = 2 characters, "/m".
  // The folder must therefore end in "/" plus exactly this id, as the paths built by ScanFolder
  // do; with a shorter folder the subtraction would wrap.
  const std::string mods = folder.substr(0, folder.size() - id.size() - 1);
  return orvo::file::ReadWholeBelow(mods, id + "/" + relative, max_bytes, out);
}

// The first failing check of a folder, as its reason, or "" when the folder is a mod or pack
// (then `root` holds its mod.json and `text` the text).
std::string CheckFolder(const std::string& name, const std::string& folder, Value* root,
                        std::string* text, Kind* kind) {
  const std::string mods = folder.substr(0, folder.size() - name.size() - 1);
  orvo::app::ModFolderRead read;
  // The lambda tells the shared rules which ids are taken. It sees the built-ins and the disc mods
  // registered earlier in the same scan, but not the packs, which are not in the registry.
  const std::string reason = orvo::app::CheckModFolder(
      mods, name, [](const std::string& id) { return IndexOf(id) >= 0; }, &read);
  // The outputs are written only past this point, so a refused folder leaves them as the caller
  // set them.
  if (!reason.empty()) return reason;
  *root = std::move(read.root);
  *text = std::move(read.text);
  *kind = Kind(read.kind);
  return "";
}

// Registers a disc mod or keeps a pack; true for a disc mod.
bool Take(const std::string& name, const std::string& folder, const Value& root,
          const std::string& text, Kind kind) {
  // The name and version are copied into the registry's Mod before the description is moved into
  // the entry. A pack leaves early, so it never gets a switch or a place in the mod order.
  Info info = NewInfo(name, kind, folder, text);
  FillInfo(root, &info);
  if (kind == Kind::kLanguage) {
    State().packs.push_back(std::move(info));
    return false;
  }
  info.has_disc = HasDiscFolder(folder);
  Entry entry;
  entry.mod.id = name;
  entry.mod.name = info.name;
  entry.mod.version = info.version;
  entry.from_folder = true;
  entry.info = std::move(info);
  Entries().push_back(std::move(entry));
  return true;
}

// The path inside a mod's folder, joined with "/", or false.
bool InsidePath(const std::string& path, std::string* joined) {
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
    return false;
  std::string out, part;
  // Runs one step past the end, so the last part is closed like the others. "disc//./a.bin"
  // becomes "disc/a.bin"; "a/../b" is refused at "..", not resolved to "b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') {
      part += path[i];
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    part.clear();
  }
  // Paths such as "." or "./" leave no part to open.
  if (out.empty()) return false;
  *joined = out;
  return true;
}

}  // namespace

// An unknown text also returns kBuiltin, so the caller must look at known before using the result.
// The cast relies on Kind having the same order as the indices of ModKindIndex.
Kind KindOf(const std::string& text, bool* known) {
  const int index = orvo::app::ModKindIndex(text);
  *known = index >= 0;
  return index >= 0 ? Kind(index) : Kind::kBuiltin;
}

// Sets only what the description states; the id, kind and switch state are the caller's. File rows
// and executable changes are appended, not replaced, so the Info passed in must be fresh or they
// would be doubled.
void FillInfo(const Value& object, Info* info) {
  info->name = object.String("name", "");
  info->author = object.String("author", "");
  info->version = object.String("version", "");
  info->description = object.String("description", "");
  info->schema = uint32_t(object.Unsigned("schema", 1));
  if (const Value* s = Member(object, "source", Value::Kind::Object))
    info->source = {s->String("kind", ""), s->String("artefact", ""), s->String("sha256", "")};
  if (const Value* b = Member(object, "base", Value::Kind::Object))
    info->base = {b->String("region", ""), b->String("executable", "")};
  if (const Value* files = Member(object, "files", Value::Kind::Array)) {
    for (const Value& row : files->items)
      if (row.kind == Value::Kind::Object) info->files.push_back(ReadFileRow(row));
  }
  if (const Value* l = Member(object, "language", Value::Kind::Object))
    info->language = {l->String("id", ""), l->String("label", ""), l->String("text_bank", ""),
                      l->String("font", ""), l->String("direction", "")};
  if (const Value* e = Member(object, "executable", Value::Kind::Object)) ReadExecutable(*e, info);
}

uint32_t ScanFolder(const std::string& path) {
  std::vector<Entry>& entries = Entries();
  // Only folder entries go; the built-ins keep their place and state. Without this a second scan
  // would find the first scan's mods still registered under the same ids.
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.from_folder; }),
                entries.end());
  Folders& state = State();
  state.packs.clear();
  // Stored before the path is tested, so Folder also returns a path that turned out not to be a
  // folder.
  state.path = path;
  ForgetOverlay();
  if (path.empty() || !orvo::host::IsDirectory(path)) return 0;
  std::vector<orvo::host::DirectoryEntry> listed;
  if (!orvo::host::ListDirectory(path, &listed)) {
    std::fprintf(stderr, "[quillrun] mods: the mods folder %s does not list\n", path.c_str());
    return 0;
  }
  // Sorting by name makes the registration order independent of the order in which the system
  // lists the folder.
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  uint32_t count = 0;
  for (const auto& entry : listed) {
    if (SkippedSilently(entry)) continue;
    const std::string folder = path + "/" + entry.name;
    Value root;
    std::string text;
    Kind kind = Kind::kBuiltin;
    const std::string reason = CheckFolder(entry.name, folder, &root, &text, &kind);
    if (!reason.empty()) {
      std::fprintf(stderr, "[quillrun] mods: %s skipped: %s\n",
                   orvo::text::EscapeControls(folder).c_str(), reason.c_str());
      continue;
    }
    // Packs are kept but not counted: two disc mods and one pack return 2.
    if (Take(entry.name, folder, root, text, kind)) count += 1;
  }
  return count;
}

std::vector<Info> LanguagePacks() { return State().packs; }

const std::string& Folder() { return State().path; }

bool ReadModFile(const std::string& id, const std::string& path, std::vector<uint8_t>* out,
                 std::string* error) {
  out->clear();
  std::string folder;
  const int32_t index = IndexOf(id);
  // A built-in has no folder, so its id leaves the folder empty and the search goes on to the
  // packs. A registered folder mod wins over a pack of the same id.
  if (index >= 0 && Entries()[size_t(index)].from_folder) folder = Entries()[size_t(index)].info.folder;
  for (const Info& pack : State().packs)
    if (folder.empty() && pack.id == id) folder = pack.folder;
  if (folder.empty()) {
    if (error) *error = "no folder mod or language pack '" + id + "'";
    return false;
  }
  std::string joined;
  // The text of the path is checked first; links can only be noticed while opening, which
  // ReadBelowMods leaves to the file layer.
  if (!InsidePath(path, &joined)) {
    if (error) *error = "'" + path + "' is not a path inside the mod's folder";
    return false;
  }
  if (!ReadBelowMods(folder, id, joined, kModFileBytes, out)) {
    if (error) *error = "cannot read " + folder + "/" + joined;
    return false;
  }
  return true;
}

std::vector<Info> List() {
  const std::vector<std::string>& layers = OverlayNames();
  std::vector<Info> list;
  for (const Entry& entry : Entries()) {
    Info info = entry.info;
    if (!entry.from_folder) {
      // A built-in's description comes from its manifest, but the registry's id, name and version
      // are written over it. If the manifest is missing or does not parse, the mod is still
      // listed, with only those fields and its switches set.
      info = Info();
      const std::string text = Manifest(entry.mod.id);
      Value root;
      if (!text.empty() && json::Parse(text, &root) && root.kind == Value::Kind::Object) {
        FillInfo(root, &info);
        info.manifest = text;
      }
      info.id = entry.mod.id;
      info.name = entry.mod.name;
      info.version = entry.mod.version;
      info.kind = Kind::kBuiltin;
    }
    // The stored description knows nothing of later switching, so the current state is copied in
    // on every call.
    info.enabled = entry.enabled;
    info.session = entry.session;
    info.has_switch = entry.mod.has_switch;
    const auto at = std::find(layers.begin(), layers.end(), info.id);
    // The position in the opened overlay, counted from 0; -1 for a mod that is not part of it.
    info.layer = at == layers.end() ? -1 : int32_t(at - layers.begin());
    list.push_back(std::move(info));
  }
  // Two built-ins compare as equal, so only a stable sort keeps them in registry order.
  std::stable_sort(list.begin(), list.end(), [](const Info& a, const Info& b) {
    if (a.from_folder != b.from_folder) return !a.from_folder;
    return a.from_folder && a.id < b.id;
  });
  return list;
}

// Each call builds the whole list again, parsing the built-ins' manifests, so a caller with many
// ids does better to call List once. Moving the record out is fine because the list is a
// temporary.
bool FindInfo(const std::string& id, Info* out) {
  if (!out) return false;
  for (Info& info : List()) {
    if (info.id != id) continue;
    *out = std::move(info);
    return true;
  }
  return false;
}

// Leaves the registry alone: folder mods of the last scan stay in Entries until that is reset too.
void ResetFoldersForTest() { State() = Folders(); }

}  // namespace qr::mods
