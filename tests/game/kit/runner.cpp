// The module test runner: registers every test of the linked test module as its own GoogleTest case
// and runs each on the game fiber over a fresh MainMemory, with rounding toward zero, fresh fakes
// and fresh host services (deterministic mode: no pacer thread, a field per clock boundary).
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bytes.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/display/display.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_present.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"
#include "hle/module/run.h"
#include "hle/stream/stream_service.h"
#include "tests/game/kit/module_test.h"
#include "tests/game/kit/retail_entries.h"

// The source tree's top, ending in '/' (generated per test program; weak, for the fuzz programs
// that link the kit without it).
extern "C" __attribute__((weak)) const char qr_testkit_source_dir[];

namespace qr::testkit {
namespace {

struct TestInfo {
  uint32_t index;
  std::string suite, name, file;
  uint32_t line;
  uint32_t outcome;  // 0 returns, 1 traps, 2 exits
  int32_t outcome_value;
};

std::multimap<std::string, Hook>& SetUps() {
  static std::multimap<std::string, Hook> hooks;
  return hooks;
}
std::multimap<std::string, Hook>& Checks() {
  static std::multimap<std::string, Hook> hooks;
  return hooks;
}

void RunHooks(std::multimap<std::string, Hook>& hooks, const std::string& key, ModuleRun& run) {
  auto [first, last] = hooks.equal_range(key);
  for (auto it = first; it != last; ++it) it->second(run);
}

std::string Text(uint32_t address) {
  const char* s = qr::GuestString(address, 4096);
  return s != nullptr ? s : "(unreadable)";
}

// A check's own text, quoted from its source line: the module keeps no expression texts, so that
// its bounded statics hold tests rather than their words.
std::string SourceLine(const std::string& file, uint32_t line) {
  const std::string fallback = "the check at " + file + ":" + std::to_string(line);
  if (qr_testkit_source_dir == nullptr || file.empty() || file[0] == '/' || file.find("..") != std::string::npos) {
    return fallback;
  }
  std::ifstream in(std::string(qr_testkit_source_dir) + file);
  std::string text;
  for (uint32_t at = 1; at <= line && std::getline(in, text); ++at) {
  }
  const size_t first = in ? text.find_first_not_of(" \t") : std::string::npos;
  return first == std::string::npos ? fallback : text.substr(first);
}

void RunTestBody(GameModule* module, uint32_t index) { module->desc->test_run(module->instance, index); }

// The lowest guest page: ordinary memory (the far end of the data stack) that no test writes, so a
// write through a null pointer (an unchecked refused allocation) fails the test that made it. It
// is filled with a pattern of no zero byte and no run of one value first: a clear, a fill of any
// byte or a copy through address 0 all change it, and a pointer read through a null record points
// out of memory (the test traps) where zeros would have passed for an empty record.
constexpr uint32_t kLowPageBytes = 4096;
void FillLowPage() {
  uint8_t* p = qr::GuestRange(0, kLowPageBytes);
  if (p == nullptr) return;
  for (uint32_t i = 0; i < kLowPageBytes; ++i) p[i] = uint8_t(0x80 | ((i * 37u + 11u) & 0x7F));
}

std::vector<uint8_t> LowPage() {
  const uint8_t* p = qr::GuestRange(0, kLowPageBytes);
  return p != nullptr ? std::vector<uint8_t>(p, p + kLowPageBytes) : std::vector<uint8_t>{};
}
// The first changed byte's offset, or -1.
int FirstChange(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i] != after[i]) return int(i);
  }
  return before.size() == after.size() ? -1 : 0;
}

// The settings the host services of a module test are made from; a set-up may publish others
// before the test's first import makes a service.
qr::Settings TestSettings() {
  qr::Settings s;
  s.deterministic = true;
  return s;
}

// Host services made by a test live until its end. The one stream service outlives the locator:
// it is reset first, while the clock its hook sits on still exists.
void ResetStreamService() {
  if (qr::stream::ServiceMade()) qr::stream::Service().Reset();
}

