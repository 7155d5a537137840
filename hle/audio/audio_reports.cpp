// The audio service's reports: the counters, the exit lines, the producers line and the per-tick
// mix census.
#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cstdio>

#include "engine/base/notice.h"
#include "hle/audio/audio_service.h"
#include "hle/movie/movie_audio.h"
#include "hle/stream/stream_service.h"

namespace qr::audio {
namespace {

using ull = unsigned long long;

// One exit line: formatted into 512 bytes and written in one piece (a longer line is cut).
void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative count is a formatting error. Without this return the cast to size_t would turn it
  // into a huge length, and the buffer's undefined contents would be written.
  if (n < 0) return;
  // vsnprintf returns the length the full text needed, not what it stored: for 700 characters the
  // minimum picks 511, leaving out the terminator. A line cut this way also loses its closing
  // newline.
  orvo::notice::Write(std::string_view(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1)));
}

// The subtraction is done on unsigned values, so now must not be below then, or it wraps to a huge
// number. ticks must not be zero; LogMixCensus returns early for that case. Example: 1300 now,
// 1000 then and 60 ticks give 5.0.
double PerTick(uint64_t now, uint64_t then, uint64_t ticks) {
  return double(now - then) / double(ticks);
}

}  // namespace

// Copies the counters under the game lock and fills in the ring's figures after letting it go, so
// those can be slightly newer than the rest. Whatever counts_ held in its ring field is replaced.
AudioCounts AudioService::Count() {
  AudioCounts counts;
  {
    auto lock = GameLock();
    counts = counts_;
  }
  counts.ring = ReadRing();
  return counts;
}

// Each counter comes from its own call, so with the ring in use the six values need not belong to
// one instant.
RingCounts AudioService::ReadRing() const {
  RingCounts r;
  r.pushed = ring_->pushed();
  r.pulled = ring_->pulled();
  r.dropped = ring_->dropped();
  r.underruns = ring_->underruns();
  r.overruns = ring_->overruns();
  r.padded = ring_->padded();
  return r;
}

// Reads the producers' counters one load at a time without taking GameLock here, so neighbouring
// figures may differ by a refill that finished in between. Times are stored as whole micro- or
// nanoseconds and become milliseconds or seconds on the way out.
ProducerStats AudioService::Producers() const {
  ProducerStats p;
  p.device_ticks = device_ticks_.load();
  p.boundary_ticks = boundary_ticks_.load();
  p.refill_waits = refill_waits_.load();
  p.refill_skips = refill_skips_.load();
  p.relatches = ring_->relatches();
  p.trimmed = ring_->trimmed();
  p.pulled = ring_->pulled();
  p.refills = refills_.load();
  p.refills_over_4ms = refills_over_4ms_.load();
  const GameWaits waits = GameLockWaits();
  p.game_waits = waits.count;
  p.refill_max_ms = refill_max_us_.load() / 1000.0;
  // The guard keeps a run without refills from dividing by zero. Otherwise the total is averaged:
  // 6,000,000 ns over 4 refills gives 1.5 ms.
  p.refill_mean_ms = p.refills == 0 ? 0.0 : double(refill_ns_.load()) / 1e6 / double(p.refills);
  // With no device open, seconds_open keeps its initial value. device_open_ns_ has to be a
  // steady_clock stamp too, or the difference below would mean nothing.
  if (device_open_) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    p.seconds_open = double(now - device_open_ns_) / 1e9;
  }
  p.game_wait_ms = double(waits.total_ns) / 1e6;
  p.game_wait_max_ms = double(waits.longest_ns) / 1e6;
  return p;
}

// Leaves out counts_, and so gets by without the game lock that Count() takes.
AudioHealth AudioService::Health() const {
  AudioHealth h;
  h.ring = ReadRing();
  h.device = device_open_;
  return h;
}

