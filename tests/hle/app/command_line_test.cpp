/*
 * Runs argument lists through qr::ParseCommandLine and checks the outcome (status and output text)
 * together with the Settings and LaunchOptions the parser filled. Most tests are tables whose rows
 * go through Parse, which starts from fresh structs each time, so no row sees what an earlier one
 * set. An accepted list gives status 0; a refused one gives status 2 with the usage text, a
 * "[quillrun]" line, or that line followed by the usage text. The usage text is held here as a
 * second copy and compared exactly, so a new or renamed option has to be changed in both places.
 */
#include "hle/app/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fixtures/temp_dir.h"

namespace {

using qr::LaunchOptions;
using qr::ParseOutcome;
using qr::Settings;

// Everything one run left behind, held by value. The two structs are default-made before the
// parser sees them, so a field that no argument touched still shows its default.
struct Parsed {
  ParseOutcome outcome;
  Settings settings;
  LaunchOptions options;
};

// One key as the parser handed it to the callback, with its range already turned into numbers.
// Keys leave the parser through that callback, which is why they are collected apart from Parsed.
struct Injected {
  std::string key;
  uint64_t from;
  uint64_t to;
};

// Runs the parser as the program's main would, with a program name in front of the arguments.
// Accepted keys are appended to `injected` when it is given; a non-null `refusal` makes the
// callback turn down every key with that text.
Parsed Parse(const std::vector<std::string>& args, std::vector<Injected>* injected = nullptr,
             const char* refusal = nullptr) {
  std::vector<const char*> argv = {"quillrun"};
  // The pointers borrow from the strings in `args`, which outlive the parser call. No null pointer
  // ends the array, so the count passed with it is the parser's only bound.
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  // Captures by reference, so this callback is valid only while Parse is running.
  qr::InjectKeyFn inject = [&](const std::string& key, uint64_t from, uint64_t to,
                               std::string* error) {
    // Tested before the recording step, so a refused key never shows up in `injected`.
    if (refusal != nullptr) {
      *error = refusal;
      return false;
    }
    if (injected != nullptr) injected->push_back({key, from, to});
    return true;
  };
  // The callback records keys during this call, so the caller's list is complete once Parse
  // returns.
  p.outcome = qr::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &p.settings,
                                   &p.options, inject);
  return p;
}

// The expected usage text. Adjacent literals join into one element, and each element ends with its
// own newline. Only the joined text is compared, so where it is split into elements does not
// matter, but every space and newline does.
const char* const kUsageLines[] = {
    "usage: quillrun (--iso <image> [--elf-in-iso NAME] [--region-map FILE] | --elf <file>) "
    "[--dry-run] [--verify-disc] [--verbose] [--run-seconds N] [--test-trap] [--trace-state]\n",
    "       [--deterministic] [--hz 60|50] [--language <name>|0..7] [--text-language <name>] "
    "[--speech-language <name>] [--language-bank N] [--config orvo.ini|none] [--aspect "
    "auto|4:3|16:9|16:10|21:9|32:9] [--frame-rate 30|60|120|144|240|uncapped] [--fps-counter "
    "on|off] [--shadows-on-crates on|off] [--mod ID ...] [--mc-dir DIR] [--mods-dir DIR] "
    "[--no-sdl-input] [--no-kbm] [--press 0xBUTTONS] [--no-audio] [--skip-movies] [--disc-speed "
    "device|console] [--stream-instant]\n",
    "       [--save-state PATH@BOUNDARY ...] [--load-state PATH] [--stop-at BOUNDARY] "
    "[--present-ct16]\n",
    "       [--record-pad FILE] [--play-pad FILE] [--pad-script FILE] [--inject-key "
    "KEY@FROM-TO ...] [--close-at BOUNDARY]\n",
    "       [--harness-out DIR]\n",
    "       [--trace-player N] [--trace-bodies N] [--dump-collision DIR] [--autopilot PLAN]\n",
};

// Joins the lines with nothing in between. Tests use the result either as the whole expected
// output or as the tail that follows a refusal line.
std::string UsageFromLines() {
  std::string text;
  for (const char* line : kUsageLines) text += line;
  return text;
}