struct FreshServices {
  FreshServices() {
    ResetStreamService();
    qr::PublishSettings(TestSettings());
    qr::Services::ResetForTest();
  }
  ~FreshServices() {
    ResetStreamService();
    qr::Services::ResetForTest();
    qr::PublishSettings(qr::Settings{});
  }
};

// The graphics front and display settings of a module test start as at process start, without a
// device: presents reach the product's front, which drops their frames (no window in module tests).
struct FreshGraphics {
  FreshGraphics() {
    qr::display::testing::ResetDisplay();
    qr::gfx::testing::ResetFrameFront();
    qr::gfx::testing::ResetFramePresent();
    qr::gfx::testing::FailDevice();
  }
  ~FreshGraphics() {
    qr::gfx::testing::ResetFrameFront();
    qr::gfx::testing::EndPool();  // a present may have made it: no workers outlive the test
    qr::display::testing::ResetDisplay();
  }
};

// A module instantiated over its own fresh guest memory in the process's environment.
struct Instance {
  std::unique_ptr<MainMemory> memory = std::make_unique<MainMemory>();
  GameModule module;
  Instance() {
    qr::Env() = GameModuleEnv{};
    qr::BindMainMemory(qr::Env(), *memory);
    qr::InstantiateModule(qr_game_module, qr::Env(), module);
    qr::InstallClassTables(module);  // the module's class tables, as start-up writes them
    FillRetailEntriesFromBases();     // and what a data image would give the classes built on them
  }
  ~Instance() {
    qr::FreeModule(module);
    qr::Env() = GameModuleEnv{};
    qr_diag_env = nullptr;
  }
};

// "returned", "trapped with code 1 (...)", "stopped the run with status 3"; the expected forms read
// "to return", "to trap with code 1 (...)", "to stop the run with status 3".
std::string Describe(uint32_t reason, int32_t value, bool expected) {
  switch (reason) {
    case qr::game::kEntryReturned: return expected ? "to return" : "returned";
    case qr::game::kTrap:
      return std::string(expected ? "to trap" : "trapped") + " with code " + std::to_string(value) + " (" +
             qr_trap_name(uint32_t(value)) + ")";
    case qr::game::kStop:
      return std::string(expected ? "to stop" : "stopped") + " the run with status " + std::to_string(value);
    default: return "yielded with reason " + std::to_string(reason);
  }
}

// What a run left for its checks: the lowest page before, and whether the body was prepared.
struct Ran {
  bool prepared = false;
  std::string error;
  std::vector<uint8_t> low_page;
};

// One run of a module test as the runner makes it: fresh fakes, services, graphics and memory, the
// set-ups ("*", the suite, the test), the body on the game fiber under rounding toward zero; then
// `after` sees the run while its memory still exists.
void RunOnce(const TestInfo& info, const std::function<void(ModuleRun&, const Ran&)>& after) {
  Fakes::Get().Reset();
  FreshServices services;
  FreshGraphics graphics;
  Instance inst;
  GuestImage image(*inst.memory);
  ModuleRun run{*inst.memory, image, Fakes::Get(), inst.module};
  RunHooks(SetUps(), "*", run);
  RunHooks(SetUps(), info.suite, run);
  RunHooks(SetUps(), info.suite + "." + info.name, run);

  inst.module.entry = RunTestBody;
  inst.module.entry_argument = info.index;
  qr::game::ResetForTesting();
  qr::SetExitStatus(-1);
  Ran ran;
  ran.prepared = qr::game::Prepare(&inst.module, false, &ran.error);
  if (ran.prepared) {
    FillLowPage();
    ran.low_page = LowPage();
    const int rounding = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    uint32_t reason = qr::game::Resume();
    while (reason == qr::game::kSaveState || reason == qr::game::kLoadState) reason = qr::game::Resume();
    std::fesetround(rounding);
    run.reason = reason;
    run.value = qr::game::Get().value;
  }
  after(run, ran);
}

