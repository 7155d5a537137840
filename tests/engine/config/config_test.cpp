// The settings schema: key table, kinds, lookup, error texts and the fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/config/config.h"

namespace orvo {
namespace {

// Sorts keys by how their setter reads a text, which is also what ProbeKind can observe from
// outside.
enum Kind { kBool, kInt, kNumber, kEnum, kText };

// The default is held as text and not as a value, so a change in how a getter prints fails the
// table test just as a changed default does.
struct KeyRow {
  const char* key;
  Kind kind;
  const char* default_text;
};

// Every schema key in table order, with its kind and its default as the getter prints it.
const KeyRow kTable[] = {
    {"audio.enabled", kBool, "on"},
    {"audio.volume", kInt, "100"},
    {"audio.sdr_block_ms", kInt, "8"},
    {"cdvd.delivery_visibility", kEnum, "poll"},
    {"cdvd.latency_model", kEnum, "instant"},
    {"cdvd.latency_scale", kNumber, "1"},
    {"cdvd.load_turbo", kBool, "off"},
    {"cdvd.mc_latency_polls", kInt, "4"},
    {"cdvd.poll_latency_scale", kNumber, "1"},
    {"dev.log_level", kEnum, "quiet"},
    {"diag.perf", kBool, "off"},
    {"diag.tick_census", kBool, "off"},
    {"display.fps_counter", kBool, "off"},
    {"display.tick_lock", kEnum, "auto"},
    {"engine.ee_runahead", kInt, "2"},
    {"engine.mtvu", kBool, "on"},
    {"engine.mtvu_depth", kInt, "2"},
    {"engine.mtvu_kick_drop", kBool, "on"},
    {"engine.pacing", kEnum, "realtime"},
    {"engine.shutdown_wait_s", kInt, "10"},
    {"engine.time_regime_pin", kInt, "-1"},
    {"engine.turbo", kInt, "0"},
    {"engine.vu1_mode", kEnum, "cached"},
    {"game.hz", kInt, "60"},
    {"game.language", kText, "english"},
    {"game.rtc_fixed", kBool, "off"},
    {"gs.queue", kEnum, "pipelined"},
    {"harness.frames", kInt, "0"},
    {"harness.close_at_frame", kInt, "0"},
    {"harness.close_after_ms", kInt, "0"},
    {"harness.virtual_pad", kText, ""},
    {"harness.display_hz", kInt, "0"},
    {"harness.display_sequence", kText, ""},
    {"harness.headless", kBool, "off"},
    {"harness.inject_fault_frame", kInt, "0"},
    {"harness.inject_key", kText, ""},
    {"harness.inputs", kText, ""},
    {"harness.legacy_input_save", kBool, "off"},
    {"harness.live_pad_probe", kBool, "off"},
    {"harness.live_restore", kBool, "off"},
    {"harness.load_state", kText, ""},
    {"harness.out_dir", kText, ""},
    {"harness.record_input", kBool, "off"},
    {"harness.record_input_path", kText, ""},
    {"harness.restore_at_frame", kInt, "0"},
    {"harness.save_at_frame", kInt, "0"},
    {"harness.state_every", kInt, "0"},
    {"harness.warp_to_frame", kInt, "0"},
    {"hle.meta_arena", kBool, "on"},
    {"hle.libmc_format_in_t0", kBool, "on"},
    {"hle.math_helpers", kBool, "on"},
    {"hle.culling", kBool, "on"},
    {"hle.movie_lifecycle", kBool, "on"},
    {"hle.movie_step", kBool, "on"},
    {"hle.movie_start", kBool, "on"},
    {"hle.movie_wait", kBool, "on"},
    {"hle.movie_stop", kBool, "on"},
    {"hle.sound_bank_headers", kBool, "on"},
    {"hle.stream_files", kBool, "on"},
    {"hle.files", kBool, "on"},
    {"hle.sound_samples", kBool, "on"},
    {"hle.music", kBool, "on"},
    {"hle.music_buffers", kBool, "on"},
    {"hle.input_service", kBool, "on"},
    {"hle.save_storage", kBool, "on"},
    {"hle.audio_mix", kBool, "on"},
    {"hle.service_time", kBool, "on"},
    {"hle.startup", kEnum, "native"},
    {"hle.graphics_strips", kEnum, "all"},
    {"hle.graphics_shadows", kBool, "on"},
    {"hle.graphics_distortion", kBool, "on"},
    {"hle.graphics_screen", kBool, "on"},
    {"hle.graphics_sprites", kBool, "on"},
    {"hle.graphics_text", kBool, "on"},
    {"hle.graphics_sky", kBool, "on"},
    {"hle.graphics_textures", kBool, "on"},
    {"hle.graphics_meshes", kBool, "on"},
    {"hle.graphics_movie", kBool, "on"},
    {"hle.graphics_frame", kBool, "on"},
    {"input.bindings_file", kText, "default_bindings.ini"},
    {"input.device", kText, "auto"},
    {"input.kbm_pad", kBool, "on"},
    {"input.rumble", kBool, "on"},
    {"iop.dispatch", kEnum, "frame"},
    {"iop.restored_timer_due", kEnum, "one_period"},
    {"loader.ring_cache", kBool, "on"},
    {"log.channels", kText, "all"},
    {"log.ring_events", kInt, "65536"},
    {"meta.profile", kText, "default"},
    {"meta.source_fingerprint", kText, ""},
    {"paths.game_files", kText, ""},
    {"paths.iso", kText, ""},
    {"paths.log_dir", kText, ""},
    {"paths.mc_dir", kText, ""},
    {"paths.save_dir", kText, ""},
    {"paths.texture_packs", kText, ""},
    {"paths.user_data", kText, ""},
    {"save.restore_mode", kEnum, "live"},
    {"save.slot", kInt, "0"},
    {"time.maint_eepaced", kBool, "off"},
    {"time.t0_tickpaced", kBool, "off"},
    {"time.tick_deterministic", kBool, "off"},
    {"time.tick_sync", kBool, "off"},
    {"triage.disk_budget_mb", kInt, "2048"},
    {"triage.enabled", kBool, "on"},
    {"triage.fallbacks", kBool, "on"},
    {"triage.fps_target", kInt, "60"},
    {"triage.perf", kBool, "on"},
    {"triage.ring_period_s", kInt, "10"},
    {"triage.spikes", kBool, "on"},
    {"fixes.look_rest_seconds", kBool, "off"},
    {"fixes.skid_mark_init", kBool, "off"},
    {"launcher.elf_sha256", kText, ""},
    {"launcher.show", kBool, "on"},
    {"qol.fast_forward", kInt, "1"},
    {"qol.skip_movies", kBool, "on"},
    {"ui.gui_open", kBool, "on"},
    {"ui.menu_pages", kBool, "on"},
    {"ui.perf_overlay", kBool, "off"},
    {"video.anisotropy", kInt, "1"},
    {"video.aspect", kEnum, "auto"},
    {"video.backend", kEnum, "gl"},
    {"video.custom_offset_x", kInt, "0"},
    {"video.custom_offset_y", kInt, "0"},
    {"video.custom_scale_pct", kInt, "100"},
    {"video.fit_mode", kEnum, "fit"},
    {"video.frame_rate", kEnum, "60"},
    {"video.fps_cap", kInt, "60"},
    {"video.fullscreen", kEnum, "windowed"},
    {"video.interp", kBool, "on"},
    {"video.render_rate", kEnum, "60"},
    {"video.scale", kInt, "1"},
    {"video.texture_filter", kEnum, "title"},
    {"video.texture_pack", kText, "none"},
    {"video.vsync", kBool, "on"},
};

// Tells a key's kind from how its setter treats texts: each refusing kind names itself.
Kind ProbeKind(const char* key) {
  // A new object for each probe, because a text key really stores the probe.
  Config c;
  std::string error;
  // Text keys take anything, so success alone identifies them. The probe is no valid bool, number
  // or enumeration name, which makes the other kinds refuse it.
  if (c.Set(key, "zzz!", &error)) return kText;
  // Error lines begin with the key; cutting off its length leaves a tail that is the same for all
  // keys of a kind.
  const std::string tail = error.substr(std::string(key).size());
  if (tail == ": bad bool value 'zzz!'") return kBool;
  if (tail == ": bad integer value 'zzz!'") return kInt;
  if (tail == ": bad number value 'zzz!'") return kNumber;
  // Enumerations are what remains, and the check keeps an unforeseen message from passing as one.
  EXPECT_EQ(tail, ": bad enum value 'zzz!'") << key;
  return kEnum;
}

TEST(ConfigSchema, FieldTableMatchesKeyTableInOrderKindAndDefault) {
  const std::vector<Field>& fields = Config::Fields();
  // Must stop the test on a mismatch, since the loop indexes kTable by the position in fields. A
  // key added to the schema needs its row here at the same place.
  ASSERT_EQ(fields.size(), std::size(kTable));
  const Config defaults;
  for (size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(kTable[i].key);
    EXPECT_STREQ(fields[i].key, kTable[i].key);
    EXPECT_EQ(ProbeKind(kTable[i].key), kTable[i].kind);
    std::string text;
    // Reads through the public getter, so the text compared is the one a user of Get would see.
    ASSERT_TRUE(defaults.Get(kTable[i].key, &text));
    EXPECT_EQ(text, kTable[i].default_text);
  }
}

TEST(ConfigSchema, EverySettableKeyRoundTripsThroughItsOwnMember) {
  // Writing one key must change that key only: catches two rows bound to one member.
  for (const KeyRow& row : kTable) {
    SCOPED_TRACE(row.key);
    // Every row starts from the defaults, so a difference found below can only come from this
    // row's key.
    Config c;
    // Each probe has to differ from the default or the test would prove nothing: a bool takes the
    // opposite state, and -77, 0.25 and "probe text" are no key's default. Enumerations get null
    // and are handled below.
    const char* probe = row.kind == kBool ? (std::string(row.default_text) == "on" ? "off" : "on")
                        : row.kind == kInt    ? "-77"
                        : row.kind == kNumber ? "0.25"
                        : row.kind == kText   ? "probe text"
                                              : nullptr;
    // A std::string must not be built from a null pointer, so enumerations start with an empty
    // text that also serves as the mark for "no name found".
    std::string expected = probe ? probe : "";
    if (row.kind == kEnum) {
      // Pick a name other than the default by trying the enumeration tables' names.
      static const char* kCandidates[] = {"poll", "boundary", "modelled", "instant", "error", "30",
                                          "60", "freerun", "realtime", "interp", "hle", "inline",
                                          "retained", "native", "model", "frame", "at_restore",
                                          "one_period", "relaunch", "live", "16:9", "auto",
                                          "soft", "gl", "custom", "fit", "fullscreen",
                                          "windowed", "display", "point", "title"};
      for (const char* name : kCandidates) {
        // The default is ruled out before Set is tried. A refused name changes nothing, so trying
        // names that belong to other enumerations does no harm to the object.
        if (name != std::string(row.default_text) && c.Set(row.key, name)) {
          expected = name;
          break;
        }
      }
      // Fails when no candidate fits, for instance after adding an enumeration whose other names
      // are all absent from kCandidates; the list then needs one of them.
      ASSERT_NE(expected, "");
    } else {
      ASSERT_TRUE(c.Set(row.key, probe));
    }
    const Config defaults;
    // Compares every key, not just the written one. If two rows shared a member, setting the first
    // would also change what the second prints, and the message names both.
    for (const KeyRow& other : kTable) {
      std::string now, before;
      c.Get(other.key, &now);
      defaults.Get(other.key, &before);
      // Compares pointers, which is enough here: both loops walk the same array, so the pointers
      // are equal when both stand on the same row.
      if (other.key == row.key) {
        EXPECT_EQ(now, expected);
      } else {
        EXPECT_EQ(now, before) << "changed by " << row.key << ": " << other.key;
      }
    }
  }
}

TEST(ConfigSchema, KeysAreTheTableKeysAscending) {
  const std::vector<std::string>& keys = Config::Keys();
  ASSERT_EQ(keys.size(), 135u);
  // Keys() is sorted by name while Fields() keeps the table's order. The two differ from the
  // start: audio.volume is second in the table but third here, after audio.sdr_block_ms.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys[0], "audio.enabled");
  EXPECT_EQ(keys[1], "audio.sdr_block_ms");
  EXPECT_EQ(keys[2], "audio.volume");
  EXPECT_EQ(keys[3], "cdvd.delivery_visibility");
  EXPECT_EQ(keys[133], "video.texture_pack");
  EXPECT_EQ(keys[134], "video.vsync");
}

// Title keys work with IsKey, Get and Set like any other, but Keys() leaves them out, so code that
// walks Keys() does not meet them. They have a table of their own, TitleFields().
TEST(ConfigSchema, TitleKeysAreTextKeysOutsideTheKeyList) {
  const char* title_keys[] = {"game.speech_language", "game.text_language", "mods.order",
                              "paths.memcards", "paths.mods"};
  ASSERT_EQ(Config::TitleFields().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(title_keys[i]);
    EXPECT_STREQ(Config::TitleFields()[i].key, title_keys[i]);
    EXPECT_TRUE(Config::IsKey(title_keys[i]));
    EXPECT_EQ(std::count(Config::Keys().begin(), Config::Keys().end(), title_keys[i]), 0);
    Config c;
    // Filled beforehand, so the empty text expected next shows that Get wrote the default and did
    // not merely leave the string alone.
    std::string v = "x";
    ASSERT_TRUE(c.Get(title_keys[i], &v));
    EXPECT_EQ(v, "");
    // Blanks and the semicolon must come back unchanged, as a text key does not interpret its
    // value.
    ASSERT_TRUE(c.Set(title_keys[i], "any ; text"));
    c.Get(title_keys[i], &v);
    EXPECT_EQ(v, "any ; text");
  }
  // The loop above goes through Get and Set alone and would not notice two swapped members; these
  // lines check the members behind three of the keys directly.
  Config c;
  c.Set("mods.order", "b,a");
  c.Set("paths.memcards", "/m");
  c.Set("game.text_language", "fr");
  EXPECT_EQ(c.mods_order, "b,a");
  EXPECT_EQ(c.paths.memcards, "/m");
  EXPECT_EQ(c.game.text_language, "fr");
}

// Integers allow a leading blank and a sign but nothing after the digits, so " 7" passes and "7 "
// does not. The range is not checked: 4294967297 is 2^32 + 1 and reads back as 1. Numbers print
// with six significant digits, turning 0.1234567 into 0.123457. Bools and enumeration names ignore
// case, and bools allow no blanks.
TEST(ConfigSchema, ValueParsingPerKind) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
    const char* printed;  // after the set (unchanged default when refused)
  };
  const Case cases[] = {
      {"engine.turbo", " 7", true, "7"},
      {"engine.turbo", "7 ", false, "0"},
      {"engine.turbo", "7x", false, "0"},
      {"engine.turbo", "", false, "0"},
      {"engine.turbo", "-1", true, "-1"},
      {"engine.turbo", "+12", true, "12"},
      {"engine.turbo", "4294967297", true, "1"},
      {"engine.turbo", "0x10", false, "0"},
      {"engine.time_regime_pin", "-1", true, "-1"},
      {"cdvd.latency_scale", "2.5", true, "2.5"},
      {"cdvd.latency_scale", "fast", false, "1"},
      {"cdvd.latency_scale", "", false, "1"},
      {"cdvd.latency_scale", "1e3", true, "1000"},
      {"cdvd.latency_scale", "0.1234567", true, "0.123457"},
      {"audio.enabled", "TRUE", true, "on"},
      {"audio.enabled", "No", true, "off"},
      {"audio.enabled", "0", true, "off"},
      {"audio.enabled", " on", false, "on"},
      {"audio.enabled", "", false, "on"},
      {"gs.queue", "PIPELINED", true, "pipelined"},
      {"gs.queue", "Inline", true, "inline"},
      {"video.frame_rate", "UNCAPPED", true, "uncapped"},
      {"display.tick_lock", "30", true, "30"},
      {"display.tick_lock", "45", false, "auto"},
      {"video.aspect", "16:10", true, "16:10"},
      {"game.language", "any text at all", true, "any text at all"},
      {"paths.mods", "", true, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.key) + "=" + t.value);
    // A new object for each case, so a refused value is seen to leave the default in place and not
    // the value of an earlier case.
    Config c;
    // An accepted Set must leave the error text alone, so a caller cannot take a nonempty text as
    // the sign of failure if it reuses the string.
    std::string error = "untouched";
    EXPECT_EQ(c.Set(t.key, t.value, &error), t.accepted);
    std::string printed;
    ASSERT_TRUE(c.Get(t.key, &printed));
    EXPECT_EQ(printed, t.printed);
    if (t.accepted) {
      EXPECT_EQ(error, "untouched");
    }
  }
}

