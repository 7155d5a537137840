#include "engine/base/atomic_write.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "engine/platform/host.h"

namespace orvo::file {
namespace {

bool Stop(WriteStep step, int error_number, int32_t code, WriteFault* fault) {
  if (fault) *fault = WriteFault{step, error_number, code};
  return false;
}

bool EndsWithTemplate(const std::string& name) {
  return name.size() >= 6 && name.compare(name.size() - 6, 6, "XXXXXX") == 0;
}

// Makes the temporary and opens it for writing; -1 with errno on failure. A fixed name is made
// afresh: whatever stands there (a leftover of a crash, or a link or hard link someone planted to
// have another file overwritten) is removed first, and the name is created exclusively, so the
// bytes only ever go to a new file of our own.
int OpenTemporary(std::string* name, uint32_t mode) {
  if (EndsWithTemplate(*name)) {
    const int fd = ::mkstemp(name->data());
    // mkstemp makes the file 0600; ours take the mode asked for, as the folder's other files.
    if (fd >= 0) ::fchmod(fd, mode_t(mode));
    return fd;
  }
  ::unlink(name->c_str());
  return ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
}

bool WriteAllOf(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int64_t n = host::FdWrite(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

std::string TemporaryFor(const std::string& path, const ReplaceOptions& options) {
  static std::atomic<uint64_t> counter{0};
  // The default name is one no one can plant ahead of the write.
  std::string name = options.temporary.empty() ? path + ".tmp-XXXXXX" : options.temporary;
  if (options.unique && !EndsWithTemplate(name))
    name += "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return name;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteReplacing(const std::string& path, std::string_view bytes, WriteFault* fault,
                    const ReplaceOptions& options) {
  std::string temporary = TemporaryFor(path, options);
  const int fd = OpenTemporary(&temporary, options.mode);
  if (fd < 0) return Stop(WriteStep::kCreate, errno, 0, fault);
  // Closes and removes the temporary; the fault of the failed step.
  const auto abandon = [&](WriteStep step, int error_number, int32_t code, bool open) {
    if (open) host::FdClose(fd);
    std::remove(temporary.c_str());
    return Stop(step, error_number, code, fault);
  };
  if (!WriteAllOf(fd, bytes)) return abandon(WriteStep::kWrite, errno, 0, true);
  if (options.amend && !options.amend(fd)) return abandon(WriteStep::kWrite, errno, 0, true);
  if (options.hook)
    if (const int32_t code = options.hook(WriteStep::kSync))
      return abandon(WriteStep::kSync, 0, code, true);
  // The data must be on disk before the rename makes it the file at the path.
  if (host::FdSync(fd) != 0) return abandon(WriteStep::kSync, errno, 0, true);
  if (host::FdClose(fd) != 0) return abandon(WriteStep::kSync, errno, 0, false);
  if (options.hook)
    if (const int32_t code = options.hook(WriteStep::kRename))
      return abandon(WriteStep::kRename, 0, code, false);
  if (!options.replace) {
    // The link is the file at the path; the temporary's own name goes either way.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int link_errno = errno;
    std::remove(temporary.c_str());
    if (linked != 0) return Stop(WriteStep::kRename, link_errno, 0, fault);
  } else if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    return abandon(WriteStep::kRename, errno, 0, false);
  }
  if (host::DirectorySync(FolderOf(path)) != 0) return Stop(WriteStep::kFolderSync, errno, 0, fault);
  return true;
}

}  // namespace orvo::file