class ModuleTestCase : public testing::Test {
 public:
  explicit ModuleTestCase(TestInfo info) : info_(std::move(info)) {}

  void TestBody() override {
    RunOnce(info_, [this](ModuleRun& run, const Ran& ran) { Check(run, ran); });
  }

 private:
  void Check(ModuleRun& run, const Ran& ran) {
    ASSERT_TRUE(ran.prepared) << ran.error;
    static constexpr uint32_t kExpected[] = {qr::game::kEntryReturned, qr::game::kTrap, qr::game::kStop};
    const uint32_t want_reason = info_.outcome < 3 ? kExpected[info_.outcome] : qr::game::kEntryReturned;
    const bool ok = run.reason == want_reason &&
                    (want_reason == qr::game::kEntryReturned || run.value == info_.outcome_value);
    if (!ok) {
      ADD_FAILURE_AT(info_.file.c_str(), int(info_.line))
          << "the test " << Describe(run.reason, run.value, false) << "; expected it "
          << Describe(want_reason, info_.outcome_value, true);
    }
    run.low_page_changed_at = FirstChange(ran.low_page, LowPage());
    if (run.low_page_changed_at >= 0 && !run.writes_low_page) {
      ADD_FAILURE_AT(info_.file.c_str(), int(info_.line))
          << "the test changed the lowest guest page (first at guest address "
          << run.low_page_changed_at << "): something wrote through a null pointer";
    }
    RunHooks(Checks(), info_.suite, run);
    RunHooks(Checks(), info_.suite + "." + info_.name, run);
  }

  TestInfo info_;
};

std::vector<TestInfo> ReadTests() {
  std::vector<TestInfo> tests;
  if (qr_game_module.test_count == nullptr || qr_game_module.test_record == nullptr ||
      qr_game_module.test_run == nullptr) {
    std::fprintf(stderr, "[module tests] %s is not a test module\n", qr_game_module.name);
    return tests;
  }
  Instance inst;
  const uint32_t count = qr_game_module.test_count(inst.module.instance);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = qr_game_module.test_record(inst.module.instance, i);
    const uint8_t* p = qr::GuestRange(rec, 32);
    if (p == nullptr) continue;
    tests.push_back(TestInfo{i, Text(orvo::bytes::Load32(p)), Text(orvo::bytes::Load32(p + 4)),
                             Text(orvo::bytes::Load32(p + 8)), orvo::bytes::Load32(p + 12),
                             orvo::bytes::Load32(p + 16), int32_t(orvo::bytes::Load32(p + 20))});
  }
  return tests;
}

std::string FormatValue(uint32_t kind, uint64_t v) {
  char buf[96];
  switch (kind) {
    case 0: std::snprintf(buf, sizeof buf, "%" PRId64, int64_t(v)); break;
    case 1: std::snprintf(buf, sizeof buf, "%" PRIu64 " (0x%" PRIx64 ")", v, v); break;
    case 2: {
      uint32_t bits = uint32_t(v);
      float f;
      std::memcpy(&f, &bits, 4);
      std::snprintf(buf, sizeof buf, "%.9g (bits 0x%08X)", double(f), bits);
      break;
    }
    case 3: {
      double d;
      std::memcpy(&d, &v, 8);
      std::snprintf(buf, sizeof buf, "%.17g (bits 0x%016" PRIX64 ")", d, v);
      break;
    }
    default: std::snprintf(buf, sizeof buf, "%s", v ? "true" : "false"); break;
  }
  return buf;
}

}  // namespace

namespace {
std::vector<uint8_t>& FuzzBytes() {
  static std::vector<uint8_t> bytes;
  return bytes;
}
}  // namespace

void SetFuzzInput(const uint8_t* data, size_t size) { FuzzBytes().assign(data, data + size); }