TEST(ConfigSchema, EmbeddedNulIsNotAcceptedAsABoolOrEnum) {
  Config c;
  // The length of 4 takes in the NUL. A comparison that stopped there, as C string functions do,
  // would read "off" and accept it.
  EXPECT_FALSE(c.Set("audio.enabled", std::string_view("off\0", 4)));
  EXPECT_TRUE(c.audio.enabled);
  EXPECT_FALSE(c.Set("gs.queue", std::string_view("inline\0", 7)));
  EXPECT_FALSE(c.Set("engine.turbo", std::string_view("5\0", 2)));
  // Text keys keep all three bytes, NUL included; only the kinds that are parsed refuse it.
  EXPECT_TRUE(c.Set("game.language", std::string_view("a\0b", 3)));
  EXPECT_EQ(c.game.language, std::string("a\0b", 3));
}

TEST(ConfigSchema, EnumerationStoresTheIndexAndPrintsQuestionMarkBeyondTable) {
  Config c;
  ASSERT_TRUE(c.Set("video.frame_rate", "UNCAPPED"));
  EXPECT_EQ(c.video.frame_rate, FrameRate::kUncapped);
  ASSERT_TRUE(c.Set("display.tick_lock", "30"));
  // The stored value is the position of the name in its table, here 2, and not the number that the
  // name spells.
  EXPECT_EQ(static_cast<int>(c.display.tick_lock), 2);
  // Written to the member directly, since Set accepts just the names in the table. Get must cope
  // with such an index without reading past the names: it succeeds and prints "?".
  c.video.aspect = static_cast<Aspect>(6);
  std::string v;
  ASSERT_TRUE(c.Get("video.aspect", &v));
  EXPECT_EQ(v, "?");
}

