/*
 * Builds a complete Config from defaults, settings files and command-line arguments. Load resets
 * the configuration, reads the options once from left to right, then applies the layers in a fixed
 * order, so a later layer overwrites an earlier one. Options that name a layer are collected first
 * and applied afterwards, which makes their place on the command line irrelevant to the order of
 * layers. Failures travel as text in Result::error and end the work at the first fault, while
 * Result::sources and Result::notes record what was applied and adjusted. Requests that are not
 * settings end up in the static request_, which is replaced only when a load succeeds.
 */
#include "engine/config/config_loader.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/config/config_validator.h"
#include "engine/config/text_util.h"

namespace orvo {

// A static member, so there is one request for the process, not one per loader. Load overwrites it
// whole after the layers pass validation; a failed load, or one that ends at --version or --help,
// leaves the previous content in place.
ConfigLoader::HarnessRequest ConfigLoader::request_;

namespace {

using config_text::IniLine;
using config_text::Trim;

// The harness keys that --set accepts. Ini text refuses these as well, but with a message pointing
// to the command line. A key added here should also be named in kCommandLineOnly, whose list is
// written out by hand.
constexpr const char* kHarnessOptIns[] = {
    "harness.legacy_input_save", "harness.live_restore",     "harness.inject_fault_frame",
    "harness.save_at_frame",     "harness.restore_at_frame", "harness.inject_key",
    "harness.display_hz",        "harness.display_sequence", "harness.live_pad_probe",
    "harness.close_at_frame",    "harness.close_after_ms",   "harness.virtual_pad",
};

// Both messages start with a colon because the refused key is put in front of them, giving for
// example "harness.frames: harness.* is set by the CLI flags only ...".
constexpr const char* kCliFlagsOnly =
    ": harness.* is set by the CLI flags only (--headless, --harness-out, --frames, ...)";
constexpr const char* kCommandLineOnly =
    ": harness.* is set by the command line only (--set harness.legacy_input_save=on | --set "
    "harness.live_restore=on | --set harness.inject_fault_frame=N | --set harness.save_at_frame=N "
    "| --set harness.restore_at_frame=N | --set harness.inject_key=F5@N | --set "
    "harness.display_hz=N | --set harness.display_sequence=N:<mode> | --set "
    "harness.live_pad_probe=on | --set harness.close_at_frame=N | --set harness.close_after_ms=M "
    "| --set harness.virtual_pad=attach@N,...)";

bool HasHarnessPrefix(std::string_view key) { return key.substr(0, 8) == "harness."; }

// The leading decimal number of a text (blanks, an optional sign, digits), 0 when there is none,
// clamped to lo..hi.
int32_t LeadingNumberClamped(std::string_view value, long long lo, long long hi) {
  // strtoll needs a terminated string, which a string_view does not promise, hence the copy.
  // Trailing text is ignored, so "150%" gives 150, and a number beyond the range of long long
  // saturates before the clamp. Text without a number counts as 0 and is still clamped: with the
  // range 25..400 it becomes 25.
  const std::string s(value);
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// The whole text must be decimal digits fitting 64 bits.
bool ParseBoundary(std::string_view s, uint64_t* out) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused at
  // once, even if it is only padded with leading zeros.
  if (s.empty() || s.size() > 20) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With v
    // = 1844674407370955161, a next digit of 5 gives a limit equal to v and passes; a 6 lowers the
    // limit by one and the text is refused. The output is written only after the last digit, so a
    // refusal leaves it unchanged.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

// Lets a repeated option build one comma-separated list: "0x10" followed by "0x20" becomes
// "0x10,0x20". An item that already contains commas is joined as it stands.
void AppendListItem(std::string* list, const std::string& item) {
  if (!list->empty()) *list += ',';
  *list += item;
}

}  // namespace

// Compares the whole key and is case-sensitive, so a key that merely begins like an opt-in is not
// accepted.
bool ConfigLoader::IsHarnessOptIn(std::string_view key) {
  for (const char* k : kHarnessOptIns) {
    if (key == k) return true;
  }
  return false;
}

bool ConfigLoader::ApplyIniText(std::string_view text, Config& config, std::string* error) {
  std::string section;
  std::string reason;
  size_t number = 0;
  for (std::string_view line : config_text::SplitLines(text)) {
    // Counts before any line is skipped, so blank lines, comments and section headers are included
    // and the number in a message matches the position in the file, starting at 1.
    ++number;
    // The section variable lives outside the loop because a header applies to the lines after it;
    // the reader updates it through the pointer and uses it again on the next call.
    const IniLine l = config_text::ReadIniLine(line, &section);
    if (l.kind == IniLine::Kind::kEmpty || l.kind == IniLine::Kind::kSection) continue;
    const std::string where = "ini line " + std::to_string(number) + ": ";
    if (l.kind == IniLine::Kind::kNoEquals) {
      if (error != nullptr) *error = where + "expected key=value";
      return false;
    }
    // This check has to come before Config::Set, because harness keys are ordinary schema keys
    // there and would be accepted from a file.
    if (HasHarnessPrefix(l.key)) {
      if (error != nullptr) {
        *error = where + l.key + (IsHarnessOptIn(l.key) ? kCommandLineOnly : kCliFlagsOnly);
      }
      return false;
    }
    if (!config.Set(l.key, l.value, error != nullptr ? &reason : nullptr)) {
      if (error != nullptr) *error = where + reason;
      return false;
    }
  }
  return true;
}

// A file that is missing or cannot be opened counts as success with *existed set to false, which
// makes the file optional. A caller that requires the file must check existed itself, as
// ApplyLayers does for --config. A file that opens but fails while being read is an error, and so
// is refused content, whose message gets the path in front.
bool ConfigLoader::ApplyIniFile(const std::string& path, Config& config, std::string* error,
                                bool* existed) {
  std::string text;
  std::string why;
  const config_text::ReadStatus status = config_text::ReadWholeFile(path, &text, &why);
  if (status == config_text::ReadStatus::kMissing || status == config_text::ReadStatus::kCannotOpen) {
    if (existed != nullptr) *existed = false;
    return true;
  }
  if (existed != nullptr) *existed = true;
  if (status != config_text::ReadStatus::kOk) {
    if (error != nullptr) *error = config_text::CannotReadLine(path, why);
    return false;
  }
  std::string reason;
  if (ApplyIniText(text, config, error != nullptr ? &reason : nullptr)) return true;
  if (error != nullptr) *error = path + ": " + reason;
  return false;
}

// Takes one --set argument holding one or more assignments separated by ';'. Pieces are applied
// from left to right, so a later piece wins over an earlier one for the same key, and pieces
// before a refused one stay applied.
bool ConfigLoader::ApplySetBlob(std::string_view blob, Config& config, std::string* error,
                                bool* latency_pinned) {
  size_t pos = 0;
  // The loop runs while pos <= size so that the empty rest after a trailing ';' is still a valid
  // substr start. For "a=1;" the first piece ends at 3 and pos becomes 4, the size; the next piece
  // is empty and pos becomes 5, which ends the loop.
  while (pos <= blob.size() && !blob.empty()) {
    size_t semi = blob.find(';', pos);
    if (semi == std::string_view::npos) semi = blob.size();
    const std::string_view piece = Trim(blob.substr(pos, semi - pos));
    pos = semi + 1;
    if (piece.empty()) continue;
    // Splits at the first '=', so a value may contain further '=' characters. It cannot contain
    // ';', because the blob has already been cut there.
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      if (error != nullptr) *error = "--set expects key=value, got '" + std::string(piece) + "'";
      return false;
    }
    const std::string key(Trim(piece.substr(0, eq)));
    const std::string_view value = Trim(piece.substr(eq + 1));
    if (HasHarnessPrefix(key) && !IsHarnessOptIn(key)) {
      if (error != nullptr) *error = key + kCliFlagsOnly;
      return false;
    }
    if (!config.Set(key, value, error)) return false;
    // Records that the latency model was chosen explicitly, even when the chosen value equals the
    // default. The flag is only ever raised here, never lowered, so it holds across several --set
    // options.
    if (key == "cdvd.latency_model" && latency_pinned != nullptr) *latency_pinned = true;
  }
  return true;
}

// Far more lenient than ApplyIniText: lines without '=' and unknown keys are skipped, and a
// refused mode or aspect is dropped, which keeps the value from the earlier layer. For that reason
// the result is always true.
bool ConfigLoader::ApplyDisplayIniText(std::string_view text, Config& config) {
  for (std::string_view line : config_text::SplitLines(text)) {
    // Cuts the comment before looking for '=', so "mode = fit ; note" yields the value "fit"
    // rather than a text the enumeration would refuse.
    const size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (key == "mode") {
      config.Set("video.fit_mode", value);
    } else if (key == "aspect") {
      config.Set("video.aspect", value);
    } else if (key == "custom_scale") {
      // The three numbers are written to the members directly, bypassing Config::Set, so
      // out-of-range input is pulled to the nearest limit instead of being refused: 1000 becomes
      // 400 here.
      config.video.custom_scale_pct = LeadingNumberClamped(value, 25, 400);
    } else if (key == "custom_offset_x") {
      config.video.custom_offset_x = LeadingNumberClamped(value, -8192, 8192);
    } else if (key == "custom_offset_y") {
      config.video.custom_offset_y = LeadingNumberClamped(value, -8192, 8192);
    }
  }
  return true;
}

// False means that nothing was read, whatever the cause, and no message is given. ApplyLayers then
// simply leaves display.ini out of the sources.
bool ConfigLoader::ApplyDisplayIniFile(const std::string& path, Config& config) {
  std::string text;
  if (config_text::ReadWholeFile(path, &text) != config_text::ReadStatus::kOk) return false;
  return ApplyDisplayIniText(text, config);
}

// The counterpart of ApplyDisplayIniText: it writes the same five keys, so a key added to one
// needs adding to the other. The header lines start with ';' and are dropped on reading. Numbers
// read back unchanged as long as they lie within the reader's clamp ranges.
std::string ConfigLoader::RenderDisplayIni(const Config& config) {
  std::string mode, aspect;
  config.Get("video.fit_mode", &mode);
  config.Get("video.aspect", &aspect);
  std::string out;
  out += "; Orvorun display settings\n";
  out += "; mode = stretch | fit | fill | integer | custom\n";
  out += "; aspect = auto | 4:3 | 16:9 | 16:10 | 21:9 | 32:9   (the shape the title renders for)\n";
  out += "mode = " + mode + "\n";
  out += "aspect = " + aspect + "\n";
  out += "custom_scale = " + std::to_string(config.video.custom_scale_pct) + "\n";
  out += "custom_offset_x = " + std::to_string(config.video.custom_offset_x) + "\n";
  out += "custom_offset_y = " + std::to_string(config.video.custom_offset_y) + "\n";
  return out;
}

// Gives folders that are still empty a place under the user-data root and leaves set ones alone.
// With the root "/data" an empty log_dir becomes "/data/logs"; with an empty root it becomes the
// relative "logs". It must run after the settings layers, because paths.user_data may come from
// one of them.
std::string ConfigLoader::ResolveUserPaths(Config& config, const std::string& default_root) {
  PathsConfig& p = config.paths;
  const std::string root = p.user_data.empty() ? default_root : p.user_data;
  // Holds pointers to the members, so the loop below writes into the configuration itself.
  const std::pair<std::string*, const char*> folders[] = {
      {&p.mc_dir, "memcards"}, {&p.game_files, "game_files"}, {&p.log_dir, "logs"},
      {&p.texture_packs, "textures"}};
  for (const auto& [member, name] : folders) {
    if (!member->empty()) continue;
    *member = root.empty() ? std::string(name) : root + "/" + name;
  }
  if (p.user_data.empty()) p.user_data = root;
  return root;
}

// Overwrites a fixed set of keys whatever earlier layers put there, and leaves the others, such as
// engine.mtvu_depth or the display fit, as they were. Because ApplyLayers runs it after --set and
// --log-level, it wins over both for the keys it touches.
void DeterministicProfile::Apply(Config& c) {
  c.video.scale = 1;
  c.video.texture_filter = TextureFilter::kTitle;
  c.video.anisotropy = 1;
  c.video.interp = false;
  c.video.fps_cap = 0;
  c.video.vsync = false;
  c.cdvd.latency_model = LatencyModel::kInstant;
  c.cdvd.latency_scale = 0;
  c.cdvd.mc_latency_polls = 0;
  c.cdvd.load_turbo = false;
  c.engine.mtvu = false;
  c.engine.pacing = Pacing::kFreerun;
  c.engine.time_regime_pin = 1;
  c.time.tick_sync = true;
  c.time.tick_deterministic = true;
  c.time.t0_tickpaced = true;
  c.time.maint_eepaced = true;
  c.iop.dispatch = IopDispatch::kFrame;
  c.hle.startup = Startup::kRetained;
  c.game.rtc_fixed = true;
  c.ui.gui_open = false;
  c.dev.log_level = LogLevel::kQuiet;
  c.meta.profile = "deterministic";
}

// "default" changes nothing but the recorded profile name; it does not reset values that files or
// --set have changed. An unknown or null name returns false and leaves the configuration
// unchanged.
bool DeterministicProfile::ApplyNamed(const char* name, Config& config) {
  if (name == nullptr) return false;
  const std::string_view n(name);
  if (n == "default") {
    config.meta.profile = "default";
    return true;
  }
  if (n == "deterministic") {
    Apply(config);
    return true;
  }
  return false;
}

namespace {

// What the command line asks of the settings' layers, beside what it sets at once.
struct CommandLineLayers {
  // The have_ flags tell an option given with an empty value from one not given at all: --profile
  // "" raises have_profile and is then refused as an unknown profile instead of being ignored.
  std::string config_file;
  bool have_config_file = false;
  std::vector<std::string> set_blobs;
  std::string profile;
  bool have_profile = false;
  std::string log_level;
  bool have_log_level = false;
};

// One option being read: the arguments and where the option stands, and where its value goes.
struct OptionReader {
  int argc;
  const char* const* argv;
  // A reference to the loop counter of ReadOptions. Advancing it when a value is taken is what
  // keeps the loop from reading that value as the next option.
  int& i;
  const std::string& arg;
  Config& config;
  ConfigLoader::Result& r;
  CommandLineLayers& l;

