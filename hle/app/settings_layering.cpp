/*
 * Merges the command line, the settings file and the region's rates into Settings and
 * SettingsLayers. ReadSettingsFirst settles languages, field rate and display values;
 * ReadSettingsSecond reads the file again for folders, mods and the save slot; SettleDiscSpeed
 * then chooses between the option, the file and the mode's default. Both readings blank the
 * runner's own keys before the schema sees the text, and the first picks most of those keys out of
 * the raw text itself. A file that cannot be used is reported and the run goes on, while a bad
 * display option makes the first reading return 2.
 */
#include "hle/app/settings_layering.h"

#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/config/config.h"
#include "engine/config/config_loader.h"
#include "engine/config/settings_file.h"
#include "engine/config/text_util.h"
#include "engine/orve/present_pacer.h"
#include "engine/platform/host.h"
#include "hle/app/disc_choice.h"

namespace qr::startup {
namespace {

using orvo::app::GameFolder;
using orvo::config_text::ReadStatus;

// Full dotted names, compared exactly. A new key that the schema does not know has to be listed
// here, or TakePortKeys leaves it in the text given to the loader.
constexpr const char* kPortKeys[] = {
    "paths.mods",       "mods.order",        "paths.memcards",
    "display.tick_lock", "disc.speed",        "game.route_steps",
    "game.slide_steering", "video.shadows_on_crates", "game.invincible_to_explosions",
};

// The index is the value stored in DisplayValues::aspect, which the file fills from the schema's
// enum, so the order must match that enum: "16:9" gives 2. The search loop in ReadDisplayOptions
// has the count 6 written out.
constexpr const char* kAspects[] = {"auto", "4:3", "16:9", "16:10", "21:9", "32:9"};

// The settings file's text with the runner's own keys taken out; false with the reason when the
// file cannot be read (`missing` tells a file that is not there).
bool ReadSettingsText(const std::string& path, std::string* text, bool* missing,
                      std::string* reason) {
  std::string why;
  // A file that cannot be opened counts as missing too, which leads the first reading to
  // CreateWithLanguages and not to the "not applied" line.
  const ReadStatus status = orvo::config_text::ReadWholeFile(path, text, &why);
  *missing = status == ReadStatus::kMissing || status == ReadStatus::kCannotOpen;
  if (status == ReadStatus::kOk) return true;
  *reason = orvo::config_text::CannotReadLine(path, why);
  return false;
}

// The text with every video.frame_rate line that the schema would refuse made empty: a bad frame
// rate in the file is ignored without a message, and must not keep the rest of the file from
// applying.
std::string WithoutBadFrameRate(const std::string& text) {
  // Without this substring no line can name the key, so the text goes back unchanged.
  if (text.find("frame_rate") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  std::string section;
  // Serves only to ask the schema whether it takes a value; the caller's Config is not touched by
  // the trial.
  orvo::Config scratch;
  for (std::string_view line : orvo::config_text::SplitLines(text)) {
    const orvo::config_text::IniLine l = orvo::config_text::ReadIniLine(line, &section);
    const bool bad = l.kind == orvo::config_text::IniLine::Kind::kSetting &&
                     l.key == "video.frame_rate" && !scratch.Set(l.key, l.value);
    // Only the content of a bad line is dropped. Its newline is still written, so the lines after
    // it keep their numbers.
    if (!bad) out.append(line);
    out.push_back('\n');
  }
  return out;
}

// A fresh schema with the file's text (own keys taken out) applied; false with the loader's
// reason (prefixed with the path) when it does not apply.
bool ApplyText(const std::string& path, const std::string& text, orvo::Config* config,
               std::string* reason) {
  std::string error;
  // The own keys go first, then the frame rate check. Both work on copies, so the caller still has
  // the raw text for ReadOwnKeys. Callers use the Config only when this returns true.
  if (orvo::ConfigLoader::ApplyIniText(WithoutBadFrameRate(TakePortKeys(text)), *config, &error)) {
    return true;
  }
  *reason = path + ": " + error;
  return false;
}

// Writes a first settings file from the languages known before any file was read. Each of the two
// falls back to settings.language and then to "english": with language "french" and
// speech_language "english" the file gets text french and speech english. The Settings record
// itself is not changed.
void CreateWithLanguages(const Settings& settings, const SettingsLayers& layers) {
  const std::string value = settings.language.empty() ? "english" : settings.language;
  const std::string text = settings.text_language.empty() ? value : settings.text_language;
  const std::string speech = settings.speech_language.empty() ? value : settings.speech_language;
  // A data folder nobody made yet must not stop the first write into it.
  if (!layers.explicit_path) orvo::host::MakeDirectories(GameFolder::FolderOfFile(layers.path));
  std::string error;
  if (orvo::SettingsFile::Set(layers.path, "game.text_language", text, &error) &&
      orvo::SettingsFile::Set(layers.path, "game.speech_language", speech, &error)) {
    orvo::notice::Printf(
        "[quillrun] settings: %s created (game.text_language = %s, game.speech_language = %s)\n",
        layers.path.c_str(), text.c_str(), speech.c_str());
  } else {
    orvo::notice::Printf("[quillrun] settings: %s not created: %s\n", layers.path.c_str(),
                         error.c_str());
  }
}

// The runner's own keys, read from the raw text.
void ReadOwnKeys(const std::string& raw, Settings* settings, SettingsLayers* layers) {
  std::string v;
  // Read from the raw text because the schema's copy has the runner-only keys blanked. For each
  // key here, an absent key changes nothing, and an unknown word prints a line and leaves the
  // field as it was.
  if (orvo::SettingsFile::GetFromText(raw, "video.shadows_on_crates", &v)) {
    if (v == "on" || v == "off") {
      layers->display.shadows_on_crates = v == "on";
    } else {
      orvo::notice::Printf(
          "[quillrun] settings: video.shadows_on_crates = %s is not on or off: on\n", v.c_str());
    }
  }
  if (orvo::SettingsFile::GetFromText(raw, "disc.speed", &v)) {
    if (v == "device" || v == "console") {
      // 1 is device and 0 console; SettleDiscSpeed takes a negative number as "not named in the
      // file".
      layers->file_disc_speed = v == "device" ? 1 : 0;
    } else {
      orvo::notice::Printf(
          "[quillrun] settings: disc.speed = %s is not device or console: the default\n",
          v.c_str());
    }
  }
  if (orvo::SettingsFile::GetFromText(raw, "game.route_steps", &v)) {
    if (v == "reached" || v == "retail") {
      layers->route_steps_reached = v == "reached";
    } else {
      orvo::notice::Printf(
          "[quillrun] settings: game.route_steps = %s is not reached or retail: the default\n",
          v.c_str());
    }
  }
  if (orvo::SettingsFile::GetFromText(raw, "game.slide_steering", &v)) {
    if (v == "fixed" || v == "retail") {
      settings->slide_steering_fixed = v == "fixed";
    } else {
      orvo::notice::Printf(
          "[quillrun] settings: game.slide_steering = %s is not fixed or retail: fixed\n",
          v.c_str());
    }
  }
  if (orvo::SettingsFile::GetFromText(raw, "game.invincible_to_explosions", &v)) {
    if (v == "on" || v == "off") {
      settings->invincible_to_explosions = v == "on";
    } else {
      orvo::notice::Printf(
          "[quillrun] settings: game.invincible_to_explosions = %s is not on or off: off\n",
          v.c_str());
    }
  }
}

// What the schema and the raw text of an applied file give. Returns the file's field rate (50 or
// 60), or 0 when it has none.
uint32_t TakeFromFile(const orvo::Config& config, const std::string& raw, const RegionRates& region,
                      const std::vector<std::string>& registered_mods, Settings* settings,
                      SettingsLayers* layers) {
  // Languages, only when the command line named no language, number or bank.
  if (settings->language.empty() && settings->console_language < 0 &&
      settings->language_bank < 0) {
    // A language already set for text or speech wins over the file; only the empty one of the two
    // is filled.
    if (settings->text_language.empty()) settings->text_language = config.game.text_language;
    if (settings->speech_language.empty()) {
      settings->speech_language = config.game.speech_language;
    }
    settings->language = config.game.language;
    // True only for the old form, such as game.language = english+french with neither separate key
    // set. ReadFileLayer acts on it once the settings path is settled.
    layers->language_rewrite = config.game.text_language.empty() &&
                               config.game.speech_language.empty() &&
                               config.game.language.find('+') != std::string::npos;
  }

  uint32_t file_hz = 0;
  // The caller preset game.hz to 0, so 0 means the file has no rate; a number other than 50 or 60
  // is treated the same way.
  if (config.game.hz == 50 || config.game.hz == 60) file_hz = static_cast<uint32_t>(config.game.hz);
  // Only the message is given here; ReadFileLayer does the replacing by default_hz.
  if (file_hz == 50 && !region.allows_50) {
    orvo::notice::Printf(
        "[quillrun] settings: game.hz = 50 is the PAL console's rate: this disc runs at %u\n",
        region.default_hz);
  }

  DisplayValues& d = layers->display;
  d.aspect = static_cast<int32_t>(config.video.aspect);
  d.fit_mode = static_cast<int32_t>(config.video.fit_mode);
  // Values below 2, zero and negatives included, become 1; 3 stays 3.
  d.scale = config.video.scale < 2 ? 1 : config.video.scale;
  d.texture_filter = static_cast<int32_t>(config.video.texture_filter);
  d.vsync = config.video.vsync;
  d.fullscreen = static_cast<int32_t>(config.video.fullscreen);
  d.custom_offset_x = config.video.custom_offset_x;
  d.custom_offset_y = config.video.custom_offset_y;
  std::string v;
  d.fps_counter = config.Get("display.fps_counter", &v) && v == "on";

  ReadOwnKeys(raw, settings, layers);

  orvo::orve::PresentPacer::Rate rate;
  // Without a usable value the earlier frame_rate stays. ReadDisplayOptions runs later and may
  // replace it.
  if (config.Get("video.frame_rate", &v) && orvo::orve::PresentPacer::Parse(v.c_str(), &rate)) {
    d.frame_rate = static_cast<int32_t>(rate);
  }
  // Looked up in the raw text so that an absent key can be told from a set one: absent keeps the
  // mode's default from ReadSettingsFirst, while off, 0 and false turn it off and other values
  // turn it on.
  if (orvo::SettingsFile::GetFromText(raw, "video.interp", &v)) {
    d.interp = !(v == "off" || v == "0" || v == "false");
  }

  // Asks only about registered ids, and the list follows the registration order. Switches for
  // other ids are picked up by ReadSettingsSecond.
  for (const std::string& id : registered_mods) {
    if (config.mods.Enabled(id)) layers->builtin_mods_on.push_back(id);
  }

  if (settings->verbose) {
    orvo::notice::Printf(
        "[quillrun] settings: %s read (game.text_language = %s, game.speech_language = %s, "
        "game.language = %s)\n",
        layers->path.c_str(), config.game.text_language.c_str(),
        config.game.speech_language.c_str(), config.game.language.c_str());
  }
  return file_hz;
}

// Splits at the first plus: "english+french" gives text english and speech french. A half that was
// set before the file was read is kept, and that value is then the one written to the file.
void RewriteLanguage(Settings* settings, const SettingsLayers& layers) {
  const std::string& language = settings->language;
  const size_t plus = language.find('+');
  if (plus != std::string::npos) {
    if (settings->text_language.empty()) settings->text_language = language.substr(0, plus);
    if (settings->speech_language.empty()) settings->speech_language = language.substr(plus + 1);
  }
  std::string error;
  // The old key is removed last and only after both writes succeeded, so a failed write does not
  // lose the file's only record of the languages.
  if (orvo::SettingsFile::Set(layers.path, "game.text_language", settings->text_language,
                              &error) &&
      orvo::SettingsFile::Set(layers.path, "game.speech_language", settings->speech_language,
                              &error) &&
      orvo::SettingsFile::Remove(layers.path, "game.language", &error)) {
    orvo::notice::Printf(
        "[quillrun] settings: game.language = %s rewritten as game.text_language = %s, "
        "game.speech_language = %s\n",
        language.c_str(), settings->text_language.c_str(), settings->speech_language.c_str());
  } else {
    orvo::notice::Printf("[quillrun] settings: game.language = %s not rewritten: %s\n",
                         language.c_str(), error.c_str());
  }
}

}  // namespace

// Expects the section already joined to the name, as in "disc.speed"; a bare "speed" does not
// match.
bool IsPortKey(std::string_view key) {
  for (const char* own : kPortKeys) {
    if (key == own) return true;
  }
  return false;
}

// Blanks the lines of the runner's own keys and copies the others byte for byte. A blanked line
// keeps its newline, so the line count holds, and a last line without a newline gains one, which
// is the extra byte reserved below.
std::string TakePortKeys(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = text.substr(pos, end - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;

    // The comment is cut off only for this inspection; a line that is kept goes out with its
    // comment.
    const std::string content = Trimmed(line.substr(0, line.find_first_of("#;")));
    bool keep = true;
    if (content.size() >= 2 && content.front() == '[' && content.back() == ']') {
      section = Trimmed(std::string_view(content).substr(1, content.size() - 2));
    } else if (const size_t eq = content.find('='); eq != std::string::npos) {
      std::string key = Trimmed(std::string_view(content).substr(0, eq));
      // Under [disc] the name "speed" becomes "disc.speed". A name that already has a dot is taken
      // as the full key, whatever the section.
      if (!section.empty() && key.find('.') == std::string::npos) key = section + "." + key;
      // An own key that the schema also knows stays in the text, so the loader still applies it
      // and its value arrives through the Config.
      keep = !(IsPortKey(key) && !orvo::Config::IsKey(key));
    }
    if (keep) out.append(line);
    out.push_back('\n');
  }
  return out;
}

namespace {

// The settings file's layer: its first reading, the settled field rate and the old
// game.language rewritten.
void ReadFileLayer(Settings* settings, const LaunchOptions& options, const RegionRates& region,
                   const std::vector<std::string>& registered_mods, bool publish_path,
                   SettingsLayers* layers) {
  // game.hz starts at 0 so that a file without it has no field rate of its own, and vsync
  // starts off as the display's does.
  orvo::Config config;
  config.game.hz = 0;
  config.video.vsync = false;
  std::string raw;
  std::string reason;
  bool missing = false;
  uint32_t file_hz = 0;
  // Three outcomes: applied, refused with a printed reason, or missing. In the last two file_hz
  // stays 0 and the rate below comes from the region alone.
  if (ReadSettingsText(layers->path, &raw, &missing, &reason)) {
    if (ApplyText(layers->path, raw, &config, &reason)) {
      layers->first_applied = true;
      file_hz = TakeFromFile(config, raw, region, registered_mods, settings, layers);
    } else {
      orvo::notice::Printf("[quillrun] settings: %s not applied: %s\n", layers->path.c_str(),
                           reason.c_str());
    }
  } else if (missing) {
    // A deterministic run on the default path creates nothing.
    if (publish_path) CreateWithLanguages(*settings, *layers);
  } else {
    orvo::notice::Printf("[quillrun] settings: %s not applied: %s\n", layers->path.c_str(),
                         reason.c_str());
  }

  uint32_t rate;
  if (file_hz != 0) {
    // A file rate of 50 gives 50 where the region allows it; 50 elsewhere, or 60, gives
    // default_hz. With no rate in the file the result is 60 where 50 is allowed and default_hz
    // otherwise.
    rate = (file_hz == 50 && region.allows_50) ? 50 : region.default_hz;
  } else {
    rate = region.allows_50 ? 60 : region.default_hz;
  }
  // Stored even when --hz wins, so the two display rates can differ: on a region that allows 50, a
  // file with 50 and --hz 60 give game_rate 50 and running_rate 60.
  layers->display.game_rate = static_cast<int32_t>(rate);
  if (!options.hz_given) settings->hz = rate;
  // When this is skipped and settings_path is empty, the rewrite below is skipped too, so a
  // deterministic run leaves the default file as it is.
  if (publish_path) settings->settings_path = layers->path;

  // The old "text+speech" game.language is written as the two keys.
  if (layers->language_rewrite && !settings->settings_path.empty()) {
    RewriteLanguage(settings, *layers);
  }
}

// The command line's display options, the display's rates and the frame rate; 2 (with a line
// on stderr) for a value it does not take.
int ReadDisplayOptions(const Settings& settings, const LaunchOptions& options,
                       SettingsLayers* layers) {
  // Starts from what the file layer left in the display record, so an option given here overrides
  // the file.
  DisplayValues& d = layers->display;
  if (!options.aspect.empty()) {
    int found = -1;
    for (int i = 0; i < 6; ++i) {
      if (options.aspect == kAspects[i]) found = i;
    }
    if (found < 0) {
      orvo::notice::Printf("[quillrun] --aspect: auto|4:3|16:9|16:10|21:9|32:9\n");
      return 2;
    }
    d.aspect = found;
  }
  // A negative number means the option was not given; 1 is on, and 0 is off.
  if (options.fps_counter >= 0) d.fps_counter = options.fps_counter == 1;
  if (options.shadows_on_crates >= 0) d.shadows_on_crates = options.shadows_on_crates == 1;

  // Everything but 50 counts as 60, so an hz of 0 does too.
  d.running_rate = settings.hz == 50 ? 50 : 60;
  // Without a settings file ReadFileLayer has not run, so game_rate has to be filled here.
  if (layers->path.empty()) d.game_rate = d.running_rate;

  // The frame rate: --frame-rate, else QR_FRAME_RATE.
  std::string frame_rate = options.frame_rate;
  // The variable is consulted only when the option is empty. A value from it passes the same
  // check, so a bad one also prints the --frame-rate line and returns 2.
  if (frame_rate.empty()) {
    if (const auto env = orvo::env::Text("QR_FRAME_RATE")) frame_rate = *env;
  }
  if (!frame_rate.empty()) {
    orvo::orve::PresentPacer::Rate rate;
    if (!orvo::orve::PresentPacer::Parse(frame_rate.c_str(), &rate)) {
      orvo::notice::Printf("[quillrun] --frame-rate: 30|60|120|144|240|uncapped\n");
      return 2;
    }
    d.frame_rate = static_cast<int32_t>(rate);
  }
  return 0;
}

}  // namespace

// Call this before ReadSettingsSecond and SettleDiscSpeed, which use the path and the file's disc
// speed it leaves in `layers`. Returns 0, or 2 for a display value that is not taken; trouble with
// the file does not change the result.
int ReadSettingsFirst(Settings* settings, const LaunchOptions& options, const RegionRates& region,
                      const GameFolder::Resolved& resolved,
                      const std::vector<std::string>& registered_mods, SettingsLayers* layers) {
  // The word "none" is not an explicit path. The resolved folder's entry is taken then, and if
  // that reads "none" as well the path is cleared, which skips the file in both readings.
  layers->explicit_path = !options.settings_file.empty() && options.settings_file != "none";
  layers->path = layers->explicit_path ? options.settings_file : resolved.settings_file;
  if (layers->path == "none") layers->path.clear();
  // A deterministic run still reads the default file, but does not create, rewrite or publish it.
  // A file named on the command line is treated as in play mode.
  const bool publish_path = !settings->deterministic || layers->explicit_path;
  // video.interp is on by default; a deterministic run has it off unless its file says on.
  layers->display.interp = !settings->deterministic;

  if (!layers->path.empty()) {
    ReadFileLayer(settings, options, region, registered_mods, publish_path, layers);
  }
  // Runs with or without a file, because the options, the environment variable and running_rate do
  // not depend on one.
  return ReadDisplayOptions(*settings, options, layers);
}

// Reads the file afresh, so it sees what the first reading created or rewrote. On an early return
// the folders in `resolved` and the mod lists stay as they were, and the save slot is 0.
void ReadSettingsSecond(Settings* settings, const LaunchOptions& options,
                        GameFolder::Resolved* resolved, const GameFolder::Inputs& inputs,
                        SettingsLayers* layers) {
  layers->save_slot = 0;
  if (layers->path.empty()) return;
  std::string raw;
  std::string reason;
  bool missing = false;
  orvo::Config config;
  // Failures were reported by the first reading.
  if (!ReadSettingsText(layers->path, &raw, &missing, &reason)) return;
  if (!ApplyText(layers->path, raw, &config, &reason)) return;

  // Has to come before the next line, which copies the memory-card folder out of `resolved`. A
  // folder given on the command line keeps its place in Settings.
  GameFolder::ApplySettings(resolved, inputs, config.paths.memcards, config.paths.mods);
  if (options.mc_dir.empty()) settings->mc_dir = resolved->memcards_dir;
  layers->mods_order = config.mods_order;
  layers->save_dir = config.paths.save_dir;
  // A negative slot becomes 0: -1 gives 0, and 3 stays 3.
  layers->save_slot = config.save.slot < 0 ? 0 : config.save.slot;
  // Emptied first because the loop appends; a second call would otherwise list the ids twice.
  layers->file_mods_on.clear();
  // Takes each switch that is on, whether or not a mod of that id is registered.
  for (const auto& [id, on] : config.mods.switches) {
    if (on) layers->file_mods_on.push_back(id);
  }
}

// The option comes before the file, and the file before the mode's default. With no option and
// disc.speed = console, file_disc_speed is 0, so the speed counts as chosen and device is false.
void SettleDiscSpeed(Settings* settings, const LaunchOptions& options,
                     const SettingsLayers& layers) {
  settings->disc_speed_chosen = options.disc_speed >= 0 || layers.file_disc_speed >= 0;
  if (options.disc_speed >= 0) {
    settings->disc_speed_device = options.disc_speed == 1;
  } else if (layers.file_disc_speed >= 0) {
    settings->disc_speed_device = layers.file_disc_speed == 1;
  } else {
    // With nothing named, play mode gets device speed and a deterministic run gets console speed.
    settings->disc_speed_device = !settings->deterministic;
  }
}

}  // namespace qr::startup
