// quillrun end to end: the built programs run against synthetic disc images, and every way a run
// ends gives its status and its lines. quillrun-testgame is the same program with the game fiber's
// entry chosen by QR_TEST_ENTRY. Runs are deterministic (no pacing waits) unless a test needs play
// mode, and never restart themselves (QR_NO_RESPAWN=1).
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/elf_writer.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/required_tools.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using qr::fixtures::TempDir;

struct Outcome {
  int status = -1;
  int signal = 0;
  std::string err;
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started through the shell in `dir`, its standard error kept.
Outcome RunProgram(const TempDir& dir, const char* program, const std::string& env, const std::string& args,
                   bool no_respawn = true) {
  const std::string err_path = dir / "stderr.txt";
  const std::string command = "cd '" + dir.path() + "' && HOME='" + dir.path() + "' " +
                              (no_respawn ? "QR_NO_RESPAWN=1 " : "env -u QR_NO_RESPAWN ") + "QR_NO_QOS=1 " + env + " '" + program + "' " + args +
                              " 2>'" + err_path + "' >/dev/null </dev/null";
  const int raw = std::system(command.c_str());
  Outcome run;
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.err = ReadWhole(err_path);
  return run;
}

// A synthetic executable: data words in the retail data image.
std::string Executable() {
  qr::fixtures::ElfSpec spec;
  spec.sections.push_back({".data", 1, 3, 0x2D9D90, std::vector<uint8_t>(0x400, 0x5A), 0});
  const std::vector<uint8_t> bytes = qr::fixtures::WriteMipsElf(spec).bytes;
  return std::string(bytes.begin(), bytes.end());
}

// A disc whose SYSTEM.CNF boots `boot`; the executable file is added as `executable` with `bytes`.
std::string Disc(const TempDir& dir, const std::string& boot, const std::string& executable,
                 const std::string& bytes) {
  qr::fixtures::IsoWriter iso;
  iso.SetVolumeId("ZORBI");
  iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\" + boot + ";1\nVER = 1.00\nVMODE = PAL\n");
  iso.AddFile("ZORBI6/ZORBI.BH", std::string(16, '\0'));
  if (!executable.empty()) iso.AddFile(executable, bytes);
  const std::string path = dir / "disc.iso";
  EXPECT_TRUE(iso.Write(path));
  return path;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Hex(uint32_t value, int width = 0) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

class QuillrunRun : public ::testing::Test {
 protected:
  std::string GoodDisc() { return Disc(dir_, "SLES_500.00", "SLES_500.00", Executable()); }
  // quillrun-testgame with an entry, deterministic, without a settings file.
  Outcome Game(const std::string& entry, const std::string& args) {
    return RunProgram(dir_, QR_TESTGAME_BIN, entry.empty() ? "" : "QR_TEST_ENTRY=" + entry,
               "--iso '" + GoodDisc() + "' --config none --deterministic " + args);
  }
  TempDir dir_;
};

TEST_F(QuillrunRun, DryRunLoadsTheImageAndStops) {
  const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--iso '" + GoodDisc() + "' --config none --dry-run");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] module: memory 32 MB bound to MainMemory, heap base 0x003DB200"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] retail image loaded (")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] vtable thunks: ")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --dry-run: not entering the game\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "[quillrun] fpu:")) << run.err;
}

TEST_F(QuillrunRun, ReadsAnImageMadeByXorriso) {
  QR_REQUIRE_TOOLS("xorriso");
  const std::string tree = dir_ / "tree";
  ASSERT_EQ(std::system(("mkdir -p '" + tree + "'").c_str()), 0);
  std::ofstream(tree + "/SYSTEM.CNF") << "BOOT2 = cdrom0:\\SLES_500.00;1\nVER = 1.00\nVMODE = PAL\n";
  std::ofstream(tree + "/SLES_500.00", std::ios::binary) << Executable();
  const std::string image = dir_ / "xorriso.iso";
  const std::string make = "xorriso -as mkisofs -quiet -V ZORBI -o '" + image + "' '" + tree + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--iso '" + image + "' --config none --dry-run");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] retail image loaded (" + std::to_string(Executable().size()) + "-byte ELF)")) << run.err;
}

