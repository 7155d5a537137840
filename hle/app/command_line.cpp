/*
 * Turns the argument list into settings and launch options through one table whose rows pair an
 * option name with a handler. ParseCommandLine looks each argument up, fetches a value when the
 * row takes one, and calls the handler with a Context pointing at the caller's structures.
 * Handlers that check their text use the shared number and folder readers, and a refusal goes
 * through Refuse, which fills the outcome and gives the false that ends the walk. Values stored
 * before a refusal stay stored, so the caller must look at the status before using them.
 */
#include "hle/app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/base/failure.h"
#include "engine/orve/present_pacer.h"

namespace qr {
namespace {

// The whole text as an unsigned 64-bit number in C notation (decimal, 0x hexadecimal, octal with
// a leading zero); false for an empty text, a sign or blank, any trailing text, or a value past
// 2^64-1.
bool WholeNumber(std::string_view text, uint64_t* out) {
  unsigned base = 10;
  size_t i = 0;
  // The size test needs a digit after the prefix. A bare "0x" falls to the octal branch, where the
  // x is no digit and refuses the text. A lone "0" stays decimal, "010" reads as 8 and "08" is
  // refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Starting at the base marks the character as no digit: unless a branch below replaces it, the
    // test d >= base refuses. The same test stops an 8 in octal and an "a" in decimal.
    unsigned d = base;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    // Tests for overflow before multiplying, since afterwards the value would already have
    // wrapped. For a decimal text with v at 1844674407370955161, a last digit of 5 gives exactly
    // 2^64-1 and passes; a 6 lowers the limit to 1844674407370955160 and is refused.
    if (d >= base || v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  *out = v;
  return true;
}

// The whole text as a decimal integer (a leading "-" allowed) within [low, high].
bool WholeDecimal(std::string_view text, int64_t low, int64_t high, int64_t* out) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // Checked after the sign is removed, so a lone "-" is refused as empty. Unlike WholeNumber, a
  // leading zero has no meaning here: "010" is ten.
  if (text.empty() || text.size() > 19) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Everything a handler may touch, passed as one argument so that all rows share one function type.
// The pointers are borrowed from ParseCommandLine's caller and its locals, and hold only while
// that call runs.
struct Context {
  Settings* settings;
  LaunchOptions* options;
  // Never null itself, but the function it points to may be empty, so it must be tested before it
  // is called.
  const InjectKeyFn* inject_key;
  ParseOutcome* outcome;
};

// Takes an option's value (null for a flag); false when start-up must end (outcome filled).
using Handler = bool (*)(Context& c, const char* value);

// One row of the table. When takes_value is false the handler gets a null value and must not read
// it.
struct Option {
  const char* name;
  bool takes_value;
  Handler handler;
};

// Ends the parse with status 2 and `text` to print.
bool Refuse(Context& c, std::string text) {
  c.outcome->status = 2;
  // Handlers return this result directly as their own, so it has to be false for the walk to stop.
  return orvo::Fail(&c.outcome->output, std::move(text));
}

// The one line of a value that is not what its option takes, then the usage text.
bool BadValue(Context& c, const char* option, std::string_view value, const char* what) {
  return Refuse(c, std::string("[quillrun] ") + option + ": '" + std::string(value) + "' is not " +
                       what + "\n" + UsageText());
}

constexpr const char* kBoundaryText = "a whole number (decimal, 0x hexadecimal or 0 octal)";

// A boundary or other 64-bit count of the option into `out`.
bool Boundary(Context& c, const char* option, std::string_view value, uint64_t* out) {
  // On a bad number the right-hand side fills the outcome and supplies the false; `out` is written
  // only when the number is good.
  return WholeNumber(value, out) || BadValue(c, option, value, kBoundaryText);
}

// A decimal of the option within [low, high] into `out`.
template <typename T>
bool Ranged(Context& c, const char* option, const char* value, int64_t low, int64_t high, T* out) {
  // Parsed into 64 bits first and narrowed only after the range check. The caller must choose
  // bounds that T can hold, because the cast below checks nothing.
  int64_t v = 0;
  if (!WholeDecimal(value, low, high, &v)) {
    const std::string what =
        "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return BadValue(c, option, value, what.c_str());
  }
  *out = static_cast<T>(v);
  return true;
}

// A folder option names a folder or nothing yet (made later); a file or device is refused
// before anything is written beside it.
bool Folder(Context& c, const char* option, const char* value, std::string* out) {
  struct stat st {};
  // An empty value skips the check and is stored as it is. A path that stat cannot reach passes
  // too, and a link to a folder counts as a folder because stat follows links.
  if (*value != '\0' && ::stat(value, &st) == 0 && !S_ISDIR(st.st_mode))
    return Refuse(c, std::string("[quillrun] ") + option + ": " + value + " is not a folder\n");
  *out = value;
  return true;
}

// Splits KEY@FROM-TO at the last "@" and the last "-", so the key may hold either character. In
// "a-b@10-20" they stand at 3 and 6, giving the key "a-b", from 10 and to 20.
bool InjectKey(Context& c, const char* value) {
  const std::string_view v(value);
  const size_t at = v.rfind('@');
  const size_t dash = v.rfind('-');
  // The dash must come after the "@". In "a-b@10" the only dash belongs to the key, so the range
  // is incomplete and the usage text is the answer.
  if (at == std::string_view::npos || dash == std::string_view::npos || dash < at) {
    return Refuse(c, UsageText());
  }
  const std::string key(v.substr(0, at));
  uint64_t from = 0, to = 0;
  if (!Boundary(c, "--inject-key", v.substr(at + 1, dash - at - 1), &from)) return false;
  if (!Boundary(c, "--inject-key", v.substr(dash + 1), &to)) return false;
  std::string error;
  bool ok = false;
  // Calling an empty std::function throws, so a missing input system becomes an ordinary refusal
  // with its own reason.
  if (*c.inject_key) {
    ok = (*c.inject_key)(key, from, to, &error);
  } else {
    error = "no input system to register the key with";
  }
  if (!ok) return Refuse(c, "[quillrun] --inject-key: " + error + "\n");
  return true;
}

// Reads PATH@BOUNDARY, splitting at the last "@": "a@b@0x20" is the path "a@b" due from boundary
// 32. Without an "@" the boundary stays 0. A path that holds one therefore needs an explicit
// boundary, or its tail is read as the number.
bool SaveState(Context& c, const char* value) {
  const std::string_view v(value);
  SaveRequest request;
  const size_t at = v.rfind('@');
  if (at == std::string_view::npos) {
    request.path = std::string(v);
  } else {
    request.path = std::string(v.substr(0, at));
    if (!Boundary(c, "--save-state", v.substr(at + 1), &request.boundary)) return false;
  }
  // Appended only after the boundary has parsed, so a refused value leaves no half-filled request
  // in the list.
  c.options->save_requests.push_back(std::move(request));
  return true;
}

constexpr int64_t kMostConsoleLanguage = 7;

// A console language number 0..7, or a name. A value that begins like a number (a digit or a
// sign) is read as one, whole: "3a", "-3" and "9" are refused, not taken as names that match none.
bool Language(Context& c, const char* value) {
  const char first = value[0];
  if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
    int64_t v = 0;
    if (!WholeDecimal(value, 0, kMostConsoleLanguage, &v)) {
      return BadValue(c, "--language", value, "a language name or a number from 0 to 7");
    }
    // The number and the name exclude each other. Each branch resets the other field (an empty
    // name, or -1), so with repeated options the last one decides alone. A name is not checked
    // here.
    c.settings->console_language = static_cast<int32_t>(v);
    c.settings->language.clear();
  } else {
    c.settings->language = value;
    c.settings->console_language = -1;
  }
  return true;
}

// Sets 1 or 0 explicitly because the field starts at -1 for unset; "off" must stay distinct from
// an option that was not given.
bool Shadows(Context& c, const char* value) {
  if (std::strcmp(value, "on") == 0) {
    c.options->shadows_on_crates = 1;
  } else if (std::strcmp(value, "off") == 0) {
    c.options->shadows_on_crates = 0;
  } else {
    return Refuse(c, "[quillrun] --shadows-on-crates: on|off\n");
  }
  return true;
}

// The two words map to 1 for device and 0 for console, again distinct from the -1 of an option not
// given.
bool DiscSpeed(Context& c, const char* value) {
  if (std::strcmp(value, "device") == 0) {
    c.options->disc_speed = 1;
  } else if (std::strcmp(value, "console") == 0) {
    c.options->disc_speed = 0;
  } else {
    return Refuse(c, "[quillrun] --disc-speed: device|console\n");
  }
  return true;
}

// The display options are checked here, before start-up writes anything (the settings layering
// checks them again for its other sources); the refusal lines are the layering's.
bool Aspect(Context& c, const char* value) {
  // Only these exact spellings pass. The list is repeated in the refusal line below and in the
  // usage text, so a new ratio has to be added in all three places.
  for (const char* name : {"auto", "4:3", "16:9", "16:10", "21:9", "32:9"}) {
    if (std::strcmp(value, name) == 0) {
      c.options->aspect = value;
      return true;
    }
  }
  return Refuse(c, "[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n");
}

bool FrameRate(Context& c, const char* value) {
  // The pacer's parser serves only as the check here; the rate it reads is dropped and the text
  // itself is kept.
  orvo::orve::PresentPacer::Rate rate;
  if (!orvo::orve::PresentPacer::Parse(value, &rate)) {
    return Refuse(c, "[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n");
  }
  c.options->frame_rate = value;
  return true;
}

// "on" and "1" show the counter, "off" and "0" hide it; anything else is refused (it used to read
// as off).
bool FpsCounter(Context& c, const char* value) {
  if (std::strcmp(value, "on") == 0 || std::strcmp(value, "1") == 0) {
    c.options->fps_counter = 1;
  } else if (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0) {
    c.options->fps_counter = 0;
  } else {
    return Refuse(c, "[quillrun] --fps-counter: on|off\n");
  }
  return true;
}

// A probe period: a value of 0 counts as 1.
bool Period(Context& c, const char* option, const char* value, uint32_t* out) {
  if (!Ranged(c, option, value, 0, INT32_MAX, out)) return false;
  // A period of 0 in the launch options means that tracing is off, so an option given with 0 is
  // raised to 1 to leave it on.
  if (*out == 0) *out = 1;
  return true;
}

constexpr int64_t kMaxHz = 240;  // the fastest presentation rate; more would spin the clock

// These macros build the handlers that need no checking. The lambdas capture nothing, which is
// what lets them convert to the plain function pointer of Handler; the member is reached through
// the context instead. All three are undefined again after the table.
#define QR_TEXT(member) [](Context& c, const char* v) { c.options->member = v; return true; }
#define QR_FLAG(member) [](Context& c, const char*) { c.options->member = true; return true; }
#define QR_SET(member, value) [](Context& c, const char*) { c.settings->member = value; return true; }

// Find scans this table from the top, so the order of rows matters only if a name were listed
// twice. A row's takes_value must agree with its handler, since it decides whether the next
// argument is consumed.
const Option kOptions[] = {
    {"--iso", true, QR_TEXT(image_path)},
    {"--elf-in-iso", true,
     [](Context& c, const char* v) {
       c.options->elf_name = v;
       // The name has a default, so this flag is what tells a given name from the default, even
       // when both texts are equal.
       c.options->elf_name_given = true;
       return true;
     }},
    {"--region-map", true, QR_TEXT(region_map)},
    {"--elf", true, QR_TEXT(elf_path)},
    {"--dry-run", false, QR_FLAG(dry_run)},
    {"--verify-disc", false, QR_FLAG(verify_disc)},
    {"--verbose", false,
     [](Context& c, const char*) {
       // Verbosity is kept in both structures, and the two must be set together.
       c.options->verbose = true;
       c.settings->verbose = true;
       return true;
     }},
    {"--run-seconds", true,
     [](Context& c, const char* v) {
       return Ranged(c, "--run-seconds", v, 0, INT32_MAX, &c.options->run_seconds);
     }},
    {"--test-trap", false, QR_FLAG(test_trap)},
    {"--trace-state", false, QR_FLAG(trace_state)},
    {"--deterministic", false, QR_SET(deterministic, true)},
    {"--hz", true,
     [](Context& c, const char* v) {
       if (!Ranged(c, "--hz", v, 0, kMaxHz, &c.settings->hz)) return false;
       // Records that a rate was given at all, because 0 is an accepted value and cannot double as
       // "not given".
       c.options->hz_given = true;
       return true;
     }},
    {"--language", true, Language},
    {"--text-language", true,
     [](Context& c, const char* v) { c.settings->text_language = v; return true; }},
    {"--speech-language", true,
     [](Context& c, const char* v) { c.settings->speech_language = v; return true; }},
    {"--language-bank", true,
     [](Context& c, const char* v) {
       // The lower bound is -1 here, so the leading minus is accepted for this option.
       return Ranged(c, "--language-bank", v, -1, INT32_MAX, &c.settings->language_bank);
     }},
    {"--config", true, QR_TEXT(settings_file)},
    {"--aspect", true, Aspect},
    {"--frame-rate", true, FrameRate},
    {"--fps-counter", true, FpsCounter},
    {"--shadows-on-crates", true, Shadows},
    {"--mod", true, [](Context& c, const char* v) { c.options->mods.emplace_back(v); return true; }},
    {"--mc-dir", true,
     [](Context& c, const char* v) {
       // The settings copy is written only after the folder check passes, so a refused path
       // reaches neither structure.
       if (!Folder(c, "--mc-dir", v, &c.options->mc_dir)) return false;
       c.settings->mc_dir = v;
       return true;
     }},
    {"--mods-dir", true,
     [](Context& c, const char* v) { return Folder(c, "--mods-dir", v, &c.options->mods_dir); }},
    {"--no-sdl-input", false, QR_SET(sdl_input, false)},
    {"--no-kbm", false, QR_SET(kbm, false)},
    {"--press", true,
     [](Context& c, const char* v) {
       uint64_t word = 0;
       // Checked while still 64 bits wide: the cast below would turn 0x100000001 into 1 without
       // notice.
       if (!WholeNumber(v, &word) || word > UINT32_MAX)
         return BadValue(c, "--press", v, "a 32-bit button word (0x hexadecimal)");
       c.options->press = static_cast<uint32_t>(word);
       return true;
     }},
    {"--no-audio", false, QR_FLAG(audio_off)},
    {"--skip-movies", false, QR_SET(skip_movies, true)},
    {"--disc-speed", true, DiscSpeed},
    {"--stream-instant", false, QR_SET(stream_instant, true)},
    {"--save-state", true, SaveState},
    {"--load-state", true, QR_TEXT(load_state)},
    {"--stop-at", true,
     [](Context& c, const char* v) { return Boundary(c, "--stop-at", v, &c.options->stop_at); }},
    {"--present-ct16", false, QR_SET(present_ct16, true)},
    {"--record-pad", true, QR_TEXT(record_pad)},
    {"--play-pad", true, QR_TEXT(play_pad)},
    {"--pad-script", true, QR_TEXT(pad_script)},
    {"--inject-key", true, InjectKey},
    {"--close-at", true,
     [](Context& c, const char* v) { return Boundary(c, "--close-at", v, &c.options->close_at); }},
    // A file here is refused by the harness itself, before it writes anything.
    {"--harness-out", true, QR_TEXT(harness_out)},
    {"--trace-player", true,
     [](Context& c, const char* v) {
       // The field to fill is passed in, so both trace options share the rule that 0 becomes 1.
       return Period(c, "--trace-player", v, &c.options->trace_player);
     }},
    {"--trace-bodies", true,
     [](Context& c, const char* v) {
       return Period(c, "--trace-bodies", v, &c.options->trace_bodies);
     }},
    {"--dump-collision", true,
     [](Context& c, const char* v) {
       return Folder(c, "--dump-collision", v, &c.options->dump_collision);
     }},
    {"--autopilot", true, QR_TEXT(autopilot)},
};

#undef QR_TEXT
#undef QR_FLAG
#undef QR_SET

// Adding or removing a row stops the build until this number follows. The usage text is not
// covered by the check and has to be updated by hand.
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == 45, "the game program has 45 options");

// Answers a pointer into the static table, valid for the whole run, or null for an unknown
// argument.
const Option* Find(const char* argument) {
  for (const Option& option : kOptions) {
    if (std::strcmp(option.name, argument) == 0) return &option;
  }
  return nullptr;
}

}  // namespace

