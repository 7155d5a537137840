// The runner settings snapshot: one record per process that tells the host services what start-up
// decided from the command line, the settings file and the region. Start-up fills a local record
// and publishes it once with SetSettings before the first service is made; services read it with
// GetSettings. Services that copy members when they are made (the clock's mode and field rate, the
// disc service's image path, the pads' idle connected state, the memory-card folder) keep what
// they copied; the rest read the snapshot at every use. Later writers (the language menu, the pad-
// log player) copy the snapshot, change their members and publish the copy.
//
// Game thread only; no lock.
#pragma once

#include <cstdint>
#include <string>

namespace qr {

struct Settings {
  std::string iso_path;         // disc image to read; empty: the disc stays closed
  std::string mc_dir;           // memory-card folder
  std::string text_language;    // text language by name
  std::string speech_language;  // speech language by name
  std::string language;         // one language for text and speech, by name
  int32_t language_bank = -1;     // raw text bank (--language-bank); -1 none
  int32_t console_language = -1;  // console language number (--language 0..7); -1 none
  std::string settings_path;      // where menu choices are written back; empty: nowhere
  bool deterministic = false;     // true: deterministic mode (--deterministic); false: play mode
  uint32_t hz = 60;               // field rate, 50 or 60 (--hz); 0 reads as 60
  bool kbm = true;                // keyboard and mouse drive pad 0 (--no-kbm clears)
  bool sdl_input = true;          // the SDL input system drives pad 0 (--no-sdl-input clears)
  bool pad_connected = true;      // pad 0's connected state when nothing drives it
  bool skip_movies = false;       // --skip-movies
  bool stream_instant = false;    // --stream-instant: stream reads land without drive time
  bool disc_speed_device = false;  // disc speed "device" (true) or "console" (false)
  bool disc_speed_chosen = false;  // the disc speed was named on the command line or in the file
  bool present_ct16 = false;       // --present-ct16
  bool slide_steering_fixed = true;       // game.slide_steering = fixed (true) or retail
  bool invincible_to_explosions = false;  // game.invincible_to_explosions = on
  bool verbose = false;                   // --verbose
  bool shadows_on_crates = true;          // video.shadows_on_crates (--shadows-on-crates)
  int32_t texture_filter = 0;             // video.texture_filter: 0 the title's, 1..3 forced
};

// The published snapshot; the defaults above until start-up publishes its own.
const Settings& GetSettings();
// Replaces every member of the published snapshot with the given record's.
void SetSettings(const Settings& settings);
// The same as SetSettings (the name the clock's tests use).
void PublishSettings(const Settings& settings);

}  // namespace qr
