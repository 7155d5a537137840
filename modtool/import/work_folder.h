#pragma once
// The private work folders of a run: an import's job folder under <mods>/.import-tmp and an
// inspection's folder under the system's temporary folder. A run holds an advisory lock on its
// folder for as long as it lives, so a later run tells a folder left by a run that is gone (killed,
// or the machine stopped) from one still in use and removes only the former. Replacing an earlier
// mod folder never leaves the mods folder without it: the two folders are exchanged in one step
// where the file system can, else the job records its intent first and a later run that finds the
// job abandoned between the two renames puts the earlier folder back.
//
// Names met in the folders swept are outside input: only folders of the running user, never a
// link, are locked or removed, and an intent names a mod id, never a path.

#include <string>

namespace qr::modimport::detail {

class WorkFolder {
 public:
  WorkFolder() = default;
  ~WorkFolder();  // removes the folder with everything in it
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The import's job folder: <mods>/.import-tmp/job-<clock>-<counter>, made with its parents and
  // locked. False when it cannot be made.
  bool MakeJob(const std::string& mods);
  // The inspection's folder: <tmp>/quillrun-inspect-<clock>-XXXXXX (mkdtemp), locked. False when
  // it cannot be made; `pattern` then names what was tried.
  bool MakeInspect(std::string* pattern);

  bool made() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::string operator/(const char* name) const;

 private:
  // Locks the folder just made at path_; false (and nothing held) when it went away meanwhile.
  bool Hold();

  int fd_ = -1;
  std::string path_;
  std::string parent_;  // removed too when the folder was the last in it (the job's .import-tmp)
};

// The system's temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string TempRoot();

// Removes the job folders under <mods>/.import-tmp that no live run holds, first putting back an
// earlier mod folder a replacement left set aside; then .import-tmp itself when that empties it.
void SweepJobs(const std::string& mods);
// Removes the inspection folders under the temporary folder that no live run holds.
void SweepInspections();

// Moves <job>/mod to the destination. When `earlier`, the folder there is replaced: exchanged with
// the new one in one step where the file system can (the earlier one then lies at <job>/mod and
// goes with the job), else set aside to <job>/old under a recorded intent and put back when the
// new one cannot be moved in. False with the import's sentence.
bool MoveIntoPlace(const std::string& job, const std::string& destination, bool earlier,
                   std::string* error);

// Test seams. A hook called with the name of each step an import reaches ("job", "unpacked",
// "identified", "patched", "hashed", "compared", "written", "intent", "set aside", "in place"),
// so a test can end the process there; and the exchange of two folders (false when the file
// system cannot), which a test may replace with one that always fails.
using StepHook = void (*)(const char* step);
extern StepHook g_step_hook;
void Reached(const char* step);
using ExchangeFn = bool (*)(const std::string& a, const std::string& b);
extern ExchangeFn g_exchange;

}  // namespace qr::modimport::detail
