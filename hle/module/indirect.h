// Indirect calls whose caller's type differs from the element's (adapted through EABI registers),
// the EABI trampolines, the host's call of a game callback, and the adapted-call statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr {

// One adapted call site: the pair (caller type, table index), with its count.
struct AdaptSite {
  uint32_t caller_type = 0;
  uint32_t index = 0;
  uint64_t count = 0;
};

struct AdaptedCallTotals {
  uint64_t calls = 0;
  uint32_t sites = 0;
};

// Totals since the start of the process (game thread only).
AdaptedCallTotals AdaptedCalls();
// The sites in the order first seen.
const std::vector<AdaptSite>& AdaptSites();
// Empties the statistics (test runners that run many modules in one process).
void ResetAdaptedCallsForTesting();
// The start-up's exit line of the totals.
std::string AdaptedCallsLine();

// The name of a function type: "(null)" for no type, "(unknown type)" for an id never registered.
std::string TypeName(uint32_t type);

// The retail address of table index `index` from the module's retail function list (0 when the
// index is not a ported retail function or no module is instantiated).
uint32_t RetailAddressOfIndex(uint32_t index);

}  // namespace qr

extern "C" {
// Runs game callback `index` of type "() -> nil" for a host service; false (with a line, unless no
// module is instantiated) when the index or its type is wrong. Never traps for those.
bool qr_call_void_callback(uint32_t index);
}
