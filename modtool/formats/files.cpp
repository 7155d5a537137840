/*
 * Wraps host files and folders so that faults come back as return values. Open fills in a File;
 * ReadAt and WriteAt then go through SeekTo, which skips the seek when the remembered position
 * already matches. A failed transfer or a change of direction sets that position to -1, so the
 * next one seeks again. ListFiles makes the folder's path canonical, lets Walk collect names
 * recursively, and sorts the result.
 */
#include "modtool/formats/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "engine/base/atomic_write.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace qr::modimport::io {
namespace fs = std::filesystem;

namespace {

// The first offset a signed 64-bit seek cannot express: one more than the largest int64_t.
constexpr uint64_t kMaxOffset = uint64_t(1) << 63;

bool SeekStream(std::FILE* f, int64_t offset, int origin) {
  return orvo::host::FileSeek64(f, offset, origin) == 0;
}

int64_t TellStream(std::FILE* f) { return orvo::host::FileTell64(f); }

}  // namespace

fs::path Path(std::string_view utf8) { return fs::path(std::string(utf8)); }

std::string Utf8(const fs::path& path) { return path.string(); }

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  std::string out(a);
  if (a.back() != '/' && a.back() != '\\') out += '/';
  out.append(b.data(), b.size());
  return out;
}

// ---- File ----

File::~File() { Close(); }

File::File(File&& other) noexcept
    : stream(other.stream), size(other.size), position(other.position), writing(other.writing) {
  // The source must forget the stream, or its destructor would close the one now owned here.
  other.stream = nullptr;
  other.size = 0;
  other.position = -1;
  other.writing = false;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    stream = other.stream;
    size = other.size;
    position = other.position;
    writing = other.writing;
    other.stream = nullptr;
    other.size = 0;
    other.position = -1;
    other.writing = false;
  }
  return *this;
}

bool File::Open(const std::string& path, const char* mode, bool measure) {
  Close();
  std::FILE* f = nullptr;
  if (std::string_view(mode) == "rb") {
    // Opened as the whole-file reader opens: a FIFO, device or folder named as an input is
    // refused at once instead of waiting for a writer.
    const int fd = orvo::file::OpenRegular(path, nullptr, nullptr);
    if (fd < 0) return false;
    f = ::fdopen(fd, mode);
    if (!f) {
      orvo::host::FdClose(fd);
      return false;
    }
  } else {
    f = std::fopen(path.c_str(), mode);
  }
  if (!f) return false;
  struct stat st;
  // A folder opens for reading on some hosts and then fails every read; refuse it at once.
  if (::fstat(orvo::host::FdOfStream(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  uint64_t length = 0;
  if (measure) {
    if (!SeekStream(f, 0, SEEK_END)) {
      std::fclose(f);
      return false;
    }
    const int64_t end = TellStream(f);
    if (end < 0) {
      std::fclose(f);
      return false;
    }
    length = uint64_t(end);
  }
  stream = f;
  size = length;
  // Measuring left the stream at its end, so it stands at length; without measuring, length is 0
  // and the file was just truncated.
  position = int64_t(length);
  writing = false;
  return true;
}

bool File::OpenRead(const std::string& path) { return Open(path, "rb", true); }

bool File::OpenReadWrite(const std::string& path) { return Open(path, "r+b", true); }

bool File::Create(const std::string& path) { return Open(path, "w+b", false); }

bool File::Close() {
  bool ok = true;
  if (stream) ok = std::fclose(stream) == 0;
  stream = nullptr;
  size = 0;
  position = -1;
  writing = false;
  return ok;
}

bool File::SeekTo(uint64_t offset) {
  // Sequential transfers stop here: after 100 bytes read at 0 the position is 100, and a read at
  // 100 goes on without a seek.
  if (position >= 0 && uint64_t(position) == offset) return true;
  if (offset >= kMaxOffset || !SeekStream(stream, int64_t(offset), SEEK_SET)) {
    position = -1;
    return false;
  }
  position = int64_t(offset);
  return true;
}

bool File::Seek(uint64_t offset) {
  if (!stream) return false;
  return SeekTo(offset);
}

bool File::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (!stream) return false;
  // Comparing with size - offset avoids an overflow in offset + count. With size 100, offset 90
  // and count 20, 20 > 10 refuses the read; count 0 at offset 100 passes.
  if (offset > size || uint64_t(count) > size - offset) return false;
  if (writing) {
    writing = false;
    // C requires a positioning call between output and input on one stream. -1 matches no offset,
    // so SeekTo issues one even when the read starts where the write ended.
    position = -1;
  }
  if (!SeekTo(offset)) return false;
  const size_t got = count ? std::fread(buffer, 1, count, stream) : 0;
  if (got != count) {
    position = -1;
    return false;
  }
  position = int64_t(offset + count);
  return true;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t count) {
  if (!stream) return false;
  // The same rule from reading to writing; the first write after opening seeks too.
  if (!writing) {
    writing = true;
    position = -1;
  }
  // Keeps the end of the write below 2^63, so it fits the signed position and offset + count
  // cannot wrap.
  if (offset >= kMaxOffset || uint64_t(count) >= kMaxOffset - offset) {
    position = -1;
    return false;
  }
  if (!SeekTo(offset)) return false;
  const size_t put = count ? std::fwrite(data, 1, count, stream) : 0;
  if (put != count) {
    position = -1;
    return false;
  }
  position = int64_t(offset + count);
  // In a file of 100 bytes, 10 bytes written at 20 keep the size at 100, while 10 written at 95
  // make it 105.
  size = std::max(size, offset + count);
  return true;
}

// ---- whole files ----

bool ReadWhole(const std::string& path, uint64_t limit, std::string* out) {
  return orvo::file::ReadWhole(path, limit, out);
}

bool WriteWhole(const std::string& path, std::string_view bytes) {
  orvo::file::WriteFault fault;
  orvo::file::ReplaceOptions options;
  options.unique = true;
  // A failed folder sync leaves the file in place: the write stands.
  return orvo::file::WriteReplacing(path, bytes, &fault, options) ||
         fault.step == orvo::file::WriteStep::kFolderSync;
}

// ---- folders ----

bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(Path(path), ec);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(Path(path), ec);
}

bool RemoveAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(Path(path), ec);
  std::error_code state;
  const fs::file_status st = fs::symlink_status(Path(path), state);
  return state || st.type() == fs::file_type::not_found;
}

