// Work folders and replacing a mod folder under interruption: imports ended at each of their steps
// (in a child process, through the step hook) leave the next run the earlier or the new mod whole
// and no leftover folder; SIGTERM makes import and inspect clean up; sweeps never take a folder
// that a live run holds.
#include "modtool/import/work_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "modtool/cli/command_line.h"
#include "modtool/import/import.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/modtool/import/import_test_util.h"

namespace qr::modimport {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using testing::Exists;
using testing::Get;
using testing::Put;

const char* g_stop_at = "";
int g_stop_signal = 0;  // 0: the child ends there at once; else it raises this signal

void StopHere(const char* step) {
  if (std::strcmp(step, g_stop_at) != 0) return;
  if (g_stop_signal == 0) _exit(0);
  std::raise(g_stop_signal);
}

bool NoExchange(const std::string&, const std::string&) { return false; }

// Runs `body` in a child process with the hook stopping at `step`; answers the wait status.
template <class Body>
int InChild(const char* step, int signal, bool exchange, Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    g_stop_at = step;
    g_stop_signal = signal;
    detail::g_step_hook = &StopHere;
    if (!exchange) detail::g_exchange = &NoExchange;
    body();
    _exit(3);  // the step was never reached
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> Leftovers(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

// The player's disc, and two versions of one mod (a zip holding an xdelta patch, so that an import
// passes every step), both named Glow.
struct Versions {
  TempDir dir;
  std::string iso, mods, first, second;
  Versions() {
    fixtures::ModDisc base;
    iso = dir / "disc.iso";
    mods = dir / "mods";
    EXPECT_TRUE(base.Write(iso));
    first = Make(base, "a", 0x11);
    second = Make(base, "b", 0x22);
  }
  std::string Make(const fixtures::ModDisc& base, const std::string& name, uint8_t mark) {
    fixtures::ModDisc changed = base;
    changed.files["DATA/X.BIN"][3] = char(mark);
    const std::string folder = dir / name;
    const std::string image = folder + "/changed.iso";
    fs::create_directories(folder);
    EXPECT_TRUE(changed.Write(image));
    EXPECT_TRUE(testing::Shell("xdelta3 -e -S none -s '" + iso + "' '" + image + "' '" + folder +
                               "/glow.xdelta'"));
    fs::remove(image);
    EXPECT_TRUE(testing::Shell("cd '" + folder + "' && zip -q Glow.zip glow.xdelta"));
    return folder + "/Glow.zip";
  }
  bool Import(const std::string& mod, Report* report = nullptr) {
    Progress progress;
    std::string error;
    const bool ok = qr::modimport::Import(mod, iso, mods, progress, report, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // The mod's byte as the installed folder has it: 0x11 or 0x22 when whole, 0 when missing.
  int Mark() const {
    const std::string path = mods + "/glow/disc/DATA/X.BIN";
    if (!Exists(mods + "/glow/mod.json") || !Exists(path)) return 0;
    return uint8_t(Get(path)[3]);
  }
};

class Interrupted : public ::testing::TestWithParam<std::tuple<const char*, bool>> {
 protected:
  // One disc and two versions for the whole suite, with the first version imported; each case
  // works on a copy of that mods folder.
  static void SetUpTestSuite() {
    if (!qr::fixtures::OnPath("xdelta3") || !qr::fixtures::OnPath("zip")) return;
    shared_ = new Versions();
    if (!shared_->Import(shared_->first)) return;
    pristine_ = shared_->dir / "pristine";
    fs::rename(shared_->mods, pristine_);
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    QR_REQUIRE_TOOLS("xdelta3", "zip");
    ASSERT_TRUE(shared_ != nullptr && !pristine_.empty()) << "the suite's first import failed";
    static int n = 0;
    shared_->mods = shared_->dir / ("mods" + std::to_string(n++));
    fs::copy(pristine_, shared_->mods, fs::copy_options::recursive);
  }
  static Versions* shared_;
  static std::string pristine_;
};

Versions* Interrupted::shared_ = nullptr;
std::string Interrupted::pristine_;

TEST_P(Interrupted, NextRunFindsOneModWholeAndNoLeftovers) {
  const auto [step, exchange] = GetParam();
  Versions& v = *shared_;
  ASSERT_EQ(v.Mark(), 0x11);
  const int status = InChild(step, 0, exchange, [&] { v.Import(v.second); });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step << " not reached";

  // The next run puts back what an abandoned replacement set aside, and removes the job.
  detail::SweepJobs(v.mods);
  const bool got_through = std::strcmp(step, "in place") == 0;
  EXPECT_EQ(v.Mark(), got_through ? 0x22 : 0x11) << step;
  EXPECT_FALSE(Exists(v.mods + "/.import-tmp")) << step;
  Report report;
  ASSERT_TRUE(v.Import(v.second, &report));
  EXPECT_TRUE(report.replaced) << step;
  EXPECT_EQ(v.Mark(), 0x22);
  EXPECT_FALSE(Exists(v.mods + "/.import-tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Interrupted,
    ::testing::Values(std::tuple{"job", true}, std::tuple{"unpacked", true},
                      std::tuple{"identified", true}, std::tuple{"patched", true},
                      std::tuple{"hashed", true}, std::tuple{"compared", true},
                      std::tuple{"written", true}, std::tuple{"in place", true},
                      std::tuple{"written", false}, std::tuple{"intent", false},
                      std::tuple{"set aside", false}, std::tuple{"in place", false}),
    [](const auto& info) {
      std::string name = std::get<0>(info.param);
      for (char& c : name)
        if (c == ' ') c = '_';
      return name + (std::get<1>(info.param) ? "_exchange" : "_renames");
    });

TEST(MoveIntoPlace, EarlierFolderComesBackWhenTheMoveFails) {
  for (const bool exchange : {true, false}) {
    TempDir dir;
    const detail::ExchangeFn previous = detail::g_exchange;
    if (!exchange) detail::g_exchange = &NoExchange;
    Put(dir / "mods/x/mod.json", "old");
    std::string error;
    fs::create_directories(dir / "job");
    EXPECT_FALSE(detail::MoveIntoPlace(dir / "job", dir / "mods/x", true, &error));
    EXPECT_EQ(error, "The mod cannot be moved into the mods folder (" + (dir / "mods/x") + ").");
    EXPECT_EQ(Get(dir / "mods/x/mod.json"), "old");
    Put(dir / "job/mod/mod.json", "new");
    EXPECT_TRUE(detail::MoveIntoPlace(dir / "job", dir / "mods/x", true, &error));
    EXPECT_EQ(Get(dir / "mods/x/mod.json"), "new");
    Put(dir / "job/mod/mod.json", "first");
    EXPECT_TRUE(detail::MoveIntoPlace(dir / "job", dir / "mods/y", false, &error));
    EXPECT_EQ(Get(dir / "mods/y/mod.json"), "first");
    detail::g_exchange = previous;
  }
}

// SIGTERM while a command runs: it stops, removes its folders, and the process ends by the signal.
TEST(StopSignal, ImportAndInspectCleanUp) {
  QR_REQUIRE_TOOLS("xdelta3", "zip");
  Versions v;
  ASSERT_TRUE(v.Import(v.first));
  const std::string tmp = v.dir / "tmp";
  fs::create_directories(tmp);
  struct Case {
    const char* step;
    std::vector<std::string> args;
  } cases[] = {
      {"patched", {"import", v.second, "--iso", v.iso, "--mods", v.mods, "--quiet"}},
      {"written", {"import", v.second, "--iso", v.iso, "--mods", v.mods, "--quiet"}},
      {"unpacked", {"inspect", v.second, "--iso", v.iso, "--quiet"}},
  };
  for (const Case& c : cases) {
    const int status = InChild(c.step, SIGTERM, true, [&] {
      setenv("TMPDIR", tmp.c_str(), 1);
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), "quillrun-modtool");
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      FILE* sink = std::fopen("/dev/null", "w");
      cli::Main(int(argv.size()), argv.data(), {sink, sink});
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.step << " " << status;
    EXPECT_FALSE(Exists(v.mods + "/.import-tmp")) << c.step;
    EXPECT_TRUE(Leftovers(tmp, "quillrun-inspect-").empty()) << c.step;
    EXPECT_EQ(v.Mark(), 0x11) << c.step;
  }
}

TEST(Sweep, TakesOnlyFoldersOfRunsThatAreGone) {
  TempDir dir;
  const std::string mods = dir / "mods";
  const std::string jobs = mods + "/.import-tmp";
  const std::string tmp = dir / "tmp";
  fs::create_directories(tmp);
  const char* outer = std::getenv("TMPDIR");
  const std::string saved = outer != nullptr ? outer : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  detail::WorkFolder live_job, live_inspect;
  std::string pattern;
  ASSERT_TRUE(live_job.MakeJob(mods));
  ASSERT_TRUE(live_inspect.MakeInspect(&pattern));
  // A run that ended without cleaning up.
  const int status = InChild("never", 0, true, [&] {
    detail::WorkFolder job, inspect;
    std::string p;
    if (job.MakeJob(mods) && inspect.MakeInspect(&p)) _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Leftovers(jobs, "job-").size(), 2u);
  ASSERT_EQ(Leftovers(tmp, "quillrun-inspect-").size(), 2u);
  // A link named like a job, to a folder of the user's, is never entered or removed.
  Put(dir / "keep/file", "x");
  fs::create_directory_symlink(dir / "keep", jobs + "/job-link");
  detail::SweepJobs(mods);
  detail::SweepInspections();
  if (outer != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  std::vector<std::string> jobs_left = Leftovers(jobs, "job-");
  std::sort(jobs_left.begin(), jobs_left.end());
  std::vector<std::string> want = {jobs + "/job-link", live_job.path()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(jobs_left, want);
  EXPECT_EQ(Leftovers(tmp, "quillrun-inspect-"), std::vector<std::string>{live_inspect.path()});
  EXPECT_EQ(Get(dir / "keep/file"), "x");
}

}  // namespace
}  // namespace qr::modimport
