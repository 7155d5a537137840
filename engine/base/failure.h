// The failure convention of every layer that can fail for a reason: a `bool` answer plus one line
// in `std::string* error` (which may be null) naming the thing and the fault. A failing path reads
// `return Fail(error, path + ": malformed root directory record");`.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvo {

// Stores `line` in `*error` when the caller asked for a reason, and answers false.
inline bool Fail(std::string* error, std::string line) {
  if (error != nullptr) *error = std::move(line);
  return false;
}

// The same for a layer that names itself first: "<who>: <line>" (a savestate section's reader,
// "qr::stream: payload truncated").
inline bool Fail(std::string* error, std::string_view who, std::string_view line) {
  if (error != nullptr) *error = std::string(who) + ": " + std::string(line);
  return false;
}

}  // namespace orvo
