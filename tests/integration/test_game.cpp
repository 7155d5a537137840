// quillrun-testgame: quillrun's start-up and run loop with a host function as the game fiber's
// entry, chosen by QR_TEST_ENTRY, so the integration tests can drive every way a run ends.
//   return      the entry returns at once
//   exit        the game's exit request with status 3
//   boundaries  the game's clock started, then frame boundaries forever
//   hang        the game's clock started, then no frame boundary ever
//   (unset)     the module's own entry
#include <cstdlib>
#include <cstring>

#include "hle/app/services.h"
#include "hle/app/startup.h"
#include "hle/clock/clock.h"
#include "hle/system/system_calls.h"

namespace {

void ReturnEntry(GameModule*, uint32_t) {}

void ExitEntry(GameModule*, uint32_t) { qr::system::Exit(3); }

void BoundariesEntry(GameModule*, uint32_t) {
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  for (;;) clock.Boundary();
}

void HangEntry(GameModule*, uint32_t) {
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  for (;;) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  qr::startup::Hooks hooks;
  const char* which = std::getenv("QR_TEST_ENTRY");
  if (which != nullptr) {
    if (std::strcmp(which, "return") == 0) hooks.entry = ReturnEntry;
    if (std::strcmp(which, "exit") == 0) hooks.entry = ExitEntry;
    if (std::strcmp(which, "boundaries") == 0) hooks.entry = BoundariesEntry;
    if (std::strcmp(which, "hang") == 0) hooks.entry = HangEntry;
  }
  return qr::startup::Run(argc, argv, hooks);
}
