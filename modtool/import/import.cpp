/*
 * Imports a mod into the mods folder by comparing it with the player's disc image and writing out
 * what differs. Import wraps RunImport, which finds out what the mod is, unpacks or patches it
 * where needed, hashes it, builds a ChangeSet, writes the result into a job folder and moves that
 * into place as the last step. A mod that is already a finished mod folder goes through
 * ImportModFolder and is copied instead of compared. Stages are entered by number, so the Enter
 * calls must follow the order in which ImportStages lists them.
 */
#include "modtool/import/import.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/base/failure.h"
#include "engine/platform/host.h"
#include "modtool/formats/files.h"
#include "modtool/formats/json.h"
#include "modtool/formats/patch_header.h"
#include "modtool/import/changes.h"
#include "modtool/import/disc_record.h"
#include "modtool/import/image_pass.h"
#include "modtool/import/mod_writer.h"
#include "modtool/import/work_folder.h"

namespace qr::modimport {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kPatchMargin = 256 * kMiB;

// Gives 0 for an image that does not open; the value is only shown in a stage's title.
uint64_t ImageSize(const std::string& image) {
  io::File f;
  return f.OpenRead(image) ? f.size : 0;
}

using orvo::Fail;

// Judges the text alone and never looks at the disk. "disc/A.BIN" passes; "/x", "../x", "a/../b"
// and "C:/x" do not. Only a part that is exactly ".." counts, so "a/..b" passes. Backslashes and
// colons are refused everywhere because some systems read them as separators or drive marks.
bool SafeRelative(const std::string& text) {
  if (text.empty() || text[0] == '/' || text[0] == '\\') return false;
  const fs::path p = io::Path(text);
  for (const auto& part : p) {
    const std::string s = io::Utf8(part);
    if (s == ".." || s.find(':') != std::string::npos || s.find('\\') != std::string::npos) return false;
  }
  return true;
}

// Every "file" line of a composition names a path inside the mod folder.
bool RangesStayInside(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack a newline; start then lands past the end of the text and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("file ", 0) != 0) continue;
    const std::string rest = line.substr(5);
    // The two trailing fields are cut off from the right so that the path itself may hold spaces:
    // "file data/my map.bin 4096 512" gives "data/my map.bin". The test for second == 0 keeps
    // second - 1 from wrapping round.
    const size_t second = rest.rfind(' ');
    const size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                                    : rest.rfind(' ', second - 1);
    if (first == std::string::npos) continue;  // not a well-formed line: the game refuses it
    if (!SafeRelative(rest.substr(0, first))) return false;
  }
  return true;
}

}  // namespace

