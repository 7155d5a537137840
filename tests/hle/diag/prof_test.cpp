/*
 * Checks the sampling profiler's settings, section registry, reports and queries with exact
 * counts. A test starts it without its thread, binds the running thread to a slot, puts a section
 * id into that slot and calls SampleOnce as often as it wants samples; the report or the tick and
 * picture queries must then show those shares. Slots, names and seam counters are shared by the
 * whole process, so the fixture resets them around each of its tests. Benchmarks are checked by
 * the shape of their lines, since times vary, and the real sampler thread runs in a child process.
 */
#include "hle/diag/prof.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/whole_file.h"
#include "tests/fixtures/env_scope.h"

namespace qr::prof {
namespace {

using fixtures::EnvScope;

// Every case starts from the profiler's state at process start; the sampler is driven by hand
// (SampleOnce) so that counts are exact.
class Prof : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTesting(); }
  void TearDown() override { ResetForTesting(); }

  // Running with `settings` from time 0, without a sampler thread.
  void Run(const Settings& settings = Settings{}) { RunWithoutSamplerForTesting(settings, 0); }
  // `times` sampler passes with `section` in slot `slot` (other bound slots keep their entries).
  static void Samples(int slot, uint16_t section, int times) {
    *CurrentSection(slot) = section;
    // The entry stays in the slot afterwards, so a later pass made for another slot counts it
    // again while this slot is bound.
    for (int i = 0; i < times; ++i) SampleOnce();
  }
  // Presents and time are passed in, so no real clock is involved. An empty result means that no
  // report was due or that no slot had samples.
  static std::string ReportText(uint64_t presents, uint64_t now_us) {
    testing::internal::CaptureStderr();
    ReportAt(presents, now_us);
    return testing::internal::GetCapturedStderr();
  }

  // As a member it is set before SetUp runs and lasts until after TearDown, so both resets see
  // QR_PROF=1. Tests of the off state override it with a scope of their own.
  EnvScope on_{"QR_PROF", "1"};
};

// The names of this process's threads.
std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    // A thread may end between the listing and this read; its name is then left out. The kernel
    // ends comm with a newline, which has to go before names are compared.
    if (orvo::file::ReadWhole(task.path().string() + "/comm", 64, &comm)) {
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      names.push_back(comm);
    }
  }
  return names;
}

bool HasThread(const std::string& name) {
  for (const std::string& n : ThreadNames())
    if (n == name) return true;
  return false;
}