// A disc that identification refuses ends start-up at once with its sentence and status 3: no
// module is made and no executable is looked for on it.
TEST_F(QuillrunRun, ARefusedDiscEndsStartUp) {
  QR_REQUIRE_TOOLS("xorriso");
  const std::string tree = dir_ / "plain";
  ASSERT_EQ(std::system(("mkdir -p '" + tree + "'").c_str()), 0);
  std::ofstream(tree + "/README.TXT") << "no game here\n";
  const std::string plain = dir_ / "plain.iso";
  const std::string make = "xorriso -as mkisofs -quiet -V PLAIN -o '" + plain + "' '" + tree + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const struct {
    const char* label;
    std::string image;
    std::string line;
  } cases[] = {
      {"an ISO without SYSTEM.CNF", plain,
       "[quillrun] Zorbi Velkorn: " + plain +
           ": It is a disc image, but not of a PlayStation 2 game (it has no SYSTEM.CNF).\n"},
      {"no such image", dir_ / "absent.iso",
       "[quillrun] Zorbi Velkorn: " + (dir_ / "absent.iso") +
           ": It cannot be opened (No such file or directory).\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--iso '" + c.image + "' --config none --deterministic");
    EXPECT_EQ(run.status, 3) << c.label << "\n" << run.err;
    EXPECT_TRUE(Has(run.err, "[quillrun] disc: refused disc")) << c.label << "\n" << run.err;
    EXPECT_TRUE(Has(run.err, c.line)) << c.label << "\n" << run.err;
    EXPECT_FALSE(Has(run.err, "[quillrun] module:")) << c.label << "\n" << run.err;
    EXPECT_FALSE(Has(run.err, "not found on the disc")) << c.label << "\n" << run.err;
  }
}

// The game's own entry boots and runs the game's frames on the bare title disc with its menus'
// files, whose executable names every picture the run asks for (start-up, loading, the panel, the
// area picture) and whose archive holds them: the flow leaves Starting and the run goes on to its
// stop, with no picture's failure line.
TEST_F(QuillrunRun, TheProgramsOwnEntryRunsTheGamesFrames) {
  const std::string image = dir_ / "bare.iso";
  std::string error;
  ASSERT_TRUE(qr::fixtures::TitlePartsDisc({"menus"}, true).Write(image, &error)) << error;
  const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "",
                                 "--iso '" + image + "' --config none --deterministic --stop-at 120 "
                                 "--trace-state --mc-dir '" + (dir_ / "cards") + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --stop-at: exit 0\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 120 boundaries, ")) << run.err;
  EXPECT_TRUE(Has(run.err, ": Starting (1) <- WaitingForLoader (0)")) << run.err;
  EXPECT_TRUE(Has(run.err, "<- Starting (1)")) << run.err;
  EXPECT_FALSE(Has(run.err, "does not name its file")) << run.err;
  EXPECT_FALSE(Has(run.err, "picture's file is not on the disc")) << run.err;
  EXPECT_FALSE(Has(run.err, "cannot be loaded")) << run.err;
  EXPECT_FALSE(Has(run.err, "entry returned")) << run.err;
}

