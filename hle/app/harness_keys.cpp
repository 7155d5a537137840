/*
 * Turns the run's settings and final counters into text values for harness::Set. SetStartKeys
 * records what was asked for, and SetClosingKeys gathers what the clock, audio, graphics,
 * language, mods and heap report once the exit status is known. The small helpers each format one
 * group of figures into a single comma-separated value.
 */
#include "hle/app/harness_keys.h"

#include <cstdio>
#include <optional>

#include "engine/base/escape.h"
#include "hle/app/run_loop.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/gfx/present_phases.h"
#include "hle/language/table.h"
#include "hle/mods/order.h"

namespace qr::startup {
namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

// The casts match %llu whatever integer type the census uses. Five counts of at most 20 digits and
// their labels fit the buffer.
std::string ClockKey() {
  const Clock::Census c = Services::Get().clock().GetCensus();
  char text[256];
  std::snprintf(text, sizeof text, "boundaries=%llu,fields=%llu,parks=%llu,late=%llu,timeouts=%llu,%s,%uhz",
                (unsigned long long)c.boundaries, (unsigned long long)c.fields,
                (unsigned long long)c.parks, (unsigned long long)c.late,
                (unsigned long long)c.park_timeouts, c.play ? "play" : "deterministic", c.rate);
  return text;
}

std::string AudioRingKey() {
  const audio::AudioHealth health = audio::Health();
  const audio::RingCounts& r = health.ring;
  char text[256];
  std::snprintf(text, sizeof text,
                "pushed=%llu,pulled=%llu,dropped=%llu,underruns=%llu,overruns=%llu,padded=%llu,device=%d",
                (unsigned long long)r.pushed, (unsigned long long)r.pulled,
                (unsigned long long)r.dropped, (unsigned long long)r.underruns,
                (unsigned long long)r.overruns, (unsigned long long)r.padded,
                health.device ? 1 : 0);
  return text;
}

// Used pages are derived: 64 pages with 10 free give pages_used=54.
std::string HeapKey(const runner::HeapFigures& h) {
  char text[200];
  std::snprintf(text, sizeof text, "pool=%u,used=%u,peak=%u,free=%u,pages_used=%u,pages=%u", h.pool,
                h.used, h.peak, h.free, h.pages - h.free_pages, h.pages);
  return text;
}

}  // namespace

// The options pointer is null by default and is dereferenced at once, so the caller must set it
// first.
void SetStartKeys(const HarnessStart& start) {
  const Settings& s = GetSettings();
  const LaunchOptions& o = *start.options;
  harness::Set("disc", s.iso_path.empty() ? o.elf_path : s.iso_path);
  harness::Set("elf", start.elf_name);
  // Any rate other than 50 is recorded as 60.
  harness::Set("field_hz", s.hz == 50 ? "50" : "60");
  harness::Set("skip_movies", OnOff(s.skip_movies));
  harness::Set("stream_model", s.stream_instant ? "instant" : "drive");
  // With no language named, the console's language number is recorded in its place.
  harness::Set("language_request",
               s.language.empty() ? std::to_string(s.console_language) : s.language);
  if (start.rows_asked)
    harness::Set("language_rows_request",
                 "text=" + s.text_language + ",speech=" + s.speech_language);
  harness::Set("play_pad", o.play_pad);
  harness::Set("pad_script", o.pad_script);
  harness::Set("load_state", o.load_state);
}

// Text 9 and the heap figures are read from guest memory, so call this while that memory still
// exists; otherwise the text part and the heap key are left out.
void SetClosingKeys(int exit_status) {
  char census[2048] = {};
  qr_graphics_present_census(census, sizeof census);
  harness::Set("present", census);
  harness::Set("clock", ClockKey());
  harness::Set("audio_ring", AudioRingKey());
  harness::Set("exit_status", std::to_string(exit_status));
  // This is "1" after any stop request, whether it came from the alarm or from RequestStop.
  harness::Set("watchdog", runner::StopRequested() ? "1" : "0");
  // The game's text comes from the disc: its control characters are escaped so that it stays
  // on its one line of run.meta.
  const std::optional<std::string> text9 = runner::GameText9();
  harness::Set("language", language::Describe() +
                               (text9 ? "; text9=" + orvo::text::EscapeControls(*text9) : ""));
  harness::Set("mods", mods::CensusRow());
  const runner::HeapFigures heap = runner::ReadHeap();
  if (heap.started) harness::Set("heap", HeapKey(heap));
}

}  // namespace qr::startup
