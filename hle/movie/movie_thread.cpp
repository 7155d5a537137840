/*
 * Decodes a movie on a background thread and hands the results to the game thread slice by slice.
 * Begin stores the movie's place and wakes Run, whose PlayMovie reads, feeds and drains with the
 * lock released, then publishes pictures, PCM and a record together under it. ThreadDecoder takes
 * one record per Pump and answers from that copy, so pictures and sound of later slices stay
 * hidden even when they are already in the shared queues. Ending a movie is a handshake: the
 * ThreadDecoder destructor sets stop_, PlayMovie destroys the decoder, and Run clears busy_ and
 * signals idle_.
 */
#include "hle/movie/movie_thread.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/disc/io.h"

namespace qr::movie {
namespace {

constexpr int32_t kNoPictureLimit = 1 << 20;  // the thread drains every slice: never hold back
constexpr int kProfilerSlot = 7;
// The longest the game waits for one slice; a decoder stuck past it ends the movie, never the game.
constexpr std::chrono::seconds kSliceWaitLimit{5};

// The profiler's sections of the movie's work, registered once.
struct Sections {
  uint16_t read = prof::Register("movie: disc read");
  uint16_t decode = prof::Register("movie: demux + decode (FFmpeg)");
  uint16_t idle = prof::Register("movie thread idle");
  uint16_t ahead = prof::Register("movie thread ahead (waits for the game's takes)");
  uint16_t drain = prof::Register("movie: pictures + PCM out of the decoder");
  uint16_t wait = prof::Register("movie: waiting for the decoder thread");
};
// Both threads come through here; the function-local static makes the first caller register the
// sections and the other wait for it.
const Sections& Section() {
  static const Sections sections;
  return sections;
}

// Offset and length stay on the job so that Slice::Read can tell whether it covers the piece
// wanted next.
io::JobPtr SubmitRead(const orvo::app::IsoFs* volume, uint64_t offset, uint32_t length) {
  io::JobPtr job(new io::Job());
  job->offset = offset;
  job->length = length;
  job->kind = "movie slice";
  job->cacheable = true;
  io::Submit(job.get(), volume);
  return job;
}

}  // namespace

// What one slice of a movie leaves to publish, and the movie's progress on the thread.
struct MovieThread::Slice {
  orve_movie* movie = nullptr;
  const orvo::app::IsoFs* volume = nullptr;
  // The movie's start on the volume; cursor counts from there, so reads go to offset + cursor.
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t cursor = 0;
  bool input_done = false;
  // Running totals over the whole movie, unlike out_pictures and out_pcm, which hold one slice.
  uint64_t pictures = 0, pcm_frames = 0;
  io::JobPtr ahead;  // the next piece's read, in flight

  SliceRecord record;
  std::vector<Picture> out_pictures;
  std::vector<int16_t> out_pcm;

