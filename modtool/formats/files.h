#pragma once
// The mod tool's thin layer over host files and folders. Paths are UTF-8 byte strings handed to the
// host unchanged. Nothing here prints or throws for an I/O fault: every operation answers a bool
// (FreeBytes answers 0) and the caller words the failure.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qr::modimport::io {

std::filesystem::path Path(std::string_view utf8);
std::string Utf8(const std::filesystem::path& path);

// b when a is empty; a + b when a ends in "/" or "\"; otherwise a + "/" + b.
std::string Join(std::string_view a, std::string_view b);

// A file handle with positioned transfers that move every byte or fail. It remembers where the
// stream stands, so sequential transfers issue no seek, and it seeks whenever the direction changes
// (a read may not follow a write on one stream without a seek).
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens a regular file for reading and measures the length once. Folders, FIFOs and devices are
  // refused without waiting.
  bool OpenRead(const std::string& path);
  // Opens an existing file for reading and writing.
  bool OpenReadWrite(const std::string& path);
  // Creates or truncates the file for reading and writing; size 0.
  bool Create(const std::string& path);
  // Closes the stream; false only when closing (flushing the last writes) failed. Closed either way.
  bool Close();
  bool Seek(uint64_t offset);
  // Exactly count bytes at the offset; fails before any I/O when the range passes the size.
  bool ReadAt(uint64_t offset, void* buffer, size_t count);
  // Exactly count bytes at the offset; the size grows to the end of the write.
  bool WriteAt(uint64_t offset, const void* data, size_t count);

  bool IsOpen() const { return stream != nullptr; }

  std::FILE* stream = nullptr;
  uint64_t size = 0;       // the length at opening, raised by writes that end beyond it
  int64_t position = -1;   // where the stream stands; -1 when unknown
  bool writing = false;    // the last transfer was a write

 private:
  bool Open(const std::string& path, const char* mode, bool measure);
  bool SeekTo(uint64_t offset);
};

// Reads a whole regular file of at most `limit` bytes (orvo::file::ReadWhole). On any failure (no
// such file, not a regular file, longer than the limit, a short read) `out` is left as it was.
bool ReadWhole(const std::string& path, uint64_t limit, std::string* out);

// Writes the bytes as the whole file, whole or not at all: they go to a temporary file beside the
// target, are flushed to storage and renamed over it, so a failure leaves the old file (or none)
// and no temporary behind.
bool WriteWhole(const std::string& path, std::string_view bytes);

bool IsDir(const std::string& path);   // a folder, following symbolic links
bool IsFile(const std::string& path);  // a regular file, following symbolic links
// Removes the path and everything under it (symbolic links themselves, never their targets); true
// when nothing stands there afterwards.
bool RemoveAll(const std::string& path);
bool Rename(const std::string& from, const std::string& to);
// Bytes available to an unprivileged user on the volume of the nearest existing folder on the path;
// 0 when it cannot be told.
uint64_t FreeBytes(const std::string& path);

// Names that operating systems leave in folders: the empty name, any name beginning with ".", and
// "thumbs.db" and "desktop.ini" in any ASCII letter case.
bool HostClutter(std::string_view name);

// Every regular file under the folder, recursively, as its relative path built from the names the
// walk met ("/" between them), sorted in ascending byte order. Clutter is left out and clutter
// folders are not entered. Symbolic links to folders are not entered; a symbolic link to a file is
// listed only when its target lies inside the folder. No path holds an empty, "." or ".." part.
// False (with an empty list) when the path is not a folder or the walk fails. `links_skipped`,
// when given, gets the relative path of every symbolic link not listed, sorted alike.
bool ListFiles(const std::string& folder, std::vector<std::string>* out,
               std::vector<std::string>* links_skipped = nullptr);

}  // namespace qr::modimport::io
