/*
 * Plays movies for player records known by their guest address. Open finds the file, picks a
 * decoder and primes two pictures. Step then moves decoded pictures into a queue of at most two,
 * WaitFrame runs field boundaries towards the next due field and calls the game's present
 * callback, QueuePicture uploads the queue's head to a texture, and Draw records a quad with it.
 * Sound goes another way: Open and Step pump the decoder to keep PCM ahead, and Pop hands it out
 * for the movie opened last.
 */
#include "hle/movie/movie_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/disc/disc.h"
#include "hle/gfx/movie_graphics.h"
#include "hle/module/guest_memory.h"
#include "hle/module/indirect.h"
#include "hle/movie/due_field.h"
#include "hle/movie/movie_thread.h"
#include "hle/movie/sync_decoder.h"

namespace qr::movie {
namespace {

// Limits one WaitFrame to nine boundaries, so a very low frame rate cannot keep it looping for
// long; the present then comes before its due field.
constexpr int kMaxExtraBoundaries = 8;
constexpr int32_t kSyncQueuedPictures = 3;

bool Trace() { return orvo::env::NotEmptyNorZero("QR_MOVIE_TRACE"); }

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Time(double start, uint32_t* count, double* total, double* longest) {
  const double elapsed = NowMs() - start;
  ++*count;
  *total += elapsed;
  *longest = std::max(*longest, elapsed);
}

}  // namespace

// A texture is a plain handle that has to be destroyed through the graphics device, so it is
// deleted here before the map goes.
MoviePlayer::~MoviePlayer() {
  for (auto& [id, p] : players_) {
    p.decoder.reset();
    DeleteTexture(p);
  }
}

MoviePlayer::Player* MoviePlayer::FindQuiet(uint32_t id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second;
}

// Counts a miss for the report. FindQuiet serves lookups where a missing slot is expected or is
// counted by the caller.
MoviePlayer::Player* MoviePlayer::Find(uint32_t id) {
  Player* p = FindQuiet(id);
  if (p == nullptr) ++counters_.unknown;
  return p;
}

const MoviePlayer::Player* MoviePlayer::slot(uint32_t id) const {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second;
}

// Without a graphics device the handle is only forgotten. Clearing texture_filled keeps Draw from
// using a new texture before its first upload.
void MoviePlayer::DeleteTexture(Player& p) {
  if (p.texture != 0) {
    if (orve_draw* device = qr_graphics_device()) {
      struct Job {
        orve_draw* device;
        uint32_t texture;
      } job{device, p.texture};
      qr_graphics_on_render(
          [](void* d) {
            auto* j = static_cast<Job*>(d);
            gfx::MovieTextureDestroy(j->device, j->texture);
          },
          &job);
    }
  }
  p.texture = 0;
  p.texture_filled = false;
}

void MoviePlayer::DropMovie(Player& p) {
  p.decoder.reset();
  DeleteTexture(p);
}

void MoviePlayer::Construct(uint32_t id) {
  // The sum is made in 64 bits: an id near the top of the 32-bit range would otherwise wrap to a
  // small number and pass the check. A record that does not fit in guest memory is left unwritten,
  // but its slot is still made.
  const uint64_t size = GuestMemorySize();
  if (GuestMemory() != nullptr && uint64_t(id) + kRecordBytes <= size) {
    std::memset(GuestMemory() + id, 0, kRecordBytes);
  }
  if (Player* old = FindQuiet(id)) {
    // The sound pointer is dropped first, so that it does not go on pointing at the rebuilt slot.
    if (sound_player_ == old) sound_player_ = nullptr;
    DropMovie(*old);
  }
  players_[id] = Player{};
  players_[id].constructed = true;
  ++counters_.constructs;
}

// Open keeps the callback, and clears presenting only when it must first close a running movie.
// Called after Open, this drops the picture Open had queued, while the pending one stays.
void MoviePlayer::BeginPresenting(uint32_t id, uint32_t callback) {
  Player* p = Find(id);
  if (p == nullptr) return;
  p->presenting = true;
  p->present_callback = callback;
  p->queue.clear();
}

// Returns 1 when the slot is open and 0 when the file cannot be played. A skipped movie counts as
// open but has no decoder, so Step answers 0 from the first call, as it does at a movie's end.
uint32_t MoviePlayer::Open(uint32_t id, const char* name, uint32_t track, int32_t width,
                           uint32_t buffer) {
  Player* p = Find(id);
  if (p == nullptr) return 0;
  if (p->open) Close(id);
  p->name = name != nullptr ? name : "";
  p->sound_track = track;
  p->width = width;
  p->buffer = buffer;
  p->frames = 0;
  p->fps = 0.0;
  p->fields = p->presents = 0;
  p->volume = 0.0f;
  p->draws = p->uploads = p->pcm_popped = 0;
  p->decodes_timed = p->uploads_timed = 0;
  p->decode_ms = p->decode_max_ms = p->upload_ms = p->upload_max_ms = 0;
  p->sound_started = false;
  p->pending.reset();
  p->queue.clear();
  p->texture_filled = false;
  ++counters_.opens;
  if (skip_movies_) {
    p->open = true;
    p->input_done = true;
    p->decoder.reset();
    orvo::notice::Printf("[quillrun] movie: %s skipped (skip movies)\n", p->name.c_str());
    return 1;
  }
  Disc& disc = Services::Get().disc();
  (void)disc.Initialise();
  orvo::app::IsoFs::Entry entry;
  // The order of the tests matters: the volume is searched only on an open disc, and the entry is
  // read only once Find has succeeded.
  if (!disc.IsOpen() || p->name.empty() || !disc.volume().Find(p->name, &entry) ||
      entry.directory || entry.size == 0) {
    ++counters_.failed;
    orvo::notice::Printf("[quillrun] movie: %s not on the disc: not played\n", p->name.c_str());
    return 0;
  }
  // A disc sector holds 2048 bytes, so sector 100 starts at byte 204800.
  p->file_offset = uint64_t(entry.sector) * 2048;
  p->file_size = entry.size;
  p->read_cursor = 0;
  p->input_done = false;
  // The movie thread takes the movie when asked for and free; else it decodes on this thread.
  if (MovieThreadWanted() &&
      MovieThread::Get().Begin(&disc.volume(), p->file_offset, p->file_size, int32_t(track))) {
    p->decoder = std::make_unique<ThreadDecoder>();
  } else {
    const orve_movie_config config{int32_t(track), kSyncQueuedPictures, 0};
    p->decoder = std::make_unique<SyncDecoder>(orve_movie_create(&config), disc.volume(),
                                               p->file_offset, p->file_size);
  }
  p->open = true;
  // The movie opened last owns the sound; an earlier one that is still open is no longer heard.
  sound_player_ = p;
  EnsureMixerSource();
  // Primes two pictures, the first in the queue and the second in pending, which Step needs in
  // order to advance. Neither raises frames: only Step does.
  if (DecodeNext(*p)) {
    p->queue.push_back(std::move(p->pending));
    ++counters_.pictures_queued;
    DecodeNext(*p);
  }
  FeedSound(*p);
  // DecodeNext sets the rate when it takes a picture; this covers a movie that gave none so far.
  if (p->fps <= 0.0) p->fps = p->decoder->Fps();
  const Picture* head = p->queue.empty() ? nullptr : p->queue.front().get();
  const char* sound = p->decoder->HasAudio()       ? "PCM 48 kHz"
                      : p->decoder->AudioDisabled() ? "unsupported format"
                                                    : "none yet";
  orvo::notice::Printf(
      "[quillrun] movie: %s opened: %u bytes, %dx%d @ %.3f fps, sound track %u (%s), %u PCM "
      "frames buffered%s\n",
      p->name.c_str(), p->file_size, head ? head->width : 0, head ? head->height : 0, p->fps, track,
      sound, p->decoder->PcmQueued(), p->decoder->Threaded() ? ", decoded on the movie thread" : "");
  return 1;
}

// Registers this object once. Reset leaves the flag set, since the same object stays the source.
void MoviePlayer::EnsureMixerSource() {
  if (mixer_source_registered_) return;
  mixer_source_registered_ = true;
  audio::Service().SetMovieSource(this);
}

// Mirrors the decoder's cursor and end flag into the slot after each step, so the slot's copies
// are no older than the last pump.
void MoviePlayer::PumpOnce(Player& p, bool* more) {
  uint32_t bytes = 0;
  *more = p.decoder->Pump(&bytes);
  p.read_cursor = p.decoder->ReadCursor();
  p.input_done = p.decoder->InputDone();
  counters_.bytes += bytes;
}

// Pumps until a picture is ready or the input ends, then moves one picture into pending. What
// pending held is dropped first, so a caller must have moved it out. After the input's end,
// pictures the decoder already holds can still be taken.
bool MoviePlayer::DecodeNext(Player& p) {
  p.pending.reset();
  if (!p.decoder) return false;
  const bool trace = Trace();
  const double start = trace ? NowMs() : 0.0;
  bool taken = false;
  bool more = true;
  while (p.decoder->PicturesReady() == 0 && more && !p.decoder->Ended() && !p.input_done) {
    PumpOnce(p, &more);
  }
  if (p.decoder->PicturesReady() != 0) {
    auto picture = std::make_unique<Picture>();
    if (p.decoder->TakePicture(picture.get())) {
      p.pending = std::move(picture);
      ++counters_.pictures_decoded;
      if (p.fps <= 0.0) p.fps = p.decoder->Fps();
      taken = true;
    }
  }
  if (trace) Time(start, &p.decodes_timed, &p.decode_ms, &p.decode_max_ms);
  return taken;
}

// Stops at kSoundAhead queued frames or after kSoundPumps steps, so one call does a limited amount
// of work. Pictures decoded on the way stay in the decoder until DecodeNext takes them.
void MoviePlayer::FeedSound(Player& p) {
  if (!p.decoder || p.decoder->PcmQueued() >= kSoundAhead) return;
  for (int i = 0; i < kSoundPumps; ++i) {
    if (p.decoder->AudioDisabled() || !p.decoder || p.input_done) return;
    bool more = false;
    PumpOnce(p, &more);
    if (!more || p.decoder->PcmQueued() >= kSoundAhead) return;
  }
}

// Has to follow Open, which resets both fields; on a closed slot it does nothing. The volume is
// held to 0 to 1, so 1.5 becomes 1.
void MoviePlayer::StartSound(uint32_t id, float volume) {
  Player* p = Find(id);
  if (p == nullptr || !p->open) return;
  p->volume = volume < 0.0f ? 0.0f : std::min(volume, 1.0f);
  p->sound_started = true;
}

uint32_t MoviePlayer::Step(uint32_t id) {
  Player* p = Find(id);
  if (p == nullptr || !p->open) return 0;
  if (skip_movies_ || !p->decoder) {
    ++counters_.skipped;
    return 0;
  }
  // The decoder may have ended while its last picture still waits in pending, so the movie goes on
  // until that one is queued too.
  if (p->decoder->Ended() && !p->pending) return 0;
  // With two pictures queued nothing moves; pending keeps its picture until QueuePicture makes
  // room.
  if (p->pending && p->queue.size() < 2) {
    p->queue.push_back(std::move(p->pending));
    ++counters_.pictures_queued;
    DecodeNext(*p);
    ++p->frames;
  }
  FeedSound(*p);
  return 1;
}

void MoviePlayer::RunBoundary(uint32_t id) {
  Services::Get().clock().Boundary();
  if (Player* p = FindQuiet(id)) {
    ++p->fields;
  } else {
    ++counters_.unknown;
  }
  ++counters_.fields;
}

void MoviePlayer::WaitFrame(uint32_t id) {
  Player* p = Find(id);
  if (p == nullptr || !p->open || skip_movies_ || !p->decoder) return;
  // Any setting other than 50 counts as 60.
  const uint32_t hz = GetSettings().hz == 50 ? 50 : 60;
  const uint64_t due = DueField(p->presents, p->fps, hz);
  // A boundary runs every hook and may load a state: the slot is looked up again after each.
  RunBoundary(id);
  // Stops one field short, because the present below counts as a field itself. At 24 fps and 60 Hz
  // picture 6 is due at field 15: from field 12, two boundaries give 13 and 14, and the present
  // makes 15.
  for (int extra = 0; extra < kMaxExtraBoundaries; ++extra) {
    p = FindQuiet(id);
    if (p == nullptr || p->fields + 1 >= due) break;
    RunBoundary(id);
  }
  p = FindQuiet(id);
  if (p == nullptr || !p->open || !p->presenting || p->present_callback == 0) return;
  if (Trace()) {
    orvo::notice::Printf("[movie] present %llu at field %llu (due %llu), queue %lu\n",
                         (unsigned long long)p->presents, (unsigned long long)p->fields,
                         (unsigned long long)due, (unsigned long)p->queue.size());
  }
  // Everything is counted before the callback, which runs game code that may remove the slot; p is
  // not used after it.
  ++counters_.presents;
  ++p->presents;
  ++p->fields;
  ++counters_.fields;
  qr_call_void_callback(p->present_callback);
  if (Player* again = FindQuiet(id)) again->quad_recorded = false;
}

// A picture without bytes leaves the last texture on show. The texture is reused while the size
// stays the same and rebuilt when it changes.
void MoviePlayer::ShowPicture(Player& p, const Picture& picture) {
  orve_draw* device = qr_graphics_device();
  if (picture.rgba.empty() || device == nullptr || picture.width < 1 || picture.height < 1) return;
  struct Job {
    orve_draw* device;
    Player* slot;
    const Picture* picture;
    bool uploaded;
  } job{device, &p, &picture, false};
  // The job lives on this stack frame and its uploaded flag is read right after, so the callback
  // must have finished when qr_graphics_on_render returns.
  qr_graphics_on_render(
      [](void* d) {
        auto* j = static_cast<Job*>(d);
        Player& s = *j->slot;
        const Picture& pic = *j->picture;
        if (s.texture != 0 && (s.texture_width != pic.width || s.texture_height != pic.height)) {
          gfx::MovieTextureDestroy(j->device, s.texture);
          s.texture = 0;
        }
        if (s.texture == 0) {
          s.texture = gfx::MovieTextureCreate(j->device, pic.width, pic.height);
          s.texture_width = pic.width;
          s.texture_height = pic.height;
          if (s.texture == 0) return;
        }
        j->uploaded =
            gfx::MovieTextureUpload(j->device, s.texture, pic.width, pic.height, pic.rgba.data());
      },
      &job);
  if (job.uploaded) {
    p.texture_filled = true;
    ++p.uploads;
    ++counters_.pictures_uploaded;
  }
}

void MoviePlayer::QueuePicture(uint32_t id) {
  Player* p = Find(id);
  if (p == nullptr || !p->open || p->queue.empty()) return;
  const bool trace = Trace();
  const double start = trace ? NowMs() : 0.0;
  // The picture leaves the queue whether or not its upload succeeds, so Step can go on filling it
  // without a graphics device.
  std::unique_ptr<Picture> picture = std::move(p->queue.front());
  p->queue.pop_front();
  ShowPicture(*p, *picture);
  if (trace) Time(start, &p->uploads_timed, &p->upload_ms, &p->upload_max_ms);
}

void MoviePlayer::Draw(uint32_t id, uint32_t area, int32_t width, int32_t height,
                       uint32_t offset) {
  Player* p = Find(id);
  if (p == nullptr || !p->open) return;
  ++p->draws;
  // The area record is left, top, width and height, four 32-bit integers. The -1 values show in
  // the trace when the record cannot be read.
  int32_t a[4] = {-1, -1, -1, -1};
  const uint8_t* record = GuestRange(area, 16);
  if (GuestMemory() != nullptr && record != nullptr) {
    for (int i = 0; i < 4; ++i) a[i] = int32_t(orvo::bytes::Load32(record + 4 * i));
  }
  if (Trace() && p->draws <= 3) {
    orvo::notice::Printf("[movie] draw %u: area {%d %d %d %d} %dx%d skipped %u, frames %u texture %u%s\n",
                         p->draws, a[0], a[1], a[2], a[3], width, height, offset, p->frames,
                         p->texture, p->texture_filled ? " filled" : "");
  }
  // Step must have queued two pictures after the one from Open before anything is drawn. An area
  // or height below 1 is refused, which also rules out a division by zero below.
  if (skip_movies_ || !p->decoder || p->frames < 2 || p->texture == 0 || !p->texture_filled ||
      record == nullptr || a[2] < 1 || height < 1 || a[3] < 1) {
    return;
  }
  Quad q;
  q.left = float(a[0]);
  q.top = float(a[1]);
  // Added as unsigned, because signed overflow is undefined; a sum that is too large wraps
  // instead.
  q.right = float(int32_t(uint32_t(a[0]) + uint32_t(a[2])));
  q.bottom = float(int32_t(uint32_t(a[1]) + uint32_t(a[3])));
  // The offset cuts the same number of rows from the top and the bottom: height 480 and offset 16
  // give 16/480 = 0.033 to 464/480 = 0.967.
  q.v_top = float(offset) / float(height);
  q.v_bottom = float(int32_t(uint32_t(height) - offset)) / float(height);
  qr_graphics_record_movie_quad(p->texture, q.left, q.top, q.right, q.bottom, 0.0f, q.v_top, 1.0f,
                                q.v_bottom);
  p->quad_recorded = true;
  p->quad = q;
  ++counters_.draws;
}

// The times are gathered only while tracing is on; a mean with no samples prints as 0.
void MoviePlayer::PrintClosing(const Player& p) const {
  const bool threaded = p.decoder && p.decoder->Threaded();
  const MovieThread::Waits waits = threaded ? MovieThread::Get().TakeWaits() : MovieThread::Waits{};
  orvo::notice::Printf(
      "[movie] %s closed: %u decodes (mean %.2f ms, max %.2f ms: disc read + demux + decode + "
      "RGBA%s), %u uploads (mean %.2f ms, max %.2f ms), %llu presents in %llu fields; waits for "
      "the movie thread %llu (%.1f ms, max %.1f)\n",
      p.name.c_str(), p.decodes_timed, p.decodes_timed ? p.decode_ms / p.decodes_timed : 0.0,
      p.decode_max_ms, threaded ? " -- on the movie thread: the game thread's wait" : "",
      p.uploads_timed, p.uploads_timed ? p.upload_ms / p.uploads_timed : 0.0, p.upload_max_ms,
      (unsigned long long)p.presents, (unsigned long long)p.fields,
      (unsigned long long)waits.count, waits.total_ms, waits.longest_ms);
}

// The slot stays in the map, so it can be opened again without a new Construct. Closing one that
// is not open still clears it but is not counted.
void MoviePlayer::Close(uint32_t id) {
  Player* p = Find(id);
  if (p == nullptr) return;
  if (p->open) {
    // Has to come before DropMovie, since the report asks the decoder whether it was threaded.
    if (Trace() && (p->decodes_timed != 0 || p->uploads_timed != 0)) PrintClosing(*p);
    ++counters_.closes;
  }
  p->presenting = p->open = p->sound_started = false;
  p->pending.reset();
  p->queue.clear();
  p->quad_recorded = false;
  DropMovie(*p);
  if (sound_player_ == p) sound_player_ = nullptr;
}

orvo::sound::PcmSource::StereoGain MoviePlayer::Gains() const {
  if (sound_player_ == nullptr || !sound_player_->open || !sound_player_->sound_started) return {};
  return {sound_player_->volume, sound_player_->volume};
}

bool MoviePlayer::SoundPlaying() const {
  return sound_player_ != nullptr && sound_player_->open && sound_player_->sound_started &&
         sound_player_->decoder != nullptr;
}

// Returns the frames really written and leaves the rest of the buffer alone. A shortfall counts as
// silence only until the decoder has ended: 300 frames for a request of 512 add 212.
int MoviePlayer::Pop(int16_t* out, int frames) {
  Player* p = sound_player_;
  if (p == nullptr || !p->open || !p->sound_started || frames <= 0 || !p->decoder) return 0;
  const uint32_t n = p->decoder->PcmRead(out, uint32_t(frames));
  p->pcm_popped += n;
  counters_.pcm_frames += n;
  if (n < uint32_t(frames) && !p->decoder->Ended()) counters_.silence += uint32_t(frames) - n;
  return int(n);
}

// Decoders and textures go before the map is cleared, while their handles are still known. The
// sound pointer refers to a slot in that map and must be cleared with it.
void MoviePlayer::Reset() {
  for (auto& [id, p] : players_) DropMovie(p);
  players_.clear();
  sound_player_ = nullptr;
  counters_ = ReportCounters{};
}

bool SoundPlaying() { return Service().SoundPlaying(); }

ReportCounters Counters() {
  ReportCounters c = Service().counters();
  // The flag is kept outside the counters, so Reset does not touch it and it is added to the copy
  // here.
  c.skip_movies = Service().skip_movies();
  return c;
}

}  // namespace qr::movie
