/*
 * Keeps the game's emulated time in step with the host at one point per game frame. Boundary()
 * closes the running tick's timing, parks for pending field ticks in play mode or goes straight on
 * otherwise, then fires ticks through the sync, which calls back into FieldTick() to advance the
 * tick source and the domain. Hooks and the savestate checkpoint follow, once the boundary count
 * is final. Serialize() and Parse() share one byte layout, and Restore() changes state only after
 * Parse() has accepted the whole payload. Start() fixes the origin that Ticks() subtracts.
 */
#include "hle/clock/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <utility>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "engine/platform/platform.h"
#include "hle/app/services.h"
#include "hle/clock/clock_impl.h"
#include "hle/clock/tick_lock.h"
#include "hle/diag/prof.h"
#include "hle/gfx/present_phases.h"
#include "hle/load/load_accounting.h"
#include "hle/savestate/savestate.h"

namespace qr {
namespace {

constexpr uint32_t kTag = orvo::savestate::MakeTag("QRCK");

uint64_t NowNs() { return orvo::host::MonotonicNowNs(); }

// The game's work of a tick split at its frame start (the game's drawing begins there): the
// update before it, the drawing after it, less the render step. Nothing where the tick started no
// frame (a tick that presents nothing, or the frame started before the release).
std::string GameSplit(uint64_t release_ns, uint64_t frame_start_ns, double game_ms) {
  if (frame_start_ns < release_ns) return "";
  // Capped at game_ms so that draw cannot go negative: a frame start 3 ms after the release gives
  // update 3, draw 2 for 5 ms of game work, but update 2, draw 0 for 2 ms.
  const double update = std::min(double(frame_start_ns - release_ns) / 1e6, game_ms);
  char text[64];
  std::snprintf(text, sizeof text, ": update %.2f, draw %.2f", update, game_ms - update);
  return text;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year from 0: 1 March gives (153 * 0 + 2) / 5 + 1 - 1 = 0, and 1 January
  // gives 1532 / 5 = 306.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself era is 4 and doe
  // 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The host's local date and time now, counted as seconds since 1970 as if it were UTC.
uint64_t LocalWallClockSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return Clock::kDeterministicEpoch;
  const int64_t days = DaysFromCivil(int64_t(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday);
  const int64_t s = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // A host date before 1970 would wrap to a huge unsigned value, so it becomes 0.
  return s > 0 ? uint64_t(s) : 0;
}

void Put8(std::vector<uint8_t>& p, uint8_t v) { p.push_back(v); }
void Put32(std::vector<uint8_t>& p, uint32_t v) { orvo::savestate::PutU32(p, v); }
void Put64(std::vector<uint8_t>& p, uint64_t v) { orvo::savestate::PutU64(p, v); }

// A QRCK payload, read and checked whole before anything is applied.
struct Parsed {
  uint32_t version = 0;
  uint64_t boundary_count = 0;
  uint64_t fields = 0;
  bool started = false;
  uint64_t start_t0 = 0;
  uint64_t rtc_epoch = 0;
  uint64_t source_count = 0;
  orvo::EmuDomain::Snapshot domain;
  uint32_t play = 0;
  uint32_t rate = 0;
  bool has_anchor = false;
  orvo::DerivedClocks::Anchor anchor;
};

using orvo::Fail;
constexpr const char* kWho = "qr::Clock";  // the first word of its failure lines

// Reads the fixed offsets that Serialize() writes. Bytes past the expected size are ignored, and
// out is written only when every check has passed; it may be null when just the verdict is wanted.
bool Parse(const orvo::savestate::Blob& blob, bool current_play, Parsed* out, std::string* error) {
  const std::vector<uint8_t>& b = blob.payload;
  if (b.size() < 4) return Fail(error, kWho, "payload version");
  Parsed p;
  p.version = orvo::bytes::Load32(b.data());
  if (p.version != 1 && p.version != 2) return Fail(error, kWho, "payload version");
  // Version 1 ends at byte 129, before the derived-clock anchor; version 2 adds six 64-bit values,
  // 129 + 48 = 177. Both sizes are checked before any fixed offset is read.
  if (b.size() < Clock::kPayloadSizeV1) return Fail(error, kWho, "payload truncated");
  if (p.version == 2 && b.size() < Clock::kPayloadSize)
    return Fail(error, kWho, "payload truncated");
  const uint8_t* d = b.data();
  p.boundary_count = orvo::bytes::Load64(d + 4);
  p.fields = orvo::bytes::Load64(d + 12);
  p.started = d[20] != 0;
  p.start_t0 = orvo::bytes::Load64(d + 21);
  p.rtc_epoch = orvo::bytes::Load64(d + 29);
  p.source_count = orvo::bytes::Load64(d + 37);
  orvo::EmuDomain::Snapshot& s = p.domain;
  s.tick = orvo::bytes::Load64(d + 45);
  s.anchor_tick = orvo::bytes::Load64(d + 53);
  s.anchor_source = orvo::bytes::Load64(d + 61);
  s.arrival = orvo::bytes::Load64(d + 69);
  s.boundaries = orvo::bytes::Load64(d + 77);
  s.carry = int64_t(orvo::bytes::Load64(d + 85));
  s.regime = int32_t(orvo::bytes::Load32(d + 93));
  s.regime_pin = int32_t(orvo::bytes::Load32(d + 97));
  s.anchored = d[101] != 0;
  s.suppressed = d[102] != 0;
  s.paced = current_play;  // byte 103 is written but the running mode decides
  s.detector.regime = int32_t(orvo::bytes::Load32(d + 104));
  s.detector.counted = orvo::bytes::Load32(d + 108);
  s.detector.over = orvo::bytes::Load32(d + 112);
  s.detector.under = orvo::bytes::Load32(d + 116);
  s.detector.warming_up = d[120] != 0;
  p.play = orvo::bytes::Load32(d + 121);
  p.rate = orvo::bytes::Load32(d + 125);
  if (!orvo::EmuDomain::Validate(s, p.source_count))
    return Fail(error, kWho, "EmuDomain snapshot rejected");
  if (p.version == 2) {
    // A version 1 payload leaves this false, which makes Restore() rebuild the anchor from the
    // domain tick.
    p.has_anchor = true;
    p.anchor.tick = orvo::bytes::Load64(d + 129);
    p.anchor.bus = orvo::bytes::Load64(d + 137);
    p.anchor.bus16 = orvo::bytes::Load64(d + 145);
    p.anchor.t0 = orvo::bytes::Load64(d + 153);
    p.anchor.lines = orvo::bytes::Load64(d + 161);
    p.anchor.core = orvo::bytes::Load64(d + 169);
  }
  if (out) *out = p;
  return true;
}

// Profiler sections of the boundary hooks, one per hook id, registered on first use.
uint16_t HookSection(int32_t id, const std::string& name) {
  static std::vector<std::pair<int32_t, uint16_t>> table;
  // A deque does not move its elements on push_back, so the c_str() handed to prof::Register keeps
  // pointing at the same characters. A vector would move short strings when it grows.
  static std::deque<std::string> names;  // registered names must live for the whole run
  for (const auto& [hook, section] : table) {
    if (hook == id) return section;
  }
  names.push_back("hook " + name);
  const uint16_t section = prof::Register(names.back().c_str());
  table.emplace_back(id, section);
  return section;
}

}  // namespace

// ---- Impl ----

uint64_t Clock::Impl::FieldTick(orvo::TickSync::Cause cause) {
  // The source counts first, and the domain is then told the new count. Ticks taken from the
  // pending count arrive as kDeferred and go a different way into the domain than those fired
  // inline.
  const uint64_t n = source.Tick();
  if (cause == orvo::TickSync::kDeferred) {
    domain.OnDeferredTick(n);
  } else {
    domain.OnRawTick(n);
  }
  fields += 1;
  return n;
}

// Can be called repeatedly: the pacer object is built once and its thread started only if it is
// not running. Start(), Boundary() and Restore() all rely on that.
void Clock::Impl::StartPacer() {
  if (!pacer) {
    // This callback runs on the pacer's own thread, at the top of its loop, so the priority and
    // the profiler name apply to that thread and not to the caller.
    pacer = std::make_unique<orvo::FieldPacer>(sync, protocol, rate, [] {
      if (!orvo::env::IsSet("QR_NO_QOS")) {
        orvo::platform::host::PinCurrentThreadInteractive("qr-pacer", orvo::platform::ThreadRole::kTiming);
      }
      prof::NoteThread("qr-pacer");
    });
  }
  if (!pacer->started()) pacer->Start();
}

// ---- Clock ----

Clock::Clock(const Settings& settings)
    : impl_(std::make_unique<Impl>(!settings.deterministic, settings.hz)) {
  Impl& m = *impl_;
  m.derived.SetFieldHz(m.rate);
  m.source.SetPaced(m.play);
  m.source.SetMode(orvo::TickSource::kField, 1);
  // Without the variable slow_tick_ms stays at -1, which turns slow-tick lines off; a value of 0
  // makes any tick of measurable length count as slow.
  if (orvo::env::Text("QR_TICK_LOG_MS")) m.slow_tick_ms = orvo::env::Number("QR_TICK_LOG_MS", 0);
  m.domain.SetRegimePin(1);
  m.domain.SetPaced(m.play);
  m.derived.SetRtcFrozen(true);
  // Deterministic mode keeps the fixed epoch, so the emulated date does not depend on when the run
  // takes place.
  if (m.play) m.rtc_epoch = LocalWallClockSeconds();
  m.sync.SetTickFunction([this](orvo::TickSync::Cause cause) { return impl_->FieldTick(cause); });
  m.domain.ReAnchor(0);
  // The save and load callbacks look the clock up through Services when they run and do not
  // capture this object.
  savestate::Register(
      kTag, "qr::Clock", false,
      [](std::vector<uint8_t>& payload) { Services::Get().clock().Serialize(payload); },
      [](const orvo::savestate::Blob& blob, std::string& error) {
        return Services::Get().clock().Restore(blob, &error);
      },
      [](const orvo::savestate::Blob& blob, std::string& error) { return Clock::Validate(blob, &error); });
}

Clock::~Clock() {
  // The pacer's thread uses the sync and the protocol inside impl_, so it is joined before they
  // go. The hooks are then destroyed while impl_ still exists.
  if (impl_->pacer) impl_->pacer->Stop();
  hooks_.clear();
  passes_.clear();
  impl_.reset();
}

bool Clock::play() const { return impl_->play; }
uint32_t Clock::rate() const { return impl_->rate; }
uint64_t Clock::rtc_epoch() const { return impl_->rtc_epoch; }

void Clock::Start() {
  // A second call must not move start_t0_, or the game's clock would jump back. A restored state
  // that was already started also makes a later call do nothing.
  if (started_) return;
  started_ = true;
  start_t0_ = T0Counts();
  impl_->start_ns = NowNs();
  impl_->boundary_since_start = false;
  if (impl_->play) impl_->StartPacer();
}

// Measures the span from the last release to now. It runs before Boundary() raises the count, so
// the tick being closed is boundary_count_ + 1.
void Clock::TimeTick(double* tick_ms) {
  Impl& m = *impl_;
  // No release time is valid before the first boundary or just after a restore; -1 then marks the
  // tick as unmeasured.
  if (!m.timing_armed) {
    load::EndTick(boundary_count_ + 1, 0, nullptr);
    *tick_ms = -1;
    return;
  }
  const double e = double(NowNs() - m.release_ns) / 1e6;
  *tick_ms = e;
  m.ticks_timed += 1;
  m.total_tick_ms += e;
  const uint64_t cpu = orvo::host::ThreadCpuTimeNs();
  // A zero reading or one that runs backwards adds nothing, which keeps the unsigned subtraction
  // from wrapping.
  if (cpu != 0 && m.cpu_at_release_ns != 0 && cpu >= m.cpu_at_release_ns) {
    m.cpu_total_ms += double(cpu - m.cpu_at_release_ns) / 1e6;
  }
  m.longest_tick_ms = std::max(m.longest_tick_ms, e);
  // The budget is one field whatever the picture's plan: 16.67 ms at 60 Hz, 20 ms at 50 Hz.
  if (e > 1000.0 / double(m.rate)) m.ticks_over_field += 1;
  const bool slow = m.slow_tick_ms >= 0 && e > m.slow_tick_ms;
  const bool line = slow && load::TickLineWanted(e, m.slow_tick_ms);
  std::string detail;
  load::EndTick(boundary_count_ + 1, e, line ? &detail : nullptr);
  // Slow ticks that get no line of their own are still passed on, with their top profiler section.
  if (slow && !line) load::NoteTickNotLogged(boundary_count_ + 1, e, prof::TickTopSection(boundary_count_ + 1));
  if (!line) return;
  double draw = 0, present = 0, pump = 0;
  qr_graphics_last_present_phases_ms(&draw, &present, &pump);
  // The game's share is what remains after the graphics phases, held at 0 in case their sum
  // exceeds the tick.
  const double game = std::max(e - draw - present - pump, 0.0);
  const std::string sections = prof::TickSections(boundary_count_ + 1, 4);
  orvo::notice::Printf(
      "[quillrun] tick: boundary %llu took %.1f ms (draw submit %.1f, present %.1f, pump %.1f, game %.1f%s)%s%s%s\n",
      (unsigned long long)(boundary_count_ + 1), e, draw, present, pump, game,
      GameSplit(m.release_ns, qr_graphics_last_frame_start_ns(), game).c_str(), detail.c_str(),
      sections.empty() ? "" : " prof: ", sections.c_str());
}

void Clock::Boundary() {
  Impl& m = *impl_;
  // 1. The in-frame charge ends; the picture's plan is taken.
  charge_ = 0;
  // The plan is the number of fields this picture should last; 0 and 1 both lead to the
  // single-field park below.
  const uint32_t plan = tick_lock::TakePlan();
  if (m.play && plan != 0) tick_lock::DiagGameDelay(boundary_count_);
  // 2. Tick timing.
  double tick_ms = -1;
  TimeTick(&tick_ms);
  // 3. The pacer runs from the first play-mode boundary at the latest.
  if (m.play && (!m.pacer || !m.pacer->started())) m.StartPacer();
  // 4. Arrival.
  m.domain.SetSuppressed(m.source.Suppressed());
  // The arrival is noted with the source count as it stood before this boundary's ticks, so this
  // must stay ahead of the firing below.
  m.domain.NoteArrival(m.source.count());
  // 5. Field ticks.
  uint32_t fields = 1;
  if (m.play) {
    {
      static const uint16_t park_section = prof::Register("park (the pacer's edge)");
      prof::SectionScope section(park_section);
      if (plan < 2) {
        m.protocol.ParkForPacerTick();
      } else {
        m.protocol.ParkForPacerTicks(plan);
      }
    }
    // Every pending tick is fired, so a late game catches up at once: with 3 pending, fields is 3.
    // With none, after a park that timed out, one is fired inline so that time still moves on.
    const uint32_t n = m.sync.FirePending();
    if (n == 0) m.sync.FireInline(orvo::TickSync::kBoundary);
    fields = n > 1 ? n : 1;
  } else {
    m.sync.FireInline(orvo::TickSync::kBoundary);
    // Ticks noted as pending elsewhere are drained here too, so they are not carried into the next
    // boundary.
    m.sync.FirePending();
  }
  // 6.-7. The domain's boundary step; the boundary is complete.
  m.domain.OnBoundary(m.source.count());
  boundary_count_ += 1;
  const uint64_t b = boundary_count_;
  // 8. Play-mode notes.
  if (m.play) {
    tick_lock::NoteBoundary(b, plan, fields, tick_ms);
    tick_lock::NoteGameTime(b, T0Counts());
    m.last_boundary_ns = NowNs();
    m.boundary_since_start = true;
    // Tells the pacer whether its coming edges should follow the display or its own timer.
    if (m.pacer) m.pacer->SetWantDisplayEdge(tick_lock::WantDisplayEdge());
  }
  // 9. Hooks.
  RunHooks(b);
  // 10. Release.
  m.release_ns = NowNs();
  // The release time is taken after the hooks, so their cost is not charged to the next tick,
  // which is numbered b + 1.
  prof::TickBegin(b + 1);
  m.cpu_at_release_ns = orvo::host::ThreadCpuTimeNs();
  m.timing_armed = true;
  // 11. The savestate checkpoint, between two boundaries after every hook of this one.
  savestate::Checkpoint(b);
}

void Clock::RunHooks(uint64_t boundary) {
  passes_.push_back(hooks_);  // a deque: a nested pass leaves this one's elements in place
  const std::vector<Entry>& copy = passes_.back();
  const bool profiled = prof::Active();
  for (const Entry& e : copy) {
    // Calling an empty std::function would throw, so entries without one are passed over.
    if (!e.fn) continue;
    if (profiled) {
      prof::SectionScope section(HookSection(e.id, e.name));
      e.fn(boundary);
    } else {
      e.fn(boundary);
    }
  }
  passes_.pop_back();
}

int32_t Clock::AddBoundaryHook(std::string name, HookFn fn) {
  const int32_t id = next_hook_id_++;
  hooks_.push_back(Entry{id, std::move(name), std::move(fn)});
  return id;
}

// An unknown id is ignored. A hook removed in the middle of a pass can still run in that pass,
// because the pass holds its own copy, so whatever it points to must live until the pass ends.
void Clock::RemoveBoundaryHook(int32_t id) {
  auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Entry& e) { return e.id == id; });
  if (it != hooks_.end()) hooks_.erase(it);
}

