/*
 * Switches off settings whose prerequisites are missing, then refuses a configuration that still
 * breaks a rule. ApplyDependentDefaults and DegradeDependents edit the Config, while Validate only
 * reads it and reports the first broken rule. The service dependencies are written twice, as
 * degrade steps and as rules in ServiceFault, so a new one belongs in both places. After the
 * degrade pass the one ServiceFault rule that can still fail is time.tick_sync with engine.mtvu,
 * which nothing here degrades. The helpers at the top check the small list syntaxes of the harness
 * keys, and no state is kept between calls.
 */
#include "engine/config/config_validator.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace orvo {
namespace {

// A frame number in the harness lists: 1 to 12 decimal digits, the first not '0'.
bool IsFrameNumber(std::string_view s, uint64_t* value) {
  // Refusing a leading '0' rules out frame 0 as well as padded forms such as "007". The 12-digit
  // limit keeps the largest value at 999999999999, so the sum below cannot overflow 64 bits.
  if (s.empty() || s.size() > 12 || s[0] == '0') return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // Written only on success; a caller's variable keeps its old value when the text is refused.
  if (value != nullptr) *value = v;
  return true;
}

// Splits at ','. With trailing_comma_ends, an empty text after a final ',' ends the list; any
// other empty item is handed to the item check (which refuses it).
template <class ItemCheck>
bool EachItem(std::string_view list, bool trailing_comma_ends, ItemCheck check) {
  size_t pos = 0;
  for (;;) {
    const size_t comma = list.find(',', pos);
    // When the text ends in a comma and trailing_comma_ends is false, pos equals list.size() here.
    // substr allows that and gives an empty item, which the check then sees.
    const std::string_view item =
        list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    if (!check(item)) return false;
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
    // Only one final comma is forgiven. "F5@300," ends here after one item, but in "F5@300,," pos
    // is 7 of 8 after the first comma, so the loop goes on and hands an empty item to the check.
    if (pos == list.size() && trailing_comma_ends) return true;
  }
}

// FROM or FROM-TO with TO at least FROM.
bool IsFrameRange(std::string_view s, bool range_required, bool range_allowed) {
  // The split is at the first '-', so a second one lands in the TO part and fails the digit test:
  // "1-2-3" gives "1" and "2-3". A missing end, as in "600-", fails as an empty number. Equal ends
  // such as "5-5" pass.
  const size_t dash = s.find('-');
  if (dash == std::string_view::npos) return !range_required && IsFrameNumber(s, nullptr);
  if (!range_allowed) return false;
  uint64_t from = 0, to = 0;
  return IsFrameNumber(s.substr(0, dash), &from) && IsFrameNumber(s.substr(dash + 1), &to) &&
         to >= from;
}

// Checks the shape of harness.inject_key only: the key name must be non-empty and free of '-', but
// is not looked up, so an unknown name passes here. An empty list is valid and means no keys.
// "F5@300,Space@600-660" passes, with one single frame and one range.
bool ValidKeyList(std::string_view list) {
  if (list.empty()) return true;
  return EachItem(list, true, [](std::string_view item) {
    const size_t at = item.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view key = item.substr(0, at);
    if (key.find('-') != std::string_view::npos) return false;
    return IsFrameRange(item.substr(at + 1), false, true);
  });
}

// A pad script: attach@N, press@K-L, detach@M, each at most once.
bool ValidPadScript(std::string_view script, bool* has_attach) {
  // One flag for each verb, living across the items, so that a repeat is caught wherever it stands
  // in the script. The items may come in any order, and their frames are not compared with each
  // other.
  bool seen_attach = false, seen_press = false, seen_detach = false;
  const bool ok = EachItem(script, false, [&](std::string_view item) {
    const size_t at = item.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view verb = item.substr(0, at);
    const std::string_view arg = item.substr(at + 1);
    bool* seen = nullptr;
    bool is_press = false;
    if (verb == "attach") {
      seen = &seen_attach;
    } else if (verb == "detach") {
      seen = &seen_detach;
    } else if (verb == "press") {
      seen = &seen_press;
      is_press = true;
    } else {
      return false;
    }
    // Reached only with a known verb, so seen is never null here. The flag is set before the
    // frames are checked, which makes no difference to the result because a bad argument ends the
    // whole script.
    if (*seen) return false;
    *seen = true;
    // Passing is_press for both flags makes a range compulsory for press and forbidden for the
    // others: "press@700-760" and "attach@600" pass, "press@700" and "attach@600-610" do not.
    return IsFrameRange(arg, is_press, is_press);
  });
  *has_attach = seen_attach;
  // On failure *has_attach tells only what was read before the bad item, so callers must look at
  // it only when the result is true.
  return ok;
}

// Every item needs a single frame, a colon and one exact, lower-case mode name. An empty text is
// valid, one trailing comma is allowed, and the frames need not rise from item to item.
bool ValidDisplaySequence(std::string_view seq) {
  if (seq.empty()) return true;
  static constexpr std::string_view kModes[] = {"windowed", "fullscreen", "borderless",
                                                "scale1",   "scale2",     "scale3",
                                                "scale4",   "vsync",      "novsync"};
  return EachItem(seq, true, [](std::string_view item) {
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) return false;
    if (!IsFrameNumber(item.substr(0, colon), nullptr)) return false;
    const std::string_view mode = item.substr(colon + 1);
    for (std::string_view m : kModes) {
      if (mode == m) return true;
    }
    return false;
  });
}