// On a disc that has only what the boot needs the entry boots and runs the game's frames until
// Starting: its executable names no start-up picture, so Starting ends the run as for a missing one
// (status 7, the picture's line and the flow's), with the end reports.
TEST_F(QuillrunRun, ADiscThatNamesNoStartUpPictureEndsInStarting) {
  const std::string args = "--iso '" + GoodDisc() + "' --config none --deterministic --stop-at 120";
  const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", args + " --trace-state");
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] fpu: rounding toward zero on the game thread")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] loading: picture 0 of picture bank 2: the executable does not "
                           "name its file; it is not loaded\n"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] game: the start-up picture cannot be loaded; the run ends\n"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] Platform::System::Exit(7)\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "entry returned")) << run.err;
  // The end reports follow the run, which ends on Starting's second frame.
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 63 boundaries, ")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] game time: ")) << run.err;
  EXPECT_TRUE(Has(run.err, "\n[quillrun] present=")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] call_indirect adapted: ")) << run.err;
  EXPECT_FALSE(Has(run.err, "[quillrun] heap: not started\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "@ boundary 62: Starting (1) <- WaitingForLoader (0)")) << run.err;
  // The state word read from guest memory at Starting's first boundary: the controller whose
  // address 0x309888 holds, its u64 at +8, the current state in bits 44-49.
  const auto word_at = [&](uint32_t address) -> uint32_t {
    const uint32_t line = address & ~63u;  // the dump writes 16 words a line from a 64-byte boundary
    const std::string spec = "QR_DIAG_MEMDUMP=62:" + Hex(line) + "+40";
    const Outcome dump = RunProgram(dir_, QR_QUILLRUN_BIN, spec, args);
    const std::string head = "[qr.memdump] b 62 0x" + Hex(line, 8) + ":";
    const size_t at = dump.err.find(head);
    EXPECT_NE(at, std::string::npos) << dump.err;
    if (at == std::string::npos) return 0;
    return uint32_t(std::stoul(dump.err.substr(at + head.size() + 9 * ((address - line) / 4) + 1, 8), nullptr, 16));
  };
  const uint32_t controller = word_at(0x309888);
  ASSERT_NE(controller, 0u);
  EXPECT_EQ((word_at(controller + 12) >> 12) & 0x3Fu, 1u);  // bits 44-49 of the u64: Starting
}

TEST_F(QuillrunRun, TheAudioReportCountsTheBoundariesMixed) {
  struct Case {
    const char* args;
    const char* line;
  } cases[] = {
      {"--stop-at 5 --no-audio", "[quillrun] audio: device=0 hz=60 ticks=5 frames=4000 pushed=0 "},
      {"--stop-at 5", "[quillrun] audio: device=1 hz=60 ticks=5 frames=4000 pushed=6400 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = Game("services", c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.err, c.line)) << run.err;
    EXPECT_TRUE(Has(run.err, "[quillrun] stream: opens=")) << run.err;
    EXPECT_TRUE(Has(run.err, "[quillrun] movie: constructs=0 ")) << run.err;
  }
}

TEST_F(QuillrunRun, EachEndOfTheRunHasItsStatus) {
  struct Case {
    const char* entry;
    const char* args;
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"return", "", 1, "[quillrun] entry returned (unexpected)\n"},
      {"return", "--verbose", 1, "[quillrun] fiber: env "},
      {"exit", "", 3, "[quillrun] Platform::System::Exit(3)\n"},
      {"return", "--test-trap", 70, "[quillrun] trap in game code: Out-of-bounds access in linear memory or a table (code 1)\n"},
      {"boundaries", "--stop-at 5", 0, "[quillrun] --stop-at 5 reached\n[quillrun] --stop-at: exit 0\n"},
      {"boundaries", "--load-state absent.state", 6, "[quillrun] --load-state: cannot open: absent.state\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.args);
    const Outcome run = Game(c.entry, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Has(run.err, c.line)) << run.err;
  }
}

TEST_F(QuillrunRun, TheGameThreadRoundsTowardZeroUnlessAskedNotTo) {
  const std::string args = "--iso '" + GoodDisc() + "' --config none --deterministic";
  Outcome run = RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=rounding", args);
  EXPECT_EQ(run.status, 30) << run.err;
  run = RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=rounding QR_EE_ROUNDING=0", args);
  EXPECT_EQ(run.status, 31) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] fpu: the host's round-to-nearest on the game thread (QR_EE_ROUNDING=0)\n"))
      << run.err;
}

TEST_F(QuillrunRun, StartUpLeavesTheGuestKernelModelUnbound) {
  const Outcome run = Game("kernel", "");
  EXPECT_EQ(run.status, 40) << run.err;
}

TEST_F(QuillrunRun, PlayRestartsWithoutAddressSpaceRandomisation) {
  const std::string args = "--iso '" + GoodDisc() + "' --config none";
  const Outcome run = RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=aslr", args, false);
  if (Has(run.err, "[quillrun] restart for ")) GTEST_SKIP() << "this host refuses the restart: " << run.err;
  EXPECT_EQ(run.status, 20) << run.err;
  // The restarted program does not restart again, and says the disc line once.
  EXPECT_EQ(run.err.find("[quillrun] disc: "), run.err.rfind("[quillrun] disc: ")) << run.err;
  // Deterministic runs and QR_NO_RESPAWN keep the process as it is (randomised, unless this test
  // itself runs without randomisation).
  const int persona = ::personality(0xffffffff);
  if (persona == -1 || (persona & ADDR_NO_RANDOMIZE)) return;
  EXPECT_EQ(RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=aslr", args + " --deterministic", false).status, 21);
  EXPECT_EQ(RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=aslr", args).status, 21);
}

TEST_F(QuillrunRun, StopAtStopsAtItsBoundaryAfterTheSaveDueThere) {
  ASSERT_EQ(::mkdir((dir_ / ".quillrun").c_str(), 0700), 0);  // the data folder keeps the key
  const Outcome run = Game("boundaries", "--stop-at 5 --save-state five.state@5 --save-state early.state@2");
  EXPECT_EQ(run.status, 0) << run.err;
  // Each request is served at its boundary, before the stop that is due at the same one.
  const size_t early = run.err.find("[quillrun] savestate: saved early.state at boundary 2 (");
  const size_t save = run.err.find("[quillrun] savestate: saved five.state at boundary 5 (");
  ASSERT_NE(early, std::string::npos) << run.err;
  EXPECT_LT(early, save);
  const size_t stop = run.err.find("[quillrun] --stop-at: exit 0\n");
  ASSERT_NE(save, std::string::npos) << run.err;
  ASSERT_NE(stop, std::string::npos) << run.err;
  EXPECT_LT(save, stop);
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 5 boundaries, 5 fields")) << run.err;
}

// A state saved by one process loads in a second one: both run without address-space
// randomisation (the program restarts itself for --save-state and --load-state), and the game fiber
// continues from the checkpoint where the state was saved, with its stack and its memory.
TEST_F(QuillrunRun, AStateSavedByOneProcessContinuesInAnother) {
  ASSERT_EQ(::mkdir((dir_ / ".quillrun").c_str(), 0700), 0);
  const std::string disc = GoodDisc();
  // Every child has a time limit: a hung run is killed and fails here.
  const auto run = [&](const std::string& args) {
    return RunProgram(dir_, "timeout", "QR_TEST_ENTRY=counter",
                      "-s KILL 30 '" + std::string(QR_TESTGAME_BIN) + "' --iso '" + disc +
                          "' --config none --deterministic " + args,
                      false);
  };
  const Outcome first = run("--save-state s.state@3 --stop-at 6");
  if (Has(first.err, "[quillrun] restart for ")) GTEST_SKIP() << "this host refuses the restart: " << first.err;
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(Has(first.err, "[quillrun] savestate: saved s.state at boundary 3 (")) << first.err;
  EXPECT_TRUE(Has(first.err, "[test] step 5 memory 5 after boundary 5\n")) << first.err;

  const Outcome second = run("--load-state s.state --stop-at 5");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(Has(second.err, "[quillrun] savestate: loaded s.state (boundary 3, ")) << second.err;
  // The first step after the load is the one that followed the save's checkpoint.
  const size_t step = second.err.find("[test] step ");
  ASSERT_NE(step, std::string::npos) << second.err;
  EXPECT_EQ(second.err.compare(step, 43, "[test] step 3 memory 3 after boundary 3\n[te"), 0) << second.err;
  EXPECT_TRUE(Has(second.err, "[test] step 4 memory 4 after boundary 4\n")) << second.err;
  EXPECT_FALSE(Has(second.err, "relocated ")) << second.err;

  // A state this installation did not write is refused before the game runs, with status 6.
  ASSERT_EQ(::rename((dir_ / ".quillrun/savestate.key").c_str(), (dir_ / "old.key").c_str()), 0);
  const Outcome refused = run("--load-state s.state --stop-at 5");
  EXPECT_EQ(refused.status, 6) << refused.err;
  EXPECT_TRUE(Has(refused.err, "[quillrun] --load-state: the savestate key ")) << refused.err;
  EXPECT_FALSE(Has(refused.err, "[test] step")) << refused.err;
}

// F5 and F8 pressed in one boundary: the keys' save is served first, gets its sidecar, and the load
// of the state just saved follows at the same checkpoint; the game plays on from there.
TEST_F(QuillrunRun, TheSavestateKeysSaveWithASidecarAndLoad) {
  ASSERT_EQ(::mkdir((dir_ / ".quillrun").c_str(), 0700), 0);
  const Outcome run = Game("counter", "--inject-key F5@3-3 --inject-key F8@3-3 --stop-at 6");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string slot = dir_ / ".quillrun/savestates/slot0.ps2st";
  const std::string lines[] = {
      "[quillrun] savestate: F5 -> slot 0 (" + slot + ") @3\n",
      "[quillrun] savestate: F8 <- slot 0 (" + slot + ") @3\n",
      "[quillrun] savestate: saved " + slot + " at boundary 3 (",
      "[quillrun] savestate: " + slot + ".meta written (",
      "[quillrun] savestate: loaded " + slot + " (boundary 3, ",
      "[quillrun] savestate: " + slot + " loaded in place\n",
      "[test] step 4 memory 4 after boundary 4\n",
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = run.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << run.err;
    at = found;
  }
  const std::string meta = ReadWhole(slot + ".meta");
  EXPECT_EQ(meta.rfind("frame=3\nwall_ms=", 0), 0u) << meta;
  EXPECT_TRUE(Has(meta, "\ncomposition=quillrun\nsections=")) << meta;
  // The sections in registration order: the graphics host's comes with the first reading of the
  // graphics switches, the clock's with the clock.
  EXPECT_TRUE(Has(meta, "QRCK:v1,")) << meta;
  EXPECT_TRUE(Has(meta, "QRGX:v1,")) << meta;
  EXPECT_TRUE(Has(meta, "QRHD:v1,RAM0:v1,QRWA:v1,QRSK:v1,QRMC:v1")) << meta;
}

TEST_F(QuillrunRun, RunSecondsStopsAtABoundary) {
  const Outcome run = RunProgram(dir_, QR_TESTGAME_BIN, "QR_TEST_ENTRY=boundaries",
                          "--iso '" + GoodDisc() + "' --config none --run-seconds 1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --run-seconds elapsed: exit 0\n")) << run.err;
  EXPECT_TRUE(Has(run.err, " (play 60 Hz)")) << run.err;
}

TEST_F(QuillrunRun, QrProfStartsTheProfilerBeforeTheRunLoop) {
  struct Case {
    const char* env;
    const char* line;  // null: no profiler line at all
  };
  const Case cases[] = {
      {"", nullptr},
      {"QR_PROF=0 QR_PROF_BENCH=0", nullptr},
      {"QR_PROF=1 QR_PROF_US=50 QR_PROF_EVERY=0",
       "[qr.prof] sampling the game / render / build threads every 0.1 ms (QR_PROF_US); a report every 1 presents\n"},
      {"QR_PROF_BENCH=1", "\n[qr.prof] bench done ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const Outcome run = RunProgram(dir_, QR_TESTGAME_BIN, std::string("QR_TEST_ENTRY=boundaries ") + c.env,
                                   "--iso '" + GoodDisc() + "' --config none --deterministic --stop-at 5");
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.line == nullptr) {
      EXPECT_FALSE(Has(run.err, "[qr.prof]")) << run.err;
    } else {
      EXPECT_TRUE(Has(run.err, c.line)) << run.err;
    }
  }
}

TEST_F(QuillrunRun, AGameThatStopsReachingBoundariesIsNotASuccess) {
  const Outcome run = Game("hang", "--run-seconds 1");
  EXPECT_EQ(run.status, 71) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --run-seconds: the game stopped reaching frame boundaries\n"))
      << run.err;
  EXPECT_FALSE(Has(run.err, "[quillrun] clock:")) << run.err;
}

TEST_F(QuillrunRun, StartUpFailuresHaveTheirStatus) {
  struct Case {
    const char* name;
    std::string boot, executable, bytes;
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"missing executable", "SLES_500.00", "", "", 3,
       "disc.iso: It is a PlayStation 2 disc (SLES-50000), but not the game: SLES_500.00 is "
       "missing.\n"},
      {"bad executable", "SLES_500.00", "SLES_500.00", "not an executable", 4, "[quillrun] retail image: "},
      {"refused region", "SLPM_600.00", "SLPM_600.00", Executable(), 3, "needs an address map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = Disc(dir_, c.boot, c.executable, c.bytes);
    const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--iso '" + image + "' --config none --deterministic");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Has(run.err, c.line)) << run.err;
  }
}

// --autopilot drives pad 0 from its plan in place of a pad script, and --record-pad records what
// it pressed; a plan that cannot be read or has a bad line ends start-up with status 2 and its line.
// Options given their "nothing" value (0) are accepted and the dry run goes on.
TEST_F(QuillrunRun, AutopilotFromTheCommandLine) {
  const std::string plan = dir_ / "plan.txt";
  ASSERT_TRUE(qr::fixtures::WriteBytes(plan, "idle 2  # then CROSS\nhold CROSS 2\n"));
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir_ / "hold.script", "hold 1 9 SQUARE\n"));
  const std::string log = dir_ / "run.log";
  Outcome run = Game("pads", "--pad-script '" + dir_ / "hold.script" + "' --autopilot '" + plan +
                                 "' --record-pad '" + log + "' --stop-at 8");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* line : {"[autopilot] plan ", "plan.txt: 2 steps\n", "[test] pad 0 buttons 4000 at boundary 3\n",
                           "[test] pad 0 buttons 0000 at boundary 5\n", "[autopilot] @5 plan complete\n"}) {
    EXPECT_TRUE(Has(run.err, line)) << line << "\n" << run.err;
  }
  EXPECT_FALSE(Has(run.err, "buttons 8000")) << run.err;
  std::ifstream in(log);
  std::stringstream read;
  read << in.rdbuf();
  EXPECT_TRUE(Has(read.str(), "\n3 4000 128 128 128 128  # CROSS\n")) << read.str();

  const struct {
    const char* text;  // nullptr: no file
    const char* line;
  } bad[] = {{"idle 1\ngoto 1\n", ":2: goto X Z [RADIUS] [MAX_FRAMES]\n"}, {nullptr, ""}};
  for (const auto& b : bad) {
    const std::string path = dir_ / (b.text ? "bad.txt" : "missing.txt");
    if (b.text) {
      ASSERT_TRUE(qr::fixtures::WriteBytes(path, b.text));
    }
    run = Game("pads", "--autopilot '" + path + "' --stop-at 3");
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string expected = b.text ? "[quillrun] autopilot: " + path + b.line : "[quillrun] autopilot: cannot open " + path + "\n";
    EXPECT_TRUE(Has(run.err, expected)) << run.err;
  }
  const Outcome zero = RunProgram(dir_, QR_QUILLRUN_BIN, "",
                                  "--iso '" + GoodDisc() + "' --config none --dry-run --close-at 0 --press 0");
  EXPECT_EQ(zero.status, 0) << zero.err;
}

