// orvo::ConfigLoader: settings text (orvo.ini and other ini files) applied onto an orvo::Config,
// and the framework runner's whole configuration: command line, orvo.ini, display.ini, --config,
// --set, log level, profile, user-data folders, degrade chain and validation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config/config.h"

namespace orvo {

class ConfigLoader {
 public:
  // The runner's requests that are not settings.
  struct HarnessRequest {
    bool vu1_library_none = false;
    std::string vu1_miss_cases;
    std::string watch_words;
    uint64_t watch_flush_from = 0;
    uint64_t watch_record_from = 0;
    std::string vu0_trace;
    std::string dump_frames;
    std::string dump_textures;
  };

  struct Result {
    bool ok = false;
    bool version = false;
    bool help = false;
    bool harness_window = false;
    bool vu1_library_none = false;
    std::string vu1_miss_cases;
    std::string watch_words;
    uint64_t watch_flush_from = 0;
    uint64_t watch_record_from = 0;
    std::string vu0_trace;
    std::string dump_frames;
    std::string dump_textures;
    bool save_display = false;
    std::string extract_disc;
    bool launcher = false;
    std::string launcher_screenshot;
    bool launcher_then_play = false;
    std::string launcher_disc;
    std::string launcher_page;
    bool run_from_command_line = false;
    std::string error;
    std::string display_ini;
    std::string bench_report;
    std::vector<std::string> sources;  // what was applied, in order
    std::vector<std::string> notes;    // degradations and start-up notices
  };

  // The folder whose orvo.ini and display.ini are read.
  std::string search_dir;
  // The default user-data folder.
  std::string user_data_root;
  // Whether the runner carries the retained (IOP-booting) start-up path.
  bool has_retained_startup = false;

  // Set by every successful Load; read by the runner's harness code.
  static HarnessRequest request_;

  // Applies a settings text line by line: '#' and ';' start comments, "[name]" sets the running
  // section (prefixed to keys without a '.'), other lines are key = value. Stops at the first
  // bad line ("ini line N: ..."); lines before it stay applied.
  static bool ApplyIniText(std::string_view text, Config& config, std::string* error = nullptr);
  // Reads the file and applies it. A file that does not exist or cannot be opened is no error
  // (true, existed false); a failure's reason is prefixed with path + ": ".
  static bool ApplyIniFile(const std::string& path, Config& config, std::string* error = nullptr,
                           bool* existed = nullptr);

  // Builds the runner's configuration; see docs/settings.md for the order of the layers.
  Result Load(int argc, const char* const* argv, Config& config) const;

  // The runner's help text.
  static std::string Usage();

  // One --set value: "key=value" pieces joined by ';'. harness.* keys other than the opt-ins are
  // refused. Sets *latency_pinned when cdvd.latency_model is set.
  static bool ApplySetBlob(std::string_view blob, Config& config, std::string* error,
                           bool* latency_pinned);

  // display.ini: mode, aspect, custom_scale, custom_offset_x, custom_offset_y; values it cannot
  // use are ignored. Always true.
  static bool ApplyDisplayIniText(std::string_view text, Config& config);
  // False only when the file cannot be read.
  static bool ApplyDisplayIniFile(const std::string& path, Config& config);
  static std::string RenderDisplayIni(const Config& config);

  // Fills empty paths.mc_dir, paths.game_files, paths.log_dir, paths.texture_packs under the
  // user-data root (paths.user_data, else default_root); returns the root used.
  static std::string ResolveUserPaths(Config& config, const std::string& default_root);

  // True for the twelve harness.* keys the command line's --set may give.
  static bool IsHarnessOptIn(std::string_view key);
};

// Named presets applied after the --set overrides.
struct DeterministicProfile {
  static void Apply(Config& config);
  // "default": only meta.profile; "deterministic": Apply. Unknown or null name: false.
  static bool ApplyNamed(const char* name, Config& config);
};

}  // namespace orvo