  // Takes the option's value; false (with the error set) when it is the last argument.
  bool Value(std::string* out) {
    // The next argument is taken whatever it looks like, so "--config --headless" uses
    // "--headless" as the file name.
    if (i + 1 >= argc || argv[i + 1] == nullptr) {
      r.error = arg + " requires a value";
      return false;
    }
    *out = argv[++i];
    return true;
  }
  // A value that must not be empty.
  void Required(std::string* out, const char* message) {
    if (!Value(out)) return;
    if (out->empty()) r.error = message;
  }
  // Goes through Config::Set so that numeric options get the same parsing and error text as the
  // key would; a refused value puts its message in r.error, which stops the reading.
  void SetKey(const char* key) {
    std::string v;
    if (Value(&v)) config.Set(key, v, &r.error);
  }
};

// The options without a value (--record-input's path is optional); false when `o.arg` is none.
bool ReadFlag(OptionReader& o) {
  const std::string& arg = o.arg;
  ConfigLoader::Result& r = o.r;
  if (arg == "--version" || arg == "-v") {
    r.version = true;
  } else if (arg == "--help" || arg == "-h") {
    r.help = true;
  } else if (arg == "--headless") {
    o.config.harness.headless = true;
    r.run_from_command_line = true;
  } else if (arg == "--launcher") {
    r.launcher = true;
  } else if (arg == "--launcher-then-play") {
    r.launcher_then_play = true;
  } else if (arg == "--record-input") {
    o.config.harness.record_input = true;
    const char* next = o.i + 1 < o.argc ? o.argv[o.i + 1] : nullptr;
    // The path is optional, so the next argument is consumed only if it is not empty and does not
    // start with '-'. In "--record-input --headless" the second word remains an option of its own.
    if (next != nullptr && next[0] != '\0' && next[0] != '-') {
      o.config.harness.record_input_path = o.argv[++o.i];
    }
  } else if (arg == "--save-display") {
    r.save_display = true;
  } else if (arg == "--harness-window") {
    r.harness_window = true;
  } else {
    return false;
  }
  return true;
}

// The options that set up a run (its settings layers, harness leg, disc and files); false when
// `o.arg` is none.
bool ReadRunOption(OptionReader& o) {
  // Options that write a member here do so before any file is read. For harness members that is
  // final, since files refuse those keys and --set refuses the ones used here; paths.iso and
  // paths.game_files can be overwritten and are restored in ApplyLayers.
  const std::string& arg = o.arg;
  Config& config = o.config;
  CommandLineLayers& l = o.l;
  std::string v;
  if (arg == "--config") {
    if (o.Value(&l.config_file)) l.have_config_file = true;
  } else if (arg == "--set") {
    if (o.Value(&v)) l.set_blobs.push_back(v);
  } else if (arg == "--profile") {
    if (o.Value(&l.profile)) l.have_profile = true;
  } else if (arg == "--harness-out") {
    o.Value(&config.harness.out_dir);
  } else if (arg == "--frames") {
    o.SetKey("harness.frames");
  } else if (arg == "--load-state") {
    o.Value(&config.harness.load_state);
  } else if (arg == "--inputs") {
    o.Value(&config.harness.inputs);
  } else if (arg == "--iso") {
    o.Value(&config.paths.iso);
  } else if (arg == "--game-files") {
    o.Value(&config.paths.game_files);
  } else if (arg == "--state-every") {
    o.SetKey("harness.state_every");
    // Returns early so that this option, like --warp-to, does not set run_from_command_line as the
    // other options in this function do.
    return true;
  } else if (arg == "--warp-to") {
    o.SetKey("harness.warp_to_frame");
    return true;
  } else {
    return false;
  }
  o.r.run_from_command_line = true;
  return true;
}

// The launcher's, diagnostics' and harness knobs' options with a value; false when `o.arg` is
// none.
bool ReadToolOption(OptionReader& o) {
  const std::string& arg = o.arg;
  ConfigLoader::Result& r = o.r;
  std::string v;
  if (arg == "--launcher-screenshot") {
    o.Required(&r.launcher_screenshot, "--launcher-screenshot requires a path");
  } else if (arg == "--launcher-disc") {
    o.Required(&r.launcher_disc, "--launcher-disc requires a disc image path");
  } else if (arg == "--launcher-page") {
    o.Required(&r.launcher_page, "--launcher-page requires a page name");
  } else if (arg == "--extract-disc") {
    o.Required(&r.extract_disc, "--extract-disc requires a disc image path");
  } else if (arg == "--display-ini") {
    o.Value(&r.display_ini);
  } else if (arg == "--bench-report") {
    o.Value(&r.bench_report);
  } else if (arg == "--log-level") {
    if (o.Value(&o.l.log_level)) o.l.have_log_level = true;
  } else if (arg == "--vu1-library") {
    if (o.Value(&v)) {
      if (v == "none") {
        r.vu1_library_none = true;
      } else if (v == "title") {
        // Written out although it is the default, so that the last of several --vu1-library
        // options decides.
        r.vu1_library_none = false;
      } else {
        r.error = "--vu1-library expects title | none, got '" + v + "'";
      }
    }
  } else if (arg == "--vu1-miss-cases") {
    o.Required(&r.vu1_miss_cases, "--vu1-miss-cases requires a directory");
  } else if (arg == "--watch-word") {
    o.Required(&v, "--watch-word requires a value");
    // Required reports a fault only through r.error, so the check keeps an empty or absent value
    // from being added to the list.
    if (r.error.empty()) AppendListItem(&r.watch_words, v);
  } else if (arg == "--watch-flush-from") {
    if (o.Value(&v) && !ParseBoundary(v, &r.watch_flush_from)) {
      r.error = "--watch-flush-from requires a boundary number";
    }
  } else if (arg == "--watch-record-from") {
    if (o.Value(&v) && !ParseBoundary(v, &r.watch_record_from)) {
      r.error = "--watch-record-from requires a boundary number";
    }
  } else if (arg == "--dump-frames") {
    o.Required(&r.dump_frames, "--dump-frames requires a directory");
  } else if (arg == "--dump-textures") {
    o.Required(&r.dump_textures, "--dump-textures requires a directory");
  } else if (arg == "--vu0-trace") {
    o.Required(&v, "--vu0-trace requires a value");
    if (r.error.empty()) AppendListItem(&r.vu0_trace, v);
  } else {
    return false;
  }
  return true;
}

// The options, in order: flags and values go into the result and the configuration, the layers'
// options into `l`; the first fault stops the reading with r.error set.
void ReadOptions(int argc, const char* const* argv, Config& config, ConfigLoader::Result& r,
                 CommandLineLayers& l) {
  // Starts at 1 because argv[0] is the program name. A reader that recognises an option returns
  // true even when its value is faulty, so the specific message in r.error is not replaced by
  // "unknown option"; the loop condition then ends the reading.
  for (int i = 1; i < argc && r.error.empty(); ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    OptionReader o{argc, argv, i, arg, config, r, l};
    if (!ReadFlag(o) && !ReadRunOption(o) && !ReadToolOption(o))
      r.error = "unknown option '" + arg + "'";
  }
}

// The layers over the defaults, in order: orvo.ini, display.ini, --config, each --set,
// --log-level, --profile; then the start-up arm, the command line's paths again, the user-data
// paths, the dependent defaults and degradations, and the validation.
bool ApplyLayers(const ConfigLoader& loader, const CommandLineLayers& l, Config& config,
                 ConfigLoader::Result& r) {
  // Copies of the paths given as options, kept because the layers below write to the same members.
  // They are put back after the last layer, so --iso also wins over --set paths.iso=...
  const std::string cli_iso = config.paths.iso;
  const std::string cli_game_files = config.paths.game_files;

  // The folder comes from the loader and not from paths.user_data, since that key may itself be
  // set in the orvo.ini being looked for here.
  const std::string& folder = !loader.search_dir.empty() ? loader.search_dir : loader.user_data_root;
  const std::string base = !folder.empty() ? folder : ".";
  bool existed = false;
  if (!ConfigLoader::ApplyIniFile(base + "/orvo.ini", config, &r.error, &existed)) return false;
  if (existed) r.sources.push_back("orvo.ini");

  // Stores the default path in the result as well, so the caller can see which display.ini applies
  // even if the file does not exist.
  if (r.display_ini.empty()) r.display_ini = base + "/display.ini";
  if (ConfigLoader::ApplyDisplayIniFile(r.display_ini, config)) r.sources.push_back("display.ini");

  if (l.have_config_file) {
    existed = false;
    if (!ConfigLoader::ApplyIniFile(l.config_file, config, &r.error, &existed)) return false;
    // An ini file named explicitly must exist, unlike orvo.ini, so the tolerant answer of
    // ApplyIniFile is turned into an error here.
    if (!existed) {
      r.error = "--config " + l.config_file + ": cannot open";
      return false;
    }
    r.sources.push_back(l.config_file);
  }

  bool latency_pinned = false;
  for (const std::string& blob : l.set_blobs) {
    if (!ConfigLoader::ApplySetBlob(blob, config, &r.error, &latency_pinned)) return false;
    r.sources.push_back("--set " + blob);
  }

  if (l.have_log_level && !config.Set("dev.log_level", l.log_level, &r.error)) return false;

  // Taken before the profile so that two cases can be told apart below: retained start-up asked
  // for by a file or --set, and retained start-up that comes from the deterministic profile.
  const bool native_before_profile = config.hle.startup == Startup::kNative;

  if (l.have_profile) {
    if (!DeterministicProfile::ApplyNamed(l.profile.c_str(), config)) {
      r.error = "unknown profile '" + l.profile + "' (default | deterministic)";
      return false;
    }
    // Any accepted profile counts as an explicit choice of latency, "default" included, although
    // that one sets no latency key.
    latency_pinned = true;
    r.sources.push_back("--profile " + l.profile);
  }

  // Without the retained start-up, a request made through a file or --set is an error, because
  // dropping it would run something other than what was asked for. If only the profile chose it,
  // as with --profile deterministic over the default native, the value goes back to native and a
  // note says so.
  if (!loader.has_retained_startup) {
    if (!native_before_profile) {
      r.error =
          "hle.startup=retained: the retained (IOP-booting) startup arm is not compiled into this "
          "service-only binary (orvorun); the oracle binary orvorun_oracle carries it";
      return false;
    }
    if (config.hle.startup == Startup::kRetained) {
      config.hle.startup = Startup::kNative;
      r.notes.push_back(
          "hle.startup=native (the profile's retained pin is the oracle binary's; this "
          "service-only binary has no IOP to boot)");
    }
  }

  if (!cli_iso.empty()) config.paths.iso = cli_iso;
  if (!cli_game_files.empty()) config.paths.game_files = cli_game_files;

  const std::string root = ConfigLoader::ResolveUserPaths(config, loader.user_data_root);
  if (!root.empty()) r.sources.push_back("user_data " + root);

  // The order matters: defaults that depend on other keys are filled in first, keys whose
  // requirements are not met are degraded next, and Validate then judges the values the run will
  // really use.
  ConfigValidator::ApplyDependentDefaults(config, latency_pinned);
  std::string reason;
  const std::vector<std::string> degraded =
      ConfigValidator::DegradeDependents(config, loader.has_retained_startup, &reason);
  // The notes are kept before the failure test, so the caller also gets them when the load is
  // refused.
  r.notes.insert(r.notes.end(), degraded.begin(), degraded.end());
  if (!reason.empty()) {
    r.error = reason;
    if (!degraded.empty()) {
      // Appends what had already been degraded, since that may explain the refusal. Two notes A
      // and B after a reason R read "R [degraded first: A; B;]".
      r.error += " [degraded first:";
      for (const std::string& note : degraded) r.error += " " + note + ";";
      r.error += "]";
    }
    return false;
  }
  return ConfigValidator::Validate(config, r.harness_window, &r.error);
}

// The runner's requests that are not settings, each named among the sources when given.
ConfigLoader::HarnessRequest TakeHarnessRequest(ConfigLoader::Result& r) {
  // Copies the fields and leaves them in the result, so the caller can read them in either place.
  ConfigLoader::HarnessRequest req;
  req.vu1_library_none = r.vu1_library_none;
  req.vu1_miss_cases = r.vu1_miss_cases;
  req.watch_words = r.watch_words;
  req.watch_flush_from = r.watch_flush_from;
  req.watch_record_from = r.watch_record_from;
  req.vu0_trace = r.vu0_trace;
  req.dump_frames = r.dump_frames;
  req.dump_textures = r.dump_textures;
  if (r.vu1_library_none) r.sources.push_back("--vu1-library none");
  if (!r.vu1_miss_cases.empty()) r.sources.push_back("--vu1-miss-cases " + r.vu1_miss_cases);
  if (!r.watch_words.empty()) r.sources.push_back("--watch-word " + r.watch_words);
  // Zero is what marks the boundary as not given, so an explicit --watch-flush-from 0 is passed on
  // but not listed among the sources.
  if (r.watch_flush_from != 0) {
    r.sources.push_back("--watch-flush-from " + std::to_string(r.watch_flush_from));
  }
  if (r.watch_record_from != 0) {
    r.sources.push_back("--watch-record-from " + std::to_string(r.watch_record_from));
  }
  if (!r.vu0_trace.empty()) r.sources.push_back("--vu0-trace " + r.vu0_trace);
  if (!r.dump_frames.empty()) r.sources.push_back("--dump-frames " + r.dump_frames);
  if (!r.dump_textures.empty()) r.sources.push_back("--dump-textures " + r.dump_textures);

  return req;
}

}  // namespace

ConfigLoader::Result ConfigLoader::Load(int argc, const char* const* argv, Config& config) const {
  Result r;
  // Discards whatever the caller had in the configuration, so each load starts from the schema
  // defaults. After a failure it holds a partly layered state and should not be used for a run.
  config = Config();
  CommandLineLayers layers;
  ReadOptions(argc, argv, config, r, layers);
  if (!r.error.empty()) return r;
  // Answers without touching any settings file, so a broken orvo.ini cannot block --help. A faulty
  // option elsewhere on the line still wins, because the error is tested first.
  if (r.version || r.help) {
    r.ok = true;
    return r;
  }
  if (!ApplyLayers(*this, layers, config, r)) return r;
  request_ = TakeHarnessRequest(r);
  r.ok = true;
  return r;
}

namespace {

// The options --help lists: {option and argument, first line of its description, continuation
// lines...}
struct UsageEntry {
  // The option text is printed as it stands. The list of lines must hold at least one entry,
  // because Usage reads lines[0] without a check.
  const char* option;
  std::vector<const char*> lines;
};
// Used for the help text alone; the option readers do not consult it, so a new option has to be
// added in both places. Commas separate output lines, while neighbouring literals without a comma
// join into one line, so a lost or added comma changes the layout.
const UsageEntry kUsageEntries[] = {
    {"--config <file>", {"apply an ini file after orvo.ini"}},
    {"--set key=value",
     {"set one Config field (repeatable; ';' joins several). Every hle.* key is",
      "settable: `--set hle.<key>=off` turns one replacement back off per run and",
      "the keys that depend on it degrade with a `[config] ... disabled: requires ...`",
      "line instead of a refusal. The only harness.* keys it accepts are the root",
      "acceptance opt-ins harness.legacy_input_save / harness.live_restore and the",
      "fault-injection pin harness.inject_fault_frame=N and the savestate trigger",
      "harness.save_at_frame=N / harness.restore_at_frame=N and the synthetic key press",
      "harness.inject_key=F5@N[,F8@M], the simulated display harness.display_hz=N and the",
      "scripted display changes harness.display_sequence=N:<mode>[,M:<mode>] and the",
      "live pad probe harness.live_pad_probe=on (a replay reads the live pad too) and the",
      "window close harness.close_at_frame=N (a real SDL_QUIT at boundary N, or",
      "harness.close_after_ms=M ms after it, from main) and the virtual gamepad",
      "harness.virtual_pad=attach@N[,press@K-L][,detach@M] (a hot-plugged SDL pad)",
      "(harness legs only; files refuse them; every other",
      "harness.* has its flag). F5/F8 savestates: `--set save.slot=N` picks the slot,",
      "`--set paths.save_dir=<dir>` where <dir>/savestates/slot<N>.ps2st lands",
      "(default: the --harness-out dir)"}},
    {"--profile <name>", {"apply a preset: default | deterministic"}},
    {"--headless", {"no window (harness runs)"}},
    {"--harness-out <dir>", {"write the harness leg (frames/audio/mem/run.meta) here"}},
    {"--frames <N>", {"exit after N frame boundaries"}},
    {"--load-state <path>", {"restore a savestate before running"}},
    {"--inputs <padlog>", {"replay a recorded input script"}},
    {"--record-input [file]",
     {"record served pad state into the leg (default <out dir>/input.padlog)"}},
    {"--state-every <K>", {"drop a savestate every K boundaries into the leg"}},
    {"--warp-to <N>", {"fast-forward to frame N"}},
    {"--iso <path>", {"disc image"}},
    {"--game-files <dir>",
     {"the title's ELF / disc-side files (paths.game_files; default <user data>/game_files)"}},
    {"--extract-disc <image>",
     {"first-run extraction without a window: verify the disc image (ISO9660, the title's",
      "ELF present with the SHA-256 this build recompiled), write the game files + memcards +",
      "settings + stamp under the user data root, exit (0 ok, 1 refused). The CLI route always",
      "copies the image under game_files (a raw .bin is converted to a plain .iso)"}},
    {"--launcher",
     {"show the launcher / settings screen before the game even when the files exist"}},
    {"--launcher-screenshot <ppm>",
     {"with --launcher: write the launcher window's 3rd presented frame (P6) and exit"}},
    {"--launcher-then-play",
     {"press Play as soon as the launcher's Ready screen is up (after the screenshot when one",
      "is asked for): the launcher -> game hand-off; the game then runs with the remaining flags"}},
    {"--launcher-disc <image>",
     {"the scripted drop: the launcher verifies and extracts this image at open (first-run drill)"}},
    {"--launcher-page <name>",
     {"the Ready page the launcher opens on: play | display | controls | saves | fixes | data"}},
    {"--display-ini <path>", {"display.ini to honour (default: <search dir>/display.ini)"}},
    {"--save-display", {"write display.ini back from the loaded values"}},
    {"--harness-window", {"allow harness.* with a window"}},
    {"--vu1-library <name>",
     {"title (default) | none: none turns the VU1 HLE library consult off",
      "(every program runs on the engine.vu1_mode tier); a harness knob, not a Config key"}},
    {"--vu1-miss-cases <dir>",
     {"write the first 4 kicks of every VU1 program the library MISSES as "
      "<dir>/<unit>_<variant>_<pc>_<n>.bin",
      "(Vu1Case records for kickbench --hle; run.meta vu1_hle_miss_cases=); a harness knob, not "
      "a Config key"}},
    {"--watch-word <list>",
     {"0xADDR[,0xADDR...]: diagnostics builds log every CPU store to these guest words",
      "(<harness out dir>/watch.log, run.meta watch_words=); a harness knob, not a Config key"}},
    {"--watch-flush-from <N>",
     {"diagnostics builds rewrite watch.log every 64 recorded stores from boundary N on",
      "(a leg that spins inside one frame still leaves its writers on disk)"}},
    {"--watch-record-from <N>",
     {"diagnostics builds record --watch-word stores only from boundary N on (earlier",
      "stores are not counted: a hot word no longer fills the census cap before the frame of "
      "interest)"}},
    {"--vu0-trace <list>",
     {"0xPC[,0xPC...]: diagnostics builds record the COP2 block before/after every VCALLMS",
      "of these VU0 micro pcs (<harness out dir>/vu0_trace.log, run.meta vu0_trace=); a harness "
      "knob"}},
    {"--dump-frames <dir>",
     {"write every presented frame as <dir>/f<key>.ppm (the frames lane's image, top-down);"}},
    {"--dump-textures <dir>",
     {"write every converted texture as <dir>/<hash>.png (+ index.tsv, contact_sheet.png):",
      "the TextureContentHash a texture pack names (textures/<pack>/<hash>.png)",
      "a harness knob, not a Config key"}},
    {"--bench-report <path>", {"diagnostics bench report path"}},
    {"--log-level <level>", {"quiet | error | warn | info | narrate"}},
    {"--version | -v", {"print the build id"}},
    {"--help | -h", {"this text"}},
};

}  // namespace

std::string ConfigLoader::Usage() {
  constexpr size_t kColumn = 22;
  std::string out = "orvorun [options]\n";
  for (const UsageEntry& e : kUsageEntries) {
    std::string line = "  ";
    line += e.option;
    const size_t len = std::string_view(e.option).size();
    // Pads the option to 22 characters so that descriptions start in column 24, counting the two
    // leading blanks. "--headless" has 10 characters and gets 12 blanks; an option of 22 or more
    // gets a single blank, which keeps the subtraction from wrapping below zero.
    line.append(len < kColumn ? kColumn - len : 1, ' ');
    line += e.lines[0];
    out += line + "\n";
    for (size_t i = 1; i < e.lines.size(); ++i) {
      // The 24 blanks are the indent of 2 plus kColumn, so this number must change together with
      // kColumn to keep continuation lines aligned.
      out += std::string(24, ' ') + e.lines[i] + "\n";
    }
  }
  return out;
}

}  // namespace orvo