// Only an unknown key gives a line that does not start with the key. All others read "key: bad
// <kind> value '<text>'", a form that ProbeKind above depends on.
TEST(ConfigSchema, ErrorTexts) {
  Config c;
  std::string error;
  EXPECT_FALSE(c.Set("no.such", "1", &error));
  EXPECT_EQ(error, "unknown config key 'no.such'");
  EXPECT_FALSE(c.Set("audio.volume", "loud", &error));
  EXPECT_EQ(error, "audio.volume: bad integer value 'loud'");
  EXPECT_FALSE(c.Set("display.tick_lock", "45", &error));
  EXPECT_EQ(error, "display.tick_lock: bad enum value '45'");
  EXPECT_FALSE(c.Set("cdvd.latency_scale", "fast", &error));
  EXPECT_EQ(error, "cdvd.latency_scale: bad number value 'fast'");
  // Per-mod keys have no row in the table but report errors in the same form as a bool from it.
  EXPECT_FALSE(c.Set("mods.a.enabled", "maybe", &error));
  EXPECT_EQ(error, "mods.a.enabled: bad bool value 'maybe'");
  // Without an out-parameter the results are the same and nothing is written anywhere.
  EXPECT_FALSE(c.Set("no.such", "1"));
  EXPECT_FALSE(c.Set("audio.volume", "loud"));
  std::string value = "kept";
  EXPECT_FALSE(c.Get("no.such", &value));
  // A failed Get leaves the caller's string as it was, so a default put there beforehand survives.
  EXPECT_EQ(value, "kept");
}