void AudioService::WriteReport() {
  const AudioCounts c = Count();
  Line("[quillrun] audio: device=%d hz=%u ticks=%llu frames=%llu pushed=%llu pulled=%llu "
       "dropped=%llu underruns=%llu overruns=%llu padded=%llu\n",
       device_open_ ? 1 : 0, boundary_hz_, ull(c.mix_ticks), ull(c.frames_mixed), ull(c.ring.pushed),
       ull(c.ring.pulled), ull(c.ring.dropped), ull(c.ring.underruns), ull(c.ring.overruns),
       ull(c.ring.padded));
  const ProducerStats p = Producers();
  // The closing rate divides the frames pulled by the seconds open: 480000 frames in 10 s print
  // 48000 a second. The test for a positive time avoids a division by zero when no device was
  // open. The producer word comes from real_time_, not from comparing the two tick counters.
  Line("[quillrun] audio: producer=%s device_ticks=%llu boundary_ticks=%llu refills=%llu "
       "refill_mean_ms=%.3f refill_max_ms=%.2f refills_over_4ms=%llu refill_waits=%llu "
       "refill_skips=%llu game_waits=%llu game_wait_ms=%.2f game_wait_max_ms=%.2f relatches=%llu "
       "trimmed=%llu; device pulled %llu frames in %.2f s (%.0f a second)\n",
       real_time_ ? "device" : "boundary", ull(p.device_ticks), ull(p.boundary_ticks),
       ull(p.refills), p.refill_mean_ms, p.refill_max_ms, ull(p.refills_over_4ms),
       ull(p.refill_waits), ull(p.refill_skips), ull(p.game_waits), p.game_wait_ms,
       p.game_wait_max_ms, ull(p.relatches), ull(p.trimmed), ull(p.pulled), p.seconds_open,
       p.seconds_open > 0 ? double(p.pulled) / p.seconds_open : 0.0);
  Line("[quillrun] audio: banks stored=%llu refused=%llu bytes=%llu; plays=%llu refused=%llu; "
       "music plays=%llu starts=%llu stops=%llu reads=%llu bytes=%llu errors=%llu "
       "prepare_max_ms=%.1f; reverb calls=%llu\n",
       ull(c.banks_stored), ull(c.banks_refused), ull(c.bank_bytes), ull(c.plays_accepted),
       ull(c.plays_refused), ull(c.music_plays), ull(c.music_starts), ull(c.music_stops),
       ull(c.music_reads), ull(c.music_read_bytes), ull(c.music_errors), c.prepare_max_ms,
       ull(c.reverb_calls));
  stream::StreamService::Saved s;
  // If no stream service was made, the record keeps its defaults and the line is still printed.
  if (stream::ServiceMade()) s = stream::Service().saved();
  Line("[quillrun] stream: opens=%llu missing=%llu closes=%llu reads=%llu bank_reads=%llu "
       "delivered=%llu bytes=%llu short=%llu polls=%llu waits=%llu updates=%llu attaches=%llu "
       "detaches=%llu refused=%llu bad_channel=%llu bad_file=%llu\n",
       ull(s.opens), ull(s.missing), ull(s.closes), ull(s.reads), ull(s.bank_reads),
       ull(s.delivered), ull(s.bytes), ull(s.short_reads), ull(s.polls), ull(s.waits),
       ull(s.updates), ull(s.attaches), ull(s.detaches), ull(s.refused), ull(s.bad_channel),
       ull(s.bad_file));
  const movie::ReportCounters m = movie::Counters();
  Line("[quillrun] movie: constructs=%llu opens=%llu failed=%llu skipped=%llu closes=%llu "
       "unknown=%llu; pictures decoded=%llu queued=%llu uploaded=%llu presents=%llu draws=%llu "
       "fields=%llu bytes=%llu; pcm frames=%llu silence=%llu%s\n",
       ull(m.constructs), ull(m.opens), ull(m.failed), ull(m.skipped), ull(m.closes),
       ull(m.unknown), ull(m.pictures_decoded), ull(m.pictures_queued), ull(m.pictures_uploaded),
       ull(m.presents), ull(m.draws), ull(m.fields), ull(m.bytes), ull(m.pcm_frames),
       ull(m.silence), m.skip_movies ? " (skip movies)" : "");
}

// Dividing the frames pulled by kOutputRate gives seconds of audio, to be read against the seconds
// open: a growing gap between them means the device draws faster or slower than the nominal rate.
// Figures taken straight from the ring are read after Producers() and can be a little newer than
// the pulled count beside them.
void AudioService::LogProducers(uint64_t boundary) {
  const ProducerStats p = Producers();
  Line("[quillrun] audio @ boundary %llu: %.3f s open, pulled %llu (%.3f s of audio), pushed "
       "%llu, padded %llu, relatches %llu, trimmed %llu, ring %d; device ticks %llu, boundary "
       "ticks %llu; refills %llu mean %.3f ms max %.2f ms over 4 ms %llu, waits %llu skips %llu; "
       "game waits %llu %.2f ms max %.2f ms\n",
       ull(boundary), p.seconds_open, ull(p.pulled), double(p.pulled) / kOutputRate,
       ull(ring_->pushed()), ull(ring_->padded()), ull(p.relatches), ull(p.trimmed),
       ring_->Available(), ull(p.device_ticks), ull(p.boundary_ticks), ull(p.refills),
       p.refill_mean_ms, p.refill_max_ms, ull(p.refills_over_4ms), ull(p.refill_waits),
       ull(p.refill_skips), ull(p.game_waits), p.game_wait_ms, p.game_wait_max_ms);
}