// QR_TEST_ACTIONS is read once the game module is loaded: a good list installs its hook, a bad
// item ends start-up with status 2 and its text.
TEST_F(QuillrunRun, TestActionsFromTheEnvironment) {
  const std::string args = "--iso '" + GoodDisc() + "' --config none --dry-run";
  Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "QR_TEST_ACTIONS='teleport 1 2 3@100;hitpoints 4@9'", args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[qr.test] on: 2 test requests (QR_TEST_ACTIONS)\n")) << run.err;
  run = RunProgram(dir_, QR_QUILLRUN_BIN, "QR_TEST_ACTIONS='teleport 1 2@100'", args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] teleport X Y Z [NAME]: 'teleport 1 2'\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "[qr.test] on:")) << run.err;
}

// --trace-player and --trace-bodies install their traces (0 meaning every boundary) with their
// lines; without a played character or a physics world the body trace says so at each sample.
TEST_F(QuillrunRun, ProbeOptionsInstallTheirTraces) {
  const Outcome run = Game("states", "--stop-at 3 --trace-player 0 --trace-bodies 2");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[probe] tracing the played character every 1 boundaries (and at every chunk "
                           "change)\n[probe] tracing the physics world's floating bodies every 2 boundaries\n"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[bodies] @1 no physics world (0x00000000)\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "[bodies] @3 no physics world (0x00000000)\n")) << run.err;
  EXPECT_FALSE(Has(run.err, "[bodies] @2 ")) << run.err;
}

