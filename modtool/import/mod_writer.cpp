/*
 * Writes a change set out as a mod folder. WriteModFolder takes the files in path order: a
 * replaced or added one is copied whole under disc/, while one changed in ranges becomes a text
 * recipe under disc/ and a payload under data/. Each writer fills a JSON entry with sizes and
 * digests, and mod.json is built from those entries and written last. A shared FileWriter carries
 * the copy buffer, the report and the progress count from file to file. WriteModFolder does not
 * call ChangeSetFits itself, and a failure leaves the files written so far in place.
 */
#include "engine/base/failure.h"
#include "engine/platform/host.h"
#include "modtool/import/mod_writer.h"
#include "modtool/import/resolve.h"

#include <algorithm>
#include <cstdio>

namespace qr::modimport::detail {

namespace {

// The most that is copied between two looks at the plan: 2,500,000 bytes go as two full chunks and
// one of 402,848.
constexpr size_t kBuffer = 1048576;

// Pads to eight digits, so 0x1F00 gives "0x00001F00"; that is ten characters and the terminator,
// within the 16 of `text`.
std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

json::Value StringArray(const std::vector<std::string>& list) {
  json::Value a = json::Value::Arr();
  for (const auto& s : list) a.Push(json::Value::Str(s));
  return a;
}

std::string Digest(Hasher& hasher) {
  uint8_t digest[Hasher::kDigestSize];
  hasher.Finish(digest);
  return Hasher::Hex(digest);
}

// For "a/b/c" this makes "a/b"; a path with no slash, or with its only slash in front, needs
// nothing made. The result is not looked at, because a missing folder shows when the file in it is
// created.
void MakeParent(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0) orvo::host::MakeDirectories(path.substr(0, cut));
}

using orvo::Fail;

// CopyOut returns false for a stop as well as for a failed read or write, so callers ask this
// first to pick the right message. Without a plan nothing can be cancelled.
bool Cancelled(Plan* plan) { return plan != nullptr && plan->Cancelled(); }

}  // namespace

// Copies `length` bytes in chunks of the buffer's size, to the file, the hasher or both; a null
// one is left out. False means a failed read, a failed write or a stop, and `read_failed` is set
// for the first alone. The buffer must not be empty, as its size is what moves the loop forward. A
// length of 0 succeeds without reading.
bool CopyOut(const ByteSource& source, uint64_t offset, uint64_t length, io::File* file,
             Hasher* hasher, std::vector<uint8_t>& buffer, Plan* plan, bool* read_failed) {
  if (read_failed != nullptr) *read_failed = false;
  for (uint64_t done = 0; done < length;) {
    const size_t chunk = size_t(std::min<uint64_t>(length - done, buffer.size()));
    if (!source.Read(offset + done, buffer.data(), chunk)) {
      if (read_failed != nullptr) *read_failed = true;
      return false;
    }
    // Appends at the file's current end, so the segments of one recipe land back to back in its
    // data file, as the offsets in the ranges text expect.
    if (file != nullptr && !file->WriteAt(file->size, buffer.data(), chunk)) return false;
    if (hasher != nullptr) hasher->Update(buffer.data(), chunk);
    if (plan != nullptr && !plan->Step(-1)) return false;
    done += chunk;
  }
  return true;
}

// Counts what goes to disk, not what the files compose to: a ranges file of 1,000,000 bytes with
// 3,000 of the mod's own adds 3,000. The ranges texts and mod.json are not in the sum.
uint64_t BytesToWrite(const ChangeSet& changes) {
  uint64_t total = 0;
  // Sizes come from the mod: a sum past 64 bits saturates rather than wrap to a small one.
  const auto add = [&total](uint64_t n) {
    // The builtin stores the wrapped sum even when it reports overflow, so it has to be
    // overwritten. From UINT64_MAX any further nonzero size overflows again, and the total stays
    // there.
    if (__builtin_add_overflow(total, n, &total)) total = UINT64_MAX;
  };
  for (const OutFile& f : changes.files) {
    if (f.form != OutFile::Ranges) {
      add(f.source->Size());
      continue;
    }
    for (const Segment& s : f.recipe.segments)
      if (s.kind == Segment::Data) add(s.length);
  }
  return total;
}