TEST(ConfigSchema, KeyLookupIsCaseSensitiveAndPerModKeysHaveOneForm) {
  struct Case {
    const char* key;
    bool is_key;
  };
  // A mod id is one nonempty run of lower-case letters, digits and underscores: my_mod2 passes,
  // while A, my-mod, a.b and the empty id do not. mods.order is a key too, but one of the title
  // keys and no switch.
  const Case cases[] = {
      {"video.scale", true},          {"Video.Scale", false},         {"video.scale ", false},
      {"mods.a.enabled", true},       {"mods.my_mod2.enabled", true}, {"mods..enabled", false},
      {"mods.A.enabled", false},      {"mods.my-mod.enabled", false}, {"mods.a.enabledx", false},
      {"mods.a.b.enabled", false},    {"mods.order", true},           {"", false},
      {"mods.enabled", false},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(Config::IsKey(t.key), t.is_key) << t.key;
  }
  std::string id = "untouched";
  // The id is written on a match only; after a refusal the caller still has its old text.
  EXPECT_FALSE(ModsConfig::ParseKey("mods.A.enabled", &id));
  EXPECT_EQ(id, "untouched");
  EXPECT_TRUE(ModsConfig::ParseKey("mods.zz_9.enabled", &id));
  EXPECT_EQ(id, "zz_9");
}