// Reports averages over the ticks since the previous report by subtracting census_mark_ from the
// running totals. Reading the totals, formatting them and moving the mark happen under one hold of
// the game lock.
void AudioService::LogMixCensus(uint64_t boundary) {
  char ops[512];
  char line[1024];
  {
    auto lock = GameLock();
    const MixTiming& t = timing_;
    const MixTiming& o = census_mark_.timing;
    const title::SampleVoice::Census& v = title::SampleVoice::MixCensus();
    const title::SampleVoice::Census& w = census_mark_.voices;
    const uint64_t mixer_owned = mixer_.counters().owned_channel_frames;
    const uint64_t n = t.mixes - o.mixes;
    const uint64_t longest = t.longest_ns;
    // A maximum cannot be subtracted like a total, so it restarts for each interval. The value
    // must be copied first, because t refers to timing_ itself and would show the zero.
    timing_.longest_ns = 0;
    // No mix since the mark means nothing to average: the mark stays, nothing is printed, and
    // PerTick is spared a zero divisor.
    if (n == 0) return;
    const bool legacy = title::SampleVoice::LegacyMix();
    if (legacy) {
      std::snprintf(ops, sizeof ops, "%s",
                    "ops: the frame loop of the earlier builds (QR_AUDIO_MIX=legacy; its per-frame "
                    "ops not counted)");
    } else {
      // Ramp tests of the block loop are not counted directly but taken as two for each ramp
      // frame, so 30 ramp frames a tick print as 60.
      std::snprintf(ops, sizeof ops,
                    "ops a tick -- the block loop: Envelope() calls 0, powf %.1f, float divisions "
                    "%.1f, integer divisions 0, ramp tests %.0f; the frame loop of the earlier "
                    "builds for the same frames: Envelope() calls %.0f, powf %.0f, float divisions "
                    "%.0f, integer divisions %.0f (one a decoded sample), ramp tests %.0f",
                    PerTick(v.block_pow_calls, w.block_pow_calls, n),
                    PerTick(v.block_divisions, w.block_divisions, n),
                    2 * PerTick(v.ramp_frames, w.ramp_frames, n),
                    PerTick(v.frame_envelope_calls, w.frame_envelope_calls, n),
                    PerTick(v.frame_pow_calls, w.frame_pow_calls, n),
                    PerTick(v.frame_divisions, w.frame_divisions, n),
                    PerTick(v.frame_int_divisions, w.frame_int_divisions, n),
                    PerTick(v.frame_ramp_tests, w.frame_ramp_tests, n));
    }
    // Sustain has no counter of its own; it is what remains of the voice frames after the other
    // three phases: 1000 - 100 - 200 - 50 leaves 650. A new phase counter would have to be
    // subtracted in both lines.
    const uint64_t sustain_now = v.voice_frames - v.attack_frames - v.decay_frames - v.release_frames;
    const uint64_t sustain_then = w.voice_frames - w.attack_frames - w.decay_frames - w.release_frames;
    // The thread named is the one that did more of the interval's mixes, with a tie going to the
    // device: 30 device mixes of 60 give 60 < 60, which is false, hence "device". Text beyond 1023
    // characters is cut.
    std::snprintf(
        line, sizeof line,
        "[qr.audio] mix per tick @ boundary %llu (%llu ticks: device %llu, boundary %llu): voices "
        "owned %.1f, playing %.1f, held %.1f; voice-frames %.0f (attack %.0f, decay %.0f, sustain "
        "%.0f, release %.0f; volume ramps %.0f; held %.0f), ADPCM blocks %.1f, voice runs %.1f, "
        "stops %.2f, the mixer's channel-frames %.0f; %s; the mix %.3f ms a tick (max %.3f) on the "
        "%s thread; the voices: %s\n",
        ull(boundary), ull(n), ull(t.device_mixes - o.device_mixes),
        ull(t.boundary_mixes - o.boundary_mixes), PerTick(t.owned, o.owned, n),
        PerTick(t.playing, o.playing, n), PerTick(t.held, o.held, n),
        PerTick(v.voice_frames, w.voice_frames, n), PerTick(v.attack_frames, w.attack_frames, n),
        PerTick(v.decay_frames, w.decay_frames, n), PerTick(sustain_now, sustain_then, n),
        PerTick(v.release_frames, w.release_frames, n), PerTick(v.ramp_frames, w.ramp_frames, n),
        PerTick(v.held_frames, w.held_frames, n), PerTick(v.adpcm_blocks, w.adpcm_blocks, n),
        PerTick(v.runs, w.runs, n), PerTick(v.stops, w.stops, n),
        PerTick(mixer_owned, census_mark_.mixer_owned, n), ops,
        double(t.total_ns - o.total_ns) / 1e6 / double(n), double(longest) / 1e6,
        2 * (t.device_mixes - o.device_mixes) < n ? "game" : "device",
        legacy ? "the frame loop (QR_AUDIO_MIX=legacy)" : "the block loop");
    // The mark moves before the lock is released; a mix slipping in between would otherwise be
    // missing from both this report and the next.
    census_mark_.timing = timing_;
    census_mark_.voices = v;
    census_mark_.mixer_owned = mixer_owned;
  }
  // Written after the lock is gone, so slow output does not hold up a thread waiting for it.
  orvo::notice::Write(line);
}

uint64_t MusicNotReady() { return Service().music_not_ready(); }

}  // namespace qr::audio
