/*
 * Checks the mod tool's command line: exact text on each stream, exit codes, JSON results and
 * progress lines. Most tests call the tool's code in-process: Invoke hands Main an argument vector
 * and a Console made of two temporary files, and Drain reads each file back into a string. The
 * tests of Finish and StderrProgress skip Main and pass temporary files straight in. The last test
 * runs the built program through a shell, so that real process statuses and streams are covered
 * too, and skips itself when the program is not found.
 */
#include "modtool/cli/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qr::modimport::cli {
namespace {

// Flushing and rewinding come first because the stream has just been written: without the rewind,
// reading would start at the end and give nothing. The read stops at end of file, so the same
// stream can be written again afterwards.
std::string Drain(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

struct Outcome {
  // No test expects -1, so an Outcome that never got a result from Main cannot pass for one.
  int code = -1;
  std::string out;
  std::string err;
};

// Takes the arguments by value because Main wants mutable char pointers: they point into this
// copy, which lives until Main has returned.
Outcome Invoke(std::vector<std::string> args) {
  args.insert(args.begin(), "quillrun-modtool");
  std::vector<char*> argv;
  // The pointers are taken only after the program name is inserted, since the insertion can move
  // the strings and leave earlier pointers dangling.
  for (auto& a : args) argv.push_back(a.data());
  // The closing null is not counted in argc, as in a real main: {"detect", "mod"} gives an argc of
  // 3 and four entries in argv.
  argv.push_back(nullptr);
  Console console{std::tmpfile(), std::tmpfile()};
  Outcome r;
  r.code = Main(int(args.size()), argv.data(), console);
  r.out = Drain(console.out);
  r.err = Drain(console.err);
  std::fclose(console.out);
  std::fclose(console.err);
  return r;
}

const std::string kUsageText = kUsage;

TEST(ModtoolCommandLine, UsageText) {
  int lines = 0;
  for (char c : kUsageText) lines += c == '\n';
  EXPECT_EQ(lines, 7);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(kUsageText.rfind("usage:\n", 0), 0u);
  EXPECT_NE(kUsageText.find("  quillrun-modtool region-map --pal <the European disc> --disc "
                            "<another region's disc> [--out FILE] [--symbols FILE] [--json] [--force]\n"),
            std::string::npos);
  // The option is accepted, as the import tests use it throughout, but the usage text must not
  // mention it.
  EXPECT_EQ(kUsageText.find("--quiet"), std::string::npos);
}

TEST(ModtoolCommandLine, GrammarAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  const std::string u = kUsageText;
  // Status 2 means the command line was not understood, 1 that a well-formed command failed, and 0
  // that help was asked for, even with nonsense after it. Help goes to stdout, while usage shown
  // for a mistake goes to stderr. An --iso with no value after it is reported as an unknown
  // option. In the last row --iso swallows --json, so the answer is a plain line and not an
  // object.
  const Case cases[] = {
      {{}, 2, "", u},
      {{"--help"}, 0, u, ""},
      {{"-h", "import", "--bogus"}, 0, u, ""},
      {{"import"}, 2, "", u},
      {{"frobnicate"}, 2, "", u},
      {{"import", "mod.zip", "--iso"}, 2, "", "quillrun-modtool: unknown option --iso\n" + u},
      {{"import", "mod.zip", "--iso", "d.iso", "--mods"}, 2, "",
       "quillrun-modtool: unknown option --mods\n" + u},
      {{"inspect", "a", "b", "--iso", "d.iso"}, 2, "", "quillrun-modtool: one mod at a time (b)\n" + u},
      {{"inspect", "a", "", "--iso", "d.iso"}, 2, "", "quillrun-modtool: one mod at a time ()\n" + u},
      {{"detect", "mod", "-x"}, 2, "", "quillrun-modtool: unknown option -x\n" + u},
      {{"detect", "mod", "--JSON"}, 2, "", "quillrun-modtool: unknown option --JSON\n" + u},
      {{"inspect", "mod"}, 2, "", u},
      {{"verify", "mods/x"}, 2, "", u},
      {{"import", "mod", "--iso", "d.iso"}, 2, "", u},
      {{"import", "--iso", "d.iso", "--mods", "m"}, 2, "", u},
      {{"detect", ""}, 2, "", u},
      {{"inspect", "mod", "--iso", ""}, 2, "", u},
      // An unknown word with a missing part gets only the usage text; with every part, its message.
      {{"frobnicate", "mod"}, 2, "", u},
      {{"frobnicate", "mod", "--iso", "d.iso"}, 2, "", "quillrun-modtool: unknown command frobnicate\n" + u},
      {{"Detect", "mod", "--iso", "d.iso", "--json"}, 2, "", "quillrun-modtool: unknown command Detect\n" + u},
      // The value after --iso is taken whatever it looks like; an empty argument before the target
      // is replaced by it.
      {{"detect", "", "mod", "--iso", "--json"}, 1, "not a mod: there is no such file or folder\n",
       "quillrun-modtool: there is no such file or folder\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The brackets keep empty arguments visible in a failure message: {"detect", ""} is shown as
    // [detect] [].
    for (const auto& a : c.args) joined += "[" + a + "] ";
    const Outcome r = Invoke(c.args);
    EXPECT_EQ(r.code, c.code) << joined;
    EXPECT_EQ(r.out, c.out) << joined;
    EXPECT_EQ(r.err, c.err) << joined;
  }
}

TEST(ModtoolCommandLine, RegionMapTakesTheCommandLineWhole) {
  // Its own messages and statuses (the region-map tests cover the command itself); --help after
  // it is one of its unknown arguments, not the tool's.
  const Outcome none = Invoke({"region-map"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "quillrun-modtool region-map: --pal and --disc are both needed\n");
  const Outcome help = Invoke({"region-map", "--help"});
  EXPECT_EQ(help.code, 2);
  // Only the start is compared, so the rest of that usage text can change without touching this
  // test.
  EXPECT_EQ(help.err.rfind("usage: quillrun-modtool region-map --pal ", 0), 0u);
}

TEST(ModtoolCommandLine, JsonPrintsExactlyOneObject) {
  // The quotes in the target must come out escaped in the JSON, and a repeated --iso is accepted.
  // The failure is reported twice: inside the object on stdout and as a plain line on stderr.
  const Outcome r = Invoke({"detect", "my \"mod\".zip", "--json", "--iso", "x", "--iso", "d.iso"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "{\n"
            "  \"command\": \"detect\",\n"
            "  \"target\": \"my \\\"mod\\\".zip\",\n"
            "  \"kind\": \"\",\n"
            "  \"label\": \"not a mod\",\n"
            "  \"detected\": \"there is no such file or folder\",\n"
            "  \"ok\": false,\n"
            "  \"error\": \"there is no such file or folder\"\n"
            "}\n");
  EXPECT_EQ(r.err, "quillrun-modtool: there is no such file or folder\n");
  json::Value v;
  EXPECT_TRUE(json::Parse(r.out, &v));
}

TEST(ModtoolCommandLine, FinishAndStrings) {
  Console console{std::tmpfile(), std::tmpfile()};
  json::Value result = json::Value::Obj();
  result.Set("command", json::Value::Str("inspect"));
  result.Set("files", Strings({"A", "b"}));
  // The first argument selects JSON output and the third says whether the command succeeded. On
  // success the error text is dropped, and "ok" is added after the members already set.
  EXPECT_EQ(Finish(true, result, true, "ignored", console), 0);
  EXPECT_EQ(Drain(console.out),
            "{\n  \"command\": \"inspect\",\n  \"files\": [\n    \"A\",\n    \"b\"\n  ],\n"
            "  \"ok\": true\n}\n");
  EXPECT_EQ(Drain(console.err), "");
  EXPECT_EQ(result.Get("ok"), nullptr);  // the caller's object is not changed
  std::fclose(console.out);
  std::fclose(console.err);

  Console plain{std::tmpfile(), std::tmpfile()};
  // Without JSON nothing goes to stdout, and a failure becomes one prefixed line on stderr with
  // status 1.
  EXPECT_EQ(Finish(false, result, false, "the mod is damaged", plain), 1);
  EXPECT_EQ(Drain(plain.out), "");
  EXPECT_EQ(Drain(plain.err), "quillrun-modtool: the mod is damaged\n");
  EXPECT_EQ(Finish(false, result, true, "", plain), 0);
  std::fclose(plain.out);
  std::fclose(plain.err);
  EXPECT_EQ(json::Write(Strings({})), "[]\n");
}

// Plays the steps through one reporter and returns what it printed. The reporter remembers its
// last line between calls, so the order of the steps matters. The file is closed only after the
// last report.
std::string ProgressLines(bool silent, const std::vector<std::pair<std::string, double>>& steps) {
  std::FILE* err = std::tmpfile();
  Progress p = StderrProgress(silent, err);
  EXPECT_FALSE(p.cancel);
  for (const auto& s : steps) p.report(s.first, s.second);
  const std::string text = Drain(err);
  std::fclose(err);
  return text;
}

TEST(ModtoolProgressLines, OneLinePerFivePointsAndAtTheEnd) {
  // 4% is only two points above the printed 2%, so it is held back; 7% is five above and is
  // printed.
  EXPECT_EQ(ProgressLines(false, {{"hash", 0.02}, {"hash", 0.04}, {"hash", 0.07}}),
            "[modtool] hash 2%\n[modtool] hash 7%\n");
  // 100% is printed although it is only two points above 98%, and a second 100% is not repeated.
  EXPECT_EQ(ProgressLines(false, {{"hash", 0.98}, {"hash", 1.0}, {"hash", 1.0}}),
            "[modtool] hash 98%\n[modtool] hash 100%\n");
  // A new stage always prints its first report, even at a lower percentage.
  EXPECT_EQ(ProgressLines(false, {{"a", 0.5}, {"b", 0.5}, {"b", 0.52}, {"a", 0.3}}),
            "[modtool] a 50%\n[modtool] b 50%\n[modtool] a 30%\n");
  // Rounding is to the nearest whole percent: 0.045 is 5 (4.5 rounds up), 0.0449 is 4.
  EXPECT_EQ(ProgressLines(false, {{"s", 0.0}, {"s", 0.0449}, {"s", 0.05}}),
            "[modtool] s 0%\n[modtool] s 5%\n");
  EXPECT_EQ(ProgressLines(false, {{"s", 0.045}}), "[modtool] s 5%\n");
  // The percentage is one fused multiply-add: just below 0.005 it stays 0, where a separate
  // multiply and add would round up to 1.
  EXPECT_EQ(ProgressLines(false, {{"s", std::nextafter(0.005, 0.0)}}), "[modtool] s 0%\n");
  // A silent reporter prints nothing, not even a stage's first report or its end.
  EXPECT_EQ(ProgressLines(true, {{"a", 0.0}, {"b", 1.0}}), "");
}

}  // namespace
}  // namespace qr::modimport::cli

namespace qr::modimport::cli {
namespace {

// The program itself, beside the test executable's folder in the build tree.
std::string ProgramPath() {
  char self[4096];
  // readlink does not end its result with a null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, size_t(n));
  // Cutting twice drops the executable's name and then its folder: /b/tests/cli_test becomes
  // /b/tests, then /b/quillrun-modtool.
  path = path.substr(0, path.rfind('/'));
  path = path.substr(0, path.rfind('/')) + "/quillrun-modtool";
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

TEST(ModtoolProgram, ExitCodesAndStreams) {
  const std::string program = ProgramPath();
  if (program.empty()) GTEST_SKIP() << "quillrun-modtool is not built beside the tests";
  // The "detect mod" row counts on the working folder holding nothing named mod.
  const struct {
    std::string args;
    int code;
    bool out_empty;
    bool err_empty;
  } cases[] = {
      {"", 2, true, false},
      {"--help", 0, false, true},
      {"detect mod --json", 1, false, false},
      {"import mod --iso d.iso", 2, true, false},
  };
  for (const auto& c : cases) {
    const std::string cmd = "'" + program + "' " + c.args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // The exit status means something only if the shell ended normally, so this is asserted before
    // it is read.
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
    // The shell captures stdout alone and test -z succeeds when the capture is empty, so a status
    // of 0 means that nothing was printed.
    const int out_status =
        std::system(("test -z \"$('" + program + "' " + c.args + " 2>/dev/null)\"").c_str());
    EXPECT_EQ(out_status == 0, c.out_empty) << c.args;
    // The order of the redirections matters: stderr is first pointed at the capture and only then
    // is stdout thrown away. The other way round, both would be discarded.
    const int err_status =
        std::system(("test -z \"$('" + program + "' " + c.args + " 2>&1 >/dev/null)\"").c_str());
    EXPECT_EQ(err_status == 0, c.err_empty) << c.args;
  }
}

}  // namespace
}  // namespace qr::modimport::cli
