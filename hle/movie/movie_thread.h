// The movie decoding thread and its decoder: MovieThread (one per process, started by the first
// Begin, never joined, unnamed) reads and decodes one movie at a time in slices (one 128 KiB piece
// read, fed and drained of its pictures and PCM), publishing a record after each; ThreadDecoder,
// on the game thread, consumes exactly one record per Pump, so the game sees a slice's pictures
// and sound only once it has taken that slice, whatever the thread's lead. The thread reads one
// piece ahead through disc read jobs, runs at most 6 slices ahead and stops running ahead while
// more than 2 pictures wait. One lock and three condition variables (work, slice, idle) guard
// everything shared.
#pragma once

#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "hle/movie/decoder.h"

namespace qr::movie {

struct SliceRecord {
  bool more = false;        // the slice had file bytes left to read at its start
  bool input_done = false;  // the decoder's input has ended in this or an earlier slice
  uint32_t bytes = 0;       // file bytes read in this slice
  uint32_t read_cursor = 0;
  uint64_t pictures = 0, pcm_frames = 0;  // totals published up to and including this slice
  bool input_ended = false, has_audio = false, audio_disabled = false;
  double fps = 0.0;
};

class MovieThread {
 public:
  static constexpr uint64_t kMaxAhead = 6;        // published, unconsumed slices
  static constexpr uint64_t kMaxWaiting = 2;      // untaken pictures before it stops running ahead

  struct Waits {
    uint64_t count = 0;
    double total_ms = 0, longest_ms = 0;
  };

  static MovieThread& Get();

  // Hands a movie to the thread (starting it on first use); false when it is busy or did not
  // start. `volume` must outlive the movie. Game thread.
  bool Begin(const orvo::app::IsoFs* volume, uint64_t offset, uint32_t size, int32_t track);
  // The game's waits for slices, read and reset.
  Waits TakeWaits();
  // Whether a movie is handed to the thread.
  bool busy();
  // Slices published for the current movie.
  uint64_t slices_done();

 private:
  friend class ThreadDecoder;
  MovieThread() = default;
  void Run();
  void PlayMovie(std::unique_lock<std::mutex>& lock);
  // The movie thread's slice of the movie it plays; what it publishes.
  struct Slice;

  std::mutex lock_;
  std::condition_variable work_, slice_, idle_;
  bool launched_ = false, running_ = false, busy_ = false, stop_ = false;
  uint64_t generation_ = 0;
  const orvo::app::IsoFs* volume_ = nullptr;
  uint64_t offset_ = 0;
  uint32_t size_ = 0;
  int32_t track_ = -1;
  std::fenv_t float_env_{};  // the game thread's floating-point environment at Begin
  std::deque<SliceRecord> slices_;
  uint64_t slices_done_ = 0, slices_consumed_ = 0, slices_requested_ = 0;
  std::deque<Picture> pictures_;
  uint64_t pictures_produced_ = 0, pictures_taken_ = 0;
  std::deque<int16_t> pcm_;
  Waits waits_;
};

class ThreadDecoder final : public Decoder {
 public:
  ThreadDecoder() = default;
  // Stops the thread's work on this movie and waits until it has let go of it.
  ~ThreadDecoder() override;
  ThreadDecoder(const ThreadDecoder&) = delete;
  ThreadDecoder& operator=(const ThreadDecoder&) = delete;

  bool Pump(uint32_t* bytes) override;
  bool InputDone() const override { return last_.input_done; }
  uint32_t ReadCursor() const override { return last_.read_cursor; }
  int PicturesReady() const override { return int(uint32_t(last_.pictures - pictures_taken_)); }
  bool Ended() const override { return last_.input_ended && last_.pictures == pictures_taken_; }
  bool TakePicture(Picture* picture) override;
  uint32_t PcmQueued() const override { return uint32_t(last_.pcm_frames - pcm_read_); }
  uint32_t PcmRead(int16_t* out, uint32_t frames) override;
  bool HasAudio() const override { return last_.has_audio; }
  bool AudioDisabled() const override { return last_.audio_disabled; }
  double Fps() const override { return last_.fps; }
  bool Threaded() const override { return true; }

 private:
  SliceRecord last_;  // the last record consumed
  uint64_t pictures_taken_ = 0, pcm_read_ = 0;
};

}  // namespace qr::movie