RunOutcome RunModuleTestOnce(const std::string& suite, const std::string& name, const Hook& check) {
  static const std::vector<TestInfo> tests = ReadTests();
  RunOutcome outcome;
  for (const TestInfo& t : tests) {
    if (t.suite != suite || t.name != name) continue;
    outcome.found = true;
    RunOnce(t, [&](ModuleRun& run, const Ran& ran) {
      outcome.prepared = ran.prepared;
      outcome.reason = run.reason;
      outcome.value = run.value;
      outcome.low_page_changed = ran.prepared && FirstChange(ran.low_page, LowPage()) >= 0;
      if (ran.prepared && check) check(run);
    });
    break;
  }
  return outcome;
}

std::string DescribeRun(uint32_t reason, int32_t value) { return Describe(reason, value, false); }

bool AddSetUp(const std::string& key, Hook hook) {
  SetUps().emplace(key, std::move(hook));
  return true;
}

bool AddCheck(const std::string& key, Hook hook) {
  Checks().emplace(key, std::move(hook));
  return true;
}

}  // namespace qr::testkit

// The test kit's own imports.
extern "C" {

void Z_envZ_qrtest_check_failed(struct Z_env_instance_t*, uint32_t file, uint32_t line, uint32_t kind,
                                uint64_t lhs, uint64_t rhs) {
  using qr::testkit::FormatValue;
  const std::string where = qr::testkit::Text(file);
  ADD_FAILURE_AT(where.c_str(), int(line)) << "failed: " << qr::testkit::SourceLine(where, line)
                                           << "\n  left:  " << FormatValue(kind, lhs)
                                           << "\n  right: " << FormatValue(kind, rhs);
}

void Z_envZ_qrtest_fail(struct Z_env_instance_t*, uint32_t file, uint32_t line, uint32_t message) {
  ADD_FAILURE_AT(qr::testkit::Text(file).c_str(), int(line)) << qr::testkit::Text(message);
}

uint32_t Z_envZ_qrtest_calls(struct Z_env_instance_t*, uint32_t name) {
  return uint32_t(qr::testkit::Fakes::Get().Count(qr::testkit::Text(name)));
}

uint64_t Z_envZ_qrtest_call_arg(struct Z_env_instance_t*, uint32_t name, uint32_t call, uint32_t arg) {
  const qr::testkit::FakeCall* c = qr::testkit::Fakes::Get().Find(qr::testkit::Text(name), call);
  return c != nullptr && arg < c->args.size() ? c->args[arg] : 0;
}

uint32_t Z_envZ_qrtest_call_order(struct Z_env_instance_t*, uint32_t name, uint32_t call) {
  return qr::testkit::Fakes::Get().Order(qr::testkit::Text(name), call);
}

void Z_envZ_qrtest_set_return(struct Z_env_instance_t*, uint32_t name, uint64_t value) {
  qr::testkit::Fakes::Get().SetReturn(qr::testkit::Text(name), value);
}

// The next call's answer: its result and, when `arg` names a parameter, `size` bytes from guest
// address `record` written at the address that parameter carries.
void Z_envZ_qrtest_queue_answer(struct Z_env_instance_t*, uint32_t name, uint64_t value, uint32_t arg,
                                uint32_t record, uint32_t size) {
  qr::testkit::FakeAnswer a{value, int32_t(arg), {}};
  if (a.out_arg >= 0 && size != 0) {
    const uint8_t* p = qr::GuestRange(record, size);
    if (p == nullptr) {
      ADD_FAILURE() << "queued answer of " << qr::testkit::Text(name) << ": record outside guest memory";
      return;
    }
    a.out.assign(p, p + size);
  }
  qr::testkit::Fakes::Get().Queue(qr::testkit::Text(name), std::move(a));
}

// A call of a module-side fake of an unbuilt game service: `count` u64 arguments at `args`.
uint64_t Z_envZ_qrtest_neighbour_call(struct Z_env_instance_t*, uint32_t name, uint32_t args, uint32_t count,
                                      uint64_t fallback) {
  std::vector<uint64_t> words(count);
  if (count != 0) {
    const uint8_t* p = qr::GuestRange(args, uint64_t(count) * 8);
    if (p != nullptr) std::memcpy(words.data(), p, words.size() * 8);
  }
  return qr::testkit::Fakes::Get().AnswerOr(qr::testkit::Text(name).c_str(), words.data(), count, fallback);
}

void Z_envZ_qrtest_fake(struct Z_env_instance_t*, uint32_t name) {
  qr::testkit::Fakes::Get().Fake(qr::testkit::Text(name));
}

void Z_envZ_qrtest_clear_calls(struct Z_env_instance_t*) { qr::testkit::Fakes::Get().ClearCalls(); }

// The input of a fuzz run: its size, and its bytes copied into the module's block.
uint32_t Z_envZ_qrtest_fuzz_size(struct Z_env_instance_t*) {
  return uint32_t(qr::testkit::FuzzBytes().size());
}
void Z_envZ_qrtest_fuzz_copy(struct Z_env_instance_t*, uint32_t to, uint32_t capacity) {
  const std::vector<uint8_t>& bytes = qr::testkit::FuzzBytes();
  const size_t n = bytes.size() < capacity ? bytes.size() : capacity;
  if (uint8_t* p = qr::GuestRange(to, n); p != nullptr && n != 0) std::memcpy(p, bytes.data(), n);
}
// A fault the fuzz entry found (a wait that does not end): the run is a crash.
void Z_envZ_qrtest_fuzz_crash(struct Z_env_instance_t*, uint32_t message) {
  std::fprintf(stderr, "[module fuzz] %s\n", qr::testkit::Text(message).c_str());
  std::abort();
}

void Z_envZ_qrtest_host_boundaries(struct Z_env_instance_t*, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) qr::Services::Get().clock().Boundary();
}

