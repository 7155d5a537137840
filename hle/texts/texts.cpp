/*
 * Gathers text lines from registered providers and writes them as fixed-size records into guest
 * memory. orve_gfx2_platform_texts calls Collect, which refreshes the measured rates first and
 * then runs the providers in order of registration, so the counter line shows rates that are
 * already up to date. Entries, rates and the optional sampler sit in one shared State that has no
 * lock, so calls must not overlap. The built-in counter and help lines take part only after
 * InstallFpsCounter.
 */
#include "hle/texts/texts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/display/display.h"
#include "hle/gfx/present_phases.h"
#include "hle/module/guest_memory.h"

namespace qr::texts {
namespace {

constexpr uint64_t kSampleNs = 500000000;  // rates are measured over at least half a second
constexpr double kMaxRate = 999.0;
constexpr size_t kTextBytes = 64;  // the record's text field: at most 63 bytes and a NUL
constexpr uint8_t kGrey[4] = {192, 192, 192, 128};

struct Entry {
  int32_t id = 0;
  std::string name;
  Provider provider;
};

struct State {
  std::vector<Entry> entries;
  int32_t next_id = 1;
  bool sampled = false;
  Sample last;
  double fps = 0, hz = 0;
  int32_t last_count = 0;
  bool installed = false;
  std::function<Sample()> sampler;
};

// Never destroyed: owners unregister from their own destructors, which may run at exit after
// this file's statics would have gone (the speedrun mod's state, held by the mod registry).
State& Current() {
  static State& state = *new State;
  return state;
}

// An installed sampler replaces all three readings together, so neither the steady clock nor the
// service locator is touched then.
Sample Now() {
  const State& s = Current();
  if (s.sampler) return s.sampler();
  Sample now;
  now.ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
  now.presents = qr_graphics_presents();
  now.boundaries = Services::Get().clock().boundary_count();
  return now;
}

// The first call only stores a baseline and leaves both rates at 0. Later calls keep the old rates
// until half a second has passed: 30 presents over 0.5 s then give 60.0 fps, and the new sample
// becomes the next baseline.
void SampleRates() {
  State& s = Current();
  const Sample now = Now();
  if (!s.sampled) {
    s.sampled = true;
    s.last = now;
    return;
  }
  if (now.ns < s.last.ns + kSampleNs) return;
  const double seconds = double(now.ns - s.last.ns) / 1e9;
  s.fps = double(now.presents - s.last.presents) / seconds;
  s.hz = double(now.boundaries - s.last.boundaries) / seconds;
  s.last = now;
}

Line Grey(float x, float y, uint32_t flags) {
  Line line;
  line.x = x;
  line.y = y;
  line.scale = 0.5f;
  std::memcpy(line.colour, kGrey, 4);
  line.flags = flags;
  return line;
}

void FpsLine(std::vector<Line>* lines) {
  if (!display::FpsCounter()) return;
  double fps = 0, hz = 0;
  CurrentRates(&fps, &hz);
  char text[kTextBytes];
  // With the cap the longest usual text is "999.0 fps~999.0 hz", 18 characters, well inside the
  // buffer.
  std::snprintf(text, sizeof text, "%.1f fps~%.1f hz", std::min(fps, kMaxRate),
                std::min(hz, kMaxRate));
  // At the right edge below the HUD's top band (its counters and their faces end at 0.19 of the
  // screen's height), so that the counter covers none of the game's own HUD.
  Line line = Grey(0.97f, 0.21f, 0x41);
  line.text = text;
  lines->push_back(std::move(line));
}

// Shown only while the graphics page is open with vsync in effect and a rate of 2 to 4. It sits at
// 0.9 of the height and the game rate help at 0.94, so both can appear at once.
void FrameRateHelpLine(std::vector<Line>* lines) {
  const int32_t rate = display::FrameRate();
  if (!display::GraphicsPageOpen() || rate < 2 || rate > 4 || !display::EffectiveVSync()) return;
  Line line = Grey(0.5f, 0.9f, 0x21);
  line.text = display::FrameRateHelp();
  lines->push_back(std::move(line));
}

void GameRateHelpLine(std::vector<Line>* lines) {
  if (!display::GraphicsPageOpen() || !display::GameRatePending()) return;
  Line line = Grey(0.5f, 0.94f, 0x21);
  line.text = display::GameRateHelp();
  lines->push_back(std::move(line));
}

}  // namespace

// Ids count up from 1, which leaves 0 free to report an empty provider.
int32_t Register(const std::string& name, Provider provider) {
  if (!provider) return 0;
  State& s = Current();
  const int32_t id = s.next_id++;
  s.entries.push_back({id, name, std::move(provider)});
  return id;
}

void Unregister(int32_t id) {
  std::vector<Entry>& e = Current().entries;
  // An unknown id, including the 0 of a refused registration, matches nothing and leaves the list
  // as it is.
  e.erase(std::remove_if(e.begin(), e.end(), [id](const Entry& x) { return x.id == id; }), e.end());
}

void Collect(std::vector<Line>* lines) {
  SampleRates();
  // A provider may register or remove entries while it runs: each is called through a copy.
  const std::vector<Entry>& entries = Current().entries;
  // The index and size are read afresh on each pass, since a registration may move the vector's
  // storage and would invalidate iterators. An entry added by a provider is therefore called in
  // this same pass.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Provider provider = entries[i].provider;
    provider(lines);
  }
  Current().last_count = int32_t(lines->size());
}