// Also ties kUsageLines to what Usage really prints; the refusal tests then compare the parser's
// output with that same text.
TEST(CommandLine, UsageGoesToStandardErrorExactly) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  qr::Usage();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, UsageFromLines());
  EXPECT_EQ(out, "");
}

// Every option once, with what it sets.
TEST(CommandLine, EachOptionSetsItsValue) {
  using Check = std::function<void(const Settings&, const LaunchOptions&)>;
  // The check receives both structs, because an option may write to either one or to both.
  struct Row {
    std::vector<std::string> args;
    Check check;
  };
  // Each lambda leaves unnamed the struct it does not look at. Some rows pin a conversion rather
  // than a plain copy: "--stop-at 010" is octal and gives 8, a trace period of 0 is stored as 1,
  // and "Uncapped" is accepted with its capital and kept as typed. Others sit on the edge of a
  // range, such as 0 and 7 for --language, 240 for --hz and 0xFFFFFFFF for --press.
  const Row rows[] = {
      {{"--iso", "a.iso"}, [](auto&, auto& o) { EXPECT_EQ(o.image_path, "a.iso"); }},
      {{"--elf-in-iso", "SLUS_200.00"},
       [](auto&, auto& o) {
         EXPECT_EQ(o.elf_name, "SLUS_200.00");
         // The flag separates a name that was typed from the default one, which fills elf_name
         // even when the option is absent.
         EXPECT_TRUE(o.elf_name_given);
       }},
      {{"--region-map", "m.json"}, [](auto&, auto& o) { EXPECT_EQ(o.region_map, "m.json"); }},
      {{"--elf", "x.elf"}, [](auto&, auto& o) { EXPECT_EQ(o.elf_path, "x.elf"); }},
      {{"--dry-run"}, [](auto&, auto& o) { EXPECT_TRUE(o.dry_run); }},
      {{"--verify-disc"}, [](auto&, auto& o) { EXPECT_TRUE(o.verify_disc); }},
      {{"--verbose"},
       [](auto& s, auto& o) {
         // This one switch lands in both structs, so both copies have to be set.
         EXPECT_TRUE(o.verbose);
         EXPECT_TRUE(s.verbose);
       }},
      {{"--run-seconds", "12"}, [](auto&, auto& o) { EXPECT_EQ(o.run_seconds, 12); }},
      {{"--run-seconds", "2147483647"}, [](auto&, auto& o) { EXPECT_EQ(o.run_seconds, INT32_MAX); }},
      {{"--test-trap"}, [](auto&, auto& o) { EXPECT_TRUE(o.test_trap); }},
      {{"--trace-state"}, [](auto&, auto& o) { EXPECT_TRUE(o.trace_state); }},
      {{"--deterministic"}, [](auto& s, auto&) { EXPECT_TRUE(s.deterministic); }},
      {{"--hz", "50"},
       [](auto& s, auto& o) {
         EXPECT_EQ(s.hz, 50u);
         // Records that a rate was asked for, since 60 is also the default. The usage text lists
         // only 60 and 50, yet other values up to 240 are taken, as the 75 and 240 rows show.
         EXPECT_TRUE(o.hz_given);
       }},
      {{"--hz", "75"}, [](auto& s, auto&) { EXPECT_EQ(s.hz, 75u); }},
      {{"--language", "3"},
       [](auto& s, auto&) {
         // A number selects console_language and leaves the name empty.
         EXPECT_EQ(s.console_language, 3);
         EXPECT_EQ(s.language, "");
       }},
      {{"--language", "german"},
       [](auto& s, auto&) {
         // A name does the reverse: it is stored as text, and console_language stays at -1.
         EXPECT_EQ(s.language, "german");
         EXPECT_EQ(s.console_language, -1);
       }},
      {{"--language", "7"}, [](auto& s, auto&) { EXPECT_EQ(s.console_language, 7); }},
      {{"--language", "0"}, [](auto& s, auto&) { EXPECT_EQ(s.console_language, 0); }},
      {{"--hz", "240"}, [](auto& s, auto&) { EXPECT_EQ(s.hz, 240u); }},
      {{"--language-bank", "-1"}, [](auto& s, auto&) { EXPECT_EQ(s.language_bank, -1); }},
      {{"--text-language", "french"}, [](auto& s, auto&) { EXPECT_EQ(s.text_language, "french"); }},
      {{"--speech-language", "german"},
       [](auto& s, auto&) { EXPECT_EQ(s.speech_language, "german"); }},
      {{"--language-bank", "4"}, [](auto& s, auto&) { EXPECT_EQ(s.language_bank, 4); }},
      {{"--config", "none"}, [](auto&, auto& o) { EXPECT_EQ(o.settings_file, "none"); }},
      {{"--aspect", "16:10"}, [](auto&, auto& o) { EXPECT_EQ(o.aspect, "16:10"); }},
      {{"--frame-rate", "144"}, [](auto&, auto& o) { EXPECT_EQ(o.frame_rate, "144"); }},
      {{"--frame-rate", "Uncapped"}, [](auto&, auto& o) { EXPECT_EQ(o.frame_rate, "Uncapped"); }},
      {{"--fps-counter", "on"}, [](auto&, auto& o) { EXPECT_EQ(o.fps_counter, 1); }},
      {{"--fps-counter", "1"}, [](auto&, auto& o) { EXPECT_EQ(o.fps_counter, 1); }},
      {{"--fps-counter", "off"}, [](auto&, auto& o) { EXPECT_EQ(o.fps_counter, 0); }},
      {{"--fps-counter", "0"}, [](auto&, auto& o) { EXPECT_EQ(o.fps_counter, 0); }},
      {{"--shadows-on-crates", "off"}, [](auto&, auto& o) { EXPECT_EQ(o.shadows_on_crates, 0); }},
      {{"--shadows-on-crates", "on"}, [](auto&, auto& o) { EXPECT_EQ(o.shadows_on_crates, 1); }},
      {{"--mod", "speedrun"},
       [](auto&, auto& o) { EXPECT_EQ(o.mods, std::vector<std::string>{"speedrun"}); }},
      {{"--mc-dir", "/cards"},
       [](auto& s, auto& o) {
         // The folder is written to both structs, and the two copies must agree.
         EXPECT_EQ(s.mc_dir, "/cards");
         EXPECT_EQ(o.mc_dir, "/cards");
       }},
      {{"--mods-dir", "/mods"}, [](auto&, auto& o) { EXPECT_EQ(o.mods_dir, "/mods"); }},
      {{"--no-sdl-input"}, [](auto& s, auto&) { EXPECT_FALSE(s.sdl_input); }},
      {{"--no-kbm"}, [](auto& s, auto&) { EXPECT_FALSE(s.kbm); }},
      {{"--press", "0x1000"}, [](auto&, auto& o) { EXPECT_EQ(o.press, 0x1000u); }},
      {{"--press", "0xFFFFFFFF"}, [](auto&, auto& o) { EXPECT_EQ(o.press, 0xFFFFFFFFu); }},
      {{"--no-audio"}, [](auto&, auto& o) { EXPECT_TRUE(o.audio_off); }},
      {{"--skip-movies"}, [](auto& s, auto&) { EXPECT_TRUE(s.skip_movies); }},
      {{"--disc-speed", "console"}, [](auto&, auto& o) { EXPECT_EQ(o.disc_speed, 0); }},
      {{"--disc-speed", "device"}, [](auto&, auto& o) { EXPECT_EQ(o.disc_speed, 1); }},
      {{"--stream-instant"}, [](auto& s, auto&) { EXPECT_TRUE(s.stream_instant); }},
      {{"--save-state", "s.st@0x100"},
       [](auto&, auto& o) {
         // ASSERT rather than EXPECT, because indexing an empty vector on the next line would be
         // undefined behaviour. It leaves only this lambda.
         ASSERT_EQ(o.save_requests.size(), 1u);
         EXPECT_EQ(o.save_requests[0].path, "s.st");
         // Boundaries may be hexadecimal: 0x100 is 256.
         EXPECT_EQ(o.save_requests[0].boundary, 256u);
         EXPECT_FALSE(o.save_requests[0].done);
       }},
      {{"--save-state", "a@b@30"},
       [](auto&, auto& o) {
         ASSERT_EQ(o.save_requests.size(), 1u);
         // The split is at the last '@', so a path may contain the character itself: "a@b@30"
         // gives path "a@b" and boundary 30.
         EXPECT_EQ(o.save_requests[0].path, "a@b");
         EXPECT_EQ(o.save_requests[0].boundary, 30u);
       }},
      {{"--save-state", "plain.st"},
       [](auto&, auto& o) {
         ASSERT_EQ(o.save_requests.size(), 1u);
         EXPECT_EQ(o.save_requests[0].path, "plain.st");
         // With no '@' the whole value is the path and the boundary is 0.
         EXPECT_EQ(o.save_requests[0].boundary, 0u);
       }},
      {{"--load-state", "l.st"}, [](auto&, auto& o) { EXPECT_EQ(o.load_state, "l.st"); }},
      {{"--stop-at", "010"}, [](auto&, auto& o) { EXPECT_EQ(o.stop_at, 8u); }},
      {{"--stop-at", "0"}, [](auto&, auto& o) { EXPECT_EQ(o.stop_at, 0u); }},
      {{"--present-ct16"}, [](auto& s, auto&) { EXPECT_TRUE(s.present_ct16); }},
      {{"--record-pad", "r.log"}, [](auto&, auto& o) { EXPECT_EQ(o.record_pad, "r.log"); }},
      {{"--play-pad", "p.log"}, [](auto&, auto& o) { EXPECT_EQ(o.play_pad, "p.log"); }},
      {{"--pad-script", "s.txt"}, [](auto&, auto& o) { EXPECT_EQ(o.pad_script, "s.txt"); }},
      {{"--close-at", "600"}, [](auto&, auto& o) { EXPECT_EQ(o.close_at, 600u); }},
      {{"--harness-out", "/h"}, [](auto&, auto& o) { EXPECT_EQ(o.harness_out, "/h"); }},
      {{"--trace-player", "0"}, [](auto&, auto& o) { EXPECT_EQ(o.trace_player, 1u); }},
      {{"--trace-player", "30"}, [](auto&, auto& o) { EXPECT_EQ(o.trace_player, 30u); }},
      {{"--trace-bodies", "0"}, [](auto&, auto& o) { EXPECT_EQ(o.trace_bodies, 1u); }},
      {{"--dump-collision", "/d"}, [](auto&, auto& o) { EXPECT_EQ(o.dump_collision, "/d"); }},
      {{"--autopilot", "plan"}, [](auto&, auto& o) { EXPECT_EQ(o.autopilot, "plan"); }},
      // A value is taken whatever it looks like, even another option.
      {{"--iso", "--dry-run"},
       [](auto&, auto& o) {
         // --iso consumed both words, so the second was never looked at as an option and dry_run
         // stayed false.
         EXPECT_EQ(o.image_path, "--dry-run");
         EXPECT_FALSE(o.dry_run);
       }},
  };
  for (const Row& row : rows) {
    // Names the row in any failure message. Switches have a single argument, hence the size test
    // before args[1] is read.
    SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : std::string()));
    const Parsed p = Parse(row.args);
    // A refused row ends the whole test here, with the parser's own message, since its checks
    // would only compare defaults.
    ASSERT_EQ(p.outcome.status, 0) << p.outcome.output;
    EXPECT_EQ(p.outcome.output, "");
    row.check(p.settings, p.options);
  }
}

