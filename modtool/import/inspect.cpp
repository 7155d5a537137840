#include <chrono>
#include <cstdlib>
#include <vector>

#include "modtool/formats/files.h"
#include "modtool/formats/patch_header.h"
#include "modtool/import/import.h"

namespace qr::modimport {

namespace {

// A folder of its own under the system's temporary folder, removed on every way out.
class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/quillrun-inspect-" +
                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                          "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    pattern_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) io::RemoveAll(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  const std::string& pattern() const { return pattern_; }

 private:
  std::string path_, pattern_;
};

bool IsPatch(Kind k) { return k == Kind::xdelta || k == Kind::ppf || k == Kind::bps; }

}  // namespace

bool Inspect(const std::string& mod, const std::string& image, Progress& progress,
             Inspection* out, std::string* error) {
  *out = Inspection();
  detail::Plan plan(progress, {{"Unpacking", 0.3}, {"Comparing with your disc", 0.7}});
  plan.Enter(0);
  TempFolder temp;
  if (temp.path().empty()) {
    if (error != nullptr) *error = "The temporary folder cannot be made (" + temp.pattern() + ").";
    return false;
  }
  Resolved resolved;
  std::string why;
  if (!Resolve(mod, io::Join(temp.path(), "unpacked"), &resolved, &plan, &why)) {
    if (error != nullptr) *error = Sentence(why);
    return false;
  }
  out->kind = resolved.kind;
  out->detected = resolved.detected;
  out->name = resolved.name;
  if (resolved.kind == Kind::none) {
    out->refusal = Sentence("This is not a mod the game can take: it is " + resolved.detected);
    return true;
  }
  if (resolved.is_mod_folder) {
    std::vector<std::string> files;
    if (io::ListFiles(mod, &files)) {
      for (const auto& rel : files) {
        if (rel.rfind("disc/", 0) != 0) continue;
        std::string path = detail::Upper(rel.substr(5));
        if (path.size() >= 7 && path.compare(path.size() - 7, 7, ".RANGES") == 0)
          path.resize(path.size() - 7);
        out->files_changed.push_back(path);
      }
    }
    out->importable = true;
    return true;
  }
  detail::Disc disc;
  if (!disc.Open(image, &why)) {
    if (error != nullptr) *error = Sentence("Your disc image cannot be read: " + why);
    return false;
  }
  plan.Enter(1);
  if (!IsPatch(resolved.kind)) {
    detail::ChangeSet changes;
    if (!Changes(disc, resolved, "", &changes, &plan, &why)) {
      out->refusal = Sentence(why);
      return true;
    }
    if (!changes.name.empty()) out->name = changes.name;
    out->author = changes.author;
    out->version = changes.version;
    out->description = changes.description;
    out->notes = changes.notes;
    for (const auto& f : changes.files)
      (f.form == detail::OutFile::Add ? out->files_added : out->files_changed).push_back(f.path);
    out->files_removed = changes.removed;
    out->warnings = changes.warnings;
    out->archive_entries_changed = changes.archive.changed_names;
    out->archive_entries_added = changes.archive.added_names;
    if (changes.executable_changed) {
      const ExecutableDiff& x = changes.executable;
      out->code_changes = x.functions;
      out->data_changes = {{".data", x.data_bytes},
                           {".rodata", x.rodata_bytes},
                           {".sdata", x.sdata_bytes},
                           {"vu", x.vu_bytes}};
      for (const auto& note : x.notes) out->warnings.push_back("SLES_500.00: " + note);
    }
    out->importable = !changes.files.empty();
    if (!out->importable) out->refusal = "It changes nothing on your disc.";
    plan.Step(1.0);
    return true;
  }
  const PatchFormat format = resolved.kind == Kind::ppf   ? PatchFormat::kPpf
                             : resolved.kind == Kind::bps ? PatchFormat::kBps
                                                          : PatchFormat::kXdelta;
  PatchHeader header;
  if (!ReadPatchHeader(format, resolved.path, &header, &why)) {
    out->refusal = Sentence(why);
    return true;
  }
  out->patch_format = header.format_name;
  out->description = header.description;
  out->needs_apply = true;
  io::File f;
  const uint64_t size = f.OpenRead(image) ? f.size : 0;
  out->temporary_bytes = std::max(size, header.target_size);
  if (!CheckPatchSource(header, resolved.path, image, &why)) {
    out->refusal = Sentence(why);
    return true;
  }
  out->importable = true;
  if (!header.compressor.empty())
    out->warnings.push_back("it declares xdelta3's secondary compression (" + header.compressor +
                            "): it can be imported only if no part of it uses it");
  return true;
}

}  // namespace qr::modimport