// Two different sizes are judged: each file by its full composed size, since that is what must fit
// as a disc file, and the mods folder's room by the bytes really written.
bool ChangeSetFits(const ChangeSet& changes, const std::string& mods, std::string* error) {
  for (const OutFile& f : changes.files) {
    const uint64_t size = f.form == OutFile::Ranges ? f.recipe.size : f.source->Size();
    if (!FitsADiscFile("the mod's " + f.path, size, error)) return false;
  }
  return FitsTheModsFolder(BytesToWrite(changes), mods, error);
}

// Serves both mod.json and the report, so the two carry the same warnings.
std::vector<std::string> ManifestWarnings(const ChangeSet& changes) {
  std::vector<std::string> warnings = changes.warnings;
  if (changes.executable_changed) {
    if (!changes.executable.functions.empty()) {
      warnings.push_back("code changes not supported: " +
                         std::to_string(changes.executable.functions.size()) +
                         " function(s) of the program differ, and this port runs its own code for "
                         "them (the mod's data changes still apply)");
    }
    for (const auto& note : changes.executable.notes) warnings.push_back("SLES_500.00: " + note);
  }
  return warnings;
}

// Needs the finished `files` array and takes it over. Notes, removed files, the executable and the
// archive get a key only when there is something to tell; author, version and description are
// written even when empty.
json::Value BuildManifest(const ChangeSet& changes, const Disc& disc, const DiscRecord& record,
                          const std::string& id, const SourceRecord& source, json::Value files) {
  json::Value doc = json::Value::Obj();
  doc.Set("schema", json::Value::Num(2));
  doc.Set("id", json::Value::Str(id));
  doc.Set("kind", json::Value::Str("disc"));
  doc.Set("name", json::Value::Str(changes.name.empty() ? id : changes.name));
  doc.Set("author", json::Value::Str(changes.author));
  doc.Set("version", json::Value::Str(changes.version));
  doc.Set("description", json::Value::Str(changes.description));
  if (!changes.notes.empty()) doc.Set("notes", StringArray(changes.notes));
  json::Value src = json::Value::Obj();
  src.Set("kind", json::Value::Str(source.kind));
  src.Set("artefact", json::Value::Str(source.file));
  src.Set("sha256", json::Value::Str(source.sha256));
  doc.Set("source", std::move(src));
  json::Value base = json::Value::Obj();
  base.Set("region", json::Value::Str(disc.region()));
  base.Set("executable", json::Value::Str(disc.boot()));
  json::Value image = json::Value::Obj();
  image.Set("size", json::Value::Num(record.disc_size));
  image.Set("sha1", json::Value::Str(record.sha1));
  // The key is there either way: without a known dump it holds a default json::Value, not an empty
  // string.
  image.Set("kessin", record.known_dump.empty() ? json::Value() : json::Value::Str(record.known_dump));
  base.Set("disc", std::move(image));
  doc.Set("base", std::move(base));
  doc.Set("files", std::move(files));
  if (!changes.removed.empty()) doc.Set("removed", StringArray(changes.removed));
  if (changes.executable_changed) {
    const ExecutableDiff& x = changes.executable;
    json::Value exe = json::Value::Obj();
    json::Value data = json::Value::Obj();
    data.Set(".data", json::Value::Num(x.data_bytes));
    data.Set(".rodata", json::Value::Num(x.rodata_bytes));
    data.Set(".sdata", json::Value::Num(x.sdata_bytes));
    data.Set("vu", json::Value::Num(x.vu_bytes));
    exe.Set("data_changes", std::move(data));
    exe.Set("code_changes", StringArray(x.functions));
    exe.Set("code_bytes", json::Value::Num(x.text_bytes));
    exe.Set("other_bytes", json::Value::Num(x.outside_bytes));
    // Each entry pairs the disc's 32-bit value at an address with the mod's, both as hexadecimal
    // text.
    if (!x.restores.empty()) {
      json::Value kept = json::Value::Arr();
      for (const auto& r : x.restores) {
        json::Value k = json::Value::Obj();
        k.Set("address", json::Value::Str(Hex32(r.address)));
        k.Set("disc", json::Value::Str(Hex32(r.disc_value)));
        k.Set("mod", json::Value::Str(Hex32(r.mod_value)));
        k.Set("points_to", json::Value::Str(r.target));
        kept.Push(std::move(k));
      }
      exe.Set("data_kept_from_disc", std::move(kept));
    }
    doc.Set("executable", std::move(exe));
  }
  json::Value imp = json::Value::Obj();
  imp.Set("tool", json::Value::Str("quillrun-modtool"));
  imp.Set("format", json::Value::Num(1));
  imp.Set("warnings", StringArray(ManifestWarnings(changes)));
  if (!changes.game_code_settings.empty())
    imp.Set("game_code_settings", StringArray(changes.game_code_settings));
  if (changes.archive_changed) {
    json::Value archive = json::Value::Obj();
    archive.Set("entries_changed", StringArray(changes.archive.changed_names));
    archive.Set("entries_added", StringArray(changes.archive.added_names));
    imp.Set("archive", std::move(archive));
  }
  doc.Set("import", std::move(imp));
  return doc;
}

