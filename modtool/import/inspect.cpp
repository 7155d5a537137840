/*
 * Reports what a mod is and what an import would do with it. Inspect unpacks and resolves the mod
 * in a temporary folder, then takes one of four paths: not a mod, a finished mod folder, a patch,
 * or a mod whose change set is worked out against the disc. It returns false when the inspection
 * itself could not be carried through; a verdict against the mod returns true, with `refusal`
 * filled and `importable` left false.
 */
#include <algorithm>
#include <vector>

#include "modtool/formats/files.h"
#include "modtool/formats/patch_header.h"
#include "modtool/import/import.h"
#include "modtool/import/work_folder.h"

namespace qr::modimport {

namespace {

// What a mod other than a patch changes, from its change set.
void InspectChanges(const detail::ChangeSet& changes, Inspection* out) {
  // A change set without a name leaves the one Resolve found.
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
  // Only files to write count: a change set that does no more than list removed files is refused.
  out->importable = !changes.files.empty();
  if (!out->importable) out->refusal = "It changes nothing on your disc.";
}

// What a patch is and whether it applies to the disc image, without applying it (`why` the
// reading's last line so far).
void InspectPatch(const Resolved& resolved, const std::string& image, std::string why,
                  Inspection* out) {
  PatchHeader header;
  uint64_t target_size = 0;
  const bool passes = detail::CheckPatch(resolved.kind, resolved.path, image, &header,
                                         &target_size, &why);
  // CheckPatch clears the header when it does not read, so an empty format name means there is
  // nothing more to tell.
  if (header.format_name.empty()) {
    out->refusal = Sentence(why);
    return;
  }
  out->patch_format = header.format_name;
  out->description = header.description;
  out->needs_apply = true;
  io::File f;
  const uint64_t size = f.OpenRead(image) ? f.size : 0;
  // A target size of 0 (not known) leaves the image's own size; an image of 4000 bytes and a
  // target of 5000 give 5000.
  out->temporary_bytes = std::max(size, target_size);
  const std::string left_out = LeftOutNote(resolved);
  if (!left_out.empty()) out->warnings.push_back(left_out);
  // Tested only after the fields above are filled, so a patch refused for this image still shows
  // its format and the space it takes.
  if (!passes) {
    out->refusal = Sentence(why);
    return;
  }
  out->importable = true;
  if (!header.compressor.empty())
    out->warnings.push_back("it declares xdelta3's secondary compression (" + header.compressor +
                            "): it can be imported only if no part of it uses it");
}

}  // namespace

bool Inspect(const std::string& mod, const std::string& image, Progress& progress,
             Inspection* out, std::string* error) {
  *out = Inspection();
  detail::Plan plan(progress, {{"Unpacking", 0.3}, {"Comparing with your disc", 0.7}});
  plan.Enter(0);
  detail::SweepInspections();
  detail::WorkFolder temp;
  std::string pattern;
  if (!temp.MakeInspect(&pattern)) {
    if (error != nullptr) *error = "The temporary folder cannot be made (" + pattern + ").";
    return false;
  }
  Resolved resolved;
  std::string why;
  if (!Resolve(mod, io::Join(temp.path(), "unpacked"), &resolved, &plan, &why)) {
    if (error != nullptr) *error = Sentence(why);
    return false;
  }
  detail::Reached("unpacked");
  out->kind = resolved.kind;
  out->detected = resolved.detected;
  out->name = resolved.name;
  if (resolved.kind == Kind::none) {
    out->refusal = NotAModSentence(resolved);
    return true;
  }
  // Nothing is compared for a finished mod folder: the disc is not opened, and its paths all go
  // under changed, whether or not the disc has them.
  if (resolved.is_mod_folder) {
    out->files_changed = detail::ModFolderDiscPaths(mod);
    out->importable = true;
    return true;
  }
  detail::Disc disc;
  if (!disc.Open(image, &why)) {
    if (error != nullptr) *error = Sentence("Your disc image cannot be read: " + why);
    return false;
  }
  plan.Enter(1);
  if (!detail::IsPatch(resolved.kind)) {
    detail::ChangeSet changes;
    // A failure here counts as a verdict on the mod and goes to `refusal`, unlike a disc image
    // that does not open, which fails the inspection.
    if (!Changes(disc, resolved, "", &changes, &plan, &why)) {
      out->refusal = Sentence(why);
      return true;
    }
    InspectChanges(changes, out);
    plan.Step(1.0);
    return true;
  }
  InspectPatch(resolved, image, why, out);
  return true;
}

}  // namespace qr::modimport
