// orvo::Config: the settings schema. One member per settings key, grouped by the key's section;
// every member is reachable by its key text through a table of fields, so any key can be read
// and written as text with one of five kinds (on/off, integer, number, enumeration, text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

// Name tables of the enumeration keys: the stored value is the index of the name.
inline constexpr const char* kVisibilityNames[] = {"boundary", "poll"};
inline constexpr const char* kLatencyNames[] = {"instant", "modelled"};
inline constexpr const char* kLevelNames[] = {"quiet", "error", "warn", "info", "narrate"};
inline constexpr const char* kTickLockNames[] = {"auto", "60", "30"};
inline constexpr const char* kPacingNames[] = {"realtime", "freerun"};
inline constexpr const char* kVu1Names[] = {"hle", "cached", "interp"};
inline constexpr const char* kGsQueueNames[] = {"inline", "thread", "pipelined"};
inline constexpr const char* kStartupNames[] = {"retained", "native"};
inline constexpr const char* kGraphicsStripsNames[] = {"model", "plain", "all"};
inline constexpr const char* kIopNames[] = {"realtime", "frame"};
inline constexpr const char* kTimerDueNames[] = {"one_period", "at_restore"};
inline constexpr const char* kRestoreModeNames[] = {"live", "relaunch"};
inline constexpr const char* kAspectNames[] = {"auto", "4:3", "16:9", "16:10", "21:9", "32:9"};
inline constexpr const char* kBackendNames[] = {"gl", "soft"};
inline constexpr const char* kFitNames[] = {"stretch", "fit", "fill", "integer", "custom"};
inline constexpr const char* kFrameRateNames[] = {"30", "60", "120", "144", "240", "uncapped"};
inline constexpr const char* kFullscreenNames[] = {"windowed", "fullscreen", "borderless"};
inline constexpr const char* kRenderRateNames[] = {"60", "display"};
inline constexpr const char* kTextureFilterNames[] = {"title", "point", "bilinear", "trilinear"};

enum class Visibility : uint8_t { kBoundary, kPoll };
enum class LatencyModel : uint8_t { kInstant, kModelled };
enum class LogLevel : uint8_t { kQuiet, kError, kWarn, kInfo, kNarrate };
enum class TickLock : uint8_t { kAuto, k60, k30 };
enum class Pacing : uint8_t { kRealtime, kFreerun };
enum class Vu1Mode : uint8_t { kHle, kCached, kInterp };
enum class GsQueue : uint8_t { kInline, kThread, kPipelined };
enum class Startup : uint8_t { kRetained, kNative };
enum class GraphicsStrips : uint8_t { kModel, kPlain, kAll };
enum class IopDispatch : uint8_t { kRealtime, kFrame };
enum class TimerDue : uint8_t { kOnePeriod, kAtRestore };
enum class RestoreMode : uint8_t { kLive, kRelaunch };
enum class Aspect : uint8_t { kAuto, k4x3, k16x9, k16x10, k21x9, k32x9 };
enum class Backend : uint8_t { kGl, kSoft };
enum class FitMode : uint8_t { kStretch, kFit, kFill, kInteger, kCustom };
enum class FrameRate : uint8_t { k30, k60, k120, k144, k240, kUncapped };
enum class Fullscreen : uint8_t { kWindowed, kFullscreen, kBorderless };
enum class RenderRate : uint8_t { k60, kDisplay };
enum class TextureFilter : uint8_t { kTitle, kPoint, kBilinear, kTrilinear };

// Keys cdvd.*: also the record the modelled drive's timing is built from.
struct CdvdConfig {
  LatencyModel latency_model = LatencyModel::kInstant;
  double latency_scale = 1.0;
  int32_t mc_latency_polls = 4;
  bool load_turbo = false;
  Visibility delivery_visibility = Visibility::kPoll;
  double poll_latency_scale = 1.0;
};

// The per-mod switches, keys "mods.<id>.enabled", ordered by id (byte-wise).
struct ModsConfig {
  static constexpr const char* kPrefix = "mods.";
  static constexpr const char* kSuffix = ".enabled";