void Clock::ChargeInFrame(uint64_t n) {
  // The first test keeps charge_ + n from overflowing. A charge of 11000 plus 1000 stops at 11520,
  // which is 20 ms at 576,000 counts a second.
  charge_ = n >= kMaxInFrameCharge ? kMaxInFrameCharge : std::min(charge_ + n, kMaxInFrameCharge);
}

uint64_t Clock::T0Counts() const { return impl_->derived.T0Counts(); }
uint64_t Clock::Ticks() const { return T0Counts() - start_t0_ + charge_; }
uint64_t Clock::DomainTick() const { return impl_->domain.tick(); }
uint64_t Clock::Fields() const { return impl_->fields; }
uint64_t Clock::TicksPerField() const { return impl_->derived.t0_per_field(); }

double Clock::MsSinceRelease() const {
  if (!impl_->timing_armed) return 0;
  return double(NowNs() - impl_->release_ns) / 1e6;
}

bool Clock::LatestFieldEdge(int64_t* edge_ns, uint64_t* field) const {
  const Impl& m = *impl_;
  // Needs a running play mode and at least one fired field. The field number is mapped to a pacer
  // tick through field_offset: with an offset of 990, field 1005 is pacer tick 15, or 14 if the
  // pacer has counted only 14.
  if (!m.play || !m.pacer || m.fields == 0) return false;
  // A field the game fired without a pacer tick (a park that timed out fires one inline) has no
  // edge of its own: past the pacer's newest tick the edge would be one still to come, so the
  // newest produced edge stands for it.
  const int64_t tick = std::min(int64_t(m.fields) - m.field_offset, int64_t(m.pacer->ticks()));
  if (tick < 1) return false;
  if (!m.pacer->EdgeOfTickNs(uint64_t(tick), edge_ns)) return false;
  if (field) *field = m.fields;
  return true;
}

