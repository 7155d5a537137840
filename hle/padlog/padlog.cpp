#include "hle/padlog/padlog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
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
constexpr uint8_t kCentre = 0x80;

struct Recorder {
  std::FILE* file = nullptr;
  bool wrote = false;
  Pads::Sample last;
  bool unflushed = false;
  uint64_t last_flush = 0;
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
  Pads::Sample neutral;
  if (port != 0 || slot != 0) return neutral;
  neutral.connected = 1;
  const Timeline& t = Playing();
  const uint64_t b = Now();
  Pads::Sample base = neutral;
  bool held = false;
  uint16_t hold_buttons = 0;
  Pads::Sample hold_sticks = neutral;
  for (const Entry& e : t.entries) {
    if (e.from > b) break;
    if (e.to == kForever) {
      base = e.sample;
    } else if (e.to >= b) {
      held = true;
      hold_buttons |= e.sample.buttons;
      hold_sticks = e.sample;
    }
  }
  if (!held) return base;
  Pads::Sample out = base;
  out.connected = 1;
  out.buttons = base.buttons | hold_buttons;
  const bool centred = hold_sticks.lx == kCentre && hold_sticks.ly == kCentre &&
                       hold_sticks.rx == kCentre && hold_sticks.ry == kCentre;
  if (!centred) {
    out.lx = hold_sticks.lx;
    out.ly = hold_sticks.ly;
    out.rx = hold_sticks.rx;
    out.ry = hold_sticks.ry;
  }
  return out;
}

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
  language::Reset();
  orvo::notice::Textf("[quillrun] padlog: recorded against %s -- %s\n", what.c_str(),
               language::Describe().c_str());
}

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

void Install(Timeline t) {
  Playing() = std::move(t);
  ApplyLanguages(Playing());
  ApplyDiscSpeed(Playing());
  Services::Get().pads().SetOverrideSampler(&PlaySample);
}

bool Load(const std::string& path, bool script, std::string* error) {
  std::string text;
  if (!orvo::file::ReadWhole(path, kMaxFile, &text)) {
    *error = "cannot open " + path;
    return false;
  }
  Timeline t;
  if (!ParseText(text, path, script, &t, error)) return false;
  const size_t entries = t.entries.size();
  Install(std::move(t));
  orvo::notice::Textf("[quillrun] padlog: %s %s (%zu entries)\n", script ? "script" : "playing",
               orvo::text::EscapeControls(path).c_str(), entries);
  return true;
}

void Observe(unsigned port, unsigned slot, Pads::Sample sample) {
  Recorder& r = Rec();
  if (port != 0 || slot != 0 || !r.file) return;
  const uint64_t c = Now();
  if (r.wrote && sample == r.last) {
    r.seen = c;
    if (!r.unflushed) return;
  } else {
    std::fprintf(r.file, "%" PRIu64 " %04x %u %u %u %u  # %s\n", c, unsigned(sample.buttons),
                 unsigned(sample.lx), unsigned(sample.ly), unsigned(sample.rx), unsigned(sample.ry),
                 ButtonNames(sample.buttons).c_str());
    r.last = sample;
    r.wrote = true;
    r.unflushed = true;
    r.seen = c;
  }
  if (c - r.last_flush >= kFlushEvery) {
    std::fflush(r.file);
    r.unflushed = false;
    r.last_flush = c;
  }
}

// The run's languages as the table resolved them: a raw bank, else the chosen rows' labels.
void WriteLanguages(std::FILE* f) {
  const language::Table& t = language::Resolve();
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
  Finish();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  std::fputs(
      "# quillrun padlog v1 -- pad 0 per frame boundary: BOUNDARY BUTTONS(wire order, hex) LX LY "
      "RX RY  # names\n",
      f);
  WriteLanguages(f);
  std::fprintf(f, "# disc-speed=%s\n", GetSettings().disc_speed_device ? "device" : "console");
  std::fflush(f);
  Recorder& r = Rec();
  r = Recorder();
  r.file = f;
  r.last_flush = Now();
  Services::Get().pads().SetSampleObserver(&Observe);
  orvo::notice::Textf("[quillrun] padlog: recording to %s\n",
               orvo::text::EscapeControls(path).c_str());
  return true;
}

void Finish() {
  Recorder& r = Rec();
  if (!r.file) return;
  std::fprintf(r.file, "# end at boundary %" PRIu64 "\n", r.seen);
  std::fclose(r.file);
  r.file = nullptr;
}

void Note(const std::string& text) {
  Recorder& r = Rec();
  if (!r.file) return;
  std::fprintf(r.file, "# %s\n", orvo::text::EscapeControls(text).c_str());
  std::fflush(r.file);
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