TEST_F(Prof, SettingsAreReadAsFarAsTheyGoAndClamped) {
  struct Case {
    const char* variable;
    const char* value;
    uint64_t every;
    int64_t interval_us;
    int rows;
    double min_share;
  };
  // Each row sets one variable, and the other three columns must keep the defaults 300, 500, 16
  // and 0.5. Leading digits count, so "60fps" gives 60, while text without a number falls back to
  // the default. Numbers out of range go to the nearest limit: 50 us becomes 100, and a value too
  // large for 64 bits becomes 100'000.
  const Case cases[] = {
      {"QR_PROF_EVERY", nullptr, 300, 500, 16, 0.5},
      {"QR_PROF_EVERY", "0", 1, 500, 16, 0.5},
      {"QR_PROF_EVERY", "1", 1, 500, 16, 0.5},
      {"QR_PROF_EVERY", "-5", 1, 500, 16, 0.5},
      {"QR_PROF_EVERY", "60fps", 60, 500, 16, 0.5},
      {"QR_PROF_EVERY", "often", 300, 500, 16, 0.5},  // no number: the default
      {"QR_PROF_US", "50", 300, 100, 16, 0.5},
      {"QR_PROF_US", "500000", 300, 100'000, 16, 0.5},
      {"QR_PROF_US", "250", 300, 250, 16, 0.5},
      {"QR_PROF_US", "99999999999999999999", 300, 100'000, 16, 0.5},
      {"QR_PROF_ROWS", "0", 300, 500, 1, 0.5},
      {"QR_PROF_ROWS", "100", 300, 500, 64, 0.5},
      {"QR_PROF_ROWS", "", 300, 500, 16, 0.5},
      {"QR_PROF_MIN", "-3", 300, 500, 16, 0},
      {"QR_PROF_MIN", "2.5", 300, 500, 16, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
    // The scope ends with each pass and undoes its variable. The QR_PROF_ROWS rows rely on this:
    // they expect 500 us again right after a QR_PROF_US row that gave 100'000.
    EnvScope scope(c.variable, c.value);
    const Settings s = ReadSettings();
    EXPECT_EQ(s.every, c.every);
    EXPECT_EQ(s.interval_us, c.interval_us);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_DOUBLE_EQ(s.min_share, c.min_share);
  }
}

TEST_F(Prof, OffWithoutQrProf) {
  for (const char* value : {static_cast<const char*>(nullptr), "0", "yes"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    ResetForTesting();
    EnvScope off("QR_PROF", value);
    // While off, registration hands out 0, the id that stands for the thread's own code, so
    // callers can keep and use the result without asking whether profiling is on.
    EXPECT_EQ(Register("a section"), 0);
    StartFromEnv();
    EXPECT_FALSE(Active());
    EXPECT_FALSE(HasThread("qr-prof"));
    EXPECT_EQ(ThreadSlot(), 0) << "the game thread is bound in every case";
    TickBegin(3);
    Samples(0, 0, 5);
    EXPECT_EQ(TickTopSection(3), nullptr);
    EXPECT_EQ(TickSections(3, 4), "");
    testing::internal::CaptureStderr();
    // 300 is the present at which the default settings would report, so silence here comes from
    // being off and not from a period still running.
    OnPresent(300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(Prof, RegistryInternsNamesAndHoldsTwoHundredFiftySix) {
  const uint16_t first = Register("disc: read");
  EXPECT_EQ(first, kFirstNamed);
  EXPECT_EQ(Register("disc: read"), first);
  {
    std::string temporary = "hook " + std::string("mods");
    // The registry must keep its own copy of the text, because callers may pass a temporary. The
    // overwrite that follows would show through in SectionName if only the pointer were stored.
    EXPECT_EQ(Register(temporary.c_str()), first + 1);
    temporary.assign(temporary.size(), 'x');  // the caller's text changes and goes away
  }
  EXPECT_STREQ(SectionName(first + 1), "hook mods");
  // Two names are already in, so the loop starts at 2 and fills the table to its last place with
  // consecutive ids. After that a new name gets 0, while a known one is still found.
  for (int i = 2; i < kMaxNames; ++i) {
    const std::string name = "section " + std::to_string(i);
    ASSERT_EQ(Register(name.c_str()), kFirstNamed + i) << name;
  }
  EXPECT_EQ(Register("the 257th name"), 0);
  EXPECT_EQ(Register("disc: read"), first) << "a registered name keeps its id when full";
  EXPECT_EQ(Register(nullptr), 0);
}

// Ids fall into three ranges: 0, then 1 to kFirstNamed - 1, then kFirstNamed and up. An id without
// a name gets a placeholder that tells which of the last two ranges it came from.
TEST_F(Prof, SectionNamesForIdsWithoutAName) {
  Register("only");
  EXPECT_STREQ(SectionName(0), "(own code)");
  EXPECT_STREQ(SectionName(7), "(seam ?)");
  EXPECT_STREQ(SectionName(kFirstNamed - 1), "(seam ?)");
  EXPECT_STREQ(SectionName(kFirstNamed), "only");
  EXPECT_STREQ(SectionName(kFirstNamed + 1), "(host ?)");
  EXPECT_STREQ(SectionName(0xFFFF), "(host ?)");
}

// Build thread n binds n + 2: 4 to 6 share slots 6 to 8 under those slots' names; 7 and more stay
// unbound and are never sampled.
TEST_F(Prof, BuildThreadsBeyondThreeShareSlotsOrStayUnbound) {
  struct Case {
    int build_thread;
    int slot;
    const char* line;  // the report's slot name, null for no line
  };
  const Case cases[] = {{0, 2, "build0"}, {3, 5, "build3"}, {4, 6, "io"},     {5, 7, "movie"},
                        {6, 8, "audio"},  {7, -1, nullptr}, {12, -1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE("build thread " + std::to_string(c.build_thread));
    ResetForTesting();
    Settings every;
    every.every = 1;
    Run(every);
    const uint16_t building = Register("building");
    // -2 is neither a slot nor the unbound value -1, so a worker that failed to store its result
    // could not pass the check.
    int slot = -2;
    // Binding belongs to the calling thread, so each case needs a thread of its own. The section
    // mark is still in place during both passes, which gives 2 samples and 100.0%; for an unbound
    // thread the same passes must leave no line.
    std::thread worker([&] {
      BindThread(c.build_thread + 2);
      slot = ThreadSlot();
      SectionScope mark(building);
      SampleOnce();
      SampleOnce();
    });
    worker.join();
    EXPECT_EQ(slot, c.slot);
    const std::string text = ReportText(1, 1000);
    if (c.line == nullptr) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(text, std::string("[qr.prof] presents 1-1 ") + c.line +
                          " (2 samples): building 100.0%\n");
    }
  }
  BindThread(-1);
  EXPECT_EQ(ThreadSlot(), -1);
}

TEST_F(Prof, TheFirstDefaultReportCoversPresentsOneTo300) {
  Run();
  BindThread(1);
  const uint16_t drawing = Register("drawing");
  Samples(1, drawing, 3);
  Samples(1, 0, 1);
  // The period is counted in presents: 299 calls stay silent and the 300th reports. Samples were 3
  // of drawing and 1 of own code, hence 75.0% and 25.0%.
  for (uint64_t p = 1; p < 300; ++p) ASSERT_EQ(ReportText(p, p * 1000), "") << p;
  EXPECT_EQ(ReportText(300, 300'000),
            "[qr.prof] presents 1-300 render (4 samples): drawing 75.0%, (own code) 25.0%\n");
  // The first report emptied the counters, so these two samples make up the whole second period
  // and drawing stands at 100.0%, not at 5 of 6.
  Samples(1, drawing, 2);
  EXPECT_EQ(ReportText(600, 600'000),
            "[qr.prof] presents 301-600 render (2 samples): drawing 100.0%\n");
  EXPECT_EQ(ReportText(600, 601'000), "") << "a present already reported";
}

TEST_F(Prof, ASlotWithoutSamplesInAPeriodHasNoLine) {
  Settings every;
  every.every = 1;
  Run(every);
  BindThread(6);
  // Slot 6 is the only one bound during these passes. Rebinding the thread to slot 2 afterwards
  // leaves the counts of slot 6 in place for the report.
  Samples(6, Register("io read"), 2);
  BindThread(2);  // bound after the samples: nothing of it in this period
  EXPECT_EQ(ReportText(1, 1000), "[qr.prof] presents 1-1 io (2 samples): io read 100.0%\n");
  EXPECT_EQ(ReportText(2, 2000), "") << "the counters were taken by the first report";
}

// Counts 90, 4, 3, 2, 1 of 100 samples in five sections, under rows and minimum shares.
TEST_F(Prof, ReportLinesKeepTheirFirstFourEntriesAndCutTheRest) {
  struct Case {
    int rows;
    double min_share;
    const char* entries;
  };
  // The minimum share applies from the fifth entry on: at 5.0 the entries of 4%, 3% and 2% stay
  // and e is dropped, and at 95.0 even a, itself below the minimum, stays. The row limit is
  // stronger and cuts within the first four, so 2 rows leave a and b.
  const Case cases[] = {
      {16, 0.5, "a 90.0%, b 4.0%, c 3.0%, d 2.0%, e 1.0%"},
      {16, 5.0, "a 90.0%, b 4.0%, c 3.0%, d 2.0%"},
      {16, 95.0, "a 90.0%, b 4.0%, c 3.0%, d 2.0%"},
      {2, 0.0, "a 90.0%, b 4.0%"},
      {1, 0.0, "a 90.0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, minimum " + std::to_string(c.min_share));
    ResetForTesting();
    Settings s;
    s.every = 1;
    s.rows = c.rows;
    s.min_share = c.min_share;
    Run(s);
    BindThread(3);
    const int counts[] = {90, 4, 3, 2, 1};
    const char* names[] = {"a", "b", "c", "d", "e"};
    // The counts add up to 100, so each one is also its percentage.
    for (int i = 0; i < 5; ++i) Samples(3, Register(names[i]), counts[i]);
    EXPECT_EQ(ReportText(1, 0),
              std::string("[qr.prof] presents 1-1 build1 (100 samples): ") + c.entries + "\n");
  }
}

TEST_F(Prof, ReportsArePrintedInTheHostsRounding) {
  Settings every;
  every.every = 1;
  Run(every);
  BindThread(4);
  Samples(4, Register("two"), 2);
  Samples(4, Register("one"), 1);
  // Two of three samples are 66.67%, which prints as 66.7 to nearest but would be cut to 66.6 in
  // this mode. The 33.3 is the same either way, so the first entry is the one that tells them
  // apart.
  std::fesetround(FE_TOWARDZERO);
  const std::string text = ReportText(1, 0);
  // The mode is read before it is restored, and restored before the checks, so that a failure
  // message is not formatted in the odd mode.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(text, "[qr.prof] presents 1-1 build2 (3 samples): two 66.7%, one 33.3%\n");
  EXPECT_EQ(mode, FE_TOWARDZERO) << "the caller's mode is put back";
}

TEST_F(Prof, TheGameLineIsFollowedByItsSeamsPerPresent) {
  Settings s;
  s.every = 10;
  Run(s);
  BindThread(0);
  // An id of 0 would put the ray samples under own code and make the shares below meaningless.
  ASSERT_NE(g_seam_id[kSeamRays], 0);
  Samples(0, g_seam_id[kSeamRays], 25);
  Samples(0, g_seam_id[kSeamSky], 5);
  Samples(0, 0, 70);
  // Sampling does not count calls, so the counters are raised by hand. Over 10 presents 40 calls
  // print as 4.0, and the time comes from the samples: 25% of 10 ms is 2.50 ms. Together with
  // sky's 5% the groups make 3.00 ms, which leaves 7.00 ms for own code.
  g_seam_calls[kSeamRays] += 40;
  g_seam_calls[kSeamSky] += 3;
  // 100 ms over 10 presents: 10 ms of wall time per present.
  const std::string text = ReportText(10, 100'000);
  EXPECT_EQ(
      text,
      "[qr.prof] presents 1-10 game (100 samples): (own code) 70.0%, "
      "seam: rays (SetRay / Start / FinishRayTriangle) 25.0%, seam: sky 5.0%\n"
      "[qr.prof] presents 1-10 game seams per present (calls, ms of the game thread's 10.00 ms of "
      "wall time): rays 4.0 (2.50 ms), collision 0.0 (0.00 ms), boxes 0.0 (0.00 ms), place 0.0 "
      "(0.00 ms), skins 0.0 (0.00 ms), joints 0.0 (0.00 ms), matrices 0.0 (0.00 ms), bounds 0.0 "
      "(0.00 ms), shadows 0.0 (0.00 ms), particles 0.0 (0.00 ms), decals 0.0 (0.00 ms), sky 0.3 "
      "(0.50 ms); the groups 3.00 ms, (own code) 7.00 ms = the game's code and the other seams\n");
  // The next period counts only the calls made since.
  g_seam_calls[kSeamRays] += 20;
  // One sample is needed for the game slot to have a line at all. It is own code, so rays shows 20
  // / 10 = 2.0 calls with 0.00 ms.
  Samples(0, 0, 1);
  const std::string next = ReportText(20, 200'000);
  EXPECT_NE(next.find("rays 2.0 (0.00 ms)"), std::string::npos) << next;
  EXPECT_NE(next.find("sky 0.0 (0.00 ms)"), std::string::npos) << next;
}

TEST_F(Prof, SeamScopesMarkAndCountOnlyWithASection) {
  BindThread(0);
  {
    // The profiler has not been started yet, so the seam has no section: the scope must leave both
    // the slot and the call counter alone.
    SeamScope off(kSeamDecals);
    EXPECT_EQ(*CurrentSection(0), 0);
  }
  EXPECT_EQ(g_seam_calls[kSeamDecals], 0u);
  Run();
  {
    SeamScope on(kSeamDecals);
    EXPECT_EQ(*CurrentSection(0), g_seam_id[kSeamDecals]);
    // The false argument keeps the mark but leaves out the call. This inner scope ends first and
    // puts back the decals entry, and the outer one then puts back 0; the final checks depend on
    // that nesting.
    SeamScope uncounted(kSeamSky, false);
    EXPECT_EQ(*CurrentSection(0), g_seam_id[kSeamSky]);
  }
  EXPECT_EQ(*CurrentSection(0), 0);
  EXPECT_EQ(g_seam_calls[kSeamDecals], 1u);
  EXPECT_EQ(g_seam_calls[kSeamSky], 0u);
}

TEST_F(Prof, TickAndPictureQueriesCountTheirNumbersSamples) {
  Run();
  // The thread passes through slot 1 only to bind it, and ends up in slot 0. Both slots are then
  // sampled in each pass: tick queries answer from slot 0, picture queries from slot 1, where park
  // stays throughout.
  BindThread(1);
  BindThread(0);
  const uint16_t hooks = Register("hook mods");
  const uint16_t park = Register("park (the pacer's edge)");
  TickBegin(7);
  PictureBegin(4);
  *CurrentSection(1) = park;
  Samples(0, hooks, 3);
  Samples(0, park, 1);
  // New numbers apply to samples taken from here on. The four earlier ones stay with tick 7 and
  // picture 4, so 3 hooks and 1 park give 75% and 25%, and the next two belong to tick 8 and
  // picture 5.
  TickBegin(8);
  PictureBegin(5);
  Samples(0, 0, 2);
  EXPECT_STREQ(TickTopSection(7), "hook mods");
  EXPECT_EQ(TickSections(7, 4), "hook mods 75% (3), park (the pacer's edge) 25% (1)");
  EXPECT_EQ(TickSections(7, 1), "hook mods 75% (3)");
  EXPECT_STREQ(TickTopSection(8), "(own code)");
  EXPECT_EQ(TickTopSection(9), nullptr);
  EXPECT_EQ(TickSections(9, 4), "");
  EXPECT_EQ(TickTopSection(7 + (uint64_t(1) << 32)), TickTopSection(7))
      << "numbers compare in 32 bits";
  EXPECT_STREQ(PictureTopSection(4), "park (the pacer's edge)");
  EXPECT_EQ(PictureSections(5, 4), "park (the pacer's edge) 100% (2)");
  EXPECT_EQ(PictureTopSection(6), nullptr);
  // The game thread rounds toward zero; the shares are printed as the host rounds.
  TickBegin(10);
  Samples(0, hooks, 2);
  Samples(0, park, 1);
  std::fesetround(FE_TOWARDZERO);
  const std::string thirds = TickSections(10, 2);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(thirds, "hook mods 67% (2), park (the pacer's edge) 33% (1)");
}

TEST_F(Prof, EntriesOfUncountedIdsAreNeverCounted) {
  Settings every;
  every.every = 1;
  Run(every);
  BindThread(0);
  TickBegin(1);
  // Ids from kCountedIds up are outside the counter table. Such a pass must reach neither the tick
  // query nor the report, so the slot gets no line although it was bound and sampled six times.
  Samples(0, kCountedIds, 3);
  Samples(0, 0xFFFF, 3);
  EXPECT_EQ(TickTopSection(1), nullptr);
  EXPECT_EQ(ReportText(1, 1000), "");
  Samples(0, kCountedIds - 1, 1);  // the last registered-range id counts, unnamed
  EXPECT_STREQ(TickTopSection(1), "(host ?)");
}

TEST_F(Prof, TheRingKeepsTheNewestSamples) {
  Run();
  BindThread(0);
  TickBegin(1);
  Samples(0, Register("old"), 100);
  TickBegin(2);
  // This fixes the capacity exactly: with fewer than 8192 places the new count would fall short,
  // and with more some of the 100 old samples would still be found.
  Samples(0, Register("new"), 8192);
  EXPECT_EQ(TickTopSection(1), nullptr) << "overwritten";
  EXPECT_EQ(TickSections(2, 1), "new 100% (8192)");
}

TEST_F(Prof, MachineBenchAndDrawBenchFollowQrProfBench) {
  struct Case {
    const char* value;
    bool bench;
    bool draw;
  };
  const Case cases[] = {{nullptr, false, false},
                        {"0", false, false},
                        {"1", true, false},
                        {"2", true, true},
                        {"3", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ResetForTesting();
    // The benchmarks do not need the profiler: with QR_PROF unset they still run, and Active stays
    // false.
    EnvScope off("QR_PROF", nullptr);
    EnvScope bench("QR_PROF_BENCH", c.value);
    testing::internal::CaptureStderr();
    StartFromEnv();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(DrawBenchWanted(), c.draw);
    EXPECT_FALSE(Active());
    if (!c.bench) {
      EXPECT_EQ(text, "");
      continue;
    }
    for (const char* label : {"timer (sceKernelGetProcessTimeWide / steady)", "malloc(320) + free",
                              "std::function(224-byte capture) + call + destroy", "float divide"})
      EXPECT_NE(text.find(std::string("[qr.prof] bench: ") + label), std::string::npos) << label;
    EXPECT_NE(text.find(" ns/op (1000000 ops, "), std::string::npos) << text;
    for (const char* build : {"unclipped ", "clipped (no fans) ", "clipped (fans) "}) {
      const std::string label = std::string("[qr.prof] bench: MeshGeometry::BuildPrepared ") + build;
      const size_t at = text.find(label);
      // This has to stop the test, because substr throws when given npos as its start.
      ASSERT_NE(at, std::string::npos) << build;
      // The text is cut down to the one line, so that the checks below cannot be satisfied by a
      // neighbouring benchmark.
      const std::string line = text.substr(at, text.find('\n', at) - at);
      EXPECT_NE(line.find(" ns/vertex (30000 vertices in, "), std::string::npos) << line;
      // Zero vertices out would mean that clipping had removed everything and the time measured no
      // building.
      EXPECT_EQ(line.find(" in, 0 out)"), std::string::npos) << "nothing built: " << line;
    }
    EXPECT_NE(text.find("\n[qr.prof] bench done ("), std::string::npos) << text;
  }
}

// The real sampler thread, in a child process: it is detached and never stops.
void SampleForReal() {
  setenv("QR_PROF", "1", 1);
  setenv("QR_PROF_US", "100", 1);
  orvo::env::ResetCacheForTesting();
  ResetForTesting();
  const uint16_t waiting = Register("smoke: waiting");
  // The capture covers the start line alone. It ends before the loop, so that "sampled" reaches
  // the real stderr, where the death test looks for it.
  testing::internal::CaptureStderr();
  StartFromEnv();
  const std::string started = testing::internal::GetCapturedStderr();
  if (started !=
      "[qr.prof] sampling the game / render / build threads every 0.1 ms (QR_PROF_US); a "
      "report every 300 presents\n") {
    std::fprintf(stderr, "start line: %s", started.c_str());
    // _Exit leaves without running destructors or exit handlers, which matters while the detached
    // sampler is still using the profiler's state. The codes tell failures apart: 1 for no sample,
    // 2 for a wrong start line, 3 for a missing thread name.
    std::_Exit(2);
  }
  TickBegin(1);
  SectionScope mark(waiting);
  // When the sampler first runs is up to the scheduler, so the loop polls every millisecond and
  // leaves at the first hit; 20 seconds is only the limit for giving up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const char* top = TickTopSection(1);
    if (top != nullptr && std::string(top) == "smoke: waiting") {
      if (!HasThread("qr-prof")) {
        std::fprintf(stderr, "no thread named qr-prof\n");
        std::_Exit(3);
      }
      std::fprintf(stderr, "sampled\n");
      std::_Exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "no sample within 20 s\n");
  std::_Exit(1);
}

TEST(ProfDeathTest, TheSamplerThreadCountsTheGameThreadsSection) {
  // The style is a flag for the whole test program, so it is saved here and put back after the
  // check for the tests that follow.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, without our threads
  EXPECT_EXIT(SampleForReal(), ::testing::ExitedWithCode(0), "sampled");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace qr::prof
