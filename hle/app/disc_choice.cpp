/*
 * Finds, asks for and remembers the disc image path, and settles where user data lives. A
 * remembered path is read from a small text file beside the executable or, failing that, in the
 * game folder; the chooser runs a desktop dialog and reads its answer through a pipe. The path
 * functions answer an empty string when there is nothing usable, and the functions taking explicit
 * folders do the work for the short wrappers that supply the real ones.
 */
#include "hle/app/disc_choice.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/config/settings_file.h"
#include "engine/platform/host.h"

// Handed to the chooser so that it inherits this program's environment, including what it needs to
// reach the desktop session.
extern char** environ;

namespace qr::startup {
namespace {

using orvo::app::GameFolder;
using orvo::app::Join;

constexpr const char* kChooserPrompt =
    "Zorbi Velkorn: choose your disc image (the European SLES-50000 or the North American "
    "SLUS-20000)";

// Most bytes read from disc-image.txt: a path of kMaxPathBytes with room for a byte-order mark,
// quotes and blanks around it. A first line that does not end inside is no path.
constexpr size_t kMaxDiscImageFileBytes = 64 * 1024;

// Quotes count as blanks here, so a path pasted with quotes around it still works.
bool IsTrimmedByte(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"'; }

// Reads at most `limit` bytes of the file; false when it cannot be opened or read, or is no
// regular file (a FIFO is never waited on).
bool ReadHead(const std::string& path, size_t limit, std::string* out) {
  const int fd = orvo::file::OpenRegular(path, nullptr, nullptr);
  if (fd < 0) return false;
  out->clear();
  char buffer[4096];
  bool ok = true;
  while (out->size() < limit) {
    // The last read is cut down so that the text never grows past the limit.
    const size_t want = std::min(sizeof(buffer), limit - out->size());
    const int64_t n = orvo::host::FdRead(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  orvo::host::FdClose(fd);
  return ok;
}

// Stops at one character, so the root "/" is not reduced to an empty path.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() >= 2 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Whether two folder paths name the same folder: the same text once trailing separators are
// dropped, or the same file of the same device.
bool SameFolder(const std::string& a, const std::string& b) {
  // The text comparison comes first because it also works for folders that do not exist; the stat
  // below catches links and different spellings.
  if (WithoutTrailingSeparators(a) == WithoutTrailingSeparators(b)) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsExecutableFile(const char* path) { return ::access(path, X_OK) == 0; }

}  // namespace

std::string ExecutableDir() {
  const std::string path = orvo::host::ExecutableImagePath(nullptr);
  if (path.empty()) return path;
  const size_t sep = path.find_last_of('/');
  if (sep == std::string::npos) return std::string();
  // An executable directly under the root has its only slash at 0, where the substring would be
  // empty and look like a failure.
  if (sep == 0) return "/";
  return path.substr(0, sep);
}

std::string GameFolderPath() {
  const std::string exe_dir = ExecutableDir();
  if (exe_dir.empty()) return exe_dir;
  return GameFolder::FolderOf(exe_dir);
}

std::string Trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmedByte(text[begin])) ++begin;
  while (end > begin && IsTrimmedByte(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string DiscImagePathFromText(std::string_view text) {
  const size_t lf = text.find('\n');
  std::string_view line = lf == std::string_view::npos ? text : text.substr(0, lf);
  // The byte-order mark has to go before trimming: it is not a trimmed byte and would shield a
  // quote or blank behind it. The casts matter where char is signed, since 0xEF would otherwise
  // compare as a negative number.
  if (line.size() > 2 && static_cast<unsigned char>(line[0]) == 0xEF &&
      static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF) {
    line.remove_prefix(3);
  }
  // Also removes the carriage return left over from a CRLF line end.
  std::string path = Trimmed(line);
  if (path.size() > kMaxPathBytes || path.find('\0') != std::string::npos) return std::string();
  return path;
}

std::string DiscImageIn(const std::string& exe_dir, const std::string& game_dir) {
  if (exe_dir.empty()) return std::string();
  std::string text;
  bool read = ReadHead(Join(exe_dir, kDiscImageFile), kMaxDiscImageFileBytes, &text);
  // The game folder is tried only when the first file could not be read. An empty file beside the
  // executable counts as read, so it hides the other one. The folder comparison avoids trying the
  // same file twice.
  if (!read && !game_dir.empty() && !SameFolder(game_dir, exe_dir)) {
    read = ReadHead(Join(game_dir, kDiscImageFile), kMaxDiscImageFileBytes, &text);
  }
  if (!read) return std::string();
  // A file filled to the limit without a line end holds no usable first line.
  if (text.size() >= kMaxDiscImageFileBytes && text.find('\n') == std::string::npos) {
    return std::string();
  }
  return DiscImagePathFromText(text);
}

std::string DiscImageBesideExecutable() {
  const std::string exe_dir = ExecutableDir();
  if (exe_dir.empty()) return exe_dir;
  return DiscImageIn(exe_dir, GameFolder::FolderOf(exe_dir));
}

// Runs argv[0], which must be a full path because posix_spawn does not search PATH, and answers
// the first line it prints. A failed start, a nonzero exit and an unusable line all give an empty
// string.
std::string RunChooser(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::string();
  int pipe_fds[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the duplicate made on its standard
  // output stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the caller's strings, which must stay alive and unchanged until the
  // spawn returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  // The parent's write end is closed next, even after a failed spawn. While it stayed open, the
  // read loop below would never see the end of the pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::string();
  }

  // Keep the first line (bounded), drain the rest so the chooser never blocks on a full pipe.
  std::string line;
  bool line_done = false;
  bool too_long = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Once the line is done this loop stops collecting, while the outer loop goes on reading and
    // discarding.
    for (ssize_t i = 0; i < n && !line_done; ++i) {
      if (buffer[i] == '\n') {
        line_done = true;
      } else if (line.size() < kMaxPathBytes) {
        line.push_back(buffer[i]);
      } else {
        // A line over the limit is refused whole further down, because a shortened path could name
        // a different file.
        too_long = true;
        line_done = true;
      }
    }
  }
  ::close(pipe_fds[0]);

  int status = 0;
  // Waits only after the pipe is drained: a chooser blocked on a full pipe would never exit.
  // Waiting also reaps the child.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string();
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || too_long) return std::string();
  if (line.find('\0') != std::string::npos) return std::string();
  return Trimmed(line);
}

// Only the first program found is run. When zenity exists but gives no path, kdialog is not tried
// after it.
std::string ChooseDiscImage() {
  // Fixed programs and a fixed command line: nothing from outside the program reaches them.
  if (IsExecutableFile("/usr/bin/zenity")) {
    return RunChooser({"/usr/bin/zenity", "--file-selection",
                       std::string("--title=") + kChooserPrompt});
  }
  if (IsExecutableFile("/usr/bin/kdialog")) {
    return RunChooser({"/usr/bin/kdialog", "--title", kChooserPrompt, "--getopenfilename"});
  }
  return std::string();
}

// The set of refused characters is built with an explicit length of 2, since a plain literal would
// end before its NUL.
bool RememberDiscImageIn(const std::string& game_dir, const std::string& path) {
  if (game_dir.empty() || path.empty()) return false;
  // The file holds one line: a path that could not be read back whole is not written.
  if (path.size() > kMaxPathBytes || path.find_first_of(std::string("\n\0", 2)) != std::string::npos) {
    return false;
  }
  return orvo::SettingsFile::WriteWhole(Join(game_dir, kDiscImageFile), path + "\n");
}

bool RememberDiscImage(const std::string& path) {
  return RememberDiscImageIn(GameFolderPath(), path);
}

// Existing folders win: "userdata" in the game folder, then ".quillrun" in the home folder. If
// neither exists, the game folder is used when it accepts a new file, otherwise the home path,
// which is empty without a home. The answer may name a folder that is not there yet.
std::string DataDirectoryFor(const std::string& game_dir, const char* home) {
  const std::string local = game_dir.empty() ? std::string() : Join(game_dir, "userdata");
  const std::string home_candidate =
      (home != nullptr && *home != '\0') ? Join(home, ".quillrun") : std::string();
  if (!local.empty() && orvo::host::IsDirectory(local)) return local;
  if (!home_candidate.empty() && orvo::host::IsDirectory(home_candidate)) return home_candidate;
  if (!local.empty()) {
    // Creating a real file and removing it again tests whether the folder can be written to.
    const std::string probe = Join(game_dir, ".quillrun-write-test");
    const int fd = orvo::host::FdOpen(probe, orvo::host::kFdWriteNew);
    if (fd >= 0) {
      orvo::host::FdClose(fd);
      ::unlink(probe.c_str());
      return local;
    }
  }
  return home_candidate;
}

std::string DataDirectory() {
  const std::optional<std::string> home = orvo::env::ReadNow("HOME");
  // The optional keeps the home text alive for the whole call, so passing its pointer is enough.
  return DataDirectoryFor(GameFolderPath(), home ? home->c_str() : nullptr);
}

orvo::app::GameFolder::Resolved LocateFolders(const std::string& settings_file,
                                              const std::string& mc_dir,
                                              const std::string& mods_dir,
                                              orvo::app::GameFolder::Inputs* inputs) {
  GameFolder::Inputs in;
  in.exe_dir = ExecutableDir();
  in.data_dir = DataDirectory();
  in.config_option = settings_file;
  in.mc_dir_option = mc_dir;
  in.mods_dir_option = mods_dir;
  // The caller may pass null when only the resolved folders matter.
  if (inputs != nullptr) *inputs = in;
  return GameFolder::Locate(in);
}

void AttachParentConsole() {}

void ShowError(const std::string& title, const std::string& message) {
  // The texts are passed as arguments rather than as the format, so a percent sign in a path
  // prints as it is.
  orvo::notice::Printf("[quillrun] %s: %s\n", title.c_str(), message.c_str());
}

}  // namespace qr::startup