// Tells whether a setting that makes sense only in a harness run was given; HarnessFault then
// insists on headless or an allowed window. save_at_frame, restore_at_frame and warp_to_frame are
// not counted, so on their own they do not bring in that demand.
bool HarnessLegAsked(const HarnessConfig& h) {
  return !h.out_dir.empty() || h.frames >= 1 || !h.load_state.empty() || !h.inputs.empty() ||
         h.record_input || h.state_every >= 1 || !h.inject_key.empty() ||
         !h.display_sequence.empty() || h.close_at_frame >= 1 || !h.virtual_pad.empty();
}

// Turns one switch off and records why. It holds a pointer to the caller's notes, which must
// outlive it.
class Degrader {
 public:
  explicit Degrader(std::vector<std::string>* notes) : notes_(notes) {}
  void operator()(bool& sw, const char* key, const char* requirement) {
    // A switch that is already off adds no note. This lets the chain test the same switch against
    // several requirements: only the first one missing is reported, and a setting the user left
    // off is never mentioned.
    if (!sw) return;
    sw = false;
    notes_->push_back(std::string(key) + " disabled: requires " + requirement);
  }

 private:
  std::vector<std::string>* notes_;
};

}  // namespace

// Free-running pacing brings instant disc latency with it. The present latency_model is
// overwritten whatever layer it came from, unless the caller passes latency_pinned, so this has to
// run after that flag is final.
void ConfigValidator::ApplyDependentDefaults(Config& config, bool latency_pinned) {
  if (config.engine.pacing == Pacing::kFreerun && !latency_pinned) {
    config.cdvd.latency_model = LatencyModel::kInstant;
  }
}

