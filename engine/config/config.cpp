/*
 * Gives every setting a text key, and reads, writes and fingerprints a Config through those keys.
 * A Field joins a key to a getter and a setter that work on one member. Get, Set and IsKey find it
 * through FindField, which searches the main table, the title table and then the per-mod rows,
 * made on demand. Fingerprint walks the sorted main keys and writes down what differs from a
 * default Config, and FingerprintHash hashes that text. The tables are built once, on first use;
 * the mod rows grow under a mutex, while a Config itself has no lock here.
 */
#include "engine/config/config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "engine/base/failure.h"
#include "engine/config/text_util.h"
#include "engine/hash/fnv1a.h"

namespace orvo {
namespace {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;

// "<key>: bad <kind> value '<value>'".
std::string BadValue(std::string_view key, std::string_view value, const char* kind) {
  return std::string(key) + ": bad " + kind + " value '" + std::string(value) + "'";
}

// `out` is written only on a match; a word in neither list, such as "enabled", returns false and
// leaves it alone.
bool ParseBool(std::string_view text, bool* out) {
  static constexpr const char* kTrue[] = {"on", "true", "1", "yes"};
  static constexpr const char* kFalse[] = {"off", "false", "0", "no"};
  for (const char* t : kTrue) {
    if (config_text::EqualsNoCase(text, t)) {
      *out = true;
      return true;
    }
  }
  for (const char* f : kFalse) {
    if (config_text::EqualsNoCase(text, f)) {
      *out = false;
      return true;
    }
  }
  return false;
}

// The whole (non-empty) text must be one base-10 integer; the value keeps its low 32 bits.
bool ParseInt32(std::string_view text, int32_t* out) {
  if (text.empty()) return false;
  // strtol needs a terminated string, which a view does not promise.
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  // strtol skips leading white space and takes a sign, so " -5" is read as -5. The end test
  // refuses "12x" and "12 ". Where long has 64 bits, "4294967297" keeps its low half, 1; the casts
  // through unsigned types make that cut well defined.
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || end != s.c_str() + s.size()) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
  return true;
}

bool ParseDouble(std::string_view text, double* out) {
  if (text.empty()) return false;
  const std::string s(text);
  char* end = nullptr;
  // strtod takes the decimal point of the current C locale, and so does the "%g" in PrintDouble,
  // so the two agree on the form of a number.
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}

std::string PrintDouble(double v) {
  char buf[64];
  // "%g" keeps six significant digits and drops trailing zeros: 1.0 prints as "1" and 1234567 as
  // "1.23457e+06". Values that print alike also count as equal in Fingerprint.
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Kind helpers. `access` is a generic lambda returning a reference to the member for both a
// const and a writable Config.
template <class Access>
Field BoolField(const char* key, Access access) {
  Field f;
  f.key = key;
  // Reads back one spelling whatever was set: after "yes" or "1" the value is "on", so the
  // fingerprint does not depend on how the user wrote it.
  f.get = [access](const Config& c) { return std::string(access(c) ? "on" : "off"); };
  // The lambda keeps the `key` pointer, not a copy of the text, so the text must live as long as
  // the row. The table rows pass literals; ModField's caller passes text held in the row cache.
  f.set = [access, key](Config& c, std::string_view v, std::string* error) {
    // Parsed into a local first, so a bad value leaves the member as it was. The integer and
    // number setters do the same.
    bool b = false;
    if (!ParseBool(v, &b)) {
      return Fail(error, BadValue(key, v, "bool"));
    }
    access(c) = b;
    return true;
  };
  return f;
}

// Takes any 32-bit value; whether it makes sense for the key is not checked here.
template <class Access>
Field IntField(const char* key, Access access) {
  Field f;
  f.key = key;
  f.get = [access](const Config& c) { return std::to_string(access(c)); };
  f.set = [access, key](Config& c, std::string_view v, std::string* error) {
    int32_t n = 0;
    if (!ParseInt32(v, &n)) {
      return Fail(error, BadValue(key, v, "integer"));
    }
    access(c) = n;
    return true;
  };
  return f;
}

template <class Access>
Field NumberField(const char* key, Access access) {
  Field f;
  f.key = key;
  f.get = [access](const Config& c) { return PrintDouble(access(c)); };
  f.set = [access, key](Config& c, std::string_view v, std::string* error) {
    double d = 0;
    if (!ParseDouble(v, &d)) {
      return Fail(error, BadValue(key, v, "number"));
    }
    access(c) = d;
    return true;
  };
  return f;
}

// A name's place in `names` is the enumerator's value: setting the third name stores 2. The names
// must therefore stand in the order of the enumerators, without gaps, and an enumerator added in
// the middle needs its name at the same place.
template <size_t N, class Access>
Field EnumField(const char* key, const char* const (&names)[N], Access access) {
  // The lambdas keep this pointer to the caller's array, which must outlive the row; capturing
  // `names` itself would copy the array.
  const char* const* table = names;
  Field f;
  f.key = key;
  f.get = [access, table](const Config& c) {
    // A member holding a value past the table reads as "?" instead of indexing beyond the last
    // name.
    const size_t index = static_cast<uint8_t>(access(c));
    return std::string(index < N ? table[index] : "?");
  };
  f.set = [access, table, key](Config& c, std::string_view v, std::string* error) {
    for (size_t i = 0; i < N; ++i) {
      if (config_text::EqualsNoCase(v, table[i])) {
        using E = std::remove_reference_t<decltype(access(c))>;
        access(c) = static_cast<E>(i);
        return true;
      }
    }
    return Fail(error, BadValue(key, v, "enum"));
  };
  return f;
}

// Any text is accepted, the empty one too, so this setter cannot fail and leaves its error
// argument unnamed.
template <class Access>
Field TextField(const char* key, Access access) {
  Field f;
  f.key = key;
  f.get = [access](const Config& c) { return access(c); };
  f.set = [access](Config& c, std::string_view v, std::string*) {
    access(c).assign(v.data(), v.size());
    return true;
  };
  return f;
}

// The generic parameter becomes a const or a writable Config, so one lambda serves both getter and
// setter. The `auto&` result matters: plain `auto` would return a copy, and a setter's assignment
// would miss the member.
#define QR_M(expr) [](auto& c) -> auto& { return c.expr; }

// The audio, disc, log, diagnostics, display, engine, game and GS keys.
void AddHostFields(std::vector<Field>* fields) {
  // Each row ties a key to its member by hand, and the helper must suit the member's type. FindIn
  // stops at the first row with a key, so a second row with the same key would never be reached.
  // The order of rows does not affect Keys(), which sorts.
  std::vector<Field>& t = *fields;
  t.push_back(BoolField("audio.enabled", QR_M(audio.enabled)));
  t.push_back(IntField("audio.volume", QR_M(audio.volume)));
  t.push_back(IntField("audio.sdr_block_ms", QR_M(audio.sdr_block_ms)));
  t.push_back(EnumField("cdvd.delivery_visibility", kVisibilityNames, QR_M(cdvd.delivery_visibility)));
  t.push_back(EnumField("cdvd.latency_model", kLatencyNames, QR_M(cdvd.latency_model)));
  t.push_back(NumberField("cdvd.latency_scale", QR_M(cdvd.latency_scale)));
  t.push_back(BoolField("cdvd.load_turbo", QR_M(cdvd.load_turbo)));
  t.push_back(IntField("cdvd.mc_latency_polls", QR_M(cdvd.mc_latency_polls)));
  t.push_back(NumberField("cdvd.poll_latency_scale", QR_M(cdvd.poll_latency_scale)));
  t.push_back(EnumField("dev.log_level", kLevelNames, QR_M(dev.log_level)));
  // The "diag." keys stay out of the fingerprint by their prefix, so a new one needs no entry in
  // its skip list.
  t.push_back(BoolField("diag.perf", QR_M(diag.perf)));
  t.push_back(BoolField("diag.tick_census", QR_M(diag.tick_census)));
  t.push_back(BoolField("display.fps_counter", QR_M(display.fps_counter)));
  t.push_back(EnumField("display.tick_lock", kTickLockNames, QR_M(display.tick_lock)));
  t.push_back(IntField("engine.ee_runahead", QR_M(engine.ee_runahead)));
  t.push_back(BoolField("engine.mtvu", QR_M(engine.mtvu)));
  t.push_back(IntField("engine.mtvu_depth", QR_M(engine.mtvu_depth)));
  t.push_back(BoolField("engine.mtvu_kick_drop", QR_M(engine.mtvu_kick_drop)));
  t.push_back(EnumField("engine.pacing", kPacingNames, QR_M(engine.pacing)));
  t.push_back(IntField("engine.shutdown_wait_s", QR_M(engine.shutdown_wait_s)));
  t.push_back(IntField("engine.time_regime_pin", QR_M(engine.time_regime_pin)));
  t.push_back(IntField("engine.turbo", QR_M(engine.turbo)));
  t.push_back(EnumField("engine.vu1_mode", kVu1Names, QR_M(engine.vu1_mode)));
  t.push_back(IntField("game.hz", QR_M(game.hz)));
  t.push_back(TextField("game.language", QR_M(game.language)));
  t.push_back(BoolField("game.rtc_fixed", QR_M(game.rtc_fixed)));
  t.push_back(EnumField("gs.queue", kGsQueueNames, QR_M(gs.queue)));
}

// The test harness's keys.
void AddHarnessFields(std::vector<Field>* fields) {
  // Fingerprint drops the whole "harness." prefix: two runs that differ only in these keys have
  // the same fingerprint.
  std::vector<Field>& t = *fields;
  t.push_back(IntField("harness.frames", QR_M(harness.frames)));
  t.push_back(IntField("harness.close_at_frame", QR_M(harness.close_at_frame)));
  t.push_back(IntField("harness.close_after_ms", QR_M(harness.close_after_ms)));
  t.push_back(TextField("harness.virtual_pad", QR_M(harness.virtual_pad)));
  t.push_back(IntField("harness.display_hz", QR_M(harness.display_hz)));
  t.push_back(TextField("harness.display_sequence", QR_M(harness.display_sequence)));
  t.push_back(BoolField("harness.headless", QR_M(harness.headless)));
  t.push_back(IntField("harness.inject_fault_frame", QR_M(harness.inject_fault_frame)));
  t.push_back(TextField("harness.inject_key", QR_M(harness.inject_key)));
  t.push_back(TextField("harness.inputs", QR_M(harness.inputs)));
  t.push_back(BoolField("harness.legacy_input_save", QR_M(harness.legacy_input_save)));
  t.push_back(BoolField("harness.live_pad_probe", QR_M(harness.live_pad_probe)));
  t.push_back(BoolField("harness.live_restore", QR_M(harness.live_restore)));
  t.push_back(TextField("harness.load_state", QR_M(harness.load_state)));
  t.push_back(TextField("harness.out_dir", QR_M(harness.out_dir)));
  t.push_back(BoolField("harness.record_input", QR_M(harness.record_input)));
  t.push_back(TextField("harness.record_input_path", QR_M(harness.record_input_path)));
  t.push_back(IntField("harness.restore_at_frame", QR_M(harness.restore_at_frame)));
  t.push_back(IntField("harness.save_at_frame", QR_M(harness.save_at_frame)));
  t.push_back(IntField("harness.state_every", QR_M(harness.state_every)));
  t.push_back(IntField("harness.warp_to_frame", QR_M(harness.warp_to_frame)));
}

// The keys that switch high-level services on and off.
void AddHleFields(std::vector<Field>* fields) {
  // No key of this group is skipped by Fingerprint, so any switch moved from its default changes
  // the text and the hash.
  std::vector<Field>& t = *fields;
  t.push_back(BoolField("hle.meta_arena", QR_M(hle.meta_arena)));
  t.push_back(BoolField("hle.libmc_format_in_t0", QR_M(hle.libmc_format_in_t0)));
  t.push_back(BoolField("hle.math_helpers", QR_M(hle.math_helpers)));
  t.push_back(BoolField("hle.culling", QR_M(hle.culling)));
  t.push_back(BoolField("hle.movie_lifecycle", QR_M(hle.movie_lifecycle)));
  t.push_back(BoolField("hle.movie_step", QR_M(hle.movie_step)));
  t.push_back(BoolField("hle.movie_start", QR_M(hle.movie_start)));
  t.push_back(BoolField("hle.movie_wait", QR_M(hle.movie_wait)));
  t.push_back(BoolField("hle.movie_stop", QR_M(hle.movie_stop)));
  t.push_back(BoolField("hle.sound_bank_headers", QR_M(hle.sound_bank_headers)));
  t.push_back(BoolField("hle.stream_files", QR_M(hle.stream_files)));
  t.push_back(BoolField("hle.files", QR_M(hle.files)));
  t.push_back(BoolField("hle.sound_samples", QR_M(hle.sound_samples)));
  t.push_back(BoolField("hle.music", QR_M(hle.music)));
  t.push_back(BoolField("hle.music_buffers", QR_M(hle.music_buffers)));
  t.push_back(BoolField("hle.input_service", QR_M(hle.input_service)));
  t.push_back(BoolField("hle.save_storage", QR_M(hle.save_storage)));
  t.push_back(BoolField("hle.audio_mix", QR_M(hle.audio_mix)));
  t.push_back(BoolField("hle.service_time", QR_M(hle.service_time)));
  t.push_back(EnumField("hle.startup", kStartupNames, QR_M(hle.startup)));
  t.push_back(EnumField("hle.graphics_strips", kGraphicsStripsNames, QR_M(hle.graphics_strips)));
  t.push_back(BoolField("hle.graphics_shadows", QR_M(hle.graphics_shadows)));
  t.push_back(BoolField("hle.graphics_distortion", QR_M(hle.graphics_distortion)));
  t.push_back(BoolField("hle.graphics_screen", QR_M(hle.graphics_screen)));
  t.push_back(BoolField("hle.graphics_sprites", QR_M(hle.graphics_sprites)));
  t.push_back(BoolField("hle.graphics_text", QR_M(hle.graphics_text)));
  t.push_back(BoolField("hle.graphics_sky", QR_M(hle.graphics_sky)));
  t.push_back(BoolField("hle.graphics_textures", QR_M(hle.graphics_textures)));
  t.push_back(BoolField("hle.graphics_meshes", QR_M(hle.graphics_meshes)));
  t.push_back(BoolField("hle.graphics_movie", QR_M(hle.graphics_movie)));
  t.push_back(BoolField("hle.graphics_frame", QR_M(hle.graphics_frame)));
}

// The input, I/O processor, loader, log, path, save, time, triage, fix, launcher,
// quality-of-life, UI and video keys.
void AddUserFields(std::vector<Field>* fields) {
  // A mixed group for Fingerprint: the "paths." keys are dropped by prefix, a few video, save and
  // meta keys by name, and the rest count. A new key here counts unless it is added to the skip
  // list.
  std::vector<Field>& t = *fields;
  t.push_back(TextField("input.bindings_file", QR_M(input.bindings_file)));
  t.push_back(TextField("input.device", QR_M(input.device)));
  t.push_back(BoolField("input.kbm_pad", QR_M(input.kbm_pad)));
  t.push_back(BoolField("input.rumble", QR_M(input.rumble)));
  t.push_back(EnumField("iop.dispatch", kIopNames, QR_M(iop.dispatch)));
  t.push_back(EnumField("iop.restored_timer_due", kTimerDueNames, QR_M(iop.restored_timer_due)));
  t.push_back(BoolField("loader.ring_cache", QR_M(loader.ring_cache)));
  t.push_back(TextField("log.channels", QR_M(log.channels)));
  t.push_back(IntField("log.ring_events", QR_M(log.ring_events)));
  t.push_back(TextField("meta.profile", QR_M(meta.profile)));
  t.push_back(TextField("meta.source_fingerprint", QR_M(meta.source_fingerprint)));
  t.push_back(TextField("paths.game_files", QR_M(paths.game_files)));
  t.push_back(TextField("paths.iso", QR_M(paths.iso)));
  t.push_back(TextField("paths.log_dir", QR_M(paths.log_dir)));
  t.push_back(TextField("paths.mc_dir", QR_M(paths.mc_dir)));
  t.push_back(TextField("paths.save_dir", QR_M(paths.save_dir)));
  t.push_back(TextField("paths.texture_packs", QR_M(paths.texture_packs)));
  t.push_back(TextField("paths.user_data", QR_M(paths.user_data)));
  t.push_back(EnumField("save.restore_mode", kRestoreModeNames, QR_M(save.restore_mode)));
  t.push_back(IntField("save.slot", QR_M(save.slot)));
  t.push_back(BoolField("time.maint_eepaced", QR_M(time.maint_eepaced)));
  t.push_back(BoolField("time.t0_tickpaced", QR_M(time.t0_tickpaced)));
  t.push_back(BoolField("time.tick_deterministic", QR_M(time.tick_deterministic)));
  t.push_back(BoolField("time.tick_sync", QR_M(time.tick_sync)));
  t.push_back(IntField("triage.disk_budget_mb", QR_M(triage.disk_budget_mb)));
  t.push_back(BoolField("triage.enabled", QR_M(triage.enabled)));
  t.push_back(BoolField("triage.fallbacks", QR_M(triage.fallbacks)));
  t.push_back(IntField("triage.fps_target", QR_M(triage.fps_target)));
  t.push_back(BoolField("triage.perf", QR_M(triage.perf)));
  t.push_back(IntField("triage.ring_period_s", QR_M(triage.ring_period_s)));
  t.push_back(BoolField("triage.spikes", QR_M(triage.spikes)));
  t.push_back(BoolField("fixes.look_rest_seconds", QR_M(fixes.look_rest_seconds)));
  t.push_back(BoolField("fixes.skid_mark_init", QR_M(fixes.skid_mark_init)));
  t.push_back(TextField("launcher.elf_sha256", QR_M(launcher.elf_sha256)));
  t.push_back(BoolField("launcher.show", QR_M(launcher.show)));
  t.push_back(IntField("qol.fast_forward", QR_M(qol.fast_forward)));
  t.push_back(BoolField("qol.skip_movies", QR_M(qol.skip_movies)));
  t.push_back(BoolField("ui.gui_open", QR_M(ui.gui_open)));
  t.push_back(BoolField("ui.menu_pages", QR_M(ui.menu_pages)));
  t.push_back(BoolField("ui.perf_overlay", QR_M(ui.perf_overlay)));
  t.push_back(IntField("video.anisotropy", QR_M(video.anisotropy)));
  t.push_back(EnumField("video.aspect", kAspectNames, QR_M(video.aspect)));
  t.push_back(EnumField("video.backend", kBackendNames, QR_M(video.backend)));
  t.push_back(IntField("video.custom_offset_x", QR_M(video.custom_offset_x)));
  t.push_back(IntField("video.custom_offset_y", QR_M(video.custom_offset_y)));
  t.push_back(IntField("video.custom_scale_pct", QR_M(video.custom_scale_pct)));
  t.push_back(EnumField("video.fit_mode", kFitNames, QR_M(video.fit_mode)));
  t.push_back(EnumField("video.frame_rate", kFrameRateNames, QR_M(video.frame_rate)));
  t.push_back(IntField("video.fps_cap", QR_M(video.fps_cap)));
  t.push_back(EnumField("video.fullscreen", kFullscreenNames, QR_M(video.fullscreen)));
  t.push_back(BoolField("video.interp", QR_M(video.interp)));
  t.push_back(EnumField("video.render_rate", kRenderRateNames, QR_M(video.render_rate)));
  t.push_back(IntField("video.scale", QR_M(video.scale)));
  t.push_back(EnumField("video.texture_filter", kTextureFilterNames, QR_M(video.texture_filter)));
  t.push_back(TextField("video.texture_pack", QR_M(video.texture_pack)));
  t.push_back(BoolField("video.vsync", QR_M(video.vsync)));
}

std::vector<Field> BuildFields() {
  std::vector<Field> t;
  // The exact number of rows: 27 host, 21 harness, 31 high-level service and 56 user keys. It only
  // saves regrowth, so a row more does no harm.
  t.reserve(135);
  AddHostFields(&t);
  AddHarnessFields(&t);
  AddHleFields(&t);
  AddUserFields(&t);
  return t;
}

// These rows stand apart from the main table: Get, Set and IsKey reach them through FindField, but
// Keys() and Fingerprint do not see them. Moving a row to the main table would list its key and,
// unless skipped there, make it count in the fingerprint.
std::vector<Field> BuildTitleFields() {
  std::vector<Field> t;
  t.push_back(TextField("game.speech_language", QR_M(game.speech_language)));
  t.push_back(TextField("game.text_language", QR_M(game.text_language)));
  // The one key whose dots do not mirror the member: the order is kept in Config itself, not
  // inside `mods`.
  t.push_back(TextField("mods.order", QR_M(mods_order)));
  t.push_back(TextField("paths.memcards", QR_M(paths.memcards)));
  t.push_back(TextField("paths.mods", QR_M(paths.mods)));
  return t;
}

#undef QR_M

// The row for one mod's switch. The lambdas copy `id`, since the caller's string is a local that
// is gone when they run.
Field ModField(const std::string& id, const char* key) {
  Field f;
  f.key = key;
  f.get = [id](const Config& c) { return std::string(c.mods.Enabled(id) ? "on" : "off"); };
  f.set = [id, key](Config& c, std::string_view v, std::string* error) {
    bool b = false;
    if (!ParseBool(v, &b)) {
      return Fail(error, BadValue(key, v, "bool"));
    }
    // Creates the entry if there is none. Setting "off" stores a false entry, which reads the same
    // as no entry and is left out of the fingerprint.
    c.mods.switches[id] = b;
    return true;
  };
  return f;
}

// The per-mod rows handed out so far. Entries are never removed or moved (map nodes are stable),
// so a row's key text and the row itself stay valid until exit.
struct ModRowCache {
  std::mutex mutex;
  // From mod id to its full key text and the row that points into that text.
  std::map<std::string, std::pair<std::string, Field>, std::less<>> rows;
};

ModRowCache& ModRows() {
  // Never deleted, so no destructor runs at exit and rows already handed out still work for code
  // running that late.
  static ModRowCache* cache = new ModRowCache();
  return *cache;
}

// The result points into `table`, so it holds only while the vector is not changed; the two tables
// passed here are const once built.
const Field* FindIn(const std::vector<Field>& table, std::string_view key) {
  for (const Field& f : table) {
    if (key == f.key) return &f;
  }
  return nullptr;
}

// Null for an unknown key. The fixed tables come first, so a key listed there never reaches the
// mod pattern.
const Field* FindField(std::string_view key) {
  if (const Field* f = FindIn(Config::Fields(), key)) return f;
  if (const Field* f = FindIn(Config::TitleFields(), key)) return f;
  std::string id;
  // Only the shape of the key is checked, not whether such a mod exists: any well-formed id gets a
  // row, and its switch reads "off" until set.
  if (!ModsConfig::ParseKey(key, &id)) return nullptr;
  ModRowCache& cache = ModRows();
  // Held over both the search and the building, so two threads asking for a new id get the same
  // finished row. Callers use the row after the lock is released, which works because a finished
  // row is not changed again.
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto it = cache.rows.find(id);
  if (it == cache.rows.end()) {
    it = cache.rows.emplace(id, std::pair<std::string, Field>()).first;
    // The text goes into the map node first, and the row then takes its pointer from there. A
    // pointer into a local string would dangle, and even a moved string may not do, as a short
    // text can be stored inside the string object itself.
    it->second.first = std::string(ModsConfig::kPrefix) + id + ModsConfig::kSuffix;
    it->second.second = ModField(id, it->second.first.c_str());
  }
  return &it->second.second;
}

// What Fingerprint compares against: a Config as its constructor leaves it, before any Set.
const Config& DefaultConfig() {
  static const Config* defaults = new Config();
  return *defaults;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ModsConfig::Enabled(std::string_view id) const {
  auto it = switches.find(std::string(id));
  // A mod without an entry counts as off.
  return it != switches.end() && it->second;
}

bool ModsConfig::Any() const {
  for (const auto& [id, on] : switches) {
    if (on) return true;
  }
  return false;
}

bool ModsConfig::ParseKey(std::string_view key, std::string* id) {
  const std::string_view prefix(kPrefix), suffix(kSuffix);
  // The extra 1 demands an id of at least one character. It also keeps prefix and suffix from
  // sharing characters and the length computed for `body` from going below zero.
  if (key.size() < prefix.size() + suffix.size() + 1) return false;
  if (!StartsWith(key, prefix)) return false;
  if (key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string_view body = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
  for (char ch : body) {
    // "fast_cars2" passes; "Fast-Cars" does not. As no ';', '=' or '.' can get into an id set by
    // key, the separators of the fingerprint text stay clear.
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (!ok) return false;
  }
  // Written only for a good key; null asks just whether the key has the right form.
  if (id != nullptr) id->assign(body);
  return true;
}

const std::vector<Field>& Config::Fields() {
  static const std::vector<Field>* fields = new std::vector<Field>(BuildFields());
  return *fields;
}

const std::vector<Field>& Config::TitleFields() {
  static const std::vector<Field>* fields = new std::vector<Field>(BuildTitleFields());
  return *fields;
}

const std::vector<std::string>& Config::Keys() {
  static const std::vector<std::string>* keys = [] {
    auto* k = new std::vector<std::string>();
    // Main table only: title and mod keys are not listed.
    for (const Field& f : Fields()) k->emplace_back(f.key);
    // Sorting fixes the order of the fingerprint text, so moving rows in the table does not change
    // it.
    std::sort(k->begin(), k->end());
    return k;
  }();
  return *keys;
}

// Asking about a well-formed mod key also creates its row in the cache.
bool Config::IsKey(std::string_view key) { return FindField(key) != nullptr; }

bool Config::Get(std::string_view key, std::string* value) const {
  const Field* f = FindField(key);
  if (f == nullptr) return false;
  // `value` may be null, and an unknown key leaves it untouched.
  if (value != nullptr) *value = f->get(*this);
  return true;
}

bool Config::Set(std::string_view key, std::string_view value, std::string* error) {
  const Field* f = FindField(key);
  if (f == nullptr) {
    if (error != nullptr) {
      error->assign("unknown config key '");
      error->append(key);
      error->append("'");
    }
    return false;
  }
  // The setter writes its own "bad value" line when it refuses the text.
  return f->set(*this, value, error);
}

std::string Config::Fingerprint() const {
  // Configs that differ only in these keys get the same text, except that meta.profile is skipped
  // here because it is always written at the end. The names are compared whole, so a renamed key
  // must be renamed here too.
  static constexpr const char* kSkipped[] = {
      "video.vsync",       "video.frame_rate", "display.tick_lock",      "engine.mtvu_kick_drop",
      "save.restore_mode", "meta.profile",     "meta.source_fingerprint"};
  const Config& defaults = DefaultConfig();
  std::string out;
  for (const std::string& key : Keys()) {
    if (StartsWith(key, "harness.") || StartsWith(key, "paths.") || StartsWith(key, "diag.")) continue;
    if (std::find_if(std::begin(kSkipped), std::end(kSkipped),
                     [&](const char* s) { return key == s; }) != std::end(kSkipped)) {
      continue;
    }
    // Cannot be null: Keys() was made from this same table.
    const Field* f = FindIn(Fields(), key);
    const std::string mine = f->get(*this);
    // Compared as text, so one test serves every kind of field. A Config with all defaults and no
    // mod on gives just "profile=" and the profile; a key changed to 50 adds "<key>=50;" before
    // it.
    if (mine == f->get(defaults)) continue;
    out += key;
    out += '=';
    out += mine;
    out += ';';
  }
  for (const auto& [id, on] : mods.switches) {
    // Off and absent are the same state, so switching a mod on and off again brings back the
    // earlier text.
    if (!on) continue;
    out += ModsConfig::kPrefix;
    out += id;
    // Spelled out here, while FindField builds the key from kSuffix; a change to the suffix must
    // be made in both.
    out += ".enabled=on;";
  }
  out += "profile=";
  out += meta.profile;
  return out;
}

uint64_t Config::FingerprintHash() const {
  const std::string text = Fingerprint();
  // Each piece is hashed and then a ';', with `h` carried from call to call. "a=1;profile=x" is
  // taken as "a=1", ";", "profile=x", ";", so the last piece gets a closing separator that the
  // text lacks. Hashing the text in one go would give another value.
  uint64_t h = kFnvOffsetBasis;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    // The last piece has no ';' after it. `pos` then becomes one more than the size, which ends
    // the loop.
    if (end == std::string::npos) end = text.size();
    h = hash::Fnv1a64(text.data() + pos, end - pos, h);
    h = hash::Fnv1a64(";", 1, h);
    pos = end + 1;
  }
  return h;
}

}  // namespace orvo