namespace {

// What writing the mod's files shares: where they go, the disc and its record for base hashes,
// the copy buffer, the report so far and the bytes done (for progress).
struct FileWriter {
  const Disc& disc;
  // Not const, unlike the disc: WriteRangesFile asks it for the base file's hashes through a
  // non-const call.
  DiscRecord& record;
  const std::string& folder;
  const std::string& id;
  Plan* plan;
  // One buffer for all copies; its contents are whatever the last user left there.
  std::vector<uint8_t> buffer;
  // Handed to the caller only once mod.json is written, so a failed run leaves the caller's report
  // untouched.
  Report local;
  // Counts composed bytes, base and zero ranges included, to match the total it is divided by.
  uint64_t done = 0;
};

// Writes a replaced or added file whole under disc/, its size and digest into `entry`.
bool WriteWholeFile(FileWriter& w, const OutFile& f, json::Value* entry, std::string* error) {
  Hasher hasher;
  // A digest known before writing spares hashing the bytes again.
  const bool known = !f.sha256.empty();
  Hasher* const hashing = known ? nullptr : &hasher;
  const std::string target = io::Join(w.folder, "disc/" + f.path);
  MakeParent(target);
  io::File out;
  if (!out.Create(target)) return Fail(error, "cannot write " + target);
  bool read_failed = false;
  const bool copied = CopyOut(*f.source, 0, f.source->Size(), &out, hashing, w.buffer, w.plan,
                              &read_failed);
  // Closed before either result is judged, because a write error may show only at the close.
  const bool closed = out.Close();
  if (!copied || !closed) {
    if (Cancelled(w.plan)) return Fail(error, "stopped");
    // A source that fails to read is not a full disk: say so.
    if (read_failed) return Fail(error, "the mod's " + f.path + " does not read");
    return Fail(error, "cannot write " + target + " (is the disk full?)");
  }
  entry->Set("bytes", json::Value::Num(f.source->Size()));
  // A known digest is recorded as given; the hasher saw no bytes in that case and its result must
  // not be used.
  entry->Set("sha256", json::Value::Str(known ? f.sha256 : Digest(hasher)));
  w.local.bytes_written += f.source->Size();
  w.done += f.source->Size();
  return true;
}

// Writes the recipe of a ranges file: its ranges text under disc/ and the mod's own bytes under
// data/, hashing the composed file unless its digest is known (reading the disc's bytes only
// then). `text` gets the ranges text, `payload` the bytes written to data/.
bool WriteRecipe(FileWriter& w, const OutFile& f, const std::string& data_rel,
                 const std::string& data_path, Hasher* hasher, std::string* text,
                 uint64_t* payload, std::string* error) {
  const bool known = !f.sha256.empty();
  Hasher* const hashing = known ? nullptr : hasher;
  io::File data;
  // A recipe made of base and zero ranges alone gets no data file, and `data` then stays closed.
  if (f.recipe.data_bytes != 0 && !data.Create(data_path))
    return Fail(error, "cannot write " + data_path);
  const std::unique_ptr<ImageFileSource> base = w.disc.Source(*f.base);
  std::vector<uint8_t>& buffer = w.buffer;
  for (const Segment& s : f.recipe.segments) {
    if (s.kind == Segment::Zero) {
      // The shared buffer still holds the last bytes copied, so it is cleared before it can stand
      // for zeros.
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      // Zeros are written nowhere but as a line of the text, so the loop only feeds the hasher and
      // is skipped when the digest is known.
      for (uint64_t left = known ? 0 : s.length; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
        hasher->Update(buffer.data(), n);
        left -= n;
      }
      *text += "zero " + std::to_string(s.length) + "\n";
    } else if (s.kind == Segment::Data) {
      bool read_failed = false;
      // The offset in the text is the payload before this segment is added: segments of 100 and 50
      // bytes give "0 100" and "100 50", and a payload of 150.
      if (!CopyOut(*s.source, s.source_offset, s.length, &data, hashing, buffer, w.plan,
                   &read_failed)) {
        if (Cancelled(w.plan)) return Fail(error, "stopped");
        if (read_failed) return Fail(error, "the mod's " + f.path + " does not read");
        return Fail(error, "cannot write " + data_path + " (is the disk full?)");
      }
      *text += "file " + data_rel + " " + std::to_string(*payload) + " " +
               std::to_string(s.length) + "\n";
      *payload += s.length;
    } else if (s.kind == Segment::Base) {
      // The disc's bytes are hashed but not stored, hence the null file. With nothing written, a
      // failure that is not a stop can only be a read, so no `read_failed` is asked for.
      if (!known && !CopyOut(*base, s.base_offset, s.length, nullptr, hasher, buffer, w.plan)) {
        if (Cancelled(w.plan)) return Fail(error, "stopped");
        return Fail(error, "your disc's " + f.path + " does not read");
      }
      *text += "base " + std::to_string(s.base_offset) + " " + std::to_string(s.length) + "\n";
    } else {
      continue;
    }
    w.done += s.length;
  }
  if (data.IsOpen() && !data.Close())
    return Fail(error, "cannot write " + data_path + " (is the disk full?)");
  return true;
}

// Writes a file changed in ranges of the disc's: its recipe, then its and its base's size and
// digests into `entry`.
bool WriteRangesFile(FileWriter& w, const OutFile& f, json::Value* entry, std::string* error) {
  // Fed segment by segment in the recipe's order, so its digest is that of the composed file, not
  // of the payload.
  Hasher hasher;
  // For a path "A/B.BIN" the payload is data/A/B.BIN.bin and the recipe disc/A/B.BIN.ranges. The
  // recipe names the payload relative to the mod's folder, so the folder can be moved.
  const std::string data_rel = "data/" + f.path + ".bin";
  const std::string data_path = io::Join(w.folder, data_rel);
  const std::string ranges_path = io::Join(w.folder, "disc/" + f.path + ".ranges");
  MakeParent(data_path);
  MakeParent(ranges_path);
  std::string text = "# " + w.id + ": " + f.path +
                     " as your disc's bytes (base) and this mod's (file); " +
                     std::to_string(f.recipe.size) + " bytes, made over the disc's " +
                     std::to_string(f.base->size) + "\n";
  uint64_t payload = 0;
  if (!WriteRecipe(w, f, data_rel, data_path, &hasher, &text, &payload, error)) return false;
  if (!io::WriteWhole(ranges_path, text)) return Fail(error, "cannot write " + ranges_path);
  FileHashes hashes;
  // Needed even when the composed file's digest is known: the entry also has to identify the disc
  // file the recipe was made over.
  if (!w.record.Hashes(w.disc, *f.base, w.plan, &hashes, error)) return false;
  const bool known = !f.sha256.empty();
  entry->Set("bytes", json::Value::Num(f.recipe.size));
  entry->Set("sha256", json::Value::Str(known ? f.sha256 : Digest(hasher)));
  entry->Set("base_bytes", json::Value::Num(f.base->size));
  entry->Set("base_sha256", json::Value::Str(hashes.sha256));
  entry->Set("base_sample_sha256", json::Value::Str(hashes.sample_sha256));
  // The window count and size go in beside the sample digest, so each manifest tells which values
  // it was made with.
  entry->Set("base_sample_windows", json::Value::Num(kSampleWindows));
  entry->Set("base_sample_window_bytes", json::Value::Num(kSampleWindowBytes));
  entry->Set("payload_bytes", json::Value::Num(payload));
  w.local.bytes_written += payload + text.size();
  return true;
}

}  // namespace