// Makes a single pass, which is enough only because each switch is settled before the switches
// that depend on it are tested. With hle.music off, music_buffers goes off, then movie_start,
// movie_wait and movie_stop in turn. Moving a step above its prerequisite would leave a dependent
// on, and Validate would then refuse the configuration. Returns one note for each change, in the
// order made.
std::vector<std::string> ConfigValidator::DegradeDependents(Config& config,
                                                            bool has_retained_startup,
                                                            std::string* reason) {
  std::vector<std::string> notes;
  Degrader degrade(&notes);
  Config::Hle& h = config.hle;
  const bool frame_dispatch = config.iop.dispatch == IopDispatch::kFrame;

  // Runs first because the movie steps below look at graphics_movie. Choosing the soft back end
  // therefore also costs movie_step, movie_start, movie_wait and movie_stop, and through
  // movie_start the native start-up.
  if (config.video.backend == Backend::kSoft) {
    static constexpr const char* kGl = "video.backend=gl";
    degrade(h.graphics_shadows, "hle.graphics_shadows", kGl);
    degrade(h.graphics_distortion, "hle.graphics_distortion", kGl);
    degrade(h.graphics_screen, "hle.graphics_screen", kGl);
    degrade(h.graphics_sprites, "hle.graphics_sprites", kGl);
    degrade(h.graphics_text, "hle.graphics_text", kGl);
    degrade(h.graphics_sky, "hle.graphics_sky", kGl);
    degrade(h.graphics_frame, "hle.graphics_frame", kGl);
    degrade(h.graphics_movie, "hle.graphics_movie", kGl);
    // This setting is a choice, not a switch, so it falls back to plain, which ServiceFault
    // accepts with the soft back end.
    if (h.graphics_strips == GraphicsStrips::kAll) {
      h.graphics_strips = GraphicsStrips::kPlain;
      notes.push_back("hle.graphics_strips=all disabled (plain): requires video.backend=gl");
    }
    degrade(h.graphics_textures, "hle.graphics_textures", kGl);
    degrade(h.graphics_meshes, "hle.graphics_meshes", kGl);
  }
  // Has an effect only with the gl back end; under soft the meshes are already off and keep the
  // note naming the back end.
  if (!h.graphics_textures) degrade(h.graphics_meshes, "hle.graphics_meshes", "hle.graphics_textures");
  if (!h.movie_lifecycle) {
    degrade(h.graphics_movie, "hle.graphics_movie", "hle.movie_lifecycle");
    degrade(h.movie_step, "hle.movie_step", "hle.movie_lifecycle");
  }
  if (!h.graphics_movie) degrade(h.movie_step, "hle.movie_step", "hle.graphics_movie");
  if (!h.music) degrade(h.music_buffers, "hle.music_buffers", "hle.music");
  if (!h.movie_lifecycle) {
    degrade(h.music_buffers, "hle.music_buffers", "hle.movie_lifecycle");
    degrade(h.movie_start, "hle.movie_start", "hle.movie_lifecycle");
  }
  if (!h.graphics_movie) degrade(h.movie_start, "hle.movie_start", "hle.graphics_movie");
  // Must follow both music_buffers steps above, since either of them may have just cleared it.
  if (!h.music_buffers) degrade(h.movie_start, "hle.movie_start", "hle.music_buffers");
  if (!h.movie_start) degrade(h.movie_wait, "hle.movie_wait", "hle.movie_start");
  if (!h.movie_wait) degrade(h.movie_stop, "hle.movie_stop", "hle.movie_wait");
  if (!h.movie_step) degrade(h.movie_stop, "hle.movie_stop", "hle.movie_step");
  if (!h.music) degrade(h.audio_mix, "hle.audio_mix", "hle.music");
  if (!h.movie_lifecycle) degrade(h.audio_mix, "hle.audio_mix", "hle.movie_lifecycle");
  if (!frame_dispatch) degrade(h.audio_mix, "hle.audio_mix", "iop.dispatch=frame");
  // Any one of the three services is enough to keep service_time; it goes off only when all are
  // off.
  if (!h.stream_files && !h.sound_samples && !h.music) {
    degrade(h.service_time, "hle.service_time", "hle.stream_files, hle.sound_samples or hle.music");
  }
  if (!frame_dispatch) degrade(h.service_time, "hle.service_time", "iop.dispatch=frame");

  // Comes last because the table copies the switches as they stand now, after every degrade above.
  // The order of its entries decides which missing requirement gets named.
  if (h.startup == Startup::kNative) {
    const struct {
      bool on;
      const char* name;
    } requirements[] = {
        {h.stream_files, "hle.stream_files"},     {h.files, "hle.files"},
        {h.sound_bank_headers, "hle.sound_bank_headers"},
        {h.sound_samples, "hle.sound_samples"},   {h.music, "hle.music"},
        {h.music_buffers, "hle.music_buffers"},   {h.audio_mix, "hle.audio_mix"},
        {h.movie_lifecycle, "hle.movie_lifecycle"}, {h.movie_start, "hle.movie_start"},
        {h.input_service, "hle.input_service"},   {h.save_storage, "hle.save_storage"},
        {frame_dispatch, "iop.dispatch=frame"},
    };
    for (const auto& r : requirements) {
      if (r.on) continue;
      const std::string name(r.name);
      if (has_retained_startup) {
        // With the retained path available, start-up falls back and the run can go on. Without it,
        // startup stays native and *reason is the only sign of trouble: Validate has no rule for
        // start-up, and *reason is left untouched when nothing is missing. Callers should pass an
        // empty string and test it afterwards.
        h.startup = Startup::kRetained;
        notes.push_back("hle.startup=native degraded (retained): requires " + name);
      } else if (reason != nullptr) {
        // hle.audio_mix is turned off above whenever iop.dispatch is not frame, so the last
        // requirement is never the first to fail here.
        *reason = "hle.startup=native requires " + name + "=on" +
                  ": the retained (IOP-booting) fallback is not compiled into this service-only "
                  "binary (orvorun); turn the key back on, or run the oracle binary orvorun_oracle";
      }
      // Stops at the first missing requirement, so at most one note or reason is given for
      // start-up.
      break;
    }
  }
  return notes;
}

