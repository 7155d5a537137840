#include "modtool/import/work_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/base/env.h"
#include "engine/base/failure.h"
#include "engine/platform/host.h"
#include "modtool/formats/files.h"
#include "modtool/import/disc_view.h"
#include "modtool/import/resolve.h"

namespace qr::modimport::detail {

namespace {

constexpr char kJobsFolder[] = ".import-tmp";
constexpr char kJobPrefix[] = "job-";
constexpr char kInspectPrefix[] = "quillrun-inspect-";
constexpr char kIntentName[] = "replacing";  // the id of the mod folder set aside to <job>/old
constexpr int kMakeTries = 8;

std::string ClockReading() {
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Whether the descriptor still is the folder at the path (not removed or replaced meanwhile).
bool StillThere(int fd, const std::string& path) {
  struct stat held, named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool ExchangeFolders(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

using orvo::Fail;

// A replacement that set the earlier mod folder aside and never moved the new one in leaves the
// mods folder without the mod: put the earlier one back. When something stands at the mod's
// place, the replacement got through and nothing is done.
void FinishReplacement(const std::string& job, const std::string& mods) {
  std::string id;
  if (!io::ReadWhole(io::Join(job, kIntentName), 64, &id) || !ValidId(id)) return;
  const std::string destination = io::Join(mods, id);
  struct stat st;
  if (::lstat(destination.c_str(), &st) == 0 || errno != ENOENT) return;
  const std::string old = io::Join(job, "old");
  if (::lstat(old.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  io::Rename(old, destination);
}

// Removes each folder of `parent` whose name begins with `prefix`, is the running user's own, is
// no link and whose lock nobody holds; for job folders (`mods` given) an interrupted replacement
// is finished first.
void Sweep(const std::string& parent, const char* prefix, const std::string& mods) {
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(io::Path(parent), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  for (const std::string& name : names) {
    const std::string path = io::Join(parent, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = OpenFolder(path);
    if (fd < 0) continue;
    // A folder that cannot be locked is taken as in use: where the file system keeps no locks,
    // nothing is swept.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillThere(fd, path)) {
      if (!mods.empty()) FinishReplacement(path, mods);
      io::RemoveAll(path);
    }
    ::close(fd);
  }
}

}  // namespace

StepHook g_step_hook = nullptr;
ExchangeFn g_exchange = &ExchangeFolders;

void Reached(const char* step) {
  if (g_step_hook != nullptr) g_step_hook(step);
}

std::string TempRoot() {
  const std::string base = orvo::env::ReadNow("TMPDIR").value_or("");
  return base.empty() ? "/tmp" : base;
}

WorkFolder::~WorkFolder() {
  if (fd_ >= 0) {
    io::RemoveAll(path_);
    ::close(fd_);
  }
  if (!parent_.empty()) ::rmdir(parent_.c_str());  // only when empty
}

std::string WorkFolder::operator/(const char* name) const { return io::Join(path_, name); }

bool WorkFolder::Hold() {
  const int fd = OpenFolder(path_);
  if (fd < 0) return false;
  // Waits out a sweep that took the lock between the folder's making and now; the folder is then
  // gone and another name is tried. A file system without locks leaves the folder unlocked,
  // which sweeps take as in use.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (!StillThere(fd, path_)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool WorkFolder::MakeJob(const std::string& mods) {
  static std::atomic<uint64_t> counter{0};
  parent_ = io::Join(mods, kJobsFolder);
  for (int attempt = 0; attempt < kMakeTries; ++attempt) {
    if (!orvo::host::MakeDirectories(parent_)) break;
    path_ = io::Join(parent_, kJobPrefix + ClockReading() + "-" +
                                  std::to_string(counter.fetch_add(1)));
    if (::mkdir(path_.c_str(), 0700) != 0) {
      if (errno == EEXIST || errno == ENOENT) continue;  // a clash, or .import-tmp just removed
      break;
    }
    if (Hold()) return true;
  }
  path_.clear();
  return false;
}

bool WorkFolder::MakeInspect(std::string* pattern) {
  for (int attempt = 0; attempt < kMakeTries; ++attempt) {
    *pattern = TempRoot() + "/" + kInspectPrefix + ClockReading() + "-XXXXXX";
    std::vector<char> buffer(pattern->begin(), pattern->end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) break;
    path_ = buffer.data();
    if (Hold()) return true;
  }
  path_.clear();
  return false;
}

void SweepJobs(const std::string& mods) {
  const std::string jobs = io::Join(mods, kJobsFolder);
  Sweep(jobs, kJobPrefix, mods);
  ::rmdir(jobs.c_str());  // only when empty
}

void SweepInspections() { Sweep(TempRoot(), kInspectPrefix, std::string()); }

bool MoveIntoPlace(const std::string& job, const std::string& destination, bool earlier,
                   std::string* error) {
  const std::string staged = io::Join(job, "mod");
  const std::string moved_in = "The mod cannot be moved into the mods folder (" + destination + ").";
  const std::string not_aside =
      "The mod's earlier folder cannot be replaced (" + destination + "): is it open?";
  if (!earlier || !io::IsDir(destination)) {
    if (!io::Rename(staged, destination)) return Fail(error, moved_in);
    Reached("in place");
    return true;
  }
  if (g_exchange(staged, destination)) {
    Reached("in place");
    return true;
  }
  // No exchange here: set the earlier folder aside under a recorded intent, so that a run that
  // finds this job abandoned between the two renames puts it back.
  const std::string intent = io::Join(job, kIntentName);
  const std::string old = io::Join(job, "old");
  if (!io::WriteWhole(intent, FileName(destination))) return Fail(error, not_aside);
  Reached("intent");
  if (!io::Rename(destination, old)) return Fail(error, not_aside);
  Reached("set aside");
  if (!io::Rename(staged, destination)) {
    if (io::Rename(old, destination)) std::remove(intent.c_str());
    return Fail(error, moved_in);
  }
  Reached("in place");
  return true;
}

}  // namespace qr::modimport::detail
