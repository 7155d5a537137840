/*
 * Turns a scripted list into queued requests and hands them to the game one record at a time.
 * InstallFromSpec parses the whole text before it adds its hook; at a boundary the hook passes due
 * items through Ask to the back of the queue, and orve_system_next_test_request takes them from
 * the front. The queue and the finder are the shared state. Names are resolved only at the pull,
 * so the finder must be set by then or a request that names an instance is dropped.
 */
#include "hle/diag/test_requests.h"

#include <bit>
#include <cstdio>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/module/guest_memory.h"

namespace qr::test_requests {
namespace {

constexpr uint32_t kPlaying = 12;

struct Due {
  uint64_t boundary = 0;
  Request request;
};

std::deque<Asked>& Queue() {
  static std::deque<Asked> queue;
  return queue;
}

Finder& TheFinder() {
  static Finder finder;
  return finder;
}

// Resolves a name through the finder: the instance's address, or 0 with the line saying so.
uint32_t Resolve(const std::string& name) {
  // An unset finder counts as not found; calling an empty std::function would throw.
  const Finder& finder = TheFinder();
  const uint32_t address = finder ? finder(name) : 0;
  if (address == 0) {
    orvo::notice::Printf("[qr.test]   no loaded instance of %s: not done\n",
                         orvo::text::EscapeControls(name).c_str());
  }
  return address;
}

// Asks every pair that is due at `boundary`, in the order written, while the game is playing.
void AskDue(const std::vector<Due>& list, size_t* cursor, uint64_t boundary) {
  if (*cursor >= list.size()) return;
  uint32_t state = 0;
  // Outside play the cursor stays put, so due items wait: one written for 100 is asked at 130 if
  // play begins then, and is logged with 130.
  if (!harness::ReadGameState(&state, nullptr, nullptr) || state != kPlaying) return;
  // Stops at the first item not yet due. With boundaries 50 and then 10, the second is also asked
  // at 50, so the written order holds.
  while (*cursor < list.size() && list[*cursor].boundary <= boundary) {
    Ask(list[*cursor].request, boundary);
    *cursor += 1;
  }
}

}  // namespace

void Ask(const Request& request, uint64_t boundary) { Queue().push_back(Asked{request, boundary}); }

void SetFinder(Finder finder) { TheFinder() = std::move(finder); }

bool InstallFromSpec(std::string_view spec, std::string* error, Clock* clock) {
  std::vector<Due> list;
  while (true) {
    const size_t end = spec.find(';');
    const std::string_view item = spec.substr(0, end);
    if (item.find_first_not_of(" \t") != std::string_view::npos) {
      const size_t at = item.rfind('@');
      if (at == std::string_view::npos) {
        if (error) *error = "QR_TEST_ACTIONS: '" + std::string(item) + "' has no @BOUNDARY";
        return false;
      }
      Due due;
      if (!Parse(item.substr(0, at), &due.request, error)) return false;
      // The boundary is the number at the start of the text after the "@" (none reads as 0).
      std::string_view after = item.substr(at + 1);
      while (!after.empty() && (after[0] == ' ' || after[0] == '\t')) after.remove_prefix(1);
      for (const char c : after) {
        if (c < '0' || c > '9') break;
        const uint64_t digit = uint64_t(c - '0');
        // Clamps before the multiplication could wrap, and once at the maximum the value stays
        // there for further digits.
        due.boundary = due.boundary > (UINT64_MAX - digit) / 10 ? UINT64_MAX : due.boundary * 10 + digit;
      }
      list.push_back(std::move(due));
    }
    // The last item has no semicolon after it and is handled before this exit; a trailing
    // semicolon just adds a blank item.
    if (end == std::string_view::npos) break;
    spec.remove_prefix(end + 1);
  }
  orvo::notice::Printf("[qr.test] on: %zu test requests (QR_TEST_ACTIONS)\n", list.size());
  Clock& c = clock != nullptr ? *clock : Services::Get().clock();
  // Copies of the hook's lambda share one list and one cursor, so an item is asked once.
  auto shared = std::make_shared<std::vector<Due>>(std::move(list));
  auto cursor = std::make_shared<size_t>(0);
  c.AddBoundaryHook("test requests", [shared, cursor](uint64_t boundary) { AskDue(*shared, cursor.get(), boundary); });
  return true;
}

namespace testing {
void Reset() {
  Queue().clear();
  TheFinder() = nullptr;
}
}  // namespace testing

}  // namespace qr::test_requests

namespace qr {

uint32_t orve_system_next_test_request(uint32_t address) {
  using namespace test_requests;
  std::deque<Asked>& queue = Queue();
  while (!queue.empty()) {
    // Taken off the queue before its names are resolved, so a request gets one try. If its
    // instance is not loaded, the loop goes on to the next one within the same call.
    const Asked asked = std::move(queue.front());
    queue.pop_front();
    const Request& r = asked.request;
    orvo::notice::Printf("[qr.test] b %llu: %s\n", (unsigned long long)asked.boundary,
                         orvo::text::EscapeControls(Spec(r)).c_str());
    uint32_t instance = 0, source = 0;
    // An empty name skips the lookup and leaves 0 in the record, which stands for the player as
    // target or for no sender.
    if (!r.name.empty() && (instance = Resolve(r.name)) == 0) continue;
    if (!r.from.empty() && (source = Resolve(r.from)) == 0) continue;
    uint8_t* record = GuestRange(address, kRecordBytes);
    if (record == nullptr) return 0;
    const uint32_t words[8] = {uint32_t(r.kind), instance, source, r.n, uint32_t(r.value),
                               std::bit_cast<uint32_t>(r.x), std::bit_cast<uint32_t>(r.y),
                               std::bit_cast<uint32_t>(r.z)};
    for (int i = 0; i < 8; ++i) orvo::bytes::Store32(record + 4 * i, words[i]);
    if (source != 0) {
      orvo::notice::Printf("[qr.test]   instance 0x%08X from 0x%08X\n", instance, source);
    } else if (instance != 0) {
      orvo::notice::Printf("[qr.test]   instance 0x%08X\n", instance);
    }
    return 1;
  }
  return 0;
}

}  // namespace qr