  std::map<std::string, bool> switches;

  // True only when the id is recorded as on.
  bool Enabled(std::string_view id) const;
  // True when at least one recorded switch is on.
  bool Any() const;
  // True when the key has the form "mods.<id>.enabled" with an id of [a-z0-9_]+; the id is
  // written only on success.
  static bool ParseKey(std::string_view key, std::string* id);
};

// Keys harness.*.
struct HarnessConfig {
  std::string out_dir;
  bool headless = false;
  int32_t frames = 0;
  std::string load_state;
  std::string inputs;
  bool record_input = false;
  std::string record_input_path;
  bool legacy_input_save = false;
  bool live_restore = false;
  int32_t inject_fault_frame = 0;
  int32_t save_at_frame = 0;
  int32_t restore_at_frame = 0;
  std::string inject_key;
  int32_t close_at_frame = 0;
  int32_t close_after_ms = 0;
  std::string virtual_pad;
  int32_t display_hz = 0;
  std::string display_sequence;
  bool live_pad_probe = false;
  int32_t state_every = 0;
  int32_t warp_to_frame = 0;
};

// Keys paths.*.
struct PathsConfig {
  std::string user_data;
  std::string iso;
  std::string mc_dir;
  std::string game_files;
  std::string log_dir;
  std::string texture_packs;
  std::string save_dir;
  std::string memcards;  // title key
  std::string mods;      // title key
};

class Config;

// One row of a field table: a key and the getter and setter of its kind, bound to its member.
struct Field {
  const char* key = nullptr;
  std::function<std::string(const Config&)> get;
  std::function<bool(Config&, std::string_view value, std::string* error)> set;
};

class Config {
 public:
  struct Video {
    int32_t scale = 1;
    bool interp = true;
    int32_t fps_cap = 60;
    bool vsync = true;
    Fullscreen fullscreen = Fullscreen::kWindowed;
    RenderRate render_rate = RenderRate::k60;
    FrameRate frame_rate = FrameRate::k60;
    Backend backend = Backend::kGl;
    FitMode fit_mode = FitMode::kFit;
    Aspect aspect = Aspect::kAuto;
    int32_t custom_scale_pct = 100;
    int32_t custom_offset_x = 0;
    int32_t custom_offset_y = 0;
    std::string texture_pack = "none";
    TextureFilter texture_filter = TextureFilter::kTitle;
    int32_t anisotropy = 1;
  };
  struct Audio {
    bool enabled = true;
    int32_t volume = 100;
    int32_t sdr_block_ms = 8;
  };
  struct Input {
    std::string device = "auto";
    bool kbm_pad = true;
    std::string bindings_file = "default_bindings.ini";
    bool rumble = true;
  };
  struct Engine {
    Vu1Mode vu1_mode = Vu1Mode::kCached;
    bool mtvu = true;
    int32_t mtvu_depth = 2;
    bool mtvu_kick_drop = true;
    int32_t ee_runahead = 2;
    Pacing pacing = Pacing::kRealtime;
    int32_t time_regime_pin = -1;
    int32_t turbo = 0;
    int32_t shutdown_wait_s = 10;
  };
  struct Time {
    bool tick_sync = false;
    bool tick_deterministic = false;
    bool t0_tickpaced = false;
    bool maint_eepaced = false;
  };
  struct Iop {
    IopDispatch dispatch = IopDispatch::kFrame;
    TimerDue restored_timer_due = TimerDue::kOnePeriod;
  };
  struct Game {
    bool rtc_fixed = false;
    int32_t hz = 60;
    std::string language = "english";
    std::string text_language;    // title key
    std::string speech_language;  // title key
  };
  struct Display {
    bool fps_counter = false;
    TickLock tick_lock = TickLock::kAuto;
  };
  struct Gs {
    GsQueue queue = GsQueue::kPipelined;
  };
  struct Loader {
    bool ring_cache = true;
  };
  struct Hle {
    bool math_helpers = true;
    bool culling = true;
    bool movie_lifecycle = true;
    bool movie_step = true;
    bool movie_start = true;
    bool movie_wait = true;
    bool movie_stop = true;
    bool sound_bank_headers = true;
    bool stream_files = true;
    bool files = true;
    bool sound_samples = true;
    bool music = true;
    bool music_buffers = true;
    bool input_service = true;
    bool save_storage = true;
    bool audio_mix = true;
    bool service_time = true;
    Startup startup = Startup::kNative;
    GraphicsStrips graphics_strips = GraphicsStrips::kAll;
    bool graphics_shadows = true;
    bool graphics_distortion = true;
    bool graphics_screen = true;
    bool graphics_sprites = true;
    bool graphics_text = true;
    bool graphics_sky = true;
    bool graphics_textures = true;
    bool graphics_meshes = true;
    bool graphics_movie = true;
    bool graphics_frame = true;
    bool meta_arena = true;
    bool libmc_format_in_t0 = true;
  };
  struct Save {
    int32_t slot = 0;
    RestoreMode restore_mode = RestoreMode::kLive;
  };
  struct Ui {
    bool gui_open = true;
    bool perf_overlay = false;
    bool menu_pages = true;
  };
  struct Launcher {
    bool show = true;
    std::string elf_sha256;
  };
  struct Qol {
    bool skip_movies = true;
    int32_t fast_forward = 1;
  };
  struct Fixes {
    bool look_rest_seconds = false;
    bool skid_mark_init = false;
  };
  struct Dev {
    LogLevel log_level = LogLevel::kQuiet;
  };
  struct Log {
    std::string channels = "all";
    int32_t ring_events = 65536;
  };
  struct Diag {
    bool perf = false;
    bool tick_census = false;
  };
  struct Triage {
    bool enabled = true;
    bool fallbacks = true;
    bool perf = true;
    bool spikes = true;
    int32_t fps_target = 60;
    int32_t disk_budget_mb = 2048;
    int32_t ring_period_s = 10;
  };
  struct Meta {
    std::string profile = "default";
    std::string source_fingerprint;
  };