orvo::CivilTime Clock::LocalTime() const {
  const Impl& m = *impl_;
  // Whole seconds only: at 60 Hz, ticks 60 to 119 all add one second to the epoch.
  return orvo::DerivedClocks::EpochToCivil(m.rtc_epoch + m.domain.tick() / m.rate);
}

Clock::Census Clock::GetCensus() const {
  const Impl& m = *impl_;
  const auto& p = m.protocol.counters();
  Census c;
  c.boundaries = boundary_count_;
  c.fields = m.fields;
  c.parks = p.parks;
  c.late = p.late;
  c.park_timeouts = p.timeouts;
  c.park_us = p.park_us;
  c.play = m.play;
  c.rate = m.rate;
  c.ticks_timed = m.ticks_timed;
  c.ticks_over_field = m.ticks_over_field;
  c.longest_tick_ms = m.longest_tick_ms;
  c.total_tick_ms = m.total_tick_ms;
  c.catch_up_boundaries = p.catch_up_boundaries;
  c.fields_dropped = p.fields_dropped;
  c.game_cpu_ms = m.cpu_total_ms;
  c.t0_since_start = started_ ? T0Counts() - start_t0_ : 0;
  // Without a boundary since Start(), last_boundary_ns could be older than start_ns and the
  // unsigned difference would wrap.
  if (m.play && started_ && m.boundary_since_start) {
    c.seconds_to_last_boundary = double(m.last_boundary_ns - m.start_ns) / 1e9;
  }
  c.t0_per_field = TicksPerField();
  return c;
}