TEST(ConfigSchema, PerModSwitches) {
  Config c;
  std::string v;
  // An id never heard of is still a valid key and reads as off, so Get succeeds here where it
  // fails for an unknown key.
  ASSERT_TRUE(c.Get("mods.zz.enabled", &v));
  EXPECT_EQ(v, "off");
  EXPECT_TRUE(c.mods.switches.empty());  // reading records nothing
  EXPECT_FALSE(c.mods.Any());
  ASSERT_TRUE(c.Set("mods.zz.enabled", "off"));
  EXPECT_EQ(c.mods.switches.size(), 1u);  // an explicit off is recorded
  // Any() asks whether a mod is switched on, not whether the map has entries, so the recorded off
  // does not count.
  EXPECT_FALSE(c.mods.Any());
  ASSERT_TRUE(c.Set("mods.zz.enabled", "YES"));
  EXPECT_TRUE(c.mods.Enabled("zz"));
  EXPECT_TRUE(c.mods.Any());
  c.Get("mods.zz.enabled", &v);
  EXPECT_EQ(v, "on");
  // Each object has its own map; the process-wide row only knows the id.
  Config other;
  // The switch set on c must not show in this second object.
  other.Get("mods.zz.enabled", &v);
  EXPECT_EQ(v, "off");
}