bool WriteModFolder(const ChangeSet& changes, const Disc& disc, DiscRecord& record,
                    const std::string& folder, const std::string& id, const SourceRecord& source,
                    Plan* plan, Report* report, std::string* error) {
  // The call's result is not used; whether the folder is there afterwards decides, which also
  // accepts one that already existed.
  orvo::host::MakeDirectories(folder);
  if (!io::IsDir(folder)) return Fail(error, "the mod's folder cannot be made (" + folder + ")");
  std::vector<const OutFile*> order;
  for (const auto& f : changes.files) order.push_back(&f);
  // Makes the order in mod.json and the report independent of the change set's. The pointers lead
  // into `changes`, which must not be altered while they are in use.
  std::sort(order.begin(), order.end(),
            [](const OutFile* a, const OutFile* b) { return a->path < b->path; });
  // Only the divisor for progress; the room on disk is BytesToWrite's matter.
  uint64_t total = 0;
  for (const OutFile* f : order)
    total += f->form == OutFile::Ranges ? f->recipe.size : f->source->Size();
  json::Value files = json::Value::Arr();
  FileWriter w{disc, record, folder, id, plan, std::vector<uint8_t>(kBuffer, 0), Report{}, 0};
  for (const OutFile* f : order) {
    json::Value entry = json::Value::Obj();
    entry.Set("path", json::Value::Str(f->path));
    entry.Set("form", json::Value::Str(f->form == OutFile::Ranges ? "ranges"
                                       : f->form == OutFile::Add  ? "add"
                                                                  : "replace"));
    const bool written = f->form != OutFile::Ranges ? WriteWholeFile(w, *f, &entry, error)
                                                    : WriteRangesFile(w, *f, &entry, error);
    // The writer has already put its reason into `error`.
    if (!written) return false;
    (f->form == OutFile::Add ? w.local.files_added : w.local.files_changed).push_back(f->path);
    files.Push(std::move(entry));
    // Files of 300 and 100 bytes report 0.75 and then 1.0. When all files are empty the total is
    // 0, and 1.0 is reported instead of dividing by it.
    if (plan != nullptr && !plan->Step(total == 0 ? 1.0 : double(w.done) / double(total)))
      return Fail(error, "stopped");
  }
  // Built only after the loop, since the entries hold digests that are not known until the files
  // are written.
  const json::Value doc = BuildManifest(changes, disc, record, id, source, std::move(files));
  const std::string manifest = io::Join(folder, "mod.json");
  const std::string text = json::Write(doc);
  if (!io::WriteWhole(manifest, text)) return Fail(error, "cannot write " + manifest);
  Report& local = w.local;
  local.id = id;
  local.name = changes.name.empty() ? id : changes.name;
  local.mod_json = manifest;
  local.warnings = ManifestWarnings(changes);
  // mod.json counts as well, so the figure covers payloads, ranges texts, whole files and the
  // manifest.
  local.bytes_written += text.size();
  if (changes.executable_changed) {
    local.code_changes = changes.executable.functions;
    local.code_changes_unsupported = !local.code_changes.empty();
  }
  if (report != nullptr) *report = std::move(local);
  return true;
}

}  // namespace qr::modimport::detail