// An empty list is accepted: the parser itself does not insist on --iso or --elf. The values below
// are what every other test starts from.
TEST(CommandLine, DefaultsBeforeAnyArgument) {
  const Parsed p = Parse({});
  EXPECT_EQ(p.outcome.status, 0);
  EXPECT_EQ(p.options.elf_name, "SLES_500.00");
  EXPECT_FALSE(p.options.elf_name_given);
  // For these three options -1 means not given, which stays distinct from 0, the value stored for
  // "off" or "console".
  EXPECT_EQ(p.options.fps_counter, -1);
  EXPECT_EQ(p.options.shadows_on_crates, -1);
  EXPECT_EQ(p.options.disc_speed, -1);
  EXPECT_EQ(p.settings.hz, 60u);
  // The same value that an explicit "--language-bank -1" stores, so the two cases look alike
  // afterwards.
  EXPECT_EQ(p.settings.language_bank, -1);
  EXPECT_EQ(p.settings.console_language, -1);
  // These two start out true because the command line can only switch them off, with --no-kbm and
  // --no-sdl-input.
  EXPECT_TRUE(p.settings.kbm);
  EXPECT_TRUE(p.settings.sdl_input);
  EXPECT_TRUE(p.settings.pad_connected);
  EXPECT_TRUE(p.settings.slide_steering_fixed);
  EXPECT_FALSE(p.settings.deterministic);
}