TEST(ConfigFingerprint, DefaultAndItsHash) {
  const Config c;
  // With nothing changed the profile is the only part left, so a fingerprint is never empty.
  EXPECT_EQ(c.Fingerprint(), "profile=default");
  // A fixed value guards the hash against change: a different rule, separator or default profile
  // would give another number here.
  EXPECT_EQ(c.FingerprintHash(), 0xdd972655f3c5f893ull);
}

TEST(ConfigFingerprint, ListsChangedKeysAscendingAsPrinted) {
  Config c;
  ASSERT_TRUE(c.Set("video.scale", "2"));
  ASSERT_TRUE(c.Set("audio.volume", "80"));
  // The keys were set in the reverse order, so this shows sorting by name. The profile stands last
  // whatever its name, and is not part of the sorted run.
  EXPECT_EQ(c.Fingerprint(), "audio.volume=80;video.scale=2;profile=default");
  // Going back to the default removes the key again: what counts is the present value, not whether
  // Set was called.
  ASSERT_TRUE(c.Set("audio.volume", "100"));
  EXPECT_EQ(c.Fingerprint(), "video.scale=2;profile=default");

  Config near_default;
  // The comparison is made on the printed text. With six significant digits 1.0000001 prints as
  // "1", the same as the default, so the change does not show.
  ASSERT_TRUE(near_default.Set("cdvd.latency_scale", "1.0000001"));
  EXPECT_EQ(near_default.Fingerprint(), "profile=default");
}

