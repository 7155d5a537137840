#pragma once
// Fuzz targets over a test module: each input is the file a reader of the game module would get,
// handed to the reader's fuzz entry (a module test that reads qt::FuzzInput, in the reader's area of
// tests/game) and run as the module test runner runs a test, over a fresh guest memory. A trap, a
// stopped run, a write through a null pointer, a refusal of the game heap (a length the reader took
// from its input unbounded) or the entry's own crash (a wait that does not end) aborts, so both
// libFuzzer and the stand-alone driver take it as a crash; libFuzzer's -timeout (`make fuzz`: one
// second) takes a slow input.
// Include from one source of the fuzz program only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vector>

#include "hle/module/guest_memory.h"
#include "hle/module/game_fiber.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

// A fuzz program registers no module tests, so its area is none.
extern "C" const char qr_testkit_area_dir[] = "";

namespace qr::fuzz {

// The game heap's refusal line of a checked allocation among the run's lines.
inline bool HeapRefused(qr::testkit::ModuleRun& run) {
  const size_t lines = run.fakes.Count("orve_system_kputs");
  for (size_t i = 0; i < lines; ++i) {
    const qr::testkit::FakeCall* call = run.fakes.Find("orve_system_kputs", i);
    if (call == nullptr || call->args.empty()) continue;
    const char* text = qr::GuestString(uint32_t(call->args[0]), 4096);
    if (text != nullptr && std::string(text).find("the game heap is full") != std::string::npos) return true;
  }
  return false;
}

// The input of the run, for a set-up that puts it on the disc (a reader that reads through a host
// service); RunModuleEntry keeps it.
inline std::string& DiscInput() {
  static std::string input;
  return input;
}

// A set-up's disc of `files` (reads landing at once, the project's image writer); a disc that
// cannot be made aborts.
inline void UseFuzzDisc(const std::vector<qr::testkit::DiscFile>& files) {
  std::string error;
  if (!qr::testkit::UseDisc(files, qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                            &error)) {
    std::fprintf(stderr, "[module fuzz] no disc: %s\n", error.c_str());
    std::abort();
  }
}

inline void RunModuleEntry(const char* suite, const char* name, const uint8_t* data, size_t size) {
  DiscInput().assign(reinterpret_cast<const char*>(data), size);
  qr::testkit::SetFuzzInput(data, size);
  bool refused = false;
  const qr::testkit::RunOutcome run = qr::testkit::RunModuleTestOnce(
      suite, name, [&refused](qr::testkit::ModuleRun& r) { refused = HeapRefused(r); });
  const char* fault = nullptr;
  if (!run.found) fault = "the linked test module has no such fuzz entry";
  else if (!run.prepared) fault = "the game fiber could not be made";
  else if (run.reason != qr::game::kEntryReturned) fault = "the reader did not return";
  else if (run.low_page_changed) fault = "something wrote through a null pointer";
  else if (refused) fault = "the game heap refused an allocation";
  if (fault == nullptr) return;
  std::fprintf(stderr, "[module fuzz] %s.%s: %s (%s)\n", suite, name, fault,
               qr::testkit::DescribeRun(run.reason, run.value).c_str());
  std::abort();
}

}  // namespace qr::fuzz