bool Rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(Path(from), Path(to), ec);
  return !ec;
}

uint64_t FreeBytes(const std::string& path) {
  fs::path p = Path(path);
  // Climbs to the nearest existing ancestor, since the path may not be created yet: a missing
  // relative "out/new" leads to "out", then to an empty parent, which becomes "." below. A root is
  // its own parent, which ends the climb.
  for (;;) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (!ec && fs::exists(st)) break;
    const fs::path parent = p.parent_path();
    if (parent == p || parent.empty()) {
      p = parent;
      break;
    }
    p = parent;
  }
  if (p.empty()) p = ".";
  std::error_code ec;
  const fs::space_info info = fs::space(p, ec);
  if (ec) return 0;
  return uint64_t(info.available);
}

bool HostClutter(std::string_view name) {
  if (name.empty() || name[0] == '.') return true;
  std::string lower(name);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return lower == "thumbs.db" || lower == "desktop.ini";
}

namespace {

// Whether `inner` (canonical) lies inside the folder `root` (canonical).
bool Inside(const fs::path& root, const fs::path& inner) {
  // Compares whole components rather than text, so "/mods/ab" does not count as inside "/mods/a".
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

// A listed path never holds an empty, "." or ".." part (a file name may hold a backslash, which
// the listing turns into "/").
bool CleanRelative(const std::string& rel) {
  size_t start = 0;
  for (;;) {
    const size_t slash = rel.find('/', start);
    const std::string_view part(rel.data() + start,
                                (slash == std::string::npos ? rel.size() : slash) - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Recurses with the same root, so links at any depth are judged against the listed folder. prefix
// is the relative path of dir, empty only at the top. After a false return out may hold a partial
// list, which ListFiles clears.
bool Walk(const fs::path& root, const fs::path& dir, const std::string& prefix,
          std::vector<std::string>* out, std::vector<std::string>* skipped) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // An unreadable folder below the listed one is skipped; the listed folder itself must open.
  if (ec) return !prefix.empty() && ec == std::errc::permission_denied;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (HostClutter(name)) continue;
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    std::error_code sec;
    // Does not follow links, so a link to a folder is seen as a link and not entered; link cycles
    // therefore cannot trap the walk.
    const fs::file_status own = entry.symlink_status(sec);
    if (sec) return false;
    if (fs::is_symlink(own)) {
      // Links to folders are not entered; a link to a file counts only when it stays inside.
      std::error_code cec, tec;
      const fs::path target = fs::canonical(entry.path(), cec);
      // Dangling or unreadable, to a folder or another kind of file, or leading outside.
      if (cec || !fs::is_regular_file(fs::status(target, tec)) || tec || !Inside(root, target)) {
        if (skipped != nullptr) skipped->push_back(std::move(rel));
        continue;
      }
    } else if (fs::is_directory(own)) {
      if (!Walk(root, entry.path(), rel, out, skipped)) return false;
      continue;
    } else if (!fs::is_regular_file(own)) {
      continue;
    }
    // Where a name may hold a backslash, a file called "..\x" becomes "../x" here, so the check
    // must come after the replacement. Such a file is dropped without an entry in skipped.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (CleanRelative(rel)) out->push_back(std::move(rel));
  }
  // A failing increment turns the iterator into the end iterator, which leaves the loop with ec
  // set; that failure is caught here.
  return !ec;
}

}  // namespace

bool ListFiles(const std::string& folder, std::vector<std::string>* out,
               std::vector<std::string>* links_skipped) {
  out->clear();
  std::vector<std::string> skipped;
  if (links_skipped != nullptr) links_skipped->clear();
  if (!IsDir(folder)) return false;
  std::error_code ec;
  // Link targets are compared with this path in canonical form, so the root must be canonical too,
  // even when the given folder is itself a link.
  const fs::path root = fs::canonical(Path(folder), ec);
  if (ec) return false;
  if (!Walk(root, root, std::string(), out, &skipped)) {
    out->clear();
    return false;
  }
  std::sort(out->begin(), out->end());
  std::sort(skipped.begin(), skipped.end());
  if (links_skipped != nullptr) *links_skipped = std::move(skipped);
  return true;
}

}  // namespace qr::modimport::io
