#include "game/loading/load_failures.h"

#include "game/platform/say.h"

namespace {

// Owners whose load failed and that nobody has asked about yet; the oldest gives way. The owners
// of nested sections are seldom asked, so the room only bounds how many of those are kept.
struct Failed {
  u32 owner;  // guest address, 0 for a free place
  LoadFailure how;
};
constexpr u32 kKeptFailures = 16;
Failed g_failed[kKeptFailures];
u32 g_next = 0;

}  // namespace

void ReportLoadFailure(const void* owner, const char* file, const char* why, LoadFailure how) {
  SayLine().Text("[quillrun] loading: \"").Escaped(file, 160).Text("\": ").Text(why).Say();
  KeepLoadFailure(owner, how);
}

void KeepLoadFailure(const void* owner, LoadFailure how) {
  if (owner == nullptr || how == LoadFailure::kNone) return;
  ForgetLoadFailure(owner);
  g_failed[g_next] = Failed{GuestAddress(owner), how};
  g_next = (g_next + 1) % kKeptFailures;
}

LoadFailure TakeLoadFailure(const void* owner) {
  const u32 address = GuestAddress(owner);
  LoadFailure found = LoadFailure::kNone;
  for (Failed& kept : g_failed) {
    if (address == 0 || kept.owner != address) continue;
    found = kept.how;
    kept = Failed{0, LoadFailure::kNone};
  }
  return found;
}

void ForgetLoadFailure(const void* owner) { static_cast<void>(TakeLoadFailure(owner)); }