int32_t LastCount() { return Current().last_count; }

void CurrentRates(double* fps, double* hz) {
  if (fps) *fps = Current().fps;
  if (hz) *hz = Current().hz;
}

void InstallFpsCounter() {
  State& s = Current();
  // A second call would otherwise add the three providers again and double their lines.
  if (s.installed) return;
  s.installed = true;
  Register("fps_counter", FpsLine);
  Register("frame_rate_help", FrameRateHelpLine);
  Register("game_rate_help", GameRateHelpLine);
}

namespace testing {
// Clears the installed flag along with the entries, so InstallFpsCounter can register again, with
// ids restarting at 1.
void ResetTexts() { Current() = State(); }
void SetSampler(std::function<Sample()> sampler) { Current().sampler = std::move(sampler); }
}  // namespace testing

}  // namespace qr::texts

namespace qr {
namespace {

void WriteRecord(uint8_t* r, const texts::Line& line) {
  // Zeroing the record first also ends the text, as at most 63 bytes are copied into its field.
  std::memset(r, 0, kPlatformTextBytes);
  std::memcpy(r, &line.x, 4);
  std::memcpy(r + 4, &line.y, 4);
  std::memcpy(r + 8, &line.scale, 4);
  std::memcpy(r + 12, line.colour, 4);
  std::memcpy(r + 16, &line.flags, 4);
  std::memcpy(r + 20, line.text.data(), std::min<size_t>(line.text.size(), 63));
}

}  // namespace

uint32_t orve_gfx2_platform_texts(uint32_t address, uint32_t max) {
  // The signed view also refuses counts of 0x80000000 and above.
  if (int32_t(max) <= 0) return 0;
  static std::vector<texts::Line> lines;
  lines.clear();
  // Runs before the guest memory check, so the rates and LastCount advance even when nothing can
  // be written. LastCount holds the number collected, which may exceed the number returned.
  texts::Collect(&lines);
  if (lines.empty() || GuestMemory() == nullptr) return 0;
  // When max is smaller than the list, the lines collected last are dropped.
  const uint32_t n = uint32_t(std::min<size_t>(lines.size(), max));
  // The product is taken in 64 bits so that a large n cannot wrap to a small range that would pass
  // the check.
  uint8_t* out = GuestRange(address, uint64_t{kPlatformTextBytes} * n);
  if (out == nullptr) return 0;
  for (uint32_t i = 0; i < n; ++i) WriteRecord(out + kPlatformTextBytes * i, lines[i]);
  if (orvo::env::IsSet("QR_GFX_DIAG_TEXT")) {
    std::string written;
    for (uint32_t i = 0; i < n; ++i) written += (i ? " | '" : "'") + lines[i].text + "'";
    orvo::notice::Printf("[qr.gfx.diag] present %llu platform texts %u: %s\n",
                         static_cast<unsigned long long>(qr_graphics_presents()), n,
                         written.c_str());
  }
  return n;
}

}  // namespace qr