namespace detail {

bool IsPatch(Kind k) { return k == Kind::xdelta || k == Kind::ppf || k == Kind::bps; }

// Any kind other than ppf and bps comes out as xdelta, so call this only for kinds that IsPatch
// accepts.
PatchFormat PatchFormatOf(Kind k) {
  return k == Kind::ppf ? PatchFormat::kPpf : k == Kind::bps ? PatchFormat::kBps : PatchFormat::kXdelta;
}

// Checks the header, then the source image, then the windows, stopping at the first failure.
// target_size starts as 0, takes the header's value and is handed on to the window check, so
// callers should use it only after a true result.
bool CheckPatch(Kind kind, const std::string& patch, const std::string& image,
                PatchHeader* header, uint64_t* target_size, std::string* error) {
  *target_size = 0;
  if (!ReadPatchHeader(PatchFormatOf(kind), patch, header, error)) {
    header->Clear();
    return false;
  }
  *target_size = header->target_size;
  return CheckPatchSource(*header, patch, image, error) &&
         CheckPatchWindows(*header, patch, image, target_size, error);
}

// Takes the larger of the two sizes and adds the margin: a 1,000 MiB target over a 4,000 MiB image
// needs 4,256 MiB.
uint64_t PatchSpace(uint64_t target_size, uint64_t image_size) {
  uint64_t need;
  // A patch may declare any target size: the sum saturates rather than wrap to a small need.
  if (__builtin_add_overflow(std::max(target_size, image_size), kPatchMargin, &need))
    return UINT64_MAX;
  return need;
}

std::vector<std::string> ModFolderDiscPaths(const std::string& folder) {
  std::vector<std::string> files, paths;
  io::ListFiles(folder, &files);
  for (const std::string& rel : files) {
    if (rel.rfind("disc/", 0) != 0) continue;
    // Upper-casing comes first, which is why the suffix is matched in capitals:
    // "disc/data/map.bin.ranges" becomes "DATA/MAP.BIN", the path of the disc file that the ranges
    // apply to.
    std::string path = Upper(rel.substr(5));
    if (path.size() >= 7 && path.compare(path.size() - 7, 7, ".RANGES") == 0) path.resize(path.size() - 7);
    paths.push_back(std::move(path));
  }
  return paths;
}

// Copies folders and regular files and passes over links and other special files. A failure part
// way leaves behind what was already copied, so the target should be a scratch folder, as it is in
// ImportModFolder.
bool CopyModFolder(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  if (!orvo::host::MakeDirectories(to)) return Fail(error, "cannot make " + to);
  fs::recursive_directory_iterator it(io::Path(from), fs::directory_options::none, ec), end;
  if (ec) return Fail(error, ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return Fail(error, ec.message());
    const fs::directory_entry& e = *it;
    const fs::path rel = e.path().lexically_relative(io::Path(from));
    // symlink_status describes the entry itself; status would describe the link's target, and the
    // link test below would never be true.
    const fs::file_status st = e.symlink_status(ec);
    if (ec) return Fail(error, ec.message());
    if (fs::is_symlink(st)) {
      it.disable_recursion_pending();
      continue;  // never followed
    }
    const fs::path target = io::Path(to) / rel;
    if (fs::is_directory(st)) {
      // The walk reaches a folder before its contents, so each file's parent exists by the time
      // the file is copied.
      fs::create_directories(target, ec);
      if (ec) return Fail(error, ec.message());
    } else if (fs::is_regular_file(st)) {
      const std::string name = io::Utf8(rel);
      // A composition names other files by path, so its text is checked before it is copied, and
      // one bad line ends the whole copy.
      if (name.size() > 7 && name.compare(name.size() - 7, 7, ".ranges") == 0) {
        std::string text;
        if (!io::ReadWhole(io::Utf8(e.path()), 16 * kMiB, &text))
          return Fail(error, name + " does not read");
        if (!RangesStayInside(text)) return Fail(error, name + " names a file outside the mod folder");
      }
      fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return Fail(error, ec.message());
    }
  }
  return true;
}

// Tests sizes only. A file that cannot be opened or measured passes here, and reporting it is left
// to the later steps that read it. The path may also be a single file, such as a crate.
bool FolderFilesFit(const std::string& path, std::string* error) {
  std::vector<std::string> files;
  if (!io::IsDir(path)) {
    io::File f;
    return !f.OpenRead(path) || FitsADiscFile("the mod's " + FileName(path), f.size, error);
  }
  if (!io::ListFiles(path, &files)) return true;  // the change set's builder says why
  for (const std::string& rel : files) {
    std::error_code ec;
    const uint64_t size = fs::file_size(io::Path(io::Join(path, rel)), ec);
    if (!ec && !FitsADiscFile("the mod's " + rel, size, error)) return false;
  }
  return true;
}

// Walks the folder with the same rule for links as CopyModFolder, so the total covers the files
// that would be copied. Each file is held to the disc file limit and the sum to the room in the
// mods folder.
bool ModFolderFits(const std::string& from, const std::string& mods, std::string* error) {
  std::error_code ec;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(io::Path(from), fs::directory_options::none, ec), end;
  if (ec) return Fail(error, ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return Fail(error, ec.message());
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return Fail(error, ec.message());
    if (fs::is_symlink(st)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    const uint64_t size = it->file_size(ec);
    if (ec) return Fail(error, ec.message());
    if (!FitsADiscFile("the mod's " + io::Utf8(it->path().lexically_relative(io::Path(from))), size,
                       error))
      return false;
    // The built-in stores the wrapped sum on overflow, so it is overwritten with the largest
    // value, which later additions cannot bring down.
    if (__builtin_add_overflow(total, size, &total)) total = UINT64_MAX;
  }
  return FitsTheModsFolder(total, mods, error);
}

}  // namespace detail

std::string NotAModSentence(const Resolved& resolved) {
  // "there is no such file or folder" is a clause of its own, not something the path is.
  const bool clause = resolved.detected.rfind("there is ", 0) == 0;
  return Sentence(std::string("This is not a mod the game can take: ") + (clause ? "" : "it is ") +
                  resolved.detected);
}

std::string Sentence(const std::string& text) {
  // "stopped" is the word the detail functions use for a cancelled run, and it has to arrive here
  // unaltered to match. Other text gets a capital and a full stop where it lacks them: "the
  // archive does not read" becomes "The archive does not read."
  if (text == "stopped") return "The import was stopped.";
  std::string s = text;
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  if (!s.empty() && s.back() != '.' && s.back() != '!' && s.back() != '?') s += '.';
  return s;
}

// A free name gives replace = false and a folder with a mod.json gives replace = true. Anything
// else under that name is an error, so a folder that is not a mod is never overwritten.
bool CheckReplace(const std::string& mods, const std::string& id, bool* replace,
                  std::string* error) {
  const std::string path = io::Join(mods, id);
  std::error_code ec;
  // Looks at the entry itself, so a link whose target is gone still counts as taking the name.
  const bool exists = fs::exists(fs::symlink_status(io::Path(path), ec));
  const bool manifest = io::IsFile(io::Join(path, "mod.json"));
  if (exists && !manifest)
    return Fail(error, "The mods folder has a folder named " + id +
                           " that is not a mod: move it away, then add the mod again.");
  *replace = manifest;
  return true;
}

// A single file gives its plain SHA-256. A folder gives the SHA-256 of a list with one line per
// file: relative path, size and digest, separated by tabs. Renaming or moving a file therefore
// changes the result, and so would a different order from ListFiles.
bool ArtefactSha256(const std::string& path, detail::Plan* plan, std::string* hex) {
  if (!io::IsDir(path)) return detail::FileSha256(path, plan, hex);
  std::vector<std::string> files;
  if (!io::ListFiles(path, &files)) return false;
  std::string manifest;
  for (const std::string& rel : files) {
    const std::string full = io::Join(path, rel);
    io::File f;
    if (!f.OpenRead(full)) return false;
    const uint64_t size = f.size;
    f.Close();
    std::string digest;
    if (!detail::FileSha256(full, plan, &digest)) return false;
    manifest += rel + "\t" + std::to_string(size) + "\t" + digest + "\n";
  }
  *hex = orvo::hash::Sha256::HexOf(manifest.data(), manifest.size());
  return true;
}

namespace {

bool BuildChanges(const detail::Disc& disc, const Resolved& resolved, const std::string& patched,
                  detail::ChangeSet* changes, detail::Plan* plan, std::string* error) {
  switch (resolved.kind) {
    case Kind::modcrate:
      return detail::ChangesFromCrate(disc, resolved.path, changes, plan, error);
    case Kind::iso:
      return detail::ChangesFromImage(disc, resolved.path, changes, plan, error);
    // The patch has already been applied by PatchStage, so the three patch formats are compared as
    // a modified image, read from patched and not from resolved.path.
    case Kind::xdelta:
    case Kind::ppf:
    case Kind::bps:
      return detail::ChangesFromImage(disc, patched, changes, plan, error);
    case Kind::folder:
      return detail::ChangesFromFolder(disc, resolved.path, changes, plan, error);
    default:
      return Fail(error, resolved.detected);
  }
}

}  // namespace

bool Changes(const detail::Disc& disc, const Resolved& resolved, const std::string& patched,
             detail::ChangeSet* changes, detail::Plan* plan, std::string* error) {
  if (!BuildChanges(disc, resolved, patched, changes, plan, error)) return false;
  const std::string left_out = LeftOutNote(resolved);
  if (!left_out.empty()) changes->warnings.push_back(left_out);
  return true;
}

namespace {

bool ImportModFolder(const std::string& mod, const std::string& image, const std::string& mods,
                     const Resolved& resolved, const detail::WorkFolder& job, Progress& progress,
                     Report* out,
                     std::string* error) {
  const std::string destination = io::Join(mods, resolved.id);
  bool replace = false;
  std::error_code ec;
  // True when the player picks a mod that already lies in its place in the mods folder. Nothing is
  // copied or moved then, and only the report is built. A destination that does not exist yet
  // gives false.
  const bool same = fs::equivalent(io::Path(mod), io::Path(destination), ec) && !ec;
  if (!same) {
    if (!CheckReplace(mods, resolved.id, &replace, error)) return false;
    std::string why;
    if (!detail::ModFolderFits(mod, mods, &why)) return Fail(error, Sentence(why));
    // The copy goes to the job folder first, so a failure half way leaves an installed mod of the
    // same name alone.
    if (!detail::CopyModFolder(mod, job / "mod", &why))
      return Fail(error, "The mod folder cannot be copied (" + why + ").");
    if (!detail::MoveIntoPlace(job.path(), destination, replace, error)) return false;
  }
  Report r;
  r.id = resolved.id;
  r.name = resolved.name;
  r.replaced = replace;
  r.mod_json = io::Join(destination, "mod.json");
  detail::Disc disc;
  // The disc only serves to sort the report here, so an image that does not open is no error.
  const bool have_disc = disc.Open(image, nullptr);
  std::vector<std::string> files;
  io::ListFiles(destination, &files);
  for (const std::string& rel : files) {
    io::File f;
    if (f.OpenRead(io::Join(destination, rel))) r.bytes_written += f.size;
  }
  // Without a disc every path is listed as changed, since there is nothing to show that a file is
  // new.
  for (std::string& path : detail::ModFolderDiscPaths(destination))
    (!have_disc || disc.Find(path) != nullptr ? r.files_changed : r.files_added)
        .push_back(std::move(path));
  std::string text;
  json::Value doc;
  // By now the mod is in place, so a manifest that does not read or parse leaves the list empty
  // and does not fail the import.
  if (io::ReadWhole(r.mod_json, kMiB, &text) && json::Parse(text, &doc, nullptr)) {
    const json::Value* exe = doc.Get("executable");
    const json::Value* code = exe != nullptr ? exe->Get("code_changes") : nullptr;
    if (code != nullptr && code->kind == json::ValueKind::Array)
      for (const auto& v : code->items)
        if (v.kind == json::ValueKind::String) r.code_changes.push_back(v.text);
  }
  r.code_changes_unsupported = !r.code_changes.empty();
  if (progress.report) progress.report("Writing the mod", 1.0);
  if (out != nullptr) *out = std::move(r);
  return true;
}

// The SHA-256 of a modified image the player gave as it is (ArtefactSha256 of the file), from one
// read of the image that also gives the SHA-256 of each of its files for the change set.
bool ImageArtefact(const std::string& image, detail::Plan* plan, std::string* hex,
                   detail::ChangeSet* changes) {
  detail::Disc view;
  detail::ImagePassRequest request;
  request.whole = detail::ImagePassRequest::kSha256;
  // An image whose file system does not open still gets its whole digest, with no extents and the
  // default sector layout.
  if (view.Open(image, nullptr)) {
    request.sector_bytes = view.reader().SectorSize();
    request.data_offset = view.reader().DataOffset();
    // The extents are pushed in the order of view.files(), which is what lets the loop after the
    // pass match results to files by index. The sector is widened before multiplying: sector
    // 3,000,000 starts at byte 6,144,000,000, beyond 32 bits.
    for (const detail::DiscFile& f : view.files())
      request.extents.push_back({uint64_t{f.sector} * 2048, f.size});
  }
  detail::ImagePassResult pass;
  if (!detail::ImagePass(image, request, plan, &pass, nullptr)) return false;
  *hex = pass.whole;
  for (size_t i = 0; i < request.extents.size(); ++i) {
    // The pass gives no digest for an extent that overlaps another or runs past the volume. Such a
    // file gets no map entry, so ChangesFromImage leaves its digest empty.
    if (pass.extents[i].empty()) continue;
    const detail::DiscFile& f = view.files()[i];
    changes->image_sha256[{f.sector, f.size}] = pass.extents[i];
  }
  return true;
}

// Whether the mods folder is the folder mod or lies below it (by the paths the host resolves, so
// "." and links count): an import would then copy and read its own work.
bool ModsInsideMod(const std::string& mod, const std::string& mods) {
  if (!io::IsDir(mod)) return false;
  std::error_code ec;
  const fs::path outer = fs::canonical(io::Path(mod), ec);
  if (ec) return false;
  // The mods folder may not exist yet, so canonical would fail on it. weakly_canonical resolves
  // the part that exists, and the path is made absolute first because a relative one with no
  // existing part could stay relative.
  const fs::path absolute = fs::absolute(io::Path(mods), ec);
  if (ec) return false;
  const fs::path inner = fs::weakly_canonical(absolute, ec);
  if (ec) return false;
  const fs::path rel = inner.lexically_relative(outer);
  // For the mod /a/m, the mods folder /a/m/mods gives "mods" and /a/m itself gives ".", both
  // inside. /a/mods gives "../mods", which is outside. An empty result means the paths have no
  // common root.
  return !rel.empty() && *rel.begin() != "..";
}

// The progress stages of importing a mod of the kind `first` (unpacking, patching and reading
// the modified image only where they apply).
std::vector<std::pair<std::string, double>> ImportStages(const Resolved& first,
                                                         const std::string& image,
                                                         const std::string& mods) {
  const bool zipped = first.zipped;
  std::vector<std::pair<std::string, double>> stages;
  if (zipped) stages.push_back({"Unpacking", 0.1});
  stages.push_back({"Reading your disc", 0.25});
  if (detail::IsPatch(first.kind))
    stages.push_back({"Applying the patch (to a temporary " + detail::Gb(ImageSize(image)) +
                          " copy of your disc; " + detail::Gb(detail::g_free_bytes(mods)) + " free)",
                      0.25});
  // A zipped image has no such stage: its digest is that of the zip file, which HashStage takes
  // without showing progress.
  if (first.kind == Kind::iso && !zipped) stages.push_back({"Reading the modified image", 0.15});
  stages.push_back({"Comparing with your disc", 0.25});
  stages.push_back({"Writing the mod", 0.25});
  return stages;
}

// Applies the patch `resolved` to the disc image into `patched`, after checking it and the free
// space it needs beside the mods folder.
bool PatchStage(const Resolved& first, const Resolved& resolved, const std::string& image,
                const std::string& mods, const detail::DiscRecord& record,
                const std::string& patched, detail::Plan& plan, std::string* error) {
  std::string why;
  PatchHeader header;
  uint64_t target_size = 0;
  if (!detail::CheckPatch(first.kind, resolved.path, image, &header, &target_size, &why))
    return Fail(error, Sentence(why));
  const PatchFormat format = detail::PatchFormatOf(first.kind);
  const uint64_t need = detail::PatchSpace(target_size, record.disc_size);
  const uint64_t free = detail::g_free_bytes(mods);
  // A reported 0 skips the test instead of refusing the patch.
  if (free != 0 && free < need)
    return Fail(error, "Applying this patch needs " + detail::Gb(need) +
                           " of free space beside the mods folder for a while; " +
                           detail::Gb(free) + " are free.");
  // The lambda passes Step's answer back to the patcher, which is how a stop reaches it.
  if (!ApplyPatch(format, resolved.path, image, patched,
                  [&plan](double x) { return plan.Step(x); }, &header, &why))
    return Fail(error, Sentence(why));
  return true;
}

// The mod's own digest (`artefact`): an unzipped image is read as a stage of its own (its
// extents' digests kept in `changes`, `*k` moved past it), any other mod quietly.
bool HashStage(const std::string& mod, const Resolved& first, Progress& progress,
               detail::Plan& plan, uint64_t* k, std::string* artefact,
               detail::ChangeSet* changes, std::string* error) {
  bool hashed;
  if (first.kind == Kind::iso && !first.zipped) {
    plan.Enter(*k);
    hashed = ImageArtefact(mod, &plan, artefact, changes);
    // Moves the caller's stage number on, so that comparing is entered after the reading stage
    // that only this branch uses.
    ++*k;
  } else {
    Progress silent;
    // Only the cancel callback is carried over, so the hashing shows no progress but can still be
    // stopped.
    silent.cancel = progress.cancel;
    detail::Plan quiet(silent, {{"", 1.0}});
    hashed = ArtefactSha256(mod, &quiet, artefact);
  }
  // ArtefactSha256 and ImageArtefact return only false, so the cancel callback is asked again to
  // tell a stop from a read error.
  if (!hashed)
    return Fail(error, progress.cancel && progress.cancel() ? "The import was stopped."
                                                            : "The mod cannot be read whole.");
  return true;
}

// Unpacks a zipped mod into the job's folder, resolving what it holds into `resolved`.
bool Unpack(const std::string& mod, const detail::WorkFolder& job, detail::Plan& plan,
            Resolved* resolved, std::string* error) {
  plan.Enter(0);
  std::string why;
  // This second Resolve is given a folder to unpack into, so resolved then describes the unpacked
  // content while first still describes the zip.
  if (!Resolve(mod, job / "unpacked", resolved, &plan, &why)) return Fail(error, Sentence(why));
  if (resolved->kind == Kind::none) return Fail(error, NotAModSentence(*resolved));
  detail::Reached("unpacked");
  return true;
}

// Opens the disc image, which must be a PlayStation 2 disc.
bool OpenDisc(const std::string& image, detail::Disc* disc, std::string* error) {
  std::string why;
  if (!disc->Open(image, &why)) return Fail(error, Sentence("Your disc image cannot be read: " + why));
  if (disc->boot().empty())
    return Fail(error, "Your disc image is not a PlayStation 2 disc (it has no SYSTEM.CNF).");
  return true;
}

bool RunImport(const std::string& mod, const std::string& image, const std::string& mods,
               Progress& progress, Report* out, std::string* error) {
  // Runs before the mods folder is made, so a refused import does not leave a new folder inside
  // the mod.
  if (!mods.empty() && ModsInsideMod(mod, mods))
    return Fail(error, "The mods folder (" + mods + ") lies inside the mod's own folder: give a "
                       "mods folder outside it.");
  if (mods.empty() || !orvo::host::MakeDirectories(mods))
    return Fail(error, "The mods folder cannot be made (" + mods + ").");
  detail::SweepJobs(mods);
  detail::SweepInspections();
  detail::WorkFolder job;
  if (!job.MakeJob(mods)) return Fail(error, "The mods folder cannot be written (" + mods + ").");
  detail::Reached("job");
  Resolved first;
  // A first look with no unpack folder and no plan. Its result is not tested, because a mod that
  // cannot be recognised shows as Kind::none.
  Resolve(mod, "", &first, nullptr, nullptr);
  if (first.kind == Kind::none)
    return Fail(error, NotAModSentence(first));
  if (first.is_mod_folder) return ImportModFolder(mod, image, mods, first, job, progress, out, error);

  const std::string name = ModName(first, mod);
  const std::string id = MakeId(name);
  bool replace = false;
  // Tested early so that a name already taken by something else is reported before any long work.
  if (!CheckReplace(mods, id, &replace, error)) return false;

  const bool zipped = first.zipped;
  const bool patch = detail::IsPatch(first.kind);
  detail::Plan plan(progress, ImportStages(first, image, mods));
  // The number of the stage that reads the disc: 1 after unpacking, otherwise 0.
  const uint64_t s = zipped ? 1 : 0;

  Resolved resolved = first;
  if (zipped && !Unpack(mod, job, plan, &resolved, error)) return false;
  detail::Disc disc;
  if (!OpenDisc(image, &disc, error)) return false;
  std::string why;
  plan.Enter(s);
  detail::DiscRecord record;
  // Comes before patching because PatchStage takes the disc's size from the record.
  if (!record.Identify(disc, mods, &plan, &why)) return Fail(error, Sentence(why));
  detail::Reached("identified");

  // The stage after the disc. For a zipped patch, unpacking is 0, the disc 1, patching 2,
  // comparing 3 and writing 4. For a plain image the disc is 0 and reading it 1; HashStage then
  // moves k to 2 for comparing.
  uint64_t k = s + 1;
  const std::string patched = job / "patched.iso";
  if (patch) {
    plan.Enter(k);
    if (!PatchStage(first, resolved, image, mods, record, patched, plan, error)) return false;
    detail::Reached("patched");
    k = s + 2;
  }
  const bool loose = resolved.kind == Kind::folder || resolved.kind == Kind::modcrate;
  // Uses resolved and not first, so the files of a zipped mod are measured where they were
  // unpacked.
  if (loose && !detail::FolderFilesFit(resolved.path, &why)) return Fail(error, Sentence(why));
  std::string artefact;
  detail::ChangeSet changes;
  // The change set is passed in before comparing starts because ImageArtefact leaves the file
  // digests in it that ChangesFromImage looks up.
  if (!HashStage(mod, first, progress, plan, &k, &artefact, &changes, error)) return false;
  detail::Reached("hashed");
  plan.Enter(k);
  if (!Changes(disc, resolved, patch ? patched : std::string(), &changes, &plan, &why))
    return Fail(error, Sentence(why));
  // Files that the modified image merely lacks are kept in changes.removed, so an image that
  // differs only by them also ends here.
  if (changes.files.empty())
    return Fail(error, "It changes nothing on your disc: there is nothing to add.");
  if (!detail::ChangeSetFits(changes, mods, &why)) return Fail(error, Sentence(why));
  detail::Reached("compared");
  changes.name = name;
  plan.Enter(k + 1);
  // The digest is of the mod as the player gave it, zip or patch included, while the kind is that
  // of the content found in it.
  detail::SourceRecord source{SourceKindName(resolved.kind), detail::FileName(mod), artefact};
  Report report;
  if (!detail::WriteModFolder(changes, disc, record, job / "mod", id, source, &plan, &report, &why))
    return Fail(error, Sentence(why));
  detail::Reached("written");
  // A stop asked for until here leaves the mods folder as it was.
  if (plan.Cancelled()) return Fail(error, "The import was stopped.");
  // Asked again because the mods folder may have changed during the long stages, and MoveIntoPlace
  // has to be given the present state.
  if (!CheckReplace(mods, id, &replace, error)) return false;
  const std::string destination = io::Join(mods, id);
  if (!detail::MoveIntoPlace(job.path(), destination, replace, error)) return false;
  report.mod_json = io::Join(destination, "mod.json");
  report.replaced = replace;
  plan.Step(1.0);
  if (out != nullptr) *out = std::move(report);
  return true;
}

}  // namespace

bool Import(const std::string& mod, const std::string& image, const std::string& mods,
            Progress& progress, Report* report, std::string* error) {
  // The report is emptied at the start and again after an exception, so a failed import never
  // hands back old or partial contents.
  if (report != nullptr) *report = Report();
  // Turns exceptions from the library, such as std::bad_alloc for a large buffer, into an ordinary
  // false with a sentence.
  try {
    return RunImport(mod, image, mods, progress, report, error);
  } catch (const std::exception& e) {
    if (report != nullptr) *report = Report();
    return Fail(error, std::string("The import failed: ") + e.what() + ".");
  }
}

}  // namespace qr::modimport
