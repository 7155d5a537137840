// Test requests: a scripted run acts on the game at chosen boundaries (moves the player or an
// object, sends an object a message, sets a progress counter, an instance counter or hit points).
// QR_TEST_ACTIONS lists them as "REQUEST@BOUNDARY;..."; the boundary hook "test requests" asks each
// one once it is due and the game is Playing (state 12), and asked requests wait, first in first
// out, until the game's flow controller pulls them one at a time through the import
// orve_system_next_test_request, which resolves the instance names and writes a 32-byte record.
// The autopilot asks requests of its plan steps into the same queue.
//
// QR_TEST_ACTIONS and plan lines are outside input: every number is read whole and within its
// range, a bad item stops the install with its text, and a failed install installs nothing. The
// record is written only when all of its 32 bytes lie inside guest memory.
//
// Game thread only (start-up, the hook, the import). No lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qr {
class Clock;
}

namespace qr::test_requests {

enum Kind : int32_t {
  kNone = 0,
  kTeleport = 1,
  kMessage = 2,
  kCounter = 3,
  kInstanceCounter = 4,
  kHitPoints = 5,
};

struct Request {
  int32_t kind = kNone;
  std::string name;  // the target instance; empty: the player
  std::string from;  // the sender (messages); empty: none
  uint32_t n = 0;    // the counter number
  int32_t value = 0;  // the message id, the counter value or the hit points
  float x = 0, y = 0, z = 0;  // the teleport position
};

// A request and the boundary at which it was asked.
struct Asked {
  Request request;
  uint64_t boundary = 0;
};

// The guest record the game reads (little-endian): kind, instance, source, n, value, x, y, z.
inline constexpr uint32_t kRecordBytes = 32;

// Reads one request ("teleport X Y Z [NAME]", "message NAME ID [FROM]", "counter N V [NAME]",
// "hitpoints N [NAME]"). On success every field of `out` is filled; on failure `out` is untouched
// and `error` (may be null) gets the fault, ": '", the text and "'".
[[nodiscard]] bool Parse(std::string_view text, Request* out, std::string* error);
// The request as a log text ("teleport 1.0000 2.0000 3.0000 crate", ...), at most 255 characters.
std::string Spec(const Request& request);

// Puts a copy of the request, asked at `boundary`, at the back of the queue.
void Ask(const Request& request, uint64_t boundary);

// The instance finder: the guest address of a loaded instance of that name, 0 when none.
using Finder = std::function<uint32_t(const std::string& name)>;
void SetFinder(Finder finder);

// Reads QR_TEST_ACTIONS text: every item "REQUEST@BOUNDARY" (split at its last "@"), blank items
// skipped. On success logs the count and adds the hook "test requests" to `clock` (the services'
// clock when null) with the list; on failure `error` (may be null) gets the fault and nothing is
// installed.
[[nodiscard]] bool InstallFromSpec(std::string_view spec, std::string* error, Clock* clock = nullptr);

namespace testing {
// Empties the queue and forgets the finder.
void Reset();
}  // namespace testing

}  // namespace qr::test_requests

namespace qr {
// The import: takes queued requests until one resolves and writes it as the record at `address`:
// 1, or 0 when the queue ran empty or the record does not fit in guest memory (that request is
// dropped).
uint32_t orve_system_next_test_request(uint32_t address);
}  // namespace qr