// Built at the first call and kept until exit, so callers may hold the reference.
const std::string& UsageText() {
  static const std::string text =
      "usage: quillrun (--iso <image> [--elf-in-iso NAME] [--region-map FILE] | --elf <file>) "
      "[--dry-run] [--verify-disc] [--verbose] [--run-seconds N] [--test-trap] [--trace-state]\n"
      "       [--deterministic] [--hz 60|50] [--language <name>|0..7] [--text-language <name>] "
      "[--speech-language <name>] [--language-bank N] [--config orvo.ini|none] "
      "[--aspect auto|4:3|16:9|16:10|21:9|32:9] [--frame-rate 30|60|120|144|240|uncapped] "
      "[--fps-counter on|off] [--shadows-on-crates on|off] [--mod ID ...] [--mc-dir DIR] "
      "[--mods-dir DIR] [--no-sdl-input] [--no-kbm] [--press 0xBUTTONS] [--no-audio] "
      "[--skip-movies] [--disc-speed device|console] [--stream-instant]\n"
      "       [--save-state PATH@BOUNDARY ...] [--load-state PATH] [--stop-at BOUNDARY] "
      "[--present-ct16]\n"
      "       [--record-pad FILE] [--play-pad FILE] [--pad-script FILE] "
      "[--inject-key KEY@FROM-TO ...] [--close-at BOUNDARY]\n"
      "       [--harness-out DIR]\n"
      "       [--trace-player N] [--trace-bodies N] [--dump-collision DIR] [--autopilot PLAN]\n";
  return text;
}

void Usage() {
  const std::string& text = UsageText();
  size_t done = 0;
  // A write may take only part of the text, so the loop resumes after the bytes already written.
  // An interrupted call is retried; another error, or a write of nothing, gives up rather than
  // spin.
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

ParseOutcome ParseCommandLine(int argc, const char* const* argv, Settings* settings,
                              LaunchOptions* options, const InjectKeyFn& inject_key) {
  ParseOutcome outcome;
  Context c{settings, options, &inject_key, &outcome};
  // Starts at 1 because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const Option* option = Find(argv[i]);
    if (option == nullptr) {
      Refuse(c, UsageText());
      break;
    }
    const char* value = nullptr;
    if (option->takes_value) {
      // An option at the end of the line that lacks its value is refused here, before argv is read
      // past its last argument.
      if (i + 1 >= argc) {
        Refuse(c, UsageText());
        break;
      }
      // Advancing the index here keeps the value from being looked up as an option: in "--config
      // --verbose", "--verbose" becomes the settings file.
      value = argv[++i];
    }
    // The handler has already filled the outcome when it answers false, so leaving the loop is
    // enough. Without a refusal the outcome keeps its status of 0.
    if (!option->handler(c, value)) break;
  }
  return outcome;
}

}  // namespace qr
