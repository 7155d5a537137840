#include "hle/app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qr {
namespace {

// A leading decimal integer: blanks and a sign allowed, no digits read as 0, trailing text
// ignored; clamped to the 32-bit range.
int32_t Decimal(const char* text) {
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// An unsigned 64-bit integer in C notation (decimal, 0x hexadecimal, leading-zero octal).
uint64_t Number(const char* text) { return std::strtoull(text, nullptr, 0); }

uint32_t Word(const char* text) { return static_cast<uint32_t>(Number(text)); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct Context {
  Settings* settings;
  LaunchOptions* options;
  const InjectKeyFn* inject_key;
  ParseOutcome* outcome;
};

// Takes an option's value (null for a flag); false when start-up must end (outcome filled).
using Handler = bool (*)(Context& c, const char* value);

struct Option {
  const char* name;
  bool takes_value;
  Handler handler;
};

bool Fail(Context& c, std::string text) {
  c.outcome->status = 2;
  c.outcome->output = std::move(text);
  return false;
}

bool InjectKey(Context& c, const char* value) {
  const std::string_view v(value);
  const size_t at = v.rfind('@');
  const size_t dash = v.rfind('-');
  if (at == std::string_view::npos || dash == std::string_view::npos || dash < at) {
    return Fail(c, UsageText());
  }
  const std::string key(v.substr(0, at));
  const std::string from_text(v.substr(at + 1, dash - at - 1));
  const uint64_t from = Number(from_text.c_str());
  const uint64_t to = Number(value + dash + 1);
  std::string error;
  bool ok = false;
  if (*c.inject_key) {
    ok = (*c.inject_key)(key, from, to, &error);
  } else {
    error = "no input system to register the key with";
  }
  if (!ok) return Fail(c, "[quillrun] --inject-key: " + error + "\n");
  return true;
}

bool SaveState(Context& c, const char* value) {
  const std::string_view v(value);
  SaveRequest request;
  const size_t at = v.rfind('@');
  if (at == std::string_view::npos) {
    request.path = std::string(v);
  } else {
    request.path = std::string(v.substr(0, at));
    request.boundary = Number(value + at + 1);
  }
  c.options->save_requests.push_back(std::move(request));
  return true;
}

bool Language(Context& c, const char* value) {
  if (AllDigits(value)) {
    c.settings->console_language = Decimal(value);
    c.settings->language.clear();
  } else {
    c.settings->language = value;
    c.settings->console_language = -1;
  }
  return true;
}

bool Shadows(Context& c, const char* value) {
  if (std::strcmp(value, "on") == 0) {
    c.options->shadows_on_crates = 1;
  } else if (std::strcmp(value, "off") == 0) {
    c.options->shadows_on_crates = 0;
  } else {
    return Fail(c, "[quillrun] --shadows-on-crates: on|off\n");
  }
  return true;
}

bool DiscSpeed(Context& c, const char* value) {
  if (std::strcmp(value, "device") == 0) {
    c.options->disc_speed = 1;
  } else if (std::strcmp(value, "console") == 0) {
    c.options->disc_speed = 0;
  } else {
    return Fail(c, "[quillrun] --disc-speed: device|console\n");
  }
  return true;
}

uint32_t Period(const char* value) {
  const uint32_t n = static_cast<uint32_t>(Decimal(value));
  return n == 0 ? 1 : n;
}

#define QR_TEXT(member) [](Context& c, const char* v) { c.options->member = v; return true; }
#define QR_FLAG(member) [](Context& c, const char*) { c.options->member = true; return true; }
#define QR_SET(member, value) [](Context& c, const char*) { c.settings->member = value; return true; }

const Option kOptions[] = {
    {"--iso", true, QR_TEXT(image_path)},
    {"--elf-in-iso", true,
     [](Context& c, const char* v) {
       c.options->elf_name = v;
       c.options->elf_name_given = true;
       return true;
     }},
    {"--region-map", true, QR_TEXT(region_map)},
    {"--elf", true, QR_TEXT(elf_path)},
    {"--dry-run", false, QR_FLAG(dry_run)},
    {"--verify-disc", false, QR_FLAG(verify_disc)},
    {"--verbose", false,
     [](Context& c, const char*) {
       c.options->verbose = true;
       c.settings->verbose = true;
       return true;
     }},
    {"--run-seconds", true,
     [](Context& c, const char* v) { c.options->run_seconds = Decimal(v); return true; }},
    {"--test-trap", false, QR_FLAG(test_trap)},
    {"--trace-state", false, QR_FLAG(trace_state)},
    {"--deterministic", false, QR_SET(deterministic, true)},
    {"--hz", true,
     [](Context& c, const char* v) {
       c.settings->hz = static_cast<uint32_t>(Decimal(v));
       c.options->hz_given = true;
       return true;
     }},
    {"--language", true, Language},
    {"--text-language", true,
     [](Context& c, const char* v) { c.settings->text_language = v; return true; }},
    {"--speech-language", true,
     [](Context& c, const char* v) { c.settings->speech_language = v; return true; }},
    {"--language-bank", true,
     [](Context& c, const char* v) { c.settings->language_bank = Decimal(v); return true; }},
    {"--config", true, QR_TEXT(settings_file)},
    {"--aspect", true, QR_TEXT(aspect)},
    {"--frame-rate", true, QR_TEXT(frame_rate)},
    {"--fps-counter", true,
     [](Context& c, const char* v) {
       c.options->fps_counter = (std::strcmp(v, "on") == 0 || std::strcmp(v, "1") == 0) ? 1 : 0;
       return true;
     }},
    {"--shadows-on-crates", true, Shadows},
    {"--mod", true, [](Context& c, const char* v) { c.options->mods.emplace_back(v); return true; }},
    {"--mc-dir", true,
     [](Context& c, const char* v) {
       c.settings->mc_dir = v;
       c.options->mc_dir = v;
       return true;
     }},
    {"--mods-dir", true, QR_TEXT(mods_dir)},
    {"--no-sdl-input", false, QR_SET(sdl_input, false)},
    {"--no-kbm", false, QR_SET(kbm, false)},
    {"--press", true, [](Context& c, const char* v) { c.options->press = Word(v); return true; }},
    {"--no-audio", false, QR_FLAG(audio_off)},
    {"--skip-movies", false, QR_SET(skip_movies, true)},
    {"--disc-speed", true, DiscSpeed},
    {"--stream-instant", false, QR_SET(stream_instant, true)},
    {"--save-state", true, SaveState},
    {"--load-state", true, QR_TEXT(load_state)},
    {"--stop-at", true, [](Context& c, const char* v) { c.options->stop_at = Number(v); return true; }},
    {"--present-ct16", false, QR_SET(present_ct16, true)},
    {"--record-pad", true, QR_TEXT(record_pad)},
    {"--play-pad", true, QR_TEXT(play_pad)},
    {"--pad-script", true, QR_TEXT(pad_script)},
    {"--inject-key", true, InjectKey},
    {"--close-at", true,
     [](Context& c, const char* v) { c.options->close_at = Number(v); return true; }},
    {"--harness-out", true, QR_TEXT(harness_out)},
    {"--trace-player", true,
     [](Context& c, const char* v) { c.options->trace_player = Period(v); return true; }},
    {"--trace-bodies", true,
     [](Context& c, const char* v) { c.options->trace_bodies = Period(v); return true; }},
    {"--dump-collision", true, QR_TEXT(dump_collision)},
    {"--autopilot", true, QR_TEXT(autopilot)},
};

#undef QR_TEXT
#undef QR_FLAG
#undef QR_SET

static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == 45, "the game program has 45 options");

const Option* Find(const char* argument) {
  for (const Option& option : kOptions) {
    if (std::strcmp(option.name, argument) == 0) return &option;
  }
  return nullptr;
}

}  // namespace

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
  for (int i = 1; i < argc; ++i) {
    const Option* option = Find(argv[i]);
    if (option == nullptr) {
      Fail(c, UsageText());
      break;
    }
    const char* value = nullptr;
    if (option->takes_value) {
      if (i + 1 >= argc) {
        Fail(c, UsageText());
        break;
      }
      value = argv[++i];
    }
    if (!option->handler(c, value)) break;
  }
  return outcome;
}

}  // namespace qr