// For a plain value the last one wins, while --mod, --save-state and --inject-key keep every use
// in the order given.
TEST(CommandLine, RepeatsReplaceExceptTheAccumulatingOptions) {
  std::vector<Injected> injected;
  const Parsed p = Parse({"--iso", "first.iso", "--iso", "second.iso", "--mod", "a", "--mod", "b",
                          "--save-state", "x@1", "--save-state", "y@2", "--inject-key",
                          "cross@10-20", "--inject-key", "f-5@0x10-0x20", "--language", "3",
                          "--language", "french"},
                         &injected);
  ASSERT_EQ(p.outcome.status, 0) << p.outcome.output;
  EXPECT_EQ(p.options.image_path, "second.iso");
  EXPECT_EQ(p.options.mods, (std::vector<std::string>{"a", "b"}));
  // Checked with ASSERT because both elements are indexed below.
  ASSERT_EQ(p.options.save_requests.size(), 2u);
  EXPECT_EQ(p.options.save_requests[0].path, "x");
  EXPECT_EQ(p.options.save_requests[1].path, "y");
  ASSERT_EQ(injected.size(), 2u);
  EXPECT_EQ(injected[0].key, "cross");
  EXPECT_EQ(injected[0].from, 10u);
  EXPECT_EQ(injected[0].to, 20u);
  // The dash that separates the range is looked for after the '@', so a key name may hold one:
  // "f-5@0x10-0x20" gives key "f-5" and the range 16 to 32.
  EXPECT_EQ(injected[1].key, "f-5");
  EXPECT_EQ(injected[1].from, 16u);
  EXPECT_EQ(injected[1].to, 32u);
  // The later --language replaces the number too.
  EXPECT_EQ(p.settings.language, "french");
  EXPECT_EQ(p.settings.console_language, -1);
}

