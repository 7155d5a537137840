// The install's savestate key and the authentication code of state files.
//
// The key is 32 random bytes in the file "savestate.key" of the data folder, made by the first save
// that finds none (mode 0600, linked into place so it never replaces a key another process made)
// and never made by a load. Every state file carries the section "QRMC": the HMAC-SHA-256 under the
// key of the file's 32-byte header and, in file order, the 24-byte header and payload of every
// other section. A state this install did not write, or one changed after, is refused before any
// of it is used. The key is never logged or written anywhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qr::savestate_runner {

using StateKey = std::array<uint8_t, 32>;
using StateCode = std::array<uint8_t, 32>;

inline constexpr char kKeyFileName[] = "savestate.key";

// The key file's path in `folder` ("" when there is no folder).
std::string KeyPath(const std::string& folder);

// Reads the key of `folder`; with `create`, a missing key file is made first. False with one line
// naming the key file and the cause; the key file is never changed.
bool ReadKey(const std::string& folder, bool create, StateKey* key, std::string* error);

// The code of a state file's bytes (its QRMC section's header and payload left out). False when the
// bytes do not hold a whole header and whole sections.
bool ComputeCode(const StateKey& key, const uint8_t* bytes, size_t length, StateCode* code);

// Writes the state image `bytes` (its QRMC section of 32 zero bytes) to `path` as
// orvo::savestate::WriteStateBytes does, with its code under `key` put in place: the code is
// computed on a second thread while the image is written, then its section and the file's CRC are
// written again before the sync. False with one line in `error`; the file at `path` is then the
// old one.
bool WriteCodedState(const std::string& path, const StateKey& key, std::vector<uint8_t>* bytes,
                     std::string* error);

// True when the file holds exactly one QRMC section of 32 bytes equal to the code of its bytes.
bool CodeMatches(const StateKey& key, const uint8_t* bytes, size_t length);

}  // namespace qr::savestate_runner