// Appends 177 bytes in the exact order Parse() reads by offset; a field added, removed or resized
// here shifts all later offsets and needs a new payload version.
void Clock::Serialize(std::vector<uint8_t>& p) const {
  const Impl& m = *impl_;
  const orvo::EmuDomain::Snapshot s = m.domain.Capture();
  p.reserve(p.size() + kPayloadSize);
  Put32(p, kPayloadVersion);
  Put64(p, boundary_count_);
  Put64(p, m.fields);
  Put8(p, started_ ? 1 : 0);
  Put64(p, start_t0_);
  Put64(p, m.rtc_epoch);
  Put64(p, m.source.count());
  Put64(p, s.tick);
  Put64(p, s.anchor_tick);
  Put64(p, s.anchor_source);
  Put64(p, s.arrival);
  Put64(p, s.boundaries);
  Put64(p, uint64_t(s.carry));
  Put32(p, uint32_t(s.regime));
  Put32(p, uint32_t(s.regime_pin));
  Put8(p, s.anchored ? 1 : 0);
  Put8(p, s.suppressed ? 1 : 0);
  Put8(p, s.paced ? 1 : 0);
  Put32(p, uint32_t(s.detector.regime));
  Put32(p, s.detector.counted);
  Put32(p, s.detector.over);
  Put32(p, s.detector.under);
  Put8(p, s.detector.warming_up ? 1 : 0);
  Put32(p, m.play ? 1 : 0);
  Put32(p, m.rate);
  // Taken at the captured domain tick, so the anchor and the domain snapshot describe the same
  // moment.
  const orvo::DerivedClocks::Anchor a = m.derived.AnchorAt(s.tick);
  Put64(p, a.tick);
  Put64(p, a.bus);
  Put64(p, a.bus16);
  Put64(p, a.t0);
  Put64(p, a.lines);
  Put64(p, a.core);
}