// Two kinds of refusal. A malformed argument gives the usage text alone: a missing value, a bare
// word, "--iso=...", wrong case, or a key without both '@' and a range. A wrong word for an option
// with fixed words gives only that option's line. --help counts as a refusal too, with status 2.
// In "a-1@5" the only dash stands before the '@', so it does not count as a range.
TEST(CommandLine, StatusTwoCases) {
  const std::string usage = UsageFromLines();
  const struct {
    std::vector<std::string> args;
    std::string output;
  } rows[] = {
      {{"--iso"}, usage},
      {{"game.iso"}, usage},
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--iso=game.iso"}, usage},
      {{"--ISO", "game.iso"}, usage},
      {{"--shadows-on-crates", "yes"}, "[quillrun] --shadows-on-crates: on|off\n"},
      {{"--disc-speed", "fast"}, "[quillrun] --disc-speed: device|console\n"},
      {{"--inject-key", "cross"}, usage},
      {{"--inject-key", "cross@10"}, usage},
      {{"--inject-key", "cross-10"}, usage},
      {{"--inject-key", "a-1@5"}, usage},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : std::string()));
    const Parsed p = Parse(row.args);
    EXPECT_EQ(p.outcome.status, 2);
    EXPECT_EQ(p.outcome.output, row.output);
  }
}

