// The one write-to-a-temporary-then-rename of user files (settings, saves, savestates and their
// sidecars, mod folders, screenshots). The bytes go to a temporary file beside the target, which
// is flushed to disk before the rename makes it the file at the path, and the folder is synced
// after it, so a crash at any point leaves either the old file or the whole new one. Thread-safe
// for distinct temporaries; nothing is printed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace orvo::file {

// The step of a replacing write, in order.
enum class WriteStep { kNone, kCreate, kWrite, kSync, kRename, kFolderSync };

struct WriteFault {
  WriteStep step = WriteStep::kNone;  // the step that failed
  int error_number = 0;               // the system's errno of that step (0 for a hook's refusal)
  int32_t hook_code = 0;              // the hook's non-zero answer, when it stopped the write
};

struct ReplaceOptions {
  ReplaceOptions() = default;
  ReplaceOptions(std::string temporary_path) : temporary(std::move(temporary_path)) {}  // NOLINT

  // The temporary's path; empty gives path + ".tmp-XXXXXX". A name ending in "XXXXXX" is made
  // unique (mkstemp), as is one for which `unique` is set (a "-<pid>-<n>" suffix). A fixed name
  // is removed and created exclusively (no link followed), so nothing planted there is written.
  std::string temporary;
  bool unique = false;
  // False: the temporary is linked into place instead of renamed over it, so a file already at
  // the path is kept (a kRename failure with EEXIST) and the first of racing writers wins.
  bool replace = true;
  // The file's permissions (0600 for secrets).
  uint32_t mode = 0644;
  // Called before the sync and before the rename with that step; a non-zero answer abandons the
  // write as that step's failure (the test seam of the save storage).
  std::function<int32_t(WriteStep)> hook;
  // Called once the bytes are in the temporary, before the sync, with its descriptor: a caller
  // whose last bytes were still being computed while the rest was written puts them in place
  // here (positioned writes). False abandons the write as a kWrite failure.
  std::function<bool(int fd)> amend;
};

// Writes `bytes` to the temporary, syncs and closes it, renames (or links) it to `path` and
// syncs the folder. On a failure up to the rename the temporary is removed, `path` is untouched and false
// is returned with `fault` (may be null) set. A failed folder sync also gives false, with step
// kFolderSync: the new file is then in place but its entry may not yet be durable.
[[nodiscard]] bool WriteReplacing(const std::string& path, std::string_view bytes,
                                  WriteFault* fault = nullptr, const ReplaceOptions& options = {});

// The folder part of `path` ("." when it has none), as the folder sync uses it.
std::string FolderOf(const std::string& path);

}  // namespace orvo::file
