// quillrun-testgame: quillrun's start-up and run loop with a host function as the game fiber's
// entry, chosen by QR_TEST_ENTRY, so the integration tests can drive every way a run ends.
//   return      the entry returns at once
//   exit        the game's exit request with status 3
//   boundaries  the game's clock started, then frame boundaries forever
//   services    the console's services started (the audio service among them), then boundaries
//   hang        the game's clock started, then no frame boundary ever
//   states      frame boundaries with the game state changing: Title (from LoadingTitle) at the
//               first two, then Playing (from Title, next Paused) from the third on
//   aslr        exits with 20 when the process runs without address-space randomisation, else 21
//   rounding    exits with 30 when the game thread rounds toward zero, else 31
//   kernel      exits with 40 when start-up left the guest kernel model unbound and idle, else 41
//   pads        the console's services started and pad 0 opened, then frame boundaries forever,
//               printing "[test] pad 0 buttons XXXX at boundary N" whenever its buttons change
//   close       as pads, with a window close requested before the first boundary
//   counter     frame boundaries forever; after each one a count on the fiber's stack and one in
//               guest memory go up and "[test] step S memory M after boundary B" is printed
//   (unset)     the module's own entry
#include <sys/personality.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/ee/kernel/event_queue.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/run_token.h"
#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/startup.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/module/guest_memory.h"
#include "hle/module/module_abi.h"
#include "hle/pads/pads_imports.h"
#include "hle/system/system_calls.h"

namespace {

void ReturnEntry(GameModule*, uint32_t) {}

void ExitEntry(GameModule*, uint32_t) { qr::system::Exit(3); }

void AslrEntry(GameModule*, uint32_t) {
  const int persona = ::personality(0xffffffff);
  qr::RequestExit(persona != -1 && (persona & ADDR_NO_RANDOMIZE) ? 20 : 21);
}

void RoundingEntry(GameModule*, uint32_t) { qr::RequestExit(std::fegetround() == FE_TOWARDZERO ? 30 : 31); }

// Start-up must neither bind the kernel model's memory nor enter its run token.
void KernelEntry(GameModule*, uint32_t) {
  orvo::ee::EeRunToken& token = orvo::ee::EeRunToken::Instance();
  const bool idle = !orvo::ee::RecompAbi::HasMemory() && token.OwnerForTest() == -1 &&
                    !token.AnyReadyBesides(-1) && orvo::ee::EeEventQueue::Instance().Size() == 0;
  qr::RequestExit(idle ? 40 : 41);
}

void BoundariesEntry(GameModule*, uint32_t) {
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  for (;;) clock.Boundary();
}

void ServicesEntry(GameModule*, uint32_t) {
  qr::system::StartServices();
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  for (;;) clock.Boundary();
}

void StatesEntry(GameModule*, uint32_t) {
  constexpr uint32_t kContext = 0x500000;
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  orvo::bytes::Store32(qr::GuestRange(qr::guest::kGameContext, 4), kContext);
  for (uint64_t b = 0;; ++b) {
    const uint64_t word = b < 2 ? uint64_t(7) << 44 | uint64_t(6) << 38 | uint64_t(7) << 50
                                : uint64_t(12) << 44 | uint64_t(7) << 38 | uint64_t(15) << 50;
    orvo::bytes::Store64(qr::GuestRange(kContext + 8, 8), word);
    clock.Boundary();
  }
}

void HangEntry(GameModule*, uint32_t) {
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  for (;;) {
  }
}

constexpr uint32_t kPadBuffer = 0x1000000;
constexpr uint32_t kPadReport = 0x1000100;

void PadsEntry(GameModule*, uint32_t) {
  qr::system::StartServices();
  qr::orve_pads_open(0, 0, kPadBuffer);
  qr::Clock& clock = qr::Services::Get().clock();
  clock.Start();
  int last = -1;
  for (;;) {
    clock.Boundary();
    if (qr::orve_pads_read(0, 0, kPadReport) != 32) continue;
    const uint8_t* report = qr::GuestRange(kPadReport, 32);
    const int buttons = uint16_t(~(report[2] | report[3] << 8));
    if (buttons == last) continue;
    last = buttons;
    std::fprintf(stderr, "[test] pad 0 buttons %04x at boundary %llu\n", unsigned(buttons),
                 (unsigned long long)clock.boundary_count());
  }
}

constexpr uint32_t kCounter = 0x1000200;

// Like the module's imports, it holds no host heap pointer across a boundary: a state loaded in
// another process resumes it there.
void CounterEntry(GameModule*, uint32_t) {
  qr::Services::Get().clock().Start();
  volatile uint64_t step = 0;  // lives on the game stack
  for (;;) {
    qr::Services::Get().clock().Boundary();
    const qr::Clock& clock = qr::Services::Get().clock();
    step = step + 1;
    uint8_t* memory = qr::GuestRange(kCounter, 4);
    const uint32_t count = orvo::bytes::Load32(memory) + 1;
    orvo::bytes::Store32(memory, count);
    std::fprintf(stderr, "[test] step %llu memory %u after boundary %llu\n", (unsigned long long)step, count,
                 (unsigned long long)clock.boundary_count());
  }
}

void CloseEntry(GameModule* module, uint32_t argument) {
  qr::system::StartServices();
  qr::input::RequestWindowClose();
  PadsEntry(module, argument);
}

}  // namespace

int main(int argc, char** argv) {
  qr::startup::Hooks hooks;
  hooks.module = &qr_game_module;
  const char* which = std::getenv("QR_TEST_ENTRY");
  if (which != nullptr) {
    if (std::strcmp(which, "return") == 0) hooks.entry = ReturnEntry;
    if (std::strcmp(which, "exit") == 0) hooks.entry = ExitEntry;
    if (std::strcmp(which, "boundaries") == 0) hooks.entry = BoundariesEntry;
    if (std::strcmp(which, "hang") == 0) hooks.entry = HangEntry;
    if (std::strcmp(which, "services") == 0) hooks.entry = ServicesEntry;
    if (std::strcmp(which, "states") == 0) hooks.entry = StatesEntry;
    if (std::strcmp(which, "aslr") == 0) hooks.entry = AslrEntry;
    if (std::strcmp(which, "rounding") == 0) hooks.entry = RoundingEntry;
    if (std::strcmp(which, "kernel") == 0) hooks.entry = KernelEntry;
    if (std::strcmp(which, "pads") == 0) hooks.entry = PadsEntry;
    if (std::strcmp(which, "close") == 0) hooks.entry = CloseEntry;
    if (std::strcmp(which, "counter") == 0) hooks.entry = CounterEntry;
  }
  return qr::startup::Run(argc, argv, hooks);
}