TEST(CommandLine, NumbersAreReadWholeAndWithinTheirRange) {
  // One line naming the option and the value, then the usage text; status 2.
  const std::string boundary = "a whole number (decimal, 0x hexadecimal or 0 octal)";
  // Several rows are values that a bare strtoull call would let through: it skips the blank in "
  // 5" and wraps "-1" to a huge number. 18446744073709551616 is 2^64, one more than 64 bits hold.
  // "09" fails because the leading 0 makes it octal, and "0x" because no digit follows.
  // 0x100000004 would become 4 if it were cut to 32 bits, so it has to be refused rather than
  // narrowed.
  const struct {
    std::vector<std::string> args;
    std::string line;
  } rows[] = {
      {{"--close-at", "abc"}, "--close-at: 'abc' is not " + boundary},
      {{"--stop-at", "12x"}, "--stop-at: '12x' is not " + boundary},
      {{"--stop-at", "-1"}, "--stop-at: '-1' is not " + boundary},
      {{"--stop-at", " 5"}, "--stop-at: ' 5' is not " + boundary},
      {{"--stop-at", "18446744073709551616"},
       "--stop-at: '18446744073709551616' is not " + boundary},
      {{"--stop-at", "09"}, "--stop-at: '09' is not " + boundary},
      {{"--stop-at", "0x"}, "--stop-at: '0x' is not " + boundary},
      {{"--stop-at", ""}, "--stop-at: '' is not " + boundary},
      {{"--save-state", "s.st@later"}, "--save-state: 'later' is not " + boundary},
      {{"--inject-key", "Space@abc-xyz"}, "--inject-key: 'abc' is not " + boundary},
      {{"--inject-key", "Space@1-xyz"}, "--inject-key: 'xyz' is not " + boundary},
      {{"--press", "zz"}, "--press: 'zz' is not a 32-bit button word (0x hexadecimal)"},
      {{"--press", "0x100000004"},
       "--press: '0x100000004' is not a 32-bit button word (0x hexadecimal)"},
      {{"--hz", "4294967295"}, "--hz: '4294967295' is not a whole number from 0 to 240"},
      {{"--hz", "-60"}, "--hz: '-60' is not a whole number from 0 to 240"},
      {{"--hz", "sixty"}, "--hz: 'sixty' is not a whole number from 0 to 240"},
      {{"--language-bank", "-2"},
       "--language-bank: '-2' is not a whole number from -1 to 2147483647"},
      {{"--trace-player", "x"}, "--trace-player: 'x' is not a whole number from 0 to 2147483647"},
      {{"--trace-bodies", "-1"}, "--trace-bodies: '-1' is not a whole number from 0 to 2147483647"},
  };
  for (const auto& row : rows) {
    // Reads args[1] without a size test, so every row in this table needs both an option and a
    // value.
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    const Parsed p = Parse(row.args);
    EXPECT_EQ(p.outcome.status, 2);
    EXPECT_EQ(p.outcome.output, "[quillrun] " + row.line + "\n" + UsageFromLines());
  }
}

