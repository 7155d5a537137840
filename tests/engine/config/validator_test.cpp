// Settings validation and the degrade chain: orvo::ConfigValidator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/config.h"
#include "engine/config/config_validator.h"

namespace orvo {
namespace {

// Starts from the Config defaults and applies the pairs in list order, so a key given twice ends
// with its last value. Keys left out keep their defaults, and the tests below lean on those
// defaults for everything they do not name.
Config With(std::initializer_list<std::pair<const char*, const char*>> settings) {
  Config c;
  for (const auto& [key, value] : settings) {
    std::string error;
    // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value on failure and so cannot
    // be used in a function that returns a Config. A refused pair marks the test as failed and the
    // loop goes on with the next one.
    EXPECT_TRUE(c.Set(key, value, &error)) << error;
  }
  return c;
}

// The flag tells ApplyDependentDefaults whether the latency model was pinned. A pinned model is
// left alone; an unpinned one gives way to kInstant when the pacing is freerun.
TEST(ConfigValidator, DependentDefaultFollowsPacingUnlessPinned) {
  Config c = With({{"engine.pacing", "freerun"}, {"cdvd.latency_model", "modelled"}});
  ConfigValidator::ApplyDependentDefaults(c, true);
  EXPECT_EQ(c.cdvd.latency_model, LatencyModel::kModelled);
  // The same Config is used again: the pinned call above left it at kModelled, so the change to
  // kInstant comes from this call alone.
  ConfigValidator::ApplyDependentDefaults(c, false);
  EXPECT_EQ(c.cdvd.latency_model, LatencyModel::kInstant);
  // The pacing stays at its default here, and the unpinned model survives. The rewrite therefore
  // needs freerun as well as a cleared flag.
  Config realtime = With({{"cdvd.latency_model", "modelled"}});
  ConfigValidator::ApplyDependentDefaults(realtime, false);
  EXPECT_EQ(realtime.cdvd.latency_model, LatencyModel::kModelled);
}

// One key turned off has to pull down everything that rests on it, directly or through another
// key. The flag given to DegradeDependents tells whether the retained start-up is there to fall
// back on, and it decides between a quiet step down and a refusal.
TEST(ConfigValidator, MovieLifecycleOffDegradesItsChain) {
  // The vectors are compared element by element, so the order of the notes is part of the
  // contract. A note names the link that failed for that key: movie_wait blames movie_start, which
  // was turned off just before it, and not movie_lifecycle at the root.
  const std::vector<std::string> chain = {
      "hle.graphics_movie disabled: requires hle.movie_lifecycle",
      "hle.movie_step disabled: requires hle.movie_lifecycle",
      "hle.music_buffers disabled: requires hle.movie_lifecycle",
      "hle.movie_start disabled: requires hle.movie_lifecycle",
      "hle.movie_wait disabled: requires hle.movie_start",
      "hle.movie_stop disabled: requires hle.movie_wait",
      "hle.audio_mix disabled: requires hle.movie_lifecycle",
  };
  {
    // With the fallback present, start-up drops from native to retained. That shows up as one more
    // note, and the reason stays empty because nothing is refused.
    Config c = With({{"hle.movie_lifecycle", "off"}});
    std::string reason;
    std::vector<std::string> notes = ConfigValidator::DegradeDependents(c, true, &reason);
    std::vector<std::string> expected = chain;
    // By this step music_buffers, movie_start and audio_mix are all off, yet start-up gets a
    // single note. It names music_buffers, the first requirement in its own order that fails.
    expected.push_back("hle.startup=native degraded (retained): requires hle.music_buffers");
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(c.hle.startup, Startup::kRetained);
    // A degraded Config must satisfy Validate, so the two have to agree on what requires what. A
    // requirement added to one and not to the other can break this line.
    EXPECT_TRUE(ConfigValidator::Validate(c, false, nullptr));
  }
  {
    // The same settings without the fallback. The chain is still turned off and noted, but the
    // start-up step adds no note: the refusal is reported through the reason string, so a caller
    // has to look there and not just at the notes.
    Config c = With({{"hle.movie_lifecycle", "off"}});
    std::string reason;
    EXPECT_EQ(ConfigValidator::DegradeDependents(c, false, &reason), chain);
    EXPECT_EQ(reason,
              "hle.startup=native requires hle.music_buffers=on: the retained (IOP-booting) "
              "fallback is not compiled into this service-only binary (orvorun); turn the key back "
              "on, or run the oracle binary orvorun_oracle");
    // A refusal leaves the requested start-up in place and does not switch to a mode this binary
    // lacks.
    EXPECT_EQ(c.hle.startup, Startup::kNative);
  }
}

// The soft backend takes away the graphics features first, and graphics_movie then takes
// movie_step and movie_start with it. No line for music_buffers or audio_mix appears, since
// movie_lifecycle is still on and neither of them needs graphics.
TEST(ConfigValidator, SoftBackendTurnsGraphicsOffAndMoviesFollow) {
  Config c = With({{"video.backend", "soft"}});
  std::vector<std::string> notes = ConfigValidator::DegradeDependents(c, true, nullptr);
  const std::vector<std::string> expected = {
      "hle.graphics_shadows disabled: requires video.backend=gl",
      "hle.graphics_distortion disabled: requires video.backend=gl",
      "hle.graphics_screen disabled: requires video.backend=gl",
      "hle.graphics_sprites disabled: requires video.backend=gl",
      "hle.graphics_text disabled: requires video.backend=gl",
      "hle.graphics_sky disabled: requires video.backend=gl",
      "hle.graphics_frame disabled: requires video.backend=gl",
      "hle.graphics_movie disabled: requires video.backend=gl",
      "hle.graphics_strips=all disabled (plain): requires video.backend=gl",
      "hle.graphics_textures disabled: requires video.backend=gl",
      "hle.graphics_meshes disabled: requires video.backend=gl",
      "hle.movie_step disabled: requires hle.graphics_movie",
      "hle.movie_start disabled: requires hle.graphics_movie",
      "hle.movie_wait disabled: requires hle.movie_start",
      "hle.movie_stop disabled: requires hle.movie_wait",
      "hle.startup=native degraded (retained): requires hle.movie_start",
  };
  EXPECT_EQ(notes, expected);
  // graphics_strips is a choice among modes and not a switch, so degrading it means falling back
  // to kPlain, which can stay selected without the gl backend.
  EXPECT_EQ(c.hle.graphics_strips, GraphicsStrips::kPlain);
  std::string message;
  // Without the degrade step the same setting fails Validate with a message about
  // video.backend=gl, as a row further down shows. The false says that there is no window.
  EXPECT_TRUE(ConfigValidator::Validate(c, false, &message)) << message;
}

// The blocks are independent, and in each one a fresh Config starts from the defaults.
TEST(ConfigValidator, OtherDegradeSteps) {
  {
    Config c = With({{"iop.dispatch", "realtime"}});
    std::string reason;
    const auto notes = ConfigValidator::DegradeDependents(c, false, &reason);
    // The parentheses around the vector are needed: braces do not protect a comma from the
    // preprocessor, which would otherwise split the list into extra macro arguments.
    EXPECT_EQ(notes, (std::vector<std::string>{"hle.audio_mix disabled: requires iop.dispatch=frame",
                                               "hle.service_time disabled: requires iop.dispatch=frame"}));
    // hle.audio_mix, turned off a step earlier, is the first requirement that fails.
    EXPECT_EQ(reason.find("hle.startup=native requires hle.audio_mix=on: the retained"), 0u);
  }
  {
    // The service_time note lists the three keys as alternatives, so all three go off together to
    // make that requirement fail.
    Config c = With({{"hle.stream_files", "off"}, {"hle.sound_samples", "off"}, {"hle.music", "off"}});
    const auto notes = ConfigValidator::DegradeDependents(c, true, nullptr);
    EXPECT_EQ(notes.front(), "hle.music_buffers disabled: requires hle.music");
    // This note is searched for anywhere in the list, whereas the checks on front and back fix
    // which notes come first and last.
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "hle.service_time disabled: requires hle.stream_files, hle.sound_samples or "
                        "hle.music"),
              notes.end());
    // Start-up is judged after the other features, so its note closes the list. It names
    // stream_files although music_buffers is off by then too, which places stream_files earlier in
    // its order of requirements.
    EXPECT_EQ(notes.back(), "hle.startup=native degraded (retained): requires hle.stream_files");
  }
  {
    // The flag is false, yet there is no refusal: the missing fallback matters when native
    // start-up has to be given up, and this Config never asked for native.
    Config c = With({{"hle.save_storage", "off"}, {"hle.startup", "retained"}});
    std::string reason;
    EXPECT_TRUE(ConfigValidator::DegradeDependents(c, false, &reason).empty());
    EXPECT_EQ(reason, "");  // the retained start-up needs nothing
  }
  {
    Config c = With({{"hle.files", "off"}});
    std::string reason;
    ConfigValidator::DegradeDependents(c, false, &reason);
    EXPECT_NE(reason.find("requires hle.files=on:"), std::string::npos);
    // The first call refused and left start-up native, so this one runs into the same failing
    // hle.files. It therefore has a reason to report and nowhere to write it.
    ConfigValidator::DegradeDependents(c, false, nullptr);  // no reason string: no crash
  }
}