  Video video;
  Audio audio;
  Input input;
  CdvdConfig cdvd;
  Engine engine;
  Time time;
  Iop iop;
  Game game;
  Display display;
  ModsConfig mods;
  std::string mods_order;  // key mods.order (title key)
  Gs gs;
  Loader loader;
  Hle hle;
  Save save;
  Ui ui;
  Launcher launcher;
  Qol qol;
  Fixes fixes;
  Dev dev;
  Log log;
  Diag diag;
  Triage triage;
  HarnessConfig harness;
  PathsConfig paths;
  Meta meta;

  // The 135 schema keys, in table order.
  static const std::vector<Field>& Fields();
  // The five title keys (all text): game.speech_language, game.text_language, mods.order,
  // paths.memcards, paths.mods.
  static const std::vector<Field>& TitleFields();
  // The schema keys sorted ascending byte-wise (title and per-mod keys are not in it).
  static const std::vector<std::string>& Keys();
  // Whether the key names a schema, title or per-mod row (case-sensitive).
  static bool IsKey(std::string_view key);

  // Unknown key: false, value untouched. Known: true and the value's text.
  bool Get(std::string_view key, std::string* value) const;
  // Unknown key: false with "unknown config key '<key>'". Otherwise the row's setter: a refused
  // value leaves the member unchanged and reads "<key>: bad <kind> value '<value>'".
  bool Set(std::string_view key, std::string_view value, std::string* error = nullptr);

  // "key=value;" for each key (ascending) whose text differs from the default's, leaving out
  // harness.*, paths.*, diag.* and a few presentation keys; then each mod switched on; then
  // "profile=" + meta.profile.
  std::string Fingerprint() const;
  // FNV-1a 64 over the fingerprint's ';'-separated pieces, each followed by one ';'.
  uint64_t FingerprintHash() const;
};

}  // namespace orvo
