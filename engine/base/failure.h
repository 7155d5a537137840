// The failure convention of every layer that can fail for a reason: a `bool` answer plus one line
// in `std::string* error` (which may be null) naming the thing and the fault. A failing path reads
// `return Fail(error, path + ": malformed root directory record");`.
#pragma once

#include <string>
#include <utility>

namespace orvo {

// Stores `line` in `*error` when the caller asked for a reason, and answers false.
inline bool Fail(std::string* error, std::string line) {
  if (error != nullptr) *error = std::move(line);
  return false;
}

}  // namespace orvo