// Two setups that differ only in such keys share fingerprint and hash. Not every key of a group is
// left out: video.vsync is ignored, while video.scale counts in the tests above.
TEST(ConfigFingerprint, LeavesOutHarnessPathsDiagAndPresentationKeys) {
  const char* ignored[][2] = {
      {"harness.frames", "5"},         {"paths.iso", "/x.iso"},
      {"diag.perf", "on"},             {"video.vsync", "off"},
      {"video.frame_rate", "120"},     {"display.tick_lock", "30"},
      {"engine.mtvu_kick_drop", "off"}, {"save.restore_mode", "relaunch"},
      {"meta.source_fingerprint", "abc"}, {"game.text_language", "fr"},
  };
  for (const auto& kv : ignored) {
    // One key at a time, so a failure points at the key that leaked into the fingerprint.
    Config c;
    ASSERT_TRUE(c.Set(kv[0], kv[1]));
    EXPECT_EQ(c.Fingerprint(), "profile=default") << kv[0];
    EXPECT_EQ(c.FingerprintHash(), 0xdd972655f3c5f893ull) << kv[0];
  }
  Config c;
  ASSERT_TRUE(c.Set("meta.profile", "x"));
  // The profile appears once, under its short name, and not a second time as a changed
  // meta.profile key.
  EXPECT_EQ(c.Fingerprint(), "profile=x");
}

// Mods come after the sorted settings and before the profile. They were switched on as b, then a,
// and are listed as a, b; the recorded off of c adds nothing, just as if it had never been set.
TEST(ConfigFingerprint, ModsSwitchedOnFollowInIdOrder) {
  Config c;
  ASSERT_TRUE(c.Set("mods.b.enabled", "on"));
  ASSERT_TRUE(c.Set("mods.a.enabled", "on"));
  ASSERT_TRUE(c.Set("mods.c.enabled", "off"));
  ASSERT_TRUE(c.Set("video.scale", "3"));
  EXPECT_EQ(c.Fingerprint(), "video.scale=3;mods.a.enabled=on;mods.b.enabled=on;profile=default");
}

// Independent FNV-1a 64 over a whole text, for the hash's piece-wise definition.
uint64_t Fnv(const std::string& s) {
  uint64_t h = 0xcbf29ce484222325ull;
  // The bytes must be taken as unsigned: where char is signed, one above 0x7F would be extended
  // with ones and disturb the upper bits of the hash.
  for (unsigned char ch : s) {
    h ^= ch;
    // Unsigned arithmetic wraps at 2^64, which FNV relies on. The exclusive-or has to come before
    // the multiplication; the other order is plain FNV-1 and gives other values.
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST(ConfigFingerprint, HashIsFnvOfTheFingerprintWithOneSemicolon) {
  Config c;
  c.Set("audio.volume", "80");
  c.Set("mods.m.enabled", "on");
  // The fingerprint has semicolons between its parts and none at the end, while the hash also
  // covers a closing one, hence the one added here.
  EXPECT_EQ(c.FingerprintHash(), Fnv(c.Fingerprint() + ";"));
  // A profile text holding ';' splits into more pieces; the result is the same rule.
  c.Set("meta.profile", "a;");
  // The profile "a;" makes the fingerprint end in a semicolon already, and the hash does not add a
  // second.
  EXPECT_EQ(c.FingerprintHash(), Fnv(c.Fingerprint()));
  c.Set("meta.profile", "a;;b");
  // The doubled semicolon in the middle is hashed as it stands, empty piece included. The text
  // ends in b, so the closing one is added again.
  EXPECT_EQ(c.FingerprintHash(), Fnv(c.Fingerprint() + ";"));
}

}  // namespace
}  // namespace orvo