bool Clock::Validate(const orvo::savestate::Blob& blob, std::string* error) {
  // There is no clock to ask for its mode in a static call, so the paced flag is filled in as
  // false.
  return Parse(blob, false, nullptr, error);
}

bool Clock::Restore(const orvo::savestate::Blob& blob, std::string* error) {
  Impl& m = *impl_;
  Parsed p;
  if (!Parse(blob, m.play, &p, error)) return false;
  // Everything is checked: apply.
  boundary_count_ = p.boundary_count;
  m.fields = p.fields;
  start_t0_ = p.start_t0;
  m.rtc_epoch = p.rtc_epoch;
  started_ = p.started;
  charge_ = 0;
  m.source.SetCount(p.source_count);
  // The old release time belongs to the time before the load; left armed, it would count the load
  // itself as a slow tick.
  m.timing_armed = false;
  m.domain.Restore(p.domain, p.source_count);
  if (p.has_anchor) {
    m.derived.SetAnchor(p.anchor);
  } else {
    const uint64_t t = m.domain.tick();
    // Version 1 has no anchor, so each clock is taken as its per-tick amount times the tick. For
    // T0 that is 576,000 / 60 = 9600, so tick 60 gives one second.
    m.derived.SetAnchor(orvo::DerivedClocks::Anchor{t, t * 2457600, t * 153600, t * 9600, t * 262, t * 4915200});
  }
  const bool saved_play = p.play != 0;
  // A different mode or rate is reported, not refused; the clock keeps the mode and rate it was
  // built with.
  if (saved_play != m.play || p.rate != m.rate) {
    orvo::notice::User(
        "clock",
        "state saved under %s %u Hz, loading under %s %u Hz (the game's clock continues from the "
        "state's T0 %llu at %llu counts a field)",
        saved_play ? "play" : "deterministic", p.rate, m.play ? "play" : "deterministic", m.rate,
        (unsigned long long)T0Counts(), (unsigned long long)TicksPerField());
  }
  if (started_ && m.play) m.StartPacer();
  // The restored field count and this pacer's tick count have nothing in common, so their
  // difference is kept: 1000 restored fields with 10 pacer ticks give 990. The pacer is started
  // first so that ticks() can be read.
  m.field_offset = m.pacer ? int64_t(m.fields) - int64_t(m.pacer->ticks()) : 0;
  return true;
}

// ---- The game's time imports ----

void orve_time_initialise() { Services::Get().clock().Start(); }
uint64_t orve_time_ticks() { return Services::Get().clock().Ticks(); }

}  // namespace qr
