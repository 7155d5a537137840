/*
 * Reads a regular host file whole into a string or a byte vector, up to the caller's cap. Each
 * public reader opens a descriptor, by path through OpenRegular or part by part through OpenBelow,
 * and hands it to ReadOpened, which reads it with ReadFd and closes it. Failures travel as a
 * ReadFault and a reason text until Refuse joins them into one line; ReasonOf cuts that line apart
 * again, so both must keep the same head. Calls share no state.
 */
#include "engine/base/whole_file.h"

#include <cerrno>
#include <cstring>

#include "engine/base/failure.h"
#include "engine/platform/host.h"

namespace orvo::file {
namespace {

constexpr uint64_t kMiB = 1048576;
constexpr size_t kPiece = 65536;

// Says why in `fault` and in the reader's line.
bool Refuse(ReadFault what, const std::string& reason, const std::string& path, ReadFault* fault,
            std::string* error) {
  if (fault) *fault = what;
  return orvo::Fail(error, "cannot read " + path + ": " + reason);
}

// Reads the open descriptor into `bytes` (a std::string or a byte vector), bounded by the cap.
template <typename Bytes>
bool ReadFd(int fd, const std::string& path, uint64_t max_bytes, Bytes* bytes, ReadFault* fault,
            std::string* error) {
  const int64_t size = orvo::host::FdSize(fd);
  // The sign is tested first: a negative size cast to uint64_t would look enormous and be refused
  // as too large. Zero or less goes on to the loop, which finds the true length.
  if (size > 0 && uint64_t(size) > max_bytes)
    return Refuse(ReadFault::kTooLarge, "larger than " + CapText(max_bytes), path, fault, error);
  // The size is a hint only: the file may change while it is read, so read in pieces up to one
  // byte past the cap.
  if (size > 0) bytes->reserve(size_t(size));
  for (;;) {
    const size_t have = bytes->size();
    const uint64_t left = max_bytes - have;  // never below zero: the loop stops past the cap
    // With a cap of 100000 the first round asks for 65536 bytes. If they all come, 34464 are left
    // and the next round asks for 34465, so one byte too many shows up as size 100001. A file of
    // exactly 100000 ends with a one-byte request that gets 0.
    const size_t want = left >= kPiece ? kPiece : size_t(left) + 1;
    bytes->resize(have + want);
    const int64_t got = orvo::host::FdRead(fd, bytes->data() + have, want);
    if (got < 0 && errno == EINTR) {
      // Takes back the room added for this round, or the retry would count bytes that were never
      // read.
      bytes->resize(have);
      continue;
    }
    if (got < 0) {
      // Copied at once, before building the message can change errno.
      const int err = errno;
      return Refuse(ReadFault::kCannotRead, std::strerror(err), path, fault, error);
    }
    // A read may give less than asked for, so the unused tail is dropped. A short read is not the
    // end of the file; only a read of 0 is.
    bytes->resize(have + size_t(got));
    if (got == 0) return true;
    if (bytes->size() > max_bytes)
      return Refuse(ReadFault::kTooLarge, "larger than " + CapText(max_bytes), path, fault, error);
  }
}

// Reads the descriptor an opener gave (or reports the opener's fault) and closes it; `out` is
// written only on success.
template <typename Bytes>
bool ReadOpened(int fd, ReadFault opened, const std::string& reason, const std::string& path,
                uint64_t max_bytes, Bytes* out, std::string* error, ReadFault* fault) {
  if (fd < 0) return Refuse(opened, reason, path, fault, error);
  Bytes bytes;
  const bool ok = ReadFd(fd, path, max_bytes, &bytes, fault, error);
  // Closed before `ok` is looked at, so a refused read releases the descriptor too.
  orvo::host::FdClose(fd);
  if (!ok) return false;
  *out = std::move(bytes);
  if (fault) *fault = ReadFault::kNone;
  return true;
}

template <typename Bytes>
bool ReadWholeInto(const std::string& path, uint64_t max_bytes, Bytes* out, std::string* error,
                   ReadFault* fault, Links links = Links::kFollow) {
  std::string reason;
  ReadFault opened = ReadFault::kNone;
  const int fd = OpenRegular(path, &opened, &reason, links);
  return ReadOpened(fd, opened, reason, path, max_bytes, out, error, fault);
}

// The descriptor of `relative` below `folder`, each component opened from the one before with
// links refused; -1 with the fault and the system's text.
int OpenBelow(const std::string& folder, const std::string& relative, ReadFault* fault,
              std::string* reason) {
  using namespace orvo::host;
  // ELOOP is a refused link and ENOTDIR a middle part that is no folder; both read as missing.
  // `err` is passed in because an FdClose before the call may change errno.
  auto refuse = [&](int err) {
    *fault = err == ENOENT || err == ELOOP || err == ENOTDIR ? ReadFault::kMissing : ReadFault::kCannotOpen;
    *reason = std::strerror(err);
    return -1;
  };
  int at = FdOpen(folder, kFdRead | kFdDirectory);
  if (at < 0) return refuse(errno);
  size_t start = 0;
  for (;;) {
    // For "a/b.txt" the first round opens "a" as a folder and sets start to 2; the second finds no
    // slash and opens "b.txt" as the last part.
    const size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // An empty part comes from "", "/a", "a//b" or "a/". A ".." would climb out of the folder.
    if (part.empty() || part == "." || part == "..") {
      FdClose(at);
      return refuse(ENOENT);
    }
    const bool last = slash == std::string::npos;
    const unsigned flags = kFdRead | kFdNoFollow | (last ? kFdNoBlock : kFdDirectory);
    const int next = FdOpenAt(at, part.c_str(), flags);
    const int err = errno;
    // The parent is needed only to open `next`, so one descriptor at most is held from round to
    // round.
    FdClose(at);
    if (next < 0) return refuse(err);
    if (last) {
      // Asked of the open descriptor, not of the path, so the answer is about the very file that
      // will be read.
      if (!FdIsRegular(next)) {
        FdClose(next);
        *fault = ReadFault::kNotRegular;
        *reason = "not a regular file";
        return -1;
      }
      return next;
    }
    at = next;
    start = slash + 1;
  }
}

template <typename Bytes>
bool ReadWholeBelowInto(const std::string& folder, const std::string& relative, uint64_t max_bytes,
                        Bytes* out, std::string* error, ReadFault* fault) {
  std::string reason;
  // OpenBelow writes its fault without a null test, so it gets this local and not the caller's
  // pointer.
  ReadFault opened = ReadFault::kNone;
  const int fd = OpenBelow(folder, relative, &opened, &reason);
  return ReadOpened(fd, opened, reason, folder + "/" + relative, max_bytes, out, error, fault);
}

}  // namespace

std::string CapText(uint64_t bytes) {
  // 4194304 gives "4 MiB" and 1572864 gives "1572864 bytes". The first test keeps 0 from reading
  // as "0 MiB".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReasonOf(const std::string& error, const std::string& path) {
  const std::string head = "cannot read " + path + ": ";
  // A line with another head, or one about another path, comes back whole.
  return error.compare(0, head.size(), head) == 0 ? error.substr(head.size()) : error;
}

int OpenRegular(const std::string& path, ReadFault* fault, std::string* reason, Links links) {
  using namespace orvo::host;
  const unsigned flags = kFdRead | kFdNoBlock | (links == Links::kRefuse ? kFdNoFollow : 0u);
  const int fd = FdOpen(path, flags);
  if (fd < 0) {
    const int err = errno;
    // Only a refused link is renamed here. When links are followed, ELOOP is a chain the system
    // gave up on, and it is reported below as kCannotOpen.
    if (err == ELOOP && links == Links::kRefuse) {
      if (fault) *fault = ReadFault::kNotRegular;
      if (reason) *reason = "not a regular file";
      return -1;
    }
    if (fault) *fault = err == ENOENT ? ReadFault::kMissing : ReadFault::kCannotOpen;
    if (reason) *reason = std::strerror(err);
    return -1;
  }
  if (!orvo::host::FdIsRegular(fd)) {
    orvo::host::FdClose(fd);
    if (fault) *fault = ReadFault::kNotRegular;
    if (reason) *reason = "not a regular file";
    return -1;
  }
  if (fault) *fault = ReadFault::kNone;
  return fd;
}

bool ReadWhole(const std::string& path, uint64_t max_bytes, std::string* out, std::string* error,
               ReadFault* fault) {
  return ReadWholeInto(path, max_bytes, out, error, fault);
}

bool ReadWhole(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>* out,
               std::string* error, ReadFault* fault) {
  return ReadWholeInto(path, max_bytes, out, error, fault);
}

bool ReadWholeNoLink(const std::string& path, uint64_t max_bytes, std::string* out,
                     std::string* error, ReadFault* fault) {
  return ReadWholeInto(path, max_bytes, out, error, fault, Links::kRefuse);
}

bool ReadWholeNoLink(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>* out,
                     std::string* error, ReadFault* fault) {
  return ReadWholeInto(path, max_bytes, out, error, fault, Links::kRefuse);
}


bool ReadWholeBelow(const std::string& folder, const std::string& relative, uint64_t max_bytes,
                    std::string* out, std::string* error, ReadFault* fault) {
  return ReadWholeBelowInto(folder, relative, max_bytes, out, error, fault);
}

bool ReadWholeBelow(const std::string& folder, const std::string& relative, uint64_t max_bytes,
                    std::vector<uint8_t>* out, std::string* error, ReadFault* fault) {
  return ReadWholeBelowInto(folder, relative, max_bytes, out, error, fault);
}

}  // namespace orvo::file
