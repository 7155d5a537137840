// The host side of the module test kit: what a test area's host files (tests/game/<area>/host/*.cpp)
// use to prepare a module test and to check it afterwards.
//
//   QR_MODULE_SETUP("Suite") or ("Suite.Name")  runs before the test, after instantiation: write
//                                                 guest values, set fake results ("*": every test
//                                                 of the area, first).
//   QR_MODULE_CHECK("Suite.Name")                runs after the test: inspect memory, calls, reason.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hle/module/guest_memory.h"
#include "tests/game/kit/fakes.h"
#include "tests/game/kit/guest_image.h"

namespace qr::testkit {

struct ModuleRun {
  MainMemory& memory;
  GuestImage& image;
  Fakes& fakes;
  GameModule& module;
  uint32_t reason = 0;  // qr::game::Reason after the run (checks only)
  int32_t value = 0;
  // Set by a set-up whose test means to reach the lowest guest page (a data stack run past its
  // end): the runner's check that the page stays unchanged is then not made.
  bool writes_low_page = false;
  // The runner's finding for the checks: the first byte of the lowest guest page that the test
  // changed (the page is filled with a pattern before it runs), or -1.
  int low_page_changed_at = -1;
};

using Hook = std::function<void(ModuleRun&)>;

// `key` is "*" (every test), "Suite" (every test of the suite) or "Suite.Name". Returns true (for
// static registration).
bool AddSetUp(const std::string& key, Hook hook);
bool AddCheck(const std::string& key, Hook hook);

// Fuzzing a reader through the module (tests/fuzz): the input the module's fuzz entries take
// (qt::FuzzInput; empty until set), and one run of a module test outside GoogleTest, made as the
// runner makes it, with `check` called while its memory still exists.
void SetFuzzInput(const uint8_t* data, size_t size);
struct RunOutcome {
  bool found = false;     // the module has the test
  bool prepared = false;  // the game fiber was made
  uint32_t reason = 0;    // qr::game::Reason
  int32_t value = 0;
  bool low_page_changed = false;  // something wrote through a null pointer
};
RunOutcome RunModuleTestOnce(const std::string& suite, const std::string& name, const Hook& check);
// "returned", "trapped with code 1 (...)", ...
std::string DescribeRun(uint32_t reason, int32_t value);

}  // namespace qr::testkit

#define QR_KIT_CAT_(a, b) a##b
#define QR_KIT_CAT(a, b) QR_KIT_CAT_(a, b)
// Each a function of its own and its registration, named by __COUNTER__: host files are compiled
// in unity batches, where two set-ups on the same line of two files would share a __LINE__.
#define QR_MODULE_SETUP(key) QR_MODULE_SETUP_(key, __COUNTER__)
#define QR_MODULE_SETUP_(key, n)                                                        \
  static void QR_KIT_CAT(qr_kit_setup_, n)(::qr::testkit::ModuleRun&);                  \
  static const bool QR_KIT_CAT(qr_kit_setup_reg_, n) =                                  \
      ::qr::testkit::AddSetUp(key, QR_KIT_CAT(qr_kit_setup_, n));                       \
  static void QR_KIT_CAT(qr_kit_setup_, n)(::qr::testkit::ModuleRun & run)
#define QR_MODULE_CHECK(key) QR_MODULE_CHECK_(key, __COUNTER__)
#define QR_MODULE_CHECK_(key, n)                                                        \
  static void QR_KIT_CAT(qr_kit_check_, n)(::qr::testkit::ModuleRun&);                  \
  static const bool QR_KIT_CAT(qr_kit_check_reg_, n) =                                  \
      ::qr::testkit::AddCheck(key, QR_KIT_CAT(qr_kit_check_, n));                       \
  static void QR_KIT_CAT(qr_kit_check_, n)(::qr::testkit::ModuleRun & run)