// Every option that takes a number, each with a negative, a non-number, trailing letters and the
// first value past its range: one line naming the option and the value, the usage text, status 2.
TEST(CommandLine, EveryNumericOptionRefusesWhatIsNotANumberInItsRange) {
  // These phrases complete "is not ..." in the refusal line and must match the parser's wording
  // exactly.
  const std::string boundary = "a whole number (decimal, 0x hexadecimal or 0 octal)";
  const std::string run_seconds = "a whole number from 0 to 2147483647";
  // The upper end is inclusive: 240 is accepted in the table of valid options, and 241 is refused
  // below.
  const std::string hz = "a whole number from 0 to 240";
  // The rows "-3", "+3" and "3a" show that a value starting with a sign or a digit is not taken as
  // a language name.
  const std::string language = "a language name or a number from 0 to 7";
  const std::string bank = "a whole number from -1 to 2147483647";
  const std::string period = "a whole number from 0 to 2147483647";
  const std::string word = "a 32-bit button word (0x hexadecimal)";
  const struct {
    const char* option;
    std::string value;
    // Equal to `value` except for --save-state and --inject-key, where only the faulty number is
    // quoted: "s.st@600b" names "600b". In "Space@-1-5" the first dash belongs to the number, so
    // the line names "-1" and not an empty string.
    std::string bad;   // the part of the value the line names
    std::string what;
  } rows[] = {
      {"--run-seconds", "-3", "-3", run_seconds},
      {"--run-seconds", "ten", "ten", run_seconds},
      {"--run-seconds", "10s", "10s", run_seconds},
      {"--run-seconds", "2147483648", "2147483648", run_seconds},
      {"--hz", "-1", "-1", hz},
      {"--hz", "fifty", "fifty", hz},
      {"--hz", "50hz", "50hz", hz},
      {"--hz", "241", "241", hz},
      {"--language", "-3", "-3", language},
      {"--language", "+3", "+3", language},
      {"--language", "3a", "3a", language},
      {"--language", "8", "8", language},
      {"--language-bank", "-2", "-2", bank},
      {"--language-bank", "two", "two", bank},
      {"--language-bank", "2b", "2b", bank},
      {"--language-bank", "2147483648", "2147483648", bank},
      {"--trace-player", "-1", "-1", period},
      {"--trace-player", "often", "often", period},
      {"--trace-player", "30f", "30f", period},
      {"--trace-player", "2147483648", "2147483648", period},
      {"--trace-bodies", "-1", "-1", period},
      {"--trace-bodies", "often", "often", period},
      {"--trace-bodies", "30f", "30f", period},
      {"--trace-bodies", "2147483648", "2147483648", period},
      {"--press", "-1", "-1", word},
      {"--press", "cross", "cross", word},
      {"--press", "0x40g", "0x40g", word},
      {"--press", "0x100000000", "0x100000000", word},
      {"--stop-at", "-1", "-1", boundary},
      {"--stop-at", "end", "end", boundary},
      {"--stop-at", "600b", "600b", boundary},
      {"--stop-at", "18446744073709551616", "18446744073709551616", boundary},
      {"--close-at", "-1", "-1", boundary},
      {"--close-at", "end", "end", boundary},
      {"--close-at", "600b", "600b", boundary},
      {"--close-at", "0x10000000000000000", "0x10000000000000000", boundary},
      {"--save-state", "s.st@-1", "-1", boundary},
      {"--save-state", "s.st@end", "end", boundary},
      {"--save-state", "s.st@600b", "600b", boundary},
      {"--save-state", "s.st@18446744073709551616", "18446744073709551616", boundary},
      {"--inject-key", "Space@-1-5", "-1", boundary},
      {"--inject-key", "Space@one-5", "one", boundary},
      {"--inject-key", "Space@1-5s", "5s", boundary},
      {"--inject-key", "Space@18446744073709551616-5", "18446744073709551616", boundary},
  };
  for (const auto& row : rows) {
    // The std::string is needed because `option` is a plain pointer, and a pointer and a literal
    // cannot be joined with +.
    SCOPED_TRACE(std::string(row.option) + " " + row.value);
    const Parsed p = Parse({row.option, row.value, "--iso", "disc.iso"});
    EXPECT_EQ(p.outcome.status, 2);
    // For "--hz 241" this builds "[quillrun] --hz: '241' is not a whole number from 0 to 240", a
    // newline and then the usage text.
    EXPECT_EQ(p.outcome.output, std::string("[quillrun] ") + row.option + ": '" + row.bad +
                                    "' is not " + row.what + "\n" + UsageFromLines());
    // Parsing stopped at the refusal: the options after it were not taken.
    EXPECT_EQ(p.options.image_path, "");
  }
  // The options with named values refuse numbers outside their list with their own line.
  const struct {
    const char* option;
    const char* value;
    // The complete output, newline included. Unlike the numeric refusals above, no usage text
    // follows it.
    const char* line;
  } named[] = {
      {"--frame-rate", "-60", "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n"},
      {"--frame-rate", "sixty", "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n"},
      {"--frame-rate", "60fps", "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n"},
      {"--frame-rate", "241", "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n"},
      {"--aspect", "-4:3", "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n"},
      {"--aspect", "wide", "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n"},
      {"--aspect", "16:9x", "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n"},
      {"--aspect", "33:9", "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n"},
      {"--fps-counter", "-1", "[quillrun] --fps-counter: on|off\n"},
      {"--fps-counter", "yes", "[quillrun] --fps-counter: on|off\n"},
      {"--fps-counter", "1s", "[quillrun] --fps-counter: on|off\n"},
      {"--fps-counter", "2", "[quillrun] --fps-counter: on|off\n"},
  };
  // The match is on the whole word, so "60fps" and "16:9x" fail although they begin with a valid
  // choice. --fps-counter also takes 1 and 0 for on and off, but not 2.
  for (const auto& row : named) {
    SCOPED_TRACE(std::string(row.option) + " " + row.value);
    const Parsed p = Parse({row.option, row.value});
    EXPECT_EQ(p.outcome.status, 2);
    EXPECT_EQ(p.outcome.output, row.line);
  }
}

