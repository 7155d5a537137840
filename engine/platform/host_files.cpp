// Descriptors, C streams, directories and text comparison.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/ascii_case.h"
#include "engine/platform/host.h"

namespace orvo::host {

namespace {

// Wraps POSIX file calls so that failures come back as plain results, with errno left for the
// caller to read. Both open functions translate the portable flag bits here before calling the
// system. The folder functions build on one another: creating a path relies on the single-folder
// maker, and that maker, like the listing, relies on the folder test. No state is kept between
// calls.
int OpenMode(unsigned flags) {
  int mode;
  const bool read = flags & kFdRead, write = flags & kFdWrite;
  // The access modes are distinct values rather than combinable bits: O_RDONLY | O_WRONLY does not
  // give O_RDWR, so the pair is chosen as a case. With neither flag set the result is read-only.
  if (read && write) mode = O_RDWR;
  else if (write) mode = O_WRONLY;
  else mode = O_RDONLY;
  if (flags & kFdCreate) mode |= O_CREAT;
  if (flags & kFdTruncate) mode |= O_TRUNC;
  if (flags & kFdAppend) mode |= O_APPEND;
  if (flags & kFdNoBlock) mode |= O_NONBLOCK;
  if (flags & kFdNoFollow) mode |= O_NOFOLLOW;
  if (flags & kFdDirectory) mode |= O_DIRECTORY;
  // Close-on-exec keeps these descriptors from leaking into a program that replaces this process.
  return mode | O_CLOEXEC;
}

}  // namespace

int FdOpen(const char* path, unsigned flags) {
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  return ::open(path, OpenMode(flags), 0644);
}

int FdOpenAt(int folder_fd, const char* name, unsigned flags) {
  if (name == nullptr) {
    errno = EFAULT;
    return -1;
  }
  return ::openat(folder_fd, name, OpenMode(flags), 0644);
}

int64_t FdRead(int fd, void* buffer, size_t length) { return ::read(fd, buffer, length); }

int64_t FdWrite(int fd, const void* buffer, size_t length) { return ::write(fd, buffer, length); }

int64_t FdPread(int fd, void* buffer, size_t length, uint64_t offset) {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (offset > uint64_t(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  return ::pread(fd, buffer, length, off_t(offset));
}

int FdSync(int fd) { return ::fsync(fd); }

int64_t FdSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool FdIsRegular(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int FdClose(int fd) { return ::close(fd); }

int FdOfStream(FILE* stream) { return stream ? ::fileno(stream) : -1; }

int FileSeek64(FILE* stream, int64_t offset, int whence) {
  return ::fseeko(stream, off_t(offset), whence);
}

int64_t FileTell64(FILE* stream) { return int64_t(::ftello(stream)); }

bool IsDirectory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  if (::mkdir(path, 0755) == 0) return true;
  // EEXIST also covers a plain file of that name, hence the second look. It also lets two racing
  // creators both succeed.
  return errno == EEXIST && IsDirectory(path);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  // Starting at 1 keeps the prefix of an absolute path from being empty: "/a/b" tries "/a", then
  // "/a/b".
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (!IsDirectory(part) && !MakeDirectory(part)) return false;
    }
  }
  return IsDirectory(path);
}

bool ListDirectory(const char* path, std::vector<DirectoryEntry>* entries) {
  if (entries) entries->clear();
  if (path == nullptr || *path == '\0') return false;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return false;
  std::string prefix = path;
  if (prefix.back() != '/') prefix += '/';
  while (struct dirent* d = ::readdir(dir)) {
    const char* name = d->d_name;
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (entries == nullptr) continue;
    DirectoryEntry entry;
    entry.name = name;
    const std::string full = prefix + name;
    // This test follows links while lstat below does not, so a link to a folder sets both flags
    // and a dangling link sets is_link alone.
    entry.is_directory = IsDirectory(full.c_str());
    struct stat st;
    entry.is_link = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    entries->push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

int DirectorySync(const char* path) {
  int fd = path ? ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (fd < 0) return -1;
  int rc = ::fsync(fd);
  // close may change errno, so the sync's value is kept across it.
  int saved = errno;
  ::close(fd);
  errno = saved;
  return rc;
}

int StrNCaseCmp(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // Going through unsigned char orders bytes from 0x80 up after ASCII, even where char is
    // signed.
    const int ca = static_cast<unsigned char>(ascii::Lower(a[i]));
    const int cb = static_cast<unsigned char>(ascii::Lower(b[i]));
    if (ca != cb) return ca - cb;
    // Equal bytes that are zero end both strings; StrCaseCmp depends on this stop, as its length
    // is SIZE_MAX.
    if (ca == 0) return 0;
  }
  return 0;
}

int StrCaseCmp(const char* a, const char* b) { return StrNCaseCmp(a, b, SIZE_MAX); }

}  // namespace orvo::host
