// The built quillrun program: exit statuses and lines of start-up as far as it is built. Every run
// names its disc image (so no chooser is shown) and runs without a settings file or
// deterministically (so nothing is written beside the build).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/platform/host.h"
#include "hle/app/command_line.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/app/test_files.h"

namespace {

// The program sits in the build folder, one level above the test executable.
std::string ProgramPath() {
  const std::string self = orvo::host::ExecutableImagePath(nullptr);
  const size_t tests = self.rfind("/tests/");
  if (tests == std::string::npos) return std::string();
  return self.substr(0, tests) + "/quillrun";
}

struct Outcome {
  int status = -1;
  std::string err;
};

Outcome RunProgram(const qr::fixtures::TempDir& dir, const std::string& env, const std::string& args) {
  const std::string err_path = dir / "stderr.txt";
  const std::string command = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' " + env + " '" +
                              ProgramPath() + "' " + args + " 2>'" + err_path + "' >/dev/null";
  const int raw = std::system(command.c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = qr::startup_test::ReadFile(err_path);
  return run;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qr::startup_test::Exists(ProgramPath())) GTEST_SKIP() << "quillrun is not built";
  }
  // A disc that identification takes (its SYSTEM.CNF, the archive index and an executable that
  // is no ELF), so start-up goes on to its later steps; its path.
  std::string Disc() {
    qr::fixtures::IsoWriter iso;
    iso.SetVolumeId("ZORBI");
    iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.00;1\nVER = 1.00\nVMODE = PAL\n");
    iso.AddFile("ZORBI6/ZORBI.BH", std::string(16, '\0'));
    iso.AddFile("SLES_500.00", "not an executable");
    const std::string path = dir_ / "disc.iso";
    EXPECT_TRUE(iso.Write(path));
    return path;
  }
  qr::fixtures::TempDir dir_;
};

TEST_F(Program, UsageErrorsEndWithStatusTwo) {
  for (const char* args : {"--help", "--iso", "disc.iso", "--disc-speed fast"}) {
    SCOPED_TRACE(args);
    const Outcome run = RunProgram(dir_, "", args);
    EXPECT_EQ(run.status, 2);
    if (std::string(args) == "--disc-speed fast") {
      EXPECT_EQ(run.err, "[quillrun] --disc-speed: device|console\n");
    } else {
      EXPECT_EQ(run.err, qr::UsageText());
    }
  }
}

TEST_F(Program, LaterOptionErrorsEndWithStatusTwo) {
  const std::string disc = Disc();
  Outcome run = RunProgram(dir_, "", "--iso '" + disc + "' --config none --aspect 5:4");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n"),
            std::string::npos);
  run = RunProgram(dir_, "QR_FRAME_RATE=often", "--iso '" + disc + "' --config none");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n"),
            std::string::npos);
}

// A number refused on the command line ends start-up before the settings file the same command
// would create, the data folder or anything else is written: the folder holds only the error.
TEST_F(Program, ARefusedNumberWritesNothing) {
  for (const char* bad : {"--run-seconds -3", "--hz 61x", "--language 9", "--stop-at -1",
                          "--frame-rate 75", "--fps-counter 2"}) {
    SCOPED_TRACE(bad);
    const Outcome run = RunProgram(dir_, "", std::string("--iso /x.iso --config orvo.ini ") + bad);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.find("[quillrun] " + std::string(bad).substr(0, std::string(bad).find(' '))),
              0u)
        << run.err;
    EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_.path() + "')\" = stderr.txt").c_str()), 0)
        << "the folder holds more than the error";
  }
}

// An image that cannot be opened ends start-up at its identification: its path and why, no
// folders settled, nothing created.
TEST_F(Program, AnImageThatCannotBeOpenedEndsStartUp) {
  const Outcome run = RunProgram(dir_, "", "--iso /x.iso --config none --mc-dir cards");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("[quillrun] disc: refused disc (volume unnamed) -- It cannot be opened"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("[quillrun] Zorbi Velkorn: /x.iso: It cannot be opened ("),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("[quillrun] game folder:"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("created"), std::string::npos);
}

TEST_F(Program, AHostileImagePathReachesTheTerminalEscaped) {
  // The path quillrun is given is printed in its disc and refusal lines: its escape sequence
  // (one that clears the screen) arrives as text.
  const Outcome run = RunProgram(dir_, "", "--iso \"$(printf 'wide\\033[2J.iso')\" --config none");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("wide\\x1b[2J.iso"), std::string::npos) << run.err;
}

TEST_F(Program, NamedSettingsFileIsCreated) {
  const Outcome run = RunProgram(dir_, "", "--iso '" + Disc() + "' --deterministic --config orvo.ini");
  EXPECT_EQ(run.status, 4) << run.err;  // the disc's executable is no ELF
  EXPECT_NE(run.err.find("[quillrun] settings: orvo.ini created (game.text_language = english, "
                         "game.speech_language = english)\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(qr::startup_test::ReadFile(dir_ / "orvo.ini"),
            "game.text_language = english\ngame.speech_language = english\n");
}

}  // namespace