// The host reads (plain and sound-bank) the stream service has issued in this test.
uint64_t Z_envZ_qrtest_stream_reads(struct Z_env_instance_t*) {
  if (!qr::stream::ServiceMade()) return 0;
  const qr::stream::StreamService::Saved& saved = qr::stream::Service().saved();
  return saved.reads + saved.bank_reads;
}

// A sound bank handed to the host's audio service as the stream service's landing does.
uint32_t Z_envZ_qrtest_store_sound_bank(struct Z_env_instance_t*, uint32_t bank, uint32_t bytes,
                                        uint32_t size) {
  const uint8_t* p = qr::GuestRange(bytes, size);
  if (p == nullptr) return 0;
  return qr::audio::StoreSoundBank(bank, std::vector<uint8_t>(p, p + size)) ? 1 : 0;
}

// Whole fields by boundaries, the rest as the in-frame charge (a boundary ends the charge).
void Z_envZ_qrtest_advance_host_ticks(struct Z_env_instance_t*, uint64_t ticks) {
  qr::Clock& clock = qr::Services::Get().clock();
  const uint64_t target = clock.Ticks() + ticks;
  const auto whole = [&] { return clock.T0Counts() - clock.start_t0(); };
  while (whole() + clock.TicksPerField() <= target) clock.Boundary();
  clock.ChargeInFrame(target - clock.Ticks());
}

}  // extern "C"

// The folder of the executable's test area, ending in '/' (generated per executable): a test module
// shared by several areas holds the tests of all of them, and each area's program runs its own.
extern "C" const char qr_testkit_area_dir[];

// Weak: a fuzz program over a test module brings its own (libFuzzer's or the stand-alone driver's).
__attribute__((weak)) int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string area = qr_testkit_area_dir;
  size_t registered = 0;
  for (const qr::testkit::TestInfo& t : qr::testkit::ReadTests()) {
    if (t.file.compare(0, area.size(), area) != 0) continue;
    ++registered;
    testing::RegisterTest(t.suite.c_str(), t.name.c_str(), nullptr, nullptr, t.file.c_str(), int(t.line),
                          [t]() -> testing::Test* { return new qr::testkit::ModuleTestCase(t); });
  }
  if (registered == 0) {
    std::fprintf(stderr, "no module tests of %s in the linked test module\n", area.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