namespace {

// A rule a configuration must keep: whether it fails, and the line that says so.
struct Rule {
  // Already worked out when the list is built, so every condition runs even if an earlier rule
  // fails. A condition must therefore be harmless to evaluate on a bad configuration.
  bool fails;
  const char* message;
};

// The first failing rule's line, or null.
const char* FirstFault(std::initializer_list<Rule> rules) {
  // List order is priority: when several rules fail, only the earliest is reported. The returned
  // pointer outlives the list because the messages are string literals.
  for (const Rule& rule : rules) {
    if (rule.fails) return rule.message;
  }
  return nullptr;
}

// The high-level services' dependencies on each other, the back end and the dispatch.
const char* ServiceFault(const Config& c) {
  const Config::Hle& h = c.hle;
  const bool frame_dispatch = c.iop.dispatch == IopDispatch::kFrame;
  // Gathers the switches that the soft back end cannot serve. It should match the ones degraded
  // for video.backend=gl above; graphics_strips is tested apart because only its kAll value is
  // refused.
  const bool any_graphics = h.graphics_shadows || h.graphics_distortion || h.graphics_screen ||
                            h.graphics_sprites || h.graphics_text || h.graphics_sky ||
                            h.graphics_textures || h.graphics_meshes || h.graphics_movie ||
                            h.graphics_frame;
  return FirstFault({
    {h.graphics_movie && !h.movie_lifecycle, "hle.graphics_movie requires hle.movie_lifecycle=on"},
    {h.movie_step && (!h.movie_lifecycle || !h.graphics_movie),
     "hle.movie_step requires hle.movie_lifecycle=on and hle.graphics_movie=on"},
    {h.movie_start && (!h.movie_lifecycle || !h.graphics_movie || !h.music_buffers),
     "hle.movie_start requires movie_lifecycle, graphics_movie and music_buffers"},
    {h.movie_wait && !h.movie_start, "hle.movie_wait requires hle.movie_start=on"},
    {h.movie_stop && (!h.movie_step || !h.movie_wait),
     "hle.movie_stop requires hle.movie_wait=on and hle.movie_step=on"},
    {c.video.backend == Backend::kSoft &&
         (h.graphics_strips == GraphicsStrips::kAll || any_graphics),
     "selected Graphics producers require video.backend=gl"},
    {h.graphics_meshes && !h.graphics_textures,
     "hle.graphics_meshes requires hle.graphics_textures=on"},
    {h.audio_mix && (!h.music || !h.movie_lifecycle || !frame_dispatch),
     "hle.audio_mix requires hle.music=on, hle.movie_lifecycle=on and iop.dispatch=frame"},
    {h.music_buffers && (!h.music || !h.movie_lifecycle),
     "hle.music_buffers requires hle.music=on and hle.movie_lifecycle=on"},
    {h.service_time && ((!h.stream_files && !h.sound_samples && !h.music) || !frame_dispatch),
     "hle.service_time requires selected files and iop.dispatch=frame while remaining services "
     "exist"},
    {c.time.tick_sync && c.engine.mtvu,
     "time.tick_sync requires engine.mtvu=off (EE-synchronous ticks cannot interleave a VU1 "
     "worker)"},
  });
}

// The numeric settings' ranges.
const char* RangeFault(const Config& c) {
  const int32_t ring = c.log.ring_events;
  // A power of two shares no set bit with the number below it: 4096 & 4095 is 0 and passes, while
  // 5000 & 4999 is not and fails. The lower bound is tested first, so zero and negative values
  // never reach the subtraction.
  const bool ring_ok = ring >= 1024 && ring <= 4194304 && (ring & (ring - 1)) == 0;
  return FirstFault({
    {c.engine.mtvu_depth < 1, "engine.mtvu_depth must be >= 1"},
    {c.video.scale < 0 || c.video.scale > 4, "video.scale must be in 0..4 (0 = native window)"},
    {c.video.anisotropy != 1 && c.video.anisotropy != 2 && c.video.anisotropy != 4 &&
         c.video.anisotropy != 8 && c.video.anisotropy != 16,
     "video.anisotropy must be one of 1, 2, 4, 8, 16"},
    {c.video.custom_scale_pct < 25 || c.video.custom_scale_pct > 400,
     "video.custom_scale_pct must be in 25..400"},
    {c.video.custom_offset_x < -8192 || c.video.custom_offset_x > 8192 ||
         c.video.custom_offset_y < -8192 || c.video.custom_offset_y > 8192,
     "video.custom_offset_x/y must be in -8192..8192"},
    {c.video.fps_cap < 0, "video.fps_cap must be >= 0 (0 = uncapped)"},
    {c.audio.volume < 0 || c.audio.volume > 100, "audio.volume must be in 0..100"},
    {c.audio.sdr_block_ms < 1 || c.audio.sdr_block_ms > 1000, "audio.sdr_block_ms must be in 1..1000"},
    {c.engine.shutdown_wait_s < 0 || c.engine.shutdown_wait_s > 600,
     "engine.shutdown_wait_s must be in 0..600"},
    {c.engine.ee_runahead < 0, "engine.ee_runahead must be >= 0"},
    {c.engine.turbo < 0, "engine.turbo must be >= 0"},
    {c.cdvd.latency_scale < 0, "cdvd.latency_scale must be >= 0"},
    {!(c.cdvd.poll_latency_scale > 0), "cdvd.poll_latency_scale must be > 0"},
    {c.cdvd.mc_latency_polls < 0, "cdvd.mc_latency_polls must be >= 0"},
    {!ring_ok, "log.ring_events must be a power of two in 1024..4194304"},
    {c.save.slot < 0, "save.slot must be >= 0"},
  });
}

// The harness's and triage's keys: their ranges and what each needs (a leg, a window, a replay).
const char* HarnessFault(const Config& c, bool harness_window_allowed) {
  const HarnessConfig& hc = c.harness;
  bool pad_attach = false;
  // Parsed ahead of the list because two rules use the result: one for bad syntax, one for a
  // well-formed script without attach. An empty script counts as correct and leaves pad_attach
  // false, which is why the attach rule also checks that a script was given.
  const bool pad_ok = hc.virtual_pad.empty() || ValidPadScript(hc.virtual_pad, &pad_attach);
  // Window requirements stand before the syntax rules for the same key, so a malformed virtual_pad
  // on a headless leg is reported as needing a window. The demand for headless or a harness window
  // comes last, after negative frames, state_every and close_at_frame have been refused. For
  // example, frames=600 with headless off fails there unless harness_window_allowed is true.
  return FirstFault({
    {hc.frames < 0 || hc.state_every < 0 || hc.warp_to_frame < 0,
     "harness.frames/state_every/warp_to_frame must be >= 0"},
    {hc.record_input && hc.out_dir.empty(), "--record-input requires --harness-out <directory>"},
    {hc.inject_fault_frame < 0, "harness.inject_fault_frame must be >= 0 (0 = off)"},
    {hc.inject_fault_frame > 0 && hc.out_dir.empty(),
     "harness.inject_fault_frame requires --harness-out <directory> (a harness leg, never a "
     "plain play session)"},
    {hc.save_at_frame < 0, "harness.save_at_frame must be >= 0 (0 = off)"},
    {hc.save_at_frame > 0 && hc.out_dir.empty() && c.paths.save_dir.empty(),
     "harness.save_at_frame requires --harness-out <directory> or paths.save_dir (the savestate "
     "root)"},
    {hc.restore_at_frame < 0, "harness.restore_at_frame must be >= 0 (0 = off)"},
    {hc.restore_at_frame > 0 && hc.out_dir.empty() && c.paths.save_dir.empty(),
     "harness.restore_at_frame requires --harness-out <directory> or paths.save_dir (the "
     "savestate root)"},
    {hc.display_hz < 0 || hc.display_hz > 1000,
     "harness.display_hz must be in 0..1000 (0 = the real display)"},
    {hc.display_hz != 0 && hc.headless,
     "harness.display_hz requires a window (--harness-window): a headless leg has no presenter"},
    {!hc.inject_key.empty() && hc.headless,
     "harness.inject_key requires a window (--harness-window): a headless leg has nothing to "
     "press a key in"},
    {!ValidKeyList(hc.inject_key),
     "harness.inject_key must be <KEY>@<frame>[-<frame>][,...] with KEY F1..F12 or an SDL key "
     "name and frame > 0 (e.g. F5@300, Space@600-660)"},
    {hc.close_at_frame < 0, "harness.close_at_frame must be >= 0 (0 = off)"},
    {hc.close_at_frame != 0 && hc.headless,
     "harness.close_at_frame requires a window (--harness-window): a headless leg has no window "
     "to close"},
    {hc.close_after_ms < 0 || (hc.close_after_ms != 0 && hc.close_at_frame == 0),
     "harness.close_after_ms must be >= 0 and needs harness.close_at_frame=N (the boundary it "
     "counts from)"},
    {!hc.virtual_pad.empty() && hc.headless,
     "harness.virtual_pad requires a window (--harness-window): a headless leg has no pad to "
     "plug in"},
    {!pad_ok,
     "harness.virtual_pad must be attach@N[,press@K-L][,detach@M], each once, frames > 0 (e.g. "
     "attach@600,press@700-760,detach@900)"},
    {!hc.virtual_pad.empty() && pad_ok && !pad_attach, "harness.virtual_pad needs attach@N"},
    {!hc.display_sequence.empty() && hc.headless,
     "harness.display_sequence requires a window (--harness-window): a headless leg has no "
     "display to change"},
    {!ValidDisplaySequence(hc.display_sequence),
     "harness.display_sequence must be <frame>:<mode>[,...] with frame > 0 and mode one of "
     "windowed|fullscreen|borderless|scale1..scale4|vsync|novsync (e.g. "
     "300:borderless,600:windowed)"},
    {hc.live_pad_probe && hc.headless,
     "harness.live_pad_probe requires a window (--harness-window): the live pad is the window's"},
    {hc.live_pad_probe && hc.inputs.empty(),
     "harness.live_pad_probe requires --inputs: it reads the live pad beside a replay"},
    {c.triage.fps_target < 0 || c.triage.ring_period_s < 0 || c.triage.disk_budget_mb < 0,
     "triage.fps_target/ring_period_s/disk_budget_mb must be >= 0"},
    {HarnessLegAsked(hc) && !hc.headless && !harness_window_allowed,
     "harness.* requires --headless (or an explicit --harness-window)"},
  });
}

}  // namespace

// Checks services, then ranges, then harness keys, and stops at the first group with a fault, so
// correcting one may reveal another. Run it after DegradeDependents; otherwise settings that could
// have been switched off are refused instead. *message is written only on failure, and may be null
// if the caller needs just the answer.
bool ConfigValidator::Validate(const Config& c, bool harness_window_allowed, std::string* message) {
  const char* fault = ServiceFault(c);
  if (fault == nullptr) fault = RangeFault(c);
  if (fault == nullptr) fault = HarnessFault(c, harness_window_allowed);
  if (fault == nullptr) return true;
  if (message != nullptr) *message = fault;
  return false;
}

}  // namespace orvo
