// The layering of the settings file orvo.ini over the built-in defaults and under the command
// line, key by key: which file is used, how a missing one is created with the two language keys,
// the two readings (the first before the mods are touched, the second after the speedrun mod's
// restart), the runner's own keys read from the raw text, the field rate settled between the
// file, the region and --hz, the rewrite of an old "a+b" game.language, the display values, and
// the disc speed. Lines for the player go to standard error ("[quillrun] settings: ...").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hle/app/command_line.h"
#include "hle/app/game_folder.h"
#include "hle/app/settings.h"

namespace qr::startup {

// The runner's own keys that the settings schema does not know are taken out of the settings
// text (each such line becomes an empty line; every other line is kept byte for byte, each ended
// by a line feed) so that the rest can go to the schema's reader.
std::string TakePortKeys(std::string_view text);
// Whether the key is one of the runner's own keys (schema-known ones included).
bool IsPortKey(std::string_view key);

// What region selection tells the layering: whether the region allows 50 fields a second, and
// its default field rate (no region entry: allows 50, default 60).
struct RegionRates {
  bool allows_50 = true;
  uint32_t default_hz = 60;
};

// The display values start-up hands to the display service, in that service's order.
struct DisplayValues {
  int32_t aspect = 0;  // 0..5: auto, 4:3, 16:9, 16:10, 21:9, 32:9
  int32_t fit_mode = 1;
  int32_t scale = 1;
  int32_t texture_filter = 0;
  bool vsync = false;
  int32_t fullscreen = 0;
  int32_t custom_offset_x = 0;
  int32_t custom_offset_y = 0;
  bool fps_counter = false;
  int32_t frame_rate = 1;  // PresentPacer rate 0..5 (1: 60)
  // Pictures between the game's frames above 60 a second: on unless video.interp says off; a
  // deterministic run starts it off (its presents must not depend on the host's timing).
  bool interp = true;
  bool shadows_on_crates = true;
  int32_t game_rate = 60;
  int32_t running_rate = 60;
};

// What the layering settles for start-up's later steps.
struct SettingsLayers {
  std::string path;            // the settings file; empty: none is used
  bool explicit_path = false;  // named by --config
  bool first_applied = false;  // the first reading applied the file
  DisplayValues display;
  bool route_steps_reached = true;
  int file_disc_speed = -1;  // -1 unset, 0 console, 1 device
  bool language_rewrite = false;
  std::string mods_order;  // mods.order
  std::string save_dir;    // paths.save_dir
  int32_t save_slot = 0;   // save.slot, at least 0
  std::vector<std::string> builtin_mods_on;  // registered mods the file switches on
  std::vector<std::string> file_mods_on;     // every mod the file switches on, in key order
};

// The first reading and everything up to the display values: the file's path, creation or
// reading, languages, field rate, the runner's own keys, the language rewrite, --aspect,
// --fps-counter, --shadows-on-crates and the frame rate (--frame-rate, else QR_FRAME_RATE).
// `registered_mods` are the ids of the registered mods, in registration order. Returns 0, or 2
// after its line for a bad --aspect or frame rate.
int ReadSettingsFirst(Settings* settings, const LaunchOptions& options, const RegionRates& region,
                      const orvo::app::GameFolder::Resolved& resolved,
                      const std::vector<std::string>& registered_mods, SettingsLayers* layers);

// The second reading: the file's folder keys move the resolved folders (and mc_dir unless
// --mc-dir was given); the mod order, the savestate folder and slot, and the mods the file
// switches on.
void ReadSettingsSecond(Settings* settings, const LaunchOptions& options,
                        orvo::app::GameFolder::Resolved* resolved,
                        const orvo::app::GameFolder::Inputs& inputs, SettingsLayers* layers);

// --disc-speed, else the file's disc.speed, else "device" in play mode and "console" with
// --deterministic.
void SettleDiscSpeed(Settings* settings, const LaunchOptions& options,
                     const SettingsLayers& layers);

}  // namespace qr::startup
