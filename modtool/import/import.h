#pragma once
// The mod tool's three pipelines over a resolved mod: Import (a mod folder in the mods folder),
// Inspect (what it is and would change, written nowhere but a private temporary folder) and
// Verify (an installed mod folder composed over the disc the way the game does it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modtool/formats/patch_header.h"
#include "modtool/formats/progress.h"
#include "modtool/import/change_set.h"
#include "modtool/import/report.h"
#include "modtool/import/resolve.h"

namespace qr::modimport {

bool Import(const std::string& mod, const std::string& image, const std::string& mods,
            Progress& progress, Report* report = nullptr, std::string* error = nullptr);

struct Inspection {
  Kind kind = Kind::none;
  std::string detected;
  std::string name;
  std::string author;
  std::string version;
  std::string description;
  std::vector<std::string> notes;
  bool importable = false;
  std::string refusal;
  std::vector<std::string> files_changed;
  std::vector<std::string> files_added;
  std::vector<std::string> files_removed;
  std::vector<std::string> warnings;
  std::vector<std::string> archive_entries_changed;
  std::vector<std::string> archive_entries_added;
  std::vector<std::string> code_changes;
  std::vector<std::pair<std::string, uint64_t>> data_changes;
  bool needs_apply = false;
  uint64_t temporary_bytes = 0;
  std::string patch_format;
};

bool Inspect(const std::string& mod, const std::string& image, Progress& progress,
             Inspection* inspection, std::string* error = nullptr);

struct VerifyRow {
  std::string path;
  std::string form;
  uint64_t bytes = 0;
  uint64_t recorded_bytes = 0;
  std::string sha256;
  std::string recorded_sha256;
  bool ok = false;
  std::string note;
};

struct Verification {
  std::string id;
  bool ok = false;
  // What the game's mod scan does with the folder, by the game's own rules: "loads it as a disc
  // mod", "loads it as a language pack", or "skips it: <why>" (then ok is false). The built-in
  // ids are the game's alone: a folder that takes one is not caught here.
  std::string game;
  std::vector<VerifyRow> rows;
  std::vector<std::string> problems;
  std::vector<std::string> notes;  // what is worth knowing but fails nothing
};

bool Verify(const std::string& folder, const std::string& image, Progress& progress,
            Verification* verification, std::string* error = nullptr);

// A lower-case fragment as a sentence for the player; "stopped" is the import's own sentence.
std::string Sentence(const std::string& text);
// Whether mods/<id> may be replaced: false when something there is not a mod folder.
bool CheckReplace(const std::string& mods, const std::string& id, bool* replace,
                  std::string* error);
// SHA-256 of a file, or of a folder's listing of relative path, size and SHA-256 per file.
bool ArtefactSha256(const std::string& path, detail::Plan* plan, std::string* hex);
// The change set of a resolved mod, by its kind.
bool Changes(const detail::Disc& disc, const Resolved& resolved, const std::string& patched,
             detail::ChangeSet* changes, detail::Plan* plan, std::string* error);

// "This is not a mod the game can take: ..." for a resolution of the not-a-mod kind.
std::string NotAModSentence(const Resolved& resolved);

namespace detail {
// The three patch kinds, and the patch format each is read in.
bool IsPatch(Kind kind);
PatchFormat PatchFormatOf(Kind kind);
// The checks a patch passes before an import applies it, and the verdict of an inspection:
// its header reads, it was made for this image, and (VCDIFF) no window uses what cannot be
// decoded. `header` is cleared when the header does not read, else holds it; `target_size` is the
// size of the image it makes as far as known (0 when not).
bool CheckPatch(Kind kind, const std::string& patch, const std::string& image,
                PatchHeader* header, uint64_t* target_size, std::string* error);
// Free space an import of a patch needs: the larger of the two sizes and a 256 MiB margin,
// UINT64_MAX when that does not fit in 64 bits.
uint64_t PatchSpace(uint64_t target_size, uint64_t image_size);
// The disc paths a mod folder's disc/ tree names: every file below disc/, upper case (ASCII),
// a final ".RANGES" removed; in the listing's order. Empty when it cannot be listed.
std::vector<std::string> ModFolderDiscPaths(const std::string& folder);
// Copies an existing mod folder (regular files and folders only, never through a symbolic link),
// refusing one whose .ranges files name data outside it. False with a reason.
bool CopyModFolder(const std::string& from, const std::string& to, std::string* error);
// Refuses a folder (or crate) mod holding a file past what a disc file holds, by the sizes the host
// gives, before a byte of any is read. A single file is the mod itself. False with a fragment.
bool FolderFilesFit(const std::string& path, std::string* error);
// Refuses, before any of it is copied, a mod folder holding a file past what a disc file holds, or
// more bytes (of the files CopyModFolder takes) than the mods folder has room for. False with a
// lower-case fragment.
bool ModFolderFits(const std::string& from, const std::string& mods, std::string* error);
}  // namespace detail

}  // namespace qr::modimport