// The rule checked is that a path which exists and is not a folder is refused, while a path that
// does not exist yet passes.
TEST(CommandLine, AFolderOptionNamingAFileIsRefused) {
  qr::fixtures::TempDir dir;
  // The stream in the next block is a temporary, so the file is written and closed before the
  // first Parse call looks at it.
  const std::string file = dir / "file";
  { std::ofstream(file) << "x"; }
  // (--harness-out is refused by the harness, with its own line, before it writes anything.)
  for (const char* option : {"--mc-dir", "--mods-dir", "--dump-collision"}) {
    SCOPED_TRACE(option);
    const Parsed refused = Parse({option, file, "--dry-run"});
    EXPECT_EQ(refused.outcome.status, 2);
    EXPECT_EQ(refused.outcome.output,
              std::string("[quillrun] ") + option + ": " + file + " is not a folder\n");
    // /dev/null exists but is neither a folder nor a regular file, so testing only for regular
    // files would wrongly let it pass.
    EXPECT_EQ(Parse({option, "/dev/null"}).outcome.status, 2);
    // A folder, or one not made yet, is taken.
    EXPECT_EQ(Parse({option, dir.path()}).outcome.status, 0);
    // Here even the parent "not" is missing, so the parser must not require it to exist.
    EXPECT_EQ(Parse({option, dir / "not/yet"}).outcome.status, 0);
  }
}

// Each later argument would leave a trace if it were read: --iso would set image_path, and "bare"
// would bring the usage text.
TEST(CommandLine, StopsAtTheFirstError) {
  const Parsed p = Parse({"--disc-speed", "fast", "--iso", "late.iso", "bare"});
  EXPECT_EQ(p.outcome.status, 2);
  EXPECT_EQ(p.outcome.output, "[quillrun] --disc-speed: device|console\n");
  EXPECT_EQ(p.options.image_path, "");
}

// The callback's own text is placed after the option name and ended with a newline, with no usage
// text behind it.
TEST(CommandLine, InjectKeyRefusalIsReported) {
  // The range "1-2" is well formed, so the parser gets past the numbers and the refusal can come
  // only from the callback.
  const Parsed refused = Parse({"--inject-key", "nokey@1-2"}, nullptr, "unknown key 'nokey'");
  EXPECT_EQ(refused.outcome.status, 2);
  EXPECT_EQ(refused.outcome.output, "[quillrun] --inject-key: unknown key 'nokey'\n");

  // Without an input system every injected key is refused.
  const char* argv[] = {"quillrun", "--inject-key", "cross@1-2"};
  // Set up by hand because Parse always supplies a callback, and this case needs the parser to run
  // without one.
  Settings s;
  LaunchOptions o;
  // The count 3 must match the entries in argv, program name included.
  const ParseOutcome none = qr::ParseCommandLine(3, argv, &s, &o, qr::InjectKeyFn());
  EXPECT_EQ(none.status, 2);
  // rfind with position 0 can match only at the very start, so this is a starts-with test. The
  // wording after the prefix is left open.
  EXPECT_EQ(none.output.rfind("[quillrun] --inject-key: ", 0), 0u);
}

}  // namespace
