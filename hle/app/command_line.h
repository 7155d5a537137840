// The game program's command line: 45 options, each matched byte for byte (no short forms, no
// "--opt=value"); an option that takes a value consumes the next argument whatever it looks like.
// A later occurrence replaces the earlier value, except --mod, --save-state and --inject-key,
// which accumulate. Parsing fills the runner settings snapshot and LaunchOptions, the start-up
// values the snapshot does not carry, and touches nothing outside the process except through
// --inject-key, which registers its key with the input system at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hle/app/settings.h"

namespace qr {

// One --save-state request: the state file, the boundary from which it is due, and whether it was
// taken.
struct SaveRequest {
  std::string path;
  uint64_t boundary = 0;
  bool done = false;
};

struct LaunchOptions {
  std::string image_path;                    // --iso
  std::string elf_path;                      // --elf
  std::string elf_name = "SLES_500.00";      // --elf-in-iso
  bool elf_name_given = false;
  std::string region_map;                    // --region-map
  std::string settings_file;                 // --config: a path, "none", or empty
  std::string mc_dir;                        // --mc-dir
  std::string mods_dir;                      // --mods-dir
  std::vector<std::string> mods;             // --mod, in command-line order
  std::string aspect;                        // --aspect, one of the six ratios
  std::string frame_rate;                    // --frame-rate, a rate the pacer reads
  int fps_counter = -1;                      // -1 unset, 0 off, 1 on
  int shadows_on_crates = -1;                // -1 unset, 0 off, 1 on
  int disc_speed = -1;                       // -1 unset, 0 console, 1 device
  uint32_t press = 0;                        // --press: button word ORed into port 0
  bool audio_off = false;                    // --no-audio
  bool dry_run = false;
  bool verify_disc = false;
  bool test_trap = false;
  bool trace_state = false;
  bool verbose = false;
  bool hz_given = false;
  int32_t run_seconds = 0;
  uint64_t stop_at = 0;                      // boundary; 0 none
  uint64_t close_at = 0;                     // boundary; 0 none
  uint32_t trace_player = 0;                 // period in boundaries; 0 none
  uint32_t trace_bodies = 0;                 // period in boundaries; 0 none
  std::string dump_collision;
  std::string autopilot;
  std::string harness_out;
  std::string record_pad;
  std::string play_pad;
  std::string pad_script;
  std::string load_state;
  std::vector<SaveRequest> save_requests;    // --save-state, in command-line order
};

// Registers an injected key held from boundary `from` to `to`; false with a reason when refused.
using InjectKeyFn =
    std::function<bool(const std::string& key, uint64_t from, uint64_t to, std::string* error)>;

// The usage text, six lines of 982 bytes in all.
const std::string& UsageText();
// Writes the usage text to standard error and nothing else.
void Usage();

struct ParseOutcome {
  int status = 0;      // 0: parsed; 2: start-up ends with status 2
  std::string output;  // what goes to standard error first (the usage text or one line)
};

// Parses argv[1..argc-1] into `settings` and `options` (which hold their defaults, and mc_dir its
// data-folder preset). Stops at the first error. `inject_key` registers --inject-key values; when
// it is empty every --inject-key is refused.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, Settings* settings,
                              LaunchOptions* options, const InjectKeyFn& inject_key);

}  // namespace qr