TEST_F(QuillrunRun, TraceStateWritesEachChangeOfTheGameState) {
  const Outcome run = Game("states", "--stop-at 5 --trace-state");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string first = "[quillrun] game state @ boundary 1: Title (7) <- LoadingTitle (6), next Title (7)\n";
  const std::string third = "[quillrun] game state @ boundary 3: Playing (12) <- Title (7), next Paused (15)\n";
  EXPECT_TRUE(Has(run.err, first + third)) << run.err;
  EXPECT_EQ(run.err.find("[quillrun] game state @"), run.err.find(first)) << run.err;
  EXPECT_EQ(run.err.rfind("[quillrun] game state @"), run.err.find(third)) << run.err;
}

// The mods folder and --mod at start-up: the scan's lines, the two state lines, and a --mod that
// names nothing ending the run with status 2.
// --harness-out: the leg's files, with the state trace of the game's states and run.meta finished
// with start-up's keys; a folder that cannot be made ends start-up with status 2.
TEST_F(QuillrunRun, HarnessRunLeavesItsOutputs) {
  const std::string leg = dir_ / "leg";
  const Outcome run = Game("states", "--stop-at 5 --skip-movies --harness-out '" + leg + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] harness leg: " + leg + "\n")) << run.err;
  EXPECT_EQ(ReadWhole(leg + "/state.trace"), "1,7,Title\n3,12,Playing\n") << run.err;
  EXPECT_EQ(ReadWhole(leg + "/frames.pdesc"),
            "# key,w,h,lum_sky,lum_mid,lum_ground,mean_r,mean_g,mean_b,clear_share,dhash\n");
  EXPECT_EQ(ReadWhole(leg + "/mem.mhash"), "");
  const std::string meta = ReadWhole(leg + "/run.meta");
  for (const char* line :
       {"build_id=quillrun ", "\ntree=new\nprofile=deterministic\nenv_ps2=profile=deterministic\n",
        "\nfinalized=1\nport=quillrun\nmem_lane=off\nharness=port\ndisc=", "\nelf=SLES_500.00\n",
        "\nfield_hz=", "\nskip_movies=on\n", "\nstream_model=drive\n", "\nlanguage_request=-1\n",
        "\nplay_pad=\n", "\npresent=present=", "\nexit_status=0\n", "\nwatchdog=1\n", "\nclock=boundaries=5,",
        "\nstate_trace=Title@1;Playing@3\n", "\nstate_trace_lines=2\n", "\nframe_size=0x0\n",
        "\nboundaries=5\n"})
    EXPECT_TRUE(Has(meta, line)) << line << "\n" << meta;
  EXPECT_FALSE(Has(meta, "language_rows_request=")) << meta;

  ASSERT_TRUE(qr::fixtures::WriteBytes(dir_ / "file", "x"));
  const Outcome refused = Game("states", "--harness-out '" + dir_ / "file" + "'");
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_TRUE(Has(refused.err, "[quillrun] --harness-out: cannot create harness leg dir " + dir_ / "file" + ": "))
      << refused.err;
}