// One case for Validate: settings laid over the defaults, the window flag handed in by the caller,
// and the exact message expected.
struct Row {
  std::vector<std::pair<const char*, const char*>> settings;
  bool window;
  const char* message;  // null: passes
};

// Validate is called here without a degrade step, so a broken dependency is reported and not
// repaired. It gives one message even when several rules fail, which makes the order of its checks
// visible: graphics_movie=off reports movie_step, and turning movie_step off as well brings
// movie_start to the front.
TEST(ConfigValidator, ValidateRows) {
  // Range rows sit on both sides of a limit: video.scale passes at 0 and fails at -1 and 5. The
  // nan row needs a check that fails when the comparison with 0 is false, since NaN compares false
  // both ways. The value -2147483648 has a single bit set as a 32-bit pattern, so a bit test for a
  // power of two is not enough without the range. A harness key's own rule speaks before the
  // general one: inject_fault_frame=5 asks for an output directory, not for headless.
  const Row rows[] = {
      {{}, false, nullptr},
      {{{"harness.headless", "on"}}, false, nullptr},
      {{{"hle.movie_lifecycle", "off"}}, false, "hle.graphics_movie requires hle.movie_lifecycle=on"},
      {{{"hle.graphics_movie", "off"}}, false,
       "hle.movie_step requires hle.movie_lifecycle=on and hle.graphics_movie=on"},
      {{{"hle.graphics_movie", "off"}, {"hle.movie_step", "off"}}, false,
       "hle.movie_start requires movie_lifecycle, graphics_movie and music_buffers"},
      {{{"hle.movie_start", "off"}}, false, "hle.movie_wait requires hle.movie_start=on"},
      {{{"hle.movie_step", "off"}}, false, "hle.movie_stop requires hle.movie_wait=on and hle.movie_step=on"},
      {{{"video.backend", "soft"}}, false, "selected Graphics producers require video.backend=gl"},
      {{{"hle.graphics_textures", "off"}}, false, "hle.graphics_meshes requires hle.graphics_textures=on"},
      {{{"iop.dispatch", "realtime"}}, false,
       "hle.audio_mix requires hle.music=on, hle.movie_lifecycle=on and iop.dispatch=frame"},
      {{{"hle.music", "off"}, {"hle.audio_mix", "off"}}, false,
       "hle.music_buffers requires hle.music=on and hle.movie_lifecycle=on"},
      {{{"iop.dispatch", "realtime"}, {"hle.audio_mix", "off"}}, false,
       "hle.service_time requires selected files and iop.dispatch=frame while remaining services exist"},
      {{{"time.tick_sync", "on"}}, false,
       "time.tick_sync requires engine.mtvu=off (EE-synchronous ticks cannot interleave a VU1 worker)"},
      {{{"engine.mtvu_depth", "0"}}, false, "engine.mtvu_depth must be >= 1"},
      {{{"video.scale", "-1"}}, false, "video.scale must be in 0..4 (0 = native window)"},
      {{{"video.scale", "0"}}, false, nullptr},
      {{{"video.scale", "5"}}, false, "video.scale must be in 0..4 (0 = native window)"},
      {{{"video.anisotropy", "3"}}, false, "video.anisotropy must be one of 1, 2, 4, 8, 16"},
      {{{"video.anisotropy", "16"}}, false, nullptr},
      {{{"video.custom_scale_pct", "24"}}, false, "video.custom_scale_pct must be in 25..400"},
      {{{"video.custom_offset_y", "8193"}}, false, "video.custom_offset_x/y must be in -8192..8192"},
      {{{"video.fps_cap", "-1"}}, false, "video.fps_cap must be >= 0 (0 = uncapped)"},
      {{{"audio.volume", "101"}}, false, "audio.volume must be in 0..100"},
      {{{"audio.sdr_block_ms", "0"}}, false, "audio.sdr_block_ms must be in 1..1000"},
      {{{"engine.shutdown_wait_s", "601"}}, false, "engine.shutdown_wait_s must be in 0..600"},
      {{{"engine.ee_runahead", "-1"}}, false, "engine.ee_runahead must be >= 0"},
      {{{"engine.turbo", "-1"}}, false, "engine.turbo must be >= 0"},
      {{{"cdvd.latency_scale", "-0.5"}}, false, "cdvd.latency_scale must be >= 0"},
      {{{"cdvd.poll_latency_scale", "0"}}, false, "cdvd.poll_latency_scale must be > 0"},
      {{{"cdvd.poll_latency_scale", "nan"}}, false, "cdvd.poll_latency_scale must be > 0"},
      {{{"cdvd.mc_latency_polls", "-1"}}, false, "cdvd.mc_latency_polls must be >= 0"},
      {{{"log.ring_events", "1024"}}, false, nullptr},
      {{{"log.ring_events", "4194304"}}, false, nullptr},
      {{{"log.ring_events", "1023"}}, false, "log.ring_events must be a power of two in 1024..4194304"},
      {{{"log.ring_events", "3000"}}, false, "log.ring_events must be a power of two in 1024..4194304"},
      {{{"log.ring_events", "8388608"}}, false, "log.ring_events must be a power of two in 1024..4194304"},
      {{{"log.ring_events", "-2147483648"}}, false, "log.ring_events must be a power of two in 1024..4194304"},
      {{{"save.slot", "-1"}}, false, "save.slot must be >= 0"},
      {{{"harness.warp_to_frame", "-1"}}, false, "harness.frames/state_every/warp_to_frame must be >= 0"},
      {{{"harness.record_input", "on"}, {"harness.headless", "on"}}, false,
       "--record-input requires --harness-out <directory>"},
      {{{"harness.inject_fault_frame", "-1"}}, false, "harness.inject_fault_frame must be >= 0 (0 = off)"},
      {{{"harness.inject_fault_frame", "5"}}, false,
       "harness.inject_fault_frame requires --harness-out <directory> (a harness leg, never a plain "
       "play session)"},
      {{{"harness.save_at_frame", "5"}}, false,
       "harness.save_at_frame requires --harness-out <directory> or paths.save_dir (the savestate root)"},
      {{{"harness.save_at_frame", "5"}, {"paths.save_dir", "/s"}}, false, nullptr},
      {{{"harness.restore_at_frame", "-3"}}, false, "harness.restore_at_frame must be >= 0 (0 = off)"},
      {{{"harness.display_hz", "1001"}}, false, "harness.display_hz must be in 0..1000 (0 = the real display)"},
      {{{"harness.display_hz", "50"}, {"harness.headless", "on"}}, false,
       "harness.display_hz requires a window (--harness-window): a headless leg has no presenter"},
      {{{"harness.inject_key", "F5@300"}, {"harness.headless", "on"}}, false,
       "harness.inject_key requires a window (--harness-window): a headless leg has nothing to press a "
       "key in"},
      {{{"harness.close_at_frame", "3"}, {"harness.headless", "on"}}, false,
       "harness.close_at_frame requires a window (--harness-window): a headless leg has no window to "
       "close"},
      {{{"harness.close_after_ms", "100"}}, false,
       "harness.close_after_ms must be >= 0 and needs harness.close_at_frame=N (the boundary it counts "
       "from)"},
      {{{"harness.close_after_ms", "100"}, {"harness.close_at_frame", "3"}}, true, nullptr},
      {{{"harness.virtual_pad", "attach@6"}, {"harness.headless", "on"}}, false,
       "harness.virtual_pad requires a window (--harness-window): a headless leg has no pad to plug in"},
      {{{"harness.display_sequence", "3:vsync"}, {"harness.headless", "on"}}, false,
       "harness.display_sequence requires a window (--harness-window): a headless leg has no display "
       "to change"},
      {{{"harness.live_pad_probe", "on"}, {"harness.headless", "on"}}, false,
       "harness.live_pad_probe requires a window (--harness-window): the live pad is the window's"},
      {{{"harness.live_pad_probe", "on"}}, true,
       "harness.live_pad_probe requires --inputs: it reads the live pad beside a replay"},
      {{{"triage.disk_budget_mb", "-1"}}, false, "triage.fps_target/ring_period_s/disk_budget_mb must be >= 0"},
      {{{"harness.frames", "10"}}, false, "harness.* requires --headless (or an explicit --harness-window)"},
      {{{"harness.frames", "10"}}, true, nullptr},
      {{{"harness.frames", "10"}, {"harness.headless", "on"}}, false, nullptr},
      {{{"harness.out_dir", "/o"}}, false, "harness.* requires --headless (or an explicit --harness-window)"},
      {{{"harness.live_restore", "on"}}, false, nullptr},
  };
  for (const Row& row : rows) {
    Config c;
    std::string trace;
    for (const auto& [k, v] : row.settings) {
      // Set has to accept values that Validate refuses, such as video.scale=5, since ranges are
      // judged later on the whole Config. ASSERT ends the test here because a half-applied row
      // would check something else.
      ASSERT_TRUE(c.Set(k, v)) << k;
      trace += std::string(k) + "=" + v + " ";
    }
    // The trace covers what follows it in this pass of the loop, which is why the ASSERT above
    // prints its key itself.
    SCOPED_TRACE(trace);
    // A marker text and not an empty string, so that a passing Validate which clears or writes the
    // message is noticed.
    std::string message = "untouched";
    EXPECT_EQ(ConfigValidator::Validate(c, row.window, &message), row.message == nullptr);
    EXPECT_EQ(message, row.message ? row.message : "untouched");
    // The message is optional, and leaving it out must not change the verdict.
    EXPECT_EQ(ConfigValidator::Validate(c, row.window, nullptr), row.message == nullptr);
  }
}