  void Read();
  void Drain();
};

// Takes one piece from the disc and feeds it. With pieces of 131072 bytes, a 300000-byte movie is
// read as 131072, 131072 and 37856, and the third slice also ends the input.
void MovieThread::Slice::Read() {
  uint32_t count = 0;
  if (!input_done) {
    const uint32_t remaining = size - cursor;
    if (remaining > 0) {
      // Tells that bytes were left at the start of the slice, so it is true for the last piece
      // too.
      record.more = true;
      const uint32_t piece = std::min(remaining, kPieceBytes);
      std::vector<uint8_t> bytes;
      prof::SectionScope reading(Section().read);
      // The job must match the wanted piece exactly; otherwise the piece is read here directly.
      if (ahead && ahead->offset == offset + cursor && ahead->length == piece) {
        io::Wait(ahead.get(), "the movie thread's next slice");
        count = uint32_t(std::min<uint64_t>(ahead->done, piece));
        bytes = std::move(ahead->bytes);
        ahead.reset();
      } else {
        bytes.assign(piece, 0);
        count = uint32_t(volume->ReadBytes(offset + cursor, piece, bytes.data()));
      }
      cursor += count;
      // The next piece is read while this one is decoded.
      if (cursor < size) ahead = SubmitRead(volume, offset + cursor, std::min(size - cursor, kPieceBytes));
      if (count > 0) {
        prof::SectionScope decoding(Section().decode);
        orve_movie_feed(movie, bytes.data(), count);
      }
      // A short read counts as the end of the movie, so a piece that yields fewer bytes than asked
      // ends the input after those bytes are fed.
      if (count < piece || cursor >= size) {
        orve_movie_end_input(movie);
        input_done = true;
      }
    } else {
      // Reached for a movie of zero size: the input ends without a byte fed.
      orve_movie_end_input(movie);
      input_done = true;
    }
  }
  record.bytes = count;
}

void MovieThread::Slice::Drain() {
  prof::SectionScope draining(Section().drain);
  Picture p;
  while (TakeDecodedPicture(movie, &p)) out_pictures.push_back(std::move(p));
  // The buffer is sized for the queued frames, two samples each, then cut to what the read really
  // gave.
  const uint32_t queued = orve_movie_pcm_queued(movie);
  out_pcm.resize(size_t(queued) * 2);
  const uint32_t got = orve_movie_pcm_read(movie, out_pcm.data(), queued);
  out_pcm.resize(size_t(got) * 2);
  pictures += out_pictures.size();
  pcm_frames += got;
  // The decoder's state is copied into the record, so the game thread can answer questions about
  // it without calling into a decoder this thread is using.
  record.input_done = input_done;
  record.read_cursor = cursor;
  record.pictures = pictures;
  record.pcm_frames = pcm_frames;
  record.input_ended = orve_movie_input_ended(movie);
  record.has_audio = orve_movie_has_audio(movie);
  record.audio_disabled = orve_movie_audio_disabled(movie);
  record.fps = orve_movie_fps(movie);
}

MovieThread& MovieThread::Get() {
  static MovieThread* thread = new MovieThread();  // never destroyed: the thread is never joined
  return *thread;
}

bool MovieThread::busy() {
  std::lock_guard<std::mutex> l(lock_);
  return busy_;
}

uint64_t MovieThread::slices_done() {
  std::lock_guard<std::mutex> l(lock_);
  return slices_done_;
}

MovieThread::Waits MovieThread::TakeWaits() {
  // Copy and reset happen under one lock, so no wait is lost or reported twice.
  std::lock_guard<std::mutex> l(lock_);
  const Waits w = waits_;
  waits_ = Waits{};
  return w;
}

bool MovieThread::Begin(const orvo::app::IsoFs* volume, uint64_t offset, uint32_t size,
                        int32_t track) {
  std::unique_lock<std::mutex> l(lock_);
  if (busy_) return false;
  if (!launched_) {
    // Set before the attempt, so a failed start is not tried again: later calls find running_
    // false and return false.
    launched_ = true;
    try {
      // The new thread blocks on lock_ until Begin returns, and by then the movie's fields are
      // complete.
      std::thread([this] { Run(); }).detach();
      running_ = true;
    } catch (const std::system_error&) {
      orvo::notice::Printf(
          "[quillrun] movie: the decoder thread did not start: decoding on the game thread\n");
    }
  }
  if (!running_) return false;
  volume_ = volume;
  offset_ = offset;
  size_ = size;
  track_ = track;
  // Taken on the game thread and applied by PlayMovie, so decoding uses the same rounding and
  // exception settings as it would here.
  fegetenv(&float_env_);
  slices_.clear();
  pictures_.clear();
  pcm_.clear();
  // A new ThreadDecoder counts from zero, so the shared totals must start there as well.
  slices_done_ = slices_consumed_ = slices_requested_ = 0;
  pictures_produced_ = pictures_taken_ = 0;
  busy_ = true;
  stop_ = false;
  ++generation_;
  work_.notify_all();
  return true;
}

void MovieThread::Run() {
  prof::BindThread(kProfilerSlot);
  std::unique_lock<std::mutex> l(lock_);
  for (;;) {
    {
      prof::SectionScope idle(Section().idle);
      // stop_ is still set when PlayMovie returns. Clearing busy_ here, after the decoder is
      // destroyed, is what lets the waiting ThreadDecoder destructor go on.
      while (!busy_ || stop_) {
        if (stop_) {
          busy_ = stop_ = false;
          idle_.notify_all();
        }
        work_.wait(l);
      }
    }
    PlayMovie(l);
  }
}

// Enters and leaves with the lock held, as Run expects, and releases it around disc and decoder
// work.
void MovieThread::PlayMovie(std::unique_lock<std::mutex>& l) {
  const uint64_t generation = generation_;
  Slice s;
  s.volume = volume_;
  s.offset = offset_;
  s.size = size_;
  const int32_t track = track_;
  fesetenv(&float_env_);
  l.unlock();
  const orve_movie_config config{track, kNoPictureLimit, 0};
  s.movie = orve_movie_create(&config);
  // The first piece is requested before the loop, so the first Read finds its job in flight.
  if (s.size > 0) s.ahead = SubmitRead(s.volume, s.offset, std::min(s.size, kPieceBytes));
  l.lock();
  while (!stop_ && generation_ == generation && !s.input_done) {
    {
      prof::SectionScope ahead(Section().ahead);
      // Running ahead needs both limits to allow it: three untaken pictures, or six unconsumed
      // slices, hold the thread back. A request from Pump overrides both, since the game would
      // otherwise wait for a thread that is waiting for the game.
      work_.wait(l, [&] {
        return stop_ || slices_requested_ > slices_done_ ||
               (pictures_produced_ - pictures_taken_ <= kMaxWaiting &&
                slices_done_ - slices_consumed_ < kMaxAhead);
      });
    }
    if (stop_) break;
    l.unlock();
    s.record = SliceRecord{};
    s.out_pictures.clear();
    s.out_pcm.clear();
    s.Read();
    s.Drain();
    l.lock();
    if (stop_ || generation_ != generation) break;  // a slice finished after a stop is dropped
    // Pictures, PCM and record go in under one lock, before the count rises, so a consumer that
    // sees the slice also finds its contents.
    for (Picture& p : s.out_pictures) pictures_.push_back(std::move(p));
    pictures_produced_ += s.out_pictures.size();
    pcm_.insert(pcm_.end(), s.out_pcm.begin(), s.out_pcm.end());
    slices_.push_back(s.record);
    ++slices_done_;
    slice_.notify_all();
  }
  // A movie whose input is done is held until its player lets go of it.
  prof::SectionScope holding(Section().idle);
  // busy_ stays true during this wait, so Begin refuses a second movie until the first is
  // released.
  work_.wait(l, [&] { return stop_ || generation_ != generation; });
  l.unlock();
  s.ahead.reset();
  orve_movie_destroy(s.movie);
  l.lock();
}

// Consumes the next slice, waiting only when the thread has not published it yet. With 3 slices
// consumed and 3 done, it requests slice 4, which wakes the thread.
bool ThreadDecoder::Pump(uint32_t* bytes) {
  if (bytes != nullptr) *bytes = 0;
  // The thread publishes nothing after the slice that ends the input, so waiting for another would
  // run into the time limit.
  if (last_.input_done) return false;
  MovieThread& t = MovieThread::Get();
  std::unique_lock<std::mutex> l(t.lock_);
  const uint64_t wanted = t.slices_consumed_ + 1;
  if (t.slices_requested_ < wanted) {
    t.slices_requested_ = wanted;
    t.work_.notify_all();
  }
  if (t.slices_done_ < wanted) {
    prof::SectionScope waiting(Section().wait);
    const auto start = std::chrono::steady_clock::now();
    const bool came = t.slice_.wait_for(l, kSliceWaitLimit, [&] {
      // A stop or an idle thread also ends the wait, as no slice would come then.
      return t.slices_done_ >= wanted || !t.busy_ || t.stop_;
    });
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++t.waits_.count;
    t.waits_.total_ms += ms;
    t.waits_.longest_ms = std::max(t.waits_.longest_ms, ms);
    if (!came) {
      l.unlock();
      orvo::notice::User("movie", "the decoder gave no slice within %lld s: the movie ends",
                         static_cast<long long>(kSliceWaitLimit.count()));
      last_.input_done = true;  // what was decoded stays shown; nothing more is asked
      return false;
    }
  }
  SliceRecord r;
  if (!t.slices_.empty()) {
    r = t.slices_.front();
    t.slices_.pop_front();
    ++t.slices_consumed_;
  }
  l.unlock();
  last_ = r;
  if (bytes != nullptr) *bytes = r.bytes;
  return r.more;
}

// The test against last_.pictures hides pictures from slices not yet consumed: with 7 published
// but 5 covered by the last record, the sixth take returns false.
bool ThreadDecoder::TakePicture(Picture* picture) {
  if (picture == nullptr || last_.pictures == pictures_taken_) return false;
  MovieThread& t = MovieThread::Get();
  {
    std::lock_guard<std::mutex> l(t.lock_);
    if (t.pictures_.empty()) return false;
    *picture = std::move(t.pictures_.front());
    t.pictures_.pop_front();
    // This count lets the thread run ahead; the decoder's own count below drives PicturesReady and
    // Ended.
    ++t.pictures_taken_;
    t.work_.notify_all();  // the thread may run ahead again
  }
  ++pictures_taken_;
  return true;
}

// Gives at most the frames of consumed slices: asked for 5000 with 3000 queued, it copies 3000
// frames, or 6000 samples. The thread is not woken, because its limits do not depend on PCM.
uint32_t ThreadDecoder::PcmRead(int16_t* out, uint32_t frames) {
  if (out == nullptr) return 0;
  uint32_t n = std::min(frames, PcmQueued());
  MovieThread& t = MovieThread::Get();
  {
    std::lock_guard<std::mutex> l(t.lock_);
    n = uint32_t(std::min<size_t>(n, t.pcm_.size() / 2));
    std::copy(t.pcm_.begin(), t.pcm_.begin() + ptrdiff_t(2 * n), out);
    t.pcm_.erase(t.pcm_.begin(), t.pcm_.begin() + ptrdiff_t(2 * n));
  }
  pcm_read_ += n;
  return n;
}

ThreadDecoder::~ThreadDecoder() {
  MovieThread& t = MovieThread::Get();
  std::unique_lock<std::mutex> l(t.lock_);
  if (t.busy_) {
    t.stop_ = true;
    t.work_.notify_all();
    // The wait releases the lock, which the thread needs to notice the stop and drop a slice in
    // progress.
    t.idle_.wait(l, [&] { return !t.busy_; });
  }
  // Cleared after the thread has let go, so nothing can be added behind it.
  t.slices_.clear();
  t.pictures_.clear();
  t.pcm_.clear();
  t.busy_ = false;
}

}  // namespace qr::movie