TEST_F(QuillrunRun, ModsAreTakenFromTheFolderAndTheCommandLine) {
  const std::string mods = dir_ / "mods";
  ASSERT_TRUE(qr::fixtures::ModFolder::Disc("a_mod", {{"EXTRA.TXT", "x"}}).Write(mods));
  ASSERT_TRUE((qr::fixtures::ModFolder{"arabic", qr::fixtures::ModJson("arabic", "language")}.Write(mods)));
  ASSERT_TRUE((qr::fixtures::ModFolder{"Bad", qr::fixtures::ModJson("Bad", "disc")}.Write(mods)));
  const std::string base = "--iso '" + GoodDisc() + "' --config none --mods-dir '" + mods + "' --dry-run ";

  Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", base + "--mod speedrun --mod arabic");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] mods: " + mods + "/Bad skipped: a mod's folder is named by its id")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --mod arabic: arabic is a language pack, not a mod: it is offered as a "
                           "text language (GAME OPTIONS > TEXT LANGUAGE, --text-language arabic) -- nothing to "
                           "switch on\n"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] mods: level_select=off speedrun=on(--mod) infinite_lives=off "
                           "a_mod=off; saves -> the -mods card\n"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] mods: 1 folder (a_mod disc off), order: none; language packs (not "
                           "mods): arabic\n"))
      << run.err;

  run = RunProgram(dir_, QR_QUILLRUN_BIN, "", base + "--mod nothing");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] --mod nothing: no built-in mod and no mods folder mod of that id (mods: "
                           "level_select=off speedrun=off infinite_lives=off a_mod=off; saves -> the vanilla "
                           "card)\n"))
      << run.err;
  EXPECT_FALSE(Has(run.err, "[quillrun] module:")) << run.err;
}