// The list values are stored as plain text and parsed by Validate. A malformed list gets one fixed
// message per key that spells out the whole grammar, whichever part of it was wrong.
TEST(ConfigValidator, HarnessListGrammars) {
  // A frame number of 12 digits passes and one of 13 is refused. A range may not run backwards, as
  // in 300-299. A comma at the end is tolerated, but an empty entry between two commas is not.
  const char* kBadKeys =
      "harness.inject_key must be <KEY>@<frame>[-<frame>][,...] with KEY F1..F12 or an SDL key name "
      "and frame > 0 (e.g. F5@300, Space@600-660)";
  // This grammar is stricter: no comma at the end, no leading zero, no second attach. The press
  // needs a range and the attach refuses one. A well-formed list that lacks attach gets a shorter
  // message of its own.
  const char* kBadPad =
      "harness.virtual_pad must be attach@N[,press@K-L][,detach@M], each once, frames > 0 (e.g. "
      "attach@600,press@700-760,detach@900)";
  // A comma at the end is accepted as it is for inject_key, while a leading zero is refused as it
  // is for virtual_pad: 300:scale4, passes and 0300:vsync does not.
  const char* kBadSeq =
      "harness.display_sequence must be <frame>:<mode>[,...] with frame > 0 and mode one of "
      "windowed|fullscreen|borderless|scale1..scale4|vsync|novsync (e.g. 300:borderless,600:windowed)";
  const struct {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"harness.inject_key", "F5@300,Space@600-660", nullptr},
      {"harness.inject_key", "F5@300,", nullptr},
      {"harness.inject_key", "F5@0", kBadKeys},
      {"harness.inject_key", "F5@", kBadKeys},
      {"harness.inject_key", "@300", kBadKeys},
      {"harness.inject_key", "F5@300,,F8@1", kBadKeys},
      {"harness.inject_key", "F5@300-299", kBadKeys},
      {"harness.inject_key", "F5@1234567890123", kBadKeys},
      {"harness.inject_key", "F5@123456789012", nullptr},
      {"harness.inject_key", "A-B@3", kBadKeys},
      {"harness.virtual_pad", "attach@600,press@700-760,detach@900", nullptr},
      {"harness.virtual_pad", "press@700-760", "harness.virtual_pad needs attach@N"},
      {"harness.virtual_pad", "attach@600,attach@700", kBadPad},
      {"harness.virtual_pad", "attach@600,press@760-700", kBadPad},
      {"harness.virtual_pad", "attach@0600", kBadPad},
      {"harness.virtual_pad", "attach@600-700", kBadPad},
      {"harness.virtual_pad", "attach@600,press@700", kBadPad},
      {"harness.virtual_pad", "attach@600,", kBadPad},
      {"harness.virtual_pad", "plug@600", kBadPad},
      {"harness.display_sequence", "300:borderless,600:windowed", nullptr},
      {"harness.display_sequence", "300:scale4,", nullptr},
      {"harness.display_sequence", "0300:vsync", kBadSeq},
      {"harness.display_sequence", ":vsync", kBadSeq},
      {"harness.display_sequence", "300:scale5", kBadSeq},
      {"harness.display_sequence", "300", kBadSeq},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.key) + "=" + t.value);
    Config c;
    // Set takes malformed lists too, so a failure here would mean an unknown key and not bad
    // grammar.
    ASSERT_TRUE(c.Set(t.key, t.value));
    std::string message;
    // The window flag is true because these keys need a window. Without one, a rule about the
    // window could answer in place of the grammar.
    EXPECT_EQ(ConfigValidator::Validate(c, true, &message), t.message == nullptr);
    // The message starts empty, so a passing list must leave it empty.
    EXPECT_EQ(message, t.message ? t.message : "");
  }
}

}  // namespace
}  // namespace orvo
