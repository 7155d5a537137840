// quillrun on the title disc with no draw device at all (SDL's dummy video driver makes no GL
// context): the frame clock still paces the game to its stop, and SIGTERM or SIGINT end the run at
// the next boundary with status 0 and the end reports, as a window's close does. The runs are in
// play mode (the pacer's waits), never restart themselves, and are killed when they overrun.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/title_disc.h"

namespace headless_run {

using qr::fixtures::TempDir;
using Clock = std::chrono::steady_clock;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Ended {
  bool exited = false;  // false: it had to be killed
  int status = -1;
  std::string err;
};

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qr::fixtures::TitleDisc().Write(image_, &error)) << error;
  }

  // Starts quillrun with the dummy video driver and `args`; its standard error goes to err_.
  pid_t Start(const std::vector<std::string>& args) {
    ::unlink(err_.c_str());  // nothing of the run before is waited for
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    ::setenv("HOME", dir_.path().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("QR_NO_RESPAWN", "1", 1);
    ::setenv("QR_NO_QOS", "1", 1);
    ::unsetenv("QR_GFX_HEADLESS");
    ::unsetenv("DISPLAY");
    // As a game started from a terminal: however the tests were started (a background job
    // ignores SIGINT), both signals reach the program with their default action.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    std::vector<std::string> all = {QR_QUILLRUN_BIN, "--iso",  image_, "--config", "none",
                                    "--no-audio",    "--mc-dir", dir_ / "cards"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Waits at most `limit` for the run to end; kills it past that.
  Ended Wait(pid_t pid, std::chrono::seconds limit) {
    Ended ended;
    const auto deadline = Clock::now() + limit;
    int raw = 0;
    for (;;) {
      if (::waitpid(pid, &raw, WNOHANG) == pid) {
        ended.exited = WIFEXITED(raw);
        if (ended.exited) ended.status = WEXITSTATUS(raw);
        break;
      }
      if (Clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended.err = ReadWhole(err_);
    return ended;
  }

  // Waits until standard error holds `line` (false at the deadline).
  bool WaitForLine(const std::string& line, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (Has(ReadWhole(err_), line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir dir_;
  const std::string image_ = dir_ / "title.iso";
  const std::string err_ = dir_ / "stderr.txt";
};

constexpr char kNoDevice[] =
    "orve_draw_create failed: no window / GL context; graphics calls are dropped";

// 100 fields at 60 Hz: the boundaries come at the field rate, as with a window.
TEST_F(HeadlessRun, TheFrameClockPacesTheGameToItsStop) {
  const auto started = Clock::now();
  const Ended run = Wait(Start({"--stop-at", "100"}), std::chrono::seconds(60));
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_TRUE(run.exited) << "killed after 60 s:\n" << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, kNoDevice)) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --stop-at 100 reached\n")) << run.err;
  // (A loaded machine may add a field or two to the boundaries' hundred.)
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 100 boundaries, ")) << run.err;
  EXPECT_TRUE(Has(run.err, "(play 60 Hz)")) << run.err;
  EXPECT_GT(seconds, 1.5) << "100 fields must take 1.67 s of wall time";
}

TEST_F(HeadlessRun, ATerminationOrAnInterruptEndsTheRunAtABoundary) {
  const struct {
    int signal;
    const char* line;
  } cases[] = {
      {SIGTERM, "[quillrun] system: interrupted (SIGTERM): exit\n"},
      {SIGINT, "[quillrun] system: interrupted (SIGINT): exit\n"},
  };
  for (const auto& c : cases) {
    // Signalled once the flow is well past start-up (boundary 118 or so).
    const pid_t pid = Start({"--trace-state"});
    const bool running = WaitForLine(": CheckingCard (3) <- ", std::chrono::seconds(60));
    ::kill(pid, c.signal);
    const Ended run = Wait(pid, std::chrono::seconds(30));
    ASSERT_TRUE(running) << c.line << run.err;
    ASSERT_TRUE(run.exited) << c.line << "killed 30 s after the signal:\n" << run.err;
    EXPECT_EQ(run.status, 0) << c.line << run.err;
    const size_t said = run.err.find(c.line);
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[quillrun] clock: ", said), std::string::npos) << c.line << run.err;
    EXPECT_NE(run.err.find("[quillrun] heap: ", said), std::string::npos) << c.line << run.err;
  }
}

}  // namespace headless_run