TEST_F(QuillrunRun, AnExecutableOnTheHost) {
  const std::string elf = dir_ / "game.elf";
  std::ofstream(elf, std::ios::binary) << Executable();
  Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--elf '" + elf + "' --config none --dry-run");
  EXPECT_EQ(run.status, 0) << run.err;
  run = RunProgram(dir_, QR_QUILLRUN_BIN, "", "--elf absent.elf --config none --deterministic");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] cannot read absent.elf\n")) << run.err;
}

// Outside input that once made a run hang: an image whose folders share extents (10^15 folders
// for a walk that follows every record), and a FIFO or a device where a file is expected. Each
// run ends at once with a refusal (`timeout` turns a hang into a failure).
TEST_F(QuillrunRun, HostileInputsEndAtOnce) {
  const std::string wide = dir_ / "wide.iso";
  ASSERT_TRUE(qr::fixtures::WriteBytes(wide, qr::fixtures::SharedExtentImage(15, 10)));
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string disc = GoodDisc();
  struct Case {
    const char* label;
    std::string args;
    std::string line;
  };
  const Case cases[] = {
      {"folders sharing extents", "--config none --iso '" + wide + "' --dry-run",
       "It is a disc image, but not of a PlayStation 2 game (it has no SYSTEM.CNF)."},
      {"a FIFO as the image", "--config none --iso '" + fifo + "' --dry-run",
       "It cannot be opened (not a regular file)."},
      {"a FIFO as the settings file", "--iso '" + disc + "' --config '" + fifo + "' --dry-run",
       fifo + ": cannot read (not a regular file)"},

      {"a FIFO as the region map",
       "--config none --iso '" + disc + "' --region-map '" + fifo + "' --dry-run",
       "not a regular file"},
      {"a device as the region map",
       "--config none --iso '" + disc + "' --region-map /dev/zero --dry-run",
       "cannot read /dev/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    const Outcome run =
        RunProgram(dir_, "timeout", "", "20 '" + std::string(QR_QUILLRUN_BIN) + "' " + c.args);
    EXPECT_NE(run.status, 124) << c.label << ": it hung\n" << run.err;
    EXPECT_TRUE(Has(run.err, c.line)) << c.label << "\n" << run.err;
  }
  const Outcome load = Game("close", "--load-state '" + fifo + "'");
  EXPECT_EQ(load.status, 6) << load.err;
  EXPECT_TRUE(Has(load.err, "not a regular file")) << load.err;
}

TEST_F(QuillrunRun, NoDiscImageIsAUsageError) {
  // No remembered image, no chooser on PATH-less runs: the player is told and the usage follows.
  const Outcome run = RunProgram(dir_, QR_QUILLRUN_BIN, "PATH=/nonexistent", "--config none");
  if (Has(run.err, "zenity") || Has(run.err, "kdialog")) GTEST_SKIP() << "a chooser answered";
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "No disc image was chosen.")) << run.err;
}

