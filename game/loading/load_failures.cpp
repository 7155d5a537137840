#include "game/loading/load_failures.h"

#include "game/platform/say.h"

namespace {

// Owners whose load failed and that nobody has asked about yet; the oldest gives way. The owners
// of nested sections are seldom asked, so the room only bounds how many of those are kept.
constexpr u32 kKeptFailures = 16;
u32 g_failed[kKeptFailures];
u32 g_next = 0;

}  // namespace

void ReportLoadFailure(const void* owner, const char* file, const char* why) {
  SayLine().Text("[quillrun] loading: \"").Escaped(file, 160).Text("\": ").Text(why).Say();
  if (owner == nullptr) return;
  ForgetLoadFailure(owner);
  g_failed[g_next] = GuestAddress(owner);
  g_next = (g_next + 1) % kKeptFailures;
}

bool TakeLoadFailure(const void* owner) {
  const u32 address = GuestAddress(owner);
  bool found = false;
  for (u32& kept : g_failed) {
    if (address == 0 || kept != address) continue;
    kept = 0;
    found = true;
  }
  return found;
}

void ForgetLoadFailure(const void* owner) { static_cast<void>(TakeLoadFailure(owner)); }
