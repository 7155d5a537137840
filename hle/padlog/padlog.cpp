/*
 * Play and Script share Load, which parses a file, moves the result into the one static Timeline,
 * publishes its languages and disc speed, and hooks PlaySample into the pads service. Record
 * writes a header and hooks Observe, which adds a row when pad 0's sample changes. Both directions
 * take their boundary from the clock. A non-null file in the static Recorder means a recording is
 * open, and its failed flag stops further rows and notes after the first write error.
 */
#include "hle/padlog/padlog.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/notice.h"
#include "engine/base/escape.h"
#include "engine/base/whole_file.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/language/table.h"
#include "hle/padlog/format.h"
#include "hle/pads/pads.h"

namespace qr::padlog {
namespace {

constexpr uint64_t kMaxFile = uint64_t{256} << 20;  // a pad log read whole
constexpr uint64_t kFlushEvery = 50;                // boundaries

struct Recorder {
  std::FILE* file = nullptr;
  std::string path;
  bool failed = false;      // a write failed: nothing more is written
  uint64_t failed_at = 0;   // the boundary of the failed write
  std::string why;          // the system's text of it
  // Until a row is written `last` holds nothing real; without this flag a first sample equal to
  // the default one would get no row.
  bool wrote = false;
  Pads::Sample last;
  bool unflushed = false;
  uint64_t last_flush = 0;
  // The latest boundary observed, moved on by repeats too, so the end line shows how long the last
  // row held: a row at 100 held until 400 is followed by "# end at boundary 400".
  uint64_t seen = 0;
};

Timeline& Playing() {
  static Timeline timeline;
  return timeline;
}

Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

uint64_t Now() { return Services::Get().clock().boundary_count(); }

Pads::Sample PlaySample(unsigned port, unsigned slot) {
  if (port != 0 || slot != 0) return Pads::Sample();
  return SampleAt(Playing(), Now());
}

// A log that names no language leaves the settings alone. Otherwise the notice quotes the raw bank
// first, then the language, then the text and speech pair.
void ApplyLanguages(const Timeline& t) {
  if (t.language_bank < 0 && t.language.empty() && t.text_language.empty() &&
      t.speech_language.empty()) {
    return;
  }
  using orvo::text::EscapeControls;
  std::string what;
  if (t.language_bank >= 0) {
    what = "raw bank " + std::to_string(t.language_bank);
  } else if (!t.language.empty()) {
    what = "language '" + EscapeControls(t.language) + "'";
  } else {
    what = "text '" + EscapeControls(t.text_language) + "' speech '" +
           EscapeControls(t.speech_language) + "'";
  }
  Settings s = GetSettings();
  // One language choice made by the run outweighs all of the log's: the two are never mixed, and
  // the mismatch is just reported.
  if (s.language_bank >= 0 || s.console_language >= 0 || !s.language.empty() ||
      !s.text_language.empty() || !s.speech_language.empty()) {
    orvo::notice::Textf("[quillrun] padlog: recorded against %s, the run named its own language (the "
                 "recording's boundaries may not hold)\n",
                 what.c_str());
    return;
  }
  if (t.language_bank >= 0) {
    s.language_bank = t.language_bank;
  } else {
    s.language = t.language;
    s.text_language = t.text_language;
    s.speech_language = t.speech_language;
  }
  SetSettings(s);
  // The table is reset after the settings are published, and Describe is asked last, so the notice
  // is built with the log's languages in place.
  language::Reset();
  orvo::notice::Textf("[quillrun] padlog: recorded against %s -- %s\n", what.c_str(),
               language::Describe().c_str());
}

// A log without a disc speed line counts as "console", since the timeline's `device` starts false.
// If the run chose its speed, that stays, with a notice when the two differ.
void ApplyDiscSpeed(const Timeline& t) {
  const char* name = t.device ? "device" : "console";
  Settings s = GetSettings();
  if (s.disc_speed_chosen) {
    if (s.disc_speed_device != t.device) {
      orvo::notice::Textf("[quillrun] padlog: recorded at the %s's disc speed, the run named another (the "
                   "recording's boundaries after a load may not hold)\n",
                   name);
    }
    return;
  }
  if (s.disc_speed_device != t.device) {
    s.disc_speed_device = t.device;
    SetSettings(s);
  }
  orvo::notice::Textf("[quillrun] padlog: recorded at the %s's disc speed -- the loads replayed so\n",
               name);
}

// The timeline has to be in its static place before the sampler is hooked, because PlaySample
// reads it from there.
void Install(Timeline t) {
  Playing() = std::move(t);
  ApplyLanguages(Playing());
  ApplyDiscSpeed(Playing());
  Services::Get().pads().SetOverrideSampler(&PlaySample);
}

bool Load(const std::string& path, bool script, std::string* error) {
  // Parsed into a local, so a file that cannot be read or parsed leaves the timeline now playing
  // untouched.
  Timeline t;
  {
    std::string text;
    std::string why;
    if (!orvo::file::ReadWhole(path, kMaxFile, &text, &why)) {
      *error = "cannot open " + path + ": " + orvo::file::ReasonOf(why, path);
      return false;
    }
    if (!ParseText(text, path, script, &t, error)) return false;
  }  // the text is let go before the timeline is installed
  const size_t entries = t.lines;
  Install(std::move(t));
  orvo::notice::Textf("[quillrun] padlog: %s %s (%zu entries)\n", script ? "script" : "playing",
               orvo::text::EscapeControls(path).c_str(), entries);
  return true;
}

// Notes the first failed write of the recording once, with the reason; false from then on.
bool Wrote(Recorder& r, bool ok) {
  // The stream's error flag stays set, so a failure while writing out earlier buffered rows is
  // caught here even if the latest call succeeded.
  if (ok && std::ferror(r.file) == 0) return true;
  if (r.failed) return false;
  // Taken before the calls below can change it. Callers clear errno before writing, so 0 means the
  // library gave no reason.
  const int err = errno;
  r.failed = true;
  r.failed_at = Now();
  r.why = err != 0 ? std::strerror(err) : "write error";
  orvo::notice::Textf("[quillrun] padlog: writing %s failed at boundary %" PRIu64
                      " (%s): the log is incomplete from there\n",
                      orvo::text::EscapeControls(r.path).c_str(), r.failed_at, r.why.c_str());
  return false;
}

bool Flush(Recorder& r) {
  errno = 0;
  return Wrote(r, std::fflush(r.file) == 0);
}

void Observe(unsigned port, unsigned slot, Pads::Sample sample) {
  Recorder& r = Rec();
  if (port != 0 || slot != 0 || !r.file || r.failed) return;
  const uint64_t c = Now();
  // A repeat writes no row but, with rows still buffered, goes on to the flush check: after a
  // flush at 60, a row written at 100 is flushed at 110 even if nothing has changed since.
  if (r.wrote && sample == r.last) {
    r.seen = c;
    if (!r.unflushed) return;
  } else {
    errno = 0;
    // The row is in the form ParseText reads, such as "120 0040 128 128 128 128  # DOWN"; the
    // names stand after '#' and are skipped on playing.
    const int n = std::fprintf(r.file, "%" PRIu64 " %04x %u %u %u %u  # %s\n", c,
                               unsigned(sample.buttons), unsigned(sample.lx), unsigned(sample.ly),
                               unsigned(sample.rx), unsigned(sample.ry),
                               ButtonNames(sample.buttons).c_str());
    if (!Wrote(r, n >= 0)) return;
    r.last = sample;
    r.wrote = true;
    r.unflushed = true;
    r.seen = c;
  }
  if (c - r.last_flush >= kFlushEvery) {
    Flush(r);
    r.unflushed = false;
    r.last_flush = c;
  }
}

// The run's languages as the table resolved them: a raw bank, else the chosen rows' labels.
void WriteLanguages(std::FILE* f) {
  const language::Table& t = language::Resolve();
  // A forced slot is written as a bank only when slot_how also marks it as raw; otherwise the
  // labels below are written.
  if (t.forced_slot >= 0 && t.slot_how.rfind("raw slot ", 0) == 0) {
    std::fprintf(f, "# language-bank=%d\n", t.forced_slot);
    return;
  }
  using orvo::text::EscapeControls;
  if (t.text_selected >= 0)
    std::fprintf(f, "# text-language=%s\n", EscapeControls(t.text[t.text_selected].label).c_str());
  if (t.speech_selected >= 0) {
    std::fprintf(f, "# speech-language=%s\n",
                 EscapeControls(t.speech[t.speech_selected].label).c_str());
  }
}

}  // namespace

bool Play(const std::string& path, std::string* error) { return Load(path, false, error); }

bool Script(const std::string& path, std::string* error) { return Load(path, true, error); }

bool Record(const std::string& path, std::string* error) {
  // The open recording must be closed before its Recorder is overwritten below, or its stream
  // would be lost. It ends even if the new path then cannot be opened.
  Finish();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  std::fputs(
      "# quillrun padlog v1 -- pad 0 per frame boundary: BOUNDARY BUTTONS(wire order, hex) LX LY "
      "RX RY  # names\n",
      f);
  WriteLanguages(f);
  std::fprintf(f, "# disc-speed=%s\n", GetSettings().disc_speed_device ? "device" : "console");
  // A target that takes no bytes (a full disc, /dev/full) is refused before the run starts.
  if (std::fflush(f) != 0 || std::ferror(f) != 0) {
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    *error = "cannot write " + path + ": " + (err != 0 ? std::strerror(err) : "write error");
    return false;
  }
  Recorder& r = Rec();
  r = Recorder();
  r.file = f;
  r.path = path;
  r.last_flush = Now();
  Services::Get().pads().SetSampleObserver(&Observe);
  orvo::notice::Textf("[quillrun] padlog: recording to %s\n",
               orvo::text::EscapeControls(path).c_str());
  return true;
}

void Finish() {
  Recorder& r = Rec();
  if (!r.file) return;
  if (!r.failed) {
    errno = 0;
    Wrote(r, std::fprintf(r.file, "# end at boundary %" PRIu64 "\n", r.seen) >= 0);
    Flush(r);
  }
  errno = 0;
  // Closing can still write buffered bytes, so its failure counts too, unless an earlier one has
  // already been noted.
  if (std::fclose(r.file) != 0 && !r.failed) {
    r.failed = true;
    r.failed_at = r.seen;
    r.why = errno != 0 ? std::strerror(errno) : "write error";
  }
  // Observe is not unhooked here; the null file makes it return at once, and makes a second Finish
  // do nothing.
  r.file = nullptr;
  if (r.failed) {
    orvo::notice::Textf("[quillrun] padlog: %s is incomplete: a write failed at boundary %" PRIu64
                        " (%s)\n",
                        orvo::text::EscapeControls(r.path).c_str(), r.failed_at, r.why.c_str());
  }
}

void Note(const std::string& text) {
  Recorder& r = Rec();
  if (!r.file || r.failed) return;
  errno = 0;
  const int n = std::fprintf(r.file, "# %s\n", orvo::text::EscapeControls(text).c_str());
  if (!Wrote(r, n >= 0)) return;
  Flush(r);
  r.unflushed = false;
  r.last_flush = r.seen;
}

bool Recording() { return Rec().file != nullptr; }

void ResetForTest() {
  Recorder& r = Rec();
  if (r.file) std::fclose(r.file);
  r = Recorder();
  Playing() = Timeline();
}

}  // namespace qr::padlog
