// The one reader of whole host files. Files named on the command line, in settings or by a mod
// are outside input: a path may name a folder, a FIFO, a device or a file far larger than its
// kind ever is. The reader refuses anything but a regular file without waiting on it (a FIFO
// opened for reading would block until a writer came), and refuses a file larger than the cap its
// caller passes before allocating for it; a file that grows while it is read is cut off at the
// cap plus one byte and refused too. Thread-safe; nothing is printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::file {

enum class ReadFault {
  kNone,
  kMissing,     // no such path
  kCannotOpen,  // it exists but cannot be opened (permissions, ...)
  kNotRegular,  // a folder, FIFO, socket or device
  kTooLarge,    // larger than the caller's cap
  kCannotRead,  // a read failed
};

enum class Links { kFollow, kRefuse };

// Opens a regular file read-only, never waiting on a FIFO or device. The descriptor, or -1 with
// `fault` and `reason` (both may be null) set: the system's text, or "not a regular file". With
// Links::kRefuse a symbolic link as the last component is refused as "not a regular file" (for
// files an outside folder holds, which are read in place).
[[nodiscard]] int OpenRegular(const std::string& path, ReadFault* fault, std::string* reason,
                              Links links = Links::kFollow);

// Reads the whole regular file at `path`, of at most `max_bytes`. On failure `out` is untouched,
// `fault` (may be null) says why and `error` (may be null) gets one line:
// "cannot read <path>: <the system's text | not a regular file | larger than <cap>>".
[[nodiscard]] bool ReadWhole(const std::string& path, uint64_t max_bytes, std::string* out,
                             std::string* error = nullptr, ReadFault* fault = nullptr);
[[nodiscard]] bool ReadWhole(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>* out,
                             std::string* error = nullptr, ReadFault* fault = nullptr);

// As ReadWhole, with a symbolic link as the last component refused as "not a regular file".
[[nodiscard]] bool ReadWholeNoLink(const std::string& path, uint64_t max_bytes, std::string* out,
                                   std::string* error = nullptr, ReadFault* fault = nullptr);
[[nodiscard]] bool ReadWholeNoLink(const std::string& path, uint64_t max_bytes,
                                   std::vector<uint8_t>* out, std::string* error = nullptr,
                                   ReadFault* fault = nullptr);

// Reads the regular file `relative` below the folder `folder`, opening the folder and then each
// component of `relative` ("/"-separated, no empty, "." or ".." part) in turn without following
// a symbolic link, so a file of an outside folder (a mod's) is never reached through a link of
// that folder, wherever the link points. A link, a missing component, a FIFO or device reads as
// kMissing or kNotRegular. Otherwise as ReadWhole, with the path folder + "/" + relative in
// `error`.
[[nodiscard]] bool ReadWholeBelow(const std::string& folder, const std::string& relative,
                                  uint64_t max_bytes, std::string* out,
                                  std::string* error = nullptr, ReadFault* fault = nullptr);
[[nodiscard]] bool ReadWholeBelow(const std::string& folder, const std::string& relative,
                                  uint64_t max_bytes, std::vector<uint8_t>* out,
                                  std::string* error = nullptr, ReadFault* fault = nullptr);

// The why of a reader's line about `path`: "not a regular file", "larger than 4 MiB" or the
// system's text (for callers whose messages have their own form).
std::string ReasonOf(const std::string& error, const std::string& path);

// "4 MiB" for whole mebibytes, else the count and " bytes".
std::string CapText(uint64_t bytes);

}  // namespace orvo::file