TEST_F(QuillrunRun, AWindowCloseEndsTheRunAtTheNextPadSampling) {
  Outcome run = Game("close", "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[qr.gfx] window closed: exit\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 1 boundaries")) << run.err;

  run = Game("pads", "--close-at 5");
  EXPECT_EQ(run.status, 0) << run.err;
  const size_t posted = run.err.find("[quillrun] --close-at 5: window close posted (SDL_QUIT queued)\n");
  const size_t closed = run.err.find("[qr.gfx] window closed: exit\n");
  ASSERT_NE(posted, std::string::npos) << run.err;
  ASSERT_NE(closed, std::string::npos) << run.err;
  EXPECT_LT(posted, closed);
  EXPECT_TRUE(Has(run.err, "[quillrun] clock: 6 boundaries")) << run.err;
}

TEST_F(QuillrunRun, PadZeroFromTheCommandLine) {
  struct Case {
    const char* args;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"--verbose", {"[quillrun] input: SDL InputSystem on pad 0 (kbm=on,", "[test] pad 0 buttons 0000 at boundary 1\n"}, {}},
      {"--press 0x0040", {"[test] pad 0 buttons 4000 at boundary 1\n"}, {"buttons 0000"}},
      {"--inject-key Space@2-3",
       {"[test] pad 0 buttons 0000 at boundary 1\n", "[test] pad 0 buttons 4000 at boundary 2\n",
        "[test] pad 0 buttons 0000 at boundary 4\n"}, {}},
      {"--no-kbm --inject-key Space@2-3", {"[test] pad 0 buttons 0000 at boundary 1\n"}, {"buttons 4000"}},
      {"--no-sdl-input --verbose --inject-key Space@2-3", {"[test] pad 0 buttons 0000 at boundary 1\n"},
       {"SDL InputSystem", "buttons 4000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = Game("pads", std::string(c.args) + " --stop-at 5");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(run.err, line)) << line << "\n" << run.err;
    for (const std::string& line : c.absent) EXPECT_FALSE(Has(run.err, line)) << line << "\n" << run.err;
  }
}

TEST_F(QuillrunRun, InjectedKeysAreCheckedBeforeTheGameStarts) {
  const std::string usage = "usage: quillrun ";
  const std::pair<const char*, std::string> cases[] = {
      {"Space2-3", usage},
      {"Space@23", usage},
      {"Space-1@2", usage},
      {"Bogus@1-2", "[quillrun] --inject-key: not an SDL key name: Bogus\n"},
  };
  for (const auto& [value, line] : cases) {
    SCOPED_TRACE(value);
    const Outcome run = Game("pads", std::string("--inject-key ") + value);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind(line, 0), 0u) << run.err;
  }
}

// --pad-script drives pad 0, --record-pad writes what pad 0 did up to the end of the run, and a
// pad log that cannot be read ends start-up with status 2.
TEST_F(QuillrunRun, PadLogsAndScriptsFromTheCommandLine) {
  ASSERT_TRUE(qr::fixtures::WriteBytes(dir_ / "hold.script", "hold 2 3 CROSS\n"));
  const std::string log = dir_ / "run.log";
  Outcome run = Game("pads", "--pad-script '" + dir_ / "hold.script" + "' --record-pad '" + log +
                                 "' --stop-at 5");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* line : {"[quillrun] padlog: script ", " (1 entries)\n",
                           "[test] pad 0 buttons 4000 at boundary 2\n",
                           "[test] pad 0 buttons 0000 at boundary 4\n"}) {
    EXPECT_TRUE(Has(run.err, line)) << line << "\n" << run.err;
  }
  std::ifstream in(log);
  std::stringstream read;
  read << in.rdbuf();
  const std::string text = read.str();
  EXPECT_TRUE(Has(text, "\n2 4000 128 128 128 128  # CROSS\n4 0000 128 128 128 128  # NONE\n"))
      << text;
  EXPECT_TRUE(Has(text, "\n# end at boundary 5\n")) << text;

  run = Game("pads", "--play-pad '" + dir_ / "missing.log" + "'");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(Has(run.err, "[quillrun] padlog: cannot open " + dir_ / "missing.log" +
                               ": No such file or directory\n"))
      << run.err;
}

}  // namespace
